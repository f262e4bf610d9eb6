// The board's storage on the shared connection: the upsert of a release's tblMap row, the
// claim of a new icon's key, the category record it names, the rows read back, and the feed.
#include "currentdbmapstore.h"

#include "store/changefeed.h"
#include "store/changehistory.h"
#include "store/currentdb.h"
#include "store/failuretext.h"
#include "store/recordset.h"
#include "store/rowstream.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <sqlite3.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <exception>
#include <memory>

namespace {

// Rows in the order they were added (their ID): the first row of a key is the one loading
// places, and an engine that moves a rewritten row (a server's) does not change the order.
const QString kSelectKey = QStringLiteral("Select * From tblMap Where CtlName=? Order By ID");

void setRowFields(Recordset& rs, const MapRow& row)
{
    rs.setField(QStringLiteral("CtlName"), row.ctlName);
    rs.setField(QStringLiteral("ItemName"), row.itemName);
    rs.setField(QStringLiteral("Top"), double(row.top));
    rs.setField(QStringLiteral("Left"), double(row.left));
    rs.setField(QStringLiteral("Height"), double(row.height));
    rs.setField(QStringLiteral("Width"), double(row.width));
}

// Whether the current row of a recordset over tblMap holds the caption and geometry of read,
// the geometry as the board reads it (single-precision).
bool holdsRead(Recordset& rs, const MapRow& read)
{
    const QVariant caption = rs.Fields(QStringLiteral("ItemName"));
    if (caption.isNull() || caption.toString() != read.itemName)
        return false;
    const auto same = [&rs](const char* column, float expected) {
        float stored = 0.0f;
        return storedSingle(rs.Fields(QLatin1String(column)), &stored) && stored == expected;
    };
    return same("Top", read.top) && same("Left", read.left) && same("Height", read.height)
           && same("Width", read.width);
}

// The caption of the first row the condition selects, as LookupValue reads it on the
// database given: empty when none; a null caption throws.
QString firstCaption(clsCurrentDb& db, const QString& condition, const QString& value)
{
    std::unique_ptr<Recordset> rs =
        db.OpenRecordset(QStringLiteral("Select [ItemName] From [tblMap] Where ") + condition, 1, 3, {value});
    QString caption;
    if (rs->RecordCount() != 0) {
        const QVariant stored = rs->Fields(0);
        if (stored.isNull()) {
            rs->Close();
            throw StoreError(QStringLiteral("tblMap 中 ItemName 的值为空,无法转换为文本。"));
        }
        caption = stored.toString();
    }
    rs->Close();
    return caption;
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

// The SQLite connection behind the shared connection; nullptr when it runs on another driver.
sqlite3* sqliteHandle(const QString& connectionName)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The value of a column of the current row. The statement is this thread's own and is
// stepped nowhere else, so the value can be read without the connection's lock, which every
// sqlite3_column_ call takes again.
sqlite3_value* columnValue(sqlite3_stmt* stmt, int i) { return sqlite3_column_value(stmt, i); }

QString valueText(sqlite3_value* value)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// Text into out, reusing out's own buffer where it can: a key is plain ASCII, and the one
// string a read keeps for the keys needs no allocation per row.
void assignText(sqlite3_value* value, QString* out)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    for (int i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            *out = QString::fromUtf8(bytes, size);
            return;
        }
    }
    out->resize(size);
    QChar* chars = out->data();
    for (int i = 0; i < size; ++i)
        chars[i] = QLatin1Char(bytes[i]);
}

// A value as the recordset would hold it: what the rare values that are neither numbers nor
// text are converted from, so that they read as they always did.
QVariant valueVariant(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(value)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(value));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        return valueText(value);
    }
}

// A value as text, or nothing (false) when it has none.
bool valueString(sqlite3_value* value, QString* out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_TEXT:
        assignText(value, out);
        return true;
    default:
        *out = valueVariant(value).toString();
        return true;
    }
}

bool valueSingle(sqlite3_value* value, float* out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        // As storedSingle reads a number.
        const double d = sqlite3_value_double(value);
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
            return false;
        *out = float(d);
        return true;
    }
    case SQLITE_NULL:
        return false;
    default:
        return storedSingle(valueVariant(value), out);
    }
}

// A geometry value of a streamed row as storedSingle reads it.
bool streamedSingle(const StreamedRow& row, int column, float* out)
{
    double d = 0;
    if (row.number(column, &d)) {
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
            return false;
        *out = float(d);
        return true;
    }
    return !row.isNull(column) && storedSingle(row.value(column), out);
}

// Finalizes the statement however the read ends, which also ends its read transaction.
struct Finalize {
    sqlite3_stmt* stmt = nullptr;
    ~Finalize() { sqlite3_finalize(stmt); }
};

} // namespace

CurrentDbMapStore::CurrentDbMapStore(SharedDatabase database)
    : mDatabase(std::move(database))
{
}

