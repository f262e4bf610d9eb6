// Moving a database between a file and a server: a file's rows (keys, numbers, texts, nulls,
// bytes, tables and columns of its own) reach an empty server database and come back into a
// new file unchanged, the numbering carried on both ways; what must not be overwritten is
// refused and left as it was; a row the target cannot hold fails the whole copy, leaving
// nothing; and the tool does the same from the command line, Access files included.
#include "accessfixtures.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/copy/servercopy.h"
#include "store/sqlite/sqlitechangefeed.h"

#include <QProcess>
#include <QTest>
#include <cmath>

class TestServerCopy : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void toTheServerAndBack();
    void refusesWhatItMustNotOverwrite_data();
    void refusesWhatItMustNotOverwrite();
    void aRowTheServerCannotHoldLeavesNothing();
    void tool_data();
    void tool();

private:
    // A file of the program's with rows of every kind, and tables and columns of its own.
    QString makeOfficeFile(const QString& name);
    // Every row of every table the file or server database at source has (but the file's own
    // bookkeeping and the change history, which each database keeps for itself), as text:
    // values with their kind, tables by name.
    static QStringList contents(const QString& source);
    static QStringList copyEntries(const QString& address);
    static QString shown(const QVariant& v);

    std::unique_ptr<TempDatabase> mDir;
};

void TestServerCopy::init()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase, TestEngine::Postgres);
}

void TestServerCopy::cleanup()
{
    mDir.reset();
}

QString TestServerCopy::shown(const QVariant& v)
{
    if (v.isNull())
        return "∅";
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return "#" + QString::number(v.toLongLong());
    case QMetaType::Double: {
        // A whole number reads the same whichever kind of number holds it.
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return "#" + QString::number(qint64(d));
        return "#" + QString::number(d, 'g', 17);
    }
    case QMetaType::QByteArray:
        return "0x" + QString::fromLatin1(v.toByteArray().toHex());
    default:
        return "'" + v.toString() + "'";
    }
}

// The entries of the history of the database at address: kind and the note up to the rows.
QStringList TestServerCopy::copyEntries(const QString& address)
{
    QStringList out;
    for (const QVariantList& row : runSql(address, "SELECT kind, note, action FROM tolvarin_history ORDER BY entry_id")) {
        if (row.at(2).toString() != "summary")
            out << "a row written by the copy itself";
        out << row.at(0).toString() + " " + row.at(1).toString().section("个表、", 0, 0) + "个表、";
    }
    return out;
}

