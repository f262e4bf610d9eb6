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
#include "store/sqlite/rawsqlite.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace copysides;

namespace {

// What one source table becomes in the target.
struct Plan {
    Table source;
    QString target;
    QStringList targetColumns; // in the order of the source's columns
    int report = 0;            // index in the report's tables
};

// What source becomes in the target: the target's table existing, which takes its rows, with
// every column it lacks added; or, when existing is null, a new table made as source has it.
// typeOf(t, c) is the target's type of column c of t; run(sql) runs a statement on the target.
// The table's account is added to report.
template <typename TypeOf, typename Run>
Plan planTable(const Table& source, const Table* existing, TypeOf&& typeOf, Run&& run,
               DatabaseCopyReport& report)
{
    Plan plan;
    plan.source = source;
    DatabaseCopyReport::Table account;
    if (!existing) {
        QStringList definitions;
        for (int c = 0; c < int(source.columns.size()); ++c)
            definitions << quoted(source.columns.at(c)) + QLatin1Char(' ') + typeOf(source, c);
        run(QStringLiteral("CREATE TABLE %1 (%2)")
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
            Table alone = source;
            alone.key = -1; // an added column is never the key
            run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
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

// Rows per INSERT on the server: many at once, well below the 65535 parameters of one statement.
int rowsPerInsert(qsizetype columns)
{
    return int(std::clamp<qsizetype>(30000 / std::max<qsizetype>(columns, 1), 1, 500));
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

// The file at path as a source: an SQLite database of the program.
void checkSourceFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw StoreError(QStringLiteral("找不到数据库文件“%1”。").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("数据库文件“%1”无法读取:%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (!file.read(16).startsWith(QByteArray("SQLite format 3\0", 16)))
        throw StoreError(QStringLiteral("“%1”不是 SQLite 数据库。").arg(QDir::toNativeSeparators(path)));
}

// A server connection for the copy, closed (its open transaction rolled back) when it goes.
struct ServerConnection {
    QString name;
    // uri is a server's address (the caller has asked the registry).
    explicit ServerConnection(const QString& uri, bool requireTables)
        : name(EngineClaiming(uri)->open(uri, requireTables)) {}
    ~ServerConnection() { CloseConnection(name); }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    // A statement in the server's own SQL.
    StatementResult run(const QString& sql, const QVariantList& params = {}) const
    {
        const QSqlDatabase d = db();
        return EngineOf(d).executeNative(d, sql, params);
    }
};

// The INSERT of count rows of columns into table, in the server's own SQL.
QString serverInsert(const QString& table, const QStringList& columns, int count)
{
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoted(table), columnList(columns));
    int marker = 0;
    for (int r = 0; r < count; ++r) {
        sql += r ? QStringLiteral(",(") : QStringLiteral("(");
        for (qsizetype c = 0; c < columns.size(); ++c)
            sql += (c ? QStringLiteral(",$") : QStringLiteral("$")) + QString::number(++marker);
        sql += QLatin1Char(')');
    }
    return sql;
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
        checkSourceFile(filePath);
        RawSqlite file(filePath, RawSqlite::Mode::ReadOnly);
        sqlite3_busy_timeout(file.handle(), busyTimeoutMs());
        // One reading of the file from the copy to the end of the check: a snapshot.
        file.exec(QStringLiteral("BEGIN"));
        const QVector<Table> tables = fileTables(file);
        if (indexOfName([&] {
                QStringList names;
                for (const Table& t : tables)
                    names << t.name;
                return names;
            }(), QStringLiteral("tblMap")) < 0)
            throw StoreError(QStringLiteral("“%1”中没有 tblMap 表,不是本程序的数据库。").arg(report.source));

        ServerConnection server(serverUri, false);
        server.run(QStringLiteral("BEGIN"));
        CreateServerTables(server.db(), serverUri);
        const QVector<Table> made = serverTables(server.db());

        QVector<Plan> plans;
        for (const Table& source : tables) {
            // Only the program's tables just made take the file's rows; any other table of
            // the file is made as it is (and a table of that name already there refuses it).
            const auto existing = std::find_if(made.begin(), made.end(), [&](const Table& t) {
                return t.name.compare(source.name, Qt::CaseInsensitive) == 0 && isProgramTable(t.name);
            });
            plans << planTable(
                source, existing == made.end() ? nullptr : &*existing,
                [&](const Table& t, int c) { return serverType(file, t, c); },
                [&](const QString& sql) { server.run(sql); }, report);
        }

        const int count = int(plans.size());
        for (int p = 0; p < count; ++p) {
            const Plan& plan = plans.at(p);
            tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, 0, p, count, false);
            const QVector<Values> rows = fileRows(file, plan.source, plan.source.columns);
            const int batch = rowsPerInsert(plan.targetColumns.size());
            for (qsizetype from = 0; from < rows.size(); from += batch) {
                const int n = int(std::min<qsizetype>(batch, rows.size() - from));
                QVariantList params;
                params.reserve(n * plan.targetColumns.size());
                for (int r = 0; r < n; ++r) {
                    for (const QVariant& v : rows.at(from + r))
                        params << v;
                }
                if (!plan.targetColumns.isEmpty())
                    server.run(serverInsert(plan.target, plan.targetColumns, n), params);
                else
                    server.run(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(plan.target)));
            }
            report.tables[size_t(plan.report)].rows = rows.size();
            tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, rows.size(), p, count, true);
        }

        // The key's numbering goes on past every number the file used or handed out.
        for (const Plan& plan : std::as_const(plans)) {
            if (plan.source.key < 0)
                continue;
            const QString keyColumn = plan.targetColumns.at(plan.source.key);
            const QString sequence = serverSequence(server.db(), plan.target, keyColumn);
            if (sequence.isEmpty())
                continue;
            RawStatement highest(file, QStringLiteral("SELECT max(%1) FROM %2")
                                           .arg(quoted(plan.source.columns.at(plan.source.key)), quoted(plan.source.name)));
            highest.step();
            const qint64 used = std::max(highest.column(0).toLongLong(), fileSequence(file, plan.source.name));
            if (used > 0)
                server.run(QStringLiteral("SELECT setval($1, $2, true)"), {sequence, used});
            else
                server.run(QStringLiteral("SELECT setval($1, 1, false)"), {sequence});
        }
        // The triggers that tell every copy of the program what the others write, made after
        // the rows, which nobody is listening for yet.
        EngineOf(server.db()).installChangeNotices(server.db());

        for (int p = 0; p < count; ++p) {
            const Plan& plan = plans.at(p);
            tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target, 0, p, count, false);
            Table target{plan.target, plan.targetColumns, {}, plan.source.key, false};
            compareRows(plan.target, plan.targetColumns, fileRows(file, plan.source, plan.source.columns),
                        serverRows(server.db(), target, plan.targetColumns), plan.source.key >= 0,
                        QStringLiteral("源文件"));
            tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target,
                 report.tables[size_t(plan.report)].rows, p, count, true);
        }
        server.run(QStringLiteral("COMMIT"));
        file.exec(QStringLiteral("COMMIT"));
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
        ServerConnection server(serverUri, true);
        // One snapshot of the server from the copy to the end of the check.
        server.run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        const QVector<Table> tables = serverTables(server.db());

