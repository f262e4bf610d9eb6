// Opening connections: what is said about a file that cannot serve, a locked file, a server
// that cannot serve (unreachable, refusing the login, without the tables, a password in its
// address), the parameters and password means a server address passes to libpq, and the
// connection string and Data Source for a file and for a server.
#include "filebytes.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/storeerror.h"
#include "store/sqlite/sqliterun.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Opens SQLite files and PostgreSQL servers that should fail or succeed, and checks the text of
// the StoreError or the state of the opened connection. Slots ending in _data fill a table, and
// the slot of the same name runs once per row. File tests work in the folder behind mDir, while
// server tests make their own TempDatabase. The busy timeout, the busy observer and the
// environment variables outlive a single test, so each change to them has to be undone, in
// cleanup() or before the first check that can return.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void badFileMessage_data();
    void badFileMessage();
    void lockedFile();
    void serverFailureMessage_data();
    void serverFailureMessage();
    void serverParametersPassThrough();
    void passwordFromPasswordFile();
    void droppedServerConnectionOpensAgain();
    void connectionString_data();
    void connectionString();
    void waitIsObservedUntilTheLockGoes();
    void statementThatGivesUpNamesTheLock();
    void dataSourceOf_data();
    void dataSourceOf();

private:
    // Made anew for each run, so several tests can use the same name, such as locked.mdb, without
    // meeting an earlier file.
    std::unique_ptr<TempDatabase> mDir;
};

// Qt Test calls this before each test function and before each data row. The folder starts without
// a database; tests that need one call createDatabase().
void TestConnection::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
}

void TestConnection::cleanup()
{
    mDir.reset();
    // Runs after a failed test too. The 200 ms set by two tests must not reach
    // waitIsObservedUntilTheLockGoes, which expects kBusyTimeoutMs. The observers capture locals
    // of their test by reference, so they must not stay installed once it has returned.
    setBusyTimeoutForTesting(0);
    setBusyWaitObserver({});
}

namespace {

// One call of the busy observer. The calls are collected and compared after the opening, because a
// failing QCOMPARE inside the lambda would return from the lambda only and not from the test.
struct Try {
    QString path;
    int waitedMs;
    int timeoutMs;
};

} // namespace

void TestConnection::badFileMessage_data()
{
    QTest::addColumn<QString>("kind");
    // A fragment the message must contain, not the whole text, so the wording around it can change
    // freely.
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 bytes") << "empty" << "空文件";
    QTest::newRow("text file") << "text" << "文本文件";
    QTest::newRow("Jet file") << "jet" << "Access";
    QTest::newRow("ACE file") << "ace" << "Access";
    QTest::newRow("binary junk") << "junk" << "不是 SQLite 数据库";
    QTest::newRow("folder") << "folder" << "文件夹";
    QTest::newRow("missing") << "missing" << "找不到";
    QTest::newRow("SQLite without tblMap") << "nomap" << "没有 tblMap";
}

void TestConnection::badFileMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    // No branch below writes anything for "missing", so the path stays absent. The Jet and ACE
    // headers give their length, 4 + 15 + 1 = 20 bytes, because they contain zero bytes at which a
    // plain literal would end.
    const QString path = mDir->filePath("bad.mdb");
    if (kind == "empty")
        writeBytes(path, QByteArray());
    else if (kind == "text")
        writeBytes(path, "这不是数据库\njust some notes\n");
    else if (kind == "jet")
        writeBytes(path, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x07'));
    else if (kind == "ace")
        writeBytes(path, QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20) + QByteArray(2000, '\x07'));
    else if (kind == "junk")
        writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00", 11));
    else if (kind == "folder")
        QVERIFY(QDir(mDir->path()).mkdir("bad.mdb"));
    else if (kind == "nomap") {
        // Gives a valid SQLite file, so the refusal has to come from the absent table and not from
        // the file format.
        runSql(path, "CREATE TABLE other (x)");
    }
    // Read before the attempt, to show at the end that a refused file keeps its exact content. A
    // folder has no bytes to compare.
    const QByteArray before = kind == "folder" ? QByteArray() : fileBytes(path);
    // Compared with the list after the failure: an opening that throws must also remove the
    // connection it had registered.
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    try {
        OpenConnection(connectionStringFor(path));
        // Without this, an opening that throws nothing would skip the catch block and its checks
        // unnoticed.
        QFAIL("a bad file was accepted");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore); // nothing left open
    // SQLite by default creates a missing file when it opens one, so a mistyped path could
    // otherwise leave an empty database behind.
    if (kind == "missing")
        QVERIFY(!QFileInfo::exists(path)); // not created by trying
    else if (kind != "folder")
        QCOMPARE(fileBytes(path), before);
}

