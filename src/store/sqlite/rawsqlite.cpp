// The sqlite3 C API behind RawSqlite and RawStatement.
#include "rawsqlite.h"

#include "store/failuretext.h"
#include "store/storeerror.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

// Must come straight after the failing call: SQLite keeps only the latest error of a connection,
// so another call on db in between could replace the code and message read here.
[[noreturn]] void fail(sqlite3* db, const QString& what)
{
    throw StoreError(SqliteFailureMessage(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)), what));
}

} // namespace

sqlite3* SqliteHandleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of that pointer. The
    // handle is borrowed: the driver still owns and closes it.
    return *static_cast<sqlite3* const*>(handle.constData());
}

RawSqlite::RawSqlite(const QString& path, Mode mode)
{
    // Neither mode includes SQLITE_OPEN_CREATE, so a missing file is a failure instead of a new
    // empty database.
    const int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &mDb, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the error. Both are read before
        // the close, and the close is done here because a constructor that throws never reaches
        // the destructor.
        const QString why = QString::fromUtf8(sqlite3_errmsg(mDb));
        const int code = sqlite3_extended_errcode(mDb);
        sqlite3_close(mDb);
        mDb = nullptr;
        throw StoreError(QStringLiteral("无法打开数据库“%1”。").arg(path) + SqliteProblem(code)
                         + TechnicalDetails(why));
    }
    sqlite3_extended_result_codes(mDb, 1);
}

RawSqlite::~RawSqlite()
{
    // Statements must be destroyed first: sqlite3_close refuses while one is still unfinalized,
    // and the connection would stay open.
    sqlite3_close(mDb);
}

void RawSqlite::exec(const QString& sql)
{
    if (sqlite3_exec(mDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(mDb, sql);
}

qint64 RawSqlite::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(mDb);
}

RawStatement::RawStatement(const RawSqlite& db, const QString& sql) : RawStatement(db.handle(), sql)
{
}

RawStatement::RawStatement(sqlite3* db, const QString& sql) : mDb(db), mSql(sql)
{
    const QByteArray text = sql.toUtf8();
    // Only the first statement in sql is compiled; the null last argument drops where the rest
    // begins.
    if (sqlite3_prepare_v2(mDb, text.constData(), int(text.size()), &mStmt, nullptr) != SQLITE_OK)
        fail(mDb, sql);
}

RawStatement::~RawStatement()
{
    sqlite3_finalize(mStmt);
}

void RawStatement::bind(int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid()) {
        rc = sqlite3_bind_null(mStmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(mStmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(mStmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT has SQLite take its own copy, since bytes is gone before the
            // statement is stepped.
            rc = sqlite3_bind_blob64(mStmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = value.toString();
            // The length is in bytes, two per UTF-16 unit: 3 units are passed as 6.
            rc = sqlite3_bind_text16(mStmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(mDb, mSql);
}

bool RawStatement::step()
{
    const int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(mDb, mSql);
}

void RawStatement::reset()
{
    // The result is ignored because it only repeats a failure step() has already thrown. Resetting
    // keeps the bound values, so they are cleared separately; a parameter not bound again is then
    // NULL, not the previous run's value.
    sqlite3_reset(mStmt);
    sqlite3_clear_bindings(mStmt);
}

QVariant RawStatement::column(int index) const
{
    // The type is asked before any value is fetched, as a conversion could change the answer.
    switch (sqlite3_column_type(mStmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(mStmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(mStmt, index));
    case SQLITE_TEXT: {
        // Fetched before the byte count, since this call converts the text to UTF-16; 6 bytes then
        // make 3 units.
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(mStmt, index));
        return QVariant(QString::fromUtf16(text, sqlite3_column_bytes16(mStmt, index) / 2));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(mStmt, index));
        // An empty blob still gives a valid variant, distinct from the invalid one for NULL.
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(mStmt, index)));
    }
    default:
        return QVariant();
    }
}
