// Making the printed map of the stored icons.
#include "storedmap.h"

#include "base/artwork.h"
#include "map/mapcache.h"
#include "map/picturefile.h"
#include "map/picturetiles.h"
#include "store/catalogue.h"

namespace {

// The map picture's twips per pixel at the 96 dots per inch it is drawn for.
constexpr double kTwipsPerPicturePixel = 15.0;

} // namespace

MapSheet StoredMapSheet(const QString& connectionName, const std::vector<IconPlace>& icons, const QString& title,
                        const QString& databaseName)
{
    MapSheet sheet;
    sheet.title = title;
    sheet.databaseName = databaseName;
    // The database's own picture, from this computer's tiles of it (made now when there are
    // none), or the built-in one.
    if (const std::optional<MapPictureInfo> own = MapPictureStore::readInfo(connectionName)) {
        sheet.picture = std::make_shared<TiledPicture>(PicturePyramid(connectionName, *own));
        sheet.metresPerTwip = own->georeference.metresPerPixel / kTwipsPerPicturePixel;
        sheet.northDegrees = NorthDegrees(own->georeference, QSize(own->width, own->height));
    } else {
        sheet.picture = std::make_shared<BuiltInPicture>(&CityMapPicture, QSize(kBuiltInWidth, kBuiltInHeight));
        sheet.metresPerTwip = kBuiltInMetresPerPixel / kTwipsPerPicturePixel;
    }
    const QSize size = sheet.picture->size();
    sheet.pictureBox = QRectF(0, 0, size.width() * kTwipsPerPicturePixel, size.height() * kTwipsPerPicturePixel);
    // The whole map: its picture and every building placed on it, also beyond the picture's
    // edge, as the board prints it.
    sheet.area = sheet.pictureBox;
    for (const IconPlace& icon : icons) {
        const QRectF box(icon.left - kMapOriginLeft, icon.top - kMapOriginTop, icon.width, icon.height);
        if (const Category* category = CategoryOfKey(icon.ctlName)) {
            sheet.icons.push_back(MapSheetIcon{category->position, box, icon.caption});
            sheet.area |= box;
        }
    }
    return sheet;
}