void TestConnection::lockedFile()
{
    const QString path = mDir->createDatabase("locked.mdb");
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(path);
    QVERIFY(holder.open());
    // BEGIN EXCLUSIVE takes the lock at once; a plain BEGIN would take none until the first read
    // or write.
    QVERIFY(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
    // Lets the opening give up after about 200 ms instead of waiting for the full kBusyTimeoutMs.
    setBusyTimeoutForTesting(200);
    try {
        OpenConnection(connectionStringFor(path));
        QFAIL("a locked file was accepted");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("锁定"), qPrintable(e.message()));
    }
    QSqlQuery(holder).exec("ROLLBACK");
    holder.close();
    // Qt wants no QSqlDatabase object to refer to a connection when it is removed, so the local
    // copy is emptied first.
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
    // The same file opens now, which shows that the lock alone caused the refusal.
    CloseConnection(OpenConnection(connectionStringFor(path))); // usable once released
}

void TestConnection::serverFailureMessage_data()
{
    // Rows may share a kind: "unreachable" and "nodatabase" appear twice, each time to look for
    // another part of the same message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreachable") << "unreachable" << "无法连接数据库服务器";
    QTest::newRow("nothing listens at the port") << "unreachable" << "拒绝了连接";
    QTest::newRow("no such database") << "nodatabase" << "拒绝了登录";
    QTest::newRow("no such database, named") << "nodatabase" << "没有名为“tolvarin_no_such_database”的数据库";
    QTest::newRow("no such user") << "nouser" << "拒绝了登录";
    QTest::newRow("SSL required, not offered") << "sslrequired" << "不提供加密连接";
    QTest::newRow("wrong password") << "wrongpassword" << "拒绝了登录";
    QTest::newRow("without the tables") << "noschema" << "没有 tblMap";
    QTest::newRow("password in address") << "userinfo" << "密码";
    QTest::newRow("password parameter") << "parameter" << "密码";
    QTest::newRow("unreadable address") << "unreadable" << "无法识别";
}

void TestConnection::serverFailureMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithoutDatabase, TestEngine::Postgres);
    // Also the default address: "noschema" uses it as it is, and "wrongpassword" changes only the
    // environment, so there the login fails before the tables matter.
    const QString empty = server.databasePath(); // a database without the tables
    const QString host = qEnvironmentVariable("PGHOST", "localhost");
    const QString port = qEnvironmentVariable("PGPORT", "5432");
    // Kept so that PGPASSWORD can be put back after the "wrongpassword" row, since later rows and
    // tests log in with it.
    const QByteArray password = qgetenv("PGPASSWORD");
    QString address = empty;
    if (kind == "unreachable")
        address = "postgresql://127.0.0.1:1/tolvarin?connect_timeout=5"; // nothing listens there
    else if (kind == "nodatabase")
        address = TestServer::addressOf("tolvarin_no_such_database");
    else if (kind == "nouser")
        address = QString("postgresql://tolvarin_no_such_user@%1:%2/postgres").arg(host, port);
    else if (kind == "wrongpassword")
        qputenv("PGPASSWORD", "not-the-password");
    else if (kind == "userinfo")
        address = QString("postgresql://postgres:s3cret-pw@%1:%2/postgres").arg(host, port);
    else if (kind == "parameter")
        address = empty + "?password=s3cret-pw";
    else if (kind == "sslrequired")
        address = empty + "?sslmode=require"; // the tests' server offers no SSL
    else if (kind == "unreadable")
        address = QString("postgresql://%1:not-a-port/postgres").arg(host);
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    // Kept for after the try block: a failing check returns at once, and inside the catch it would
    // leave the wrong PGPASSWORD in place. It stays empty if nothing was thrown, which the first
    // check reports.
    QString message;
    try {
        OpenConnection(connectionStringFor(address));
    } catch (const StoreError& e) {
        message = e.message();
    }
    if (kind == "wrongpassword")
        qputenv("PGPASSWORD", password);
    QVERIFY2(!message.isEmpty(), "a server that cannot serve was accepted");
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY2(!message.contains("s3cret-pw"), qPrintable(message)); // never shown
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore); // nothing left open
    if (kind == "userinfo" || kind == "parameter")
        QVERIFY_THROWS_EXCEPTION(StoreError, ConnectionStringFor(address)); // not even stored
}

