// The map board: builds the ten icon arrays, spawns toolbox icons, stores releases through
// its map store and rebuilds the map from the rows it reads.
#include "board.h"

#include "currentdbmapstore.h"
#include "mapfollower.h"
#include "storedrow.h"

#include "base/artwork.h"
#include "base/seams.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/changefeed.h"
#include "store/storeerror.h"

#include <QGraphicsScene>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int kMaxIndex = 32767;
// Templates lie behind picMap, which the main window puts at z 0.
constexpr qreal kTemplateZ = -1.0;

Board* sBoard = nullptr;

// Icon creation and placement share one failure rule: they end at their first failing step,
// the steps already done stay done, and the failure is cleared and shown to no one. steps
// runs under that rule: a step fails by throwing (ToolkitError from the arrays and the
// conversions; any other std::exception is taken alike) and the rest is not run. Only for
// SpawnIcon, PlaceIcon and the toolbox hand-on; a store failure is never dropped so.
template <typename Steps>
void endQuietlyAtFirstFailure(Steps&& steps)
{
    try {
        steps();
    } catch (const std::exception&) {
        return; // the rule above: nothing to undo, nothing to show
    }
}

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

QString reasonOf(const std::exception& e)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&e))
        return store->message();
    return QString::fromUtf8(e.what());
}

// A category record that could not be ensured after the row was stored.
struct RecordNotEnsured {
    QString table;
    QString reason;
};

