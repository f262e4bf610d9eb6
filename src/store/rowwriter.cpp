// Optimistic write-back: inserts, updates and deletes through the table's key, guarded by the
// values as read, and the row as stored afterwards (handed back by the write itself where the
// engine can, read again where not).
#include "rowwriter.h"

#include "changehistory.h"
#include "storeerror.h"
#include "storesql.h"

#include <cmath>
#include <set>

namespace {

QString conflictMessage(const QString& what)
{
    return QStringLiteral("这条记录在读取之后已被其他用户修改或删除,%1。请重新打开后再试。").arg(what);
}

} // namespace

bool RowWriter::findTable(const QSqlDatabase& db, const QString& nameAsWritten)
{
    TableInfo info;
    if (!EngineOf(db).findTable(db, nameAsWritten, &info))
        return false;
    // Set only once the lookup has succeeded, because requireWritable takes a non-empty mTable as
    // leave to write. matchFields has to run afterwards: it searches mColumns and keeps positions
    // in it.
    mTable = info.name;
    mQuotedTable = storesql::quoteName(mTable);
    mKey = info.key;
    mColumns = info.columns;
    return true;
}

void RowWriter::matchFields(const QStringList& fieldNames)
{
    // Entry i belongs to field i. With columns ID, Name and fields name, total, id this gives 1,
    // -1, 0. A field shown twice gets the same column twice, which the statements have to skip.
    mColumnOf.clear();
    for (const QString& name : fieldNames) {
        int c = -1;
        for (int k = 0; k < mColumns.size(); ++k) {
            if (mColumns.at(k).name.compare(name, Qt::CaseInsensitive) == 0) {
                c = k;
                break;
            }
        }
        mColumnOf << c;
    }
}

QString RowWriter::table() const
{
    return mTable;
}

QString RowWriter::key() const
{
    return mKey;
}

void RowWriter::requireWritable() const
{
    if (mTable.isEmpty())
        throw StoreError(QStringLiteral("这个记录集不能写回数据库:它的查询不是对单个表的简单查询。"));
}

bool RowWriter::writesField(int field) const
{
    // A field number outside the list reads as -1 and so gives false.
    return mColumnOf.value(field, -1) >= 0;
}

Row RowWriter::write(const QSqlDatabase& db, const Row& row) const
{
    // Checked before the change scope opens, so a read-only recordset starts nothing. A conflict
    // or a refused value leaves by exception, past commit().
    requireWritable();
    history::ChangeScope change(db);
    Row stored = writeMarked(db, row);
    change.commit();
    return stored;
}

Row RowWriter::writeMarked(const QSqlDatabase& db, const Row& row) const
{
    const Engine& engine = EngineOf(db);
    QStringList names;
    QVariantList values;
    // Columns already taken: when two fields show one column, the first field's value is written
    // and the later one is passed over.
    std::set<int> seen;
    const QVector<QVariant>& originals = row.originals();
    for (int i = 0; i < mColumnOf.size(); ++i) {
        const int c = mColumnOf.at(i);
        if (c < 0 || !seen.insert(c).second)
            continue;
        const QVariant& value = row.values.at(i);
        // A new row leaves its nulls out, so the table's defaults can fill them. A changed row
        // sends only what differs from the values read; the type is compared too, because QVariant
        // takes an integer 1 and a real 1.0 as equal.
        if (row.isNew ? value.isNull() : (value == originals.at(i)
                                          && value.typeId() == originals.at(i).typeId()))
            continue;
        names << storesql::quoteName(mColumns.at(c).name);
        values << columnValue(i, value);
    }

    // Where the engine hands the written row back, it comes with its key first.
    QVector<int> fields;
    const QStringList stored = readBackColumns(&fields);
    const QString returning = engine.returnsWrittenRows()
        ? QStringLiteral(" RETURNING ") + QStringList(QStringList{mKey} + stored).join(QStringLiteral(", "))
        : QString();

    qint64 rowid = row.rowid;
    if (row.isNew) {
        QString sql = QStringLiteral("INSERT INTO ") + mQuotedTable;
        if (names.isEmpty()) {
            sql += QStringLiteral(" DEFAULT VALUES");
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql += QStringLiteral(" (") + names.join(QStringLiteral(", "))
                + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                + QStringLiteral(")");
        }
        const StatementResult result = engine.execute(db, sql + returning, values);
        // If no row came back, value(0) gives an empty list and key 0, and written refuses that by
        // its size.
        if (!returning.isEmpty())
            return written(row, result.rows.value(0).value(0).toLongLong(), result.rows.value(0));
        rowid = result.lastInsertId.toLongLong();
    } else {
        // Nothing differs, so no statement runs and no conflict is looked for; the row only loses
        // its pending state.
        if (names.isEmpty()) {
            Row same = row;
            same.original.clear();
            same.dirty = false;
            return same;
        }
        QString sql = QStringLiteral("UPDATE ") + mQuotedTable + QStringLiteral(" SET ");
        for (qsizetype i = 0; i < names.size(); ++i)
            sql += (i ? QStringLiteral(", ") : QString()) + names.at(i) + QStringLiteral(" = ?");
        // Parameters follow the order of the marks: the SET values, the key, then the guards from
        // sameAsRead. Two changed fields among three distinct columns give 2 + 1 + 3 = 6.
        QVariantList params = values;
        params << QVariant(row.rowid);
        sql += QStringLiteral(" WHERE ") + mKey + QStringLiteral(" = ?")
            + sameAsRead(row, engine, &params);
        const StatementResult result = engine.execute(db, sql + returning, params);
        // With RETURNING, the rows handed back are counted instead. None means that the key is
        // gone or a guarded value has changed.
        const int affected = returning.isEmpty() ? result.rowsAffected : int(result.rows.size());
        if (affected == 0)
            throw StoreError(conflictMessage(QStringLiteral("没有覆盖它")));
        if (!returning.isEmpty())
            return written(row, row.rowid, result.rows.at(0));
    }
    return reread(db, row, rowid);
}

