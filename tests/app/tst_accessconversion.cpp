// OfferAccessConversion: the question names the file the original is kept as; 否 writes
// nothing; 是 leaves the converted database as "Data.mdb" and the original byte for byte
// beside it; a taken backup name is never overwritten; a failed conversion leaves the folder as
// it was and returns the reason. The progress window's lines as the tables go.
#include "app/accessconversion.h"
#include "app/accessprogresswindow.h"
#include "filebytes.h"
#include "seamdoubles.h"
#include "tempdatabase.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the whole offer against copies of a fixture database in a temporary folder, one folder per
// test, so the fixtures stay unchanged. Each test sets the answer to the question first, because
// the question is asked inside OfferAccessConversion, then calls it and checks three things: the
// returned result, the exact contents of the folder and the messages shown. The last test feeds
// the progress window by hand and runs no conversion.
QByteArray fixtureBytes(const QString& name)
{
    return fileBytes(QStringLiteral(ACCESS_FIXTURES "/") + name);
}

// Hidden and system entries and subfolders are included so that a leftover temporary file or
// folder makes the comparison fail. QDir sorts by name, which lets the tests compare against a
// fixed list.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Qt also lists top-level widgets that are hidden, so their mere existence does not count.
bool anyWindowVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

} // namespace

class tst_accessconversion : public QObject {
    Q_OBJECT

private slots:
    void init() { mDoubles = std::make_unique<InstalledDoubles>(); }
    // Must empty the pointer before the next init: assigning over a live object would build the
    // new doubles first and then destroy the old ones, whose destructor takes the doubles out of
    // the seams again.
    void cleanup() { mDoubles.reset(); }

    void declinedWritesNothing();
    void convertedTakesItsPlace();
    void backupNameNeverOverwritten();
    void failureLeavesTheFolderAsItWas();
    void progressWindowLines();

private:
    std::unique_ptr<InstalledDoubles> mDoubles;
};

void tst_accessconversion::declinedWritesNothing()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("Data.mdb");
    writeBytes(data, fixtureBytes("dev-Data.mdb"));
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};
    const AccessConversion result = OfferAccessConversion(data);
    QCOMPARE(result.outcome, AccessConversion::Outcome::Declined);
    // The one entry shows that neither a backup, a log folder nor a half-made database was left
    // behind.
    QCOMPARE(listing(dir.path()), QStringList({"Data.mdb"}));
    QCOMPARE(fileBytes(data), fixtureBytes("dev-Data.mdb"));
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    const ShownMessage& question = mDoubles->dialogs.shown.front();
    QCOMPARE(question.buttons, MsgButtons::YesNoQuestion);
    QVERIFY2(question.text.contains("“" + QDir::toNativeSeparators(data) + "”是 Access 格式的数据库"), qPrintable(question.text));
    QVERIFY2(question.text.contains("是否现在转换?"), qPrintable(question.text));
    QVERIFY2(question.text.contains("以“Data-Access备份.mdb”为名原样保留"), qPrintable(question.text));
    QVERIFY2(question.text.contains("以“Data.mdb”为名"), qPrintable(question.text));
}

void tst_accessconversion::convertedTakesItsPlace()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("Data.mdb");
    writeBytes(data, fixtureBytes("dev-Data.mdb"));
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};
    const AccessConversion result = OfferAccessConversion(data);
    QCOMPARE(result.outcome, AccessConversion::Outcome::Converted);
    QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
    QCOMPARE(result.databasePath, data);
    QCOMPARE(result.keptPath, dir.filePath("Data-Access备份.mdb"));
    // The order is the sorted one: "-" comes before "." in the character table, so the backup
    // precedes Data.mdb, and the Chinese folder name comes last.
    QCOMPARE(listing(dir.path()), QStringList({"Data-Access备份.mdb", "Data.mdb", "备份"}));
    // The backup log says where the original is kept (the backup API cannot read it).
    QCOMPARE(listing(dir.filePath("备份")), QStringList({"备份记录.txt"}));
    QVERIFY(QString::fromUtf8(fileBytes(dir.filePath("备份/备份记录.txt"))).contains("原文件原样保留为 Data-Access备份.mdb"));
    QCOMPARE(fileBytes(result.keptPath), fixtureBytes("dev-Data.mdb"));
    // Every SQLite file begins with this text, so the content was replaced although the name still
    // ends in .mdb.
    QVERIFY(fileBytes(data).startsWith("SQLite format 3"));
    QCOMPARE(runSql(data, "SELECT count(*) FROM tblMap").value(0).value(0).toInt(), 120);
    // A Chinese value checks that text comes through the conversion intact, which a row count
    // cannot show.
    QCOMPARE(runSql(data, "SELECT ItemName FROM tblMap WHERE CtlName = 'usrShool3'").value(0).value(0).toString(),
             QString("学校样例3"));
    QVERIFY(result.report.ok);
    QCOMPARE(result.report.targetPath, data);
    // More than tblMap's 120 rows, so the report counts other tables as well.
    QCOMPARE(result.report.rowsWritten(), 220);
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1)); // the question, and nothing else
    QVERIFY(!anyWindowVisible());                         // the progress window is gone
}

