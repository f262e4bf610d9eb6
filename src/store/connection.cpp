// Opening Qt Sql connections on a database file: what is at the path, shared access, the
// lock wait (busywait.cpp) and the journal mode.
#include "connection.h"

#include "busywait_p.h"
#include "changehistory.h"
#include "engines.h"
#include "failuretext.h"
#include "storeerror.h"
#include "storesql.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <atomic>

namespace {

// Says why the file at path cannot be opened as a database, or returns empty when it looks
// like an SQLite database. Only the first bytes are read.
QString whyUnusable(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("没有给出数据库文件的路径。");
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("“%1”是一个文件夹,不是数据库文件。").arg(path);
    if (!info.exists())
        return QStringLiteral("找不到数据库文件“%1”。").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("数据库文件“%1”无法读取:%2").arg(path, file.errorString());
    const QByteArray head = file.read(100);
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return QStringLiteral("数据库文件“%1”无法读取:%2").arg(path, file.errorString());
    if (head.isEmpty())
        return QStringLiteral("“%1”是一个空文件(0 字节),不是本程序的数据库。").arg(path);
    const QByteArray jetMark = head.mid(4, 15);
    if (jetMark == "Standard Jet DB" || jetMark == "Standard ACE DB")
        return QStringLiteral("“%1”是 Access(Jet)格式的数据库。本程序使用 SQLite 格式的数据库,"
                              "无法打开 Access 文件。")
            .arg(path);
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder(head);
        if (!decoder.hasError() && !head.contains('\0'))
            return QStringLiteral("“%1”是一个文本文件,不是 SQLite 数据库。").arg(path);
        return QStringLiteral("“%1”不是 SQLite 数据库(文件开头没有 SQLite 格式标记)。").arg(path);
    }
    return QString();
}

// Runs a statement while the connection is being checked; a failure says what it means.
void checkStep(QSqlDatabase& db, const QString& path, const QString& statement, bool* found)
{
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        const QSqlError error = query.lastError();
        if (storesql::isBusy(error))
            throw StoreError(storesql::lockedMessage(path, busyTimeoutMs()));
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        if (ok && (code & 0xff) == 26) // SQLITE_NOTADB
            throw StoreError(QStringLiteral("“%1”不是 SQLite 数据库。").arg(path));
        throw StoreError(QStringLiteral("数据库文件“%1”无法使用。").arg(path)
                         + (ok ? SqliteProblem(code) : QString()) + TechnicalDetails(error.text()));
    }
    if (found)
        *found = query.next();
}

} // namespace

QString OpenConnection(const QString& connectionString)
{
    const QString path = DataSourceOf(connectionString);
    if (const ClaimedAddresses* server = EngineClaiming(path))
        return server->open(path, true);
    const QString why = whyUnusable(path);
    if (!why.isEmpty())
        throw StoreError(why);

    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tolvarin-db-%1").arg(++counter);
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs()));
        if (!db.open())
            throw StoreError(QStringLiteral("数据库文件“%1”无法打开。").arg(path)
                             + SqliteProblem(db.lastError().nativeErrorCode().toInt())
                             + TechnicalDetails(db.lastError().text()));
        InstallBusyWait(db, name, path);
        bool hasMap = false;
        checkStep(db, path,
                  QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                 "name = 'tblMap' COLLATE NOCASE"),
                  &hasMap);
        if (!hasMap)
            throw StoreError(QStringLiteral("“%1”是 SQLite 数据库,但其中没有 tblMap 表,"
                                            "不是本程序的数据库。")
                                 .arg(path));
        // Rollback journal, never WAL: WAL needs shared memory, which network folders lack.
        checkStep(db, path, QStringLiteral("PRAGMA journal_mode=DELETE"), nullptr);
        checkStep(db, path, QStringLiteral("PRAGMA synchronous=FULL"), nullptr);
    } catch (...) {
        CloseConnection(name);
        throw;
    }
    return name;
}

void CloseConnection(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    ForgetBusyWait(connectionName); // its handle is closed: nothing calls back any more
    history::ForgetConnection(connectionName);
}
