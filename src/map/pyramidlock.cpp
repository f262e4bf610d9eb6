// Marking a pyramid in use, through the file locks every desk on this computer sees.
#include "pyramidlock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PyramidLock::PyramidLock(const QString& path)
{
    mHandle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (mHandle < 0)
        return;
    // Shared: any number of desks may read one pyramid; a trimming desk asks for it alone.
    ::flock(mHandle, LOCK_SH);
    // Its modification time says when a desk last used it (the least recently used go first).
    ::futimens(mHandle, nullptr);
}

PyramidLock::~PyramidLock()
{
    if (mHandle >= 0)
        ::close(mHandle);
}

int PyramidLock::takeForRemoval(const QString& path)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -1;
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle);
        return -1;
    }
    return handle;
}

void PyramidLock::release(int handle)
{
    if (handle >= 0)
        ::close(handle);
}
