// Test doubles and fixtures shared by the store's tests: a scripted prompt, a recording
// message box, a program end that throws, and fresh databases in temporary folders.
#pragma once

#include "app/seams.h"
#include "store/currentdb.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

struct Prompt {
    QString text;
    QString title;
    QString defaultAnswer;
};

class ScriptedDialogs : public Dialogs {
public:
    QStringList answers; // handed out in order; cancelling once they run out
    QList<Prompt> prompts;
    QStringList messages;

    QString inputBox(const QString& prompt, const QString& title,
                     const QString& defaultAnswer) override
    {
        prompts.append({prompt, title, defaultAnswer});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    MsgAnswer msgBox(const QString& text, MsgButtons, const QString&) override
    {
        messages << text;
        return MsgAnswer::Ok;
    }
};

class ThrowingProgramEnd : public ProgramEnd {
public:
    [[noreturn]] void endProgram(int exitCode) override { throw ProgramEnded(exitCode); }
};

inline QString connectionStringFor(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + path
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;");
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Runs statement directly on a connection, bypassing the layer; returns the first value.
inline QVariant rawValue(const QString& connectionName, const QString& statement,
                         const QVariantList& params = {})
{
    QSqlQuery q(QSqlDatabase::database(connectionName));
    q.prepare(statement);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next())
        return QVariant();
    const QVariant v = q.value(0);
    q.finish();
    return v;
}

inline bool rawExec(const QString& connectionName, const QString& statement,
                    const QVariantList& params = {})
{
    QSqlQuery q(QSqlDatabase::database(connectionName));
    q.prepare(statement);
    for (const QVariant& p : params)
        q.addBindValue(p);
    const bool ok = q.exec();
    q.finish();
    return ok;
}
