// The schema on each engine: eleven tables with their columns in order, the keys and indexes,
// numeric columns that refuse text, and the creating tool that never overwrites a file or a
// server database that holds the tables.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/catalogue.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Asks the engine's own catalogue what a newly made database holds, and writes raw rows to see
// what it accepts. QtTest runs the test functions once for each engine row; init makes a fresh
// database and opens mConn on it, and cleanup closes that connection before the database goes.
// onServer() chooses between the two forms of a catalogue query, so both engines are held to the
// same expected names and counts. The last two tests aim CreateEmptyDatabase, called directly and
// through the tool's own process, at targets already taken.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void columnsInOrder_data();
    void columnsInOrder();
    void numericColumnsRefuseText_data();
    void numericColumnsRefuseText();
    void autonumberAndNameOnly();
    void refusesExistingDatabase();
    void newdbTool();

private:
    // Needs mDir, which exists only between init and cleanup. QtTest calls the _data functions
    // before init, so their rows cannot depend on this.
    bool onServer() const { return mDir->engine() == TestEngine::Postgres; }
    // The columns of table with their declared types, in order.
    QList<std::pair<QString, QString>> columnsOf(const QString& connection, const QString& table) const;
    int tableCount(const QString& connection) const;

    std::unique_ptr<TempDatabase> mDir;
    QString mPath;
    // The name of the open connection, not the connection itself; empty between tests.
    QString mConn;
};

// Global rows multiply with a test's own: numericColumnsRefuseText, with its ten rows, runs ten
// times for each engine row added here.
void TestSchema::initTestCase_data()
{
    addEngineRows();
}

void TestSchema::init()
{
    QFETCH_GLOBAL(TestEngine, engine);
    // Stands before the database is made, as making one already needs the engine.
    REQUIRE_ENGINE(engine);
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    mPath = mDir->databasePath();
    mConn = OpenConnection(connectionStringFor(mPath));
}

void TestSchema::cleanup()
{
    // Closed first, because mDir holds the database this connection is open on.
    CloseConnection(mConn);
    mConn.clear();
    mDir.reset();
}

QList<std::pair<QString, QString>> TestSchema::columnsOf(const QString& connection,
                                                         const QString& table) const
{
    // The false keeps Qt from opening a closed connection again by itself.
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const StatementResult result = onServer()
        ? EngineOf(db).execute(db,
                               "SELECT column_name, data_type FROM information_schema.columns "
                               "WHERE table_schema = current_schema() AND table_name = ? "
                               "ORDER BY ordinal_position",
                               {table})
        : EngineOf(db).execute(db, "SELECT name, type FROM pragma_table_info(?)", {table});
    QList<std::pair<QString, QString>> columns;
    for (const QVector<QVariant>& row : result.rows)
        columns.append({row.at(0).toString(), row.at(1).toString()});
    return columns;
}

int TestSchema::tableCount(const QString& connection) const
{
    // SQLite adds sqlite_sequence itself once a table has an AUTOINCREMENT key, so it is left out
    // of the count. On the server the schema condition leaves out the system tables.
    return rawValue(connection,
                    onServer() ? "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"
                               : "SELECT count(*) FROM sqlite_master WHERE type='table' "
                                 "AND name<>'sqlite_sequence'")
        .toInt();
}

void TestSchema::columnsInOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("tblMap") << "tblMap"
                            << QStringList{"ID", "CtlName", "ItemName", "Top", "Left", "Height", "Width"};
    // Looked up by a category's position, not by the order of the loop below: the list at index 0
    // belongs to position 0. A category added to the catalogue needs its list at the matching
    // index, or at() goes out of range.
    const QList<QStringList> columns = {
        {"编号", "名称", "电话", "电子邮箱", "房间数目", "级别"},
        {"编号", "企业名称", "产品", "电话", "概况", "类型", "排污指标"},
        {"编号", "名称", "包含景点", "政府驻地", "地区概况", "面积", "人口分布", "人口总数"},
        {"编号", "名称", "电话", "概况", "学生总数", "院系设置", "占地面积", "重点实验室", "重点专业"},
        {"编号", "名称", "电话", "级别"},
        {"编号", "名称", "电话", "营业时间"},
        {"编号", "名称", "电话", "营业时间"},
        {"编号", "小区名称", "概况", "入住人数", "物业公司名称", "住宅面积"},
        {"编号", "矿区名称", "储量", "概况", "矿物类别", "年产量"},
        {"编号", "电话", "名称", "营业面积", "营业时间"},
    };
    for (const Category& c : Catalogue())
        QTest::newRow(qPrintable(c.arrayName)) << c.displayName << columns.at(c.position);
}

