// The 文件 menu's entries driven from the menu: the sheet chosen through the file-choice seam,
// the import dialog with its guesses, the map print's choices and the category prompts through
// the dialog seams (never run for real here), and what each leads to.
#include "frmmainfixture.h"

#include "app/filemenu.h"
#include "app/importdialog.h"
#include "app/mapprintdialog.h"
#include "board/board.h"
#include "board/iconarray.h"
#include "icon/usritem.h"
#include "store/currentdb.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

namespace {

QString chosenIn(const QDialog& dialog, const char* name)
{
    const auto* box = dialog.findChild<QComboBox*>(QString::fromUtf8(name));
    return box ? box->currentText() : QStringLiteral("(none)");
}

// The dialog's 确定 button (导入 on the import dialog) clicked as the clerk clicks it.
void clickOk(QDialog& dialog)
{
    QPushButton* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class tst_filemenu : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    void init()
    {
        startFixture();
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        QThreadPool::globalInstance()->waitForDone(); // the day's first backup
        mDoubles->shell.opened.clear();
    }
    void cleanup() { endFixture(); }

    // 导入…: the sheet's path comes from the file choice, the dialog comes up guessing the
    // category and the columns from the header, and 导入 writes the records and places their
    // icons on the running map.
    void importFromTheMenu()
    {
        const QString sheet = mFolder->filePath(QStringLiteral("酒店.csv"));
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("名称,电话,Left,Top\n锦江饭店,0571-1,2400,1500\n和平饭店,0571-2,3600,1980\n");
        file.close();
        mDoubles->dialogs.inputAnswers = {sheet};
        QString category, phone, left, top, title;
        bool isImport = false;
        mDoubles->dialogs.onDialog = [&](QDialog& dialog) {
            isImport = qobject_cast<ImportDialog*>(&dialog) != nullptr;
            title = dialog.windowTitle();
            category = chosenIn(dialog, "cboCategory");
            phone = chosenIn(dialog, "cboField_电话");
            left = chosenIn(dialog, "cboLeft");
            top = chosenIn(dialog, "cboTop");
            clickOk(dialog);
        };
        mWindow->findChild<QAction*>(QStringLiteral("mnuImport"))->trigger();

        QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
        QCOMPARE(mDoubles->dialogs.prompts.at(0).title, QStringLiteral("导入"));
        QVERIFY(isImport);
        QCOMPARE(title, QStringLiteral("导入 - 酒店.csv"));
        QCOMPARE(category, QStringLiteral("酒店宾馆"));
        QCOMPARE(phone, QStringLiteral("电话"));
        QCOMPARE(left, QStringLiteral("Left"));
        QCOMPARE(top, QStringLiteral("Top"));
        QCOMPARE(gCurrentDb().OpenRecordset(QStringLiteral("Select count(*) From [酒店宾馆] Where 电话 Like '0571-%'"), 1, 3)
                     ->Fields(0).toInt(), 2);
        IconArray& hotels = mWindow->board()->array(0);
        QStringList shown;
        for (int i = 1; i <= hotels.highest(); ++i) {
            if (hotels.exists(i) && hotels.Item(i)->Visible() && hotels.Item(i)->Left() > 0)
                shown << hotels.Item(i)->Text();
        }
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("和平饭店"), QStringLiteral("锦江饭店")}));
        QCOMPARE(mDoubles->dialogs.messages.size(), 1); // the import's report
    }

    // No sheet chosen: no dialog, nothing written.
    void importCancelledAtTheFileChoice()
    {
        mWindow->findChild<QAction*>(QStringLiteral("mnuImport"))->trigger();
        QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
        QVERIFY(mDoubles->dialogs.dialogsRun.isEmpty());
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
    }

    // 打印地图… and 导出地图为 PDF… ask their choices through the dialog seam, which titles them
    // with the banner; accepted, the map goes to the print preview; cancelled, nothing follows.
    void mapPrintChoicesThroughTheDialogSeam_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("打印地图, accepted") << QStringLiteral("mnuPrintMap") << QStringLiteral("打印地图") << true;
        QTest::newRow("打印地图, cancelled") << QStringLiteral("mnuPrintMap") << QStringLiteral("打印地图") << false;
        QTest::newRow("导出地图为 PDF, cancelled") << QStringLiteral("mnuMapPdf") << QStringLiteral("导出地图为 PDF") << false;
    }
    void mapPrintChoicesThroughTheDialogSeam()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QFETCH(bool, accepted);
        bool isChoices = false;
        mDoubles->dialogs.onDialog = [&](QDialog& dialog) {
            isChoices = qobject_cast<MapPrintDialog*>(&dialog) != nullptr;
            if (accepted)
                clickOk(dialog);
        };
        mWindow->findChild<QAction*>(entry)->trigger();
        QCOMPARE(mDoubles->dialogs.dialogsRun, QStringList{caption});
        QVERIFY(isChoices);
        QCOMPARE(mDoubles->dialogs.previews.size(), size_t(accepted ? 1 : 0));
        if (accepted)
            QCOMPARE(mDoubles->dialogs.previews.front().title, QStringLiteral("打印预览 - ") + OfficeMapTitle());
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
    }

    // 打印表格… asks for its category through the choice seam (titled with the banner there):
    // the one chosen goes to the print preview; cancelled, nothing does. 导出表格… asks the same
    // way, with the whole workbook first.
    void tablesAskForTheirCategoryThroughTheChoiceSeam()
    {
        QStringList names;
        for (const Category& category : Catalogue())
            names << category.displayName;
        QAction* print = mWindow->findChild<QAction*>(QStringLiteral("mnuPrintTable"));
        print->trigger();
        QCOMPARE(mDoubles->dialogs.choices.size(), size_t(1));
        QCOMPARE(mDoubles->dialogs.choices.back().title, QStringLiteral("打印表格"));
        QCOMPARE(mDoubles->dialogs.choices.back().prompt, QStringLiteral("打印哪个类别："));
        QCOMPARE(mDoubles->dialogs.choices.back().items, names);
        QVERIFY(mDoubles->dialogs.previews.empty());

        mDoubles->dialogs.choiceAnswers = {1};
        print->trigger();
        QCOMPARE(mDoubles->dialogs.previews.size(), size_t(1));
        QCOMPARE(mDoubles->dialogs.previews.front().document, Catalogue().at(1).displayName);

        mWindow->findChild<QAction*>(QStringLiteral("mnuExportTables"))->trigger();
        QCOMPARE(mDoubles->dialogs.choices.back().title, QStringLiteral("导出表格"));
        QCOMPARE(mDoubles->dialogs.choices.back().items, QStringList{QStringLiteral("全部类别（一个工作簿）")} + names);
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(tst_filemenu)
#include "tst_filemenu.moc"
