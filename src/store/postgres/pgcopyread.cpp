// Reading a select's rows through binary COPY: the server sends row after row without waiting
// to be asked, and each is visited as it arrives. A table of many rows read in key order is
// read in ranges of its key, helper connections reading ranges ahead in the same snapshot: one
// connection's output is what bounds the read (the server's work per row sent).
#include "pgcopyread_p.h"

#include "pgcopyhelpers_p.h"
#include "pgrows_p.h"

#include "store/connection.h"
#include "store/storeerror.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace {

// A range of keys that many wide; ranges enough for helpers to be worth their connections
// (opening one costs about what copying ten thousand rows does).
constexpr qint64 kKeysPerRange = 8192;
constexpr qint64 kMostRanges = 64;
constexpr int kRangesForHelpers = 4;
constexpr int kMostHelpers = 3;
// Connections of the server no helper ever takes: the desks starting meanwhile need them.
constexpr int kConnectionsLeftSpare = 10;

StoreError garbled()
{
    return StoreError(QStringLiteral("服务器送来的数据无法识别。"));
}

// The rows of one COPY's data as it comes, piece after piece, each row visited.
class CopyVisitor {
public:
    CopyVisitor(PgStreamedRow& row, const std::function<void(const StreamedRow&)>& visit)
        : mRow(row), mVisit(visit)
    {
    }

    void take(const char* data, int size)
    {
        int at = 0;
        if (!mHeaderRead) {
            at = PgStreamedRow::copyHeaderSize(data, size);
            if (at < 0)
                throw garbled();
            mHeaderRead = true;
        }
        while (at < size) {
            if (mEnded)
                throw garbled();
            const int used = mRow.setCopied(data + at, size - at);
            if (used < 0)
                throw garbled();
            if (used == 0) {
                mEnded = true;
                at += 2;
                continue;
            }
            mVisit(mRow);
            at += used;
        }
    }

    // Whether the copy's end mark came: every row of it was visited.
    bool ended() const { return mEnded; }

private:
    PgStreamedRow& mRow;
    const std::function<void(const StreamedRow&)>& mVisit;
    bool mHeaderRead = false;
    bool mEnded = false;
};

void copyOnSession(PgSession& session, const QByteArray& copy, PgStreamedRow& row,
                   const std::function<void(const StreamedRow&)>& visit)
{
    CopyVisitor visitor(row, visit);
    CopyOut(session, copy, [&visitor](const char* data, int size) { visitor.take(data, size); });
    if (!visitor.ended())
        throw garbled();
}

QByteArray copyOf(const QByteArray& select)
{
    return "COPY (" + select + ") TO STDOUT (FORMAT binary)";
}

// The copies of the ranges of keys from first to last, in key order.
std::vector<QByteArray> rangeCopies(PgSession& session, const KeyOrderedSelect& keyed, qint64 first,
                                    qint64 last)
{
    // At most kMostRanges: wider where the keys lie far apart.
    const double span = double(last) - double(first) + 1;
    const qint64 count = std::clamp<qint64>(qint64(span / double(kKeysPerRange)) + 1, 1, kMostRanges);
    const qint64 width = std::max<qint64>(1, qint64(span / double(count)) + 1);
    std::vector<QByteArray> copies;
    const QString select = QStringLiteral("SELECT * FROM ") + keyed.table + QStringLiteral(" WHERE ") + keyed.key
                           + QStringLiteral(" >= ");
    qint64 from = first;
    for (qint64 i = 0; i < count; ++i) {
        const bool lastRange = i == count - 1 || from > last - width;
        QString part = select + QString::number(from);
        if (!lastRange)
            part += QStringLiteral(" AND ") + keyed.key + QStringLiteral(" < ") + QString::number(from + width);
        part += QStringLiteral(" ORDER BY ") + keyed.key;
        copies.push_back(copyOf(session.serverStatement(part)));
        if (lastRange)
            break;
        from += width;
    }
    return copies;
}

} // namespace