QStringList TestServerCopy::contents(const QString& source)
{
    const bool server = IsServerAddress(source);
    const QList<QVariantList> tables =
        server ? runSql(source, "SELECT relname FROM pg_class WHERE relkind = 'r' AND relnamespace = "
                                "(SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                                "AND relname <> 'tolvarin_history' ORDER BY relname")
               : runSql(source, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                "AND name NOT IN ('tolvarin_maplog', 'tolvarin_recordlog', 'tolvarin_history') "
                                "ORDER BY name");
    QStringList out;
    for (const QVariantList& t : tables) {
        const QString table = t.at(0).toString();
        const QList<QVariantList> keyed =
            server ? runSql(source, "SELECT kcu.column_name FROM information_schema.table_constraints tc "
                                    "JOIN information_schema.key_column_usage kcu ON kcu.constraint_name = tc.constraint_name "
                                    "AND kcu.table_name = tc.table_name WHERE tc.constraint_type = 'PRIMARY KEY' "
                                    "AND tc.table_name = ? AND tc.table_schema = current_schema()",
                            {table})
                   : runSql(source, QString("SELECT name FROM pragma_table_info('%1') WHERE pk = 1").arg(table));
        const QString order = keyed.isEmpty() ? QString() : " ORDER BY \"" + keyed.at(0).at(0).toString() + "\"";
        QStringList rows;
        for (const QVariantList& row : runSql(source, "SELECT * FROM \"" + table + "\"" + order)) {
            QStringList values;
            for (const QVariant& v : row)
                values << shown(v);
            rows << values.join("|");
        }
        if (keyed.isEmpty())
            rows.sort(); // a table without a key has no order of its own
        out << table + ": " + rows.join(" / ");
    }
    out.sort(); // the server orders names by its own collation
    return out;
}

QString TestServerCopy::makeOfficeFile(const QString& name)
{
    const QString file = mDir->createDatabase(name);
    const auto sql = [&](const QString& statement, const QVariantList& params = {}) { runSql(file, statement, params); };
    for (int i = 1; i <= 6; ++i)
        sql("INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") VALUES (?, ?, ?, ?, 540, 1095)",
            {QString("usrHotel%1").arg(i), QString("酒店宾馆%1").arg(i + 1), 1000.25 * i, 2000 + i});
    sql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank1', 'O''Brien 银行'), ('usrMine1', ''), (NULL, NULL)");
    // Gaps in the numbering, and the last number handed out no longer used.
    sql("DELETE FROM tblMap WHERE CtlName IN ('usrHotel2', 'usrHotel4')");
    sql("INSERT INTO tblMap (CtlName) VALUES ('usrGov1')");
    sql("DELETE FROM tblMap WHERE CtlName = 'usrGov1'");
    sql("INSERT INTO [酒店宾馆] ([编号], [名称], [房间数目], [级别]) VALUES (7, '新华酒店', 120, '四星'), "
        "(20, '长江饭店', 12.5, NULL), (21, '', 9007199254740993, 'x')");
    sql("INSERT INTO [矿产资源] ([矿区名称], [储量], [年产量]) VALUES ('北山', 0.1, 1e300)");
    sql("INSERT INTO [行政区] ([名称], [面积], [人口总数]) VALUES ('东区', -3.25, 0)");
    // A column and a table the program's schema does not have (as a conversion from Access
    // may leave them), and the change log of shared use, which stays the file's.
    sql("ALTER TABLE [医院] ADD COLUMN [备注] TEXT");
    sql("INSERT INTO [医院] ([名称], [备注]) VALUES ('第一医院', '夜间急诊')");
    sql("CREATE TABLE [旧表] (A TEXT, B INTEGER, C REAL, D BLOB, E)");
    sql("INSERT INTO [旧表] VALUES ('甲', 1, 1.5, x'00ff10', 'x'), ('乙', NULL, -2.0, NULL, NULL), ('甲', 1, 1.5, x'00ff10', 'x')");
    const QString conn = OpenConnection(ConnectionStringFor(file));
    EnsureChangeLog(conn);
    CloseConnection(conn);
    return file;
}

void TestServerCopy::toTheServerAndBack()
{
    const QString file = makeOfficeFile("office.mdb");
    const QString server = mDir->databasePath();
    const QStringList before = contents(file);
    QCOMPARE(before.size(), 12);
    const QByteArray fileBytesBefore = fileBytes(file);

    QStringList told;
    const DatabaseCopyReport there = CopyFileToServer(file, server, [&told](const DatabaseCopyProgress& p) {
        if (p.tableDone)
            told << QString("%1 %2 %3").arg(p.phase == DatabaseCopyProgress::Phase::Copying ? "copied" : "checked",
                                            p.table).arg(p.rows);
    });
    QVERIFY2(there.ok, qPrintable(there.message));
    // The copy is the server's one entry of its history, naming the file; the file's own
    // history stays with the file.
    QCOMPARE(copyEntries(server), QStringList({"copy 从“" + QDir::toNativeSeparators(file) + "”复制而来:12 个表、"}));
    QCOMPARE(fileBytes(file), fileBytesBefore); // only read
    QCOMPARE(contents(server), before);         // every row, key and value, as in the file
    QVERIFY(told.contains("copied tblMap 7") && told.contains("checked tblMap 7"));
    QVERIFY(told.contains("copied 旧表 3") && told.contains("checked 医院 1"));
    QVERIFY2(there.text().contains("共 12 个表、"), qPrintable(there.text()));
    QVERIFY2(there.text().contains("旧表") && there.text().contains("备注"), qPrintable(there.text()));
    // The program's bookkeeping: the server's triggers, not the file's log.
    QVERIFY(runSql(server, "SELECT 1 FROM pg_class WHERE relname = 'tolvarin_maplog'").isEmpty());
    QCOMPARE(runSql(server, "SELECT count(*) FROM pg_trigger WHERE tgname LIKE 'tolvarin_map_notify%'").at(0).at(0).toInt(), 2);
    // The numbering goes on past what the file handed out (usrGov1 had 10).
    runSql(server, "INSERT INTO tblMap (CtlName) VALUES ('usrPost1')");
    runSql(server, "INSERT INTO [酒店宾馆] ([名称]) VALUES ('next')");
    QCOMPARE(runSql(server, "SELECT ID FROM tblMap WHERE CtlName = 'usrPost1'").at(0).at(0).toInt(), 11);
    QCOMPARE(runSql(server, "SELECT [编号] FROM [酒店宾馆] WHERE [名称] = 'next'").at(0).at(0).toInt(), 22);
    // The program opens it.
    CloseConnection(OpenConnection(ConnectionStringFor(server)));

    // And back into a new file: what the server holds now, the numbering carried on.
    const QStringList onServer = contents(server);
    const QString back = mDir->filePath("backup.mdb");
    const DatabaseCopyReport home = CopyServerToFile(server, back);
    QVERIFY2(home.ok, qPrintable(home.message));
    QCOMPARE(copyEntries(back), QStringList({"copy 从“" + ShownAddress(server) + "”复制而来:12 个表、"}));
    QCOMPARE(contents(back), onServer);
    runSql(server, "DELETE FROM tblMap WHERE CtlName = 'usrPost1'");
    runSql(back, "DELETE FROM tblMap WHERE CtlName = 'usrPost1'");
    runSql(back, "INSERT INTO tblMap (CtlName) VALUES ('usrPost2')");
    QCOMPARE(runSql(back, "SELECT ID FROM tblMap WHERE CtlName = 'usrPost2'").at(0).at(0).toInt(), 12);
    QVERIFY(QDir(mDir->path()).entryList({".*.importing*"}, QDir::Files | QDir::Hidden).isEmpty());
    CloseConnection(OpenConnection(ConnectionStringFor(back)));
}

