// A new database file made beside the place it is meant for and put there only when it is
// complete: its temporary name, removed unless kept, the writes forced to the disk, and the
// checks that the place is free.
#pragma once

#include <QString>

// The new file while it is being made: removed (with any journal) unless it was kept.
struct TemporaryFile {
    QString path;
    bool kept = false;
    ~TemporaryFile();
};

// A name that no file has, hidden, in the folder of target.
QString TemporaryPathBeside(const QString& target);

// Writes a file's data to the disk before it is renamed into place (throws StoreError when it
// cannot), or a folder's entries after (where the file system allows).
void SyncToDisk(const QString& path, bool folder);

// Throws StoreError, in Chinese, when targetPath is empty, is taken (a file, a folder or a
// link stands there) or its folder does not exist.
void CheckNewFileTarget(const QString& targetPath);

// Renames temp's file to targetPath, never replacing a file that appeared meanwhile, and keeps
// it. Throws StoreError when it cannot.
void PutInPlace(TemporaryFile& temp, const QString& targetPath);
