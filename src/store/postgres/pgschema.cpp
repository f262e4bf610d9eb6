// Making the program's tables on an empty server database, all or none.
#include "pgschema_p.h"

#include "pgchangefeed.h"
#include "pgconnection.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QSqlDatabase>
#include <QStringList>

void CreateServerDatabase(const QString& uri)
{
    const QString name = OpenServerConnection(uri, ServerTables::NotRequired);
    QString failure;
    {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        const Engine& engine = EngineOf(db);
        try {
            engine.execute(db, engine.beginTransaction());
            CreateServerTables(db, uri);
            // The triggers that tell every copy of the program what the others write.
            InstallServerChangeNotices(db);
            engine.execute(db, QStringLiteral("COMMIT"));
        } catch (const StoreError& e) {
            failure = e.message();
        }
    }
    // Closing the connection ends a transaction left open by a failure: nothing stays made.
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw StoreError(failure);
}