void TestSchema::columnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // The types each engine gives the schema's INTEGER key, TEXT and REAL.
    const QString keyType = onServer() ? "bigint" : "INTEGER";
    const QString text = onServer() ? "text" : "TEXT";
    const QString real = onServer() ? "double precision" : "REAL";
    QStringList found;
    QStringList types;
    for (const auto& [name, type] : columnsOf(mConn, table)) {
        found << name;
        types << type;
    }
    // Must come before types.first(): for a missing table both lists are empty, and this
    // comparison leaves the test before first() is called on nothing.
    QCOMPARE(found, columns);
    QCOMPARE(types.first(), keyType); // the autonumbered key
    // Every name column and tblMap's two text columns are text.
    for (const Category& c : Catalogue())
        if (c.displayName == table)
            QCOMPARE(types.at(found.indexOf(c.nameColumn)), text);
    // The server keeps the primary key as an index too, so its query excludes it. An INTEGER
    // PRIMARY KEY in SQLite is the row number itself and has no index entry, so two is expected
    // from both.
    if (table == "tblMap") {
        QCOMPARE(types.mid(1), (QStringList{text, text, real, real, real, real}));
        // CtlName and ItemName are indexed, besides the key.
        QCOMPARE(rawValue(mConn, onServer()
                                     ? "SELECT count(*) FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                                       "WHERE c.relname = 'tblMap' AND NOT i.indisprimary"
                                     : "SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='tblMap'")
                     .toInt(),
                 2);
    }
    // The key numbers the rows.
    const QString key = onServer()
        ? rawValue(mConn, "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                          "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = (SELECT oid FROM pg_class WHERE relname = ?) "
                          "AND i.indisprimary",
                   {table}).toString()
        : rawValue(mConn, "SELECT name FROM pragma_table_info(?) WHERE pk = 1", {table}).toString();
    // In SQLite pk is the column's place within the key, counted from 1, and 0 for a column
    // outside it.
    QCOMPARE(key, columns.first());
}

// Ten columns in six tables. The four REAL columns of tblMap are not here; columnsInOrder checks
// their type.
void TestSchema::numericColumnsRefuseText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("rooms") << "酒店宾馆" << "房间数目";
    QTest::newRow("area") << "行政区" << "面积";
    QTest::newRow("population") << "行政区" << "人口总数";
    QTest::newRow("students") << "学校" << "学生总数";
    QTest::newRow("site") << "学校" << "占地面积";
    QTest::newRow("residents") << "住宅区" << "入住人数";
    QTest::newRow("floor") << "住宅区" << "住宅面积";
    QTest::newRow("reserves") << "矿产资源" << "储量";
    QTest::newRow("output") << "矿产资源" << "年产量";
    QTest::newRow("sales") << "大型商场" << "营业面积";
}

void TestSchema::numericColumnsRefuseText()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const QString insert = QString("INSERT INTO [%1] ([%2]) VALUES (?)").arg(table, column);
    // Text is refused by the named check on the file and by the column's type on the server,
    // where the check of the same name refuses the non-numbers the type admits.
    const QString text = rawError(mConn, insert, {"很多"});
    QVERIFY(!text.isEmpty());
    // PostgreSQL reads 'NaN' as a valid double, so it passes the type and reaches the check, whose
    // error names the column. On the file the first refusal already came from the check.
    const QString named = onServer() ? rawError(mConn, insert, {"NaN"}) : text;
    QVERIFY2(named.contains(column), qPrintable(named));
    QCOMPARE(rawValue(mConn, QString("SELECT count(*) FROM [%1]").arg(table)).toInt(), 0);

    // The number is quoted on purpose: text that reads as a number is converted by the column's
    // type and must not be refused with the rest.
    QVERIFY(rawExec(mConn, QString("INSERT INTO [%1] ([%2]) VALUES ('12.5')").arg(table, column)));
    const QVariant stored = rawValue(mConn, QString("SELECT [%2] FROM [%1]").arg(table, column));
    QCOMPARE(stored.typeId(), int(QMetaType::Double)); // kept as a number, fraction and all
    QCOMPARE(stored.toDouble(), 12.5);
    QVERIFY(rawExec(mConn, QString("DELETE FROM [%1]").arg(table)));
}

