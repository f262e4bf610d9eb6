// The record forms' notifications on a server: a trigger on each category table names the
// table and the key of every row written (NOTIFY), for the open forms of every copy.
#pragma once

#include <QString>
#include <functional>

// The channel, each payload "table<TAB>key" ([编号] as text).
inline const QString kRecordsChannel = QStringLiteral("tolvarin_records");
// The version of the function and its triggers this program makes.
inline constexpr int kRecordNoticesVersion = 1;

// Makes the function and a trigger on each category table the database holds, unless they are
// there at kRecordNoticesVersion or later, in one transaction. True when the database has them
// afterwards; false when this user may not make them. Throws StoreError when the server
// cannot be reached.
bool EnsureServerRecordNotices(const QString& connectionName);

// Splits a payload into its table and key; false for one that is not of the form.
bool ParseRecordNotice(const QString& payload, QString* table, qint64* key);

// Runs make() in a transaction of its own under the advisory lock, unless present() says the
// triggers are there (asked again once the lock is held: two copies starting at once make
// them once). True when they are there afterwards; false when this user may not make them.
// Throws StoreError when the server cannot be reached.
bool MakeServerTriggersOnce(const QString& connectionName, qint64 lock, const std::function<bool()>& present,
                            const std::function<void()>& make);
// The number after "version " in a function's comment; 0 without one.
int VersionInComment(const char* comment);
