// The copy between a file and a server: each side's tables and columns read from its own
// catalogue, the target's made to take them, the rows copied with their keys, and every row
// read back and compared with a second reading of the source before the copy is committed
// (the server) or put in place (the file).
#include "servercopy.h"

#include "copysides.h"

#include "store/changehistory.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/engines.h"
#include "store/newfile.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

#include <algorithm>

using namespace copysides;

namespace {

// A connection for the copy, opened by the engine that serves address, closed (its open
// transaction rolled back) when it goes.
struct Side {
    QString name;
    Side(const QString& address, bool requireTables)
        : name(AddressesOf(address).open(address, requireTables)) {}
    ~Side() { CloseConnection(name); }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    const Engine& engine() const { return EngineOf(db()); }
    const CopySide& side() const { return engine().copySide(); }
    // A statement in the side's own SQL.
    void run(const QString& sql) const
    {
        const QSqlDatabase d = db();
        EngineOf(d).executeNative(d, sql);
    }
};

// What one source table becomes in the target.
struct Plan {
    StoredTable source;
    QString target;
    QStringList targetColumns; // in the order of the source's columns
    int report = 0;            // index in the report's tables
};

// What source becomes in to: the target's table existing, which takes its rows, with every
// column it lacks added; or, when existing is null, a new table made as source has it, each
// column of the type its kind takes there. The table's account is added to report.
Plan planTable(const StoredTable& source, const StoredTable* existing, const Side& from,
               const Side& to, DatabaseCopyReport& report)
{
    const auto typeOf = [&](const StoredTable& t, int c) {
        return c == t.key ? to.side().keyType() : to.side().typeOf(from.side().kindOf(from.db(), t, c));
    };
    Plan plan;
    plan.source = source;
    DatabaseCopyReport::Table account;
    if (!existing) {
        QStringList definitions;
        for (int c = 0; c < int(source.columns.size()); ++c)
            definitions << quoted(source.columns.at(c)) + QLatin1Char(' ') + typeOf(source, c);
        to.run(QStringLiteral("CREATE TABLE %1 (%2)")
                   .arg(quoted(source.name), definitions.join(QStringLiteral(", "))));
        plan.target = source.name;
        plan.targetColumns = source.columns;
    } else {
        account.known = isProgramTable(existing->name);
        plan.target = existing->name;
        for (int c = 0; c < int(source.columns.size()); ++c) {
            const int at = indexOfName(existing->columns, source.columns.at(c));
            if (at >= 0) {
                plan.targetColumns << existing->columns.at(at);
                continue;
            }
            StoredTable alone = source;
            alone.key = -1; // an added column is never the key
            to.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                       .arg(quoted(plan.target), quoted(source.columns.at(c)), typeOf(alone, c)));
            plan.targetColumns << source.columns.at(c);
            account.addedColumns << source.columns.at(c);
        }
    }
    account.name = plan.target;
    plan.report = int(report.tables.size());
    report.tables.push_back(account);
    return plan;
}

// The plans of every table of tables (from's) in to, which holds the program's tables just
// made: only those take the source's rows; any other table of the source is made as it is (a
// table of that name already there refuses it). sourceSaid names the source in messages.
QVector<Plan> planTables(const QVector<StoredTable>& tables, const Side& from, const Side& to,
                         const QString& sourceSaid, DatabaseCopyReport& report)
{
    const QVector<StoredTable> made = to.side().tables(to.db());
    QVector<Plan> plans;
    for (const StoredTable& source : tables) {
        const auto existing = std::find_if(made.begin(), made.end(), [&](const StoredTable& t) {
            return t.name.compare(source.name, Qt::CaseInsensitive) == 0 && isProgramTable(t.name);
        });
        if (existing == made.end()) {
            const QString why = to.side().whyNoTable(source.name);
            if (!why.isEmpty())
                throw StoreError(sourceSaid + why);
        }
        plans << planTable(source, existing == made.end() ? nullptr : &*existing, from, to, report);
    }
    return plans;
}

void tell(const DatabaseCopyProgressFn& progress, DatabaseCopyProgress::Phase phase,
          const QString& table, qint64 rows, int index, int count, bool done)
{
    if (!progress)
        return;
    DatabaseCopyProgress p;
    p.phase = phase;
    p.table = table;
    p.rows = rows;
    p.tableIndex = index;
    p.tableCount = count;
    p.tableDone = done;
    progress(p);
}