void TestSchema::autonumberAndNameOnly()
{
    // Giving the name alone proves that no other column is required. A null key would read as 0
    // and fail the comparison.
    for (const Category& c : Catalogue()) {
        QVERIFY(rawExec(mConn, QString("INSERT INTO [%1] ([%2]) VALUES ('x')").arg(c.displayName, c.nameColumn)));
        QVERIFY(rawValue(mConn, QString("SELECT [编号] FROM [%1] WHERE [%2]='x'").arg(c.displayName, c.nameColumn))
                    .toLongLong()
                > 0);
    }
    // With the delete journal, committed rows are in the database file itself and no write-ahead
    // log lies beside it. newdbTool relies on this when it compares the file's bytes.
    if (!onServer())
        QCOMPARE(rawValue(mConn, "PRAGMA journal_mode").toString(), QString("delete"));
}

void TestSchema::refusesExistingDatabase()
{
    if (onServer()) {
        // A database that holds the tables: refused, its rows left as they are.
        QVERIFY(rawExec(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrHotel1')"));
        QVERIFY_THROWS_EXCEPTION(StoreError, CreateEmptyDatabase(mPath));
        QCOMPARE(rawValue(mConn, "SELECT CtlName FROM tblMap").toString(), QString("usrHotel1"));
        return;
    }
    // The content is no database at all, so the refusal has to rest on the file being there, not
    // on tables found in it.
    const QString path = mDir->filePath("keep.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("user data");
    // Flushes the bytes to disk before the call, and lets the same QFile be opened for reading
    // afterwards.
    f.close();
    QVERIFY_THROWS_EXCEPTION(StoreError, CreateEmptyDatabase(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("user data"));
    QVERIFY_THROWS_EXCEPTION(StoreError, CreateEmptyDatabase(mDir->path())); // a folder
}

void TestSchema::newdbTool()
{
    // The two targets start differently: a server database must already exist, empty, while the
    // file must not exist yet.
    const QString fresh = onServer() ? mDir->createServerDatabase() : mDir->filePath("tool.mdb");
    QProcess p;
    p.start(NEWDB_PATH, {fresh});
    // Also false when the program could not be started, so it is checked before the exit code is
    // trusted.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString made = OpenConnection(connectionStringFor(fresh));
    // tblMap and the ten category tables.
    QCOMPARE(tableCount(made), 11);
    CloseConnection(made);

    // Run again on the shared database: refused, with a reason, and nothing changed.
    QVERIFY(rawExec(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')"));
    QByteArray before;
    // Read after the insert above, so the bytes include that row. A server has no file to compare;
    // there the row count alone shows that nothing changed.
    if (!onServer()) {
        QFile f(mPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    p.start(NEWDB_PATH, {mPath});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM tblMap").toInt(), 1);
    if (!onServer()) {
        QFile f(mPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // Options are not file names: --help says how it is used, any other is refused; neither
    // makes a file.
    const QTemporaryDir here;
    // A lone "-" counts as an option too. A wrong option must exit with exactly 2, whereas the
    // refused database above need only exit with something other than 0.
    const struct {
        const char* argument;
        int exitCode;
    } options[] = {{"--help", 0}, {"-h", 0}, {"--force", 2}, {"-", 2}};
    for (const auto& option : options) {
        // Were an option taken for a relative file name, the file would appear in this empty
        // folder, where the listing below finds it.
        p.setWorkingDirectory(here.path());
        p.start(NEWDB_PATH, {QString::fromLatin1(option.argument)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), option.exitCode);
        // Usage that was asked for belongs on standard output; usage shown because of a refusal
        // belongs on standard error.
        const QByteArray said = option.exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError();
        QVERIFY2(said.startsWith("usage: tolvarin-newdb"), option.argument);
        QVERIFY2(QDir(here.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(), option.argument);
    }
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
