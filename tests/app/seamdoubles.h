// Test doubles for the seams: recorded dialogs, shell, registry, and a program end that throws.
#pragma once

#include "app/seams.h"

#include <QHash>
#include <QString>
#include <QStringList>

class RecordingDialogs : public Dialogs {
public:
    QString inputBox(const QString& prompt, const QString&, const QString&) override
    {
        prompts << prompt;
        return answer;
    }
    MsgAnswer msgBox(const QString& text, MsgButtons, const QString& title) override
    {
        // Text and title are appended together, so the same index in both lists belongs to one
        // box.
        messages << text;
        titles << title;
        return MsgAnswer::Ok;
    }
    QString answer;
    QStringList prompts;
    QStringList messages;
    QStringList titles;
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

class ThrowingEnd : public ProgramEnd {
public:
    // Throwing keeps the noreturn promise while the test process lives on: code after the call is
    // not reached, and the test can catch the exit code.
    [[noreturn]] void endProgram(int exitCode) override { throw ProgramEnded(exitCode); }
};

// Values keyed by "root|key|value name".
class TableRegistry : public SystemRegistry {
public:
    bool readText(const QString& root, const QString& keyName, const QString& valueName,
                  QString* value) override
    {
        const QString id = root + QLatin1Char('|') + keyName + QLatin1Char('|') + valueName;
        // Noted before the lookup, so failed reads are listed too; a miss leaves *value untouched.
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

// Installs the doubles for one test and puts the real seams back afterwards.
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
        // The body runs before the members are destroyed, so no seam is left pointing at a dead
        // double.
        setDialogs(nullptr);
        setDesktopShell(nullptr);
        setProgramEnd(nullptr);
        setSystemRegistry(nullptr);
    }
    // The seams hold the addresses of this object's members, and a copy's destructor would
    // uninstall them early.
    InstalledDoubles(const InstalledDoubles&) = delete;
    InstalledDoubles& operator=(const InstalledDoubles&) = delete;
};
