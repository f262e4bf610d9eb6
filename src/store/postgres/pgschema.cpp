// Making the program's tables on a server database, all or none.
#include "pgschema.h"

#include "pgchangefeed.h"
#include "pgconnection.h"
#include "pgmessages.h"
#include "store/catalogue.h"
#include "store/engine.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QSqlDatabase>
#include <QStringList>

void CreateServerTables(const QSqlDatabase& db, const QString& uri)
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
                             .arg(ShownServerAddress(uri), present.join(QStringLiteral("、"))));
    for (const QString& statement : engine.schemaStatements(SchemaStatements()))
        engine.execute(db, statement);
}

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
