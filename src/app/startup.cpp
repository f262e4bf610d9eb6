// Locating "Data.mdb" (program folder, remembered path or server address, prompt; the user's
// own database of an installed program), converting an Access file found there, and the
// fatal-start reaction.
#include "startup.h"

#include "accessconversion.h"
#include "lockwait.h"
#include "readonlydatabase.h"

#include "base/banner.h"
#include "base/modini.h"
#include "base/seams.h"
#include "store/access/accessimport.h"
#include "store/access/accessprobe.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/newfile.h"
#include "store/engines.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
        CheckAddress(*path);
        return true;
    } catch (const StoreError& e) {
        MsgBox(e.message());
        *path = ShownAddress(*path);
        return false;
    }
}

// The prompt's first default answer: a shared database on the file server for a portable
// copy, the user's own database for an installed one.
QString firstDefaultAnswer(bool installed)
{
    const QString own = installed ? UserDatabasePath() : QString();
    return own.isEmpty() ? DefaultNetworkDatabasePath() : own;
}

// Whether an answer names a place where a new database file could be made: an absolute file
// path, not a server address, at which nothing is yet.
bool namesNewFile(const QString& answer)
{
    if (answer.contains(QChar(0)) || IsServerAddress(answer) || !QDir::isAbsolutePath(answer))
        return false;
    const QFileInfo info(answer);
    return !info.fileName().isEmpty() && !info.exists() && !info.isSymLink();
}

// The outermost folder on the way to folder that is not there yet; empty when folder is.
QString firstMissingFolder(QString folder)
{
    QString missing;
    while (!QFileInfo::exists(folder)) {
        missing = folder;
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return missing;
}

// An empty database from the schema at path, with the folders it needs. Throws StoreError; a
// failure leaves none of the folders it made.
void createDatabase(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString made = firstMissingFolder(folder);
    try {
        if (!made.isEmpty() && !QDir().mkpath(folder))
            throw StoreError(QStringLiteral("无法建立文件夹“%1”。").arg(QDir::toNativeSeparators(folder)));
        CreateEmptyDatabase(path);
    } catch (const StoreError&) {
        if (!made.isEmpty())
            QDir(made).removeRecursively();
        throw;
    }
}

// The question before an empty database is made at path. Where a remembered database could
// not be reached, it says plainly that the new one replaces it.
QString creationQuestion(const QString& path, const QString& unreachable)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (unreachable.isEmpty())
        return QStringLiteral("还没有这个数据库文件:\n%1\n\n"
                              "是否在这个位置新建一个空的数据库?\n"
                              "新建以后程序就使用它,下次启动时不再询问。")
            .arg(shown);
    return QStringLiteral("还没有这个数据库文件:\n%1\n\n"
                          "注意:记住的数据库“%2”现在无法打开,它里面的数据(例如办公室共用的数据)并没有丢失。"
                          "新建的是一个空的数据库;新建以后程序只使用这个新数据库,"
                          "不再使用“%2”,即使它以后又能打开。\n\n"
                          "确定要新建空数据库并改用它吗?"
                          "(要等共享文件夹连上后再用原来的数据库,请选“否”。)")
        .arg(shown, QDir::toNativeSeparators(unreachable));
}

// An installed program's offer to create an empty database at an answer that names no file
// yet; true once it is made. 否, or a creation that fails (said in a message), gives false.
bool createdOnOffer(const QString& path, const QString& unreachable)
{
    if (!namesNewFile(path))
        return false;
    if (dialogs().msgBox(creationQuestion(path, unreachable), MsgButtons::YesNoQuestion) != MsgAnswer::Yes)
        return false;
    try {
        createDatabase(path);
    } catch (const StoreError& e) {
        MsgBox(e.message() + QStringLiteral("\n\n请输入另一个位置。"));
        return false;
    }
    return true;
}

// The prompt's text: the plain question, or, when the remembered database could not be
// reached, which one that is and that 确定 tries it again.
QString promptText(const QString& unreachable)
{
    if (unreachable.isEmpty())
        return QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");
    return QStringLiteral("记住的数据库现在无法打开:\n%1\n"
                          "它所在的共享文件夹可能没有连上,或文件被移走了。\n"
                          "请连上共享文件夹后按“确定”再试一次;要改用别的数据库,请输入它的位置。")
        .arg(QDir::toNativeSeparators(unreachable));
}

