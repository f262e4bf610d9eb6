// Backups of a database file: a consistent copy taken under SQLite's shared lock, written and
// checked through SQLite's online backup API.
#include "backup.h"

#include "desklock.h"

#include "store/catalogue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {

// Pages copied per step: about a megabyte, a few milliseconds of holding the file's shared
// lock; between two steps a waiting writer gets in.
constexpr int kPagesPerStep = 256;
// After this many new starts (another desk committed meanwhile) the rest goes in one step.
constexpr int kRestartsBeforeOneStep = 3;
// A file up to this size is copied into memory first: the source is then locked only while
// it is read into memory (tens of milliseconds for 100 MB), never while the backup file is
// written; a larger one is copied straight into the backup file.
constexpr qint64 kInMemoryLimit = 1024LL * 1024 * 1024;
constexpr int kBusyTimeoutMs = 10000;
const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What an SQLite result code means, in the user's words; SQLite's own (English) words follow
// in brackets for whoever looks further.
QString reasonOf(int code, const char* detail)
{
    QString why;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: why = QStringLiteral("数据库一直被其他连接锁着"); break;
    case SQLITE_CANTOPEN: why = QStringLiteral("无法打开文件（文件或文件夹不存在，或者没有权限）"); break;
    case SQLITE_PERM:
    case SQLITE_AUTH: why = QStringLiteral("没有权限"); break;
    case SQLITE_READONLY: why = QStringLiteral("文件只能读，不能写"); break;
    case SQLITE_FULL: why = QStringLiteral("磁盘已满"); break;
    case SQLITE_IOERR: why = QStringLiteral("读写磁盘时出错"); break;
    case SQLITE_CORRUPT: why = QStringLiteral("数据库文件已损坏"); break;
    case SQLITE_NOTADB: why = QStringLiteral("这不是数据库文件"); break;
    case SQLITE_NOMEM: why = QStringLiteral("内存不足"); break;
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT: why = QStringLiteral("操作被中断"); break;
    default: why = QStringLiteral("数据库出错"); break;
    }
    if (!detail || !*detail)
        return why;
    return why + QStringLiteral("（SQLite：%1）").arg(QString::fromUtf8(detail));
}

// The last failure on db, in the user's words.
QString reasonOf(sqlite3* db)
{
    return reasonOf(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

// An sqlite3 handle closed at scope end.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
    QString error() const { return db ? reasonOf(db) : reasonOf(SQLITE_NOMEM, nullptr); }
};

bool open(Handle& handle, const QString& path, int flags)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle.db, flags, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_busy_timeout(handle.db, kBusyTimeoutMs);
    return rc == SQLITE_OK;
}

// Copies every page of from into to; false with why on failure.
bool copyPages(sqlite3* from, sqlite3* to, int* restarts, QString* why)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        *why = reasonOf(to);
        return false;
    }
    int remaining = -1;
    int rc = SQLITE_OK;
    QElapsedTimer busy;
    while (true) {
        const int pages = *restarts >= kRestartsBeforeOneStep ? -1 : kPagesPerStep;
        rc = sqlite3_backup_step(backup, pages);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (!busy.isValid())
                busy.start();
            if (busy.elapsed() > kBusyTimeoutMs)
                break;
            sqlite3_sleep(2);
            continue;
        }
        if (rc != SQLITE_OK)
            break;
        busy.invalidate();
        const int now = sqlite3_backup_remaining(backup);
        if (remaining >= 0 && now > remaining)
            ++*restarts;
        remaining = now;
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE && finished == SQLITE_OK)
        return true;
    const int failure = rc == SQLITE_DONE ? finished : rc;
    *why = failure == SQLITE_BUSY || failure == SQLITE_LOCKED ? reasonOf(failure, nullptr)
                                                              : reasonOf(failure, sqlite3_errstr(failure));
    return false;
}

