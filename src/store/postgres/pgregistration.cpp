// The PostgreSQL engine registered as the program starts: the engine of QPSQL connections,
// claiming libpq's connection URIs (postgresql://... and postgres://...).
#include "pgconnection.h"
#include "pgengine.h"
#include "pgmessages.h"
#include "pgschema_p.h"

#include "store/engines.h"

#include <QSqlDatabase>

namespace {

class PgAddresses final : public ClaimedAddresses {
public:
    bool claims(const QString& address) const override
    {
        const QString s = address.trimmed();
        return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
            || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    }
    QString shown(const QString& address) const override { return ShownServerAddress(address); }
    void check(const QString& address) const override { CheckServerAddress(address); }
    QString connectionString(const QString& address) const override
    {
        CheckServerAddress(address);
        return QStringLiteral("Provider=PostgreSQL;Data Source='") + address
            + QStringLiteral("';Persist Security Info=False;");
    }
    QString open(const QString& address, bool requireTables) const override
    {
        return OpenServerConnection(address, requireTables ? ServerTables::Required
                                                           : ServerTables::NotRequired);
    }
    void createDatabase(const QString& address) const override
    {
        CreateServerDatabase(address.trimmed());
    }
    bool madeConnection(const QSqlDatabase& db) const override { return IsServerConnection(db); }
    void reopen(const QString& connectionName) const override
    {
        ReopenServerConnection(connectionName);
    }
};

// Every program that links the store asks the linker for this file's symbol (see
// src/store/CMakeLists.txt), so the registration below runs in each of them.
extern "C" void tolvarin_engine_postgres() {}

[[maybe_unused]] const bool kRegistered = [] {
    static const PgAddresses addresses;
    RegisterEngine(QStringLiteral("QPSQL"), PgEngine::instance(), &addresses);
    return true;
}();

} // namespace
