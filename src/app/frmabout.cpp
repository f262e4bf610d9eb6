// frmAbout: layout at its design places in twips, its load handler and its two buttons.
#include "frmabout.h"

#include "base/artwork.h"
#include "base/banner.h"
#include "base/mainwindow.h"
#include "base/seams.h"
#include "base/topmost.h"
#include "base/twips.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {

QPointer<frmAbout> gAbout;

const QString kLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");

// The etched separator between the description and the disclaimer, twips.
constexpr double kLineLeft = 225;
constexpr double kLineRight = 5835;
constexpr double kLineTop = 2880;

QString disclaimer()
{
    return QStringList{
        QStringLiteral("警告: ..."),
        QStringLiteral("\t系统出问题,请联系作者,请定期做好数据的备份工作,防止意外发生,"
                       "由于误操作导致的数据丢失等一切后果,作者概不负责!"),
        QStringLiteral("系统将继续完善升级,根据用户需要达到最方便的使用功能!"),
        QStringLiteral("系统的详细操作请查看 帮助演示"),
    }.join(QLatin1Char('\n'));
}

} // namespace

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于我的应用程序"));
    setFixedSize(twipsToPixels(6060, this), twipsToPixels(4350, this));

    // The design places assume the 9 pt system font.
    QFont designFont = font();
    designFont.setPointSize(9);
    setFont(designFont);

    mPicIcon = addLabel("picIcon", 0, 0, 2880, 1050);
    mPicIcon->setPixmap(AboutPicture());
    mPicIcon->resize(mPicIcon->pixmap().size()); // sizes itself to the picture

    mLblVersion = addLabel("lblVersion", 3240, 0, 3885, 225);
    mLblVersion->setText(QStringLiteral("版本"));

    mLblTitle = addLabel("lblTitle", 3240, 360, 3885, 480);
    QFont titleFont = designFont;
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    mLblTitle->setFont(titleFont);
    mLblTitle->setText(QStringLiteral("应用程序标题"));

    mLblDescription = addLabel("lblDescription", 240, 1125, 3885, 1650);
    mLblDescription->setWordWrap(true);
    mLblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLblDescription->setText(QStringLiteral(
        "在城市地图上登记酒店宾馆、学校、医院等十类建筑物：从左边的工具箱把图标拖到地图上即可"
        "放置，双击图标即可查看和修改它的资料，按 Ctrl+F 可以查找建筑物。"));

    mLblDisclaimer = addLabel("lblDisclaimer", 360, 3000, 3855, 1305);
    mLblDisclaimer->setWordWrap(true);
    mLblDisclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mLblDisclaimer->setText(disclaimer());

    mCmdOK = new QPushButton(QStringLiteral("确定"), this);
    mCmdOK->setObjectName(QStringLiteral("cmdOK"));
    mCmdOK->setGeometry(twipsRect(4245, 3105, 1500, 345, this));
    mCmdOK->setDefault(true); // Enter
    connect(mCmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    mCmdSysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    mCmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    mCmdSysInfo->setGeometry(twipsRect(4260, 3555, 1485, 345, this));
    mCmdSysInfo->setAutoDefault(false);
    connect(mCmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    // The boxes were laid out for a font with less line spacing than most have; a text
    // that needs more room gets it, and the window grows with it, rather than losing lines.
    int bottom = height();
    for (QLabel* text : {mLblDescription, mLblDisclaimer}) {
        // The label's own estimate comes out a line short for the tabbed, unspaced Chinese
        // text; the font's wrapped measure, with a line to spare, keeps the last line in.
        const QRect measured = text->fontMetrics().boundingRect(
            QRect(0, 0, text->width(), 100000), Qt::TextWordWrap | Qt::TextExpandTabs,
            text->text());
        const int needed = std::max(text->heightForWidth(text->width()), measured.height())
                           + text->fontMetrics().lineSpacing();
        if (needed > text->height())
            text->resize(text->width(), needed);
        bottom = std::max(bottom, text->geometry().bottom() + 1 + twipsToPixels(60, this));
    }
    setFixedSize(width(), bottom);

    Form_Load();
}

QLabel* frmAbout::addLabel(const char* name, double left, double top, double width,
                           double height)
{
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(twipsRect(left, top, width, height, this));
    return label;
}

void frmAbout::Form_Load()
{
    SetTopMost(this, -1);
    const QString title = QString::fromUtf8(kAppTitle);
    setWindowTitle(QStringLiteral("关于 ") + title);
    mLblVersion->setText(
        QStringLiteral("版本 %1.%2.%3").arg(kAppMajor).arg(kAppMinor).arg(kAppRevision));
    mLblTitle->setText(title);
}

void frmAbout::cmdOK_Click()
{
    OpenHomePage();
    accept(); // closes and, being deleted on close, unloads the box
}

void frmAbout::cmdSysInfo_Click()
{
    StartSysInfo();
}

void frmAbout::StartSysInfo()
{
    QString path;
    if (GetKeyValue(kLocalMachine, QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                    QStringLiteral("PATH"), path)) {
        // A named program that cannot start is not a reason to try the second value.
        if (desktopShell().startProgram(path))
            return;
    } else if (GetKeyValue(kLocalMachine,
                           QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location"),
                           QStringLiteral("MSINFO"), path)) {
        const QString program = path + QDir::separator() + QStringLiteral("MSINFO32.EXE");
        if (QFileInfo(program).isFile() && desktopShell().startProgram(program))
            return;
    }
    MsgBox(QStringLiteral("此时系统信息不可用"), MsgButtons::Ok, QString::fromUtf8(kAppTitle));
}

bool frmAbout::GetKeyValue(const QString& KeyRoot, const QString& KeyName,
                           const QString& SubKeyRef, QString& KeyVal)
{
    QString value;
    if (!systemRegistry().readText(KeyRoot, KeyName, SubKeyRef, &value)) {
        KeyVal.clear();
        return false;
    }
    KeyVal = value;
    return true;
}

void frmAbout::keyPressEvent(QKeyEvent* event)
{
    // Esc answers the OK button too (it opens the home page), unlike closing the frame.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cmdOK_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmAbout::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    const int left = twipsToPixels(kLineLeft, this);
    const int right = twipsToPixels(kLineRight, this);
    const int y = twipsToPixels(kLineTop, this);
    // Line1(1): white, 2 pixels wide; Line1(0): grey over its upper half.
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(left, y + 1, right, y + 1);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(left, y, right, y);
}

void ShowAbout()
{
    if (!gAbout)
        gAbout = new frmAbout(MainWindow());
    gAbout->show();
    gAbout->raise();
    gAbout->activateWindow();
}

frmAbout* LoadedAbout()
{
    return gAbout.data();
}
