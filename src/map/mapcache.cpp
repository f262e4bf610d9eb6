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

QString PicturePyramid(const QString& connectionName, const MapPictureInfo& info)
{
    const QString folder = PictureCacheFolder();
    // The stamp is the store's own (a UUID): it is a safe file name as it is.
    const QString path = folder + QLatin1Char('/') + info.stamp + QStringLiteral(".tif");
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(folder))
        throw StoreError(QStringLiteral("地图图块的文件夹“%1”无法建立。").arg(folder));
    const QString suffix = info.format == QLatin1String("SVG") ? QStringLiteral("svg") : QStringLiteral("picture");
    QTemporaryFile copy(folder + QStringLiteral("/.copy-XXXXXX.") + suffix);
    if (!copy.open())
        throw StoreError(QStringLiteral("地图图片无法存放到“%1”：%2").arg(folder, copy.errorString()));
    if (!MapPictureStore::readBytes(connectionName, &copy))
        throw StoreError(QStringLiteral("数据库中的地图图片已被取下。"));
    copy.flush();
    MakePicturePyramid(copy.fileName(), path);
    return path;
}
