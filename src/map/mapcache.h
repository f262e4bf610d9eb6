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
// Where the pyramid of the picture with this stamp is kept, made or not.
QString PyramidPath(const QString& stamp);
// A copy of the stored picture's file in the cache folder, to make its pyramid from; the
// caller removes it. Throws StoreError.
QString CopyStoredPicture(const QString& connectionName, const MapPictureInfo& info);

// How much of the cache the pyramids of pictures no longer shown may keep.
struct PictureCacheBounds {
    qint64 mostBytes = qint64(2) << 30;
    // A pyramid no desk opened for this long goes, whatever room is left.
    int unusedDays = 30;
};

// The bounds the settings file (default: DefaultSettingsFile(), with the system's settings
// behind it) sets: "MapCacheMegabytes" (MiB, 2048 unless set) and "MapCacheUnusedDays" (30
// unless set), each a whole number from 0; a key missing or not such a number keeps its default.
PictureCacheBounds PictureCacheBoundsFromSettings(const QString& settingsFile = QString());

// Removes from folder the pyramids of pictures no longer current: those no desk used for
// bounds.unusedDays, then the least recently used until the rest keeps within
// bounds.mostBytes; never the one of keep (a stamp), never one a running desk has open. Copies
// and half-made pyramids a desk left behind a day ago go too. Returns the names removed.
QStringList TrimPictureCache(const QString& folder, const QString& keep,
                             const PictureCacheBounds& bounds = PictureCacheBounds());
