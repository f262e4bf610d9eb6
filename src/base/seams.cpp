// The real dialogs, desktop shell, program end and registry stand-in, and their switches.
#include "seams.h"

#include "banner.h"
#include "mainwindow.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <QDesktopServices>
#include <QSettings>
#else
#include <QFile>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

namespace {

// Qt's print dialog, which the preview's print button makes as a child of the preview, carries
// the banner in its title as the program's other boxes do.
class PrintDialogCaption final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            if (auto* print = qobject_cast<QPrintDialog*>(static_cast<QChildEvent*>(event)->child()))
                print->setWindowTitle(StampedCaption(print->windowTitle()));
        }
        return QObject::eventFilter(watched, event);
    }
};

// A dialog's title with the banner after it, the dialog wide enough for the window frame to
// show it whole beside its buttons; returns that width.
int stampTitle(QDialog& dialog)
{
    constexpr int kFrameButtonsRoom = 120;
    dialog.setWindowTitle(StampedCaption(dialog.windowTitle()));
    const int wide = dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + kFrameButtonsRoom;
    dialog.setMinimumWidth(qMax(dialog.minimumWidth(), wide));
    return wide;
}

class RealDialogs final : public Dialogs {
public:
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultAnswer) override
    {
        // Kept above other windows like the message boxes: at start-up the prompt comes before
        // the main window, and the browser showing the home page would cover it. Wide enough
        // for a path in the user's data folder to show whole.
        QInputDialog dialog(MainWindow());
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        dialog.setTextValue(defaultAnswer);
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setMinimumWidth(480);
        return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
    }

    QString openFileName(const QString& title, const QString& filter) override
    {
        // Qt's own dialog, the same on every desktop: its file name box takes a typed path.
        return QFileDialog::getOpenFileName(MainWindow(), title, QString(), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }

    int chooseItem(const QString& prompt, const QString& title, const QStringList& items) override
    {
        QInputDialog dialog(MainWindow());
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        dialog.setComboBoxItems(items);
        dialog.setComboBoxEditable(false);
        // Qt's input dialog takes its width from its contents: the list is made as wide.
        const int wide = stampTitle(dialog);
        if (auto* list = dialog.findChild<QComboBox*>())
            list->setMinimumWidth(wide - 2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
        if (dialog.exec() != QDialog::Accepted)
            return -1;
        return int(items.indexOf(dialog.textValue()));
    }

    int runDialog(QDialog& dialog) override
    {
        stampTitle(dialog);
        return dialog.exec();
    }

    MsgAnswer msgBox(const QString& text, MsgButtons buttons, const QString& title) override
    {
        const QString caption = title.isEmpty() ? QString::fromUtf8(kAppTitle) : title;
        QWidget* owner = workingWindow();
        const bool question = buttons != MsgButtons::Ok;
        QMessageBox::StandardButtons shown = QMessageBox::Ok;
        if (buttons == MsgButtons::YesNoQuestion)
            shown = QMessageBox::Yes | QMessageBox::No;
        else if (buttons == MsgButtons::YesNoCancelQuestion)
            shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        QMessageBox box(question ? QMessageBox::Question : QMessageBox::NoIcon, caption, text, shown,
                        owner);
        if (question)
            box.setDefaultButton(QMessageBox::Yes);
        if (buttons == MsgButtons::YesNoCancelQuestion)
            box.setEscapeButton(QMessageBox::Cancel);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const int pressed = box.exec();
        mLastOwner = owner;
        switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNoQuestion:
            return pressed == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
        case MsgButtons::YesNoCancelQuestion:
            break;
        }
        if (pressed == QMessageBox::Yes)
            return MsgAnswer::Yes;
        return pressed == QMessageBox::No ? MsgAnswer::No : MsgAnswer::Cancel;
    }

    void printPreview(const QString& title, const QString& document, const QPageLayout& layout,
                      const PagePainter& paint) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(document);
        printer.setPageLayout(layout);
        // Kept above other windows like the message boxes: a record form it is asked from
        // stays on top of the others.
        QPrintPreviewDialog preview(&printer, workingWindow());
        preview.setWindowTitle(StampedCaption(title));
        preview.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        PrintDialogCaption printCaption;
        preview.installEventFilter(&printCaption);
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&paint](QPrinter* device) { paint(*device); });
        preview.exec();
    }

