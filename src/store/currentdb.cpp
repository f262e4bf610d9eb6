// The shared gCurrentDb: opening it where the locator says, reporting what kept it from
// opening, and its query helpers.
#include "currentdb.h"

#include "changehistory.h"

#include "connection.h"
#include "engine.h"
#include "storeerror.h"
#include "storesql.h"

#include <QRegularExpression>

QString gConnectionString;

namespace {

// Never destroyed when the process ends: Qt's list of connections goes before it, and closing
// the connection then crashed a process ended through exit() (as Qt ends the program when its
// X server goes). The program ends without tearing anything down anyway.
clsCurrentDb* gInstance = nullptr;

DatabaseLocator& databaseLocator()
{
    static DatabaseLocator locator;
    return locator;
}

OpenFailureHandler& openFailureHandler()
{
    static OpenFailureHandler handler;
    return handler;
}

void reportOpenFailure(OpenFailure failure, const QString& why)
{
    if (openFailureHandler())
        openFailureHandler()(failure, why);
}

} // namespace

void setDatabaseLocator(DatabaseLocator locator)
{
    databaseLocator() = std::move(locator);
}

void setOpenFailureHandler(OpenFailureHandler handler)
{
    openFailureHandler() = std::move(handler);
}

clsCurrentDb::clsCurrentDb()
{
    // The locator looks at files that may be the one being opened ahead.
    SettleConnectionAhead();
    std::optional<QString> path;
    try {
        if (!databaseLocator())
            throw StoreError(QStringLiteral("程序没有给出查找数据库的方法。"));
        path = databaseLocator()();
        if (path) {
            const QString connectionString = ConnectionStringFor(*path);
            gConnectionString = connectionString;
            mConnectionName = OpenConnection(connectionString);
        }
    } catch (const std::exception& e) {
        const auto* storeError = dynamic_cast<const StoreError*>(&e);
        reportOpenFailure(OpenFailure::Failed,
                          storeError ? storeError->message() : QString::fromLocal8Bit(e.what()));
        throw;
    }
    if (!path) {
        reportOpenFailure(OpenFailure::Cancelled, QString());
        throw StoreError(QStringLiteral("没有选择数据库文件。"));
    }
}

clsCurrentDb::~clsCurrentDb()
{
    CloseConnection(mConnectionName);
}

std::unique_ptr<Recordset> clsCurrentDb::OpenRecordset(const QString& statement, int cursorType,
                                                       int lockType, const QVariantList& params)
{
    Q_UNUSED(cursorType); // every caller asks for a keyset cursor with optimistic locking,
    Q_UNUSED(lockType);   // which is what Recordset gives
    QString source = statement.trimmed();
    source.remove(QLatin1Char(';'));
    return Recordset::open(mConnectionName, source, params);
}

void clsCurrentDb::ExeSql(const QString& statement, const QVariantList& params)
{
    // Jet's "delete * from X" is not SQL that SQLite knows; it means "delete from X".
    static const QRegularExpression jetDelete(QStringLiteral("^(\\s*delete)\\s+\\*\\s+(from\\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString source = statement;
    source.replace(jetDelete, QStringLiteral("\\1 \\2"));
    const QSqlDatabase db = storesql::database(mConnectionName);
    // A write to the tables is one change of this desk in the history.
    static const QRegularExpression write(QStringLiteral("^\\s*(insert|update|delete)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!write.match(source).hasMatch()) {
        EngineOf(db).execute(db, source, params);
        return;
    }
    history::ChangeScope change(db);
    EngineOf(db).execute(db, source, params);
    change.commit();
}

QString clsCurrentDb::connectionName() const
{
    return mConnectionName;
}

clsCurrentDb& gCurrentDb()
{
    if (!gInstance)
        gInstance = new clsCurrentDb();
    return *gInstance;
}

void resetCurrentDbForTesting()
{
    delete gInstance;
    gInstance = nullptr;
    gConnectionString.clear();
}

QString LookupValue(const QString& column, const QString& table, const QString& condition,
                    const QVariantList& params)
{
    const QString statement = QStringLiteral("Select [") + column + QStringLiteral("] From [")
        + table + QStringLiteral("] Where ") + condition;
    std::unique_ptr<Recordset> rs = gCurrentDb().OpenRecordset(statement, 1, 3, params);
    QString result;
    if (rs->RecordCount() != 0) {
        const QVariant value = rs->Fields(0);
        if (value.isNull()) {
            rs->Close();
            throw StoreError(QStringLiteral("%1 中 %2 的值为空,无法转换为文本。").arg(table, column));
        }
        result = value.toString();
    }
    rs->Close();
    return result;
}

QString QuotedLiteral(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}
