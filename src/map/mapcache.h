// Where a desk keeps the tiles of the office's map picture: made once from the database's copy
// of the picture, in the user's cache folder, under the picture's stamp.
#pragma once

#include "store/mappicturestore.h"

#include <QString>

// The pyramid of the picture info describes (the picture the database on connectionName
// holds), made now when this desk has none for it yet. Throws StoreError.
QString PicturePyramid(const QString& connectionName, const MapPictureInfo& info);
// The folder the pyramids are kept in.
QString PictureCacheFolder();
