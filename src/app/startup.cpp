// Locating "Data.mdb" (program folder, remembered path, prompt) and the fatal-start reaction.
#include "startup.h"

#include "lockwait.h"

#include "base/banner.h"
#include "base/modini.h"
#include "base/seams.h"
#include "store/currentdb.h"

#include <QFileInfo>

namespace {

// True only for an existing file: not for a folder, an empty path or one the system rejects.
bool fileExists(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

[[noreturn]] void openFailed(OpenFailure failure, const QString& why)
{
    if (failure == OpenFailure::Cancelled)
        EndProgram(0); // the user chose no database: nothing is said and nothing written
    // "DataBaseFilePath" stays, so the next start tries the same file again.
    WriteSetting(QStringLiteral("SqlUser"), QString());
    WriteSetting(QStringLiteral("SqlPSW"), QString());
    WriteSetting(QStringLiteral("SqlServer"), QString());
    MsgBox(QStringLiteral("无法打开数据库,程序将退出。\n\n") + why);
    EndProgram(1);
}

} // namespace

std::optional<QString> LocateDatabase()
{
    const QString candidate = AppFolder() + QStringLiteral("Data.mdb");
    if (fileExists(candidate))
        return candidate;

    QString path = ReadSetting(QStringLiteral("DataBaseFilePath"));
    if (!fileExists(path))
        path.clear();
    if (!path.isEmpty())
        return path;

    const QString prompt = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");
    const QString title = AppBannerTail() + QStringLiteral("-") + AppBanner();
    do {
        if (path.isEmpty())
            path = DefaultNetworkDatabasePath();
        path = dialogs().inputBox(prompt, title, path).trimmed();
        if (path.isEmpty())
            return std::nullopt;
    } while (!fileExists(path));

    WriteSetting(QStringLiteral("DataBaseFilePath"), path);
    return path;
}

void installStartup()
{
    setDatabaseLocator(&LocateDatabase);
    setOpenFailureHandler(&openFailed);
    installLockWaitIndicator();
}
