// frmAbout: texts and layout, closing with OK/Enter/Esc, StartSysInfo, and the registry
// stand-in; also the twips helper and SetTopMost it is built on.
#include "base/banner.h"
#include "app/frmabout.h"
#include "base/modini.h"
#include "base/topmost.h"
#include "base/twips.h"
#include "seamdoubles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Works the about box through its own widgets and reads the result from doubles that stand in for
// the shell, the registry and the message boxes. Tests that press a button put the doubles in
// place before the box exists, then compare the lists of what was opened, started, asked or shown.
// The box is either built on the stack, to look at its texts and layout, or loaded with
// ShowAbout(), to follow its life until it is deleted. The last tests call the twips helper and
// SetTopMost directly, without a box.
const QString kMsInfoPath =
    QStringLiteral("HKEY_LOCAL_MACHINE|SOFTWARE\\Microsoft\\Shared Tools\\MSINFO|PATH");
// Unlike the value above, which names a program, this one names a folder: the program started is
// MSINFO32.EXE inside it. Root, key and value name are joined by '|', the form in which the
// registry double looks up its values and notes what was asked.
const QString kMsInfoLocation =
    QStringLiteral("HKEY_LOCAL_MACHINE|SOFTWARE\\Microsoft\\Shared Tools Location|MSINFO");

