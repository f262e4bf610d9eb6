// Mapping Access tables onto the schema, and one row onto the new row's values.
#include "accessplan.h"

#include "store/sqlite/rawsqlite.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QHash>

namespace {

// What columnsOf() works out for one column of a schema table. PlanTables() copies the kind into
// the plan, and convert() hands it to StoreValue().
struct SchemaColumn {
    QString name;
    TargetKind kind;
};

// What a schema column takes, from its declared type by SQLite's affinity rules.
TargetKind kindOf(const QString& declared, bool integerKey)
{
    if (integerKey)
        return TargetKind::Key;
    const QString type = declared.toUpper();
    // INT is tested first, as in SQLite, and so wins over the tests below: FLOATING POINT counts
    // as containing INT. VARCHAR(20) goes on to Text, while DATETIME matches nothing and ends as
    // Number.
    if (type.contains(QLatin1String("INT")))
        return TargetKind::Number;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return TargetKind::Text;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return TargetKind::AsIs;
    return TargetKind::Number; // REAL, FLOAT, DOUBLE, NUMERIC
}

QStringList tableNames(RawSqlite& db)
{
    QStringList names;
    // An underscore is a wildcard in LIKE; without the escape the pattern would also drop a table
    // called sqliteXdata.
    RawStatement q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (q.step())
        names << q.column(0).toString();
    return names;
}

std::vector<SchemaColumn> columnsOf(RawSqlite& db, const QString& table)
{
    struct Info {
        QString name, type;
        int pk;
    };
    std::vector<Info> infos;
    RawStatement q(db, QStringLiteral("PRAGMA table_info(%1)").arg(storesql::quoteName(table)));
    int keyParts = 0;
    while (q.step()) {
        infos.push_back({q.column(1).toString(), q.column(2).toString(), int(q.column(5).toLongLong())});
        // pk is 0 outside the key and otherwise the column's place in it from 1, so this counts
        // the key's columns.
        keyParts += infos.back().pk > 0;
    }
    std::vector<SchemaColumn> columns;
    for (const Info& i : infos) {
        // Only a single-column key declared exactly INTEGER stands for the rowid in SQLite. A key
        // over two INTEGER columns gives keyParts 2, and INT PRIMARY KEY fails the comparison;
        // both become Number.
        const bool integerKey = keyParts == 1 && i.pk == 1 && i.type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        columns.push_back({i.name, kindOf(i.type, integerKey)});
    }
    return columns;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The names of the columns, quoted, followed by the side columns some of them have.
QStringList quotedColumnNames(const std::vector<PlannedColumn>& columns)
{
    // copy() binds and verify() reads by position in this order. Columns A, B, C with a side
    // column on B give A, B, C, then B's side column.
    QStringList names;
    for (const PlannedColumn& c : columns)
        names << storesql::quoteName(c.name);
    for (const PlannedColumn& c : columns)
        if (!c.sideName.isEmpty())
            names << storesql::quoteName(c.sideName);
    return names;
}

} // namespace

QString KnownTableMismatchMessage(const AccessTable& table, const QStringList& expected)
{
    QStringList found;
    for (const AccessColumn& c : table.columns)
        found << c.name;
    return QStringLiteral("Access 文件已损坏:表“%1”的结构读出来不是这张表的,它应有的列(%2)一个也没有,"
                          "读到的是(%3)。文件中的页面可能错位或被覆盖了,转换会丢掉这张表的数据。"
                          "请用 Access 的“压缩和修复数据库”修复它,或换一份备份。")
        .arg(table.name, expected.join(QStringLiteral("、")),
             found.isEmpty() ? QStringLiteral("没有列") : found.join(QStringLiteral("、")));
}

QString TablePlan::insertSql() const
{
    const QStringList names = quotedColumnNames(columns);
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(storesql::quoteName(name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

QString TablePlan::selectSql() const
{
    QStringList names = quotedColumnNames(columns);
    // An Access column may be called "rowid"; SQLite then keeps the row's number under
    // another of its names.
    QString rowid;
    // With an Access column called RowID, the first alias would mean that column, so the loop
    // settles on _rowid_.
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool used = false;
        for (const PlannedColumn& c : columns)
            used = used || sameName(c.name, QLatin1String(alias));
        if (!used) {
            rowid = QLatin1String(alias);
            break;
        }
    }
    // Inserting needs no alias, so this first shows when verify() builds its SELECT, while the new
    // database is still a temporary file.
    if (rowid.isEmpty())
        throw StoreError(QStringLiteral("表“%1”的列名占用了 rowid、_rowid_ 和 oid,无法逐行核对。").arg(name));
    if (names.isEmpty())
        names << rowid;
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
        .arg(names.join(QLatin1Char(',')), storesql::quoteName(name), rowid);
}

// Needs the schema already in db and changes db as it goes. A table the schema lacks is created
// with its columns taken as they are; a known one is matched column by column. Either way each
// Access column gets one planned column, in the same order. A throw can leave db partly changed,
// so the caller has to discard it.
std::vector<TablePlan> PlanTables(const AccessFile& file, RawSqlite& db)
{
    // Read before the loop creates anything, so a table made for one Access table is not later
    // taken for the schema's.
    const QStringList schemaTables = tableNames(db);
    std::vector<TablePlan> plans;
    for (size_t t = 0; t < file.tables().size(); ++t) {
        const AccessTable& table = file.tables()[t];
        TablePlan plan;
        plan.accessTable = int(t);
        plan.name = table.name;
        for (const QString& s : schemaTables)
            if (sameName(s, table.name)) {
                plan.known = true;
                // The schema's spelling wins: an Access table ORDERS goes into the schema's
                // Orders.
                plan.name = s;
            }
        if (!plan.known) {
            if (table.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                throw StoreError(QStringLiteral("Access 表“%1”的名称以 sqlite_ 开头,SQLite 不允许这样的表名。")
                                     .arg(table.name));
            QStringList definitions;
            for (const AccessColumn& c : table.columns)
                definitions << storesql::quoteName(c.name) + QLatin1Char(' ') + DeclaredType(c.type);
            db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(storesql::quoteName(table.name), definitions.join(QStringLiteral(", "))));
            // No key is marked, so keyColumn stays -1 and SQLite numbers the rows.
            for (size_t c = 0; c < table.columns.size(); ++c)
                plan.columns.push_back({int(c), table.columns[c].name, TargetKind::AsIs, QString()});
            plans.push_back(std::move(plan));
            continue;
        }
        // Taken before ALTER TABLE below, so added columns do not count as the schema's.
        const std::vector<SchemaColumn> schema = columnsOf(db, plan.name);
        QSet<QString> matched;
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const AccessColumn& column = table.columns[c];
            PlannedColumn planned{int(c), column.name, TargetKind::AsIs, QString()};
            bool found = false;
            for (const SchemaColumn& s : schema)
                if (sameName(s.name, column.name)) {
                    planned = {int(c), s.name, s.kind, QString()};
                    // Kept in the schema's spelling, because the QSet lookup below is
                    // case-sensitive.
                    matched.insert(s.name);
                    found = true;
                }
            if (!found) {
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                            .arg(storesql::quoteName(plan.name), storesql::quoteName(column.name), DeclaredType(column.type)));
                plan.addedColumns << column.name;
            }
            // The size before push_back is the index this column is about to get.
            if (planned.kind == TargetKind::Key)
                plan.keyColumn = int(plan.columns.size());
            plan.columns.push_back(planned);
        }
        for (const SchemaColumn& s : schema)
            if (!matched.contains(s.name))
                plan.missingColumns << s.name;
        // One matching column is enough to go on. With none, missingColumns holds every schema
        // column, which is the list the message needs.
        if (matched.isEmpty() && !schema.empty())
            throw StoreError(KnownTableMismatchMessage(table, plan.missingColumns));
        plans.push_back(std::move(plan));
    }
    return plans;
}

void AddSideColumn(RawSqlite& db, TablePlan& plan, int column)
{
    QStringList taken;
    // Asks the table itself rather than the plan, since it can also hold schema columns that
    // Access lacks.
    RawStatement q(db, QStringLiteral("PRAGMA table_info(%1)").arg(storesql::quoteName(plan.name)));
    while (q.step())
        taken << q.column(1).toString().toLower();
    const QString base = SideColumnName(plan.columns[size_t(column)].name);
    QString name = base;
    // Suffixes start at 2: for a base of Note with note and note2 taken, the name becomes Note3.
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = base + QString::number(n);
    // Without a declared type SQLite stores each value unconverted. The plan is updated only
    // afterwards, so sideName stays empty if this throws.
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(storesql::quoteName(plan.name), storesql::quoteName(name)));
    plan.columns[size_t(column)].sideName = name;
}

