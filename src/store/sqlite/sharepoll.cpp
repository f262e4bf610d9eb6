// The share's poll thread: a connection of its own, reopened when the file is replaced.
#include "sharepoll.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

// A read-only connection of the thread's own, with the file's identity when it was opened.
struct SharePoll::Look {
    sqlite3* db = nullptr;
    sqlite3_stmt* version = nullptr;
    dev_t device = 0;
    ino_t inode = 0;

    ~Look() { close(); }

    void close()
    {
        sqlite3_finalize(version);
        sqlite3_close(db);
        version = nullptr;
        db = nullptr;
    }

    // The file at path is the one open: not gone, not replaced by another (renamed over it).
    bool current(const char* path) const
    {
        struct stat now {};
        return db && ::stat(path, &now) == 0 && now.st_dev == device && now.st_ino == inode;
    }

    bool open(const char* path)
    {
        close();
        struct stat file {};
        if (::stat(path, &file) != 0)
            return false;
        if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &version, nullptr) != SQLITE_OK) {
            close();
            return false;
        }
        device = file.st_dev;
        inode = file.st_ino;
        return true;
    }

    // The counter, or -1 when it could not be read now (a writer holds the file, say).
    qint64 counter()
    {
        qint64 value = -1;
        if (sqlite3_step(version) == SQLITE_ROW)
            value = sqlite3_column_int64(version, 0);
        sqlite3_reset(version);
        return value;
    }
};

SharePoll::SharePoll(const QString& path, QObject* context, std::function<void()> moved)
    : mPath(QFile::encodeName(path)), mContext(context), mMoved(std::move(moved)),
      mLook(std::make_unique<Look>())
{
    if (mLook->open(mPath.constData()))
        mFirst = mLook->counter();
    mThread = std::thread([this] { run(); });
}

SharePoll::~SharePoll()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

void SharePoll::run()
{
    using Clock = std::chrono::steady_clock;
    Look& look = *mLook;
    qint64 last = mFirst;
    bool opened = look.db != nullptr;
    bool followUp = false;
    Clock::time_point lastMove = Clock::now() - std::chrono::milliseconds(kQuickForMs);
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop) {
        const bool quick = followUp || Clock::now() - lastMove < std::chrono::milliseconds(kQuickForMs);
        mWake.wait_for(lock, std::chrono::milliseconds(quick ? kQuickMs : kIdleMs), [this] { return mStop; });
        if (mStop)
            break;
        lock.unlock();
        bool tell = followUp;
        followUp = false;
        bool moved = false;
        if (!look.current(mPath.constData())) {
            // Back after it was gone, or replaced: the follower looks at it again.
            last = -1;
            if (look.open(mPath.constData())) {
                moved = opened;
                opened = true;
            }
        }
        const qint64 counter = look.db ? look.counter() : -1;
        if (look.db && counter < 0) {
            lastMove = Clock::now(); // a writer holds the file: look again soon
        } else if (counter >= 0) {
            moved = moved || (last >= 0 && counter != last);
            last = counter;
        }
        if (moved) {
            lastMove = Clock::now();
            followUp = true;
            tell = true;
        }
        if (tell)
            QMetaObject::invokeMethod(mContext, mMoved, Qt::QueuedConnection);
        lock.lock();
    }
}
