// Loading the map: the stored rows of tblMap, read as typed rows, placed in the order they were
// added, the toolbox icon handed on past every stored index, and the rows not placed named.
#include "boardstate.h"
#include "storedrow.h"

#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/changefeed.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>

using boardimpl::endQuietlyAtFirstFailure;

namespace {

float singleOrThrow(const QVariant& value)
{
    float f = 0.0f;
    if (!storedSingle(value, &f))
        throw ToolkitError("Type mismatch");
    return f;
}

QString textOrThrow(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        throw ToolkitError("Invalid use of Null");
    return value.toString();
}

// Rounds to the nearest whole number, halves to even, as a 16-bit signed value.
qint16 roundHalfEvenTo16(float value)
{
    // A whole number (the toolbox slot's geometry always is) rounds to itself.
    if (value >= -32768.0f && value <= 32767.0f && value == std::trunc(value))
        return qint16(value);
    // The mode is nearly always to-nearest already; switching it costs more than the rounding.
    const int saved = std::fegetround();
    if (saved != FE_TONEAREST)
        std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(double(value));
    if (saved != FE_TONEAREST)
        std::fesetround(saved);
    if (!(r >= -32768.0 && r <= 32767.0))
        throw ToolkitError("Overflow");
    return qint16(r);
}


// The steps of PlaceIcon, in their order, on element index of a: load(i) loads element i,
// stored() marks element index as showing its stored row (once its successor is loaded),
// caption() and geometry(g) give the stored caption and the stored Left, Top, Width, Height
// (g from 0 to 3), each converted when the step that sets it runs, so that a value that cannot
// be converted ends the routine at that step (they throw).
template <typename Load, typename Stored, typename Caption, typename Geometry>
void placeSteps(IconArray& a, int index, Load&& load, Stored&& stored, Caption&& caption,
                Geometry&& geometry)
{
    usrItem* current = a.Item(index);
    const qint16 oldWidth = roundHalfEvenTo16(current->Width());
    const qint16 oldHeight = roundHalfEvenTo16(current->Height());
    const qint16 oldLeft = roundHalfEvenTo16(current->Left());
    const qint16 oldTop = roundHalfEvenTo16(current->Top());
    const QString oldCaption = current->Text();

    if (index >= kMaxIndex)
        return; // 16-bit overflow
    usrItem* next = load(index + 1);
    stored();
    // The element that was the toolbox icon lies on the map from now on; its successor stands
    // on the toolbox.
    current->setOnMap(true);
    next->setOnMap(false);
    next->setPicture(current->Picture());
    current->setText(caption());
    current->setLeft(geometry(0));
    current->setTop(geometry(1));
    current->setWidth(geometry(2));
    current->setHeight(geometry(3));
    next->setText(oldCaption);
    next->setLeft(oldLeft);
    next->setTop(oldTop);
    next->setWidth(oldWidth);
    next->setHeight(oldHeight);
    next->ZOrder();
    next->setVisible(true);
}

} // namespace

