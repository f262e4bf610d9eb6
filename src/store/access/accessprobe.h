// What the file system and a file's first bytes say about a would-be Access database before
// libmdb reads it: there, readable, not locked by another program, a Jet 3 or Jet 4 file made
// of whole pages. libmdb itself reads a truncated or foreign file without complaint.
#pragma once

#include <QString>

struct AccessFileFacts {
    QString absolutePath;
    int jetVersion = 0; // 3 or 4
    int pageSize = 0;   // 2048 (Jet 3) or 4096 (Jet 4)
    qint64 size = 0;
};

// Throws StoreError with a message in Chinese saying why the file cannot be read as an
// Access 97–2003 database. Opens the file read-only.
AccessFileFacts ProbeAccessFile(const QString& path);

// True when another open of the file (by another program, or elsewhere in this one) holds a
// lock that keeps readers out: an fcntl write lock on any byte, or an exclusive flock. Jet
// and the programs that share files with it take such locks while they write.
bool FileLockedByOthers(int fd);
