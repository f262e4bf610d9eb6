// What each kind of write leaves in the history, exactly, on each engine: the action, the row,
// who (this desk's or external), and the values before and after as JSON; on a server also a
// column added behind the program's back, and a database whose history function is of an
// earlier version taken up.
#include "storetesting.h"
#include "historydatabase.h"
#include "tempdatabase.h"

#include "store/changehistory.h"
#include "store/currentdb.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace history;

// Drives one table of SQL writes through the history and checks the single newest entry each
// leaves, or that none is left. init opens a database and seeds one row in each of two tables, a
// write then runs either through gCurrentDb or straight on the connection, and the entries read
// back are compared with the data row. A separate server test puts an older recording function in
// place and expects it to be replaced. The tests share only the current database and the folder
// behind it, both set up anew by init.
class TestHistoryEntries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void eachWriteAsItWas_data();
    void eachWriteAsItWas();
    void earlierServerFunctionTakenUp();

private:
    QString conn() const { return gCurrentDb().connectionName(); }
    // Read from the driver of the connection in use, so a test branches on the engine that was
    // really opened.
    bool onServer() const { return QSqlDatabase::database(conn()).driverName() == QLatin1String("QPSQL"); }
    std::unique_ptr<TempDatabase> mFolder;
};

namespace {

// A JSON object as text, or the empty text for none; the same object however it is spelt.
QJsonObject json(const QString& text)
{
    // Empty or malformed text also gives an empty object, so "" and "{}" compare equal here;
    // eachWriteAsItWas therefore checks emptiness of the texts separately.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The icon row that init inserts, with every column, the null Height included. Both delete cases
// expect it as their before value, so it must change together with that insert.
const char* const kStoredRow =
    R"({"ID": 1, "CtlName": "usrBank1", "ItemName": "工商银行", "Top": 200, "Left": 100, "Height": null, "Width": 480})";

} // namespace

void TestHistoryEntries::initTestCase_data()
{
    // These are global rows: Qt Test runs each test function, with all its own data rows, once for
    // each of them.
    addEngineRows();
}

void TestHistoryEntries::init()
{
    // A skip or failure inside a helper returns only from the helper, so its result must be
    // checked before the inserts run.
    if (!openHistoryDatabase(mFolder))
        return;
    // One icon (no height) and one record, there before each case.
    QVERIFY(rawExec(conn(), "INSERT INTO tblMap (CtlName, ItemName, [Left], [Top], Width) "
                            "VALUES ('usrBank1', '工商银行', 100, 200, 480)"));
    // The first row of its own table, so both seeded rows have key 1, the key expected of every
    // update and delete below.
    QVERIFY(rawExec(conn(), "INSERT INTO [医院] ([名称], [电话]) VALUES ('人民医院', '110')"));
}

void TestHistoryEntries::cleanup()
{
    mFolder.reset();
}

void TestHistoryEntries::eachWriteAsItWas_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<bool>("marked");       // written by the program (else behind its back)
    QTest::addColumn<QString>("action");    // empty: no entry at all
    QTest::addColumn<QString>("table");
    // The row's name after the write, except for a delete, which can only give the name it had.
    QTest::addColumn<QString>("name");
    // An insert has no before and a delete no after; an update lists in both only the columns
    // whose value changed.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("serverOnly");
    QTest::addColumn<QString>("added"); // the column another program adds first (server only)

