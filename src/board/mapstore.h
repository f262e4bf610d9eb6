// The board's storage seam: the tblMap rows of the map icons and the category records they
// name. The board reaches the database through this alone; each database engine implements it.
#pragma once

#include "store/maprowwriter.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class ChangeFeed;
class Recordset;

// A release as the board stores it: the icon's key (its array name and index in decimal), its
// caption and its geometry in twips.
struct MapRow {
    QString ctlName;
    QString itemName;
    float top = 0.0f;
    float left = 0.0f;
    float height = 0.0f;
    float width = 0.0f;
};

// A tblMap row as read back, unconverted: the key as text (empty when it has no value) and
// the other five fields as stored (null where a field has no value; the board decides what
// it can read).
struct StoredMapRow {
    QString ctlName;
    QVariant itemName;
    QVariant left;
    QVariant top;
    QVariant width;
    QVariant height;
};

// A tblMap row as loading places it, read straight into typed fields: the key as text (empty
// when it has no value), the caption as text and each geometry value as a single-precision
// number, with whether the caption has a value and whether all four geometry values are
// numbers a single-precision number holds (the values are then as storedSingle gives them).
struct TypedMapRow {
    QString ctlName;
    QString itemName;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool hasItemName = false;
    bool geometryRead = false;
};

// A stored value as a single-precision number, as the board reads geometry: false when it has
// no value, is no number, or lies outside what a single-precision number holds.
bool storedSingle(const QVariant& value, float* out);

// It is also the writer of tblMap's rows when the change history undoes a change of them.
class MapStore : public history::MapRowWriter {
public:
    ~MapStore() override = default;

    // Stores row under its key, in one write transaction: the first row that has the key (in
    // the order readMapRows gives) is rewritten, all six columns, or a row is added when none
    // has it. Every value is bound, never part of a statement's text. Throws StoreError when
    // the statement, the write or the commit fails; nothing is then written.
    virtual void upsertMapRow(const MapRow& row) = 0;

    // Makes table hold a record whose nameColumn is name (table and column are the
    // catalogue's names, without brackets): every record whose nameColumn equals name, as
    // the table compares text, is rewritten with name exactly as given; when there is none,
    // one is added, its other columns left to the table's defaults. All or nothing, in one
    // transaction. Throws StoreError when the table or column is missing or a write or the
    // commit fails; nothing is then changed.
    virtual void ensureCategoryRecord(const QString& table, const QString& nameColumn,
                                      const QString& name) = 0;

    // The first storing of an icon taken from the toolbox, its key claimed in the one write
    // transaction that adds its row, so that no copy of the program ever writes over a row
    // another copy added. Candidates are first, then every later index up to last for which
    // freeHere(index) holds (the index is not used in this copy); the first candidate whose
    // key, rowFor(index).ctlName, no row has is added as rowFor(index). Returns that index, or
    // -1 when every candidate is taken (nothing is written). A lock held by another writer is
    // waited out for the busy timeout. Throws StoreError when the statement, the lock or the
    // commit fails; nothing is then written.
    virtual int claimMapRow(int first, int last, const std::function<bool(int)>& freeHere,
                            const std::function<MapRow(int)>& rowFor) = 0;

    // The first storing of many icons of one array at once (an import's): their keys claimed
    // as claimMapRow claims one, under the same lock, in one write transaction. The lowest
    // rows.size() indexes from first to last for which freeHere(index) holds and that no
    // stored key names (as loading reads keys: CategoryAndIndexOf) are taken, each under the
    // key arrayName and the index in decimal; rows[i] is added under the
    // i-th of them (its own ctlName is not read). Returns those indexes, rising, or an empty
    // list when fewer are free (nothing is then written). Throws StoreError as claimMapRow
    // does; nothing is then written. This one claims them one at a time through
    // claimMapRow, for a store made for one use (a test's), and keeps what it claimed when it
    // runs short; a store on a database claims them all or none, in a few statements.
    virtual std::vector<int> claimMapRows(const QString& arrayName, const std::vector<MapRow>& rows,
                                          int first, int last,
                                          const std::function<bool(int)>& freeHere);

