// The pictures the program carries, drawn by the project and embedded as resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QString>

// The city map, 940 x 660 pixels, as the build drew it from resources/citymap.svg: read the
// first time it is asked for, or taken from the reading a CityMapAhead started, once done.
QPixmap CityMapPicture();
// Where the city map draws its own scale bar (with its "1 公里") and north arrow (with its "北"),
// in its pixels: true at every zoom, as they grow and shrink with it.
inline constexpr QRect kCityMapOwnScaleBar{18, 634, 150, 16};
inline constexpr QRect kCityMapOwnNorthArrow{871, 4, 48, 65};
// Reads the city map on a thread of its own while start-up goes on (unpacking its pixels).
// Made after the application object, it goes before it, and waits for a reading not yet
// taken: none outlives the application.
class CityMapAhead {
public:
    CityMapAhead();
    ~CityMapAhead();
    CityMapAhead(const CityMapAhead&) = delete;
    CityMapAhead& operator=(const CityMapAhead&) = delete;
};
// A category's 32 x 32 icon, by its icon array name ("usrHotel" ...); a plain one when unknown.
QPixmap CategoryIcon(const QString& arrayName);
// The about box picture.
QPixmap AboutPicture();
// The finder's 16 x 16 item picture.
QPixmap FinderItemPicture();
// The program's own icon, the one its menu entry shows, in the sizes window frames and task
// bars draw it at (16 to 256 pixels).
QIcon ProgramIcon();
