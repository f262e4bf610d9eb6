// The words for failed statements: SQLite's result codes and a server's SQLSTATE told in
// Chinese.
#include "failuretext.h"

#include <QSqlError>

namespace {

// StatementFailureMessage and SqliteFailureMessage fall back to this text when the code lookup
// gives an empty string, so a refused statement still tells the user that nothing was stored.
QString generalProblem()
{
    return QStringLiteral("数据库没有完成这一操作,所做的更改没有保存。");
}

} // namespace

QString SqliteProblem(int code)
{
    // The low byte of an extended code is its plain code, so one case serves both: 1032 & 0xff is
    // 8 and lands on the read-only text.
    switch (code & 0xff) {
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库只能读取,不能写入(数据库文件或它所在的文件夹是只读的),所做的更改没有保存。"
                              "请管理员给予这个文件和它所在文件夹的写入权限,然后重新启动程序。");
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满:数据库所在的磁盘(或共享文件夹)没有空间了,所做的更改没有保存。"
                              "请删除不需要的文件腾出空间,或请管理员处理,然后再试。");
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("无法打开数据库文件:文件或它所在的文件夹不存在、不能访问,或者共享文件夹已断开。"
                              "请确认共享文件夹已连上、文件还在,然后重新启动程序。");
    case 10: // SQLITE_IOERR
        return QStringLiteral("读写数据库文件时出错(磁盘或网络有问题),所做的更改没有保存。"
                              "请检查磁盘和网络连接后再试。");
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("数据库文件已损坏,所做的更改没有保存。请不要再使用这个文件,请管理员用备份恢复它。");
    case 3: // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return QStringLiteral("没有权限进行这一操作,所做的更改没有保存。请管理员查看数据库文件的权限。");
    default:
        // Empty rather than a general text, because the caller picks the fallback.
        return QString();
    }
}

QString ServerProblem(const QString& sqlState)
{
    // The full code must be tested before its class: "53100" also starts with "53" and would
    // otherwise be told as a shortage of memory or connections.
    if (sqlState == QLatin1String("53100"))
        return QStringLiteral("数据库服务器的磁盘已满,所做的更改没有保存。请管理员为服务器腾出空间,然后再试。");
    if (sqlState.startsWith(QLatin1String("53")))
        return QStringLiteral("数据库服务器的资源不够(内存或连接数),所做的更改没有保存。请稍后再试,或请管理员查看服务器。");
    if (sqlState == QLatin1String("25006"))
        return QStringLiteral("数据库服务器现在只允许读取(例如是只读的备用服务器),所做的更改没有保存。"
                              "请管理员查看地址是否指向主服务器。");
    if (sqlState == QLatin1String("42501"))
        return QStringLiteral("这个用户在数据库服务器上没有修改这些表的权限,所做的更改没有保存。请管理员授予权限。");
    // "57P" rather than "57" keeps a cancelled query (57014) out: that one leaves the connection
    // standing.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P")))
        return QStringLiteral("与数据库服务器的连接断开了,所做的更改没有保存。服务器恢复后程序会自动重新连接,请稍后再试。");
    return QString();
}

QString TechnicalDetails(const QString& technical)
{
    // Callers join the database's words and the statement with a line break. When both are empty
    // only that break is left, and trimming it drops the whole details part.
    const QString text = technical.trimmed();
    return text.isEmpty() ? QString() : QStringLiteral("\n\n详细信息:") + text;
}

QString StatementFailureMessage(const QSqlError& error, const QString& statement)
{
    // A server's SQLSTATE has five characters (often digits only); SQLite's codes, even
    // extended, have at most four digits.
    const QString code = error.nativeErrorCode();
    // Stays false for text that is not a number, including an empty code, which then gets the
    // general text.
    bool numeric = false;
    const int sqliteCode = code.toInt(&numeric);
    // The length is tested first because a SQLSTATE can be all digits: "53100" would parse as a
    // number too, and its low byte, 108, matches no SQLite case.
    QString problem = code.size() == 5 ? ServerProblem(code) : numeric ? SqliteProblem(sqliteCode) : QString();
    if (problem.isEmpty())
        problem = generalProblem();
    return problem + TechnicalDetails(error.text() + QLatin1Char('\n') + statement);
}

QString SqliteFailureMessage(int code, const QString& sqliteText, const QString& statement)
{
    // The code arrives as a number here, so it needs none of the parsing that
    // StatementFailureMessage does.
    QString problem = SqliteProblem(code);
    if (problem.isEmpty())
        problem = generalProblem();
    return problem + TechnicalDetails(sqliteText + QLatin1Char('\n') + statement);
}

QString SqliteReadFailureMessage(int code, const QString& sqliteText, const QString& statement)
{
    QString problem;
    // Has its own switch and default because the texts of SqliteProblem and generalProblem speak
    // of changes that were not saved.
    switch (code & 0xff) {
    case 10: // SQLITE_IOERR
    case 14: // SQLITE_CANTOPEN
        problem = QStringLiteral("读取数据库文件时出错:磁盘或网络有问题,或者共享文件夹已断开。"
                                 "请检查网络连接和共享文件夹后再试。");
        break;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        problem = QStringLiteral("数据库文件已损坏,无法读取。请不要再使用这个文件,请管理员用备份恢复它。");
        break;
    default:
        problem = QStringLiteral("读取数据库时出错。");
    }
    return problem + TechnicalDetails(sqliteText + QLatin1Char('\n') + statement);
}
