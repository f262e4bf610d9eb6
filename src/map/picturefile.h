// A picture file offered as the office's map: what it is (format, size) and where it lies in
// the world, read with GDAL (its own georeference, or a world file beside it) or, for SVG, Qt.
#pragma once

#include "store/mappicturestore.h"

#include <QSize>
#include <QString>

// The picture file at path as the store keeps it: file name, format, size and georeference
// (metresPerPixel when it can be worked out; 0 otherwise). Throws StoreError saying why a file
// cannot be a map (missing, unreadable, not a picture of the four formats, empty).
MapPictureInfo ReadPictureFile(const QString& path);

// metresPerPixel given by the user (> 0) replaces the one read from the file.
void SetPictureScale(MapPictureInfo* info, double metresPerPixel);

// The direction of true north on a picture of this size, degrees clockwise from its up (the
// picture's top edge), at its middle: from the transform's rotation terms and, in a projected
// coordinate system, the angle between its grid north and true north there. 0 when the
// picture says nothing of it.
double NorthDegrees(const MapGeoreference& georeference, QSize size);
