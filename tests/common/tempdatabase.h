// A temporary program folder with a fresh database for one test (a "Data.mdb" file, or a
// database of its own on the PostgreSQL server the PG* environment names), the table of
// engines a store test runs on, and statements run on a database file through a connection of
// the test's own.
#pragma once

#include "base/modini.h"
#include "store/currentdb.h"
#include "store/engines.h"
#include "store/schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariant>
#include <memory>
#include <optional>

// The engines a store test runs on: one row each in the test's global data.
enum class TestEngine { Sqlite, Postgres };
Q_DECLARE_METATYPE(TestEngine)

// For initTestCase_data(): every test function of the suite then runs once per engine, and
// init() reads the row with QFETCH_GLOBAL(TestEngine, engine).
inline void addEngineRows()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::newRow("sqlite") << TestEngine::Sqlite;
    QTest::newRow("postgresql") << TestEngine::Postgres;
}

// The PostgreSQL server of the tests: the one the PG* environment names (PGHOST, PGPORT,
// PGSERVICE, ...; ./setup.sh test runs the tests under pg_virtualenv, which starts a
// throwaway cluster and sets them), reached with libpq's own defaults and password means.
// Only the administrative connection that makes and drops the tests' databases lives here.
class TestServer {
public:
    static TestServer& instance()
    {
        static TestServer server;
        return server;
    }
    // Empty when the server serves; otherwise why there is none.
    QString unavailable() const { return mUnavailable; }
    // When the environment says a server must be there (TOLVARIN_REQUIRE_SERVER=1), a missing
    // one fails the tests instead of skipping them.
    static bool required() { return qEnvironmentVariableIntValue("TOLVARIN_REQUIRE_SERVER") == 1; }

    // A new, empty database of its own; returns its postgresql:// address.
    QString createDatabase()
    {
        const QString name = QStringLiteral("tolvarin_test_")
            + QUuid::createUuid().toString(QUuid::Id128).left(20);
        QSqlQuery q(QSqlDatabase::database(kAdmin, false));
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + name))
            qFatal("CREATE DATABASE %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
        return addressOf(name);
    }
    void dropDatabase(const QString& address)
    {
        const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
        QSqlQuery q(QSqlDatabase::database(kAdmin, false));
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)")))
            qWarning("DROP DATABASE %s: %s", qPrintable(name), qPrintable(q.lastError().text()));
    }
    // The address of database name on the test server, host and port as the environment gives
    // them (a socket folder as host is left to the environment).
    static QString addressOf(const QString& name)
    {
        const QString host = qEnvironmentVariable("PGHOST");
        const QString port = qEnvironmentVariable("PGPORT");
        if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
            return QStringLiteral("postgresql:///") + name;
        return QStringLiteral("postgresql://") + host
            + (port.isEmpty() ? QString() : QLatin1Char(':') + port) + QLatin1Char('/') + name;
    }

private:
    static constexpr const char* kAdmin = "tolvarin-test-admin";
    TestServer()
    {
        const bool named = qEnvironmentVariableIsSet("PGHOST") || qEnvironmentVariableIsSet("PGHOSTADDR")
            || qEnvironmentVariableIsSet("PGPORT") || qEnvironmentVariableIsSet("PGSERVICE");
        if (!named) {
            mUnavailable = QStringLiteral(
                "PostgreSQL: no server named in the environment (PGHOST, PGPORT, PGSERVICE); "
                "run the tests with ./setup.sh test, or under pg_virtualenv -t, to include them");
            return;
        }
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            mUnavailable = QStringLiteral("PostgreSQL: Qt's QPSQL driver (libqt6sql6-psql) is not installed");
            return;
        }
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kAdmin);
        if (!admin.open())
            mUnavailable = QStringLiteral("PostgreSQL: the server the environment names does not serve: ")
                + admin.lastError().text().simplified();
    }
    QString mUnavailable;
};

// In init(): skips the test function for an engine that cannot run here (no server), or
// fails it where a server was required.
#define REQUIRE_ENGINE(engine)                                                                     \
    do {                                                                                           \
        if ((engine) == TestEngine::Postgres && !TestServer::instance().unavailable().isEmpty()) { \
            if (TestServer::required())                                                            \
                QFAIL(qPrintable(TestServer::instance().unavailable()));                           \
            QSKIP(qPrintable(TestServer::instance().unavailable()));                               \
        }                                                                                          \
    } while (false)

