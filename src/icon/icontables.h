// The tables every icon shares: array names and pictures, numbered and (pictures) counted.
// Not thread-safe: the icons live on the GUI thread.
#pragma once

#include <QPixmap>
#include <QString>
#include <cstdint>

namespace icontables {

// The number of an array name, added the first time it is seen (0 is the empty name).
std::uint16_t nameId(const QString& name);
const QString& nameOf(std::uint16_t id);

// A picture's number, held once more (0 for a null pixmap); the same pixmap has one number.
std::uint16_t holdPicture(const QPixmap& pixmap);
void holdPicture(std::uint16_t id);
// Lets go of one hold; the last one frees the number.
void releasePicture(std::uint16_t id);
// The number of the plain picture an icon shows before it is given one; held for good.
std::uint16_t defaultPictureId();
const QPixmap& picture(std::uint16_t id);

} // namespace icontables