void TestServerCopy::refusesWhatItMustNotOverwrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a server database with the tables") << "tables" << "已经有本程序的表";
    QTest::newRow("a table of the file's own already on the server") << "clash" << "旧表";
    QTest::newRow("a file that exists") << "file" << "已经存在,不会覆盖它";
    QTest::newRow("not an SQLite file") << "notsqlite" << "不是 SQLite 数据库";
    QTest::newRow("a column of no type holding numbers and texts") << "mixed" << "“杂项”的“E”列中既有文字";
    QTest::newRow("a server table SQLite cannot name") << "sqlitename" << "服务器上的表“sqlite_x”的名称以 sqlite_ 开头";
}

void TestServerCopy::refusesWhatItMustNotOverwrite()
{
    QFETCH(QString, kind);
    QFETCH(QString, said);
    const QString file = makeOfficeFile("office.mdb");
    const QString server = mDir->databasePath();
    DatabaseCopyReport report;
    if (kind == "tables") {
        CreateEmptyDatabase(server);
        runSql(server, "INSERT INTO tblMap (CtlName) VALUES ('usrHotel1')");
    } else if (kind == "clash") {
        runSql(server, "CREATE TABLE \"旧表\" (kept text)");
    } else if (kind == "sqlitename") {
        CreateEmptyDatabase(server);
        runSql(server, "CREATE TABLE sqlite_x (kept text)");
    }
    const QStringList serverBefore = contents(server);
    if (kind == "sqlitename") {
        report = CopyServerToFile(server, mDir->filePath("new.mdb"));
        QVERIFY(!QFileInfo::exists(mDir->filePath("new.mdb")));
    } else if (kind == "mixed") {
        runSql(file, "CREATE TABLE [杂项] (E)");
        runSql(file, "INSERT INTO [杂项] VALUES (1), ('x')");
        report = CopyFileToServer(file, server);
    } else if (kind == "file") {
        writeBytes(mDir->filePath("taken.mdb"), "keep me");
        report = CopyServerToFile(mDir->createServerDatabase(), mDir->filePath("taken.mdb"));
        QCOMPARE(fileBytes(mDir->filePath("taken.mdb")), QByteArray("keep me"));
    } else if (kind == "notsqlite") {
        writeBytes(mDir->filePath("text.mdb"), "just text");
        report = CopyFileToServer(mDir->filePath("text.mdb"), server);
    } else {
        report = CopyFileToServer(file, server);
    }
    QVERIFY(!report.ok);
    QVERIFY2(report.message.contains(said), qPrintable(report.message));
    QVERIFY2(report.message.contains("没有改动"), qPrintable(report.message));
    QCOMPARE(contents(server), serverBefore);
}

