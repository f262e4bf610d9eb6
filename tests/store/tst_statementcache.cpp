// The prepared statements a file's connection keeps: run again they give what the file holds
// now (after another program's writes and schema changes), they hold no lock of the file once
// their caller is done, and they go when the schema changes or the connection closes.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/sqlite/sqliterun.h"
#include "store/sqlite/statementcache.h"
#include "store/storesql.h"

#include <QSqlDriver>
#include <QTest>
#include <sqlite3.h>

#include <memory>

class TestStatementCache : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keptStatementReadsWhatAnotherProgramWrote_data();
    void keptStatementReadsWhatAnotherProgramWrote();
    void schemaChangesAreSeen_data();
    void schemaChangesAreSeen();
    void finishedStatementHoldsNoLock();
    void sameStatementRunInsideItsOwnRead();
    void keepsAFewAndForgetsThemOnClose();

private:
    const Engine& engine() const { return EngineOf(db()); }
    QSqlDatabase db() const { return storesql::database(mName); }
    // How many times SQLite ran the connection's one statement of this text (0: none kept).
    int runsOf(const QString& statement) const;
    // Another program's write on the file, through a connection of its own that waits for no
    // lock: false when the file is locked.
    bool otherProgram(const QString& sql) const;
    QStringList names(const QString& statement) const;
    QVariantList column(const QString& statement, const QVariantList& params = {}) const;

    std::unique_ptr<TempDatabase> mDir;
    QString mPath;
    QString mName;
};

void TestStatementCache::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mPath = mDir->createDatabase();
    mName = OpenConnection(connectionStringFor(mPath));
    QVERIFY(otherProgram("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank1', '银行1'), "
                         "('usrBank2', '银行2')"));
}

void TestStatementCache::cleanup()
{
    CloseConnection(mName);
    QCOMPARE(StatementCache::size(mName), 0);
    mDir.reset();
}

int TestStatementCache::runsOf(const QString& statement) const
{
    const QVariant handle = db().driver()->handle();
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    // Qt's driver prepares the markers as :0, :1, ...
    QString prepared;
    int marker = 0;
    for (const QChar c : statement)
        prepared += c == QLatin1Char('?') ? QStringLiteral(":%1").arg(marker++) : QString(c);
    int runs = 0;
    int found = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(h, nullptr); s; s = sqlite3_next_stmt(h, s)) {
        if (QString::fromUtf8(sqlite3_sql(s)) == prepared) {
            runs = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0);
            ++found;
        }
    }
    return found == 1 ? runs : -found;
}

bool TestStatementCache::otherProgram(const QString& sql) const
{
    sqlite3* other = nullptr;
    bool ok = sqlite3_open(mPath.toUtf8().constData(), &other) == SQLITE_OK
        && sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(other);
    return ok;
}

QStringList TestStatementCache::names(const QString& statement) const
{
    QStringList fields;
    QVector<Row> rows;
    engine().readRows(db(), statement, {}, 0, statement, &fields, &rows);
    return fields;
}

QVariantList TestStatementCache::column(const QString& statement, const QVariantList& params) const
{
    QVariantList values;
    for (const QVector<QVariant>& row : engine().execute(db(), statement, params).rows)
        values << row.value(0);
    return values;
}

void TestStatementCache::keptStatementReadsWhatAnotherProgramWrote_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<QVariantList>("after");
    QTest::newRow("changed") << "UPDATE tblMap SET ItemName = '新名' WHERE CtlName = 'usrBank1'"
                             << QVariantList{QStringLiteral("新名"), QStringLiteral("银行2")};
    QTest::newRow("deleted") << "DELETE FROM tblMap WHERE CtlName = 'usrBank1'"
                             << QVariantList{QStringLiteral("银行2")};
    QTest::newRow("added") << "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank0', '银行0')"
                           << QVariantList{QStringLiteral("银行0"), QStringLiteral("银行1"),
                                           QStringLiteral("银行2")};
    QTest::newRow("file rewritten") << "DELETE FROM tblMap; VACUUM; INSERT INTO tblMap (CtlName, "
                                      "ItemName) VALUES ('usrBank9', '别的')"
                                   << QVariantList{QStringLiteral("别的")};
}

void TestStatementCache::keptStatementReadsWhatAnotherProgramWrote()
{
    QFETCH(QString, write);
    QFETCH(QVariantList, after);
    const QString read = QStringLiteral("SELECT ItemName FROM tblMap WHERE CtlName LIKE ? ORDER BY CtlName");
    const QVariantList before{QStringLiteral("银行1"), QStringLiteral("银行2")};
    QCOMPARE(column(read, {"usr%"}), before);
    QCOMPARE(column(read, {"usr%"}), before);
    QCOMPARE(runsOf(read), 2); // prepared once, run twice
    QVERIFY(otherProgram(write));
    QCOMPARE(column(read, {"usr%"}), after);
    // The same statement run again (SQLite prepares it again itself after a schema change).
    QVERIFY(runsOf(read) >= 3);
}

void TestStatementCache::schemaChangesAreSeen_data()
{
    QTest::addColumn<bool>("byThisProgram");
    QTest::newRow("this program") << true;
    QTest::newRow("another program") << false;
}

