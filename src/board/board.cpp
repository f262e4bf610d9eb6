// The map board: builds the ten icon arrays, spawns toolbox icons, stores releases through
// its map store and rebuilds the map from the rows it reads.
#include "board.h"

#include "sqlitemapstore.h"

#include "base/artwork.h"
#include "base/seams.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/storeerror.h"

#include <QGraphicsScene>

#include <algorithm>
#include <cfloat>
#include <cfenv>
#include <cmath>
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

// The element index a key's remainder gives: decimal digits only, blanks around allowed.
// -1 when the remainder is no number at all or lies outside 0..32767.
int indexFromRemainder(const QString& remainder)
{
    const QString digits = remainder.trimmed();
    if (digits.isEmpty() || digits.size() > 10)
        return -1;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    const qint64 value = digits.toLongLong();
    return value <= kMaxIndex ? int(value) : -1;
}

// A stored value as a single-precision number; false when it has none or does not fit.
bool toSingle(const QVariant& value, float* out)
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

float singleOrThrow(const QVariant& value)
{
    float f = 0.0f;
    if (!toSingle(value, &f))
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
    QStringList skipped;
};

Board::Board(QGraphicsScene* scene, QObject* parent)
    : Board(scene, std::make_unique<SqliteMapStore>(), parent)
{
}

Board::Board(QGraphicsScene* scene, std::unique_ptr<MapStore> store, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->scene = scene;
    d->store = std::move(store);
    for (const Category& category : Catalogue()) {
        const int k = category.position;
        d->arrays[size_t(k)] = std::make_unique<IconArray>(category, scene);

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
    connect(item, &usrItem::MouseDown, this,
            [this, categoryPosition, index] { onMouseDown(categoryPosition, index); });
    connect(item, &usrItem::MouseUp, this,
            [this, categoryPosition, index] { onMouseUp(categoryPosition, index); });
    return item;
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
    });
}

void Board::onMouseDown(int categoryPosition, int index) { SpawnIcon(categoryPosition, index); }

void Board::onMouseUp(int categoryPosition, int index)
{
    // The event's own element: elements are never removed, so it is always there.
    const IconArray& a = array(categoryPosition);
    if (!a.exists(index))
        return;
    usrItem* icon = a.Item(index);
    const QString key = icon->Name() + QString::number(index);
    const QString caption = icon->Text();
    QString reason;
    try {
        SaveIconPosition(key, caption, icon->Top(), icon->Left(), icon->Height(), icon->Width());
        return;
    } catch (const StoreError& e) {
        reason = e.message();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // A release that could not be stored is said, with the store's reason.
    MsgBox(QStringLiteral("图标“%1”（%2）的位置未能保存：\n%3").arg(caption, key, reason));
    emit storeFailed(reason);
}

void Board::SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                             float left, float height, float width)
{
    // The row is stored, and its transaction over, before any record is ensured.
    d->store->upsertMapRow({ctlName, itemName, top, left, height, width});
    for (const Category& category : Catalogue()) {
        if (ctlName.contains(category.arrayName))
            EnsureCategoryRecord(category.displayName, category.bracketedNameColumn, itemName);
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
    const std::vector<StoredMapRow> stored = d->store->readMapRows();

    // The rows each category places: the element index and the stored row.
    struct Placement {
        int index;
        const StoredMapRow* row;
    };
    std::array<std::vector<Placement>, kCategoryCount> placements;

    for (const StoredMapRow& row : stored) {
        const QString& key = row.ctlName;
        if (key.isEmpty())
            continue;
        bool listed = false;
        for (const Category& category : Catalogue()) {
            if (!key.contains(category.arrayName))
                continue;
            QString remainder = key;
            remainder.remove(category.arrayName);
            const int index = indexFromRemainder(remainder);
            if (index == 0)
                continue; // left by dragging a shown template: kept, never placed
            float probe = 0.0f;
            const bool readable = index > 0 && !row.itemName.isNull()
                                  && toSingle(row.left, &probe) && toSingle(row.top, &probe)
                                  && toSingle(row.width, &probe) && toSingle(row.height, &probe);
            if (readable) {
                placements[size_t(category.position)].push_back({index, &row});
            } else if (!listed) {
                // One unreadable row must not stop the start; it is named afterwards.
                d->skipped.append(key);
                listed = true;
            }
        }
    }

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
            if (p.index <= placed)
                continue; // a second row of a key already placed
            const int toolbox = a.highest();
            if (p.index > toolbox)
                handOnToolbox(k, toolbox, p.index);
            const StoredMapRow& row = *p.row;
            PlaceIcon(k, p.index, row.itemName, row.left, row.top, row.width, row.height);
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
        IconArray& a = array(categoryPosition);
        usrItem* current = a.Item(index);
        const qint16 oldWidth = roundHalfEvenTo16(current->Width());
        const qint16 oldHeight = roundHalfEvenTo16(current->Height());
        const qint16 oldLeft = roundHalfEvenTo16(current->Left());
        const qint16 oldTop = roundHalfEvenTo16(current->Top());
        const QString oldCaption = current->Text();

        if (index >= kMaxIndex)
            return; // 16-bit overflow
        usrItem* next = loadElement(categoryPosition, index + 1);
        next->setPicture(current->Picture());
        current->setText(textOrThrow(caption));
        current->setLeft(singleOrThrow(left));
        current->setTop(singleOrThrow(top));
        current->setWidth(singleOrThrow(width));
        current->setHeight(singleOrThrow(height));
        next->setText(oldCaption);
        next->setLeft(oldLeft);
        next->setTop(oldTop);
        next->setWidth(oldWidth);
        next->setHeight(oldHeight);
        next->ZOrder();
        next->setVisible(true);
    });
}

QStringList Board::skippedKeys() const { return d->skipped; }