// A key as the board writes it: an array name followed by decimal digits and nothing else.
// Such a key contains no other array name (each begins with "usr", which the digits cannot
// hold, and none begins another), so it is the one category's and its digits are the rest:
// position and index are what testing every array name would give (index -1 when the digits
// are no index). False for any other key.
bool plainKey(const QString& key, int* position, int* index)
{
    for (const Category& category : Catalogue()) {
        // (The names differ by their fourth letter or later; the first test is the cheap one.)
        if (key.size() <= 3 || category.arrayName.at(3) != key.at(3)
            || !key.startsWith(category.arrayName))
            continue;
        const QStringView digits = QStringView(key).mid(category.arrayName.size());
        if (digits.isEmpty())
            return false;
        qint64 value = 0;
        for (QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            if (value <= kMaxIndex)
                value = value * 10 + (c.unicode() - '0');
        }
        *position = category.position;
        *index = digits.size() <= 10 && value <= kMaxIndex ? int(value) : -1;
        return true;
    }
    return false;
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

const std::array<TemplatePlace, 10>& TemplatePlaces()
{
    static const std::array<TemplatePlace, 10> places = {{
        {4560.0f, 960.0f, false},  // usrHotel
        {4560.0f, 1890.0f, false}, // usrFactory
        {4560.0f, 2685.0f, false}, // usrGov
        {4560.0f, 3495.0f, false}, // usrShool
        {4560.0f, 4305.0f, false}, // usrHospital
        {4560.0f, 5100.0f, false}, // usrBank
        {4560.0f, 5910.0f, false}, // usrPost
        {4560.0f, 6720.0f, false}, // usrHouse
        {4560.0f, 7560.0f, true},  // usrMine
        {4440.0f, 8520.0f, true},  // usrMarket
    }};
    return places;
}

Board* gBoard() { return sBoard; }
void setBoard(Board* board) { sBoard = board; }

struct Board::Impl {
    QGraphicsScene* scene = nullptr;
    std::unique_ptr<MapStore> store;
    std::array<std::unique_ptr<IconArray>, kCategoryCount> arrays;
    std::array<std::vector<IconRole>, kCategoryCount> roles;
    std::vector<SkippedRow> skipped;
    // The element pressed last, with its place before the drag.
    struct Press {
        int category = -1;
        int index = -1;
        float left = 0.0f;
        float top = 0.0f;
        bool inHand = false;
    } press;
    std::unique_ptr<MapFollower> follower; // goes before the store it reads
    // Goes first, letting go of every element at once before the arrays free them.
    std::unique_ptr<IconLayer> layer;
};

Board::Board(QGraphicsScene* scene, QObject* parent)
    : Board(scene, std::make_unique<CurrentDbMapStore>(), parent)
{
}

Board::Board(QGraphicsScene* scene, std::unique_ptr<MapStore> store, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->scene = scene;
    d->store = std::move(store);
    d->layer = std::make_unique<IconLayer>(scene);
    // One connection for every element of every array: the element says who it is.
    connect(d->layer.get(), &IconLayer::MouseDown, this, [this](usrItem* icon) {
        int k = 0, index = 0;
        if (elementOf(icon, &k, &index))
            onMouseDown(k, index);
    });
    connect(d->layer.get(), &IconLayer::MouseUp, this, [this](usrItem* icon) {
        int k = 0, index = 0;
        if (elementOf(icon, &k, &index))
            onMouseUp(k, index);
    });
    for (const Category& category : Catalogue()) {
        const int k = category.position;
        d->arrays[size_t(k)] = std::make_unique<IconArray>(category, d->layer.get());

        // The form data of the two design-time elements: the category's picture and name.
        usrItem::PropertyBag formData;
        formData.hasPicture = true;
        formData.picture = CategoryIcon(category.arrayName);
        formData.hasText = true;
        formData.text = category.displayName;

        const TemplatePlace& place = TemplatePlaces()[size_t(k)];
        usrItem* templ = loadElement(k, 0);
        templ->ReadProperties(formData);
        templ->setLeft(place.left);
        templ->setTop(place.top);
        templ->setZValue(kTemplateZ);
        templ->setVisible(place.shown);

        usrItem* toolbox = loadElement(k, 1);
        toolbox->ReadProperties(formData);
        toolbox->setLeft(0.0f);
        toolbox->setTop(float(category.toolboxTop));
        toolbox->ZOrder();
        toolbox->setVisible(true);
    }
}

Board::~Board()
{
    if (sBoard == this)
        sBoard = nullptr;
}

IconArray& Board::array(int categoryPosition) { return *d->arrays.at(size_t(categoryPosition)); }

IconArray* Board::arrayByName(const QString& arrayName)
{
    const Category* category = CategoryByArrayName(arrayName);
    return category ? d->arrays[size_t(category->position)].get() : nullptr;
}

IconLayer* Board::layer() const { return d->layer.get(); }

std::vector<usrItem*> Board::iconControls() const
{
    std::vector<usrItem*> controls;
    for (const auto& a : d->arrays) {
        for (int i = 0; i < a->upperBound(); ++i) {
            if (a->exists(i))
                controls.push_back(a->Item(i));
        }
    }
    return controls;
}

usrItem* Board::findIcon(const QString& arrayName, int index) const
{
    const Category* category = CategoryByArrayName(arrayName);
    if (!category)
        return nullptr;
    const IconArray& a = *d->arrays[size_t(category->position)];
    return a.exists(index) ? a.Item(index) : nullptr;
}

usrItem* Board::loadElement(int categoryPosition, int index)
{
    usrItem* item = d->arrays[size_t(categoryPosition)]->Load(index);
    std::vector<IconRole>& roles = d->roles[size_t(categoryPosition)];
    if (roles.size() <= size_t(index))
        roles.resize(size_t(index) + 1, IconRole::Spare);
    return item;
}

bool Board::elementOf(const usrItem* icon, int* categoryPosition, int* index) const
{
    const Category* category = CategoryByArrayName(icon->Name());
    if (!category)
        return false;
    const IconArray& a = *d->arrays[size_t(category->position)];
    if (!a.exists(icon->Index()) || a.Item(icon->Index()) != icon)
        return false; // not an element of this board
    *categoryPosition = category->position;
    *index = icon->Index();
    return true;
}

void Board::SpawnIcon(int categoryPosition, int index)
{
    endQuietlyAtFirstFailure([&] {
        IconArray& a = array(categoryPosition);
        if (index >= kMaxIndex)
            return; // 16-bit overflow: the highest index has no successor
        const int next = index + 1;
        usrItem* fresh = loadElement(categoryPosition, next);
        usrItem* pressed = a.Item(index);
        fresh->setPicture(pressed->Picture());
        pressed->setText(fresh->Text() + QString::number(next));
        fresh->setLeft(pressed->Left());
        fresh->setTop(pressed->Top());
        fresh->setWidth(pressed->Width());
        fresh->setHeight(pressed->Height());
        fresh->ZOrder();
        fresh->setVisible(true);
        setIconRole(categoryPosition, index, IconRole::Spawned);
    });
}

void Board::onMouseDown(int categoryPosition, int index)
{
    IconArray& a = array(categoryPosition);
    if (a.exists(index)) {
        usrItem* pressed = a.Item(index);
        d->press = {categoryPosition, index, pressed->Left(), pressed->Top(), true};
        // The toolbox icon of a full category cannot spawn; it must not be dragged away itself.
        if (index >= kMaxIndex && index == a.highest())
            pressed->setMoveStop(true);
    }
    SpawnIcon(categoryPosition, index);
}

void Board::onMouseUp(int categoryPosition, int index)
{
    const bool pressed = d->press.inHand && d->press.category == categoryPosition
                         && d->press.index == index;
    d->press.inHand = false;
    // The event's own element: elements are never removed, so it is always there.
    const IconArray& a = array(categoryPosition);
    if (a.exists(index)) {
        if (index == a.highest()) {
            // Still the toolbox icon at its release: it could not spawn, so every index of
            // the category is taken. It never leaves the toolbox and is never stored.
            if (index >= kMaxIndex)
                MsgBox(QStringLiteral("“%1”的图标序号已用到最后一个（%2），不能再放置新的%1图标。")
                           .arg(a.category().displayName)
                           .arg(kMaxIndex - 1));
        } else if (index == 0) {
            storeTemplate(categoryPosition);
        } else if (iconRole(categoryPosition, index) == IconRole::Stored) {
            storeMove(categoryPosition, index, pressed);
        } else {
            storeFirstRelease(categoryPosition, index);
        }
    }
    // Changes held back while the icon was in hand can be shown now.
    if (d->follower)
        d->follower->retryHeld();
}

void Board::storeTemplate(int categoryPosition)
{
    usrItem* icon = array(categoryPosition).Item(0);
    const QString key = icon->Name() + QStringLiteral("0");
    const QString caption = icon->Text();
    try {
        d->store->upsertMapRow({key, caption, icon->Top(), icon->Left(), icon->Height(), icon->Width()});
    } catch (const std::exception& e) {
        const QString reason = reasonOf(e);
        MsgBox(QStringLiteral("图标“%1”（%2）的位置未能保存：\n%3").arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    ensureRecordsSaying(key, caption);
}

void Board::storeFirstRelease(int categoryPosition, int index)
{
    IconArray& a = array(categoryPosition);
    usrItem* icon = a.Item(index);
    const Category& category = a.category();
    const QString caption = icon->Text();
    const float top = icon->Top();
    const float left = icon->Left();
    const float height = icon->Height();
    const float width = icon->Width();
    // Under another index the icon takes that index's caption, as a spawn there would give.
    const auto rowFor = [&](int i) {
        return MapRow{category.arrayName + QString::number(i),
                      i == index ? caption : category.displayName + QString::number(i + 1), top,
                      left, height, width};
    };
    const auto freeHere = [this, categoryPosition](int i) {
        return iconRole(categoryPosition, i) == IconRole::Spare;
    };

    int stored = -1;
    QString reason;
    try {
        stored = d->store->claimMapRow(index, kMaxIndex - 1, freeHere, rowFor);
    } catch (const std::exception& e) {
        reason = reasonOf(e);
    }
    if (stored < 0) {
        // Nothing was stored, so nothing may look stored: the icon leaves the map.
        icon->setVisible(false);
        setIconRole(categoryPosition, index, IconRole::Spare);
        if (reason.isEmpty()) {
            reason = QStringLiteral("“%1”的图标序号已全部被占用（最多 %2 个图标）。")
                         .arg(category.displayName)
                         .arg(kMaxIndex - 1);
        }
        MsgBox(QStringLiteral("图标“%1”（%2）未能保存，已从地图上取下：\n%3")
                   .arg(caption, rowFor(index).ctlName, reason));
        emit storeFailed(reason);
        return;
    }
    const MapRow row = rowFor(stored);
    if (stored == index)
        setIconRole(categoryPosition, index, IconRole::Stored);
    else
        renumberDropped(categoryPosition, index, stored, row);
    ensureRecordsSaying(row.ctlName, row.itemName);
}

void Board::renumberDropped(int categoryPosition, int from, int to, const MapRow& row)
{
    IconArray& a = array(categoryPosition);
    const int toolbox = a.highest();
    if (to > toolbox)
        handOnToolbox(categoryPosition, toolbox, to);
    if (to == a.highest())
        SpawnIcon(categoryPosition, to); // to becomes a map icon, to + 1 the toolbox icon
    endQuietlyAtFirstFailure([&] {
        usrItem* icon = a.Item(to);
        icon->setText(row.itemName);
        icon->setLeft(row.left);
        icon->setTop(row.top);
        icon->setWidth(row.width);
        icon->setHeight(row.height);
        icon->ZOrder();
        icon->setVisible(true);
        a.Item(a.highest())->ZOrder();
    });
    setIconRole(categoryPosition, to, IconRole::Stored);
    a.Item(from)->setVisible(false);
    setIconRole(categoryPosition, from, IconRole::Spare);
    // The other copy's icon under the key the dropped one gave up shows at once.
    if (d->follower)
        d->follower->followKeys({a.Name() + QString::number(from)});
}

void Board::storeMove(int categoryPosition, int index, bool pressed)
{
    IconArray& a = array(categoryPosition);
    usrItem* icon = a.Item(index);
    const QString key = a.Name() + QString::number(index);
    const QString caption = icon->Text();
    bool kept = false;
    try {
        kept = d->store->updateMapRow({key, caption, icon->Top(), icon->Left(), icon->Height(),
                                       icon->Width()});
    } catch (const std::exception& e) {
        const QString reason = reasonOf(e);
        // The store still has it where it was: it goes back there.
        if (pressed) {
            icon->setLeft(d->press.left);
            icon->setTop(d->press.top);
        }
        MsgBox(QStringLiteral("图标“%1”（%2）的新位置未能保存，已放回原处：\n%3")
                   .arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    if (!kept) {
        // Another copy deleted its row: the release must not bring it back.
        icon->setVisible(false);
        setIconRole(categoryPosition, index, IconRole::Spare);
        const QString reason = QStringLiteral("它已被其他用户从地图上删除。");
        MsgBox(QStringLiteral("图标“%1”（%2）的位置没有保存：%3").arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    ensureRecordsSaying(key, caption);
}

void Board::ensureRecordsSaying(const QString& ctlName, const QString& itemName)
{
    try {
        ensureRecordsOf(ctlName, itemName);
    } catch (const RecordNotEnsured& failure) {
        // The position is stored; only the record is missing, and the user is told just that.
        MsgBox(QStringLiteral("图标“%1”（%2）的位置已保存，但“%3”表中名为“%1”的记录未能保存：\n%4")
                   .arg(itemName, ctlName, failure.table, failure.reason));
        emit storeFailed(failure.reason);
    }
}

void Board::SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                             float left, float height, float width)
{
    // The row is stored, and its transaction over, before any record is ensured.
    d->store->upsertMapRow({ctlName, itemName, top, left, height, width});
    try {
        ensureRecordsOf(ctlName, itemName);
    } catch (const RecordNotEnsured& failure) {
        throw StoreError(failure.reason);
    }
}

void Board::ensureRecordsOf(const QString& ctlName, const QString& itemName)
{
    for (const Category& category : Catalogue()) {
        if (!ctlName.contains(category.arrayName))
            continue;
        try {
            EnsureCategoryRecord(category.displayName, category.bracketedNameColumn, itemName);
        } catch (const std::exception& e) {
            throw RecordNotEnsured{category.displayName, reasonOf(e)};
        }
    }
}

void Board::EnsureCategoryRecord(const QString& table, const QString& bracketedColumn,
                                 const QString& itemName)
{
    QString column = bracketedColumn;
    column.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    d->store->ensureCategoryRecord(table, column, itemName);
}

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
    // each row only what placing it needs is kept.
    struct Placement {
        int index;
        float left, top, width, height;
        // The stored key where it is not the array name and the index in plain decimal (the
        // key a second row of it is named by): 1 + its place in spelledKeys; 0 for the others.
        std::uint32_t spelledKey;
        QString caption;
    };
    std::array<std::vector<Placement>, kCategoryCount> placements;
    std::vector<QString> spelledKeys;
    const auto keep = [&](int position, int index, TypedMapRow& row, bool keepKey) {
        if (keepKey)
            spelledKeys.push_back(row.ctlName);
        placements[size_t(position)].push_back(
            {index, row.left, row.top, row.width, row.height,
             keepKey ? std::uint32_t(spelledKeys.size()) : 0u, std::move(row.itemName)});
    };

    d->store->readTypedMapRows([&](TypedMapRow& row) {
        const QString& key = row.ctlName;
        if (key.isEmpty())
            return;
        const bool readable = row.hasItemName && row.geometryRead;
        int position = -1;
        int index = -1;
        if (plainKey(key, &position, &index)) {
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
            index = indexFromRemainder(remainder);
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

    for (const Category& category : Catalogue()) {
        const int k = category.position;
        std::vector<Placement>& rows = placements[size_t(k)];
        // Increasing index order whatever order the store gave; of two rows of one key the
        // first stays first. Rows come in the order they were added, which is usually index
        // order already, and then need no sorting at all.
        const auto byIndex = [](const Placement& a, const Placement& b) { return a.index < b.index; };
        if (!std::is_sorted(rows.begin(), rows.end(), byIndex))
            std::stable_sort(rows.begin(), rows.end(), byIndex);
        IconArray& a = array(k);
        int placed = 0;
        for (const Placement& p : rows) {
            if (p.index <= placed) {
                // A second row of a key already placed: it stays in the table, named.
                const QString key = p.spelledKey ? spelledKeys[p.spelledKey - 1]
                                                 : category.arrayName + QString::number(p.index);
                d->skipped.push_back({key, SkippedRow::Why::RepeatedKey, p.caption});
                continue;
            }
            const int toolbox = a.highest();
            if (p.index > toolbox)
                handOnToolbox(k, toolbox, p.index);
            placeStoredIcon(k, p.index, p.caption, p.left, p.top, p.width, p.height);
            placed = p.index;
        }
    }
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

Board::IconRole Board::iconRole(int categoryPosition, int index) const
{
    const std::vector<IconRole>& roles = d->roles.at(size_t(categoryPosition));
    return index >= 0 && size_t(index) < roles.size() ? roles[size_t(index)] : IconRole::Spare;
}

void Board::setIconRole(int categoryPosition, int index, IconRole role)
{
    std::vector<IconRole>& roles = d->roles.at(size_t(categoryPosition));
    if (index < 0)
        return;
    if (roles.size() <= size_t(index))
        roles.resize(size_t(index) + 1, IconRole::Spare);
    roles[size_t(index)] = role;
}

bool Board::isInHand(int categoryPosition, int index) const
{
    return d->press.inHand && d->press.category == categoryPosition && d->press.index == index;
}

MapFollower* Board::follower() const { return d->follower.get(); }
