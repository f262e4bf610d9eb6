// The change history on each engine: every write kept with who and the values before and after,
// in the write's own transaction; writes no copy marked taken as external; a change inverted
// and refused when its row changed since; this desk's undo and redo steps; an import as one
// change undone as a whole; pruning.
#include "storetesting.h"
#include "tempdatabase.h"

#include "board/currentdbmapstore.h"
#include "store/changehistory.h"
#include "store/currentdb.h"
#include "store/historyundo.h"
#include "store/recordset.h"
#include "store/transaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace history;

class TestChangeHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void keepsEveryWriteWithItsTransaction();
    void marksExternalWrites();
    void invertsEachKindOfRow();
    void mapRowsGoThroughTheirWriter();
    void refusesWhenChangedSince();
    void deskStepsSurviveARestart();
    void importIsOneChange();
    void groupOfTransactionsIsOneChange();
    void prunesOldEntries();
    void thousandMixedActionsOnTwoDesks();

private:
    QString conn() const { return gCurrentDb().connectionName(); }
    // An inverse as the program writes it: tblMap's rows through the map's one writer.
    Inversion invert(qint64 change, ChangeKind kind) const
    {
        CurrentDbMapStore mapRows(gCurrentDb);
        return InvertChange(conn(), change, kind, mapRows);
    }
    void setDesk(const QString& desk) { qputenv("TOLVARIN_DESK", desk.toUtf8()); }
    std::unique_ptr<TempDatabase> mFolder;
};

namespace {

QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Writes a map row through the recordset layer, as the board's store does, in one transaction.
void writeMapRow(const QString& key, const QString& name, double left, double top)
{
    Transaction t(gCurrentDb().connectionName());
    auto rs = gCurrentDb().OpenRecordset("Select * From tblMap Where CtlName=?", 1, 3, {key});
    if (rs->RecordCount() == 0)
        rs->AddNew();
    rs->setField("CtlName", key);
    rs->setField("ItemName", name);
    rs->setField("Left", left);
    rs->setField("Top", top);
    rs->setField("Width", 480.0);
    rs->setField("Height", 480.0);
    rs->Update();
    t.commit();
}

QVariantList mapRow(const QString& conn, const QString& key)
{
    return {rawValue(conn, "SELECT ItemName FROM tblMap WHERE CtlName = ?", {key}),
            rawValue(conn, "SELECT [Left] FROM tblMap WHERE CtlName = ?", {key}).toDouble(),
            rawValue(conn, "SELECT [Top] FROM tblMap WHERE CtlName = ?", {key}).toDouble()};
}

} // namespace

void TestChangeHistory::initTestCase_data()
{
    addEngineRows();
}

void TestChangeHistory::init()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    setDesk("desk-a");
    qputenv("USER", "clerk");
    mFolder = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    QVERIFY(EnsureChangeHistory(conn()));
    QVERIFY(KeepsHistory(QSqlDatabase::database(conn())));
}

void TestChangeHistory::cleanup()
{
    mFolder.reset();
}