// Holds plan and table by reference, so both must outlive the converter. mValues is sized once:
// columns may gain side names later, but the plan must not gain or lose columns.
RowConverter::RowConverter(const TablePlan& plan, const AccessTable& table)
    : mPlan(plan), mTable(table), mValues(plan.columns.size())
{
}

// The result refers to a buffer that the next call overwrites.
const std::vector<StoredValue>& RowConverter::convert(const AccessRow& row)
{
    for (size_t i = 0; i < mPlan.columns.size(); ++i) {
        const PlannedColumn& c = mPlan.columns[i];
        const AccessType type = mTable.columns[size_t(c.accessColumn)].type;
        mValues[i] = StoreValue(row[size_t(c.accessColumn)], type, c.kind);
        // With keys 7 and 7, the first row settles 7; the second finds it used, so its value is
        // emptied for SQLite to number and the 7 goes aside. Inserting it again would violate the
        // primary key.
        if (int(i) == mPlan.keyColumn && mValues[i].value.isValid() && mUsedKeys.contains(mValues[i].value.toLongLong()))
            mValues[i] = {QVariant(), NaturalValue(row[size_t(c.accessColumn)], type), ValueChange::KeyAssigned};
    }
    return mValues;
}

// Call it after each row and before the next convert(). Numbers the database chose count too: if a
// row without a key was given 8, a later Access key 8 is already taken.
void RowConverter::settle(qint64 rowid)
{
    if (mPlan.keyColumn >= 0)
        mUsedKeys.insert(rowid);
}
