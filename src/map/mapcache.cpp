// The desk's tiles of the office's map picture.
#include "mapcache.h"

#include "picturetiles.h"
#include "pyramidlock.h"

#include "base/modini.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

// What a desk making tiles leaves beside the pyramids while it works.
const QStringList kWorkNames = {QStringLiteral(".copy-*"), QStringLiteral(".pyramid-*")};
// Left longer than this, they belong to a desk that stopped before it was done.
constexpr qint64 kWorkLeftSecs = 24 * 3600;

// Seconds since the file or folder at path was last changed, newest change within a folder (one
// being written to is in use). Plain file times: a local time per look would read the zone
// file each time, over a thousand times in one sweep of a full cache.
qint64 secondsUnchanged(const std::filesystem::path& path, bool isDir)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_time_type newest = fs::last_write_time(path, error);
    if (isDir) {
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            newest = std::max(newest, it->last_write_time(error));
    }
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - newest).count();
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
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

PictureCacheBounds PictureCacheBoundsFromSettings(const QString& settingsFile)
{
    PictureCacheBounds bounds;
    // A whole number from 0 up to most, or -1.
    const auto wholeNumber = [&settingsFile](const QString& key, qint64 most) {
        bool ok = false;
        const qint64 value = ReadSetting(key, settingsFile).trimmed().toLongLong(&ok);
        return ok && value >= 0 && value <= most ? value : qint64(-1);
    };
    // (At most what the arithmetic in bytes and seconds holds with room to spare.)
    if (const qint64 megabytes = wholeNumber(QStringLiteral("MapCacheMegabytes"), qint64(1) << 40); megabytes >= 0)
        bounds.mostBytes = megabytes << 20;
    if (const qint64 days = wholeNumber(QStringLiteral("MapCacheUnusedDays"), 1000000); days >= 0)
        bounds.unusedDays = int(days);
    return bounds;
}

QStringList TrimPictureCache(const QString& folder, const QString& keep, const PictureCacheBounds& bounds)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QFileInfo& work : dir.entryInfoList(kWorkNames, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (secondsUnchanged(fsPath(work.filePath()), work.isDir()) < kWorkLeftSecs)
            continue;
        if (work.isDir() ? QDir(work.filePath()).removeRecursively() : QFile::remove(work.filePath()))
            removed << work.fileName();
    }
    // The pyramids, the most recently used first, after the current one's room.
    struct Pyramid {
        QString name;
        qint64 bytes;
        qint64 unchanged;
    };
    std::vector<Pyramid> pyramids;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.tif")}, QDir::Files, QDir::Unsorted))
        pyramids.push_back({file.fileName(), file.size(), secondsUnchanged(fsPath(file.filePath()), false)});
    std::stable_sort(pyramids.begin(), pyramids.end(),
                     [](const Pyramid& a, const Pyramid& b) { return a.unchanged < b.unchanged; });
    const QString kept = keep.isEmpty() ? QString() : keep + QStringLiteral(".tif");
    qint64 bytes = 0;
    for (const Pyramid& pyramid : pyramids) {
        if (pyramid.name == kept)
            bytes += pyramid.bytes;
    }
    const qint64 unusedSecs = qint64(bounds.unusedDays) * 86400;
    for (const Pyramid& pyramid : pyramids) {
        if (pyramid.name == kept)
            continue;
        const bool unused = pyramid.unchanged > unusedSecs;
        if ((unused || bytes + pyramid.bytes > bounds.mostBytes) && removeUnheld(dir.filePath(pyramid.name))) {
            removed << pyramid.name;
            continue;
        }
        // Kept, or held by another desk: it takes its room either way.
        bytes += pyramid.bytes;
    }
    return removed;
}