    // What the release of an icon already stored found in the store.
    enum class MoveResult {
        Moved,   // the row still held what was read: it stands where the icon was dropped
        Changed, // another copy changed the row since it was read: nothing was written
        Gone,    // no row has the key any more (another copy deleted it): nothing was written
    };
    // A release of an icon already stored. read is its row as this copy last read it (the
    // icon's key, caption and geometry before the drag); top and left are where it was
    // dropped. In one write transaction: when the first row that has the key still holds
    // every value of read (the geometry compared as single-precision numbers), its Top and
    // Left become top and left and nothing else of it is written, so that a caption another
    // copy gave it stays; then alongside runs (when given) in a savepoint of that transaction:
    // when it throws, its writes are rolled back, the move is committed all the same and the
    // exception is passed on afterwards. Otherwise nothing is written and alongside does not
    // run. Throws StoreError when a statement, the lock or the commit fails; nothing is then
    // written.
    virtual MoveResult moveMapRow(const MapRow& read, float top, float left,
                                  const std::function<void()>& alongside) = 0;

    // Runs body, whose writes (in transactions of their own) are one action of the user: the
    // store keeps them as one change where it keeps a history of changes.
    virtual void asOneChange(const std::function<void()>& body) { body(); }

    // The rows whose key is one of keys, in the order they were added, read as readMapRows
    // reads them. Throws StoreError when tblMap cannot be read.
    virtual std::vector<StoredMapRow> readMapRows(const QStringList& keys) = 0;

    // What other connections commit to tblMap, or nullptr when the engine cannot tell. The
    // store owns it; the board starts it before it reads the map.
    virtual ChangeFeed* changeFeed() = 0;

    // Every row of tblMap, in the order the rows were added (their ID), nothing converted and
    // nothing changed. The read is finished
    // when it returns: no read lock stays. Throws StoreError when the table, or one of the
    // six columns while there are rows, cannot be read.
    virtual std::vector<StoredMapRow> readMapRows() = 0;

    // Hands visit every row of readMapRows, one at a time and in the same order, converted as
    // TypedMapRow says; visit may take the row's texts. No row is kept, so no array of them
    // is ever held. An engine reads them straight from its own rows; this one converts
    // readMapRows. Throws as readMapRows does (rows already handed on stay handed on).
    virtual void readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit);

    // What the record forms change, each inside the transaction the caller holds on the
    // shared connection, so it is written or undone with the record. Throw StoreError.
    // What a rename of an icon's rows found in the store.
    enum class RenameResult {
        Renamed, // the row still had the caption read: every row of the key has the new one
        Changed, // another copy renamed the row since it was read: nothing was written
        Gone,    // no row has the key any more (another copy deleted it): nothing was written
    };
    // When the first row of ctlName still has the caption read (the icon's caption as this
    // copy last read it), every row of ctlName is given the caption itemName; otherwise
    // nothing is written, so a rename another copy made since is never overwritten unseen.
    virtual RenameResult renameMapRows(const QString& ctlName, const QString& read, const QString& itemName);
    // Every row of ctlName is deleted.
    virtual void deleteMapRows(const QString& ctlName);
    // The caption of the first row of ctlName as text; empty when no row has the key (or its
    // caption is empty).
    virtual QString captionOfKey(const QString& ctlName);
    // Whether some row bears the caption itemName (an empty caption is never borne).
    virtual bool captionInUse(const QString& itemName);

    // The change history's undo, redo and restore of tblMap rows (history::MapRowWriter),
    // inside the transaction history::InvertChange holds on the shared connection.
    bool removeMapRow(qint64 id) override;
    void restoreMapRow(qint64 id, const QVariantMap& columns) override;
    bool rewriteMapRow(qint64 id, const QVariantMap& columns) override;

    // The finder's list: the caption and key (ItemName, CtlName) of every row, in the store's
    // own order, as a recordset the caller filters in memory. Throws StoreError.
    virtual std::unique_ptr<Recordset> openMapList();
    // The same for the rows whose key is one of keys (at most kKeysPerRead of them), to bring
    // a list in step with them (Recordset::replaceRows).
    virtual std::unique_ptr<Recordset> openMapList(const QStringList& keys);
    static constexpr int kKeysPerRead = 500;
};