void TestConnection::serverParametersPassThrough()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    // In the options value %3D stands for "=", so the server receives -cwork_mem=8MB. The values
    // are then asked of the server itself, so a parameter lost on the way would show.
    const QString address =
        server.databasePath() + "?sslmode=disable&application_name=tolvarin-test&options=-cwork_mem%3D8MB";
    const QString name = OpenConnection(connectionStringFor(address));
    QCOMPARE(rawValue(name, "SELECT current_setting('application_name')").toString(), QString("tolvarin-test"));
    QCOMPARE(rawValue(name, "SELECT current_setting('work_mem')").toString(), QString("8MB"));
    // pg_stat_ssl has a row for each server process; with sslmode=disable its ssl column is false,
    // which reads as 0.
    QCOMPARE(rawValue(name, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").toLongLong(), 0);
    CloseConnection(name);
}

void TestConnection::passwordFromPasswordFile()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    const QByteArray password = qgetenv("PGPASSWORD");
    if (password.isEmpty())
        QSKIP("the server's password does not come from PGPASSWORD here");
    // Made while PGPASSWORD is still set, and destroyed on return, after it has been put back.
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    const QString file = mDir->filePath("pgpass");
    QFile pass(file);
    QVERIFY(pass.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password; a star matches any value, so the
    // line fits whichever server the tests use.
    pass.write("*:*:*:*:" + password + "\n");
    pass.close();
    QVERIFY(pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner)); // libpq insists
    // libpq prefers PGPASSWORD to the password file, so the file would go unused while the
    // variable is set.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", file.toLocal8Bit());
    // Checked only after both variables are restored, because a failing check leaves the function
    // at once.
    QString failure;
    try {
        CloseConnection(OpenConnection(connectionStringFor(server.databasePath())));
    } catch (const StoreError& e) {
        failure = e.message();
    }
    qunsetenv("PGPASSFILE");
    qputenv("PGPASSWORD", password);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestConnection::droppedServerConnectionOpensAgain()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    const QString address = server.databasePath();
    const QString name = OpenConnection(connectionStringFor(address));
    // The server ends the connection (as when it is restarted) while the program is idle.
    const auto dropped = [&] {
        // The process id is asked for on the connection under test, so it is that session which
        // the server ends.
        runSql(address, "SELECT pg_terminate_backend(?)", {rawValue(name, "SELECT pg_backend_pid()")});
    };
    dropped();
    // The statement that finds it gone says so.
    QVERIFY2(rawError(name, "SELECT 1").contains("连接已断开"), qPrintable(rawError(name, "SELECT 1")));
    {
        // The next command opens it again, set up as at the start.
        Transaction transaction(name);
        // Both settings belong to a server session and are lost with it. Finding them here shows
        // that the reopening ran the set-up again and did not merely connect.
        QCOMPARE(rawValue(name, "SELECT current_setting('extra_float_digits')").toString(), QString("3"));
        QCOMPARE(rawValue(name, "SELECT current_setting('lock_timeout')").toString(), QString("10s"));
        QVERIFY(rawExec(name, "INSERT INTO tblMap (CtlName) VALUES ('usrGov1')"));
        transaction.commit();
    }
    {
        // Dropped in the middle of a command: it ends unsaved and says so; nothing of it stays.
        Transaction transaction(name);
        // Succeeds but is not committed, so the server discards it when the session ends.
        QVERIFY(rawExec(name, "INSERT INTO tblMap (CtlName) VALUES ('usrGov2')"));
        dropped();
        // Must fail and not reopen quietly: on a new session usrGov3 could be saved without
        // usrGov2, leaving half a command.
        QVERIFY(!rawExec(name, "INSERT INTO tblMap (CtlName) VALUES ('usrGov3')"));
        QString said;
        try {
            // A further store call in the same transaction must throw, naming both the break and
            // the server address. The block then ends without a commit.
            LockMapKeys(name);
        } catch (const StoreError& e) {
            said = e.message();
        }
        QVERIFY2(said.contains("中途断开") && said.contains(address), qPrintable(said));
    }
    {
        Transaction transaction(name);
        // Only the committed row is left, and the connection is usable again after a break in
        // mid-command.
        QCOMPARE(rawColumn(name, "SELECT CtlName FROM tblMap ORDER BY ID"), QVariantList{"usrGov1"});
        transaction.commit();
    }
    CloseConnection(name);
}

