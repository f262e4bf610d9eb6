// Telling a database that cannot be written at start, and an Access file that cannot be
// converted where it lies.
#include "readonlydatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool markedWritable(const QFileInfo& info)
{
    // For root, a file with mode 0444 passes isWritable, but its owner-write bit is clear, so it
    // still counts as read-only. A missing file gives false.
    return info.isWritable() && (info.permissions() & QFileDevice::WriteOwner);
}

} // namespace

bool DatabaseFileWritable(const QString& path)
{
    const QFileInfo file(path);
    return markedWritable(file) && markedWritable(QFileInfo(file.absolutePath()));
}

QString ReadOnlyDatabaseNotice(const QString& path)
{
    const QFileInfo file(path);
    // The file is tested first, so it is the one named when both are read-only. A writable file
    // puts the blame on the folder untested, so call this only after DatabaseFileWritable has
    // returned false.
    const QString which = markedWritable(file) ? QStringLiteral("它所在的文件夹“%1”").arg(QDir::toNativeSeparators(file.absolutePath()))
                                               : QStringLiteral("这个文件");
    // Both values go into one arg call, so a %2 inside a path stays as text.
    return QStringLiteral("数据库“%1”只能读取,不能写入:%2是只读的。\n\n"
                          "地图和资料可以查看,但放置、移动图标和修改资料都不能保存。\n"
                          "要修改数据,请关闭程序,请管理员给予这个数据库文件和它所在文件夹的写入权限"
                          "(程序要在文件旁边写入临时的日志文件),然后重新启动程序。")
        .arg(QDir::toNativeSeparators(path), which);
}

QString ReadOnlyFolderConversionMessage(const QString& accessPath)
{
    const QFileInfo file(accessPath);
    return QStringLiteral("“%1”是 Access 格式的数据库,但它所在的文件夹“%2”不能写入,无法在这里转换:"
                          "转换要在它旁边写入新的数据库,并给原文件改名。原文件没有改动。\n\n"
                          "请管理员给予这个文件夹的写入权限,或把文件复制到可以写入的文件夹,"
                          "再用 tolvarin-import 转换,或在启动时输入复制后的位置。")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), QDir::toNativeSeparators(file.absolutePath()));
}
