// Test doubles for the seams: scripted and recorded dialogs, a recording shell, a table
// registry, a program end that throws, and the installer that puts the real ones back.
#pragma once

#include "base/seams.h"

#include <QBuffer>
#include <QDialog>
#include <QHash>
#include <QPageLayout>
#include <QPdfWriter>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct Prompt {
    QString text;
    QString title;
    QString defaultAnswer;
};

struct ShownMessage {
    QString text;
    MsgButtons buttons;
    QString title;
};

// A choice among items asked for.
struct ShownChoice {
    QString prompt;
    QString title;
    QStringList items;
};

// A print preview asked for, and the pages it would have shown, as a PDF document.
struct ShownPreview {
    QString title;
    QString document;
    QPageLayout layout;
    QByteArray pdf;
};

// Prompts are answered from inputAnswers in order, cancelled once they run out. Questions
// (是/否 and 是/否/取消) are answered from msgAnswers in order, Yes once they run out; a plain
// message gets Ok. Choices are answered from choiceAnswers (indexes), cancelled once they run
// out. The program's own dialogs are handed to onDialog, never run: what it does to them (a
// click on 确定, say) is their result.
class RecordingDialogs : public Dialogs {
public:
    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultAnswer) override
    {
        prompts.append({prompt, title, defaultAnswer});
        if (onPrompt)
            onPrompt(int(prompts.size()));
        return inputAnswers.isEmpty() ? QString() : inputAnswers.takeFirst();
    }
    MsgAnswer msgBox(const QString& text, MsgButtons buttons, const QString& title) override
    {
        shown.push_back({text, buttons, title});
        messages << text;
        if (buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        if (msgAnswers.empty())
            return MsgAnswer::Yes;
        const MsgAnswer answer = msgAnswers.front();
        msgAnswers.pop_front();
        return answer;
    }

    int chooseItem(const QString& prompt, const QString& title, const QStringList& items) override
    {
        choices.push_back({prompt, title, items});
        if (choiceAnswers.empty())
            return -1;
        const int answer = choiceAnswers.front();
        choiceAnswers.pop_front();
        return answer;
    }
    int runDialog(QDialog& dialog) override
    {
        dialogsRun << dialog.windowTitle();
        if (onDialog)
            onDialog(dialog);
        return dialog.result();
    }

    // A preview's pages are painted at once onto a PDF writer, as its print dialog's PDF
    // printer would write them.
    void printPreview(const QString& title, const QString& document, const QPageLayout& layout,
                      const PagePainter& paint) override
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setTitle(document);
            writer.setPageLayout(layout);
            paint(writer);
        }
        previews.push_back({title, document, layout, buffer.data()});
    }

    QStringList titles() const
    {
        QStringList list;
        for (const ShownMessage& m : shown)
            list << m.title;
        return list;
    }

    QStringList inputAnswers;
    // Run as the n-th prompt shows (n counted from 1): what the world does while it waits.
    std::function<void(int)> onPrompt;
    std::deque<MsgAnswer> msgAnswers;
    std::deque<int> choiceAnswers;
    std::function<void(QDialog&)> onDialog;
    QList<Prompt> prompts;
    std::vector<ShownChoice> choices;
    QStringList dialogsRun; // the titles of the dialogs handed to onDialog
    std::vector<ShownMessage> shown;
    std::vector<ShownPreview> previews;
    QStringList messages; // the texts of shown
};

class RecordingShell : public DesktopShell {
public:
    void openTarget(const QString& target) override { opened << target; }
    bool startProgram(const QString& path) override
    {
        started << path;
        return startSucceeds;
    }
    bool startSucceeds = true;
    QStringList opened;
    QStringList started;
};

// What ThrowingEnd throws instead of ending the process. Not a std::exception, so that the
// program's own handlers of failures never take it for one.
struct ProgramEnded {
    explicit ProgramEnded(int code) : exitCode(code) {}
    int exitCode;
};

class ThrowingEnd : public ProgramEnd {
public:
    [[noreturn]] void endProgram(int exitCode) override { throw ProgramEnded(exitCode); }
};

// Values keyed by "root|key|value name".
class TableRegistry : public SystemRegistry {
public:
    bool readText(const QString& root, const QString& keyName, const QString& valueName,
                  QString* value) override
    {
        const QString id = root + QLatin1Char('|') + keyName + QLatin1Char('|') + valueName;
        asked << id;
        const auto found = values.constFind(id);
        if (found == values.constEnd())
            return false;
        *value = found.value();
        return true;
    }
    QHash<QString, QString> values;
    QStringList asked;
};

// Installs the four doubles for its lifetime and puts the real seams back afterwards. A fixture
// that derives from it has them installed before its own members and removed after them.
struct InstalledDoubles {
    RecordingDialogs dialogs;
    RecordingShell shell;
    ThrowingEnd end;
    TableRegistry registry;
    InstalledDoubles()
    {
        setDialogs(&dialogs);
        setDesktopShell(&shell);
        setProgramEnd(&end);
        setSystemRegistry(&registry);
    }
    ~InstalledDoubles()
    {
        setDialogs(nullptr);
        setDesktopShell(nullptr);
        setProgramEnd(nullptr);
        setSystemRegistry(nullptr);
    }
    InstalledDoubles(const InstalledDoubles&) = delete;
    InstalledDoubles& operator=(const InstalledDoubles&) = delete;
};
