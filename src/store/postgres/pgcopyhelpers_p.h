// Helper connections reading key ranges of one select ahead of the session, each range one
// binary COPY, in the snapshot the session's transaction exported.
#pragma once

#include <QByteArray>

#include "pqapi_p.h"
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class CopyRanges {
public:
    // The copy's data of one range as it came, in pieces of whole messages.
    using Pieces = std::vector<std::vector<char>>;

    // Opens up to helpers connections to the server and database like (the session's handle)
    // is on, as it is, each on a thread of its own, to read the ranges copies (COPY statements
    // in key order) in the snapshot named snapshot. A helper that cannot connect or take the
    // snapshot reads nothing.
    CopyRanges(PGconn* like, const QByteArray& snapshot, std::vector<QByteArray> copies, int helpers,
               int lockTimeoutMs);
    // Stops the helpers (a range being read is dropped) and waits for their threads.
    ~CopyRanges();
    CopyRanges(const CopyRanges&) = delete;
    CopyRanges& operator=(const CopyRanges&) = delete;

    int count() const { return int(mRanges.size()); }
    const QByteArray& copy(int range) const { return mRanges[size_t(range)].copy; }

    // The session's turn at range (taken in order, from the first): true when a helper read it
    // whole, its data then in *pieces; false when the session is to read it itself (no helper
    // took it, or the one that did could not read it). Waits while a helper is reading it.
    bool takeRead(int range, Pieces* pieces);

private:
    enum class State { Open, Taken, Read, Failed };
    struct Range {
        QByteArray copy;
        State state = State::Open;
        Pieces pieces;
    };
    void help(std::vector<QByteArray> keywords, std::vector<QByteArray> values);
    PGconn* connect(std::vector<QByteArray>& keywords, std::vector<QByteArray>& values);
    bool begin(PGconn* connection);
    bool read(PGconn* connection, Pieces* pieces, const QByteArray& copy);
    bool waitFor(PGconn* connection, bool writing) const;
    int claim();
    void stop();

    QByteArray mSnapshot;
    int mLockTimeoutMs;
    std::vector<Range> mRanges;
    std::vector<std::thread> mHelpers;
    int mWake = -1; // an event the helpers' waits end at when they are stopped
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mAt = 0; // the range the session is at
    int mHelperCount = 0;
    bool mStopped = false;
};