CurrentDbMapStore::~CurrentDbMapStore() = default;

void CurrentDbMapStore::upsertMapRow(const MapRow& row)
{
    clsCurrentDb& db = this->db();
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
    clsCurrentDb& db = this->db();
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

MapStore::MoveResult CurrentDbMapStore::moveMapRow(const MapRow& read, float top, float left,
                                                 const std::function<void()>& alongside)
{
    clsCurrentDb& db = this->db();
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(kSelectKey, 1, 3, {read.ctlName});
    if (rs->RecordCount() == 0) {
        rs->Close();
        return MoveResult::Gone;
    }
    if (!holdsRead(*rs, read)) {
        rs->Close();
        return MoveResult::Changed;
    }
    // Only the two columns change: the write-back sets those alone, and only where the row
    // still holds what was just read (a server's row changed since is refused, not
    // overwritten).
    rs->setField(QStringLiteral("Top"), double(top));
    rs->setField(QStringLiteral("Left"), double(left));
    rs->Update();
    std::exception_ptr alongsideFailed;
    if (alongside) {
        try {
            Transaction part(db.connectionName());
            alongside();
            part.commit();
        } catch (...) {
            alongsideFailed = std::current_exception();
        }
    }
    transaction.commit();
    rs->Close();
    if (alongsideFailed)
        std::rethrow_exception(alongsideFailed);
    return MoveResult::Moved;
}

void CurrentDbMapStore::ensureCategoryRecord(const QString& table, const QString& nameColumn,
                                          const QString& name)
{
    clsCurrentDb& db = this->db();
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

void CurrentDbMapStore::asOneChange(const std::function<void()>& body)
{
    const history::ChangeGroup group(db().connectionName());
    body();
}

std::vector<StoredMapRow> CurrentDbMapStore::readMapRows()
{
    std::unique_ptr<Recordset> rs =
        db().OpenRecordset(QStringLiteral("Select * From tblMap Order By ID"), 1, 3);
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
        std::unique_ptr<Recordset> rs = db().OpenRecordset(
            QStringLiteral("Select * From tblMap Where CtlName In (") + markers.join(QLatin1Char(','))
                + QStringLiteral(") Order By ID"),
            1, 3, params);
        std::vector<StoredMapRow> read = storedRows(*rs);
        rs->Close();
        rows.insert(rows.end(), std::make_move_iterator(read.begin()),
                    std::make_move_iterator(read.end()));
    }
    return rows;
}

MapStore::RenameResult CurrentDbMapStore::renameMapRows(const QString& ctlName, const QString& read,
                                                        const QString& itemName)
{
    // In the caller's transaction: on a file it holds the write lock from the look to the
    // commit; on a server the write-back of each row is refused where the row changed since.
    std::unique_ptr<Recordset> rs = db().OpenRecordset(kSelectKey, 1, 3, {ctlName});
    if (rs->RecordCount() == 0) {
        rs->Close();
        return RenameResult::Gone;
    }
    if (rs->Fields(QStringLiteral("ItemName")).toString() != read) {
        rs->Close();
        return RenameResult::Changed;
    }
    while (!rs->eof()) {
        rs->setField(QStringLiteral("ItemName"), itemName);
        rs->Update();
        rs->MoveNext();
    }
    rs->Close();
    return RenameResult::Renamed;
}

void CurrentDbMapStore::deleteMapRows(const QString& ctlName)
{
    db().ExeSql(QStringLiteral("delete from tblMap  Where  CtlName=?"), {ctlName});
}

QString CurrentDbMapStore::captionOfKey(const QString& ctlName)
{
    return firstCaption(db(), QStringLiteral("CtlName=?"), ctlName);
}

bool CurrentDbMapStore::captionInUse(const QString& itemName)
{
    return !firstCaption(db(), QStringLiteral("ItemName=?"), itemName).isEmpty();
}

std::unique_ptr<Recordset> CurrentDbMapStore::openMapList()
{
    // Its blanks are as they have always been.
    return db().OpenRecordset(QStringLiteral("Select ItemName  ,ctlName   from tblMap "), 1, 3);
}

std::unique_ptr<Recordset> CurrentDbMapStore::openMapList(const QStringList& keys)
{
    if (keys.size() > kKeysPerRead)
        throw StoreError(QStringLiteral("一次最多读取 %1 个图标的行。").arg(kKeysPerRead));
    QStringList markers;
    QVariantList params;
    for (const QString& key : keys) {
        markers << QStringLiteral("?");
        params << key;
    }
    return db().OpenRecordset(QStringLiteral("Select ItemName, CtlName From tblMap Where CtlName In (")
                                          + markers.join(QLatin1Char(',')) + QStringLiteral(")"),
                                      1, 3, params);
}

ChangeFeed* CurrentDbMapStore::changeFeed()
{
    if (!mFeed) {
        // The map is about to be followed: from now on every change is kept in the history.
        // A database that cannot take it (read-only, say) is worked on without.
        try {
            history::EnsureChangeHistory(db().connectionName());
        } catch (const StoreError&) {
        }
        mFeed = MakeChangeFeed(db().connectionName());
    }
    return mFeed.get();
}

void CurrentDbMapStore::readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit)
{
    sqlite3* db = sqliteHandle(this->db().connectionName());
    if (!db) {
        readStreamedMapRows(visit);
        return;
    }

    // The table's own order is its rowid, which ID is: no sorting.
    const QString statement = QStringLiteral("Select * From tblMap Order By rowid");
    Finalize read;
    if (sqlite3_prepare16_v2(db, statement.utf16(), -1, &read.stmt, nullptr) != SQLITE_OK) {
        throw StoreError(SqliteReadFailureMessage(sqlite3_extended_errcode(db),
                                                  QString(static_cast<const QChar*>(sqlite3_errmsg16(db))), statement));
    }

    // Columns are looked up once, by name, ignoring letter case as the recordset does.
    enum { Ctl, Item, Left, Top, Width, Height };
    static constexpr std::array<const char*, 6> kNames = {"CtlName", "ItemName", "Left", "Top",
                                                          "Width", "Height"};
    std::array<int, 6> column;
    column.fill(-1);
    const int count = sqlite3_column_count(read.stmt);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(read.stmt, i));
        for (size_t c = 0; c < kNames.size(); ++c) {
            if (column[c] < 0 && name.compare(QLatin1String(kNames[c]), Qt::CaseInsensitive) == 0)
                column[c] = i;
        }
    }

    TypedMapRow row;
    QString key; // one buffer for every row's key
    for (;;) {
        const int step = sqlite3_step(read.stmt);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            throw StoreError(SqliteReadFailureMessage(step, QString(static_cast<const QChar*>(sqlite3_errmsg16(db))),
                                                      statement));
        }
        for (size_t c = 0; c < kNames.size(); ++c) {
            if (column[c] < 0) // as the recordset says of a field it does not have
                throw StoreError(QStringLiteral("记录集中没有字段“%1”。").arg(QLatin1String(kNames[c])));
        }
        row.itemName = QString();
        if (!valueString(columnValue(read.stmt, column[Ctl]), &key))
            key.clear();
        row.ctlName.swap(key);
        row.hasItemName = valueString(columnValue(read.stmt, column[Item]), &row.itemName);
        row.geometryRead = valueSingle(columnValue(read.stmt, column[Left]), &row.left)
                           && valueSingle(columnValue(read.stmt, column[Top]), &row.top)
                           && valueSingle(columnValue(read.stmt, column[Width]), &row.width)
                           && valueSingle(columnValue(read.stmt, column[Height]), &row.height);
        visit(row);
        key.swap(row.ctlName);
    }
}