void TestConnection::connectionString_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("file") << "/a b/Data.mdb"
                          << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='/a b/Data.mdb';"
                             "Persist Security Info=False;Mode=Share Deny None;";
    QTest::newRow("server") << "postgresql://db.example:5433/city?sslmode=require"
                            << "Provider=PostgreSQL;Data Source='postgresql://db.example:5433/city?"
                               "sslmode=require';Persist Security Info=False;";
    QTest::newRow("server, short scheme") << "postgres:///city"
                                          << "Provider=PostgreSQL;Data Source='postgres:///city';"
                                             "Persist Security Info=False;";
    QTest::newRow("server with a password") << "postgresql://clerk:pw@db.example/city" << "";
}

void TestConnection::connectionString()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    if (expected.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(StoreError, ConnectionStringFor(source));
        return;
    }
    QCOMPARE(ConnectionStringFor(source), expected);
    // The way back: the Data Source read from the string must be exactly the address or path that
    // went in.
    QCOMPARE(DataSourceOf(ConnectionStringFor(source)), source);
}

void TestConnection::waitIsObservedUntilTheLockGoes()
{
    const QString path = mDir->createDatabase("locked.mdb");
    LockHolder holder(path);
    QList<Try> tries;
    // The other program lets go while this one waits: the opening then goes on.
    setBusyWaitObserver([&](const QString& file, int waitedMs, int timeoutMs) {
        // Appended before the count is tested, so the third call is the one that releases the
        // lock. Releasing from inside the observer spares the test a second thread.
        tries.append({file, waitedMs, timeoutMs});
        if (tries.size() == 3)
            holder.release();
    });
    const QString name = OpenConnection(connectionStringFor(path));
    // Exactly three: once the lock is gone the next try succeeds and the observer is not called
    // again.
    QCOMPARE(tries.size(), 3);
    for (const Try& t : std::as_const(tries)) {
        QCOMPARE(t.path, path);
        QCOMPARE(t.timeoutMs, kBusyTimeoutMs);
    }
    CloseConnection(name);
}

void TestConnection::statementThatGivesUpNamesTheLock()
{
    const QString path = mDir->createDatabase("locked.mdb");
    setBusyTimeoutForTesting(200);
    const QString name = OpenConnection(connectionStringFor(path));
    // Taken only after the opening; otherwise OpenConnection itself would run into the lock and
    // the statement would never be reached.
    LockHolder holder(path);
    int tries = 0;
    setBusyWaitObserver([&](const QString&, int, int) { ++tries; });
    try {
        storesql::run(storesql::database(name), "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')").finish();
        QFAIL("a statement went through another program's lock");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("锁定")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    // Shows that the statement waited and tried again before it gave up.
    QVERIFY(tries > 0);
    holder.release();
    // The same insert on the same connection: giving up must not leave the connection unusable.
    storesql::run(storesql::database(name), "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')").finish();
    CloseConnection(name);
}

void TestConnection::dataSourceOf_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("path");
    QTest::newRow("ours") << connectionStringFor("/a b/Data.mdb") << "/a b/Data.mdb";
    // The path holds the same character that encloses the value, so the apostrophe must not be
    // taken for its end.
    QTest::newRow("quote in path") << connectionStringFor("/o'neil/Data.mdb") << "/o'neil/Data.mdb";
    // Without quotes the value ends at the semicolon, giving /x/y.mdb; in the next row the key is
    // absent and the result is empty.
    QTest::newRow("unquoted") << "Data Source=/x/y.mdb;Mode=Read" << "/x/y.mdb";
    QTest::newRow("none") << "Provider=X;" << "";
}

void TestConnection::dataSourceOf()
{
    QFETCH(QString, connection);
    QFETCH(QString, path);
    QCOMPARE(DataSourceOf(connection), path);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
