// The checks made on an Access file before libmdb is given it.
#include "accessprobe.h"

#include "store/storeerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a file descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有读取它的权限");
    case EIO:
        return QStringLiteral("读取时出现输入/输出错误(磁盘或网络可能有问题)");
    case ELOOP:
        return QStringLiteral("路径中的链接构成了循环");
    case ENAMETOOLONG:
        return QStringLiteral("路径太长");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString lockFileOf(const QString& path)
{
    // Jet keeps the users of "X.mdb" in "X.ldb" beside it while the database is open.
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ldb"));
}

bool lockFileHeld(const QString& path)
{
    const QString ldb = lockFileOf(path);
    if (!QFileInfo(ldb).isFile())
        return false;
    Fd lock{::open(QFile::encodeName(ldb).constData(), O_RDONLY | O_CLOEXEC)};
    // A lock file left behind by a program that ended holds no lock and means nothing.
    return lock.fd >= 0 && FileLockedByOthers(lock.fd);
}

} // namespace

bool FileLockedByOthers(int fd)
{
    struct flock record {};
    record.l_type = F_RDLCK;
    record.l_whence = SEEK_SET;
    record.l_start = 0;
    record.l_len = 0; // to the end and beyond: Jet locks bytes far past the end of the file
    if (::fcntl(fd, F_OFD_GETLK, &record) == 0 && record.l_type != F_UNLCK)
        return true;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd, LOCK_UN);
    return false;
}

AccessFileFacts ProbeAccessFile(const QString& path)
{
    if (path.trimmed().isEmpty())
        throw StoreError(QStringLiteral("没有给出 Access 文件的路径。"));
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir())
        throw StoreError(QStringLiteral("“%1”是一个文件夹,不是 Access 文件。").arg(shown));
    if (!info.exists())
        throw StoreError(QStringLiteral("找不到 Access 文件“%1”。").arg(shown));

    AccessFileFacts facts;
    facts.absolutePath = info.absoluteFilePath();
    Fd file{::open(QFile::encodeName(facts.absolutePath).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        throw StoreError(QStringLiteral("无法读取 Access 文件“%1”:%2。").arg(shown, systemReason(errno)));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        throw StoreError(QStringLiteral("“%1”不是一个普通文件,无法当作 Access 文件读取。").arg(shown));
    if (FileLockedByOthers(file.fd) || lockFileHeld(facts.absolutePath))
        throw StoreError(QStringLiteral("Access 文件“%1”正被其他程序锁定(可能正在 Access 中打开),"
                                        "请先关闭那个程序再转换。")
                             .arg(shown));
    facts.size = status.st_size;
    if (facts.size == 0)
        throw StoreError(QStringLiteral("“%1”是一个空文件(0 字节),不是 Access 数据库。").arg(shown));

    QByteArray head(32, '\0');
    const ssize_t got = ::pread(file.fd, head.data(), head.size(), 0);
    if (got < 0)
        throw StoreError(QStringLiteral("无法读取 Access 文件“%1”:%2。").arg(shown, systemReason(errno)));
    head.truncate(got);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        throw StoreError(QStringLiteral("“%1”已经是本程序使用的 SQLite 数据库,不需要转换。").arg(shown));
    const QByteArray mark = head.mid(4, 15);
    const int version = head.size() > 0x14 ? quint8(head.at(0x14)) : -1; // 0 Jet 3, 1 Jet 4, 2+ ACE
    if (mark == "Standard ACE DB" || (mark == "Standard Jet DB" && version > 1))
        throw StoreError(QStringLiteral("“%1”是 Access 2007 或更新版本的 .accdb 格式数据库,本程序只能转换 "
                                        "Access 97 至 2003(Jet 3、Jet 4)格式的 .mdb 文件。请先在 Access 中"
                                        "把它另存为“Access 2002-2003 数据库(*.mdb)”。")
                             .arg(shown));
    if (mark != "Standard Jet DB" || version < 0 || !head.startsWith(QByteArray("\0\1\0\0", 4)))
        throw StoreError(QStringLiteral("“%1”不是 Access 数据库(文件开头没有 Jet 数据库的标记)。").arg(shown));

    facts.jetVersion = version == 0 ? 3 : 4;
    facts.pageSize = facts.jetVersion == 3 ? 2048 : 4096;
    // The header, the free-page map and the catalogue's definition come first: fewer pages
    // than that, or a part page at the end, means the copy stopped short.
    if (facts.size % facts.pageSize != 0 || facts.size < 3 * facts.pageSize)
        throw StoreError(QStringLiteral("Access 文件“%1”不完整:%2 字节不是整页(每页 %3 字节),"
                                        "文件可能只复制了一部分或已损坏。")
                             .arg(shown)
                             .arg(facts.size)
                             .arg(facts.pageSize));
    return facts;
}
