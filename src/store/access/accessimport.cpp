// The conversion itself: a new database beside the target, the copy, the read-back
// comparison with a second reading of the Access file, and the rename into place.
#include "accessimport.h"

#include "accessfile.h"
#include "accessplan.h"
#include "store/changehistory.h"
#include "store/newfile.h"
#include "store/sqlite/rawsqlite.h"
#include "store/schema.h"
#include "storedvalue.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <memory>

namespace {

// Counted per table: one of 1,200 rows reports at 500 and 1,000, between its opening report at 0
// and its closing one at 1,200.
constexpr qint64 kProgressEvery = 500; // rows between progress reports

// Carries the state that links two passes over the Access file. copy() must run first: it inserts
// the rows through one RowConverter per table and remembers in mRowids where each went. verify()
// then repeats the same conversions in the same order and fetches each stored row by its
// remembered rowid. Both passes use one table number for plans, mReport.tables, mExpected and
// mRowids, so the report must hold one entry per plan before copy() starts.
class Conversion {
public:
    // Only references are kept, so the callback and the report must outlive this object.
    Conversion(const AccessImportProgressFn& progress, AccessImportReport& report)
        : mProgress(progress), mReport(report) {}

    void copy(RawSqlite& db, const AccessFile& file, std::vector<TablePlan>& plans);
    void verify(RawSqlite& db, const AccessFile& file, const std::vector<TablePlan>& plans);

private:
    void tell(AccessImportProgress::Phase phase, size_t table, qint64 rows, bool done) const;
    void note(size_t table, size_t column, ValueChange change, const QVariant& value, AccessType type);

