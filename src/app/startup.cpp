// Locating "Data.mdb" (program folder, remembered path or server address, prompt) and the
// fatal-start reaction.
#include "startup.h"

#include "base/banner.h"
#include "base/modini.h"
#include "base/seams.h"
#include "store/currentdb.h"
#include "store/pgconnection.h"
#include "store/storeerror.h"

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

// A server's address typed at the prompt is taken when libpq can read it and it holds no
// password (which must never reach the settings file); otherwise the user is told why and
// asked again, the address shown with any password masked.
bool acceptServerAnswer(QString* path)
{
    if (!IsServerAddress(*path))
        return false;
    try {
        CheckServerAddress(*path);
        return true;
    } catch (const StoreError& e) {
        MsgBox(e.message());
        *path = ShownServerAddress(*path);
        return false;
    }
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
    // A server's address stands for itself: whether its server serves is learnt (and said)
    // when the connection opens.
    if (IsServerAddress(path))
        return path.trimmed();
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
    } while (!fileExists(path) && !acceptServerAnswer(&path));

    WriteSetting(QStringLiteral("DataBaseFilePath"), path);
    return path;
}

void installStartup()
{
    setDatabaseLocator(&LocateDatabase);
    setOpenFailureHandler(&openFailed);
}