void RowWriter::remove(const QSqlDatabase& db, const Row& row) const
{
    requireWritable();
    history::ChangeScope change(db);
    const Engine& engine = EngineOf(db);
    // The key goes in first because its mark stands before those sameAsRead adds.
    QVariantList params{QVariant(row.rowid)};
    const QString sql = QStringLiteral("DELETE FROM ") + mQuotedTable + QStringLiteral(" WHERE ")
        + mKey + QStringLiteral(" = ?") + sameAsRead(row, engine, &params);
    if (engine.execute(db, sql, params).rowsAffected == 0)
        throw StoreError(conflictMessage(QStringLiteral("没有删除它")));
    change.commit();
}

// The quoted columns the recordset's fields show, and which field each one fills.
QStringList RowWriter::readBackColumns(QVector<int>* fields) const
{
    QStringList names;
    // Repeated columns are kept here, unlike in the write, so that both fields showing one column
    // get its stored value.
    for (int i = 0; i < mColumnOf.size(); ++i) {
        if (mColumnOf.at(i) < 0)
            continue;
        names << storesql::quoteName(mColumns.at(mColumnOf.at(i)).name);
        *fields << i;
    }
    return names;
}

// The row as written: its key, and stored[1...] (the columns of readBackColumns) in place.
Row RowWriter::written(const Row& row, qint64 rowid, const QVector<QVariant>& stored) const
{
    // The same call that made the column list gives the same order again, so stored is matched by
    // position. With mColumnOf 2, -1, 0 the fields are 0 and 2: stored[1] goes to field 0,
    // stored[2] to field 2, and field 1 keeps what row held.
    QVector<int> fields;
    readBackColumns(&fields);
    Row fresh = row;
    fresh.rowid = rowid;
    fresh.isNew = false;
    fresh.dirty = false;
    fresh.original.clear();
    if (stored.size() != fields.size() + 1)
        throw StoreError(conflictMessage(QStringLiteral("写入后无法再读出")));
    for (int k = 0; k < fields.size(); ++k)
        fresh.values[fields.at(k)] = stored.at(k + 1);
    return fresh;
}

// The row as stored now, so affinity conversions and the autonumber show.
Row RowWriter::reread(const QSqlDatabase& db, const Row& row, qint64 rowid) const
{
    QVector<int> fields;
    const QStringList names = readBackColumns(&fields);
    // With no column to read, the select list below would end in a comma, so the row is returned
    // without a query.
    if (names.isEmpty()) {
        Row fresh = row;
        fresh.rowid = rowid;
        fresh.isNew = false;
        fresh.dirty = false;
        fresh.original.clear();
        return fresh;
    }
    const StatementResult result = EngineOf(db).execute(
        db,
        QStringLiteral("SELECT ") + mKey + QStringLiteral(", ") + names.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ") + mQuotedTable + QStringLiteral(" WHERE ") + mKey
            + QStringLiteral(" = ?"),
        {QVariant(rowid)});
    if (result.rows.isEmpty())
        throw StoreError(conflictMessage(QStringLiteral("写入后无法再读出")));
    return written(row, rowid, result.rows.at(0));
}

// The value as it is written to its column: numbers checked and converted, an empty text
// in a numeric column a null.
QVariant RowWriter::columnValue(int field, const QVariant& value) const
{
    const TableColumn& col = mColumns.at(mColumnOf.at(field));
    if (col.affinity != Affinity::Numeric || value.isNull())
        return storesql::bindable(value);
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QVariant(whole);
        const double real = text.toDouble(&ok);
        if (ok && std::isfinite(real))
            return QVariant(real);
        throw StoreError(QStringLiteral("字段“%1”只能填写数字,“%2”不是数字。没有保存。")
                             .arg(col.name, value.toString()));
    }
    default:
        break;
    }
    bool ok = false;
    // The conversion is only a test: value itself is bound, not real, so an integer is not forced
    // into floating point. A type with no numeric form, such as a date, is refused.
    const double real = value.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        throw StoreError(QStringLiteral("字段“%1”只能填写数字,“%2”不是数字。没有保存。")
                             .arg(col.name, value.toString()));
    return storesql::bindable(value);
}

// "col1" IS ? AND ... over every written-back field, with the values as read.
QString RowWriter::sameAsRead(const Row& row, const Engine& engine, QVariantList* params) const
{
    // Begins with " AND " because it follows the key's condition, and stays empty when no field
    // has a column. Unedited fields are guarded too, so another user's change to a shown column
    // they did not touch still counts as a conflict.
    QString where;
    std::set<int> seen;
    const QVector<QVariant>& originals = row.originals();
    for (int i = 0; i < mColumnOf.size(); ++i) {
        if (mColumnOf.at(i) < 0 || !seen.insert(mColumnOf.at(i)).second)
            continue;
        where += QStringLiteral(" AND ") + storesql::quoteName(mColumns.at(mColumnOf.at(i)).name)
            + QLatin1Char(' ') + engine.sameValueOperator() + QStringLiteral(" ?");
        *params << storesql::bindable(originals.at(i));
    }
    return where;
}
