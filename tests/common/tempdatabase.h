// A temporary program folder with a fresh "Data.mdb" for one test, and statements run on a
// database file through a connection of the test's own.
#pragma once

#include "base/modini.h"
#include "store/currentdb.h"
#include "store/schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVariant>
#include <optional>

// The folder is the program's folder while it lives, and the shared database is its
// "Data.mdb" (the first place start-up looks; a test of start-up installs start-up's own
// locator over this one). The shared connection is dropped on the way in and out, and the
// locator and failure handler removed on the way out, so no test sees another's database.
class TempDatabase {
public:
    enum class Start { WithDatabase, WithoutDatabase };

    explicit TempDatabase(Start start = Start::WithDatabase)
    {
        QVERIFY2(mDir.isValid(), "no temporary folder");
        setAppFolderForTesting(mDir.path());
        resetCurrentDbForTesting();
        setDatabaseLocator(
            [] { return std::optional<QString>(AppFolder() + QStringLiteral("Data.mdb")); });
        if (start == Start::WithDatabase)
            createDatabase();
    }
    ~TempDatabase()
    {
        resetCurrentDbForTesting();
        setDatabaseLocator({});
        setOpenFailureHandler({});
        setAppFolderForTesting(QString());
    }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString path() const { return mDir.path(); }
    QString filePath(const QString& name) const { return mDir.filePath(name); }
    QString databasePath() const { return filePath(QStringLiteral("Data.mdb")); }

    // A fresh database of that name in the folder; returns its path.
    QString createDatabase(const QString& name = QStringLiteral("Data.mdb")) const
    {
        const QString file = filePath(name);
        CreateEmptyDatabase(file);
        return file;
    }

private:
    QTemporaryDir mDir;
};

// Runs one statement on the database file through a connection of its own, apart from the
// program's, and returns the rows it yields. A failure ends the run: callers index the rows.
inline QList<QVariantList> runSql(const QString& file, const QString& statement,
                                  const QVariantList& params = {})
{
    QList<QVariantList> rows;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot open %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& p : params)
            q.addBindValue(p);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}
