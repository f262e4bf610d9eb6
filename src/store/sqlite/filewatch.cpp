// The kernel's notices of writes to a database file, turned into a few looks soon after.
#include "filewatch.h"

#include "sharepoll.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStorageInfo>
#include <QTimer>

#include <array>

namespace {

// After the last of a burst of notices: looks after these delays (milliseconds from the
// previous one), the later ones for a commit whose lock is let go just after its last write.
constexpr std::array<int, 4> kLooksMs = {1, 3, 10, 40};

bool gKernelNotices = true;

} // namespace

FileWatch::FileWatch(const QString& path, QObject* parent)
    : QObject(parent), mPath(QFileInfo(path).absoluteFilePath()), mLater(new QTimer(this))
{
    mLater->setSingleShot(true);
    connect(mLater, &QTimer::timeout, this, &FileWatch::step);
    const QFileInfo file(path);
    if (!file.exists())
        return;
    if (!gKernelNotices || onShare(path)) {
        pollShare();
        return;
    }
    mWatcher = new QFileSystemWatcher(this);
    // The journal is made and deleted beside the file; the deletion is the commit.
    const QStringList failed = mWatcher->addPaths({mPath, file.absolutePath()});
    if (failed.contains(mPath)) {
        // No inotify left (the user's limit of watches), say: polled as on a share.
        delete mWatcher;
        mWatcher = nullptr;
        pollShare();
        return;
    }
    connect(mWatcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::wake);
    connect(mWatcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::wake);
}

// Stopped here, before the object its notices go to is taken apart.
FileWatch::~FileWatch() = default;

void FileWatch::pollShare()
{
    // Its look came after the writer let go of the file: the commit is whole, one look will do.
    mPoll = std::make_unique<SharePoll>(mPath, this, [this] { emit written(); });
}

bool FileWatch::onShare(const QString& path)
{
    const QByteArray type = QStorageInfo(QFileInfo(path).absolutePath()).fileSystemType().toLower();
    static const char* const kShares[] = {"nfs", "nfs4", "cifs", "smb", "smb2", "smb3", "smbfs",
                                          "9p", "afs", "ceph", "glusterfs", "lustre", "davfs",
                                          "ncpfs", "coda"};
    for (const char* share : kShares) {
        if (type == share)
            return true;
    }
    return type.startsWith("fuse"); // sshfs and its kind: other machines write behind it
}

void FileWatch::setKernelNoticesForTesting(bool on)
{
    gKernelNotices = on;
}

void FileWatch::wake()
{
    // A file replaced (a copy renamed over it, say) is watched no more: its new self is.
    if (mWatcher && mWatcher->files().isEmpty() && QFileInfo::exists(mPath))
        mWatcher->addPath(mPath);
    // A commit writes many pages: the looks start after the last notice of the burst.
    mStep = 0;
    mLater->start(kLooksMs[0]);
}

void FileWatch::step()
{
    emit written();
    if (++mStep < int(kLooksMs.size()))
        mLater->start(kLooksMs[size_t(mStep)]);
}
