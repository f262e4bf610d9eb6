// Backups of a database file: copies made with SQLite's online backup API (consistent while
// other desks write) into the 备份 folder beside the file, each checked, the oldest removed
// past a number kept; listing them and restoring one.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

class DeskLock;

inline constexpr int kDefaultBackupsKept = 14;

// The folder "备份" beside the database file.
QString BackupFolderFor(const QString& databasePath);

struct BackupOutcome {
    bool ok = false;
    QString path;         // the backup written
    QString message;      // on failure, why (nothing is then left in the folder)
    qint64 bytes = 0;
    int restarts = 0;     // how often another desk's commit made the copy start again
    qint64 milliseconds = 0;
    QStringList removed;  // older backups removed to keep the number kept
    QString reason;       // what the backup was made for, as the log says it
};

// Copies the database file into BackupFolderFor (made when missing) as
// "<name>-yyyy-MM-dd_HHmmss.mdb" (a number added when that is taken), a few pages at a time
// so that other desks' writes wait at most one step, checks the copy with PRAGMA
// integrity_check, then removes the oldest backups of the file past keep. Appends a line to
// the folder's log "备份记录.txt" either way. Never throws.
BackupOutcome BackupDatabase(const QString& databasePath, const QString& reason,
                             int keep = kDefaultBackupsKept,
                             const QDateTime& now = QDateTime::currentDateTime());

// Appends line to the log "备份记录.txt" of BackupFolderFor (made when missing): what was done
// for the file's safety other than a backup (a conversion that kept the original aside).
// Never throws.
void NoteInBackupLog(const QString& databasePath, const QString& line);

// True when the folder holds no backup of the file made on today's date.
bool DailyBackupDue(const QString& databasePath, const QDate& today = QDate::currentDate());

struct BackupEntry {
    QString path;
    QDateTime when;       // from the name
    qint64 bytes = 0;
    qint64 records = -1;  // the rows of the ten category tables; -1 when unreadable
    qint64 icons = -1;    // the rows of tblMap; -1 when unreadable
};

// The file's backups, newest first, with what each holds.
std::vector<BackupEntry> ListBackups(const QString& databasePath);

struct RestoreOutcome {
    bool ok = false;
    QString message;    // on failure, why; nothing was changed then
    QString asidePath;  // where the file as it was before is kept
};

// Puts the backup's content into the database file, in place (the file stays the same file,
// so a connection open on it sees the restored content), after: the backup passes
// integrity_check, no other desk works on the file (own: this program's desk lock, set aside
// for the look; without one, any desk lock counts), and the file as it is now is copied aside
// beside it as "<name>-恢复前-yyyy-MM-dd_HHmmss.mdb". Never throws.
RestoreOutcome RestoreBackup(const QString& databasePath, const QString& backupPath,
                             DeskLock* own = nullptr,
                             const QDateTime& now = QDateTime::currentDateTime());
