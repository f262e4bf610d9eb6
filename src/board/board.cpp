// The map board: builds the ten icon arrays, spawns toolbox icons, stores releases and
// rebuilds the map from tblMap.
#include "board.h"

#include "base/artwork.h"
#include "base/seams.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QGraphicsScene>

#include <algorithm>
#include <cfloat>
#include <cfenv>
#include <cmath>

namespace {

constexpr int kMaxIndex = 32767;
// Templates lie behind picMap, which the main window puts at z 0.
constexpr qreal kTemplateZ = -1.0;

Board* sBoard = nullptr;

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
    std::array<std::unique_ptr<IconArray>, kCategoryCount> arrays;
    QStringList skipped;
};

Board::Board(QGraphicsScene* scene, QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->scene = scene;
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
    // Ends quietly at the first failing step; what was done stays done.
    try {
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
    } catch (const std::exception&) {
    }
}

void Board::onMouseDown(int categoryPosition, int index) { SpawnIcon(categoryPosition, index); }

void Board::onMouseUp(int categoryPosition, int index)
{
    usrItem* icon = nullptr;
    try {
        icon = array(categoryPosition).Item(index);
    } catch (const std::exception&) {
        return;
    }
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
    clsCurrentDb& db = gCurrentDb();
    {
        // The read and the write of the row in one transaction: no half-written row stays.
        Transaction transaction(db.connectionName());
        // The key is the program's own array name and digits; quoting it keeps any other
        // text from becoming part of the statement.
        std::unique_ptr<Recordset> rs = db.OpenRecordset(
            QStringLiteral("Select * From tblMap Where CtlName=") + QuotedLiteral(ctlName), 1, 3);
        if (rs->RecordCount() == 0)
            rs->AddNew();
        rs->setField(QStringLiteral("CtlName"), ctlName);
        rs->setField(QStringLiteral("ItemName"), itemName);
        rs->setField(QStringLiteral("Top"), double(top));
        rs->setField(QStringLiteral("Left"), double(left));
        rs->setField(QStringLiteral("Height"), double(height));
        rs->setField(QStringLiteral("Width"), double(width));
        rs->Update();
        transaction.commit();
        rs->Close();
    }
    for (const Category& category : Catalogue()) {
        if (ctlName.contains(category.arrayName))
            EnsureCategoryRecord(category.displayName, category.bracketedNameColumn, itemName);
    }
}

void Board::EnsureCategoryRecord(const QString& table, const QString& bracketedColumn,
                                 const QString& itemName)
{
    clsCurrentDb& db = gCurrentDb();
    QString column = bracketedColumn;
    column.remove(QLatin1Char('[')).remove(QLatin1Char(']'));

    // Every record of the name is rewritten, or one is added, all or nothing.
    Transaction transaction(db.connectionName());
    std::unique_ptr<Recordset> rs = db.OpenRecordset(
        QStringLiteral("Select * From [") + table + QStringLiteral("] Where ") + bracketedColumn
            + QStringLiteral("=?"),
        1, 3, {itemName});
    if (rs->RecordCount() != 0) {
        while (!rs->eof() && !rs->bof()) {
            rs->setField(column, itemName);
            rs->Update();
            rs->MoveNext();
        }
    } else {
        rs->AddNew();
        rs->setField(column, itemName);
        rs->Update();
    }
    transaction.commit();
    rs->Close();
}

void Board::LoadMap()
{
    d->skipped.clear();

    struct StoredRow {
        int index;
        QVariant caption, left, top, width, height;
    };
    std::array<std::vector<StoredRow>, kCategoryCount> rows;

    std::unique_ptr<Recordset> rs = gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap"), 1, 3);
    // Columns are looked up once; a missing one is read by name so the store says which.
    const auto ordinal = [&rs](const char* name) { return rs->fieldIndex(QLatin1String(name)); };
    const int ctlCol = ordinal("CtlName");
    const int itemCol = ordinal("ItemName");
    const int leftCol = ordinal("Left");
    const int topCol = ordinal("Top");
    const int widthCol = ordinal("Width");
    const int heightCol = ordinal("Height");
    const auto field = [&rs](int column, const char* name) {
        return column >= 0 ? rs->Fields(column) : rs->Fields(QLatin1String(name));
    };

    while (!rs->eof() && !rs->bof()) {
        const QVariant ctl = field(ctlCol, "CtlName");
        const QString key = ctl.isNull() ? QString() : ctl.toString();
        bool listed = false;
        if (!key.isEmpty()) {
            for (const Category& category : Catalogue()) {
                if (!key.contains(category.arrayName))
                    continue;
                QString remainder = key;
                remainder.remove(category.arrayName);
                const int index = indexFromRemainder(remainder);
                if (index == 0)
                    continue; // left by dragging a shown template: kept, never placed
                StoredRow row{index,
                              field(itemCol, "ItemName"),
                              field(leftCol, "Left"),
                              field(topCol, "Top"),
                              field(widthCol, "Width"),
                              field(heightCol, "Height")};
                float probe = 0.0f;
                const bool readable = index > 0 && !row.caption.isNull()
                                      && toSingle(row.left, &probe) && toSingle(row.top, &probe)
                                      && toSingle(row.width, &probe)
                                      && toSingle(row.height, &probe);
                if (readable) {
                    rows[size_t(category.position)].push_back(std::move(row));
                } else if (!listed) {
                    // One unreadable row must not stop the start; it is named afterwards.
                    d->skipped.append(key);
                    listed = true;
                }
            }
        }
        rs->MoveNext();
    }
    rs->Close();
    rs.reset();

    for (const Category& category : Catalogue()) {
        const int k = category.position;
        std::vector<StoredRow>& stored = rows[size_t(k)];
        // Increasing index order whatever order the store gave; of two rows of one key the
        // first stays first. Rows come in the order they were added, which is usually index
        // order already; moving their values about would then cost more than the placing.
        const auto byIndex = [](const StoredRow& a, const StoredRow& b) { return a.index < b.index; };
        if (!std::is_sorted(stored.begin(), stored.end(), byIndex))
            std::stable_sort(stored.begin(), stored.end(), byIndex);
        IconArray& a = array(k);
        int placed = 0;
        for (const StoredRow& row : stored) {
            if (row.index <= placed)
                continue; // a second row of a key already placed
            const int toolbox = a.highest();
            if (row.index > toolbox)
                handOnToolbox(k, toolbox, row.index);
            PlaceIcon(k, row.index, row.caption, row.left, row.top, row.width, row.height);
            placed = row.index;
        }
    }
}

void Board::handOnToolbox(int categoryPosition, int from, int to)
{
    // Indexes no row names become loaded, hidden elements that are no map icons; the
    // toolbox icon moves up to the next stored index.
    try {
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
    } catch (const std::exception&) {
    }
}

void Board::PlaceIcon(int categoryPosition, int index, const QVariant& caption,
                      const QVariant& left, const QVariant& top, const QVariant& width,
                      const QVariant& height)
{
    // Ends quietly at the first failing step; what was done stays done.
    try {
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
    } catch (const std::exception&) {
    }
}

QStringList Board::skippedKeys() const { return d->skipped; }
