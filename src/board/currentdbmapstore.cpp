// The board's storage on the shared connection: the upsert of a release's tblMap row, the
// claim of a new icon's key, the category record it names, the rows read back, and the feed.
#include "currentdbmapstore.h"

#include "store/changefeed.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/transaction.h"

namespace {

const QString kSelectKey = QStringLiteral("Select * From tblMap Where CtlName=?");

void setRowFields(Recordset& rs, const MapRow& row)
{
    rs.setField(QStringLiteral("CtlName"), row.ctlName);
    rs.setField(QStringLiteral("ItemName"), row.itemName);
    rs.setField(QStringLiteral("Top"), double(row.top));
    rs.setField(QStringLiteral("Left"), double(row.left));
    rs.setField(QStringLiteral("Height"), double(row.height));
    rs.setField(QStringLiteral("Width"), double(row.width));
}

// Every row of an open recordset over tblMap, unconverted, in its order.
std::vector<StoredMapRow> storedRows(Recordset& rs)
{
    // Columns are looked up once; a missing one is read by name so the store says which.
    const auto ordinal = [&rs](const char* name) { return rs.fieldIndex(QLatin1String(name)); };
    const int ctlCol = ordinal("CtlName");
    const int itemCol = ordinal("ItemName");
    const int leftCol = ordinal("Left");
    const int topCol = ordinal("Top");
    const int widthCol = ordinal("Width");
    const int heightCol = ordinal("Height");
    const auto field = [&rs](int column, const char* name) {
        return column >= 0 ? rs.Fields(column) : rs.Fields(QLatin1String(name));
    };

    std::vector<StoredMapRow> rows;
    rows.reserve(size_t(rs.RecordCount()));
    while (!rs.eof() && !rs.bof()) {
        const QVariant ctl = field(ctlCol, "CtlName");
        rows.push_back({ctl.isNull() ? QString() : ctl.toString(), field(itemCol, "ItemName"),
                        field(leftCol, "Left"), field(topCol, "Top"), field(widthCol, "Width"),
                        field(heightCol, "Height")});
        rs.MoveNext();
    }
    return rows;
}

// Keys asked for at once: well below the number of parameters SQLite binds.
constexpr int kKeysPerQuery = 500;

} // namespace

CurrentDbMapStore::CurrentDbMapStore() = default;
CurrentDbMapStore::~CurrentDbMapStore() = default;

void CurrentDbMapStore::upsertMapRow(const MapRow& row)
{
    clsCurrentDb& db = gCurrentDb();
    // The read and the write of the row in one transaction: no half-written row stays.
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(kSelectKey, 1, 3, {row.ctlName});
    if (rs->RecordCount() == 0) {
        // It adds a key: it waits for other copies' claims as a claim does, and looks again.
        LockMapKeys(db.connectionName());
        rs = db.OpenRecordset(kSelectKey, 1, 3, {row.ctlName});
    }
    if (rs->RecordCount() == 0)
        rs->AddNew();
    setRowFields(*rs, row);
    rs->Update();
    transaction.commit();
    rs->Close();
}

int CurrentDbMapStore::claimMapRow(int first, int last, const std::function<bool(int)>& freeHere,
                                const std::function<MapRow(int)>& rowFor)
{
    clsCurrentDb& db = gCurrentDb();
    // The lock is taken first (a file's write lock, as the transaction begins immediate; a
    // server's lock of claims): between the look at a key and the row added under it no
    // other copy can add one.
    Transaction transaction(db.connectionName());
    LockMapKeys(db.connectionName());
    for (int index = first; index <= last; ++index) {
        if (index != first && !freeHere(index))
            continue;
        const MapRow row = rowFor(index);
        std::unique_ptr<Recordset> rs = db.OpenRecordset(kSelectKey, 1, 3, {row.ctlName});
        if (rs->RecordCount() != 0) {
            rs->Close();
            continue;
        }
        rs->AddNew();
        setRowFields(*rs, row);
        rs->Update();
        transaction.commit();
        rs->Close();
        return index;
    }
    return -1;
}

bool CurrentDbMapStore::updateMapRow(const MapRow& row)
{
    clsCurrentDb& db = gCurrentDb();
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(kSelectKey, 1, 3, {row.ctlName});
    if (rs->RecordCount() == 0) {
        rs->Close();
        return false;
    }
    setRowFields(*rs, row);
    rs->Update();
    transaction.commit();
    rs->Close();
    return true;
}

void CurrentDbMapStore::ensureCategoryRecord(const QString& table, const QString& nameColumn,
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

std::vector<StoredMapRow> CurrentDbMapStore::readMapRows()
{
    std::unique_ptr<Recordset> rs =
        gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap"), 1, 3);
    std::vector<StoredMapRow> rows = storedRows(*rs);
    rs->Close();
    return rows;
}

std::vector<StoredMapRow> CurrentDbMapStore::readMapRows(const QStringList& keys)
{
    std::vector<StoredMapRow> rows;
    for (qsizetype from = 0; from < keys.size(); from += kKeysPerQuery) {
        const QStringList part = keys.mid(from, kKeysPerQuery);
        QStringList markers;
        QVariantList params;
        for (const QString& key : part) {
            markers << QStringLiteral("?");
            params << key;
        }
        std::unique_ptr<Recordset> rs = gCurrentDb().OpenRecordset(
            QStringLiteral("Select * From tblMap Where CtlName In (") + markers.join(QLatin1Char(','))
                + QStringLiteral(")"),
            1, 3, params);
        std::vector<StoredMapRow> read = storedRows(*rs);
        rs->Close();
        rows.insert(rows.end(), std::make_move_iterator(read.begin()),
                    std::make_move_iterator(read.end()));
    }
    return rows;
}

ChangeFeed* CurrentDbMapStore::changeFeed()
{
    if (!mFeed)
        mFeed = MakeChangeFeed(gCurrentDb().connectionName());
    return mFeed.get();
}
