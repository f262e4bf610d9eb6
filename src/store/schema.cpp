// The compiled-in schema and the one place that turns it into a new, empty database file.
#include "schema.h"

#include "catalogue.h"
#include "engine.h"
#include "engines.h"
#include "failuretext.h"
#include "newfile.h"
#include "storeerror.h"
#include "storesql.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <atomic>

namespace {

// Splits SQL text into statements at ";" outside quotes, brackets and "--" comments.
QStringList splitStatements(const QString& sql)
{
    QStringList statements;
    QString current;
    QChar closing; // the character that ends the quoted part we are in, or null
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!closing.isNull()) {
            current += c;
            if (c == closing)
                closing = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            closing = c;
        else if (c == QLatin1Char('['))
            closing = QLatin1Char(']');
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

} // namespace

QString SchemaSql()
{
    QFile file(QStringLiteral(":/store/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("程序内的数据库结构文件无法读取。"));
    return QString::fromUtf8(file.readAll());
}

QStringList SchemaStatements()
{
    return splitStatements(SchemaSql());
}

void CreateEmptyDatabase(const QString& path)
{
    if (path.trimmed().isEmpty())
        throw StoreError(QStringLiteral("没有给出数据库文件的路径。"));
    if (const ClaimedAddresses* server = EngineClaiming(path)) {
        server->createDatabase(path.trimmed());
        return;
    }
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw StoreError(QStringLiteral("“%1”已经存在,不会覆盖它。").arg(path));
    CheckFolderWritable(info.absolutePath());

    const QStringList statements = SchemaStatements();
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tolvarin-newdb-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = QStringLiteral("无法创建“%1”。").arg(path)
                + SqliteProblem(db.lastError().nativeErrorCode().toInt())
                + TechnicalDetails(db.lastError().text());
        } else {
            try {
                storesql::run(db, QStringLiteral("PRAGMA journal_mode=DELETE")).finish();
                storesql::run(db, QStringLiteral("BEGIN IMMEDIATE")).finish();
                for (const QString& statement : statements)
                    storesql::run(db, statement).finish();
                storesql::run(db, QStringLiteral("COMMIT")).finish();
            } catch (const StoreError& e) {
                failure = QStringLiteral("无法创建“%1”:%2").arg(path, e.message());
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty()) {
        // A half-made file would later pass for a database; only remove what we created.
        QFile::remove(path);
        throw StoreError(failure);
    }
}

void RefuseProgramTables(const QSqlDatabase& db, const QString& uri)
{
    const Engine& engine = EngineOf(db);
    QStringList present;
    QStringList tables{QStringLiteral("tblMap")};
    for (const Category& c : Catalogue())
        tables << c.displayName;
    for (const QString& table : tables) {
        TableInfo info;
        if (engine.findTable(db, table, &info))
            present << info.name;
    }
    if (!present.isEmpty())
        throw StoreError(QStringLiteral("数据库服务器“%1”上的这个数据库已经有本程序的表(%2),"
                                        "不会改动它。")
                             .arg(ShownAddress(uri), present.join(QStringLiteral("、"))));
}

void CreateServerTables(const QSqlDatabase& db, const QString& uri)
{
    RefuseProgramTables(db, uri);
    const Engine& engine = EngineOf(db);
    for (const QString& statement : engine.schemaStatements(SchemaStatements()))
        engine.execute(db, statement);
}
