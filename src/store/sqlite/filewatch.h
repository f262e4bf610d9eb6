// Telling a database file's follower soon after another program may have committed to it: the
// kernel's notice of writes (inotify) where the file is on a local disk; on a share, where
// the kernel does not see other machines' writes, a poll on a thread of its own (SharePoll)
// that tells only when the file's change counter moved.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;
class SharePoll;

class FileWatch final : public QObject {
    Q_OBJECT
public:
    // Watches the database file at path and its folder (a commit ends as its journal goes).
    explicit FileWatch(const QString& path, QObject* parent = nullptr);
    ~FileWatch() override;

    // True when writes to the file are told: by the kernel (a local disk), or by the share's
    // poll. False only for a file that was not there to watch.
    bool watching() const { return mWatcher != nullptr || mPoll != nullptr; }

    // Whether a file at path lies on a network share (NFS, SMB/CIFS, a FUSE mount and the
    // like), where only polling sees other machines' writes.
    static bool onShare(const QString& path);

    // Off: every file is taken as on a share (for measuring and testing the share's poll).
    static void setKernelNoticesForTesting(bool on);

signals:
    // The file or its journal was written: a commit may have ended. Told a few times over the
    // next 60 milliseconds, since the writer still holds its lock for a moment after the last
    // write the kernel tells of.
    void written();

private:
    void wake();
    void step();
    void pollShare();

    QString mPath;
    QFileSystemWatcher* mWatcher = nullptr;
    QTimer* mLater = nullptr;
    int mStep = 0;
    std::unique_ptr<SharePoll> mPoll;
};