// An Access (Jet or ACE) database by its first bytes: the mark at byte 4.
bool isAccessFile(const QString& path)
{
    if (!fileExists(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // opening it says why it cannot be read
    const QByteArray mark = file.read(19).mid(4);
    return mark == "Standard Jet DB" || mark == "Standard ACE DB";
}

std::optional<QString> locateAndConvert()
{
    const std::optional<QString> path = LocateDatabase();
    if (!path)
        return path;
    if (IsServerAddress(*path))
        return path;
    // What an interrupted conversion or copy into this file left beside it goes now.
    RemoveStaleStagingFiles(*path);
    const QString database = ConvertAccessDatabase(*path);
    // Said once, now, rather than at the first change that cannot be stored.
    if (!isAccessFile(database) && !DatabaseFileWritable(database))
        MsgBox(ReadOnlyDatabaseNotice(database));
    return database;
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

// What LocateDatabase takes without asking: the program folder's "Data.mdb", else the
// remembered server address or file, when it is there.
std::optional<QString> foundWithoutAsking()
{
    const QString candidate = AppFolder() + QStringLiteral("Data.mdb");
    if (fileExists(candidate))
        return candidate;
    const QString remembered = ReadSetting(QStringLiteral("DataBaseFilePath"));
    // A server's address stands for itself: whether its server serves is learnt (and said)
    // when the connection opens.
    if (IsServerAddress(remembered))
        return remembered.trimmed();
    if (fileExists(remembered))
        return remembered;
    return std::nullopt;
}

} // namespace

std::optional<QString> LocateDatabase()
{
    if (const std::optional<QString> found = foundWithoutAsking())
        return found;

    const QString remembered = ReadSetting(QStringLiteral("DataBaseFilePath"));
    // Nothing at all at the remembered place (a share not mounted, say): that database is
    // offered again, and replaced only by an answer the user chooses.
    const QString unreachable = !remembered.trimmed().isEmpty() && !remembered.contains(QChar(0))
            && !QFileInfo(remembered).exists()
        ? remembered.trimmed()
        : QString();

    const QString prompt = promptText(unreachable);
    const QString title = AppBannerTail() + QStringLiteral("-") + AppBanner();
    // Installed, the program's folder cannot hold the database: the user's own may be made.
    const bool installed = !AppFolderWritable();
    QString path;
    for (;;) {
        if (path.isEmpty())
            path = unreachable.isEmpty() ? firstDefaultAnswer(installed) : unreachable;
        path = dialogs().inputBox(prompt, title, path).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        if (path == unreachable) {
            // Tried again: remembered already, so nothing is written; still missing, asked again
            // (never made anew there: an empty file in an unmounted share's place helps nobody).
            if (fileExists(path))
                return path;
            continue;
        }
        if (fileExists(path) || acceptServerAnswer(&path) || (installed && createdOnOffer(path, unreachable)))
            break;
    }

    WriteSetting(QStringLiteral("DataBaseFilePath"), path);
    return path;
}

QString LikelyDatabase()
{
    return foundWithoutAsking().value_or(QString());
}

void OpenLikelyDatabaseAhead()
{
    OpenConnectionAhead(LikelyDatabase());
}

QString UserDatabasePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("Data.mdb")));
}

QString ConvertAccessDatabase(const QString& path)
{
    if (!isAccessFile(path))
        return path;
    // A file the converter cannot read (a newer Access format, locked, cut short) is said at
    // once: a question whose 是 could only fail would help nobody.
    // The same for a damaged one, and for one where the converted file cannot be written.
    ProbeAccessFile(path);
    CheckAccessConversion(path);
    if (!DatabaseFileWritable(path))
        throw StoreError(ReadOnlyFolderConversionMessage(path));
    const AccessConversion conversion = OfferAccessConversion(path);
    if (conversion.outcome == AccessConversion::Outcome::Failed)
        throw StoreError(conversion.message);
    // 是: the converted database now has the file's name. 否: nothing was written, and opened
    // as it is the file fails as any Access file does.
    return path;
}

void installStartup()
{
    setDatabaseLocator(&locateAndConvert);
    setOpenFailureHandler(&openFailed);
    installLockWaitIndicator();
}
