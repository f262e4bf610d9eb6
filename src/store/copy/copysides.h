// What the copy between databases (servercopy.h) does alike on either side: the program's own
// tables known by name, names quoted, and the rows written checked against the source's. What
// each side holds, and how it is written, its engine says (store/copyside.h). Not for use
// outside src/store.
#pragma once

#include "store/copyside.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace copysides {

using Values = CopySide::Values;

// One of the program's own tables (those the schema makes), whatever the case of its name.
bool isProgramTable(const QString& name);
// The place of name in names, compared without case; -1 when it is not there.
int indexOfName(const QStringList& names, const QString& name);
// A table or column name quoted for either side's SQL.
QString quoted(const QString& name);

// Every row of written equals the row of read at its place: in key order, or, without a key,
// once both are sorted alike. Throws StoreError naming the first difference.
void compareRows(const QString& table, const QStringList& columns, QVector<Values> read,
                 QVector<Values> written, bool keyed, const QString& readSide);

} // namespace copysides
