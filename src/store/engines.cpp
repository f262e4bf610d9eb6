// The registry of engines: filled as the program starts, asked by driver and by address.
#include "engines.h"

#include "storeerror.h"

#include <QSqlDatabase>
#include <QVector>

namespace {

// One entry per registration. The pointers are borrowed, never deleted here; addresses stays null
// for an engine registered without any, so lookups test it before use.
struct Registered {
    QString driverName;
    const Engine* engine = nullptr;
    const ClaimedAddresses* addresses = nullptr;
    bool files = false; // serves every path no other engine claims
};

// The list is built on the first call, so a registration made during another source file's static
// initialization still finds it ready.
QVector<Registered>& registry()
{
    static QVector<Registered> engines;
    return engines;
}

} // namespace

void RegisterEngine(const QString& driverName, const Engine& engine,
                    const ClaimedAddresses* addresses)
{
    // The entry's files flag keeps its default of false. Duplicates are not refused; lookups walk
    // in registration order, so the earliest match wins.
    registry().append({driverName, &engine, addresses});
}

void RegisterFileEngine(const QString& driverName, const Engine& engine,
                        const ClaimedAddresses& files)
{
    registry().append({driverName, &engine, &files, true});
}

const Engine& EngineOf(const QSqlDatabase& db)
{
    for (const Registered& r : std::as_const(registry())) {
        if (r.driverName == db.driverName())
            return *r.engine;
    }
    throw StoreError(QStringLiteral("本程序没有数据库驱动“%1”的引擎。").arg(db.driverName()));
}

const ClaimedAddresses* EngineClaiming(const QString& address)
{
    // The file engine's entry is skipped without asking its claims(), so a plain path yields
    // nullptr.
    for (const Registered& r : std::as_const(registry())) {
        if (r.addresses && !r.files && r.addresses->claims(address))
            return r.addresses;
    }
    return nullptr;
}

const ClaimedAddresses& AddressesOf(const QString& address)
{
    // Claims come first, and the file engine is only the fallback, whatever the order of
    // registration.
    if (const ClaimedAddresses* claimed = EngineClaiming(address))
        return *claimed;
    for (const Registered& r : std::as_const(registry())) {
        // Safe to dereference: only RegisterFileEngine sets files, and it takes the addresses by
        // reference.
        if (r.files)
            return *r.addresses;
    }
    throw StoreError(QStringLiteral("本程序没有能打开数据库文件的引擎。"));
}

const ClaimedAddresses* AddressesOfConnection(const QSqlDatabase& db)
{
    for (const Registered& r : std::as_const(registry())) {
        // The driver name is compared first, so madeConnection() is asked only about connections
        // of the entry's own driver.
        if (r.addresses && r.driverName == db.driverName() && r.addresses->madeConnection(db))
            return r.addresses;
    }
    return nullptr;
}

const ClaimedAddresses* ClaimsOfConnection(const QSqlDatabase& db)
{
    for (const Registered& r : std::as_const(registry())) {
        // Unlike AddressesOfConnection, this passes over the file engine, so a database file's
        // connection gives nullptr.
        if (r.addresses && !r.files && r.driverName == db.driverName()
            && r.addresses->madeConnection(db))
            return r.addresses;
    }
    return nullptr;
}

bool IsServerAddress(const QString& address)
{
    return EngineClaiming(address) != nullptr;
}

QString ShownAddress(const QString& address)
{
    const ClaimedAddresses* claimed = EngineClaiming(address);
    return claimed ? claimed->shown(address) : address;
}

void CheckAddress(const QString& address)
{
    if (const ClaimedAddresses* claimed = EngineClaiming(address))
        claimed->check(address);
}