    const QString map = "tblMap";
    // The new icon gets ID 2, since init's took 1, and its after value names the columns left null
    // as well.
    QTest::newRow("an icon placed")
        << "insert into tblMap (CtlName, ItemName, [Left], [Top]) values ('usrBank2', '农业银行', 1, 2)" << true
        << "insert" << map << "农业银行" << ""
        << R"({"ID": 2, "CtlName": "usrBank2", "ItemName": "农业银行", "Top": 2, "Left": 1, "Height": null, "Width": null})"
        << false << "";
    QTest::newRow("renamed") << "update tblMap set ItemName = '建设银行'" << true << "update" << map << "建设银行"
                             << R"({"ItemName": "工商银行"})" << R"({"ItemName": "建设银行"})" << false << "";
    // Top is set to the 200 it already has, so only Left may appear in the two objects.
    QTest::newRow("moved, one coordinate left as it was")
        << "update tblMap set [Left] = 150.5, [Top] = 200" << true << "update" << map << "工商银行"
        << R"({"Left": 100})" << R"({"Left": 150.5})" << false << "";
    QTest::newRow("a value emptied") << "update tblMap set ItemName = NULL" << true << "update" << map << ""
                                     << R"({"ItemName": "工商银行"})" << R"({"ItemName": null})" << false << "";
    QTest::newRow("an empty value filled") << "update tblMap set Height = 540" << true << "update" << map
                                           << "工商银行" << R"({"Height": null})" << R"({"Height": 540})" << false << "";
    // Stored 100 against a written 100.0 must count as equal: the comparison is by value, not by
    // spelling.
    QTest::newRow("the same number written another way") << "update tblMap set [Left] = 100.0" << true << "" << map
                                                          << "" << "" << "" << false << "";
    // Height goes from null to null. In SQL a plain <> between two nulls yields null, not false,
    // so nulls need a comparison of their own.
    QTest::newRow("nothing changed") << "update tblMap set ItemName = '工商银行', Height = NULL" << true << ""
                                     << map << "" << "" << "" << false << "";
    // The SQL doubles the single quote and builds the line break with char(10), so the stored name
    // is a"b'c, a line break, then d\e. The expected name holds the break itself, the JSON its
    // escaped form.
    QTest::newRow("quotes, a line break and a backslash")
        << "update tblMap set ItemName = 'a\"b''c' || char(10) || 'd\\e'" << true << "update" << map
        << "a\"b'c\nd\\e" << R"({"ItemName": "工商银行"})" << R"({"ItemName": "a\"b'c\nd\\e"})" << false << "";
    QTest::newRow("deleted") << "delete from tblMap" << true << "delete" << map << "工商银行" << kStoredRow << ""
                             << false << "";
    // Run without ExeSql, so whatever is recorded comes from the database itself and not from the
    // program.
    QTest::newRow("moved behind the program's back") << "update tblMap set [Top] = 0" << false << "update" << map
                                                      << "工商银行" << R"({"Top": 200})" << R"({"Top": 0})" << false << "";
    QTest::newRow("deleted behind the program's back") << "delete from tblMap" << false << "delete" << map
                                                        << "工商银行" << kStoredRow << "" << false << "";
    QTest::newRow("a record's field") << "update [医院] set [电话] = '120'" << true << "update" << "医院"
                                      << "人民医院" << R"({"电话": "110"})" << R"({"电话": "120"})" << false << "";
    // Two columns changed by one statement make one entry, and that entry carries the new name.
    QTest::newRow("a record's number emptied and its name changed")
        << "update [医院] set [电话] = NULL, [名称] = '第一医院'" << true << "update" << "医院" << "第一医院"
        << R"({"电话": "110", "名称": "人民医院"})" << R"({"电话": null, "名称": "第一医院"})" << false << "";
    // Another program adds a column after the history was made: its values are kept too.
    QTest::newRow("a column added since, written")
        << "update tblMap set extra = 'x', [Top] = 1" << true << "update" << map << "工商银行"
        << R"({"extra": null, "Top": 200})" << R"({"extra": "x", "Top": 1})" << true << "TEXT";
    QTest::newRow("a column added since, unchanged") << "update tblMap set [Left] = 7" << true << "update" << map
                                                     << "工商银行" << R"({"Left": 100})" << R"({"Left": 7})" << true << "TEXT";
    // A type without an equality operator, and a number whose bytes differ but not its value.
    QTest::newRow("a column of a type without equality, written")
        << "update tblMap set extra = '{\"a\": [1, 2]}'" << true << "update" << map << "工商银行"
        << R"({"extra": null})" << R"({"extra": {"a": [1, 2]}})" << true << "json";
    // Adding the column gives the seeded row its default 1.0; writing 1.00 then must leave no
    // entry.
    QTest::newRow("a number of another scale, the same value")
        << "update tblMap set extra = 1.00" << false << "" << map << "" << "" << "" << true << "numeric DEFAULT 1.0";
}

