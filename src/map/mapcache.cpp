// The desk's tiles of the office's map picture.
#include "mapcache.h"

#include "picturetiles.h"
#include "pyramidlock.h"

#include "store/storeerror.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// What a desk making tiles leaves beside the pyramids while it works.
const QStringList kWorkNames = {QStringLiteral(".copy-*"), QStringLiteral(".pyramid-*")};
// Left longer than this, they belong to a desk that stopped before it was done.
constexpr qint64 kWorkLeftSecs = 24 * 3600;

// The newest change within a file or folder: a folder being written to is in use.
QDateTime lastChange(const QFileInfo& entry)
{
    QDateTime newest = entry.lastModified();
    if (entry.isDir()) {
        QDirIterator it(entry.filePath(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            newest = std::max(newest, it.fileInfo().lastModified());
        }
    }
    return newest;
}

// Removes the pyramid at path unless a desk holds it.
bool removeUnheld(const QString& path)
{
    const int handle = PyramidLock::takeForRemoval(path);
    if (handle < 0)
        return false;
    const bool removed = QFile::remove(path);
    PyramidLock::release(handle);
    return removed;
}

} // namespace

QString PictureCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tolvarin/maps");
}

QString PyramidPath(const QString& stamp)
{
    // The stamp is the store's own (a UUID): it is a safe file name as it is.
    return PictureCacheFolder() + QLatin1Char('/') + stamp + QStringLiteral(".tif");
}

QString CopyStoredPicture(const QString& connectionName, const MapPictureInfo& info)
{
    const QString folder = PictureCacheFolder();
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("地图图块的文件夹“%1”无法建立。").arg(folder));
    const QString suffix = info.format == QLatin1String("SVG") ? QStringLiteral("svg") : QStringLiteral("picture");
    QTemporaryFile copy(folder + QStringLiteral("/.copy-XXXXXX.") + suffix);
    if (!copy.open())
        throw StoreError(QStringLiteral("地图图片无法存放到“%1”：%2").arg(folder, copy.errorString()));
    const bool read = MapPictureStore::readBytes(connectionName, &copy);
    if (!read)
        throw StoreError(QStringLiteral("数据库中的地图图片已被取下。"));
    if (!copy.flush())
        throw StoreError(QStringLiteral("地图图片无法存放到“%1”：%2").arg(folder, copy.errorString()));
    copy.setAutoRemove(false);
    return copy.fileName();
}

QString PicturePyramid(const QString& connectionName, const MapPictureInfo& info)
{
    const QString path = PyramidPath(info.stamp);
    if (QFileInfo::exists(path))
        return path;
    const QString copy = CopyStoredPicture(connectionName, info);
    try {
        MakePicturePyramid(copy, path);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
    QFile::remove(copy);
    return path;
}

QStringList TrimPictureCache(const QString& folder, const QString& keep, const PictureCacheBounds& bounds)
{
    QStringList removed;
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& work : dir.entryInfoList(kWorkNames, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (lastChange(work).secsTo(now) < kWorkLeftSecs)
            continue;
        if (work.isDir() ? QDir(work.filePath()).removeRecursively() : QFile::remove(work.filePath()))
            removed << work.fileName();
    }
    // The pyramids, the most recently used first, after the current one's room.
    const QFileInfoList pyramids = dir.entryInfoList({QStringLiteral("*.tif")}, QDir::Files, QDir::Time);
    const QString kept = keep.isEmpty() ? QString() : keep + QStringLiteral(".tif");
    qint64 bytes = 0;
    for (const QFileInfo& pyramid : pyramids) {
        if (pyramid.fileName() == kept)
            bytes += pyramid.size();
    }
    for (const QFileInfo& pyramid : pyramids) {
        if (pyramid.fileName() == kept)
            continue;
        const bool unused = pyramid.lastModified().daysTo(now) > bounds.unusedDays;
        if ((unused || bytes + pyramid.size() > bounds.mostBytes) && removeUnheld(pyramid.filePath())) {
            removed << pyramid.fileName();
            continue;
        }
        // Kept, or held by another desk: it takes its room either way.
        bytes += pyramid.size();
    }
    return removed;
}
