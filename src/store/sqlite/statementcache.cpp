// The prepared statements each file connection keeps: up to kLimit texts, the least recently run
// given up first, all of them when the connection's driver is another or the schema changes.
#include "statementcache.h"

#include "rowreader_p.h"

#include <QMutex>
#include <QSqlDriver>
#include <sqlite3.h>

#include <map>
#include <vector>

namespace {

struct Kept {
    QString statement;
    QSqlQuery query;
    qsizetype values = 0;
    quint64 lastUse = 0;
};

struct Statements {
    const QSqlDriver* driver = nullptr;
    quint64 generation = 0;
    quint64 clock = 0;
    std::vector<Kept> kept;
};

// Generations are counted for all connections together: a connection closed and made again
// under the same name never meets a generation of the one before.
quint64 nextGeneration()
{
    static quint64 counter = 0;
    return ++counter;
}

QMutex& mutex()
{
    static QMutex m;
    return m;
}

std::map<QString, Statements>& all()
{
    static std::map<QString, Statements> a;
    return a;
}

// The first word of a statement, upper case.
QString firstWord(const QString& statement)
{
    qsizetype start = 0;
    while (start < statement.size() && statement.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < statement.size() && statement.at(end).isLetter())
        ++end;
    return statement.mid(start, end - start).toUpper();
}

} // namespace

StatementCache::Use StatementCache::useOf(const QString& statement)
{
    // Longer texts (a few hundred values spelled out) are seldom run twice.
    constexpr qsizetype kLongest = 20000;
    static const QStringList kKept = {
        QStringLiteral("SELECT"),   QStringLiteral("INSERT"),  QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),   QStringLiteral("REPLACE"), QStringLiteral("WITH"),
        QStringLiteral("VALUES"),   QStringLiteral("BEGIN"),   QStringLiteral("COMMIT"),
        QStringLiteral("END"),      QStringLiteral("ROLLBACK"), QStringLiteral("SAVEPOINT"),
        QStringLiteral("RELEASE")};
    static const QStringList kSchema = {
        QStringLiteral("CREATE"),  QStringLiteral("DROP"),   QStringLiteral("ALTER"),
        QStringLiteral("VACUUM"),  QStringLiteral("REINDEX"), QStringLiteral("ANALYZE"),
        QStringLiteral("ATTACH"),  QStringLiteral("DETACH")};
    const QString word = firstWord(statement);
    if (kSchema.contains(word))
        return Use::ChangesSchema;
    // A PRAGMA that sets something may change how statements are compiled (foreign keys,
    // LIKE's letter case): the kept ones are made again after it.
    if (word == QLatin1String("PRAGMA"))
        return statement.contains(QLatin1Char('=')) ? Use::ChangesSchema : Use::Once;
    if (kKept.contains(word) && statement.size() <= kLongest)
        return Use::Kept;
    return Use::Once;
}

std::optional<QSqlQuery> StatementCache::take(const QSqlDatabase& db, const QString& statement,
                                              qsizetype values)
{
    QMutexLocker lock(&mutex());
    const auto found = all().find(db.connectionName());
    if (found == all().end() || found->second.driver != db.driver())
        return std::nullopt;
    std::vector<Kept>& kept = found->second.kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->statement != statement)
            continue;
        std::optional<QSqlQuery> query;
        // A statement of a closed connection has been finalised by its driver.
        if (it->values == values && it->query.driver() && statementHandle(it->query))
            query.emplace(std::move(it->query));
        kept.erase(it);
        return query;
    }
    return std::nullopt;
}

void StatementCache::give(const QString& connectionName, const QString& statement, quint64 generation,
                          qsizetype values, QSqlQuery&& given)
{
    QSqlQuery query(std::move(given));
    // Reset, whatever its reader left: a statement stepped and not reset holds the file's read
    // lock, and no other program could write it.
    query.finish();
    sqlite3_stmt* handle = statementHandle(query);
    if (!handle)
        return;
    sqlite3_reset(handle);
    QMutexLocker lock(&mutex());
    const auto found = all().find(connectionName);
    if (found == all().end() || found->second.generation != generation
        || found->second.driver != query.driver())
        return;
    Statements& s = found->second;
    for (const Kept& k : s.kept) {
        if (k.statement == statement)
            return; // run twice at once: one of them is enough
    }
    if (s.kept.size() >= std::size_t(kLimit)) {
        auto oldest = s.kept.begin();
        for (auto it = s.kept.begin(); it != s.kept.end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        s.kept.erase(oldest);
    }
    s.kept.push_back({statement, std::move(query), values, ++s.clock});
}

quint64 StatementCache::generation(const QSqlDatabase& db)
{
    QMutexLocker lock(&mutex());
    Statements& s = all()[db.connectionName()];
    if (s.generation == 0 || s.driver != db.driver()) {
        s.kept.clear();
        s.driver = db.driver();
        s.generation = nextGeneration();
    }
    return s.generation;
}

void StatementCache::forget(const QString& connectionName)
{
    std::vector<Kept> dropped; // finalised once the lock is let go
    {
        QMutexLocker lock(&mutex());
        const auto found = all().find(connectionName);
        if (found == all().end())
            return;
        dropped = std::move(found->second.kept);
        all().erase(found);
    }
}

int StatementCache::size(const QString& connectionName)
{
    QMutexLocker lock(&mutex());
    const auto found = all().find(connectionName);
    return found == all().end() ? 0 : int(found->second.kept.size());
}