void TestHistoryEntries::eachWriteAsItWas()
{
    QFETCH(QString, write);
    QFETCH(bool, marked);
    QFETCH(QString, action);
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, serverOnly);
    QFETCH(QString, added);
    if (serverOnly) {
        if (!onServer())
            QSKIP("A file's triggers name the columns they were made with.");
        // The text is appended whole, type and default together, as in "extra numeric DEFAULT
        // 1.0". It runs after init has set up the history, which is the case under test.
        QVERIFY(rawExec(conn(), "ALTER TABLE tblMap ADD COLUMN extra " + added));
    }
    // init's own inserts come before this point, so the checks compare with this count and not
    // with zero.
    const int already = ReadEntries(conn(), Filter()).size();
    // PostgreSQL calls this function chr, SQLite char; the data rows use SQLite's spelling.
    if (onServer())
        write.replace("char(10)", "chr(10)");
    if (marked)
        gCurrentDb().ExeSql(write);
    else
        QVERIFY(rawExec(conn(), write));
    const QVector<Entry> entries = ReadEntries(conn(), Filter());
    // Must return here: the first entry would belong to an earlier write and the checks below
    // would judge the wrong one.
    if (action.isEmpty()) {
        QCOMPARE(entries.size(), already);
        return;
    }
    QCOMPARE(entries.size(), already + 1);
    // Relies on ReadEntries giving the newest entry first.
    const Entry& e = entries.first();
    QCOMPARE(e.action, action);
    QCOMPARE(e.table, table);
    // An insert gives 1 + 1 = 2, the row after the seeded one; any other action gives 1 + 0 = 1.
    QCOMPARE(e.rowKey, 1 + int(action == "insert"));
    QCOMPARE(e.name, name);
    // Only map rows have a control name, and its number equals the key: usrBank1 for the seeded
    // icon, usrBank2 for the placed one.
    QCOMPARE(e.ctlName, table == "tblMap" ? QString("usrBank%1").arg(e.rowKey) : QString());
    QCOMPARE(json(e.before), json(before));
    QCOMPARE(json(e.after), json(after));
    QCOMPARE(e.before.isEmpty(), before.isEmpty());
    QCOMPARE(e.after.isEmpty(), after.isEmpty());
    QCOMPARE(e.at.size(), 23); // "YYYY-MM-DD HH:MM:SS.mmm"
    // The sign of the change number also tells the two apart: positive for the program's writes,
    // negative for those made behind its back.
    if (marked) {
        QCOMPARE(e.kind, ChangeKind::Edit);
        QCOMPARE(e.desk, QString("desk-a"));
        QCOMPARE(e.login, QString("clerk"));
        QVERIFY(e.change > 0);
    } else {
        QCOMPARE(e.kind, ChangeKind::External);
        QVERIFY(e.desk != "desk-a");
        QVERIFY(e.change < 0);
    }
}

void TestHistoryEntries::earlierServerFunctionTakenUp()
{
    if (!onServer())
        QSKIP("A server's function only.");
    // As an earlier version left it: its comment says so, and it records nothing.
    QVERIFY(rawExec(conn(), "CREATE OR REPLACE FUNCTION tolvarin_history_record() RETURNS trigger LANGUAGE plpgsql "
                            "AS $$ BEGIN RETURN NULL; END $$"));
    // One below the current version, whatever that is, so the test still holds when kServerVersion
    // goes up.
    QVERIFY(rawExec(conn(), QString("COMMENT ON FUNCTION tolvarin_history_record() IS 'Tolvarin: version %1'")
                                .arg(kServerVersion - 1)));
    // The old function has to be in place before this, because the take-up under test happens in
    // the EnsureChangeHistory call that follows.
    ForgetConnection(conn());
    QVERIFY(EnsureChangeHistory(conn()));
    // The version is read from the function's comment. Matching the word "version" too keeps a 13
    // from passing for a 3.
    QVERIFY(rawValue(conn(), "SELECT obj_description(oid, 'pg_proc') FROM pg_proc WHERE proname = "
                             "'tolvarin_history_record'")
                .toString()
                .endsWith(QString("version %1").arg(kServerVersion)));
    const int already = ReadEntries(conn(), Filter()).size();
    // The old body recorded nothing, so an entry for this write shows that the function was
    // replaced and not just its comment.
    gCurrentDb().ExeSql("update tblMap set [Left] = 6, ItemName = '中国银行'");
    const QVector<Entry> entries = ReadEntries(conn(), Filter());
    QCOMPARE(entries.size(), already + 1); // once: the earlier trigger is gone
    const Entry& e = entries.first();
    QCOMPARE(json(e.before), json(R"({"Left": 100, "ItemName": "工商银行"})"));
    QCOMPARE(json(e.after), json(R"({"Left": 6, "ItemName": "中国银行"})"));
    QCOMPARE(e.desk, QString("desk-a"));
}

QTEST_GUILESS_MAIN(TestHistoryEntries)
#include "tst_historyentries.moc"