    const AccessImportProgressFn& mProgress;
    AccessImportReport& mReport;
    // Borrowed from copy()'s caller, and null until copy() has begun; note() looks up names
    // through it.
    std::vector<TablePlan>* mPlans = nullptr;
    std::vector<qint64> mExpected;            // per table, the rows its definition states
    std::vector<std::vector<qint64>> mRowids; // per table, the rowid each Access row got
    QHash<quint64, size_t> mNotes;            // (table, column, change) -> index in changes
};

void Conversion::tell(AccessImportProgress::Phase phase, size_t table, qint64 rows, bool done) const
{
    // The callback is optional, and calling an empty std::function would throw.
    if (!mProgress)
        return;
    AccessImportProgress p;
    p.phase = phase;
    p.table = mReport.tables[table].name;
    p.rows = rows;
    // This total comes from the table's definition, not from counting, so the final rows need not
    // equal it if the two disagree.
    p.tableRows = mExpected[table];
    p.tableIndex = int(table);
    p.tableCount = int(mReport.tables.size());
    p.tableDone = done;
    mProgress(p);
}

// Groups alike changes: the first adds an entry with count 1 and its value as the example, later
// ones only raise the count. Ten values changed the same way in one column give one entry with
// count 10, showing the first value.
void Conversion::note(size_t table, size_t column, ValueChange change, const QVariant& value, AccessType type)
{
    // The change takes the low 8 bits, the column bits 8 to 31 and the table the high 32, so keys
    // stay distinct while a column index is below 2^24 and a change below 256. Table 1, column 2,
    // change 3 gives 0x100000203.
    const quint64 key = (quint64(table) << 32) | (quint64(column) << 8) | quint64(change);
    const auto found = mNotes.constFind(key);
    if (found != mNotes.constEnd()) {
        ++mReport.changes[found.value()].count;
        return;
    }
    const TablePlan& plan = (*mPlans)[table];
    // The size before push_back is the index the new entry is about to get.
    mNotes.insert(key, mReport.changes.size());
    mReport.changes.push_back({plan.name, plan.columns[column].name, change, 1, ValueText(value, type)});
}

// Modifies plans: a side column is created when the first row needs it, so verify() must be given
// these same plans afterwards. mExpected is appended to, so one object copies once.
void Conversion::copy(RawSqlite& db, const AccessFile& file, std::vector<TablePlan>& plans)
{
    mPlans = &plans;
    mRowids.assign(plans.size(), {});
    for (const TablePlan& plan : plans)
        mExpected.push_back(file.tables()[size_t(plan.accessTable)].rowCount);
    for (size_t t = 0; t < plans.size(); ++t) {
        TablePlan& plan = plans[t];
        const AccessTable& table = file.tables()[size_t(plan.accessTable)];
        AccessTableReport& account = mReport.tables[t];
        std::vector<qint64>& rowids = mRowids[t];
        rowids.reserve(size_t(table.rowCount));
        RowConverter converter(plan, table);
        auto insert = std::make_unique<RawStatement>(db, plan.insertSql());
        tell(AccessImportProgress::Phase::Copying, t, 0, false);
        account.rowsRead = file.readRows(plan.accessTable, [&](const AccessRow& row) {
            const std::vector<StoredValue>& values = converter.convert(row);
            for (size_t c = 0; c < values.size(); ++c) {
                // Only the first such value in a column gets here, since AddSideColumn() fills in
                // sideName. Rows inserted earlier hold NULL in the new column, which agrees with
                // the empty aside they had.
                if (values[c].aside.isValid() && plan.columns[c].sideName.isEmpty()) {
                    insert.reset(); // the table changes under it
                    AddSideColumn(db, plan, int(c));
                    account.sideColumns << plan.columns[c].sideName;
                    // The old statement has no placeholder for the new column, so the SQL is built
                    // again from the changed plan. This happens before anything of the row is
                    // bound, so no binding is lost.
                    insert = std::make_unique<RawStatement>(db, plan.insertSql());
                }
            }
            // Parameters count from 1 and follow insertSql(): every planned value, then the asides
            // of columns that have a side column. Two columns with a side column on the second
            // bind value, value, aside as 1, 2, 3. An empty aside is bound too, so none lingers
            // from an earlier row.
            int k = 1;
            for (const StoredValue& v : values)
                insert->bind(k++, v.value);
            for (size_t c = 0; c < values.size(); ++c)
                if (!plan.columns[c].sideName.isEmpty())
                    insert->bind(k++, values[c].aside);
            insert->step();
            insert->reset();
            // Read before another insert can change it. Tables without a key column need it too,
            // as verify() finds their rows by it.
            const qint64 rowid = db.lastInsertRowid();
            // The next convert() has to know the number this row took, even one the database
            // chose.
            converter.settle(rowid);
            rowids.push_back(rowid);
            ++account.rowsWritten;
            for (size_t c = 0; c < values.size(); ++c)
                if (values[c].change != ValueChange::None) {
                    // The report shows the value as Access held it, so it is taken from the raw
                    // row; accessColumn turns the plan's index into the Access one.
                    const int source = plan.columns[c].accessColumn;
                    note(t, c, values[c].change, row[size_t(source)], table.columns[size_t(source)].type);
                }
            if (account.rowsWritten % kProgressEvery == 0)
                tell(AccessImportProgress::Phase::Copying, t, account.rowsWritten, false);
        });
        // Sent for an empty table as well, and for one of exactly 500 rows, whose periodic report
        // gave the same count but not tableDone.
        tell(AccessImportProgress::Phase::Copying, t, account.rowsWritten, true);
    }
}

// Throws at the first difference. Row i of this reading is compared with rowid i of the copy, so
// both readings must deliver the rows in the same order.
void Conversion::verify(RawSqlite& db, const AccessFile& file, const std::vector<TablePlan>& plans)
{
    for (size_t t = 0; t < plans.size(); ++t) {
        const TablePlan& plan = plans[t];
        const AccessTable& table = file.tables()[size_t(plan.accessTable)];
        const std::vector<qint64>& rowids = mRowids[t];
        tell(AccessImportProgress::Phase::Verifying, t, 0, false);
        RawStatement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(storesql::quoteName(plan.name)));
        count.step();
        // Catches surplus rows, which the lookups by rowid below would not meet.
        if (count.column(0).toLongLong() != qint64(rowids.size()))
            throw StoreError(QStringLiteral("核对失败:新数据库的表“%1”有 %2 行,应有 %3 行。")
                                 .arg(plan.name).arg(count.column(0).toLongLong()).arg(rowids.size()));
        // Starts with no used keys and is fed the same rowids through settle(), so it decides on
        // duplicate keys as the converter in copy() did.
        RowConverter converter(plan, table);
        RawStatement select(db, plan.selectSql());
        size_t i = 0;
        // Captures i by reference, so the message names the row being compared at that moment,
        // counted from 1.
        const auto mismatch = [&](const QString& column, const QVariant& actual, const QVariant& expected) {
            return StoreError(QStringLiteral("核对失败:新数据库的表“%1”第 %2 行“%3”列是%4,Access 文件中是%5。")
                                  .arg(plan.name).arg(i + 1).arg(column, ShownStoredValue(actual), ShownStoredValue(expected)));
        };
        file.readRows(plan.accessTable, [&](const AccessRow& row) {
            // Has to come before rowids[i] is used, which would otherwise read past the end.
            if (i >= rowids.size())
                throw StoreError(QStringLiteral("核对失败:再次读取时 Access 表“%1”的行数变多了(文件可能正被修改)。")
                                     .arg(table.name));
            const std::vector<StoredValue>& values = converter.convert(row);
            select.bind(1, QVariant(rowids[i]));
            if (!select.step())
                throw StoreError(QStringLiteral("核对失败:新数据库的表“%1”缺少第 %2 行。").arg(plan.name).arg(i + 1));
            int k = 0;
            for (size_t c = 0; c < values.size(); ++c) {
                QVariant expected = values[c].value;
                // convert() leaves the value empty for a key it could not keep, yet an INTEGER
                // PRIMARY KEY reads back as the rowid. With keys 5 and 5, the second row numbered
                // 6, the expected key is 6, and the 5 is compared as the aside below.
                if (int(c) == plan.keyColumn && !expected.isValid())
                    expected = QVariant(rowids[i]); // numbered by the new database
                const QVariant actual = select.column(k++);
                if (!SameStoredValue(expected, actual))
                    throw mismatch(plan.columns[c].name, actual, expected);
            }
            for (size_t c = 0; c < values.size(); ++c) {
                // selectSql() lists only the side columns that exist, so k may advance only for
                // those.
                if (plan.columns[c].sideName.isEmpty())
                    continue;
                const QVariant actual = select.column(k++);
                if (!SameStoredValue(values[c].aside, actual))
                    throw mismatch(plan.columns[c].sideName, actual, values[c].aside);
            }
            // SQLite refuses new bindings on a statement that was stepped and not reset.
            select.reset();
            converter.settle(rowids[i]);
            ++i;
            if (qint64(i) % kProgressEvery == 0)
                tell(AccessImportProgress::Phase::Verifying, t, qint64(i), false);
        });
        // Missing rows go unnoticed inside the loop, where each row that did arrive may match.
        if (i != rowids.size())
            throw StoreError(QStringLiteral("核对失败:再次读取时 Access 表“%1”的行数变少了(文件可能正被修改)。")
                                 .arg(table.name));
        tell(AccessImportProgress::Phase::Verifying, t, qint64(i), true);
    }
}

} // namespace

