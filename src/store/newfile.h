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

// A name that no file has, hidden, in the folder of target: ".NAME.XXXXXXXX.importing" (eight
// hexadecimal digits). Stale ones of the same target are removed first
// (RemoveStaleStagingFiles).
QString TemporaryPathBeside(const QString& target);

// How long a staging file must have been left unchanged before it counts as left behind by an
// interrupted run rather than being written by one that is still going.
inline constexpr qint64 kStaleStagingSeconds = 3600;

// Removes, in the folder of database, the staging files an interrupted copy or conversion into
// it left behind: ".NAME.XXXXXXXX.importing" and the start-up conversion's
// "..NAME.convertedN.XXXXXXXX.importing", each with its "-journal", unchanged for
// kStaleStagingSeconds. Nothing else is touched: no other name, no folder or link, nothing
// newer. Returns how many files went; a file that cannot be removed is left, unsaid.
int RemoveStaleStagingFiles(const QString& database);

// Writes a file's data to the disk before it is renamed into place (throws StoreError when it
// cannot), or a folder's entries after (where the file system allows).
void SyncToDisk(const QString& path, bool folder);

// Throws StoreError, in Chinese, when targetPath is empty, is taken (a file, a folder or a
// link stands there) or its folder does not exist or cannot be written.
void CheckNewFileTarget(const QString& targetPath);

// Throws StoreError, in Chinese, saying what to do, when no new file can be made in folder
// (an existing one): it cannot be written, by the permission bits too, which are honoured even
// for an account that could override them.
void CheckFolderWritable(const QString& folder);

// Renames temp's file to targetPath, never replacing a file that appeared meanwhile, and keeps
// it. Throws StoreError when it cannot.
void PutInPlace(TemporaryFile& temp, const QString& targetPath);