// The folder is the program's folder while it lives, and the shared database is its
// "Data.mdb" (the first place start-up looks; a test of start-up installs start-up's own
// locator over this one), or on the server a database made for this test alone (empty, and
// with the tables unless WithoutDatabase), dropped with it. The shared connection is dropped
// on the way in and out, and the locator and failure handler removed on the way out, so no
// test sees another's database. A server test checks REQUIRE_ENGINE first.
class TempDatabase {
public:
    enum class Start { WithDatabase, WithoutDatabase };

    explicit TempDatabase(Start start = Start::WithDatabase, TestEngine engine = TestEngine::Sqlite)
        : mEngine(engine)
    {
        QVERIFY2(mDir.isValid(), "no temporary folder");
        setAppFolderForTesting(mDir.path());
        resetCurrentDbForTesting();
        if (mEngine == TestEngine::Postgres) {
            QVERIFY2(TestServer::instance().unavailable().isEmpty(),
                     qPrintable(TestServer::instance().unavailable()));
            mServerDatabases << TestServer::instance().createDatabase();
        }
        const QString source = databasePath();
        setDatabaseLocator([source] { return std::optional<QString>(source); });
        if (start == Start::WithDatabase)
            CreateEmptyDatabase(source);
    }
    ~TempDatabase()
    {
        resetCurrentDbForTesting();
        setDatabaseLocator({});
        setOpenFailureHandler({});
        setAppFolderForTesting(QString());
        for (const QString& address : mServerDatabases)
            TestServer::instance().dropDatabase(address);
    }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    TestEngine engine() const { return mEngine; }
    QString path() const { return mDir.path(); }
    QString filePath(const QString& name) const { return mDir.filePath(name); }
    // The shared database's data source: the folder's "Data.mdb", or the server address.
    QString databasePath() const
    {
        return mEngine == TestEngine::Postgres ? mServerDatabases.first()
                                               : filePath(QStringLiteral("Data.mdb"));
    }

    // A fresh database of that name in the folder, with the tables; returns its path.
    QString createDatabase(const QString& name = QStringLiteral("Data.mdb")) const
    {
        const QString file = filePath(name);
        CreateEmptyDatabase(file);
        return file;
    }
    // Another database on the server, empty (without the tables), dropped with this one.
    QString createServerDatabase()
    {
        mServerDatabases << TestServer::instance().createDatabase();
        return mServerDatabases.last();
    }

private:
    QTemporaryDir mDir;
    TestEngine mEngine = TestEngine::Sqlite;
    QStringList mServerDatabases;
};

// The fresh database of a test whose functions run once per engine: its slots are
//     void initTestCase_data() { addEngineRows(); }
//     void init() { mDb.open(); }
//     void cleanup() { mDb.close(); }
// open() makes the database for the global row's engine, or skips (fails, where a server is
// required) the function when that engine cannot run here; it says whether it made one.
class EngineDatabase {
public:
    bool open(TempDatabase::Start start = TempDatabase::Start::WithDatabase)
    {
        make(start);
        return mDb != nullptr;
    }
    void close() { mDb.reset(); }
    TempDatabase* operator->() const { return mDb.get(); }
    TempDatabase& operator*() const { return *mDb; }

private:
    void make(TempDatabase::Start start)
    {
        QFETCH_GLOBAL(TestEngine, engine);
        REQUIRE_ENGINE(engine);
        mDb = std::make_unique<TempDatabase>(start, engine);
    }
    std::unique_ptr<TempDatabase> mDb;
};

// Runs statement (in the program's dialect) on the server database at address through a
// connection of the store's own, and returns its rows. A failure ends the run. (serversql.cpp)
QList<QVariantList> runServerSql(const QString& address, const QString& statement,
                                 const QVariantList& params = {});

// On the database at path (a file or a server address), through a connection of its own:
// begins a transaction, takes the lock a key claim takes, runs statement, releases locked,
// waits holdMs and commits. For a thread of the test's own. (serversql.cpp)
class QSemaphore;
void holdMapKeysLock(const QString& path, const QString& statement, int holdMs, QSemaphore& locked);

// Runs one statement on the database file through a connection of its own, apart from the
// program's, and returns the rows it yields. A failure ends the run: callers index the rows.
// A server address (postgresql://...) is reached through a connection of the store's own,
// the statement written in the program's dialect.
inline QList<QVariantList> runSql(const QString& file, const QString& statement,
                                  const QVariantList& params = {})
{
    QList<QVariantList> rows;
    if (IsServerAddress(file))
        return runServerSql(file, statement, params);
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& p : params)
            q.addBindValue(p);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
