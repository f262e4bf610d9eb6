// Making the printed map of the stored icons.
#include "storedmap.h"

#include "base/artwork.h"
#include "store/catalogue.h"

namespace {

// The map picture's twips per pixel at the 96 dots per inch it is drawn for.
constexpr double kTwipsPerPicturePixel = 15.0;

} // namespace

MapSheet StoredMapSheet(const std::vector<IconPlace>& icons, const QString& title, const QString& databaseName)
{
    MapSheet sheet;
    sheet.title = title;
    sheet.databaseName = databaseName;
    sheet.mapPicture = CityMapPicture().toImage();
    sheet.pictureBox = QRectF(0, 0, sheet.mapPicture.width() * kTwipsPerPicturePixel,
                              sheet.mapPicture.height() * kTwipsPerPicturePixel);
    sheet.area = sheet.pictureBox;
    for (const IconPlace& icon : icons) {
        const QRectF box(icon.left - kMapOriginLeft, icon.top - kMapOriginTop, icon.width, icon.height);
        if (!box.intersects(sheet.area))
            continue;
        sheet.icons.push_back(MapSheetIcon{CategoryInKey(icon.ctlName)->position, box, icon.caption});
    }
    return sheet;
}
