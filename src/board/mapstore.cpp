// The storage seam's shared conversions: a stored value as a single-precision number, and
// typed rows made from the unconverted ones for an engine that reads no typed rows itself.
#include "mapstore.h"

#include "store/recordset.h"
#include "store/storeerror.h"

#include <cfloat>
#include <cmath>

bool storedSingle(const QVariant& value, float* out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const double d = value.toDouble(&ok);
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
        row.geometryRead = storedSingle(s.left, &row.left) && storedSingle(s.top, &row.top)
                           && storedSingle(s.width, &row.width)
                           && storedSingle(s.height, &row.height);
        visit(row);
    }
}

namespace {
[[noreturn]] void notKept()
{
    throw StoreError(QStringLiteral("这个存储不保存地图图标表。"));
}
} // namespace

// A store made for one use (a test's) keeps none of what the record forms and the finder ask.
MapStore::RenameResult MapStore::renameMapRows(const QString&, const QString&, const QString&) { notKept(); }
void MapStore::deleteMapRows(const QString&) { notKept(); }
QString MapStore::captionOfKey(const QString&) { notKept(); }
bool MapStore::captionInUse(const QString&) { notKept(); }
std::unique_ptr<Recordset> MapStore::openMapList() { notKept(); }
std::unique_ptr<Recordset> MapStore::openMapList(const QStringList&) { notKept(); }