void TestChangeHistory::keepsEveryWriteWithItsTransaction()
{
    writeMapRow("usrBank1", "工商银行", 100, 200);
    {
        Transaction t(conn());
        auto rs = gCurrentDb().OpenRecordset("Select * From tblMap Where CtlName=?", 1, 3, {"usrBank1"});
        rs->setField("Left", 900.0);
        rs->Update();
    } // rolled back: neither the move nor its entry stays
    writeMapRow("usrBank1", "工商银行", 150, 250); // moved
    gCurrentDb().ExeSql("update tblMap set ItemName=? where CtlName=?", {"建设银行", "usrBank1"});
    gCurrentDb().ExeSql("delete from tblMap Where CtlName=?", {"usrBank1"});

    const QVector<Entry> all = ReadEntries(conn(), Filter());
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.at(3).action, QString("insert"));
    QCOMPARE(all.at(2).action, QString("update"));
    QCOMPARE(all.at(1).action, QString("update"));
    QCOMPARE(all.at(0).action, QString("delete"));
    for (const Entry& e : all) {
        QCOMPARE(e.desk, QString("desk-a"));
        QCOMPARE(e.login, QString("clerk"));
        QCOMPARE(e.kind, ChangeKind::Edit);
        QCOMPARE(e.ctlName, QString("usrBank1"));
        QVERIFY(e.change > 0);
    }
    QCOMPARE(QSet<qint64>({all.at(0).change, all.at(1).change, all.at(2).change, all.at(3).change}).size(), 4);
    // An update keeps the changed columns only, as they were and as they became.
    QCOMPARE(json(all.at(2).before).keys(), QStringList({"Left", "Top"}));
    QCOMPARE(json(all.at(2).after).value("Left").toDouble(), 150.0);
    QCOMPARE(json(all.at(1).before).value("ItemName").toString(), QString("工商银行"));
    QCOMPARE(all.at(1).name, QString("建设银行"));
    // A delete keeps the whole row.
    QCOMPARE(json(all.at(0).before).value("Top").toDouble(), 250.0);
    QCOMPARE(json(all.at(0).before).value("CtlName").toString(), QString("usrBank1"));
    QVERIFY(all.at(0).after.isEmpty());
    // Nothing of the program's marks stays behind its commits.
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM tolvarin_history WHERE action = 'mark'").toInt(), 0);

    Filter byName;
    byName.building = "建设";
    QCOMPARE(ReadEntries(conn(), byName).size(), 2); // the rename and the delete
    Filter byWho;
    byWho.who = "desk-b";
    QCOMPARE(ReadEntries(conn(), byWho).size(), 0);
    Filter byTable;
    byTable.table = "医院";
    QCOMPARE(ReadEntries(conn(), byTable).size(), 0);
}

void TestChangeHistory::marksExternalWrites()
{
    // Written behind the program's back: no mark, whoever wrote it.
    QVERIFY(rawExec(conn(), "INSERT INTO [医院] ([名称], [电话]) VALUES ('人民医院', '110')"));
    const QVector<Entry> all = ReadEntries(conn(), Filter());
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.at(0).kind, ChangeKind::External);
    QCOMPARE(all.at(0).table, QString("医院"));
    QCOMPARE(all.at(0).name, QString("人民医院"));
    QVERIFY(all.at(0).change < 0); // a change of its own
    QCOMPARE(json(all.at(0).after).value("电话").toString(), QString("110"));
    // An update that changes nothing is no change.
    QVERIFY(rawExec(conn(), "UPDATE [医院] SET [电话] = '110'"));
    QCOMPARE(ReadEntries(conn(), Filter()).size(), 1);
}

