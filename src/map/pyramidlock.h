// A pyramid of tiles in use by this desk: a shared lock on its file while it is open (another
// desk's trimming of the cache never removes a pyramid someone holds), its time marked as used.
#pragma once

#include <QString>

class PyramidLock {
public:
    // Locks the file at path as in use and marks it used now; nothing when it cannot be opened.
    explicit PyramidLock(const QString& path);
    ~PyramidLock();
    PyramidLock(const PyramidLock&) = delete;
    PyramidLock& operator=(const PyramidLock&) = delete;

    // Takes the file at path for removal: a handle holding it alone (until released) when no
    // desk holds it, -1 when one does or it is gone.
    static int takeForRemoval(const QString& path);
    static void release(int handle);

private:
    int mHandle = -1;
};
