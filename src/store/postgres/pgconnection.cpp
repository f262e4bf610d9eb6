// Opening server connections: the URI read by libpq itself, its parameters handed to QPSQL,
// a failed opening told apart by asking the server whether it answers at all.
#include "pgconnection.h"

#include "store/changehistory.h"

#include "pgengine.h"
#include "pgmessages.h"
#include "pgsession_p.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVector>
#include <atomic>
#include "pqapi_p.h"
#include <utility>

namespace {

// The address a server connection was opened with, kept on its driver for opening it again.
constexpr const char* kAddressProperty = "tolvarinServerAddress";

using Options = QVector<std::pair<QByteArray, QByteArray>>;

// The keywords and values libpq reads from uri; throws StoreError on what cannot serve.
Options parse(const QString& uri)
{
    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (!parsed) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QString();
        // libpq allocated the text, so it is copied into why and freed before the throw.
        PQfreemem(error);
        throw StoreError(UnreadableAddressMessage(uri, why));
    }
    Options options;
    bool password = false;
    bool semicolon = false;
    QString badPort;
    // The array ends at a null keyword. Options the address does not set have a null val and are
    // skipped, so a password from the environment or the password file never counts as one written
    // in the address.
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray keyword(o->keyword);
        const QByteArray value(o->val);
        if (keyword == "password")
            password = true;
        // Qt separates connect options with semicolons, so a value holding one would not reach
        // libpq intact through setConnectOptions.
        if (value.contains(';'))
            semicolon = true;
        // libpq reads the port only when it connects, and then says the server is not there.
        static const QRegularExpression ports(QStringLiteral("^\\d*(,\\d*)*$"));
        // "5432", "5432,5433" and an empty port pass; "54x2" does not.
        if (keyword == "port" && !ports.match(QString::fromUtf8(value)).hasMatch())
            badPort = QString::fromUtf8(value);
        options.append({keyword, value});
    }
    // The loop only notes what is wrong, so the array is freed before any of the throws below;
    // options holds its own copies. A password is reported ahead of the other faults.
    PQconninfoFree(parsed);
    if (password)
        throw StoreError(
            QStringLiteral("数据库服务器地址“%1”中写有密码。本程序不在设置和地址中保存密码:"
                           "请把密码写进口令文件 ~/.pgpass(或 PGPASSFILE 指定的文件)、"
                           "pg_service.conf 的服务中,或环境变量 PGPASSWORD,然后从地址中删去它。")
                .arg(ShownServerAddress(uri)));
    if (!badPort.isEmpty())
        throw StoreError(MaskServerSecrets(
            QStringLiteral("数据库服务器地址“%1”无法识别:端口“%2”不是数字。请改正地址中冒号后面的端口号。")
                .arg(ShownServerAddress(uri), badPort),
            uri));
    if (semicolon)
        throw StoreError(QStringLiteral("数据库服务器地址“%1”的参数值中有分号,无法使用。")
                             .arg(ShownServerAddress(uri)));
    // A server that does not answer is given up after a while instead of never.
    const auto has = [&options](const char* keyword) {
        for (const auto& [k, v] : options)
            if (k == keyword)
                return true;
        return false;
    };
    if (!has("connect_timeout"))
        options.append(std::make_pair(QByteArray("connect_timeout"), QByteArray("10")));
    // The fallback name yields to PGAPPNAME in the environment, which an application_name set here
    // would override.
    if (!has("application_name") && !has("fallback_application_name"))
        options.append(std::make_pair(QByteArray("fallback_application_name"), QByteArray("tolvarin")));
    return options;
}

