// The desk lock: while a copy of the program works on a database file it holds a shared lock
// on one byte of the file that SQLite never locks, so that a restore can tell that other
// desks are at work (SQLite's own locks last only while a statement runs).
#pragma once

#include <QString>

class DeskLock {
public:
    // The byte locked: past SQLite's lock bytes (from 1 GiB, 512 bytes), which no page uses.
    static constexpr long long kDeskByte = 0x40000000LL + 0x1000;

    // Opens the file and takes the shared lock; held() says whether that worked. The file
    // stays open for the lock's whole life (closing another descriptor of it would drop
    // SQLite's own locks of this process).
    explicit DeskLock(const QString& databasePath);
    ~DeskLock();
    DeskLock(const DeskLock&) = delete;
    DeskLock& operator=(const DeskLock&) = delete;

    bool held() const { return mHeld; }
    QString path() const { return mPath; }

    // What keeps this desk from having the file to itself: another desk's lock, or one of
    // SQLite's locks held by another connection (a statement running), said in words naming
    // the lock; empty when the file is free. This desk's own lock is set aside for the look and
    // taken again after it.
    QString othersAtWork();

    // The one lock of the running program, on the shared database file (nullptr before
    // start-up takes it or on a server).
    static DeskLock* current();
    static void setCurrent(DeskLock* lock);

private:
    bool lock(short type);
    QString mPath;
    int mFd = -1;
    bool mHeld = false;
};
