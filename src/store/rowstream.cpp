// Streaming a select's rows: the key order a recordset reads in, and the engine's reader
// (all rows read at once where the engine has nothing better).
#include "rowstream.h"

#include "engine.h"
#include "simpleselect.h"
#include "storesql.h"

#include <QSqlDatabase>

namespace {

// A row the recordset's way: values already converted.
class HeldRow final : public StreamedRow {
public:
    // Keeps a reference, so the Row must outlive this object.
    explicit HeldRow(const Row& row) : mRow(row) {}
    bool isNull(int column) const override { return mRow.values.at(column).isNull(); }
    // Succeeds only for a non-null double or integer. A text such as "12" returns false and leaves
    // out untouched.
    bool number(int column, double* out) const override
    {
        const QVariant& v = mRow.values.at(column);
        const int type = v.typeId();
        if (v.isNull() || (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int))
            return false;
        *out = v.toDouble();
        return true;
    }
    void text(int column, QString* out) const override { *out = mRow.values.at(column).toString(); }
    QVariant value(int column) const override { return mRow.values.at(column); }

private:
    const Row& mRow;
};

} // namespace

// The fallback reads the whole result into memory before the first visit. fields is called once,
// ahead of the rows and even when there are none.
void Engine::streamRows(const QSqlDatabase& db, const QString& statement, int hidden,
                        const std::function<void(const QStringList&)>& fields,
                        const std::function<void(const StreamedRow&)>& visit) const
{
    QStringList names;
    QVector<Row> rows;
    readRows(db, statement, {}, hidden, statement, &names, &rows);
    fields(names);
    // Each HeldRow is a temporary that ends with its visit, so a visitor must copy what it wants
    // to keep.
    for (const Row& row : std::as_const(rows))
        visit(HeldRow(row));
}

void StreamRows(const QString& connectionName, const QString& statement,
                const std::function<void(const QStringList&)>& fields,
                const std::function<void(const StreamedRow&)>& visit)
{
    const QSqlDatabase db = storesql::database(connectionName);
    QString source = statement;
    // source and hidden change together: the rewritten select brings one hidden column, the plain
    // statement none.
    int hidden = 0;
    SimpleSelect simple;
    TableInfo table;
    // Makes the same choice as Recordset::open, so both read a one-table select through its key.
    if (parseSimpleSelect(statement, &simple) && EngineOf(db).findTable(db, simple.table, &table)) {
        source = rewrittenSelect(simple, table.key);
        hidden = 1;
    }
    EngineOf(db).streamRows(db, source, hidden, fields, visit);
}