void CopyOut(PgSession& session, const QByteArray& sql, const std::function<void(const char* data, int size)>& take)
{
    struct Gather {
        PgSession& session;
        ~Gather() { session.gatherNotices(); }
    } gather{session};
    PGconn* connection = session.handle();
    if (!PQsendQueryParams(connection, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        session.fail(nullptr, QString::fromUtf8(sql));
    const PgResult started(PQgetResult(connection));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        session.dropSent();
        session.fail(started.get(), QString::fromUtf8(sql));
    }
    std::exception_ptr failed;
    char* data = nullptr;
    int size = 0;
    while ((size = PQgetCopyData(connection, &data, 0)) > 0) {
        if (!failed) {
            try {
                take(data, size);
            } catch (...) {
                failed = std::current_exception();
            }
        }
        PQfreemem(data);
    }
    const PgResult ended(PQgetResult(connection));
    session.dropSent();
    if (failed)
        std::rethrow_exception(failed);
    const ExecStatusType status = PQresultStatus(ended.get());
    if (size == -2 || (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK))
        session.fail(ended.get(), QString::fromUtf8(sql));
}

bool ParseKeyOrderedSelect(const QString& statement, KeyOrderedSelect* out)
{
    // The select's own words: the key, every column, the table, the key's order.
    static const QString name = QStringLiteral(R"((?:\[[^\]]+\]|"(?:[^"]|"")+"|`[^`]+`|[\w$]+))");
    static const QRegularExpression keyed(
        QStringLiteral(R"(^\s*select\s+(%1)\s*,\s*\*\s+from\s+(%1)\s+order\s+by\s+(%1)\s*$)").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = keyed.match(statement);
    if (!m.hasMatch() || m.captured(1) != m.captured(3))
        return false;
    out->key = m.captured(1);
    out->table = m.captured(2);
    return true;
}

QString KeyRangesStatement(const KeyOrderedSelect& select)
{
    // The connections the server takes besides those open now (its reserved ones aside; the
    // server's own processes counted as connections too, which errs on the safe side):
    // pg_stat_activity would say it exactly, at a millisecond's planning.
    return QStringLiteral("SELECT Min(") + select.key + QStringLiteral("), Max(") + select.key
           + QStringLiteral("), (SELECT current_setting('max_connections')::int - "
                            "current_setting('superuser_reserved_connections')::int - count(*) "
                            "FROM pg_stat_get_backend_idset()) FROM ")
           + select.table;
}

KeyRanges KeyRangesOf(const KeyOrderedSelect& select, const PGresult* result)
{
    KeyRanges ranges;
    ranges.select = select;
    if (PQntuples(result) != 1 || PQnfields(result) != 3 || PQgetisnull(result, 0, 0))
        return ranges;
    ranges.found = true;
    ranges.first = QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
    ranges.last = QByteArray(PQgetvalue(result, 0, 1)).toLongLong();
    ranges.spareConnections = QByteArray(PQgetvalue(result, 0, 2)).toInt();
    return ranges;
}

void CopyRows(PgSession& session, const QByteArray& sql, const PGresult* description, int hidden,
              const KeyRanges* keyed, const std::function<void(const QStringList&)>& fields,
              const std::function<void(const StreamedRow&)>& visit)
{
    QStringList names;
    for (int c = hidden; c < PQnfields(description); ++c)
        names << QString::fromUtf8(PQfname(description, c));
    fields(names);
    // A whole table's copy leaves the key out (it is no field): the server then sends its rows
    // as they are, without making each anew with the key in front (a fifth of its work).
    PgStreamedRow row(description, hidden, keyed ? 0 : hidden);
    const QByteArray whole =
        keyed ? copyOf(session.serverStatement(QStringLiteral("SELECT * FROM ") + keyed->select.table
                                               + QStringLiteral(" ORDER BY ") + keyed->select.key))
              : copyOf(sql);
    std::vector<QByteArray> copies;
    if (keyed && keyed->found && PgStreamedRow::holdsWholeNumbers(description, 0))
        copies = rangeCopies(session, keyed->select, keyed->first, keyed->last);
    // Helpers only where the server has connections to spare: other desks come first.
    const int helpers = std::min({kMostHelpers, int(copies.size()) - 1,
                                  keyed ? keyed->spareConnections - kConnectionsLeftSpare : 0});
    if (copies.size() < size_t(kRangesForHelpers) || helpers <= 0) {
        copyOnSession(session, whole, row, visit);
        return;
    }
    // The transaction's one snapshot (its first statement's), for the helpers to take: exported
    // only now, a small table never pays for it.
    const PgResult exported = session.runServerStatement("SELECT pg_export_snapshot()");
    CopyRanges ranges(session.handle(), PQgetvalue(exported.get(), 0, 0), std::move(copies), helpers,
                      busyTimeoutMs());
    for (int i = 0; i < ranges.count(); ++i) {
        CopyRanges::Pieces pieces;
        if (!ranges.takeRead(i, &pieces)) {
            copyOnSession(session, ranges.copy(i), row, visit);
            continue;
        }
        CopyVisitor visitor(row, visit);
        for (std::vector<char>& piece : pieces) {
            visitor.take(piece.data(), int(piece.size()));
            std::vector<char>().swap(piece); // what was visited goes at once
        }
        if (!visitor.ended())
            throw garbled();
    }
}