void TestChangeHistory::invertsEachKindOfRow()
{
    writeMapRow("usrHospital1", "人民医院", 100, 200);
    {
        Transaction t(conn());
        auto rs = gCurrentDb().OpenRecordset("Select * From [医院]", 1, 3);
        rs->AddNew();
        rs->setField("名称", "人民医院");
        rs->setField("电话", "120");
        rs->Update();
        t.commit();
    }
    writeMapRow("usrHospital1", "人民医院", 300, 400);
    const qint64 move = ReadEntries(conn(), Filter()).first().change;
    // A building deleted as the form does it: its icon's row and its record, one change.
    {
        Transaction t(conn());
        gCurrentDb().ExeSql("delete from tblMap  Where  CtlName=?", {"usrHospital1"});
        auto rs = gCurrentDb().OpenRecordset("Select * From [医院]", 1, 3);
        rs->Delete(conn());
        t.commit();
    }
    const QVector<Entry> last = ReadEntries(conn(), Filter());
    QCOMPARE(last.at(0).change, last.at(1).change);
    const Inversion restored = invert(last.at(0).change, ChangeKind::Restore);
    QVERIFY2(restored.done, qPrintable(restored.refusal));
    QCOMPARE(restored.mapKeys, QStringList({"usrHospital1"}));
    QCOMPARE(restored.tables, QStringList({"医院"}));
    QCOMPARE(mapRow(conn(), "usrHospital1"), QVariantList({"人民医院", 300.0, 400.0}));
    QCOMPARE(rawValue(conn(), "SELECT [电话] FROM [医院] WHERE [名称] = '人民医院'").toString(), QString("120"));
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM [医院]").toInt(), 1);

    // The move put back; its inverse is a change of its own that names it.
    const Inversion back = invert(move, ChangeKind::Undo);
    QVERIFY2(back.done, qPrintable(back.refusal));
    QCOMPARE(mapRow(conn(), "usrHospital1"), QVariantList({"人民医院", 100.0, 200.0}));
    const Entry undo = ReadEntries(conn(), Filter()).first();
    QCOMPARE(undo.kind, ChangeKind::Undo);
    QCOMPARE(undo.undoes, move);
    QCOMPARE(undo.change, back.change);

    // An insert undone deletes its row: what came after it was each undone again (the
    // delete by the restore, the move by its undo), so nothing stands in its way.
    Filter first;
    first.limit = 100000;
    const QVector<Entry> all = ReadEntries(conn(), first);
    const qint64 placed = all.last().change;
    const Inversion gone = invert(placed, ChangeKind::Undo);
    QVERIFY2(gone.done, qPrintable(gone.refusal));
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM tblMap").toInt(), 0);
    // The restore undone now would delete what is no longer there.
    const Inversion again = invert(restored.change, ChangeKind::Undo);
    QVERIFY(!again.done);
    QVERIFY2(again.refusal.contains("desk-a") && again.refusal.contains("clerk"), qPrintable(again.refusal));
}

// The inverse writes no tblMap row itself: each goes to the writer it is handed (the map's
// one writer), with the row's ID and the values to put back; the category rows it writes.
void TestChangeHistory::mapRowsGoThroughTheirWriter()
{
    struct Told final : MapRowWriter {
        QStringList calls;
        bool removeMapRow(qint64 id) override { calls << QStringLiteral("remove %1").arg(id); return true; }
        void restoreMapRow(qint64 id, const QVariantMap& columns) override
        {
            calls << QStringLiteral("restore %1 %2 %3").arg(id).arg(columns.value("ItemName").toString())
                         .arg(columns.value("Left").toDouble());
        }
        bool rewriteMapRow(qint64 id, const QVariantMap& columns) override
        {
            calls << QStringLiteral("rewrite %1 %2").arg(id).arg(columns.value("Left").toDouble());
            return true;
        }
    };
    writeMapRow("usrPost1", "邮局", 100, 200);
    const qint64 id = rawValue(conn(), "SELECT ID FROM tblMap").toLongLong();
    writeMapRow("usrPost1", "邮局", 300, 400);
    const qint64 move = ReadEntries(conn(), Filter()).first().change;
    Told told;
    const Inversion moveBack = InvertChange(conn(), move, ChangeKind::Undo, told);
    QVERIFY2(moveBack.done, qPrintable(moveBack.refusal));
    QCOMPARE(told.calls, QStringList{QStringLiteral("rewrite %1 100").arg(id)});
    QCOMPARE(mapRow(conn(), "usrPost1"), QVariantList({"邮局", 300.0, 400.0})); // nothing written beside it

    {
        Transaction t(conn());
        gCurrentDb().ExeSql("delete from tblMap  Where  CtlName=?", {"usrPost1"});
        gCurrentDb().ExeSql("insert into [邮政网点] ([名称]) values ('邮局')");
        t.commit();
    }
    const qint64 removed = ReadEntries(conn(), Filter()).first().change;
    told.calls.clear();
    const Inversion back = InvertChange(conn(), removed, ChangeKind::Undo, told);
    QVERIFY2(back.done, qPrintable(back.refusal));
    QCOMPARE(told.calls, QStringList{QStringLiteral("restore %1 邮局 300").arg(id)});
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM tblMap").toInt(), 0);
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM [邮政网点]").toInt(), 0); // the record's row it writes
    QCOMPARE(back.mapKeys, QStringList({"usrPost1"}));
}

