// This desk's undo and redo steps found at any size of the history, on each engine, and a file
// of the history's earlier form (a mark row before each change) taken up with its steps.
#include "storetesting.h"
#include "historydatabase.h"
#include "tempdatabase.h"

#include "board/currentdbmapstore.h"
#include "store/changehistory.h"
#include "store/currentdb.h"
#include "store/historyundo.h"
#include "store/transaction.h"

#include <QTest>

using namespace history;

class TestHistoryUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void stepsFoundBehindManyOtherChanges();
    void takesUpTheMarkedForm();

private:
    QString conn() const { return gCurrentDb().connectionName(); }
    // An inverse as the program writes it: tblMap's rows through the map's one writer.
    Inversion invert(qint64 change, ChangeKind kind) const
    {
        CurrentDbMapStore mapRows(gCurrentDb);
        return InvertChange(conn(), change, kind, mapRows);
    }
    bool onServer() const { return QSqlDatabase::database(conn()).driverName() == QLatin1String("QPSQL"); }
    std::unique_ptr<TempDatabase> mFolder;
};

namespace {

void move(const QString& key, double left)
{
    gCurrentDb().ExeSql("update tblMap set [Left]=? where CtlName=?", {left, key});
}

} // namespace

void TestHistoryUndo::initTestCase_data()
{
    addEngineRows();
}

void TestHistoryUndo::init()
{
    if (!openHistoryDatabase(mFolder))
        return;
    QVERIFY(rawExec(conn(), "INSERT INTO tblMap (CtlName, ItemName, [Left], [Top]) VALUES ('usrBank1', '银行', 1, 1)"));
}

void TestHistoryUndo::cleanup()
{
    mFolder.reset();
    qunsetenv("TOLVARIN_DESK");
}

void TestHistoryUndo::stepsFoundBehindManyOtherChanges()
{
    const Identity me = CurrentIdentity();
    move("usrBank1", 10);
    const qint64 first = ReadDeskSteps(conn(), me).undo;
    move("usrBank1", 20);
    const qint64 second = ReadDeskSteps(conn(), me).undo;
    QVERIFY(invert(second, ChangeKind::Undo).done);
    const qint64 undone = ReadDeskSteps(conn(), me).redo;
    QVERIFY(undone > second);
    // 250,000 changes of twenty other desks since, one entry each, as the history holds them.
    const QString fill = onServer()
        ? QStringLiteral("INSERT INTO tolvarin_history (changed_at, change_id, desk, login, kind, tbl, row_key, "
                         "action) SELECT '2026-06-01', nextval('tolvarin_change_seq'), 'desk' || (i % 20), 'clerk', "
                         "'edit', 'tblMap', 999, 'update' FROM generate_series(1, 250000) AS i")
        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250000) "
                         "INSERT INTO tolvarin_history (entry_id, changed_at, change_id, desk, login, kind, tbl, "
                         "row_key, action) SELECT m + i, '2026-06-01', m + i, 'desk' || (i % 20), 'clerk', 'edit', "
                         "'tblMap', 999, 'update' FROM n, (SELECT max(entry_id) AS m FROM tolvarin_history)");
    QVERIFY(rawExec(conn(), fill));
    const DeskSteps steps = ReadDeskSteps(conn(), me);
    QCOMPARE(steps.undo, first);
    QCOMPARE(steps.redo, undone);
    QVERIFY(invert(steps.redo, ChangeKind::Redo).done);
    QCOMPARE(rawValue(conn(), "SELECT [Left] FROM tblMap WHERE CtlName = 'usrBank1'").toDouble(), 20.0);
    QCOMPARE(ReadDeskSteps(conn(), me).redo, 0);
    // A desk that never changed anything has no step, however long the history.
    const DeskSteps none = ReadDeskSteps(conn(), Identity{QStringLiteral("desk-new"), QStringLiteral("clerk")});
    QCOMPARE(none.undo, 0);
    QCOMPARE(none.redo, 0);
}

void TestHistoryUndo::takesUpTheMarkedForm()
{
    if (onServer())
        QSKIP("a server's history never had the file's earlier form");
    const Identity me = CurrentIdentity();
    move("usrBank1", 10);
    move("usrBank1", 20);
    const qint64 second = ReadDeskSteps(conn(), me).undo;
    QVERIFY(invert(second, ChangeKind::Undo).done);
    // As the earlier form numbered them: each change one below its first entry (the mark's
    // number, the mark taken away at the commit), an undo naming the change so numbered.
    QVERIFY(rawExec(conn(), "UPDATE tolvarin_history SET change_id = change_id - 1, undoes = undoes - 1 "
                            "WHERE change_id IS NOT NULL"));
    QVERIFY(rawExec(conn(), "PRAGMA user_version = 3"));
    const QString path = mFolder->databasePath();
    resetCurrentDbForTesting();
    setDatabaseLocator([path] { return std::optional<QString>(path); });
    ForgetConnection(conn());
    QVERIFY(EnsureChangeHistory(conn()));
    QCOMPARE(rawValue(conn(), "PRAGMA user_version").toInt(), kSqliteVersion);
    const DeskSteps steps = ReadDeskSteps(conn(), me);
    QVERIFY(steps.undo > 0 && steps.redo > steps.undo);
    QVERIFY(invert(steps.redo, ChangeKind::Redo).done);
    QCOMPARE(rawValue(conn(), "SELECT [Left] FROM tblMap WHERE CtlName = 'usrBank1'").toDouble(), 20.0);
    QVERIFY(invert(ReadDeskSteps(conn(), me).undo, ChangeKind::Undo).done);
    QVERIFY(invert(ReadDeskSteps(conn(), me).undo, ChangeKind::Undo).done);
    QCOMPARE(rawValue(conn(), "SELECT [Left] FROM tblMap WHERE CtlName = 'usrBank1'").toDouble(), 1.0);
}

QTEST_GUILESS_MAIN(TestHistoryUndo)
#include "tst_historyundo.moc"
