// Opening and closing Qt Sql connections: the engine that serves the database's address opens
// it (engines.h); closing is the same for every engine.
#include "connection.h"

#include "changehistory.h"
#include "engines.h"
#include "storeerror.h"

#include <QSqlDatabase>

QString OpenConnection(const QString& connectionString)
{
    const QString address = DataSourceOf(connectionString);
    return AddressesOf(address).open(address, true);
}

namespace {

// The engine that opens a database ahead, until it has been waited for.
const ClaimedAddresses* gOpeningAhead = nullptr;

} // namespace

void OpenConnectionAhead(const QString& dataSource)
{
    if (dataSource.trimmed().isEmpty())
        return;
    SettleConnectionAhead();
    try {
        const ClaimedAddresses& addresses = AddressesOf(dataSource);
        addresses.openAhead(dataSource);
        gOpeningAhead = &addresses;
    } catch (const StoreError&) {
        // No engine serves it: the opening itself says so.
    }
}

void SettleConnectionAhead()
{
    if (gOpeningAhead)
        gOpeningAhead->settleAhead();
    gOpeningAhead = nullptr;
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
