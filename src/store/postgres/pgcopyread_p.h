// Reading a select's rows through one binary COPY on the session's connection, or, for a
// table of many rows read in key order, range by range with helper connections that read the
// ranges ahead in the same snapshot.
#pragma once

#include "pgsession_p.h"
#include "store/rowstream.h"

#include <QString>
#include <QStringList>

#include <functional>

// Runs a COPY ... TO STDOUT of the server's own SQL on the session's connection and hands take
// each piece of data as it arrives (one row of the copy, the first with the copy's header).
// The copy is read to its end even when take throws (its exception is then thrown once the
// connection is free again). Throws StoreError naming the statement.
void CopyOut(PgSession& session, const QByteArray& sql, const std::function<void(const char* data, int size)>& take);

// The select a recordset reads a whole table with: the key first, every column, in key order,
// nothing else: what can be read range by range.
struct KeyOrderedSelect {
    QString table; // as written
    QString key;   // as the statement names it
};
// Whether statement (the program's dialect) is such a select, with *out filled.
bool ParseKeyOrderedSelect(const QString& statement, KeyOrderedSelect* out);

// What a read range by range starts from, found by the first statement of its transaction
// (repeatable read: the one snapshot every range is read in).
struct KeyRanges {
    KeyOrderedSelect select;
    bool found = false; // a row was there
    qint64 first = 0;    // the least key and the greatest
    qint64 last = 0;
    int spareConnections = 0; // how many more connections the server takes
};
// The statement (the program's dialect) that finds them for select, and what its result says.
QString KeyRangesStatement(const KeyOrderedSelect& select);
KeyRanges KeyRangesOf(const KeyOrderedSelect& select, const PGresult* result);

// The rows of the server's select sql, described by description (every column of a type read
// in binary), its first hidden columns not fields, through binary COPY: fields is told the
// names once, then each row is visited in the select's order. With ranges (the select is a
// KeyOrderedSelect's, read in the transaction whose first statement found ranges), a table of
// many rows is read in ranges of its key: helper connections, opened here and closed before it
// returns, read ranges ahead in the transaction's snapshot while the session reads and visits,
// and whatever a helper could not read the session reads itself. Throws StoreError (rows
// already visited stay visited); what visit throws comes through, the connection free for
// the next statement.
void CopyRows(PgSession& session, const QByteArray& sql, const PGresult* description, int hidden,
              const KeyRanges* ranges, const std::function<void(const QStringList&)>& fields,
              const std::function<void(const StreamedRow&)>& visit);
