// A file's presence at its path: one stat, cheap enough for every write and every look.
#include "filepresence.h"

#include <QFileInfo>

bool DatabaseFileGone(const QSqlDatabase& db)
{
    if (db.driverName() != QLatin1String("QSQLITE"))
        return false;
    const QString path = db.databaseName();
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:")))
        return false;
    return !QFileInfo::exists(path);
}

QString DatabaseFileGoneMessage(const QString& path)
{
    return QStringLiteral("数据库文件“%1”现在无法访问（它所在的文件夹被移走、改名或已卸载），"
                          "这次的更改没有保存。文件回来后程序会自动继续，请到时再做一次。")
        .arg(path);
}
