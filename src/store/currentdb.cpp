// Finding "Data.mdb", and the shared gCurrentDb with its query helpers.
#include "currentdb.h"

#include "connection.h"
#include "storeerror.h"
#include "storesql.h"

#include "base/banner.h"
#include "base/modini.h"
#include "base/seams.h"

#include <QFileInfo>
#include <QRegularExpression>

QString gConnectionString;

namespace {

std::unique_ptr<clsCurrentDb> gInstance;

const char* const kConnectionHead = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='";
const char* const kConnectionTail = "';Persist Security Info=False;Mode=Share Deny None;";

// True only for an existing file: not for a folder, an empty path or one the system rejects.
bool fileExists(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace

QString LocateDatabase()
{
    const QString candidate = AppFolder() + QStringLiteral("Data.mdb");
    if (fileExists(candidate))
        return candidate;

    QString path = ReadSetting(QStringLiteral("DataBaseFilePath"));
    if (!fileExists(path))
        path.clear();
    if (!path.isEmpty())
        return path;

    const QString prompt = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");
    const QString title = AppBannerTail() + QStringLiteral("-") + AppBanner();
    do {
        if (path.isEmpty())
            path = DefaultNetworkDatabasePath();
        path = dialogs().inputBox(prompt, title, path).trimmed();
        if (path.isEmpty())
            EndProgram(0); // the user cancelled: nothing is said and nothing written
    } while (!fileExists(path));

    WriteSetting(QStringLiteral("DataBaseFilePath"), path);
    return path;
}

clsCurrentDb::clsCurrentDb()
{
    try {
        const QString path = LocateDatabase();
        const QString connectionString = QString::fromLatin1(kConnectionHead) + path
            + QString::fromLatin1(kConnectionTail);
        gConnectionString = connectionString;
        mConnectionName = OpenConnection(connectionString);
    } catch (const std::exception& e) {
        WriteSetting(QStringLiteral("SqlUser"), QString());
        WriteSetting(QStringLiteral("SqlPSW"), QString());
        WriteSetting(QStringLiteral("SqlServer"), QString());
        const auto* storeError = dynamic_cast<const StoreError*>(&e);
        const QString why = storeError ? storeError->message() : QString::fromLocal8Bit(e.what());
        MsgBox(QStringLiteral("无法打开数据库,程序将退出。\n\n") + why);
        EndProgram(1);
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
    storesql::run(storesql::database(mConnectionName), source, params).finish();
}

QString clsCurrentDb::connectionName() const
{
    return mConnectionName;
}

clsCurrentDb& gCurrentDb()
{
    if (!gInstance)
        gInstance = std::make_unique<clsCurrentDb>();
    return *gInstance;
}

void resetCurrentDbForTesting()
{
    gInstance.reset();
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
