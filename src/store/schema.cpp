// The compiled-in schema, and a new database made from it by the engine that serves the
// address: a new file, or the tables on an empty server database.
#include "schema.h"

#include "catalogue.h"
#include "engine.h"
#include "engines.h"
#include "storeerror.h"
#include "storesql.h"

#include <QFile>
#include <QSqlDatabase>
#include <QStringList>

namespace {

// Splits SQL text into statements at ";" outside quotes, brackets and "--" comments.
QStringList splitStatements(const QString& sql)
{
    QStringList statements;
    QString current;
    QChar closing; // the character that ends the quoted part we are in, or null
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside quotes a ";" or "--" is plain text. A doubled quote, as in 'it''s', closes the
        // part and opens it again at once, so the text still comes through whole.
        if (!closing.isNull()) {
            current += c;
            if (c == closing)
                closing = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            // The loop stops on the newline and the for loop then steps over it, so one is added
            // by hand; without it the words before and after the comment could run together.
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char(';')) {
            // Empty pieces are dropped: "a;;b" gives two statements, not three.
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
    // The last statement need not end in ";".
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

} // namespace

QString SchemaSql()
{
    // A path starting with ":/" is a Qt resource, read from the program itself and not from the
    // disk.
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
    // A blank path is refused before an engine is chosen by the address.
    if (path.trimmed().isEmpty())
        throw StoreError(QStringLiteral("没有给出数据库文件的路径。"));
    AddressesOf(path).createDatabase(path);
}

void RefuseProgramTables(const QSqlDatabase& db, const QString& uri)
{
    const Engine& engine = EngineOf(db);
    QStringList present;
    // tblMap is listed by hand, beside the tables named by the catalogue.
    QStringList tables{QStringLiteral("tblMap")};
    for (const Category& c : Catalogue())
        tables << c.displayName;
    for (const QString& table : tables) {
        TableInfo info;
        // The search goes on after a hit so that the message can name each table found, spelled as
        // the database has it.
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
    // Comes before the first statement, so a refused database is left unchanged. No transaction is
    // opened here: undoing a half-made schema rests with the caller's.
    RefuseProgramTables(db, uri);
    const Engine& engine = EngineOf(db);
    for (const QString& statement : engine.schemaStatements(SchemaStatements()))
        engine.execute(db, statement);
}