// Runs the planning step against a throwaway database in memory, filled with the schema so that
// PlanTables() has tables to match. The plans are dropped: the result is whether anything throws,
// and nothing is caught here.
void CheckAccessConversion(const QString& accessPath, const AccessImportOptions& options)
{
    const std::unique_ptr<AccessFile> file = AccessFile::open(accessPath, options.jet3CodePage);
    RawSqlite db(QStringLiteral(":memory:"), RawSqlite::Mode::ReadWrite);
    for (const QString& statement : SchemaStatements())
        db.exec(statement);
    PlanTables(*file, db);
}

// Steps signal failure by throwing, and the handlers at the end turn that into a report with ok
// false. Tables and counts gathered before the failure stay in the report, so test ok before
// taking them as a result.
AccessImportReport ImportAccessDatabase(const QString& accessPath, const QString& targetPath,
                                        const AccessImportProgressFn& progress,
                                        const AccessImportOptions& options)
{
    AccessImportReport report;
    report.accessPath = accessPath;
    report.targetPath = targetPath;
    try {
        // Comes first so that an unusable target is refused before the Access file is opened.
        CheckNewFileTarget(targetPath);
        const std::unique_ptr<AccessFile> file = AccessFile::open(accessPath, options.jet3CodePage);
        report.accessPath = file->path();
        report.jetVersion = file->jetVersion();
        report.textEncoding = file->textEncoding();
        report.linkedTables = file->linkedTables();
        report.queries = file->queries();

        TemporaryFile temp{TemporaryPathBeside(targetPath)};
        try {
            CreateEmptyDatabase(temp.path);
        } catch (const StoreError& e) {
            throw StoreError(QStringLiteral("无法在文件夹“%1”中创建新数据库:%2")
                                 .arg(QDir::toNativeSeparators(QFileInfo(targetPath).absolutePath()), e.message()));
        }
        Conversion conversion(progress, report);
        // Lives outside both connection scopes, because verify() needs the side column names that
        // copy() adds.
        std::vector<TablePlan> plans;
        {
            RawSqlite db(temp.path, RawSqlite::Mode::ReadWrite);
            // Nothing needs a journal or a sync per statement: until the rename the file is
            // nobody's, and a failure removes it.
            db.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
            // SQLite does not let this setting change inside a transaction, so it has to precede
            // BEGIN.
            db.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            // One transaction spans the planning and all the rows; without it each INSERT would
            // commit by itself.
            db.exec(QStringLiteral("BEGIN"));
            plans = PlanTables(*file, db);
            for (const TablePlan& plan : plans) {
                AccessTableReport account;
                account.accessName = file->tables()[size_t(plan.accessTable)].name;
                account.name = plan.name;
                account.known = plan.known;
                account.addedColumns = plan.addedColumns;
                account.missingColumns = plan.missingColumns;
                report.tables.push_back(account);
            }
            conversion.copy(db, *file, plans);
            db.exec(QStringLiteral("COMMIT"));
        }
        // The block above has ended, and the writing connection with it, before the file is
        // synced.
        SyncToDisk(temp.path, false);
        {
            // A second, separate reading of the Access file, compared with what the new file holds.
            const std::unique_ptr<AccessFile> again = AccessFile::open(accessPath, options.jet3CodePage);
            RawSqlite db(temp.path, RawSqlite::Mode::ReadOnly);
            conversion.verify(db, *again, plans);
        }
        // Checked: the conversion is the new file's first entry of its history.
        history::RecordSummaryAt(temp.path, history::ChangeKind::Convert,
                                 QStringLiteral("从 Access 文件“%1”转换而来:%2 个表、%3 行")
                                     .arg(QDir::toNativeSeparators(report.accessPath))
                                     .arg(report.tables.size())
                                     .arg(report.rowsWritten()));
        PutInPlace(temp, targetPath);
        // Reached only when every step above, putting the file in place included, has returned
        // without throwing.
        report.ok = true;
    } catch (const StoreError& e) {
        report.ok = false;
        report.message = e.message();
        // A message ending in a full stop is followed directly by the closing sentence; any other
        // gets a line break first.
        if (!report.message.endsWith(QStringLiteral("。")))
            report.message += QLatin1Char('\n');
        report.message += QStringLiteral("没有生成新文件,原文件没有改动。");
    } catch (const std::exception& e) {
        report.ok = false;
        report.message = QStringLiteral("转换时出错:%1。没有生成新文件,原文件没有改动。").arg(QString::fromLocal8Bit(e.what()));
    }
    return report;
}
