// Optimistic write-back: inserts, updates and deletes through the rowid, guarded by the values
// as read, and the row read again as stored.
#include "rowwriter.h"

#include "storeerror.h"
#include "storesql.h"

#include <QSqlQuery>
#include <cmath>
#include <set>

namespace {

// SQLite's rules for the affinity of a declared column type.
Affinity affinityOf(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Numeric;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    return Affinity::Numeric; // REAL, FLOA, DOUB, NUMERIC, DECIMAL, ...
}

QString conflictMessage(const QString& what)
{
    return QStringLiteral("这条记录在读取之后已被其他用户修改或删除,%1。请重新打开后再试。").arg(what);
}

} // namespace

bool RowWriter::findTable(const QSqlDatabase& db, const QString& nameAsWritten)
{
    QSqlQuery info = storesql::run(
        db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                           "COLLATE NOCASE"),
        {storesql::unquoteName(nameAsWritten)});
    if (!info.next())
        return false;
    mTable = info.value(0).toString();
    info.finish();
    mQuotedTable = storesql::quoteName(mTable);
    QSqlQuery columns =
        storesql::run(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {mTable});
    while (columns.next())
        mColumns.append({columns.value(0).toString(), affinityOf(columns.value(1).toString())});
    columns.finish();
    return true;
}

void RowWriter::matchFields(const QStringList& fieldNames)
{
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

void RowWriter::requireWritable() const
{
    if (mTable.isEmpty())
        throw StoreError(QStringLiteral("这个记录集不能写回数据库:它的查询不是对单个表的简单查询。"));
}

bool RowWriter::writesField(int field) const
{
    return mColumnOf.value(field, -1) >= 0;
}

Row RowWriter::write(const QSqlDatabase& db, const Row& row) const
{
    requireWritable();
    QStringList names;
    QVariantList values;
    std::set<int> seen;
    const QVector<QVariant>& originals = row.originals();
    for (int i = 0; i < mColumnOf.size(); ++i) {
        const int c = mColumnOf.at(i);
        if (c < 0 || !seen.insert(c).second)
            continue;
        const QVariant& value = row.values.at(i);
        if (row.isNew ? value.isNull() : (value == originals.at(i)
                                          && value.typeId() == originals.at(i).typeId()))
            continue;
        names << storesql::quoteName(mColumns.at(c).name);
        values << columnValue(i, value);
    }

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
        QSqlQuery q = storesql::run(db, sql, values);
        rowid = q.lastInsertId().toLongLong();
        q.finish();
    } else {
        if (names.isEmpty()) {
            Row same = row;
            same.original.clear();
            same.dirty = false;
            return same;
        }
        QString sql = QStringLiteral("UPDATE ") + mQuotedTable + QStringLiteral(" SET ");
        for (qsizetype i = 0; i < names.size(); ++i)
            sql += (i ? QStringLiteral(", ") : QString()) + names.at(i) + QStringLiteral(" = ?");
        QVariantList params = values;
        params << QVariant(row.rowid);
        sql += QStringLiteral(" WHERE rowid = ?") + sameAsRead(row, &params);
        QSqlQuery q = storesql::run(db, sql, params);
        const int affected = q.numRowsAffected();
        q.finish();
        if (affected == 0)
            throw StoreError(conflictMessage(QStringLiteral("没有覆盖它")));
    }
    return reread(db, row, rowid);
}

void RowWriter::remove(const QSqlDatabase& db, const Row& row) const
{
    requireWritable();
    QVariantList params{QVariant(row.rowid)};
    const QString sql = QStringLiteral("DELETE FROM ") + mQuotedTable
        + QStringLiteral(" WHERE rowid = ?") + sameAsRead(row, &params);
    QSqlQuery q = storesql::run(db, sql, params);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw StoreError(conflictMessage(QStringLiteral("没有删除它")));
}

// The row as stored now, so affinity conversions and the autonumber show.
Row RowWriter::reread(const QSqlDatabase& db, const Row& row, qint64 rowid) const
{
    QStringList names;
    QVector<int> fields;
    for (int i = 0; i < mColumnOf.size(); ++i) {
        if (mColumnOf.at(i) < 0)
            continue;
        names << storesql::quoteName(mColumns.at(mColumnOf.at(i)).name);
        fields << i;
    }
    Row fresh = row;
    fresh.rowid = rowid;
    fresh.isNew = false;
    fresh.dirty = false;
    fresh.original.clear();
    if (names.isEmpty())
        return fresh;
    QSqlQuery q = storesql::run(db,
                                QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
                                    + QStringLiteral(" FROM ") + mQuotedTable
                                    + QStringLiteral(" WHERE rowid = ?"),
                                {QVariant(rowid)});
    if (!q.next())
        throw StoreError(conflictMessage(QStringLiteral("写入后无法再读出")));
    for (int k = 0; k < fields.size(); ++k)
        fresh.values[fields.at(k)] = q.value(k);
    q.finish();
    return fresh;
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
    const double real = value.toDouble(&ok);
    if (!ok || !std::isfinite(real))
        throw StoreError(QStringLiteral("字段“%1”只能填写数字,“%2”不是数字。没有保存。")
                             .arg(col.name, value.toString()));
    return storesql::bindable(value);
}

// "col1" IS ? AND ... over every written-back field, with the values as read.
QString RowWriter::sameAsRead(const Row& row, QVariantList* params) const
{
    QString where;
    std::set<int> seen;
    const QVector<QVariant>& originals = row.originals();
    for (int i = 0; i < mColumnOf.size(); ++i) {
        if (mColumnOf.at(i) < 0 || !seen.insert(mColumnOf.at(i)).second)
            continue;
        where += QStringLiteral(" AND ") + storesql::quoteName(mColumns.at(mColumnOf.at(i)).name)
            + QStringLiteral(" IS ?");
        *params << storesql::bindable(originals.at(i));
    }
    return where;
}