// The file's committed state read whole into memory while this connection holds SQLite's
// shared lock on it (no desk can write the file meanwhile), then handed to `memory` as its
// database. The backup API's own copy under that lock pays for every page it allocates; here
// the room is made and touched before the lock is taken, and the lock is held only as long as
// the bytes take to read, so a desk's release waits far less. False when the file cannot be
// read so (a write-ahead log keeps commits beside the file; a journal left to roll back): the
// caller then copies through the backup API.
bool snapshotInto(sqlite3* source, sqlite3* memory)
{
    sqlite3_stmt* mode = nullptr;
    bool rollbackJournal = false;
    if (sqlite3_prepare_v2(source, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK
        && sqlite3_step(mode) == SQLITE_ROW)
        rollbackJournal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") != 0;
    sqlite3_finalize(mode);
    // Read through the connection's own file: another descriptor of the file, once closed,
    // would drop every lock this process holds on it.
    sqlite3_file* file = nullptr;
    sqlite3_int64 expected = 0;
    if (!rollbackJournal || sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || !file->pMethods || file->pMethods->xFileSize(file, &expected) != SQLITE_OK || expected <= 0)
        return false;
    sqlite3_int64 room = expected + expected / 16 + 65536;
    auto* bytes = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(room)));
    if (!bytes)
        return false;
    std::memset(bytes, 0, size_t(room));
    sqlite3_int64 size = -1;
    if (sqlite3_exec(source, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK
        && file->pMethods->xFileSize(file, &size) == SQLITE_OK && size > room) {
        char* larger = static_cast<char*>(sqlite3_realloc64(bytes, sqlite3_uint64(size)));
        if (larger) {
            bytes = larger;
            room = size;
        } else {
            size = -1;
        }
    }
    constexpr sqlite3_int64 kChunk = 1 << 20;
    for (sqlite3_int64 at = 0; size > 0 && at < size; at += kChunk) {
        const int amount = int(std::min(kChunk, size - at));
        if (file->pMethods->xRead(file, bytes + at, amount, at) != SQLITE_OK)
            size = -1;
    }
    sqlite3_exec(source, "COMMIT", nullptr, nullptr, nullptr);
    if (size <= 0) {
        sqlite3_free(bytes);
        return false;
    }
    // The connection owns the bytes from here, also when it refuses them.
    return sqlite3_deserialize(memory, "main", reinterpret_cast<unsigned char*>(bytes), size, room,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK;
}

// "ok", or the first problem integrity_check names.
QString integrity(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        return reasonOf(db);
    QString result;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // The check names its first problem in English.
        if (result != QLatin1String("ok"))
            result = QStringLiteral("文件有损坏（integrity_check：%1）").arg(result);
    } else {
        result = reasonOf(db);
    }
    sqlite3_finalize(stmt);
    return result;
}

int pageSize(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int size = 4096;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        size = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return size;
}

qint64 countRows(sqlite3* db, const QString& table)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8();
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

QRegularExpression backupName(const QString& databasePath)
{
    const QString base = QRegularExpression::escape(QFileInfo(databasePath).completeBaseName());
    return QRegularExpression(QStringLiteral("^%1-(\\d{4}-\\d{2}-\\d{2}_\\d{6})(-\\d+)?\\.mdb$").arg(base));
}

// The file's backups in the folder, newest first, with their time from the name.
std::vector<std::pair<QString, QDateTime>> backupFiles(const QString& databasePath)
{
    std::vector<std::pair<QString, QDateTime>> files;
    const QDir folder(BackupFolderFor(databasePath));
    const QRegularExpression pattern = backupName(databasePath);
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            files.emplace_back(folder.filePath(name), QDateTime::fromString(match.captured(1), kStampFormat));
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return files;
}

void log(const QString& databasePath, const QString& line)
{
    QFile file(QDir(BackupFolderFor(databasePath)).filePath(QStringLiteral("备份记录.txt")));
    if (file.open(QIODevice::Append | QIODevice::Text))
        QTextStream(&file) << QDateTime::currentDateTime().toString(Qt::ISODate) << ' ' << line << '\n';
}