void TestServerCopy::aRowTheServerCannotHoldLeavesNothing()
{
    // SQLite keeps an infinite area; the server's numeric check refuses it.
    const QString file = makeOfficeFile("office.mdb");
    runSql(file, "INSERT INTO [行政区] ([名称], [面积]) VALUES ('无限区', 1e999)");
    const QString server = mDir->databasePath();
    const DatabaseCopyReport report = CopyFileToServer(file, server);
    QVERIFY(!report.ok);
    QVERIFY2(report.message.contains("面积"), qPrintable(report.message));
    // Not a table was left: the same copy can be made again once the row is mended.
    QCOMPARE(contents(server), QStringList{});
    runSql(file, "DELETE FROM [行政区] WHERE [名称] = '无限区'");
    QVERIFY(CopyFileToServer(file, server).ok);
}

void TestServerCopy::tool_data()
{
    QTest::addColumn<QString>("from"); // access:FIXTURE, sqlite, server, or a server address
    QTest::addColumn<QString>("to");   // server, file, or taken (a server with the tables)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("an Access file to a server")
        << "access:dev-Data.mdb" << "server" << 0
        << QStringList{"复制 [1/11] tblMap:120 行", "核对 [11/11] 大型商场:10 行", "共 11 个表、220 行,全部复制并核对无误。"}
        << "";
    QTest::newRow("an Access file with tables of its own to a server")
        << "access:testV2000.mdb" << "server" << 0 << QStringList{"Table1", "全部复制并核对无误"} << "";
    QTest::newRow("an SQLite file to a server") << "sqlite" << "server" << 0
                                                << QStringList{"已备份到", "核对 [12/12]", "全部复制并核对无误"} << "";
    QTest::newRow("a server to a new file") << "server" << "file" << 0
                                            << QStringList{"复制 [1/", "全部复制并核对无误"} << "";
    QTest::newRow("into a server that has the tables") << "sqlite" << "taken" << 1 << QStringList{}
                                                       << "已经有本程序的表";
    // Refused before the Access file is converted.
    QTest::newRow("an Access file into a server that has the tables") << "access:dev-Data.mdb" << "taken" << 1
                                                                      << QStringList{} << "已经有本程序的表";
    QTest::newRow("server to server") << "server" << "server" << 2 << QStringList{} << "pg_dump";
    QTest::newRow("an SQLite file to a file") << "sqlite" << "file" << 2 << QStringList{} << "已经是 SQLite 数据库";
}

void TestServerCopy::tool()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QString, stderrHas);
    QString source;
    if (from.startsWith("access:"))
        source = copyAccessFixture(from.mid(7), mDir->path(), "old.mdb");
    else if (from == "sqlite")
        source = makeOfficeFile("office.mdb");
    else {
        source = mDir->createServerDatabase();
        CopyFileToServer(makeOfficeFile("office.mdb"), source);
    }
    QString target = to == "file" ? mDir->filePath("new.mdb") : mDir->databasePath();
    if (to == "taken")
        CreateEmptyDatabase(target);
    const QStringList targetBefore = to == "file" ? QStringList{} : contents(target);

    QProcess tool;
    tool.start(TOLVARIN_IMPORT, {source, target});
    QVERIFY(tool.waitForFinished(120000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(out + err));
    for (const QString& line : stdoutHas)
        QVERIFY2(out.contains(line), qPrintable(line + "\n----\n" + out));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    if (exitCode != 0) {
        // Refused before any work: no table converted or copied, nothing backed up.
        QVERIFY2(!out.contains("复制 [") && !out.contains("核对 ["), qPrintable(out));
        QVERIFY(!QFileInfo::exists(mDir->filePath("备份")));
        if (to == "file")
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(contents(target), targetBefore);
        return;
    }
    // A file copied to a server was backed up first, the log saying why.
    if (from == "sqlite") {
        QCOMPARE(QDir(mDir->filePath("备份")).entryList({"office-*.mdb"}).size(), 1);
        QFile log(mDir->filePath("备份/备份记录.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("备份（复制到服务器前）"));
    }
    // What arrived is what the source holds (an Access file: what its conversion holds).
    if (from.startsWith("access:")) {
        const QString converted = mDir->filePath("converted.mdb");
        QProcess convert;
        convert.start(TOLVARIN_IMPORT, {source, converted});
        QVERIFY(convert.waitForFinished(120000) && convert.exitCode() == 0);
        source = converted;
    }
    QCOMPARE(contents(target), contents(source));
    // The copy is the target's one entry of its history, naming where it came from.
    const QStringList entries = copyEntries(target);
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.at(0).startsWith(from.startsWith("access:") ? "copy 从“Access 文件“" : "copy 从“"),
             qPrintable(entries.at(0)));
}

QTEST_GUILESS_MAIN(TestServerCopy)
#include "tst_servercopy.moc"