// Every plan's rows read from from and written into to.
void copyRows(const QVector<Plan>& plans, const Side& from, const Side& to,
              DatabaseCopyReport& report, const DatabaseCopyProgressFn& progress)
{
    const int count = int(plans.size());
    for (int p = 0; p < count; ++p) {
        const Plan& plan = plans.at(p);
        tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, 0, p, count, false);
        const QVector<Values> rows = from.side().rows(from.db(), plan.source, plan.source.columns);
        to.side().insertRows(to.db(), plan.target, plan.targetColumns, rows);
        report.tables[size_t(plan.report)].rows = rows.size();
        tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, rows.size(), p, count, true);
    }
}

// A key's numbering in to goes on past every number from used or handed out.
void carryNumbering(const QVector<Plan>& plans, const Side& from, const Side& to)
{
    for (const Plan& plan : plans) {
        if (plan.source.key >= 0)
            to.side().carryNumbering(to.db(), plan.target, plan.targetColumns.at(plan.source.key),
                                     from.side().numberingUsed(from.db(), plan.source));
    }
}

// Every row of to equals from's, read again; readSide names from in a difference.
void verify(const QVector<Plan>& plans, const Side& from, const Side& to, const QString& readSide,
            DatabaseCopyReport& report, const DatabaseCopyProgressFn& progress)
{
    const int count = int(plans.size());
    for (int p = 0; p < count; ++p) {
        const Plan& plan = plans.at(p);
        tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target, 0, p, count, false);
        const StoredTable target{plan.target, plan.targetColumns, {}, plan.source.key};
        compareRows(plan.target, plan.targetColumns,
                    from.side().rows(from.db(), plan.source, plan.source.columns),
                    to.side().rows(to.db(), target, plan.targetColumns), plan.source.key >= 0, readSide);
        tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target,
             report.tables[size_t(plan.report)].rows, p, count, true);
    }
}

// The copy as one entry of the target's history, once it counts; a failure there is said
// beside the copy's account, which stands.
void recordCopy(DatabaseCopyReport& report, const QString& target, const QString& origin)
{
    try {
        history::RecordSummaryAt(target, history::ChangeKind::Copy,
                                 QStringLiteral("从“%1”复制而来:%2 个表、%3 行;在那之前的修改历史仍在原处")
                                     .arg(origin)
                                     .arg(report.tables.size())
                                     .arg(report.rows()));
    } catch (const StoreError& e) {
        report.message = QStringLiteral("复制已完成,但没有记入修改历史:%1").arg(e.message());
    }
}

QString failureText(const QString& why, const QString& untouched)
{
    QString message = why;
    if (!message.endsWith(QStringLiteral("。")))
        message += QLatin1Char('\n');
    return message + untouched;
}

} // namespace

qint64 DatabaseCopyReport::rows() const
{
    qint64 n = 0;
    for (const Table& t : tables)
        n += t.rows;
    return n;
}

QString DatabaseCopyReport::text() const
{
    QStringList lines;
    lines << QStringLiteral("源:%1").arg(source) << QStringLiteral("目标:%1").arg(target);
    if (!ok) {
        lines << QStringLiteral("复制失败:%1").arg(message);
        return lines.join(QLatin1Char('\n'));
    }
    for (const Table& t : tables) {
        QString line = QStringLiteral("表“%1”:%2 行,已逐行核对").arg(t.name).arg(t.rows);
        if (!t.known)
            line += QStringLiteral("(不是本程序的表,原样复制)");
        if (!t.addedColumns.isEmpty())
            line += QStringLiteral("(另有列:%1)").arg(t.addedColumns.join(QStringLiteral("、")));
        lines << line;
    }
    lines << QStringLiteral("共 %1 个表、%2 行,全部复制并核对无误。").arg(tables.size()).arg(rows());
    if (!message.isEmpty())
        lines << message;
    return lines.join(QLatin1Char('\n'));
}

