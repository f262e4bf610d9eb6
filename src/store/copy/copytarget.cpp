// Looking at a copy's server target before the copy.
#include "copytarget.h"

#include "store/connection.h"
#include "store/engines.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QSqlDatabase>

QString ServerCopyRefusal(const QString& serverUri)
{
    const ClaimedAddresses* engine = EngineClaiming(serverUri);
    if (!engine)
        return QStringLiteral("“%1”不是数据库服务器的地址(postgresql://...)。").arg(serverUri);
    // Declared outside the try so that the connection is closed below even when the table check
    // throws; it stays empty if opening itself failed.
    QString name;
    QString why;
    try {
        // False because a database fit for the copy has none of the program's tables yet.
        name = engine->open(serverUri, false);
        RefuseProgramTables(QSqlDatabase::database(name, false), serverUri);
    } catch (const StoreError& e) {
        why = e.message();
    }
    if (!name.isEmpty())
        CloseConnection(name);
    if (why.isEmpty())
        return why;
    return why + (why.endsWith(QStringLiteral("。")) ? QString() : QStringLiteral("\n"))
        + QStringLiteral("服务器上的数据库没有改动。");
}