void TestChangeHistory::refusesWhenChangedSince()
{
    writeMapRow("usrBank1", "工商银行", 100, 200);
    writeMapRow("usrBank1", "工商银行", 150, 250); // desk A moves
    const qint64 aMove = ReadEntries(conn(), Filter()).first().change;
    setDesk("desk-b");
    qputenv("USER", "bob");
    writeMapRow("usrBank1", "工商银行", 700, 800); // desk B moves it again
    setDesk("desk-a");
    qputenv("USER", "clerk");
    const Inversion refused = invert(aMove, ChangeKind::Undo);
    QVERIFY(!refused.done);
    QVERIFY2(refused.refusal.contains("desk-b") && refused.refusal.contains("bob")
                 && refused.refusal.contains("工商银行"),
             qPrintable(refused.refusal));
    QCOMPARE(mapRow(conn(), "usrBank1"), QVariantList({"工商银行", 700.0, 800.0}));
    QCOMPARE(ReadEntries(conn(), Filter()).size(), 3); // the refusal wrote nothing
}

void TestChangeHistory::deskStepsSurviveARestart()
{
    writeMapRow("usrBank1", "A", 100, 100);  // c1
    writeMapRow("usrBank1", "A", 200, 200);  // c2
    setDesk("desk-b");
    writeMapRow("usrBank2", "B", 10, 10);    // another desk's: never this desk's step
    setDesk("desk-a");
    const Identity me = CurrentIdentity();
    DeskSteps steps = ReadDeskSteps(conn(), me);
    const qint64 c2 = steps.undo;
    QVERIFY(c2 > 0);
    QCOMPARE(steps.redo, 0);
    QVERIFY(invert(c2, ChangeKind::Undo).done);
    steps = ReadDeskSteps(conn(), me);
    const qint64 c1 = steps.undo;
    QVERIFY(c1 > 0 && c1 < c2);
    const qint64 u2 = steps.redo;
    QVERIFY(u2 > c2);
    QVERIFY(invert(c1, ChangeKind::Undo).done);
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM tblMap WHERE CtlName = 'usrBank1'").toInt(), 0);

    // A restart: the steps come from the history alone.
    const QString path = mFolder->databasePath();
    resetCurrentDbForTesting();
    setDatabaseLocator([path] { return std::optional<QString>(path); });
    steps = ReadDeskSteps(conn(), me);
    QCOMPARE(steps.undo, 0);
    QVERIFY(steps.redo > u2);
    QVERIFY(invert(steps.redo, ChangeKind::Redo).done); // c1 again
    steps = ReadDeskSteps(conn(), me);
    QCOMPARE(steps.redo, u2);
    QVERIFY(invert(steps.redo, ChangeKind::Redo).done); // c2 again
    QCOMPARE(mapRow(conn(), "usrBank1"), QVariantList({"A", 200.0, 200.0}));
    steps = ReadDeskSteps(conn(), me);
    QCOMPARE(steps.redo, 0);
    // A new edit after an undo empties the redo steps.
    QVERIFY(invert(steps.undo, ChangeKind::Undo).done);
    QVERIFY(ReadDeskSteps(conn(), me).redo != 0);
    writeMapRow("usrBank3", "C", 1, 1);
    QCOMPARE(ReadDeskSteps(conn(), me).redo, 0);
}