private:
    // The window the user works in owns the box. A record form is kept above the others, and
    // the window manager stacks a box owned by another window beneath the one that has the
    // focus. Right after a box closes no window is active until the focus comes back, so a
    // box that follows it in the same command takes the owner of the box before.
    QWidget* workingWindow() const
    {
        if (QWidget* active = QApplication::activeWindow())
            return active;
        if (mLastOwner && mLastOwner->isVisible())
            return mLastOwner.data();
        return MainWindow();
    }

    QPointer<QWidget> mLastOwner;
};

class RealDesktopShell final : public DesktopShell {
public:
    void openTarget(const QString& target) override
    {
#ifdef Q_OS_WIN
        QDesktopServices::openUrl(QUrl::fromUserInput(target));
#else
        // Detached: the program neither waits for the browser nor looks at the outcome. A
        // shell leaves xdg-open running on its own and ends at once, reaped by a thread that
        // ends with it; posix_spawn shares the program's memory until the shell starts, where
        // a fork (QProcess) copies its page tables, some milliseconds of every start.
        const QByteArray argument = QFile::encodeName(target);
        const char* const argv[] = {"/bin/sh", "-c", "xdg-open \"$1\" &", "sh", argument.constData(),
                                    nullptr};
        pid_t shell = 0;
        if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ)
            != 0)
            return;
        std::thread([shell] { waitpid(shell, nullptr, 0); }).detach();
#endif
    }

    bool startProgram(const QString& path) override
    {
        if (path.isEmpty())
            return false;
        return QProcess::startDetached(path, {});
    }
};

class RealProgramEnd final : public ProgramEnd {
public:
    [[noreturn]] void endProgram(int exitCode) override
    {
        // At once: no window's close handler runs and nothing is torn down.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
};

// On Windows the registry itself. Elsewhere a stand-in that knows one value: the
// system-information program, the first of a few known tools found on PATH.
class RealSystemRegistry final : public SystemRegistry {
public:
    bool readText(const QString& root, const QString& keyName, const QString& valueName,
                  QString* value) override
    {
#ifdef Q_OS_WIN
        QSettings key(root + QLatin1Char('\\') + keyName, QSettings::NativeFormat);
        const QVariant found = key.value(valueName);
        if (!found.isValid() || found.typeId() != QMetaType::QString)
            return false;
        if (value)
            *value = found.toString();
        return true;
#else
        const bool isMsInfoPath =
            root.compare(QLatin1String("HKEY_LOCAL_MACHINE"), Qt::CaseInsensitive) == 0 &&
            keyName.compare(QLatin1String("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO"),
                            Qt::CaseInsensitive) == 0 &&
            valueName.compare(QLatin1String("PATH"), Qt::CaseInsensitive) == 0;
        if (!isMsInfoPath)
            return false;
        static const char* const tools[] = {"gnome-system-monitor", "hardinfo", "kinfocenter",
                                            "xfce4-taskmanager", "lxtask"};
        for (const char* tool : tools) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            if (!path.isEmpty()) {
                if (value)
                    *value = path;
                return true;
            }
        }
        return false;
#endif
    }
};

RealDialogs gRealDialogs;
RealDesktopShell gRealShell;
RealProgramEnd gRealEnd;
RealSystemRegistry gRealRegistry;

Dialogs* gDialogs = &gRealDialogs;
DesktopShell* gShell = &gRealShell;
ProgramEnd* gEnd = &gRealEnd;
SystemRegistry* gRegistry = &gRealRegistry;

} // namespace

Dialogs& dialogs() { return *gDialogs; }
DesktopShell& desktopShell() { return *gShell; }
ProgramEnd& programEnd() { return *gEnd; }
SystemRegistry& systemRegistry() { return *gRegistry; }

void setDialogs(Dialogs* d) { gDialogs = d ? d : &gRealDialogs; }
void setDesktopShell(DesktopShell* s) { gShell = s ? s : &gRealShell; }
void setProgramEnd(ProgramEnd* e) { gEnd = e ? e : &gRealEnd; }
void setSystemRegistry(SystemRegistry* r) { gRegistry = r ? r : &gRealRegistry; }

MsgAnswer MsgBox(const QString& text, MsgButtons buttons, const QString& title)
{
    return dialogs().msgBox(text, buttons, title);
}

void EndProgram(int exitCode)
{
    programEnd().endProgram(exitCode);
    std::abort(); // not reached: every ProgramEnd ends the process or throws
}
