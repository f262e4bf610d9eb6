// The change log of an SQLite file: the table tolvarin_maplog and the triggers on tblMap that
// fill it, and tolvarin_recordlog with the triggers on the category tables for the record
// forms; made once, checked, and made again when another program dropped part of it.
#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QSqlError;

// Adds the change log to the file of connectionName unless it is there, in one write
// transaction; a log that lost its table or a trigger (another program dropped them) is made
// whole again. True when the file holds it afterwards; false when the file's user_version is
// already used for something else. Throws StoreError when the file cannot be written.
bool EnsureChangeLog(const QString& connectionName);

// True when the file of db holds the log's table and its three triggers. Throws StoreError.
bool ChangeLogComplete(const QSqlDatabase& db);

// Makes again what is missing of the log (its table, its triggers) on the file of db, inside
// the transaction the caller holds, or on its own; what is there is left as it is. Throws
// StoreError when the file cannot be written.
void RepairChangeLog(const QSqlDatabase& db);

// True when error says a statement could not run because the log's table is gone (its
// triggers still name it): every write of tblMap fails so until the table is made again.
bool IsMissingChangeLog(const QSqlError& error);

// The file's schema counter (PRAGMA schema_version): it moves whenever any connection changes
// the schema, a dropped log included. Throws StoreError.
qint64 SchemaVersion(const QSqlDatabase& db);

// For a feed: true when the file's schema moved since *schemaVersion, which is brought up to
// date. The log may have been dropped and made again meanwhile, so its numbers say nothing
// about what happened in between; whatever of it is missing is made again first, in a
// transaction of its own. Throws StoreError (the look is then made again later).
bool ChangeLogMoved(const QString& connectionName, qint64* schemaVersion);

// The category records written since *lastSeq, by table and key ([编号], the rowid), each key
// once; *lastSeq moves past them. *lostTrack is set when the log holds less than *lastSeq (it
// was emptied): every record may have changed. Throws StoreError.
QHash<QString, QList<qint64>> ReadRecordLog(const QSqlDatabase& db, qint64* lastSeq, bool* lostTrack);
// The record log's latest number (0 when empty). Throws StoreError.
qint64 RecordLogEnd(const QSqlDatabase& db);
