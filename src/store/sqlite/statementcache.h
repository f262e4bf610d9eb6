// The statements a file's connection has prepared, kept for the next run of the same text: a
// statement's preparation compiles the triggers of the tables it writes, which costs more than
// running it. Bounded per connection; dropped when the connection closes or the program changes
// the schema.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

class StatementCache {
public:
    // How a statement is treated: kept prepared; run once and not kept (a PRAGMA, some of
    // which act while they are prepared); or one that changes the schema, which first drops
    // every statement the connection keeps.
    enum class Use { Kept, Once, ChangesSchema };
    static Use useOf(const QString& statement);

    // The kept statement of this text on db's connection, taken out of the cache (nobody else
    // runs it until it is given back); none when there is none, or it was prepared for
    // another number of values.
    static std::optional<QSqlQuery> take(const QSqlDatabase& db, const QString& statement,
                                         qsizetype values);

    // Keeps query, prepared from statement and run on the connection named connectionName,
    // for the next run: reset first, so that it holds no lock of the file. Not kept when the
    // connection's statements were dropped since generation.
    static void give(const QString& connectionName, const QString& statement, quint64 generation,
                     qsizetype values, QSqlQuery&& query);

    // What give compares: another each time the connection's statements are dropped, or its
    // name is given to another connection.
    static quint64 generation(const QSqlDatabase& db);

    // Drops every statement the connection keeps (its schema changed, or it is closing).
    static void forget(const QString& connectionName);

    // How many statements the connection keeps (for tests).
    static int size(const QString& connectionName);

    static constexpr int kLimit = 40;
};
