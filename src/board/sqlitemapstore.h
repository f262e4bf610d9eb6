// The board's storage on the shared connection: tblMap and the category tables through
// gCurrentDb's recordsets.
#pragma once

#include "mapstore.h"

// Each call asks for gCurrentDb() when it runs, so the first of them is what locates the
// database and opens the shared connection; constructing the store touches nothing.
class SqliteMapStore final : public MapStore {
public:
    void upsertMapRow(const MapRow& row) override;
    void ensureCategoryRecord(const QString& table, const QString& nameColumn,
                              const QString& name) override;
    std::vector<StoredMapRow> readMapRows() override;
    // Steps the statement itself, row by row into typed fields, without a recordset.
    void readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit) override;
};
