// The desk's tiles of the office's map picture.
#include "mapcache.h"

#include "picturetiles.h"

#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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