        TemporaryFile temp{TemporaryPathBeside(filePath)};
        try {
            CreateEmptyDatabase(temp.path);
        } catch (const StoreError& e) {
            throw StoreError(QStringLiteral("无法在文件夹“%1”中创建新数据库:%2")
                                 .arg(QDir::toNativeSeparators(QFileInfo(filePath).absolutePath()), e.message()));
        }
        QVector<Plan> plans;
        {
            RawSqlite file(temp.path, RawSqlite::Mode::ReadWrite);
            // Until the rename the file is nobody's, and a failure removes it.
            file.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
            file.exec(QStringLiteral("PRAGMA synchronous = OFF"));
            file.exec(QStringLiteral("BEGIN"));
            const QVector<Table> made = fileTables(file);
            for (const Table& source : tables) {
                const auto existing = std::find_if(made.begin(), made.end(), [&](const Table& t) {
                    return t.name.compare(source.name, Qt::CaseInsensitive) == 0;
                });
                if (existing == made.end() && source.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                    throw StoreError(QStringLiteral("服务器上的表“%1”的名称以 sqlite_ 开头,SQLite 不允许这样的表名。")
                                         .arg(source.name));
                plans << planTable(
                    source, existing == made.end() ? nullptr : &*existing, fileType,
                    [&](const QString& sql) { file.exec(sql); }, report);
            }

            const int count = int(plans.size());
            for (int p = 0; p < count; ++p) {
                const Plan& plan = plans.at(p);
                tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, 0, p, count, false);
                const QVector<Values> rows = serverRows(server.db(), plan.source, plan.source.columns);
                QStringList marks;
                for (qsizetype c = 0; c < plan.targetColumns.size(); ++c)
                    marks << QStringLiteral("?");
                RawStatement insert(file, plan.targetColumns.isEmpty()
                                              ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(plan.target))
                                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                    .arg(quoted(plan.target), columnList(plan.targetColumns),
                                                         marks.join(QLatin1Char(','))));
                for (const Values& row : rows) {
                    for (qsizetype c = 0; c < row.size(); ++c)
                        insert.bind(int(c + 1), row.at(c));
                    insert.step();
                    insert.reset();
                }
                report.tables[size_t(plan.report)].rows = rows.size();
                tell(progress, DatabaseCopyProgress::Phase::Copying, plan.target, rows.size(), p, count, true);

                // The file's numbering goes on past what the server handed out.
                if (plan.source.key < 0)
                    continue;
                const QString sequence = serverSequence(server.db(), plan.source.name, plan.source.columns.at(plan.source.key));
                RawStatement autoincrement(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ? "
                                                                "AND sql LIKE '%AUTOINCREMENT%'"));
                autoincrement.bind(1, plan.target);
                autoincrement.step();
                if (sequence.isEmpty() || autoincrement.column(0).toLongLong() == 0)
                    continue;
                const StatementResult used = server.run(
                    QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM %1")
                        .arg(sequence));
                const qint64 handedOut = used.rows.value(0).value(0).toLongLong();
                if (handedOut <= fileSequence(file, plan.target))
                    continue;
                RawStatement update(file, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"));
                update.bind(1, QVariant(handedOut));
                update.bind(2, plan.target);
                update.step();
                if (sqlite3_changes(file.handle()) == 0) {
                    RawStatement add(file, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
                    add.bind(1, plan.target);
                    add.bind(2, QVariant(handedOut));
                    add.step();
                }
            }
            file.exec(QStringLiteral("COMMIT"));
        }
        SyncToDisk(temp.path, false);
        {
            RawSqlite file(temp.path, RawSqlite::Mode::ReadOnly);
            const int count = int(plans.size());
            for (int p = 0; p < count; ++p) {
                const Plan& plan = plans.at(p);
                tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target, 0, p, count, false);
                Table target{plan.target, plan.targetColumns, {}, plan.source.key, false};
                compareRows(plan.target, plan.targetColumns,
                            serverRows(server.db(), plan.source, plan.source.columns),
                            fileRows(file, target, plan.targetColumns), plan.source.key >= 0,
                            QStringLiteral("服务器上"));
                tell(progress, DatabaseCopyProgress::Phase::Verifying, plan.target,
                     report.tables[size_t(plan.report)].rows, p, count, true);
            }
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