void CurrentDbMapStore::readStreamedMapRows(const std::function<void(TypedMapRow& row)>& visit)
{
    enum { Ctl, Item, Left, Top, Width, Height };
    static constexpr std::array<const char*, 6> kNames = {"CtlName", "ItemName", "Left", "Top",
                                                          "Width", "Height"};
    std::array<int, 6> column;
    column.fill(-1);
    TypedMapRow typed;
    QString key; // one buffer for every row's key
    StreamRows(
        db().connectionName(), QStringLiteral("Select * From tblMap"),
        [&column](const QStringList& names) {
            // Looked up once, by name, ignoring letter case as the recordset does.
            for (size_t c = 0; c < kNames.size(); ++c) {
                for (int i = 0; i < names.size() && column[c] < 0; ++i) {
                    if (names.at(i).compare(QLatin1String(kNames[c]), Qt::CaseInsensitive) == 0)
                        column[c] = i;
                }
            }
        },
        [&](const StreamedRow& row) {
            for (size_t c = 0; c < kNames.size(); ++c) {
                if (column[c] < 0) // as the recordset says of a field it does not have
                    throw StoreError(QStringLiteral("记录集中没有字段“%1”。").arg(QLatin1String(kNames[c])));
            }
            typed.itemName = QString();
            if (row.isNull(column[Ctl]))
                key.clear();
            else
                row.text(column[Ctl], &key);
            typed.ctlName.swap(key);
            typed.hasItemName = !row.isNull(column[Item]);
            if (typed.hasItemName)
                row.text(column[Item], &typed.itemName);
            typed.geometryRead = streamedSingle(row, column[Left], &typed.left)
                                 && streamedSingle(row, column[Top], &typed.top)
                                 && streamedSingle(row, column[Width], &typed.width)
                                 && streamedSingle(row, column[Height], &typed.height);
            visit(typed);
            key.swap(typed.ctlName);
        });
}
