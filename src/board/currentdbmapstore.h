// The board's storage on the shared connection: tblMap and the category tables through the
// shared database's recordsets, and the change feed of its engine (a file's or a server's).
#pragma once

#include "mapstore.h"

#include "store/currentdb.h"

#include <memory>

// Each call asks the database it was handed for the shared database when it runs, so the
// first of them is what locates the database and opens the shared connection; constructing
// the store touches nothing. The same statements serve both engines; what differs (the
// claim's lock, the feed) the engine says.
class CurrentDbMapStore final : public MapStore {
public:
    explicit CurrentDbMapStore(SharedDatabase database);
    ~CurrentDbMapStore() override;

    void upsertMapRow(const MapRow& row) override;
    int claimMapRow(int first, int last, const std::function<bool(int)>& freeHere,
                    const std::function<MapRow(int)>& rowFor) override;
    // The array's keys read once under the lock, the rows added together (Engine::insertRows).
    std::vector<int> claimMapRows(const QString& arrayName, const std::vector<MapRow>& rows,
                                  int first, int last,
                                  const std::function<bool(int)>& freeHere) override;
    MoveResult moveMapRow(const MapRow& read, float top, float left,
                          const std::function<void()>& alongside) override;
    void ensureCategoryRecord(const QString& table, const QString& nameColumn,
                              const QString& name) override;
    void asOneChange(const std::function<void()>& body) override;
    std::vector<StoredMapRow> readMapRows() override;
    std::vector<StoredMapRow> readMapRows(const QStringList& keys) override;
    // Steps the statement itself, row by row into typed fields, without a recordset, when the
    // shared connection is an SQLite file; on a server, the rows streamed (StreamRows)
    // straight into typed fields, in readMapRows's order.
    void readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit) override;
    RenameResult renameMapRows(const QString& ctlName, const QString& read, const QString& itemName) override;
    void deleteMapRows(const QString& ctlName) override;
    bool removeMapRow(qint64 id) override;
    void restoreMapRow(qint64 id, const QVariantMap& columns) override;
    bool rewriteMapRow(qint64 id, const QVariantMap& columns) override;
    QString captionOfKey(const QString& ctlName) override;
    bool captionInUse(const QString& itemName) override;
    std::unique_ptr<Recordset> openMapList() override;
    std::unique_ptr<Recordset> openMapList(const QStringList& keys) override;
    // A feed on the shared connection, for the engine behind it, made at the first call.
    ChangeFeed* changeFeed() override;

private:
    clsCurrentDb& db() const { return mDatabase(); }
    void readStreamedMapRows(const std::function<void(TypedMapRow& row)>& visit);

    SharedDatabase mDatabase;
    std::unique_ptr<ChangeFeed> mFeed;
};
