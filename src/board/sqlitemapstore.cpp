// The board's storage on the shared connection: the upsert of a release's tblMap row, the
// category record it names, and the rows read back at start.
#include "sqlitemapstore.h"

#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/transaction.h"

#include <memory>

void SqliteMapStore::upsertMapRow(const MapRow& row)
{
    clsCurrentDb& db = gCurrentDb();
    // The read and the write of the row in one transaction: no half-written row stays.
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(
        QStringLiteral("Select * From tblMap Where CtlName=?"), 1, 3, {row.ctlName});
    if (rs->RecordCount() == 0)
        rs->AddNew();
    rs->setField(QStringLiteral("CtlName"), row.ctlName);
    rs->setField(QStringLiteral("ItemName"), row.itemName);
    rs->setField(QStringLiteral("Top"), double(row.top));
    rs->setField(QStringLiteral("Left"), double(row.left));
    rs->setField(QStringLiteral("Height"), double(row.height));
    rs->setField(QStringLiteral("Width"), double(row.width));
    rs->Update();
    transaction.commit();
    rs->Close();
}

void SqliteMapStore::ensureCategoryRecord(const QString& table, const QString& nameColumn,
                                          const QString& name)
{
    clsCurrentDb& db = gCurrentDb();
    // Every record of the name is rewritten, or one is added, all or nothing.
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(
        QStringLiteral("Select * From [") + table + QStringLiteral("] Where [") + nameColumn
            + QStringLiteral("]=?"),
        1, 3, {name});
    if (rs->RecordCount() != 0) {
        while (!rs->eof() && !rs->bof()) {
            rs->setField(nameColumn, name);
            rs->Update();
            rs->MoveNext();
        }
    } else {
        rs->AddNew();
        rs->setField(nameColumn, name);
        rs->Update();
    }
    transaction.commit();
    rs->Close();
}

std::vector<StoredMapRow> SqliteMapStore::readMapRows()
{
    std::unique_ptr<Recordset> rs =
        gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap"), 1, 3);
    // Columns are looked up once; a missing one is read by name so the store says which.
    const auto ordinal = [&rs](const char* name) { return rs->fieldIndex(QLatin1String(name)); };
    const int ctlCol = ordinal("CtlName");
    const int itemCol = ordinal("ItemName");
    const int leftCol = ordinal("Left");
    const int topCol = ordinal("Top");
    const int widthCol = ordinal("Width");
    const int heightCol = ordinal("Height");
    const auto field = [&rs](int column, const char* name) {
        return column >= 0 ? rs->Fields(column) : rs->Fields(QLatin1String(name));
    };

    std::vector<StoredMapRow> rows;
    rows.reserve(size_t(rs->RecordCount()));
    while (!rs->eof() && !rs->bof()) {
        const QVariant ctl = field(ctlCol, "CtlName");
        rows.push_back({ctl.isNull() ? QString() : ctl.toString(), field(itemCol, "ItemName"),
                        field(leftCol, "Left"), field(topCol, "Top"), field(widthCol, "Width"),
                        field(heightCol, "Height")});
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}
