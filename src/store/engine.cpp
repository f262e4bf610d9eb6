// Which engine serves a connection: told by the Qt Sql driver it was opened with.
#include "engine.h"

#include "store/postgres/pgengine.h"
#include "store/sqlite/sqliteengine.h"

const Engine& EngineOf(const QSqlDatabase& db)
{
    if (db.driverName() == QLatin1String("QPSQL"))
        return PgEngine::instance();
    return SqliteEngine::instance();
}