DatabaseCopyReport CopyFileToServer(const QString& filePath, const QString& serverUri,
                                    const DatabaseCopyProgressFn& progress, const QString& origin)
{
    DatabaseCopyReport report;
    report.source = QDir::toNativeSeparators(filePath);
    report.target = ShownAddress(serverUri);
    try {
        if (!IsServerAddress(serverUri))
            throw StoreError(QStringLiteral("“%1”不是数据库服务器的地址(postgresql://...)。").arg(serverUri));
        if (IsServerAddress(filePath))
            throw StoreError(QStringLiteral("找不到数据库文件“%1”。").arg(report.source));
        const Side file(filePath, false);
        // One reading of the file from the copy to the end of the check: a snapshot.
        file.run(file.side().beginSnapshot());
        const QVector<StoredTable> tables = file.side().tables(file.db());
        if (std::none_of(tables.begin(), tables.end(), [](const StoredTable& t) {
                return t.name.compare(QLatin1String("tblMap"), Qt::CaseInsensitive) == 0;
            }))
            throw StoreError(QStringLiteral("“%1”中没有 tblMap 表,不是本程序的数据库。").arg(report.source));

        const Side server(serverUri, false);
        server.run(server.engine().beginTransaction());
        CreateServerTables(server.db(), serverUri);
        const QVector<Plan> plans = planTables(tables, file, server, QStringLiteral("文件中的"), report);
        copyRows(plans, file, server, report, progress);
        carryNumbering(plans, file, server);
        // The triggers that tell every copy of the program what the others write, made after
        // the rows, which nobody is listening for yet.
        server.engine().installChangeNotices(server.db());
        verify(plans, file, server, QStringLiteral("源文件"), report, progress);
        server.run(QStringLiteral("COMMIT"));
        file.run(QStringLiteral("COMMIT"));
        report.ok = true;
        recordCopy(report, serverUri, origin.isEmpty() ? report.source : origin);
    } catch (const StoreError& e) {
        report.ok = false;
        report.message = failureText(e.message(), QStringLiteral("服务器上的数据库没有改动,原文件没有改动。"));
    } catch (const std::exception& e) {
        report.ok = false;
        report.message = failureText(QString::fromLocal8Bit(e.what()),
                                     QStringLiteral("服务器上的数据库没有改动,原文件没有改动。"));
    }
    return report;
}

DatabaseCopyReport CopyServerToFile(const QString& serverUri, const QString& filePath,
                                    const DatabaseCopyProgressFn& progress)
{
    DatabaseCopyReport report;
    report.source = ShownAddress(serverUri);
    report.target = QDir::toNativeSeparators(filePath);
    try {
        if (!IsServerAddress(serverUri))
            throw StoreError(QStringLiteral("“%1”不是数据库服务器的地址(postgresql://...)。").arg(serverUri));
        CheckNewFileTarget(filePath);
        const Side server(serverUri, true);
        // One snapshot of the server from the copy to the end of the check.
        server.run(server.side().beginSnapshot());
        const QVector<StoredTable> tables = server.side().tables(server.db());

        TemporaryFile temp{TemporaryPathBeside(filePath)};
        try {
            CreateEmptyDatabase(temp.path);
        } catch (const StoreError& e) {
            throw StoreError(QStringLiteral("无法在文件夹“%1”中创建新数据库:%2")
                                 .arg(QDir::toNativeSeparators(QFileInfo(filePath).absolutePath()), e.message()));
        }
        QVector<Plan> plans;
        {
            const Side file(temp.path, true);
            // Until the rename the file is nobody's, and a failure removes it.
            file.side().prepareBulkLoad(file.db());
            file.run(file.engine().beginTransaction());
            plans = planTables(tables, server, file, QStringLiteral("服务器上的"), report);
            copyRows(plans, server, file, report, progress);
            carryNumbering(plans, server, file);
            file.engine().installChangeNotices(file.db());
            file.run(QStringLiteral("COMMIT"));
        }
        SyncToDisk(temp.path, false);
        {
            const Side file(temp.path, true);
            verify(plans, server, file, QStringLiteral("服务器上"), report, progress);
        }
        PutInPlace(temp, filePath);
        server.run(QStringLiteral("COMMIT"));
        report.ok = true;
        recordCopy(report, filePath, report.source);
    } catch (const StoreError& e) {
        report.ok = false;
        report.message = failureText(e.message(), QStringLiteral("没有生成新文件,服务器上的数据库没有改动。"));
    } catch (const std::exception& e) {
        report.ok = false;
        report.message = failureText(QString::fromLocal8Bit(e.what()),
                                     QStringLiteral("没有生成新文件,服务器上的数据库没有改动。"));
    }
    return report;
}
