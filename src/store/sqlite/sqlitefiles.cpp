// Opening Qt Sql connections on a database file (what is at the path, shared access, the lock
// wait, the journal mode) and making a new file from the schema.
#include "sqlitefiles_p.h"

#include "sqlitebusywait_p.h"
#include "store/connection.h"
#include "store/failuretext.h"
#include "store/newfile.h"
#include "store/schema.h"
#include "store/storeerror.h"
#include "sqliterun.h"
#include "statementcache.h"
#include "store/storesql.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QThread>
#include <atomic>
#include <future>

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

std::atomic<int> gConnectionCounter{0};

QString newConnectionName()
{
    return QStringLiteral("tolvarin-db-%1").arg(++gConnectionCounter);
}

// Opens connection name on the SQLite database file at path: shared access, each lock it
// meets waited for busyTimeout milliseconds at most (through the observer's wait with
// busyWait), the rollback journal. With requireTables the file must hold tblMap, and a file
// without it is left as it is. Throws StoreError; the caller closes the connection then.
void openChecked(const QString& path, const QString& name, int busyTimeout, bool busyWait,
                 bool requireTables)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout));
    if (!db.open())
        throw StoreError(QStringLiteral("数据库文件“%1”无法打开。").arg(path)
                         + SqliteProblem(db.lastError().nativeErrorCode().toInt())
                         + TechnicalDetails(db.lastError().text()));
    if (busyWait)
        InstallBusyWait(db, name, path);
    bool hasMap = false;
    checkStep(db, path,
              QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                             "name = 'tblMap' COLLATE NOCASE"),
              &hasMap);
    if (requireTables && !hasMap)
        throw StoreError(QStringLiteral("“%1”是 SQLite 数据库,但其中没有 tblMap 表,"
                                        "不是本程序的数据库。")
                             .arg(path));
    // Rollback journal, never WAL: WAL needs shared memory, which network folders lack.
    checkStep(db, path, QStringLiteral("PRAGMA journal_mode=DELETE"), nullptr);
    checkStep(db, path, QStringLiteral("PRAGMA synchronous=FULL"), nullptr);
}

// The file being opened ahead (SqliteFiles::openAhead) and the connection's name once it is
// open, empty when the opening gave up. Only the thread that began it looks here.
struct OpeningAhead {
    QString path;
    std::future<QString> connection;
};

OpeningAhead& openingAhead()
{
    static OpeningAhead ahead;
    return ahead;
}

// The connection opened ahead on path, handed to the calling thread; empty when none was
// opened there. A connection opened ahead on another file is closed.
QString takeOpenedAhead(const QString& path)
{
    OpeningAhead& ahead = openingAhead();
    if (!ahead.connection.valid())
        return QString();
    const QString name = ahead.connection.get();
    const QString aheadPath = ahead.path;
    ahead.path.clear();
    if (name.isEmpty() || aheadPath == path)
        return name;
    CloseConnection(name);
    return QString();
}

} // namespace

bool SqliteFiles::claims(const QString& address) const
{
    Q_UNUSED(address);
    return true; // asked only when no other engine claims the address
}

QString SqliteFiles::connectionString(const QString& address) const
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + address
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;");
}

QString SqliteFiles::open(const QString& address, bool requireTables) const
{
    const QString& path = address;
    if (const QString taken = takeOpenedAhead(path); !taken.isEmpty()) {
        // Opened ahead without the observer's wait, which only this thread may install.
        InstallBusyWait(QSqlDatabase::database(taken, false), taken, path);
        return taken;
    }
    const QString why = whyUnusable(path);
    if (!why.isEmpty())
        throw StoreError(why);

    const QString name = newConnectionName();
    try {
        openChecked(path, name, busyTimeoutMs(), true, requireTables);
    } catch (...) {
        CloseConnection(name);
        throw;
    }
    return name;
}

void SqliteFiles::openAhead(const QString& address) const
{
    settleAhead();
    takeOpenedAhead(QString());
    const QString path = address;
    const QString name = newConnectionName();
    QThread* const user = QThread::currentThread();
    openingAhead().path = path;
    openingAhead().connection = std::async(std::launch::async, [path, name, user] {
        try {
            if (whyUnusable(path).isEmpty()) {
                // A lock met here is not waited for: the opening on the user's thread waits,
                // telling the user.
                openChecked(path, name, 0, false, true);
                QSqlDatabase::database(name, false).driver()->moveToThread(user);
                return name;
            }
        } catch (...) {
            // Said, if it still holds, when the file is opened on the user's thread.
        }
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        return QString();
    });
}

void SqliteFiles::settleAhead() const
{
    if (openingAhead().connection.valid())
        openingAhead().connection.wait();
}

void SqliteFiles::createDatabase(const QString& address) const
{
    const QString& path = address;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw StoreError(QStringLiteral("“%1”已经存在,不会覆盖它。").arg(path));
    CheckFolderWritable(info.absolutePath());

    const QStringList statements = SchemaStatements();
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tolvarin-newdb-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = QStringLiteral("无法创建“%1”。").arg(path)
                + SqliteProblem(db.lastError().nativeErrorCode().toInt())
                + TechnicalDetails(db.lastError().text());
        } else {
            try {
                storesql::run(db, QStringLiteral("PRAGMA journal_mode=DELETE")).finish();
                storesql::run(db, QStringLiteral("BEGIN IMMEDIATE")).finish();
                for (const QString& statement : statements)
                    storesql::run(db, statement).finish();
                storesql::run(db, QStringLiteral("COMMIT")).finish();
            } catch (const StoreError& e) {
                failure = QStringLiteral("无法创建“%1”:%2").arg(path, e.message());
            }
            StatementCache::forget(name);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) {
        // A half-made file would later pass for a database; only remove what we created.
        QFile::remove(path);
        throw StoreError(failure);
    }
}

bool SqliteFiles::madeConnection(const QSqlDatabase& db) const
{
    return db.driverName() == QLatin1String("QSQLITE");
}

void SqliteFiles::reopen(const QString& connectionName) const
{
    throw StoreError(QStringLiteral("数据库连接“%1”已关闭。").arg(connectionName));
}

void SqliteFiles::forget(const QString& connectionName) const
{
    StatementCache::forget(connectionName);
    ForgetBusyWait(connectionName);
}
