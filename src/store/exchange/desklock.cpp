// The desk lock, an open-file-description lock on one byte of the database file.
#include "desklock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Not owned: whoever sets it keeps the lock alive, and the destructor clears it if that very lock
// goes away.
DeskLock* gCurrentDeskLock = nullptr;

// SQLite's lock bytes (os_unix.c): PENDING, RESERVED, then the 510 bytes of SHARED.
constexpr long long kPendingByte = 0x40000000LL;
constexpr long long kReservedByte = kPendingByte + 1;
// 510 bytes from here end the 512-byte lock area, well before kDeskByte, which lies 4096 bytes
// past kPendingByte.
constexpr long long kSharedFirst = kPendingByte + 2;
constexpr long long kSharedSize = 510;

struct flock lockRecord(short type, long long start, long long length)
{
    // Zeroed first because the open-file-description commands require l_pid to be 0.
    struct flock record {};
    record.l_type = type;
    record.l_whence = SEEK_SET;
    record.l_start = start;
    record.l_len = length;
    return record;
}

// The lock another holder has on the range that a write lock there would meet; F_UNLCK when
// none.
struct flock conflicting(int fd, long long start, long long length)
{
    // A write lock conflicts with both read and write locks, so asking for one finds either kind
    // of holder.
    struct flock record = lockRecord(F_WRLCK, start, length);
    if (::fcntl(fd, F_OFD_GETLK, &record) != 0)
        record.l_type = F_UNLCK;
    return record;
}

QString holder(const struct flock& record)
{
    // An open-file-description lock belongs to no process and is reported with l_pid -1, so a
    // process can be named only for the classic kind of lock.
    return record.l_pid > 0 ? QStringLiteral("进程 %1").arg(record.l_pid) : QStringLiteral("另一台电脑或另一个程序");
}

} // namespace

DeskLock::DeskLock(const QString& databasePath) : mPath(databasePath)
{
    // A read lock needs no more than read access, so a file that cannot be opened for writing can
    // still be locked. O_CLOEXEC keeps a started program from inheriting the descriptor and with
    // it the lock.
    mFd = ::open(QFile::encodeName(databasePath).constData(), O_RDWR | O_CLOEXEC);
    if (mFd < 0)
        mFd = ::open(QFile::encodeName(databasePath).constData(), O_RDONLY | O_CLOEXEC);
    mHeld = mFd >= 0 && lock(F_RDLCK);
}

DeskLock::~DeskLock()
{
    if (gCurrentDeskLock == this)
        gCurrentDeskLock = nullptr;
    if (mFd >= 0)
        ::close(mFd);
}

bool DeskLock::lock(short type)
{
    struct flock record = lockRecord(type, kDeskByte, 1);
    return ::fcntl(mFd, F_OFD_SETLK, &record) == 0;
}

QString DeskLock::othersAtWork()
{
    if (mFd < 0)
        return QStringLiteral("无法打开数据库文件查看它的锁。");
    const bool wasHeld = mHeld;
    if (wasHeld)
        lock(F_UNLCK);
    const struct flock desk = conflicting(mFd, kDeskByte, 1);
    const struct flock pending = conflicting(mFd, kPendingByte, 1);
    const struct flock reserved = conflicting(mFd, kReservedByte, 1);
    const struct flock shared = conflicting(mFd, kSharedFirst, kSharedSize);
    // mHeld takes the result of locking again, so held() can change through this call.
    if (wasHeld)
        mHeld = lock(F_RDLCK);
    // The desk lock is told first, since a desk at work may hold SQLite locks as well. A writer
    // also holds the shared lock, so the write locks are looked at before that one.
    if (desk.l_type != F_UNLCK)
        return QStringLiteral("另一份程序正在使用这个数据库（%1 持有文件的桌面锁，第 %2 字节）。")
            .arg(holder(desk)).arg(kDeskByte);
    if (pending.l_type != F_UNLCK || reserved.l_type != F_UNLCK)
        return QStringLiteral("另一个连接正在写这个数据库（%1 持有 SQLite 的写锁）。")
            .arg(holder(pending.l_type != F_UNLCK ? pending : reserved));
    if (shared.l_type != F_UNLCK)
        return QStringLiteral("另一个连接正在读这个数据库（%1 持有 SQLite 的共享锁）。").arg(holder(shared));
    return {};
}

DeskLock* DeskLock::current()
{
    return gCurrentDeskLock;
}

void DeskLock::setCurrent(DeskLock* lock)
{
    gCurrentDeskLock = lock;
}