void TestChangeHistory::groupOfTransactionsIsOneChange()
{
    writeMapRow("usrBank2", "旁边", 5, 5); // before the group: a change of its own
    {
        const ChangeGroup group(conn());
        writeMapRow("usrBank1", "工商银行", 100, 200);
        {
            const ChangeGroup inner(conn()); // joins the outer one
            gCurrentDb().ExeSql("update tblMap set ItemName=? where CtlName=?", {"建设银行", "usrBank1"});
        }
        writeMapRow("usrBank1", "建设银行", 300, 400);
    }
    writeMapRow("usrBank2", "旁边", 6, 6); // after it: its own again
    const QVector<Entry> all = ReadEntries(conn(), Filter());
    QCOMPARE(all.size(), 5);
    QCOMPARE(all.at(1).change, all.at(3).change);
    QCOMPARE(all.at(2).change, all.at(3).change);
    QVERIFY(all.at(0).change != all.at(1).change && all.at(4).change != all.at(3).change);
    const Identity me = CurrentIdentity();
    QVERIFY(invert(ReadDeskSteps(conn(), me).undo, ChangeKind::Undo).done);
    const DeskSteps steps = ReadDeskSteps(conn(), me);
    QCOMPARE(steps.undo, all.at(3).change);
    QVERIFY(invert(steps.undo, ChangeKind::Undo).done); // the whole group at once
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM tblMap WHERE CtlName = 'usrBank1'").toInt(), 0);
    QCOMPARE(mapRow(conn(), "usrBank2"), QVariantList({"旁边", 5.0, 5.0}));
}

void TestChangeHistory::importIsOneChange()
{
    qint64 batch = 0;
    {
        Transaction t(conn());
        batch = MarkChange(QSqlDatabase::database(conn()), ChangeKind::Import, "从 银行.csv 导入 3 条记录");
        auto rs = gCurrentDb().OpenRecordset("Select * From [银行网点]", 1, 3);
        for (const char* name : {"甲", "乙", "丙"}) {
            rs->AddNew();
            rs->setField("名称", QString::fromUtf8(name));
            rs->Update();
        }
        t.commit();
    }
    QVERIFY(batch > 0);
    Filter one;
    one.change = batch;
    const QVector<Entry> rows = ReadEntries(conn(), one);
    QCOMPARE(rows.size(), 3);
    for (const Entry& e : rows) {
        QCOMPARE(e.kind, ChangeKind::Import);
        QCOMPARE(e.note, QString("从 银行.csv 导入 3 条记录"));
    }
    // Refused while one of its rows changed since, undone as a whole once that is undone.
    gCurrentDb().ExeSql("update [银行网点] set [电话]='1' where [名称]=?", {"乙"});
    const qint64 later = ReadEntries(conn(), Filter()).first().change;
    QVERIFY(!invert(batch, ChangeKind::Undo).done);
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM [银行网点]").toInt(), 3);
    QVERIFY(invert(later, ChangeKind::Undo).done);
    // The later change undone again: the rows are as the import left them.
    QVERIFY(invert(batch, ChangeKind::Undo).done);
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM [银行网点]").toInt(), 0);

    // A summary entry (a conversion) is inspectable and never inverted.
    const qint64 summary = RecordSummary(conn(), ChangeKind::Convert, "从 Access 文件转换");
    QVERIFY(summary > 0);
    one.change = summary;
    QCOMPARE(ReadEntries(conn(), one).size(), 1);
    QVERIFY(!invert(summary, ChangeKind::Undo).done);

    // A fresh import, undone at once, leaves no row of it.
    qint64 second = 0;
    {
        Transaction t(conn());
        second = MarkChange(QSqlDatabase::database(conn()), ChangeKind::Import, "第二次导入");
        gCurrentDb().ExeSql("insert into [邮政网点] ([名称]) values (?)", {"东站邮局"});
        gCurrentDb().ExeSql("insert into [邮政网点] ([名称]) values (?)", {"西站邮局"});
        t.commit();
    }
    QVERIFY(invert(second, ChangeKind::Undo).done);
    QCOMPARE(rawValue(conn(), "SELECT count(*) FROM [邮政网点]").toInt(), 0);
}

