// Helper connections reading key ranges of a select ahead of the session: each connects as
// the session's connection did, takes the session's snapshot and copies the next range nobody
// has taken, a few ranges ahead of the one the session is at at most (what they hold is
// bounded), until none is left or it is stopped.
#include "pgcopyhelpers_p.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// What a helper holds before the session takes it is its ranges' data in pieces of this size.
constexpr size_t kPieceBytes = 256 * 1024;

struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
};

bool plainSnapshotName(const QByteArray& name)
{
    // The server names snapshots in hexadecimal digits and dashes; anything else is never
    // put into a statement.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '-';
    });
}

} // namespace

CopyRanges::CopyRanges(PGconn* like, const QByteArray& snapshot, std::vector<QByteArray> copies,
                       int helpers, int lockTimeoutMs)
    : mSnapshot(snapshot), mLockTimeoutMs(lockTimeoutMs)
{
    for (QByteArray& copy : copies)
        mRanges.push_back({std::move(copy), State::Open, {}});
    mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mWake < 0 || !plainSnapshotName(snapshot))
        return;
    // The options the session's connection was opened with, as libpq holds them (the
    // password among them: it stays in memory, as the session's does, and is wiped after).
    std::vector<QByteArray> keywords;
    std::vector<QByteArray> values;
    const QByteArray encoding = PQparameterStatus(like, "client_encoding");
    if (PQconninfoOption* options = PQconninfo(like)) {
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val || !*o->val || std::strcmp(o->keyword, "client_encoding") == 0)
                continue;
            keywords.emplace_back(o->keyword);
            values.emplace_back(o->val);
            if (o->val && std::strcmp(o->keyword, "password") == 0)
                std::memset(o->val, 0, std::strlen(o->val));
        }
        PQconninfoFree(options);
    }
    // Text in binary copies comes in the client's encoding: the session's.
    if (!encoding.isEmpty()) {
        keywords.emplace_back("client_encoding");
        values.emplace_back(encoding);
    }
    mHelperCount = helpers;
    for (int i = 0; i < helpers; ++i)
        mHelpers.emplace_back(&CopyRanges::help, this, keywords, values);
    for (QByteArray& v : values)
        v.fill('\0');
}

CopyRanges::~CopyRanges()
{
    stop();
    for (std::thread& helper : mHelpers)
        helper.join();
    if (mWake >= 0)
        close(mWake);
}

void CopyRanges::stop()
{
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStopped = true;
    }
    mChanged.notify_all();
    if (mWake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(mWake, &one, sizeof one);
    }
}

bool CopyRanges::takeRead(int range, Pieces* pieces)
{
    std::unique_lock<std::mutex> lock(mMutex);
    mAt = range;
    mChanged.notify_all(); // the helpers may look further ahead now
    Range& r = mRanges[size_t(range)];
    if (r.state == State::Open) {
        r.state = State::Taken;
        return false;
    }
    mChanged.wait(lock, [&r] { return r.state == State::Read || r.state == State::Failed; });
    if (r.state == State::Failed)
        return false;
    *pieces = std::move(r.pieces);
    r.pieces = {};
    return true;
}

int CopyRanges::claim()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        if (mStopped)
            return -1;
        // Ranges are taken in order: the first open one is the next.
        int open = mAt;
        while (open < count() && mRanges[size_t(open)].state != State::Open)
            ++open;
        if (open >= count())
            return -1;
        // Each helper at most one range ahead of the session besides the one it reads.
        if (open < mAt + 1 + 2 * mHelperCount) {
            mRanges[size_t(open)].state = State::Taken;
            return open;
        }
        mChanged.wait(lock);
    }
}

void CopyRanges::help(std::vector<QByteArray> keywords, std::vector<QByteArray> values)
{
    const std::unique_ptr<PGconn, Finish> connection(connect(keywords, values));
    if (!connection || !begin(connection.get()))
        return;
    for (;;) {
        const int range = claim();
        if (range < 0)
            return;
        Pieces pieces;
        const bool whole = read(connection.get(), &pieces, mRanges[size_t(range)].copy);
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            Range& r = mRanges[size_t(range)];
            r.state = whole ? State::Read : State::Failed;
            if (whole)
                r.pieces = std::move(pieces);
        }
        mChanged.notify_all();
        if (!whole)
            return; // the session reads it; this connection is not trusted any more
    }
}

PGconn* CopyRanges::connect(std::vector<QByteArray>& keywords, std::vector<QByteArray>& values)
{
    std::vector<const char*> k;
    std::vector<const char*> v;
    for (size_t i = 0; i < keywords.size(); ++i) {
        k.push_back(keywords[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    std::unique_ptr<PGconn, Finish> c(PQconnectStartParams(k.data(), v.data(), 0));
    for (QByteArray& value : values)
        value.fill('\0');
    if (!c || PQstatus(c.get()) == CONNECTION_BAD)
        return nullptr;
    // Polled, not waited for, so that a stop ends the wait at once.
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (polled != PGRES_POLLING_OK) {
        if (polled == PGRES_POLLING_FAILED || !waitFor(c.get(), polled == PGRES_POLLING_WRITING))
            return nullptr;
        polled = PQconnectPoll(c.get());
    }
    return c.release();
}

bool CopyRanges::begin(PGconn* connection)
{
    // A lock another program holds is waited for no longer than the session would wait.
    const QByteArray sql = "SET lock_timeout = " + QByteArray::number(mLockTimeoutMs)
                           + "; BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"
                             "; SET TRANSACTION SNAPSHOT '" + mSnapshot + "'";
    PGresult* r = PQexec(connection, sql.constData());
    const bool begun = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    return begun;
}

bool CopyRanges::read(PGconn* connection, Pieces* pieces, const QByteArray& copy)
{
    if (!PQsendQueryParams(connection, copy.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        return false;
    PGresult* started = PQgetResult(connection);
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    PQclear(started);
    if (!copying)
        return false;
    for (;;) {
        char* data = nullptr;
        const int size = PQgetCopyData(connection, &data, 1);
        if (size > 0) {
            if (pieces->empty() || pieces->back().size() + size_t(size) > pieces->back().capacity()) {
                pieces->emplace_back();
                pieces->back().reserve(std::max(kPieceBytes, size_t(size)));
            }
            pieces->back().insert(pieces->back().end(), data, data + size);
            PQfreemem(data);
        } else if (size == 0) {
            if (!waitFor(connection, false) || !PQconsumeInput(connection))
                return false;
        } else {
            break;
        }
    }
    bool whole = true;
    while (PGresult* ended = PQgetResult(connection)) {
        whole = whole && PQresultStatus(ended) == PGRES_COMMAND_OK;
        PQclear(ended);
    }
    return whole;
}

bool CopyRanges::waitFor(PGconn* connection, bool writing) const
{
    pollfd fds[2] = {{PQsocket(connection), short(writing ? POLLOUT : POLLIN), 0}, {mWake, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && !(fds[1].revents & POLLIN) && fds[0].revents;
    }
}
