// Looking at a database file on a share, where the kernel does not tell of other machines'
// writes, from a thread of its own: SQLite's change counter on a read-only connection of its
// own, often while the file changes and less often when it has been still for a while. The
// follower is told only when the counter moved, so an idle copy neither wakes its event loop
// nor reads through its shared connection.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SharePoll {
public:
    // Milliseconds between looks: quick for a while after the counter last moved (another
    // desk at work, or this one: its own commits move it too), idle otherwise. The idle one
    // bounds how late a change made after a still spell is seen.
    static constexpr int kQuickMs = 20;
    static constexpr int kIdleMs = 80;
    static constexpr int kQuickForMs = 5000;

    // Looks at the file at path; runs moved on context's thread after each move (and once
    // more a look later, for a look of the follower that met the next writer's lock).
    // context owns the poll: it is stopped before context goes.
    SharePoll(const QString& path, QObject* context, std::function<void()> moved);
    ~SharePoll();
    SharePoll(const SharePoll&) = delete;
    SharePoll& operator=(const SharePoll&) = delete;

private:
    struct Look;
    void run();

    QByteArray mPath;
    QObject* mContext = nullptr; // outlives the thread: it owns this poll
    std::function<void()> mMoved;
    // Opened, and the counter read, before the constructor returns: a commit made just after
    // it is a move.
    std::unique_ptr<Look> mLook;
    qint64 mFirst = -1;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::thread mThread;
};
