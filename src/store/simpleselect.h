// Reading a statement to see whether it is a plain select from one table, which a recordset
// can write back through, and rewriting it to fetch each row's key.
#pragma once

#include <QString>

// A one-table select the recordset can write back through: its select list and the parts
// around it. Anything else (joins, expressions, grouping, aliases) stays read-only.
struct SimpleSelect {
    QString list;
    QString table; // as written
    QString rest;  // where / order by / limit, may be empty
};

// The text with every quoted part blanked out, so keywords inside literals are not seen.
QString withoutLiterals(const QString& s);

// True, with *out filled, when statement is a plain select of columns (or *) from one table,
// followed by nothing but where, order by or limit.
bool parseSimpleSelect(const QString& statement, SimpleSelect* out);

// The select with the hidden key (SQLite's rowid, or the server table's key column as a
// statement names it) first and, unless the statement orders its rows, rows in key order: the
// order they were added in, which the map's loading relies on.
QString rewrittenSelect(const SimpleSelect& s, const QString& key = QStringLiteral("rowid"));
