// The few things tests must not really do: modal dialogs, the desktop shell, ending the
// process, and the system registry. The program installs the real ones; tests install doubles.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPageLayout;
class QPagedPaintDevice;

// Paints a document's pages on a paged device: a printer, its preview or a PDF writer.
using PagePainter = std::function<void(QPagedPaintDevice&)>;

// Ok: a plain message. YesNoQuestion: 是 / 否 with the question icon. YesNoCancelQuestion:
// 是 / 否 / 取消 with the question icon; Escape and the close box answer 取消.
enum class MsgButtons { Ok, YesNoQuestion, YesNoCancelQuestion };
enum class MsgAnswer { Ok, Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal text prompt; returns the text entered, or an empty text when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& title,
                             const QString& defaultAnswer) = 0;
    // Modal message box, above the window the user works in. An empty title means the
    // application title.
    virtual MsgAnswer msgBox(const QString& text, MsgButtons buttons,
                             const QString& title = QString()) = 0;
    // Modal choice of a file to open, of the kinds filter names ("图片 (*.png *.jpg)"); the
    // empty text when cancelled. Unless a seam says otherwise, the path is asked as a text.
    virtual QString openFileName(const QString& title, const QString& filter)
    {
        Q_UNUSED(filter);
        return inputBox(title, title, QString());
    }
    // Modal choice among items, prompt above the list, titled title and the banner as the
    // program's other boxes are; the index chosen, or -1 when cancelled. Unless a seam says
    // otherwise, it is cancelled.
    virtual int chooseItem(const QString& prompt, const QString& title, const QStringList& items)
    {
        Q_UNUSED(prompt);
        Q_UNUSED(title);
        Q_UNUSED(items);
        return -1;
    }
    // Runs one of the program's own dialogs modally (its exec()), its title followed by the
    // banner as the program's other boxes are; returns its result (QDialog::Accepted or
    // Rejected). Unless a seam says otherwise, it is not shown and is rejected.
    virtual int runDialog(QDialog& dialog)
    {
        Q_UNUSED(dialog);
        return 0;
    }
    // Modal print preview of the pages paint draws, titled title: Qt's preview, whose print
    // button opens the print dialog (a printer, or a PDF file). document names the print job;
    // the pages start as layout says, which the user may change (paint reads the device's).
    // Unless a seam says otherwise, nothing is shown or printed.
    virtual void printPreview(const QString& title, const QString& document, const QPageLayout& layout,
                              const PagePainter& paint)
    {
        Q_UNUSED(title);
        Q_UNUSED(document);
        Q_UNUSED(layout);
        Q_UNUSED(paint);
    }
};

class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // Opens a file or address with the program registered for it (xdg-open on Linux).
    virtual void openTarget(const QString& target) = 0;
    // Starts a program in a normal, focused window; false when it cannot be started.
    virtual bool startProgram(const QString& path) = 0;
};

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    // Ends the process at once. Never returns (a test double throws instead).
    [[noreturn]] virtual void endProgram(int exitCode) = 0;
};

class SystemRegistry {
public:
    virtual ~SystemRegistry() = default;
    // Reads the text value valueName of key keyName under root; false when missing.
    virtual bool readText(const QString& root, const QString& keyName,
                          const QString& valueName, QString* value) = 0;
};

// The installed seams. Each starts as the real implementation.
Dialogs& dialogs();
DesktopShell& desktopShell();
ProgramEnd& programEnd();
SystemRegistry& systemRegistry();

// Install a replacement (not owned); nullptr puts the real one back.
void setDialogs(Dialogs* d);
void setDesktopShell(DesktopShell* s);
void setProgramEnd(ProgramEnd* e);
void setSystemRegistry(SystemRegistry* r);

// Shorthand for the two calls the whole program makes.
MsgAnswer MsgBox(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                 const QString& title = QString());
[[noreturn]] void EndProgram(int exitCode = 0);
