// Making a new database file beside its place and renaming it there once it is complete.
#include "newfile.h"

#include "storeerror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

// Builds a new database under a hidden temporary name in the target's own folder and gives it its
// real name only at the end, so a half-written file never stands under that name. The target is
// checked first, then a free temporary name is chosen, which also clears old leftovers. The filled
// file has to be synced before PutInPlace, which renames it and syncs only the folder. Until
// PutInPlace sets kept, the destructor deletes the file and its journal.
TemporaryFile::~TemporaryFile()
{
    if (!kept && !path.isEmpty()) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
}

int RemoveStaleStagingFiles(const QString& database)
{
    const QFileInfo info(database);
    const QString name = QRegularExpression::escape(info.fileName());
    if (name.isEmpty())
        return 0;
    // The staging file of the file itself, and that of the start-up conversion, whose own
    // staging name is ".NAME.converted" with a number when that was taken.
    const QRegularExpression own(QStringLiteral("^(\\.%1|\\.\\.%1\\.converted[0-9]*)"
                                                "\\.[0-9a-f]{8}\\.importing(-journal)?$")
                                     .arg(name));
    // Age separates leftovers from a file another run may still be writing: anything modified
    // within the last kStaleStagingSeconds stays.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStaleStagingSeconds);
    const QDir folder = info.absoluteDir();
    int removed = 0;
    // Hidden is needed because staging names start with a dot and would otherwise not be listed.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!own.match(entry.fileName()).hasMatch() || entry.lastModified().toUTC() > before)
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QString TemporaryPathBeside(const QString& target)
{
    RemoveStaleStagingFiles(target);
    const QFileInfo info(target);
    for (;;) {
        // The number is padded to eight hex digits, 0x1a2b becoming 00001a2b, because
        // RemoveStaleStagingFiles recognises exactly eight. A change to this name must be made in
        // its pattern too.
        const QString candidate = info.absoluteDir().filePath(
            QStringLiteral(".%1.%2.importing")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void SyncToDisk(const QString& path, bool folder)
{
    // A folder can be opened only for reading, yet syncing it is what makes a rename in it last.
    const int fd = ::open(QFile::encodeName(path).constData(), folder ? O_RDONLY | O_DIRECTORY : O_RDWR);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok && !folder) // some file systems cannot sync a folder; the rename has happened anyway
        throw StoreError(QStringLiteral("新数据库无法写入磁盘。"));
}

void CheckNewFileTarget(const QString& targetPath)
{
    if (targetPath.trimmed().isEmpty())
        throw StoreError(QStringLiteral("没有给出新数据库的路径。"));
    const QFileInfo info(targetPath);
    // exists() follows links and is false for one whose target is gone, so a dangling link needs
    // its own question.
    if (info.exists() || info.isSymLink())
        throw StoreError(QStringLiteral("“%1”已经存在,不会覆盖它。").arg(QDir::toNativeSeparators(targetPath)));
    if (!info.absoluteDir().exists())
        throw StoreError(QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(info.absolutePath())));
    CheckFolderWritable(info.absolutePath());
}

void CheckFolderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    // The owner's write bit is asked for as well, since root is told that even a folder of mode
    // 0555 is writable. A path that is no folder passes without an error.
    if (info.isDir() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)))
        throw StoreError(QStringLiteral("文件夹“%1”不能写入,无法在那里新建数据库。"
                                        "请选择一个可以写入的文件夹,或请管理员给予这个文件夹的写入权限。")
                             .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
}

void PutInPlace(TemporaryFile& temp, const QString& targetPath)
{
    if (!QFile::rename(temp.path, targetPath)) // never replaces a file that appeared meanwhile
        throw StoreError(QStringLiteral("无法把新数据库命名为“%1”(可能已有同名文件)。")
                             .arg(QDir::toNativeSeparators(targetPath)));
    // Set only once the rename has succeeded; after a failed one the destructor still removes the
    // temporary file.
    temp.kept = true;
    SyncToDisk(QFileInfo(targetPath).absolutePath(), true);
}
