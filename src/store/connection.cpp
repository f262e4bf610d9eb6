// Opening and closing Qt Sql connections: the engine that serves the database's address opens
// it (engines.h); closing is the same for every engine.
#include "connection.h"

#include "changehistory.h"
#include "engines.h"

#include <QSqlDatabase>

QString OpenConnection(const QString& connectionString)
{
    const QString address = DataSourceOf(connectionString);
    return AddressesOf(address).open(address, true);
}

void CloseConnection(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    const ClaimedAddresses* owner = nullptr;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        owner = AddressesOfConnection(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    if (owner)
        owner->forget(connectionName); // its handle is closed: nothing calls back any more
    history::ForgetConnection(connectionName);
}
