// The storage seam's shared conversions: a stored value as a single-precision number, and
// typed rows made from the unconverted ones for an engine that reads no typed rows itself.
#include "mapstore.h"

#include "store/recordset.h"
#include "store/storeerror.h"

#include <cfloat>
#include <cmath>

bool storedSingle(const QVariant& value, float* out)
{
    // Tested before converting, because a null of a numeric type can convert to 0 and would pass
    // for a real position.
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const double d = value.toDouble(&ok);
    // The range is tested while the value is still a double, since narrowing one outside float's
    // range is undefined. 1e39 is refused, and out is left as it was.
    if (!ok || !std::isfinite(d) || std::fabs(d) > double(FLT_MAX))
        return false;
    *out = float(d);
    return true;
}

void MapStore::readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit)
{
    for (const StoredMapRow& s : readMapRows()) {
        TypedMapRow row;
        row.ctlName = s.ctlName;
        row.hasItemName = s.itemName.isValid() && !s.itemName.isNull();
        if (row.hasItemName)
            row.itemName = s.itemName.toString();
        // The chain stops at the first value that fails, leaving the later ones at 0, so the four
        // numbers count only when geometryRead is true.
        row.geometryRead = storedSingle(s.left, &row.left) && storedSingle(s.top, &row.top)
                           && storedSingle(s.width, &row.width)
                           && storedSingle(s.height, &row.height);
        // A row without readable geometry is handed on too; visit has to look at the flags. The
        // row is made anew on each pass, so visit may move its texts out.
        visit(row);
    }
}

std::vector<int> MapStore::claimMapRows(const QString& arrayName, const std::vector<MapRow>& rows,
                                       int first, int last, const std::function<bool(int)>& freeHere)
{
    std::vector<int> claimed;
    int next = first;
    for (const MapRow& row : rows) {
        // Passes over indexes used in this copy; claimMapRow then goes on from next past those
        // whose keys are already stored.
        while (next <= last && !freeHere(next))
            ++next;
        if (next > last)
            break;
        // The key depends on the index being tried, so the row is built for each candidate rather
        // than once beforehand.
        const int got = claimMapRow(next, last, freeHere, [&](int index) {
            MapRow keyed = row;
            keyed.ctlName = arrayName + QString::number(index);
            return keyed;
        });
        if (got < 0)
            break;
        claimed.push_back(got);
        // Continuing after the index got keeps the list rising and free of repeats. From 5, with 6
        // already stored, two rows get 5 and 7, and next becomes 8.
        next = got + 1;
    }
    // A caller tells success by comparing sizes, so a partial list is never returned.
    return claimed.size() == rows.size() ? claimed : std::vector<int>{};
}

namespace {
// Being noreturn lets the functions below that have a result type end in this call without a
// return statement.
[[noreturn]] void notKept()
{
    throw StoreError(QStringLiteral("这个存储不保存地图图标表。"));
}
} // namespace

// A store made for one use (a test's) keeps none of what the record forms and the finder ask.
MapStore::RenameResult MapStore::renameMapRows(const QString&, const QString&, const QString&) { notKept(); }
void MapStore::deleteMapRows(const QString&) { notKept(); }
bool MapStore::removeMapRow(qint64) { notKept(); }
void MapStore::restoreMapRow(qint64, const QVariantMap&) { notKept(); }
bool MapStore::rewriteMapRow(qint64, const QVariantMap&) { notKept(); }
QString MapStore::captionOfKey(const QString&) { notKept(); }
bool MapStore::captionInUse(const QString&) { notKept(); }
std::unique_ptr<Recordset> MapStore::openMapList() { notKept(); }
std::unique_ptr<Recordset> MapStore::openMapList(const QStringList&) { notKept(); }
