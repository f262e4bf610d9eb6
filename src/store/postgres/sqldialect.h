// The program's SQL (SQLite's dialect, as the schema file and every caller write it) in the
// server's dialect: names spelled as the database spells them, LIKE as SQLite compares, "?"
// markers numbered, and the schema's column types and checks.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The names of a database's tables and columns, found ignoring letter case as SQLite finds
// them (the server would otherwise fold bare names to lower case and take quoted ones as
// written, and find neither "tblMap" nor "ctlName").
class NameCatalog {
public:
    void add(const QString& name);
    // The database's spelling of name, or the empty text when it has none.
    QString spelling(const QString& name) const;
    bool isEmpty() const { return mSpellings.isEmpty(); }

private:
    QHash<QString, QString> mSpellings; // case-folded name -> spelling
};

// statement for the server:
// - [bracketed], "quoted" and `backquoted` names, and bare words that name a table or column
//   of names (not function calls, not SQL's own words), become "quoted" in the database's
//   spelling;
// - LIKE becomes ILIKE with no escape character, which is how SQLite's LIKE compares;
// - each "?" marker outside literals becomes $1, $2, ... in order.
// Literals and comments pass unchanged.
QString ServerStatement(const QString& statement, const NameCatalog& names);

// Whether a statement changes the schema (CREATE, ALTER, DROP), so known names must be read
// again.
bool ChangesSchema(const QString& statement);

// The schema file's statements for the server: names quoted as written; INTEGER PRIMARY KEY
// AUTOINCREMENT an identity key; INTEGER numeric (a whole number stays whole, a fraction is
// kept, as SQLite's integer affinity keeps it); REAL double precision; TEXT text; and the
// numeric check "typeof(c) IN ('integer', 'real')", which the column type already makes true
// on the server, refuses the non-numbers that type admits (NaN and the infinities), so the
// check keeps its name and its column. Throws StoreError on anything else it does not know.
QStringList ServerSchemaStatements(const QStringList& sqliteStatements);