void Board::LoadMap()
{
    d->skipped.clear();
    // Following starts before the rows are read, so that no change falls between the two.
    if (!d->follower) {
        if (ChangeFeed* feed = d->store->changeFeed()) {
            d->follower = std::make_unique<MapFollower>(*this, *d->store, *feed);
            feed->start();
        }
    }
    // The icons are filed in the layer's index once, when all are placed.
    const IconLayer::Batch batch(d->layer.get());
    // Stepped from the store's own statement into typed rows, nothing boxed on the way; of
    // each row only what placing it needs is kept, in the order the rows were added.
    struct Placement {
        int position;
        int index;
        float left, top, width, height;
        // The stored key where it is not the array name and the index in plain decimal (the
        // key a second row of it is named by): 1 + its place in spelledKeys; 0 for the others.
        std::uint32_t spelledKey;
        QString caption;
    };
    std::vector<Placement> placements;
    std::vector<QString> spelledKeys;
    const auto keep = [&](int position, int index, TypedMapRow& row, bool keepKey) {
        if (keepKey)
            spelledKeys.push_back(row.ctlName);
        placements.push_back({position, index, row.left, row.top, row.width, row.height,
                              keepKey ? std::uint32_t(spelledKeys.size()) : 0u,
                              std::move(row.itemName)});
    };

    d->store->readTypedMapRows([&](TypedMapRow& row) {
        const QString& key = row.ctlName;
        if (key.isEmpty())
            return;
        const bool readable = row.hasItemName && row.geometryRead;
        int position = -1;
        int index = -1;
        if (PlainMapKey(key, &position, &index)) {
            // The key names one category only, as every key the board writes does.
            if (index == 0)
                return; // left by dragging a shown template: kept, never placed
            if (index == kMaxIndex && readable) {
                // No successor to hand the toolbox icon to: never placed, never the toolbox.
                d->skipped.push_back({key, SkippedRow::Why::LastIndex, row.itemName});
            } else if (index > 0 && readable) {
                // Digits of a leading zero spell the index otherwise than the board does.
                const int digitsAt = int(Catalogue()[size_t(position)].arrayName.size());
                keep(position, index, row, key.at(digitsAt) == QLatin1Char('0'));
            } else {
                // One unreadable row must not stop the start; it is named afterwards.
                d->skipped.push_back({key, SkippedRow::Why::Unreadable, row.itemName});
            }
            return;
        }
        bool listed = false;
        for (const Category& category : Catalogue()) {
            if (!key.contains(category.arrayName))
                continue;
            QString remainder = key;
            remainder.remove(category.arrayName);
            index = IndexFromRemainder(remainder);
            if (index == 0)
                continue; // left by dragging a shown template: kept, never placed
            if (index > 0 && readable && index == kMaxIndex) {
                if (!listed)
                    d->skipped.push_back({key, SkippedRow::Why::LastIndex, row.itemName});
                listed = true;
            } else if (index > 0 && readable) {
                // (Were a key to name two categories, each would keep a copy of the row.)
                TypedMapRow copy = row;
                keep(category.position, index, copy, true);
            } else if (!listed) {
                d->skipped.push_back({key, SkippedRow::Why::Unreadable, row.itemName});
                listed = true;
            }
        }
    });

    // Placed in the order the rows were added, whatever their category: each icon comes to
    // the front in the same order as when it was placed, so icons that overlap stack as they
    // did before the restart.
    for (const Placement& p : placements) {
        if (iconRole(p.position, p.index) == IconRole::Stored) {
            // A second row of a key already placed: it stays in the table, named.
            const QString key = p.spelledKey
                                    ? spelledKeys[p.spelledKey - 1]
                                    : Catalogue()[size_t(p.position)].arrayName + QString::number(p.index);
            d->skipped.push_back({key, SkippedRow::Why::RepeatedKey, p.caption});
            continue;
        }
        const int toolbox = array(p.position).highest();
        if (p.index < toolbox) {
            // A row added after one of a higher index: its element stands hidden in the gap.
            showInGap(p.position, p.index, p.caption, p.left, p.top, p.width, p.height);
            continue;
        }
        if (p.index > toolbox)
            handOnToolbox(p.position, toolbox, p.index);
        placeStoredIcon(p.position, p.index, p.caption, p.left, p.top, p.width, p.height);
    }
}

void Board::showInGap(int categoryPosition, int index, const QString& caption, float left,
                      float top, float width, float height)
{
    endQuietlyAtFirstFailure([&] {
        usrItem* icon = array(categoryPosition).Item(index);
        icon->setText(caption);
        icon->setLeft(left);
        icon->setTop(top);
        icon->setWidth(width);
        icon->setHeight(height);
        icon->ZOrder();
        icon->setVisible(true);
        setIconRole(categoryPosition, index, IconRole::Stored);
    });
}

void Board::handOnToolbox(int categoryPosition, int from, int to)
{
    // Indexes no row names become loaded, hidden elements that are no map icons; the
    // toolbox icon moves up to the next stored index.
    endQuietlyAtFirstFailure([&] {
        IconArray& a = array(categoryPosition);
        usrItem* old = a.Item(from);
        usrItem* toolbox = nullptr;
        for (int i = from + 1; i <= to; ++i)
            toolbox = loadElement(categoryPosition, i);
        toolbox->setOnMap(false);
        toolbox->setPicture(old->Picture());
        toolbox->setText(old->Text());
        toolbox->setLeft(old->Left());
        toolbox->setTop(old->Top());
        toolbox->setWidth(old->Width());
        toolbox->setHeight(old->Height());
        toolbox->ZOrder();
        toolbox->setVisible(true);
        old->setVisible(false);
    });
}

void Board::PlaceIcon(int categoryPosition, int index, const QVariant& caption,
                      const QVariant& left, const QVariant& top, const QVariant& width,
                      const QVariant& height)
{
    endQuietlyAtFirstFailure([&] {
        const QVariant* geometry[] = {&left, &top, &width, &height};
        placeSteps(
            array(categoryPosition), index,
            [&](int i) { return loadElement(categoryPosition, i); },
            [&] { setIconRole(categoryPosition, index, IconRole::Stored); },
            [&] { return textOrThrow(caption); },
            [&](int g) { return singleOrThrow(*geometry[g]); });
    });
}

void Board::placeStoredIcon(int categoryPosition, int index, const QString& caption, float left,
                            float top, float width, float height)
{
    // LoadMap hands on readable rows only: no conversion can fail here.
    endQuietlyAtFirstFailure([&] {
        const float geometry[] = {left, top, width, height};
        placeSteps(
            array(categoryPosition), index,
            [&](int i) { return loadElement(categoryPosition, i); },
            [&] { setIconRole(categoryPosition, index, IconRole::Stored); },
            [&]() -> const QString& { return caption; },
            [&](int g) { return geometry[g]; });
    });
}

std::vector<Board::SkippedRow> Board::skippedRows() const { return d->skipped; }

QStringList Board::skippedKeys() const
{
    QStringList keys;
    for (const SkippedRow& row : d->skipped)
        keys << row.key;
    return keys;
}