void tst_accessconversion::backupNameNeverOverwritten()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("Data.mdb");
    writeBytes(data, fixtureBytes("dev-Data.mdb"));
    // The content is not a database at all; the name being taken is enough to make the conversion
    // choose another.
    writeBytes(dir.filePath("Data-Access备份.mdb"), "an older copy");
    // Asked before the conversion, while the original is still in place; the question and the
    // result below must give the same name.
    QCOMPARE(AccessBackupPath(data), dir.filePath("Data-Access备份2.mdb"));
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};
    const AccessConversion result = OfferAccessConversion(data);
    QCOMPARE(result.outcome, AccessConversion::Outcome::Converted);
    QVERIFY(mDoubles->dialogs.shown.front().text.contains("以“Data-Access备份2.mdb”为名"));
    QCOMPARE(result.keptPath, dir.filePath("Data-Access备份2.mdb"));
    QCOMPARE(fileBytes(dir.filePath("Data-Access备份.mdb")), QByteArray("an older copy"));
    QCOMPARE(fileBytes(result.keptPath), fixtureBytes("dev-Data.mdb"));
}

void tst_accessconversion::failureLeavesTheFolderAsItWas()
{
    QTemporaryDir dir;
    const QString data = dir.filePath("Data.mdb");
    // Keeps the first 163,840 bytes, so the start of the file is intact and the offer is still
    // made; the damage shows only once the conversion has begun. The fixture must be longer than
    // this, as left() returns a shorter array whole and nothing would be damaged.
    const QByteArray damaged = fixtureBytes("dev-Data.mdb").left(40 * 4096); // whole pages, cut short
    writeBytes(data, damaged);
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};
    const AccessConversion result = OfferAccessConversion(data);
    QCOMPARE(result.outcome, AccessConversion::Outcome::Failed);
    QVERIFY2(result.message.contains("已损坏") && result.message.contains("原文件没有改动"), qPrintable(result.message));
    // Empty on failure, so the caller gets no path it could mistake for a converted database.
    QVERIFY(result.databasePath.isEmpty());
    // Unlike after a success, there is no 备份 folder either: the failed attempt leaves no log.
    QCOMPARE(listing(dir.path()), QStringList({"Data.mdb"}));
    QCOMPARE(fileBytes(data), damaged);
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1)); // the caller shows the reason
    QVERIFY(!anyWindowVisible());
}

void tst_accessconversion::progressWindowLines()
{
    AccessProgressWindow window("/somewhere/Data.mdb");
    window.show();
    using P = AccessImportProgress::Phase;
    window.showProgress({P::Copying, "tblMap", 0, 120, 0, 2, false});
    // The second table has no line yet; a line appears with a table's first report.
    QCOMPARE(window.lines(), QStringList({"tblMap:正在复制 0 / 120 行"}));
    window.showProgress({P::Copying, "tblMap", 120, 120, 0, 2, true});
    window.showProgress({P::Copying, "酒店宾馆", 0, 10, 1, 2, false});
    // The finished flag turns 正在复制 0 / 120 into 已复制 120, and the next table's line goes below it.
    QCOMPARE(window.lines(), QStringList({"tblMap:已复制 120 行", "酒店宾馆:正在复制 0 / 10 行"}));
    window.showProgress({P::Copying, "酒店宾馆", 10, 10, 1, 2, true});
    // Goes back to the first table after the second was copied: its own line must change in place,
    // with no third line added and the second left as it was.
    window.showProgress({P::Verifying, "tblMap", 120, 120, 0, 2, true});
    QCOMPARE(window.lines(), QStringList({"tblMap:120 行,已逐行核对", "酒店宾馆:已复制 10 行"}));
    QVERIFY(window.windowTitle().contains("Access"));
}

QTEST_MAIN(tst_accessconversion)
#include "tst_accessconversion.moc"