void TestStatementCache::schemaChangesAreSeen()
{
    QFETCH(bool, byThisProgram);
    const auto change = [&](const QStringList& statements) {
        for (const QString& sql : statements) {
            if (byThisProgram)
                engine().execute(db(), sql);
            else
                QVERIFY(otherProgram(sql));
        }
    };
    change({"CREATE TABLE t (a, b)"});
    const QString all = QStringLiteral("SELECT * FROM t");
    QCOMPARE(names(all), QStringList({"a", "b"}));
    QCOMPARE(names(all), QStringList({"a", "b"}));
    change({"ALTER TABLE t ADD COLUMN c"});
    if (byThisProgram)
        QCOMPARE(StatementCache::size(mName), 0);
    QCOMPARE(names(all), QStringList({"a", "b", "c"}));
    change({"DROP TABLE t", "CREATE TABLE t (x)"});
    QCOMPARE(names(all), QStringList({"x"}));

    // A kept write runs a trigger added after it was prepared (another copy adding the change
    // history to the file, say).
    const QString write = QStringLiteral("UPDATE tblMap SET ItemName = ? WHERE CtlName = ?");
    engine().execute(db(), write, {"甲", "usrBank1"});
    engine().execute(db(), write, {"乙", "usrBank1"});
    QCOMPARE(runsOf(write), 2);
    change({"CREATE TABLE seen (v)", "CREATE TRIGGER tell AFTER UPDATE ON tblMap BEGIN "
                                     "INSERT INTO seen VALUES (new.ItemName); END"});
    engine().execute(db(), write, {"丙", "usrBank1"});
    QCOMPARE(column("SELECT v FROM seen"), QVariantList{QStringLiteral("丙")});
}

void TestStatementCache::finishedStatementHoldsNoLock()
{
    const QString read = QStringLiteral("SELECT CtlName FROM tblMap ORDER BY CtlName");
    for (int i = 0; i < 2; ++i) {
        {
            // One row read of two, the query then given up without finishing it.
            auto query = storesql::run(db(), read);
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), QStringLiteral("usrBank1"));
        }
        QCOMPARE(runsOf(read), i + 1);
        // Another program writes at once, waiting for nothing.
        QVERIFY2(otherProgram(QStringLiteral("INSERT INTO tblMap (CtlName) VALUES ('usrOther%1')").arg(i)),
                 "the kept statement still holds the file's lock");
    }
    // Every row through the engine, and a write of this program: neither holds a lock after.
    QCOMPARE(column(read).size(), 4);
    engine().execute(db(), QStringLiteral("UPDATE tblMap SET Top = ? WHERE CtlName = ?"), {5, "usrBank1"});
    QVERIFY(otherProgram("UPDATE tblMap SET Top = 6 WHERE CtlName = 'usrBank1'"));
    QCOMPARE(column("SELECT Top FROM tblMap WHERE CtlName = ?", {"usrBank1"}), QVariantList{6});
}

void TestStatementCache::sameStatementRunInsideItsOwnRead()
{
    // The same text run again while a caller still reads it: a preparation of its own, and
    // the outer read goes on where it stood.
    const QString read = QStringLiteral("SELECT ItemName FROM tblMap WHERE CtlName >= ? ORDER BY CtlName");
    auto outer = storesql::run(db(), read, {"usrBank1"});
    QVERIFY(outer.next());
    QCOMPARE(outer.value(0).toString(), QStringLiteral("银行1"));
    QCOMPARE(column(read, {"usrBank2"}), QVariantList{QStringLiteral("银行2")});
    QVERIFY(outer.next());
    QCOMPARE(outer.value(0).toString(), QStringLiteral("银行2"));
    QVERIFY(!outer.next());
}

void TestStatementCache::keepsAFewAndForgetsThemOnClose()
{
    for (int i = 0; i < StatementCache::kLimit + 10; ++i)
        column(QStringLiteral("SELECT %1 FROM tblMap WHERE CtlName = ?").arg(i), {"usrBank1"});
    QCOMPARE(StatementCache::size(mName), StatementCache::kLimit);
    // The most recent are the ones kept.
    QCOMPARE(runsOf(QStringLiteral("SELECT %1 FROM tblMap WHERE CtlName = ?").arg(StatementCache::kLimit + 9)), 1);
    QCOMPARE(runsOf(QStringLiteral("SELECT 0 FROM tblMap WHERE CtlName = ?")), 0);
    // A PRAGMA is not kept: some act while they are prepared.
    column("PRAGMA user_version");
    QCOMPARE(runsOf("PRAGMA user_version"), 0);
    // Closed and opened again under a name of its own: it starts with none, and works.
    CloseConnection(mName);
    QCOMPARE(StatementCache::size(mName), 0);
    mName = OpenConnection(connectionStringFor(mPath));
    QCOMPARE(column("SELECT ItemName FROM tblMap WHERE CtlName = ?", {"usrBank2"}),
             QVariantList{QStringLiteral("银行2")});
}

QTEST_GUILESS_MAIN(TestStatementCache)
#include "tst_statementcache.moc"