void TestChangeHistory::prunesOldEntries()
{
    for (int i = 0; i < 7; ++i)
        writeMapRow("usrBank1", "A", 100 + i, 100);
    QVERIFY(rawExec(conn(), "UPDATE tolvarin_history SET changed_at = '2000-01-01 00:00:00.000' WHERE entry_id IN "
                            "(SELECT entry_id FROM tolvarin_history ORDER BY entry_id LIMIT 5)"));
    QCOMPARE(PruneBefore(conn(), "2001-01-01", 2), 5);
    QCOMPARE(ReadEntries(conn(), Filter()).size(), 2);
    QCOMPARE(PruneBefore(conn(), "2001-01-01", 2), 0);
}

void TestChangeHistory::thousandMixedActionsOnTwoDesks()
{
    // Desk A on the shared connection, desk B on a connection of its own to the same database.
    const QString a = conn();
    const QString b = OpenConnection(connectionStringFor(mFolder->databasePath()));
    QRandomGenerator random(20261225);
    QStringList placed;
    QHash<qint64, QString> deskOf; // change -> the desk that made it
    int next = 1;
    for (int action = 0; action < 1000; ++action) {
        const bool onB = random.bounded(2) == 1;
        const QString c = onB ? b : a;
        setDesk(onB ? "desk-b" : "desk-a");
        const QSqlDatabase db = QSqlDatabase::database(c);
        const int kind = placed.isEmpty() ? 0 : int(random.bounded(5));
        Transaction t(c);
        const qint64 change = MarkChange(db);
        if (kind == 0) { // an icon placed, with its record
            const QString key = QStringLiteral("usrBank%1").arg(next);
            const QString name = QStringLiteral("银行%1").arg(next++);
            QVERIFY(rawExec(c, "INSERT INTO tblMap (CtlName, ItemName, [Left], [Top], Width, Height) "
                               "VALUES (?, ?, 10, 20, 480, 480)", {key, name}));
            QVERIFY(rawExec(c, "INSERT INTO [银行网点] ([名称]) VALUES (?)", {name}));
            placed << key;
        } else {
            const QString key = placed.at(int(random.bounded(int(placed.size()))));
            const QString name = rawValue(c, "SELECT ItemName FROM tblMap WHERE CtlName = ?", {key}).toString();
            if (kind == 1) { // moved
                QVERIFY(rawExec(c, "UPDATE tblMap SET [Left] = ?, [Top] = ? WHERE CtlName = ?",
                                {double(action), double(action + 1), key}));
            } else if (kind == 2) { // renamed, icon and record
                const QString renamed = name + QStringLiteral("′");
                QVERIFY(rawExec(c, "UPDATE tblMap SET ItemName = ? WHERE CtlName = ?", {renamed, key}));
                QVERIFY(rawExec(c, "UPDATE [银行网点] SET [名称] = ? WHERE [名称] = ?", {renamed, name}));
            } else if (kind == 3) { // a field of the record
                QVERIFY(rawExec(c, "UPDATE [银行网点] SET [电话] = ? WHERE [名称] = ?", {QString::number(action), name}));
            } else { // deleted
                QVERIFY(rawExec(c, "DELETE FROM tblMap WHERE CtlName = ?", {key}));
                QVERIFY(rawExec(c, "DELETE FROM [银行网点] WHERE [名称] = ?", {name}));
                placed.removeAll(key);
            }
        }
        t.commit();
        deskOf.insert(change, onB ? "desk-b" : "desk-a");
    }
    Filter all;
    all.limit = 100000;
    const QVector<Entry> entries = ReadEntries(a, all);
    QSet<qint64> seen;
    int rows = 0;
    for (const Entry& e : entries) {
        QVERIFY2(deskOf.contains(e.change), "an entry of no change the run made");
        QCOMPARE(e.desk, deskOf.value(e.change));
        QCOMPARE(e.kind, ChangeKind::Edit);
        seen.insert(e.change);
        ++rows;
    }
    // Every action is one change, none is missing; a place, rename or delete is two rows.
    QCOMPARE(seen.size(), 1000);
    QVERIFY(rows > 1000 && rows < 2000);
    CloseConnection(b);
}

QTEST_GUILESS_MAIN(TestChangeHistory)
#include "tst_changehistory.moc"
