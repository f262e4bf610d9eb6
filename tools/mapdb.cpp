// tolvarin-map DATABASE PICTURE [--scale METRES_PER_PIXEL]: makes a picture file the office's
// own map in a database (a file path or a server address); tolvarin-map DATABASE --builtin goes
// back to the built-in map. The icons keep their stored places either way.
#include "map/picturefile.h"
#include "store/connection.h"
#include "store/engines.h"
#include "store/mappicturestore.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "toolprint.h"

namespace {

// Returns 2, the code for wrong use, so that main can return the call itself; a missing database
// or a StoreError gives 1.
int usage()
{
    print(stderr, QStringLiteral("用法:tolvarin-map DATABASE PICTURE [--scale 每像素米数]\n"
                                 "      tolvarin-map DATABASE --builtin\n"
                                 "  DATABASE 是数据库文件的路径或数据库服务器地址 postgresql://...;\n"
                                 "  PICTURE 是 PNG、JPEG、TIFF(含 GeoTIFF)或 SVG 图片,存入数据库,每台电脑都显示它;\n"
                                 "  --scale 给出图片一个像素代表的米数(GeoTIFF 或 world 文件已注明时可省略);\n"
                                 "  --builtin 改回程序自带的地图。\n"
                                 "  地图上已放置的图标保持原来存储的位置(Left/Top)。"));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // 0 stands for no scale given, which is why an explicit value has to be above 0.
    double scale = 0;
    // The option may stand anywhere. For DATABASE PICTURE --scale 0.5, it is found at 2, scale
    // becomes 0.5, and removing two entries leaves the two positional arguments that the size
    // check expects.
    const qsizetype scaleAt = args.indexOf(QStringLiteral("--scale"));
    if (scaleAt >= 0) {
        bool ok = false;
        scale = scaleAt + 1 < args.size() ? args.at(scaleAt + 1).toDouble(&ok) : 0;
        if (!ok || !(scale > 0))
            return usage();
        args.remove(scaleAt, 2);
    }
    if (args.size() != 2 || args.at(0).isEmpty() || args.at(1).isEmpty())
        return usage();
    const QString database = args.at(0);
    const bool builtIn = args.at(1) == QLatin1String("--builtin");
    // A scale describes a picture, and going back to the built-in map has none.
    if (builtIn && scale > 0)
        return usage();
    if (!IsServerAddress(database) && !QFileInfo(database).isFile()) {
        print(stderr, QStringLiteral("tolvarin-map:数据库“%1”不存在。").arg(database));
        return 1;
    }
    try {
        const QString connection = OpenConnection(ConnectionStringFor(database));
        if (builtIn) {
            MapPictureStore::remove(connection);
            print(stdout, QStringLiteral("已改回程序自带的地图;图标保持原来存储的位置。"));
        } else {
            // The picture is read, given its scale and opened before the store is written, so an
            // exception in any of these steps leaves the stored map as it was.
            MapPictureInfo info = ReadPictureFile(args.at(1));
            SetPictureScale(&info, scale);
            QFile picture(args.at(1));
            // Thrown as a StoreError so that the handler below prints it and exits with 1, like a
            // failure of the store.
            if (!picture.open(QIODevice::ReadOnly))
                throw StoreError(QStringLiteral("图片“%1”无法打开:%2").arg(args.at(1), picture.errorString()));
            // Printed before the write, and print flushes, so the user sees this while the picture
            // is still being stored.
            print(stdout, QStringLiteral("更换地图:图标保持原来存储的位置(Left/Top),不随新图片移动。"));
            MapPictureStore::write(connection, info, &picture);
            // Looks at the resulting georeference and not at the option, so a scale that did not
            // come from --scale is shown too; 0 is reported as unknown.
            const QString scaleText = info.georeference.metresPerPixel > 0
                                          ? QStringLiteral("每像素 %1 米").arg(info.georeference.metresPerPixel)
                                          : QStringLiteral("比例尺未知");
            print(stdout, QStringLiteral("地图已更换为 %1(%2 × %3 像素,%4)。")
                              .arg(info.fileName).arg(info.width).arg(info.height).arg(scaleText));
        }
        CloseConnection(connection);
    } catch (const StoreError& e) {
        print(stderr, QStringLiteral("tolvarin-map:%1").arg(e.message()));
        return 1;
    }
    return 0;
}
