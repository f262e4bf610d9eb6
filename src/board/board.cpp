// The map board: builds the ten icon arrays and keeps what each element is. Spawning is
// boardspawn.cpp's, storing a release boardstore.cpp's, loading the map boardload.cpp's.
#include "boardstate.h"


#include "base/artwork.h"
#include "icon/usritem.h"

#include <QGraphicsScene>

#include <utility>

namespace {

// Templates lie behind picMap, which the main window puts at z 0.
constexpr qreal kTemplateZ = -1.0;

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

Board::~Board() = default;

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
