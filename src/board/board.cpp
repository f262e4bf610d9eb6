// The map board: builds the ten icon arrays, spawns toolbox icons and stores releases
// through its map store. Loading the map is boardload.cpp's.
#include "boardstate.h"

#include "currentdbmapstore.h"

#include "base/artwork.h"
#include "icon/usritem.h"
#include "store/storeerror.h"

#include <QGraphicsScene>

#include <utility>

using boardimpl::endQuietlyAtFirstFailure;

namespace {

// Templates lie behind picMap, which the main window puts at z 0.
constexpr qreal kTemplateZ = -1.0;

Board* sBoard = nullptr;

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

} // namespace

const std::array<TemplatePlace, kCategoryCount>& TemplatePlaces()
{
    // One row per category in catalogue order; a row too few or too many does not build.
    static constexpr auto places = std::to_array<TemplatePlace>({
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
    });
    static_assert(std::tuple_size_v<decltype(places)> == kCategoryCount, "a template place for every category");
    return places;
}

Board* gBoard() { return sBoard; }
void setBoard(Board* board) { sBoard = board; }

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

        const TemplatePlace& place = TemplatePlaces().at(size_t(k));
        usrItem* templ = loadElement(k, 0);
        templ->ReadProperties(formData);
        templ->setLeft(place.left);
        templ->setTop(place.top);
        templ->setZValue(kTemplateZ);
        templ->setVisible(place.shown);

        usrItem* toolbox = loadElement(k, 1);
        // The toolbox stands still on the window while the map zooms and pans.
        toolbox->setOnMap(false);
        toolbox->ReadProperties(formData);
        toolbox->setLeft(0.0f);
        toolbox->setTop(float(category.toolboxTop));
        toolbox->ZOrder();
        toolbox->setVisible(true);
    }
}

MapStore& Board::mapStore() const
{
    return *d->store;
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
        fresh->setOnMap(false);
        usrItem* pressed = a.Item(index);
        fresh->setPicture(pressed->Picture());
        pressed->setText(fresh->Text() + QString::number(next));
        fresh->setLeft(pressed->Left());
        fresh->setTop(pressed->Top());
        fresh->setWidth(pressed->Width());
        fresh->setHeight(pressed->Height());
        fresh->ZOrder();
        fresh->setVisible(true);
        // From here the pressed icon lies on the map: where it is dropped is a place on the
        // map, whatever the zoom.
        pressed->setOnMap(true);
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
                emit message(QStringLiteral("“%1”的图标序号已用到最后一个（%2），不能再放置新的%1图标。")
                           .arg(a.category().displayName)
                           .arg(kMaxIndex - 1));
        } else {
            // A release's row and the record it ensures are one change, undone in one step.
            d->store->asOneChange([&] {
                if (index == 0)
                    storeTemplate(categoryPosition);
                else if (iconRole(categoryPosition, index) == IconRole::Stored)
                    storeMove(categoryPosition, index, pressed);
                else
                    storeFirstRelease(categoryPosition, index);
            });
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
        emit message(QStringLiteral("图标“%1”（%2）的位置未能保存：\n%3").arg(caption, key, reason));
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
        emit message(QStringLiteral("图标“%1”（%2）未能保存，已从地图上取下：\n%3")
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
        icon->setOnMap(true);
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
    // The row as this copy last read it: the icon before the drag (changes other copies made
    // meanwhile were held back). The release moves it only where the store still has that.
    const MapRow read{key, caption, pressed ? d->press.top : icon->Top(),
                      pressed ? d->press.left : icon->Left(), icon->Height(), icon->Width()};
    // The icon goes back to where it was before the drag, then shows its row as the store
    // now has it (another copy's change included), and the user is told why.
    const auto notMoved = [&](const QString& reason) {
        if (pressed) {
            icon->setLeft(d->press.left);
            icon->setTop(d->press.top);
        }
        if (d->follower)
            d->follower->followKeys({key});
        emit message(QStringLiteral("图标“%1”（%2）的新位置未能保存，已放回原处：\n%3")
                       .arg(caption, key, reason));
        emit storeFailed(reason);
    };
    MapStore::MoveResult result = MapStore::MoveResult::Moved;
    try {
        // The record is ensured in the move's own transaction: no other copy can rename the
        // row between the two and be undone by a record of the old name.
        result = d->store->moveMapRow(read, icon->Top(), icon->Left(),
                                      [&] { ensureRecordsOf(key, caption); });
    } catch (const RecordNotEnsured& failure) {
        sayRecordNotEnsured(key, caption, failure.table, failure.reason);
        return;
    } catch (const std::exception& e) {
        // The store still has it where it was: it goes back there.
        notMoved(reasonOf(e));
        return;
    }
    switch (result) {
    case MapStore::MoveResult::Moved:
        return;
    case MapStore::MoveResult::Changed:
        // Another copy moved or renamed it since this copy read it: that change stays, and
        // the icon shows the row as it now is.
        notMoved(QStringLiteral("在您拖动它的同时，其他用户改动了这个图标（位置或名称）。"
                                "现在显示的是已保存的位置和名称，需要时请再拖动一次。"));
        return;
    case MapStore::MoveResult::Gone: {
        // Another copy deleted its row: the release must not bring it back.
        icon->setVisible(false);
        setIconRole(categoryPosition, index, IconRole::Spare);
        const QString reason = QStringLiteral("它已被其他用户从地图上删除。");
        emit message(QStringLiteral("图标“%1”（%2）的位置没有保存：%3").arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    }
}

void Board::ensureRecordsSaying(const QString& ctlName, const QString& itemName)
{
    try {
        ensureRecordsOf(ctlName, itemName);
    } catch (const RecordNotEnsured& failure) {
        sayRecordNotEnsured(ctlName, itemName, failure.table, failure.reason);
    }
}

void Board::sayRecordNotEnsured(const QString& ctlName, const QString& itemName,
                                const QString& table, const QString& reason)
{
    // The position is stored; only the record is missing, and the user is told just that.
    emit message(QStringLiteral("图标“%1”（%2）的位置已保存，但“%3”表中名为“%1”的记录未能保存：\n%4")
                   .arg(itemName, ctlName, table, reason));
    emit storeFailed(reason);
}

void Board::SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                             float left, float height, float width)
{
    // The row is stored, and its transaction over, before any record is ensured; the two
    // are one change all the same.
    d->store->asOneChange([&] {
        d->store->upsertMapRow({ctlName, itemName, top, left, height, width});
        try {
            ensureRecordsOf(ctlName, itemName);
        } catch (const RecordNotEnsured& failure) {
            throw StoreError(failure.reason);
        }
    });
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