// The options as a libpq connection string: keyword='value', backslashes and quotes escaped.
QString conninfo(const Options& options)
{
    QStringList parts;
    for (const auto& [keyword, value] : options) {
        QString v = QString::fromUtf8(value);
        // Backslashes go first: a'b becomes a\'b. In the other order the backslash added before
        // the quote would be doubled, and the quote would end the value early.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        parts << QString::fromLatin1(keyword) + QStringLiteral("='") + v + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

// What the server says to a connection attempt that does not log in.
PGPing ping(const Options& options)
{
    QVector<const char*> keywords;
    QVector<const char*> values;
    for (const auto& [keyword, value] : options) {
        // These pointers borrow from options, which must stay unchanged until the call; a null
        // ends each array.
        keywords << keyword.constData();
        values << value.constData();
    }
    keywords << nullptr;
    values << nullptr;
    return PQpingParams(keywords.constData(), values.constData(), 0);
}

QString openFailure(const QString& uri, const Options& options, const QSqlError& error)
{
    // Refused stands when the ping succeeds: with a wrong password, say, the server still answers
    // PQPING_OK, so the login or the database was the obstacle. The ping is a second contact with
    // the server, made only after opening failed.
    ServerAnswer answer = ServerAnswer::Refused;
    switch (ping(options)) {
    case PQPING_NO_RESPONSE:
        answer = ServerAnswer::None;
        break;
    case PQPING_NO_ATTEMPT:
        answer = ServerAnswer::BadAddress;
        break;
    case PQPING_REJECT:
        answer = ServerAnswer::Rejected;
        break;
    case PQPING_OK:
        break;
    }
    return ServerOpenFailureMessage(uri, answer, error.databaseText());
}

void closeNamed(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        // removeDatabase needs every QSqlDatabase handle of the name gone, hence the inner scope;
        // false keeps this lookup from opening the connection.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void CheckServerAddress(const QString& uri)
{
    // Only the throws matter here; no server is contacted.
    parse(uri);
}

QString OpenServerConnection(const QString& uri, ServerTables tables)
{
    const Options options = parse(uri);
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw StoreError(QStringLiteral("没有安装 Qt 的 PostgreSQL 驱动(libqt6sql6-psql),"
                                        "无法连接数据库服务器“%1”。")
                             .arg(ShownServerAddress(uri)));
    static std::atomic<int> counter{0};
    // addDatabase replaces a connection of the same name, so each opening takes a new number, also
    // across threads.
    const QString name = QStringLiteral("tolvarin-pg-%1").arg(++counter);
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(conninfo(options));
        // Kept on the driver, the address can be read through any handle of this connection, as
        // IsServerConnection and ReopenServerConnection do.
        db.driver()->setProperty(kAddressProperty, uri);
        if (!db.open())
            throw StoreError(openFailure(uri, options, db.lastError()));
        PgEngine::instance().prepareConnection(db);
        TableInfo map;
        if (tables == ServerTables::Required
            && !PgEngine::instance().findTable(db, QStringLiteral("tblMap"), &map))
            throw StoreError(QStringLiteral("数据库服务器“%1”上的这个数据库中没有 tblMap 表,"
                                            "不是本程序的数据库(可以用 tolvarin-newdb 建立表)。")
                                 .arg(ShownServerAddress(uri)));
    } catch (...) {
        // The handle db was destroyed on leaving the try block, so the half-made connection can be
        // removed before the error goes on.
        closeNamed(name);
        throw;
    }
    return name;
}

bool IsServerConnection(const QSqlDatabase& db)
{
    // A QPSQL connection made without OpenServerConnection lacks the property and does not count.
    return db.driverName() == QLatin1String("QPSQL") && db.driver()
        && db.driver()->property(kAddressProperty).isValid();
}

void ReopenServerConnection(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const QString uri = db.driver()->property(kAddressProperty).toString();
    // A new server session knows nothing of the transaction's earlier statements; going on would
    // save only its later part.
    if (OpenTransactions(connectionName) > 0)
        throw StoreError(QStringLiteral("与数据库服务器“%1”的连接在操作中途断开,这一操作没有保存。")
                             .arg(ShownServerAddress(uri)));
    // Parsed before closing, so an unusable address throws with the old connection untouched.
    const Options options = parse(uri);
    // The session is told while libpq's handle still exists; existing() is asked so that none is
    // made just to be closed.
    if (PgSession* session = PgSession::existing(db))
        session->closing();
    db.close();
    // The connect options set at the first opening still apply. On failure the connection stays
    // registered under its name, so it can be tried again.
    if (!db.open())
        throw StoreError(openFailure(uri, options, db.lastError()));
    PgEngine::instance().prepareConnection(db);
    history::ForgetConnection(connectionName); // a new session: it says again who it is
    // Comes last because listeners use the connection at once: PgChangeFeed::opened runs its
    // LISTEN statements on it.
    emit PgSession::of(db).connectionOpened();
}

pg_conn* StartServerProbe(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return nullptr;
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!IsServerConnection(db))
        return nullptr;
    Options options;
    try {
        options = parse(db.driver()->property(kAddressProperty).toString());
    } catch (const StoreError&) {
        return nullptr;
    }
    QVector<const char*> keywords;
    QVector<const char*> values;
    for (const auto& [keyword, value] : options) {
        keywords << keyword.constData();
        values << value.constData();
    }
    keywords << nullptr;
    values << nullptr;
    // Returns without waiting for the login; the caller drives it with PQconnectPoll and ends it
    // with PQfinish. connect_timeout does not apply to such polling, so PgChangeFeed keeps its own
    // limit, kProbeTimeoutMs.
    PGconn* probe = PQconnectStartParams(keywords.constData(), values.constData(), 0);
    // A connection that failed at once is still an object to be freed; a null one falls through
    // and is returned as it is.
    if (probe && PQstatus(probe) == CONNECTION_BAD) {
        PQfinish(probe);
        return nullptr;
    }
    return probe;
}