// A copy of the file at from, made with the backup API into a new file at to (through a
// partial name, renamed once checked). Empty when done, else why.
QString copyChecked(const QString& from, const QString& to, int* restarts)
{
    const QString partial = to + QStringLiteral(".part");
    QFile::remove(partial);
    QString why;
    {
        Handle source;
        Handle target;
        if (!open(source, from, SQLITE_OPEN_READONLY))
            return QStringLiteral("无法打开“%1”：%2").arg(shown(from), source.error());
        Handle memory;
        const bool inMemory = QFileInfo(from).size() <= kInMemoryLimit
            && open(memory, QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
        if (inMemory) {
            // Pages read through a memory map copy several times faster than one read each.
            sqlite3_exec(source.db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
            // An in-memory copy needs the source's page size.
            const QByteArray size = "PRAGMA page_size = " + QByteArray::number(pageSize(source.db));
            sqlite3_exec(memory.db, size.constData(), nullptr, nullptr, nullptr);
        }
        if (!open(target, partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
            why = QStringLiteral("无法建立“%1”：%2").arg(shown(partial), target.error());
        else if (!(inMemory && snapshotInto(source.db, memory.db))
                 && !copyPages(source.db, inMemory ? memory.db : target.db, restarts, &why))
            why = QStringLiteral("复制失败：%1").arg(why);
        else if (int none = kRestartsBeforeOneStep; inMemory && !copyPages(memory.db, target.db, &none, &why))
            why = QStringLiteral("写备份文件失败：%1").arg(why);
        else if (const QString check = integrity(target.db); check != QLatin1String("ok"))
            why = QStringLiteral("备份未通过完整性检查：%1").arg(check);
    }
    if (why.isEmpty() && !QFile::rename(partial, to))
        why = QStringLiteral("无法把备份放到“%1”").arg(shown(to));
    if (!why.isEmpty())
        QFile::remove(partial);
    return why;
}

} // namespace

QString BackupFolderFor(const QString& databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("备份"));
}

BackupOutcome BackupDatabase(const QString& databasePath, const QString& reason, int keep, const QDateTime& now)
{
    BackupOutcome outcome;
    outcome.reason = reason;
    QElapsedTimer clock;
    clock.start();
    const QString folder = BackupFolderFor(databasePath);
    if (!QFileInfo(databasePath).isFile()) {
        outcome.message = QStringLiteral("找不到数据库文件“%1”。").arg(shown(databasePath));
        return outcome;
    }
    if (!QDir().mkpath(folder)) {
        outcome.message = QStringLiteral("无法建立备份文件夹“%1”。").arg(shown(folder));
        return outcome;
    }
    const QString stem = QFileInfo(databasePath).completeBaseName() + QLatin1Char('-') + now.toString(kStampFormat);
    QString path = QDir(folder).filePath(stem + QStringLiteral(".mdb"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1-%2.mdb").arg(stem).arg(n));

    const QString why = copyChecked(databasePath, path, &outcome.restarts);
    outcome.milliseconds = clock.elapsed();
    if (!why.isEmpty()) {
        outcome.message = why;
        log(databasePath, QStringLiteral("备份失败（%1）：%2").arg(reason, why));
        return outcome;
    }
    outcome.ok = true;
    outcome.path = path;
    outcome.bytes = QFileInfo(path).size();
    const auto files = backupFiles(databasePath);
    for (size_t i = size_t(std::max(keep, 1)); i < files.size(); ++i) {
        if (QFile::remove(files[i].first))
            outcome.removed << files[i].first;
    }
    log(databasePath, QStringLiteral("备份（%1）：%2，%3 字节，%4 毫秒，完整性检查通过%5")
                          .arg(reason, QFileInfo(path).fileName()).arg(outcome.bytes).arg(outcome.milliseconds)
                          .arg(outcome.removed.isEmpty() ? QString()
                                                         : QStringLiteral("；删除较早的备份 %1 个").arg(outcome.removed.size())));
    return outcome;
}

void NoteInBackupLog(const QString& databasePath, const QString& line)
{
    if (QDir().mkpath(BackupFolderFor(databasePath)))
        log(databasePath, line);
}

bool DailyBackupDue(const QString& databasePath, const QDate& today)
{
    for (const auto& file : backupFiles(databasePath)) {
        if (file.second.date() == today)
            return false;
    }
    return true;
}

std::vector<BackupEntry> ListBackups(const QString& databasePath)
{
    std::vector<BackupEntry> entries;
    for (const auto& [path, when] : backupFiles(databasePath)) {
        BackupEntry entry;
        entry.path = path;
        entry.when = when;
        entry.bytes = QFileInfo(path).size();
        Handle db;
        if (open(db, path, SQLITE_OPEN_READONLY)) {
            entry.icons = countRows(db.db, QStringLiteral("tblMap"));
            qint64 records = 0;
            for (const Category& category : Catalogue()) {
                const qint64 n = countRows(db.db, category.displayName);
                records = n < 0 || records < 0 ? -1 : records + n;
            }
            entry.records = records;
        }
        entries.push_back(entry);
    }
    return entries;
}

RestoreOutcome RestoreBackup(const QString& databasePath, const QString& backupPath, DeskLock* own, const QDateTime& now)
{
    RestoreOutcome outcome;
    {
        Handle backup;
        if (!open(backup, backupPath, SQLITE_OPEN_READONLY)) {
            outcome.message = QStringLiteral("无法打开备份“%1”：%2").arg(shown(backupPath), backup.error());
            return outcome;
        }
        if (const QString check = integrity(backup.db); check != QLatin1String("ok")) {
            outcome.message = QStringLiteral("备份“%1”未通过完整性检查：%2").arg(shown(backupPath), check);
            return outcome;
        }
    }
    const QString busy = own ? own->othersAtWork() : DeskLock(databasePath).othersAtWork();
    if (!busy.isEmpty()) {
        outcome.message = QStringLiteral("现在不能恢复：%1请先在其他电脑上退出程序，再恢复。").arg(busy);
        return outcome;
    }
    const QFileInfo info(databasePath);
    QString aside = info.absoluteDir().filePath(
        QStringLiteral("%1-恢复前-%2.mdb").arg(info.completeBaseName(), now.toString(kStampFormat)));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.absoluteDir().filePath(
            QStringLiteral("%1-恢复前-%2-%3.mdb").arg(info.completeBaseName(), now.toString(kStampFormat)).arg(n));
    int restarts = 0;
    if (const QString why = copyChecked(databasePath, aside, &restarts); !why.isEmpty()) {
        outcome.message = QStringLiteral("无法先把现在的数据库留作副本，没有恢复：%1").arg(why);
        return outcome;
    }
    outcome.asidePath = aside;
    Handle source;
    Handle target;
    QString why;
    restarts = kRestartsBeforeOneStep; // in place: one step, under one exclusive lock
    if (!open(source, backupPath, SQLITE_OPEN_READONLY))
        why = source.error();
    else if (!open(target, databasePath, SQLITE_OPEN_READWRITE))
        why = target.error();
    else
        copyPages(source.db, target.db, &restarts, &why);
    if (!why.isEmpty()) {
        outcome.message = QStringLiteral("恢复失败，数据库没有改变：%1").arg(why);
        log(databasePath, QStringLiteral("恢复失败：%1：%2").arg(QFileInfo(backupPath).fileName(), why));
        return outcome;
    }
    outcome.ok = true;
    log(databasePath, QStringLiteral("从备份恢复：%1；恢复前的数据库留在 %2")
                          .arg(QFileInfo(backupPath).fileName(), QFileInfo(aside).fileName()));
    return outcome;
}
