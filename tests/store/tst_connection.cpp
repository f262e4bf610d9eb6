// Opening connections on a database file: what is said about a file that cannot serve, a
// locked file, and the Data Source of a connection string.
#include "filebytes.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void badFileMessage_data();
    void badFileMessage();
    void lockedFile();
    void waitIsObservedUntilTheLockGoes();
    void statementThatGivesUpNamesTheLock();
    void dataSourceOf_data();
    void dataSourceOf();

private:
    std::unique_ptr<TempDatabase> mDir;
};

void TestConnection::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
}

void TestConnection::cleanup()
{
    mDir.reset();
    setBusyTimeoutForTesting(0);
    setBusyWaitObserver({});
}

namespace {

// Another program's connection holding an exclusive lock on the file until released.
struct LockHolder {
    explicit LockHolder(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("BEGIN EXCLUSIVE"));
    }
    ~LockHolder()
    {
        release();
        QSqlDatabase::removeDatabase("holder");
    }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database("holder", false);
        if (db.isOpen()) {
            QSqlQuery(db).exec("ROLLBACK");
            db.close();
        }
    }
};

struct Try {
    QString path;
    int waitedMs;
    int timeoutMs;
};

} // namespace

void TestConnection::badFileMessage_data()
{
    QTest::addColumn<QString>("kind");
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
        runSql(path, "CREATE TABLE other (x)");
    }
    const QByteArray before = kind == "folder" ? QByteArray() : fileBytes(path);
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    try {
        OpenConnection(connectionStringFor(path));
        QFAIL("a bad file was accepted");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore); // nothing left open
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
    QVERIFY(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
    setBusyTimeoutForTesting(200);
    try {
        OpenConnection(connectionStringFor(path));
        QFAIL("a locked file was accepted");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("锁定"), qPrintable(e.message()));
    }
    QSqlQuery(holder).exec("ROLLBACK");
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
    CloseConnection(OpenConnection(connectionStringFor(path))); // usable once released
}

void TestConnection::waitIsObservedUntilTheLockGoes()
{
    const QString path = mDir->createDatabase("locked.mdb");
    LockHolder holder(path);
    QList<Try> tries;
    // The other program lets go while this one waits: the opening then goes on.
    setBusyWaitObserver([&](const QString& file, int waitedMs, int timeoutMs) {
        tries.append({file, waitedMs, timeoutMs});
        if (tries.size() == 3)
            holder.release();
    });
    const QString name = OpenConnection(connectionStringFor(path));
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
    QVERIFY(tries > 0);
    holder.release();
    storesql::run(storesql::database(name), "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')").finish();
    CloseConnection(name);
}

void TestConnection::dataSourceOf_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("path");
    QTest::newRow("ours") << connectionStringFor("/a b/Data.mdb") << "/a b/Data.mdb";
    QTest::newRow("quote in path") << connectionStringFor("/o'neil/Data.mdb") << "/o'neil/Data.mdb";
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
