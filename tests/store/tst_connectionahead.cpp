// A database file opened ahead on a thread of its own: the next opening of the same file takes
// the connection and uses it on its own thread, waiting for locks and telling the observer as
// any connection does; an opening ahead that meets a lock or a file that is no database of
// the program gives up, leaving nothing open and the file as it was; one on another file is
// closed.
#include "filebytes.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/storeerror.h"
#include "store/sqlite/sqliterun.h"
#include "store/storesql.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <QThread>

class TestConnectionAhead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nextOpeningTakesTheConnection();
    void takenConnectionWaitsForLocksAsAnyDoes();
    void openingOfAnotherFileClosesIt();
    void lockMetAheadIsNotWaitedFor();
    void fileThatIsNoDatabaseIsLeftAsItWas_data();
    void fileThatIsNoDatabaseIsLeftAsItWas();

private:
    // The connections that appeared since before.
    static QStringList newConnections(const QStringList& before)
    {
        QStringList added;
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (!before.contains(name))
                added << name;
        }
        return added;
    }

    std::unique_ptr<TempDatabase> mDir;
};

namespace {

// Whether another connection can take the file's write lock: no connection of the store
// holds it or is in the middle of a statement on it.
bool writable(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
    db.setDatabaseName(path);
    bool ok = db.open() && QSqlQuery(db).exec("BEGIN EXCLUSIVE") && QSqlQuery(db).exec("ROLLBACK");
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("writer");
    return ok;
}

} // namespace

void TestConnectionAhead::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
}

void TestConnectionAhead::cleanup()
{
    SettleConnectionAhead();
    mDir.reset();
    setBusyTimeoutForTesting(0);
    setBusyWaitObserver({});
}

void TestConnectionAhead::nextOpeningTakesTheConnection()
{
    const QString path = mDir->createDatabase("Data.mdb");
    const QStringList before = QSqlDatabase::connectionNames();
    OpenConnectionAhead(path);
    SettleConnectionAhead();
    const QStringList ahead = newConnections(before);
    QCOMPARE(ahead.size(), 1);

    const QString name = OpenConnection(connectionStringFor(path));
    QCOMPARE(name, ahead.first()); // taken, not opened a second time
    QCOMPARE(newConnections(before), ahead);
    // Usable on this thread, the program's tables there, writes going through.
    QVERIFY(storesql::database(name).isValid() && storesql::database(name).isOpen());
    storesql::run(storesql::database(name), "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank1', '银行网点2')")
        .finish();
    QCOMPARE(rawValue(name, "SELECT ItemName FROM tblMap WHERE CtlName = 'usrBank1'").toString(),
             QStringLiteral("银行网点2"));
    QCOMPARE(rawValue(name, "PRAGMA journal_mode").toString(), QStringLiteral("delete"));
    QCOMPARE(rawValue(name, "PRAGMA synchronous").toInt(), 2); // FULL

    // Taken once: the next opening of the same file is a connection of its own.
    const QString second = OpenConnection(connectionStringFor(path));
    QVERIFY(second != name);
    CloseConnection(second);
    CloseConnection(name);
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestConnectionAhead::takenConnectionWaitsForLocksAsAnyDoes()
{
    const QString path = mDir->createDatabase("Data.mdb");
    OpenConnectionAhead(path);
    const QString name = OpenConnection(connectionStringFor(path));
    LockHolder holder(path);
    int tries = 0;
    QSet<QThread*> threads;
    setBusyWaitObserver([&](const QString& file, int, int timeoutMs) {
        QCOMPARE(file, path);
        QCOMPARE(timeoutMs, kBusyTimeoutMs);
        threads << QThread::currentThread();
        if (++tries == 3)
            holder.release();
    });
    // The other program lets go while this one waits: the statement then goes on.
    storesql::run(storesql::database(name), "INSERT INTO tblMap (CtlName) VALUES ('usrPost1')").finish();
    QCOMPARE(tries, 3);
    QCOMPARE(threads, QSet<QThread*>{QThread::currentThread()});
    CloseConnection(name);
}

void TestConnectionAhead::openingOfAnotherFileClosesIt()
{
    const QString first = mDir->createDatabase("Data.mdb");
    const QString other = mDir->createDatabase("other.mdb");
    const QStringList before = QSqlDatabase::connectionNames();
    OpenConnectionAhead(first);
    const QString name = OpenConnection(connectionStringFor(other));
    QCOMPARE(newConnections(before), QStringList{name});
    QCOMPARE(QSqlDatabase::database(name, false).databaseName(), other);
    CloseConnection(name);
    QCOMPARE(QSqlDatabase::connectionNames(), before);
    QVERIFY(writable(first));
}

void TestConnectionAhead::lockMetAheadIsNotWaitedFor()
{
    const QString path = mDir->createDatabase("Data.mdb");
    LockHolder holder(path);
    const QStringList before = QSqlDatabase::connectionNames();
    QList<QThread*> told;
    setBusyWaitObserver([&](const QString&, int, int) {
        told << QThread::currentThread();
        if (told.size() == 3)
            holder.release();
    });
    OpenConnectionAhead(path);
    SettleConnectionAhead();
    // Given up at the lock, unsaid: no wait on the thread that opened ahead, nothing left open.
    QVERIFY(told.isEmpty());
    QCOMPARE(newConnections(before), QStringList());
    // The opening on this thread waits for the lock, telling the observer, as it always has.
    const QString name = OpenConnection(connectionStringFor(path));
    QCOMPARE(told.size(), 3);
    for (QThread* thread : std::as_const(told))
        QCOMPARE(thread, QThread::currentThread());
    CloseConnection(name);
}

void TestConnectionAhead::fileThatIsNoDatabaseIsLeftAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Jet file") << "jet" << "Access";
    QTest::newRow("text file") << "text" << "文本文件";
    QTest::newRow("SQLite without tblMap, in WAL mode") << "nomap" << "没有 tblMap";
    QTest::newRow("missing") << "missing" << "找不到";
}

void TestConnectionAhead::fileThatIsNoDatabaseIsLeftAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    const QString path = mDir->filePath("Data.mdb");
    if (kind == "jet")
        writeBytes(path, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\x07'));
    else if (kind == "text")
        writeBytes(path, "这不是数据库\njust some notes\n");
    else if (kind == "nomap") {
        runSql(path, "PRAGMA journal_mode=WAL");
        runSql(path, "CREATE TABLE other (x)");
    }
    const QByteArray bytes = fileBytes(path);
    const QStringList files = QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden);
    const QStringList before = QSqlDatabase::connectionNames();

    OpenConnectionAhead(path);
    SettleConnectionAhead();
    QCOMPARE(QSqlDatabase::connectionNames(), before);
    QCOMPARE(fileBytes(path), bytes); // a WAL file stays one: the journal is set only on ours
    QCOMPARE(QDir(mDir->path()).entryList(QDir::Files | QDir::Hidden), files);
    // The opening says what it always said.
    try {
        OpenConnection(connectionStringFor(path));
        QFAIL("a file that is no database of the program was accepted");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

QTEST_GUILESS_MAIN(TestConnectionAhead)
#include "tst_connectionahead.moc"