// Runs deferred deletions, so that a box closed with WA_DeleteOnClose is gone.
void flushDeletes()
{
    // processEvents() alone does not deliver a deferred delete posted at the same event loop
    // level, so this kind is sent by name; nullptr stands for every receiver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// The slots share only mDir, the folder that stands in for the application's own; each loads its
// own box, and the order in which they run does not matter.
class tst_frmabout : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and again before every data row.
    void init() { setAppFolderForTesting(mDir.path()); }
    void cleanup()
    {
        // A check that fails returns from its test at once and can leave a shown box behind. It is
        // deleted here directly, not closed, so that the next ShowAbout() starts without it and no
        // page is opened on the way.
        if (LoadedAbout())
            delete LoadedAbout();
        setAppFolderForTesting(QString());
    }

    void loadSetsCaptionVersionAndTitle()
    {
        InstalledDoubles doubles;
        frmAbout about;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于 Tolvarin"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("版本 1.0.0"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Tolvarin"));
        QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(), QStringLiteral("确定"));
        QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"))->text(),
                 QStringLiteral("系统信息(&S)..."));
        QVERIFY(about.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Loading the box opens nothing.
        QVERIFY(doubles.shell.opened.isEmpty());
    }

    void disclaimerHasItsFourLines()
    {
        frmAbout about;
        const QStringList lines =
            about.findChild<QLabel*>(QStringLiteral("lblDisclaimer"))->text().split(QLatin1Char('\n'));
        // Has to come before the at() calls: with fewer lines they would read past the end of the
        // list, while a failed comparison leaves the test here.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("警告: ..."));
        QCOMPARE(lines.at(1), QStringLiteral("\t系统出问题,请联系作者,请定期做好数据的备份工作,防止意外发生,"
                                             "由于误操作导致的数据丢失等一切后果,作者概不负责!"));
        QCOMPARE(lines.at(2), QStringLiteral("系统将继续完善升级,根据用户需要达到最方便的使用功能!"));
        QCOMPARE(lines.at(3), QStringLiteral("系统的详细操作请查看 帮助演示"));
        QVERIFY(!about.findChild<QLabel*>(QStringLiteral("lblDescription"))->text().isEmpty());
    }

    // The places are in twips, 1440 to the inch. On a 96 dpi screen 15 twips make a pixel, so
    // lblVersion at 3240 with a width of 3885 stands at pixel 216 and is 259 wide.
    void elementsStandAtTheirDesignPlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRectF>("twips");
        QTest::newRow("lblVersion") << "lblVersion" << QRectF(3240, 0, 3885, 225);
        QTest::newRow("lblTitle") << "lblTitle" << QRectF(3240, 360, 3885, 480);
        QTest::newRow("lblDescription") << "lblDescription" << QRectF(240, 1125, 3885, 1650);
        QTest::newRow("lblDisclaimer") << "lblDisclaimer" << QRectF(360, 3000, 3855, 1305);
        QTest::newRow("cmdOK") << "cmdOK" << QRectF(4245, 3105, 1500, 345);
        QTest::newRow("cmdSysInfo") << "cmdSysInfo" << QRectF(4260, 3555, 1485, 345);
    }
    void elementsStandAtTheirDesignPlaces()
    {
        QFETCH(QString, name);
        QFETCH(QRectF, twips);
        frmAbout about;
        auto* element = about.findChild<QWidget*>(name);
        QVERIFY(element);
        // Converted with the box itself as the reference widget, so the expected pixels follow the
        // resolution of the screen the test runs on.
        const QRect design = twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), &about);
        QCOMPARE(element->pos(), design.topLeft());
        QCOMPARE(element->width(), design.width());
        // A text box may grow downwards to keep every line of its text; nothing is cut off.
        if (qobject_cast<QLabel*>(element)) {
            QVERIFY(element->height() >= design.height());
            // bottom() is the last row inside the label (top + height - 1), so a label may reach
            // the box's last row but not go past it.
            QVERIFY(element->geometry().bottom() < about.height());
        } else {
            QCOMPARE(element->height(), design.height());
        }
    }

    void pictureSizesItself()
    {
        frmAbout about;
        auto* picIcon = about.findChild<QLabel*>(QStringLiteral("picIcon"));
        QCOMPARE(picIcon->pos(), QPoint(0, 0));
        QCOMPARE(picIcon->size(), picIcon->pixmap().size());
        // A null pixmap measures 0 by 0, so a label shrunk to nothing would pass the size
        // comparison above; this check rules that out.
        QVERIFY(!picIcon->pixmap().isNull());
    }

    // The three ways out must behave alike: one page opened, then the box gone. In the column
    // "how", 0 clicks the button, 1 sends Key_Return and 2 sends Key_Escape.
    void okOpensTheHomePageAndUnloads_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("click") << 0;
        QTest::newRow("Enter") << 1;
        QTest::newRow("Esc") << 2;
    }
    void okOpensTheHomePageAndUnloads()
    {
        QFETCH(int, how);
        InstalledDoubles doubles;
        ShowAbout();
        // A QPointer turns null when its object is deleted, which lets the test ask about the box
        // after it has gone.
        QPointer<frmAbout> about = LoadedAbout();
        QVERIFY(about && about->isVisible());
        if (how == 0)
            QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        else
            QTest::keyClick(about.data(), how == 1 ? Qt::Key_Return : Qt::Key_Escape);
        // Compared before the deletions run, so the page must have been opened while the click or
        // key was handled. Comparing the whole list also rules out a second opening.
        QCOMPARE(doubles.shell.opened, QStringList{HomePageAddress()});
        flushDeletes();
        QVERIFY(!about);
        QVERIFY(!LoadedAbout());
    }

    // The counterpart of the test above: close() ends the box as the frame's close button does,
    // without passing through OK, so the home page must stay shut.
    void closingTheFrameOpensNothing()
    {
        InstalledDoubles doubles;
        ShowAbout();
        QPointer<frmAbout> about = LoadedAbout();
        about->close();
        flushDeletes();
        QVERIFY(!about);
        QVERIFY(doubles.shell.opened.isEmpty());
    }

    void showBringsALoadedBoxForwardAndLoadsAnewAfterClosing()
    {
        InstalledDoubles doubles;
        ShowAbout();
        QPointer<frmAbout> first = LoadedAbout();
        ShowAbout();
        QCOMPARE(LoadedAbout(), first.data());
        first->close();
        // Until the deferred deletion has run, the closed box still exists and the pointer "first"
        // is not null.
        flushDeletes();
        ShowAbout();
        QVERIFY(LoadedAbout());
        // The new box may be given the address of the old one, so comparing addresses would prove
        // nothing; the cleared QPointer shows that the old box is gone.
        QVERIFY(!first);
    }

    // Each row is one path through the button. The first value, if present, decides alone; the
    // second is asked for only when the first is missing, and its program is started only if the
    // file exists. Whatever ends without a started program ends in a message.
    void startSysInfo_data()
    {
        QTest::addColumn<QString>("firstValue");  // empty: not present
        QTest::addColumn<QString>("secondValue"); // "<dir>" means the temporary folder
        QTest::addColumn<bool>("secondFileExists");
        QTest::addColumn<bool>("startSucceeds");
        QTest::addColumn<QString>("expectedStart"); // "<file>": the folder's MSINFO32.EXE
        QTest::addColumn<bool>("expectMessage");
        QTest::addColumn<bool>("secondAsked");

        QTest::newRow("no values") << "" << "" << false << true << "" << true << true;
        QTest::newRow("first value starts") << "/usr/bin/sysinfo" << "" << false << true
                                            << "/usr/bin/sysinfo" << false << false;
        // The second value would lead to an existing file here, yet a first value that fails to
        // start goes straight to the message.
        QTest::newRow("first value cannot start; second not tried")
            << "/nowhere/sysinfo" << "<dir>" << true << false << "/nowhere/sysinfo" << true << false;
        QTest::newRow("second value with its file") << "" << "<dir>" << true << true << "<file>"
                                                    << false << true;
        QTest::newRow("second value without the file") << "" << "<dir>" << false << true << ""
                                                       << true << true;
        // The double lists the file although its start fails: "started" holds attempts, not
        // successes.
        QTest::newRow("second value whose file cannot start")
            << "" << "<dir>" << true << false << "<file>" << true << true;
    }
    void startSysInfo()
    {
        QFETCH(QString, firstValue);
        QFETCH(QString, secondValue);
        QFETCH(bool, secondFileExists);
        QFETCH(bool, startSucceeds);
        QFETCH(QString, expectedStart);
        QFETCH(bool, expectMessage);
        QFETCH(bool, secondAsked);

        QTemporaryDir toolDir;
        const QString msinfo = toolDir.path() + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        if (secondFileExists) {
            // Opening for writing creates the file, and leaving the block closes it. It stays
            // empty, since only its existence matters to the double's start.
            QFile file(msinfo);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        InstalledDoubles doubles;
        doubles.shell.startSucceeds = startSucceeds;
        if (!firstValue.isEmpty())
            doubles.registry.values.insert(kMsInfoPath, firstValue);
        if (secondValue == QLatin1String("<dir>"))
            doubles.registry.values.insert(kMsInfoLocation, toolDir.path());

        frmAbout about;
        QTest::mouseClick(about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo")), Qt::LeftButton);

        const QStringList expected = expectedStart.isEmpty() ? QStringList()
            : QStringList{expectedStart == QLatin1String("<file>") ? msinfo : expectedStart};
        QCOMPARE(doubles.shell.started, expected);
        // The answer alone does not show which places were looked up. The list of questions does,
        // and so tells "second not tried" from "second tried in vain".
        QCOMPARE(doubles.registry.asked.contains(kMsInfoLocation), secondAsked);
        if (expectMessage) {
            QCOMPARE(doubles.dialogs.messages, QStringList{QStringLiteral("此时系统信息不可用")});
            QCOMPARE(doubles.dialogs.titles(), QStringList{QStringLiteral("Tolvarin")});
        } else {
            QVERIFY(doubles.dialogs.messages.isEmpty());
        }
        QVERIFY(doubles.shell.opened.isEmpty());
    }

    void getKeyValueEmptiesTheValueWhenMissing()
    {
        InstalledDoubles doubles;
        doubles.registry.values.insert(QStringLiteral("R|K|V"), QStringLiteral("text"));
        // Starts with a text so that an emptied value can be told from one left untouched.
        QString value = QStringLiteral("old");
        QVERIFY(!frmAbout::GetKeyValue(QStringLiteral("R"), QStringLiteral("K"), QStringLiteral("W"), value));
        QCOMPARE(value, QString());
        QVERIFY(frmAbout::GetKeyValue(QStringLiteral("R"), QStringLiteral("K"), QStringLiteral("V"), value));
        QCOMPARE(value, QStringLiteral("text"));
    }

#ifndef Q_OS_WIN
    // The stand-in registry names the first system-information tool found on PATH.
    void standInRegistryFindsAToolOnPath_data()
    {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("one") << QStringList{"lxtask"} << "lxtask";
        QTest::newRow("first of the list wins")
            << QStringList{"xfce4-taskmanager", "hardinfo"} << "hardinfo";
        QTest::newRow("unknown tool is not taken") << QStringList{"htop"} << "";
    }
    void standInRegistryFindsAToolOnPath()
    {
        QFETCH(QStringList, tools);
        QFETCH(QString, expected);
        QTemporaryDir bin;
        for (const QString& tool : tools) {
            QFile file(bin.filePath(tool));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // Made executable for the owner, since a plain file on PATH does not count as a
            // program.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // The temporary folder becomes the whole of PATH, so tools installed on the machine cannot
        // change the result.
        qputenv("PATH", QFile::encodeName(bin.path()));
        QString first;
        QString second = QStringLiteral("untouched");
        const bool foundFirst = frmAbout::GetKeyValue(
            QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
            QStringLiteral("PATH"), first);
        const bool foundSecond = frmAbout::GetKeyValue(
            QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
            QStringLiteral("MSINFO"), second);
        // Put back before the first comparison. A failed QCOMPARE returns at once and would
        // otherwise leave the shortened PATH to the tests that follow; this is why both answers
        // are kept in variables first.
        qputenv("PATH", oldPath);

        QCOMPARE(foundFirst, !expected.isEmpty());
        QCOMPARE(first, expected.isEmpty() ? QString() : bin.filePath(expected));
        QVERIFY(!foundSecond);
        QCOMPARE(second, QString());
    }
#endif

    void twipsFollowTheScreensLogicalDpi()
    {
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
        QCOMPARE(pixelsPerTwip(nullptr), dpi / 1440.0);
        QCOMPARE(twipsToPixels(1440), qRound(dpi));
        // Not simply 1440, because the logical dpi may be a fraction: the pixels were rounded, and
        // the way back does not hide that.
        QCOMPARE(pixelsToTwips(qRound(dpi)), 1440.0 * qRound(dpi) / dpi);
        // At 96 dpi this is 96, 48, 192 and 0: each of the four numbers is converted and rounded
        // by itself, and a zero height stays zero.
        QCOMPARE(twipsRect(1440, 720, 2880, 0), QRect(qRound(dpi), qRound(dpi / 2), qRound(2 * dpi), 0));
    }

    void setTopMostModes_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden window") << false;
        QTest::newRow("shown window stays shown") << true;
    }
    // Of the modes used here, -1 puts the window on top, -2 takes that back, and 0 changes
    // nothing.
    void setTopMostModes()
    {
        QFETCH(bool, shown);
        QWidget window;
        if (shown)
            window.show();
        SetTopMost(&window, -1);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags are changed, so a shown window has to be shown again by
        // SetTopMost, while a hidden one must not appear.
        QCOMPARE(window.isVisible(), shown);
        SetTopMost(&window, 0);
        // The flag set by -1 is still there, which shows that 0 does not clear it.
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        SetTopMost(&window, -2);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.isVisible(), shown);
        // Nothing to compare: a null window has to be accepted without a crash.
        SetTopMost(nullptr, -1);
    }

private:
    QTemporaryDir mDir;
};

QTEST_MAIN(tst_frmabout)
#include "tst_frmabout.moc"
