// Masking passwords in server addresses and in libpq's reasons, and telling those reasons in
// Chinese.
#include "pgmessages.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

QString decoded(const QString& text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// Where the part after "scheme://" starts; -1 when text has no scheme.
qsizetype afterScheme(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^\\s*[a-zA-Z][a-zA-Z0-9+.-]*://"));
    const QRegularExpressionMatch m = scheme.match(text);
    return m.hasMatch() ? m.capturedEnd() : -1;
}

// The spans of text (start, length) that may hold a password. Generous on purpose: an
// address libpq cannot read may end its user part at any "@", so the span runs to the last.
QList<std::pair<qsizetype, qsizetype>> secretSpans(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    const qsizetype start = afterScheme(text);
    if (start < 0)
        return spans;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
    if (at > start && colon >= 0 && colon < at)
        spans.append({colon + 1, at - colon - 1});
    const qsizetype query = text.indexOf(QLatin1Char('?'), start);
    if (query < 0)
        return spans;
    qsizetype pos = query + 1;
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('&'), pos);
        if (end < 0)
            end = text.size();
        const qsizetype equals = text.indexOf(QLatin1Char('='), pos);
        if (equals >= 0 && equals < end) {
            const QString key = decoded(text.mid(pos, equals - pos)).trimmed();
            if (key.contains(QLatin1String("password"), Qt::CaseInsensitive))
                spans.append({equals + 1, end - equals - 1});
        }
        pos = end + 1;
    }
    return spans;
}

// Each password uri may hold, as written and percent-decoded, longest first.
QStringList secretsOf(const QString& uri)
{
    QStringList secrets;
    // libpq may cut a password it cannot read at a character that ends a part of an address
    // and quote what came before it: each such piece is masked as well.
    static const QRegularExpression cuts(QStringLiteral("[/?#&%@]"));
    for (const auto& [from, length] : secretSpans(uri)) {
        const QString written = uri.mid(from, length);
        QStringList candidates{written, decoded(written)};
        candidates << written.split(cuts, Qt::SkipEmptyParts);
        for (const QString& s : std::as_const(candidates)) {
            if (!s.isEmpty() && s != QLatin1String("***") && !secrets.contains(s))
                secrets << s;
        }
    }
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return secrets;
}

// libpq's reason with its line breaks and the hints it adds on lines of their own as one line.
QString oneLine(const QString& reason)
{
    return reason.simplified();
}

bool says(const QString& reason, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases) {
        if (reason.contains(QString::fromUtf8(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The first text in double quotes after phrase in reason, or empty.
QString quotedAfter(const QString& reason, const QString& phrase)
{
    const QRegularExpression re(QRegularExpression::escape(phrase) + QStringLiteral("\\s*\"([^\"]*)\""));
    return re.match(reason).captured(1);
}

QString databaseNameIn(const QString& reason)
{
    static const QRegularExpression english(QStringLiteral("database \"([^\"]*)\" does not exist"));
    static const QRegularExpression chinese(QStringLiteral("数据库 \"([^\"]*)\" 不存在"));
    const QRegularExpressionMatch m = english.match(reason);
    return m.hasMatch() ? m.captured(1) : chinese.match(reason).captured(1);
}

QString userNameIn(const QString& reason)
{
    static const QRegularExpression english(QStringLiteral("role \"([^\"]*)\" does not exist"));
    static const QRegularExpression chinese(QStringLiteral("角色 \"([^\"]*)\" 不存在"));
    const QRegularExpressionMatch m = english.match(reason);
    return m.hasMatch() ? m.captured(1) : chinese.match(reason).captured(1);
}

// What a connection that nothing answered, or the server did not let in, means and what to do.
QString unreachableWhy(const QString& reason)
{
    if (says(reason, {"does not support SSL", "不支持 SSL"}))
        return QStringLiteral("服务器应答了,但它不提供加密连接(SSL),而地址要求加密(sslmode=require 等)。"
                              "请管理员为服务器开启 SSL;只在可靠的网络中,才可以把地址改为 sslmode=prefer。");
    if (says(reason, {"Connection refused", "拒绝连接"}))
        return QStringLiteral("服务器所在的计算机应答了,但拒绝了连接:那里没有数据库服务在这个端口上接受连接。"
                              "请确认地址中的服务器名和端口,或请管理员启动数据库服务。");
    if (says(reason, {"could not translate host name", "无法解释主机名"}))
        return QStringLiteral("找不到名为“%1”的服务器:名字可能写错了,或这台计算机无法查到它的地址。"
                              "请检查地址中的服务器名和网络连接。")
            .arg(quotedAfter(reason, QStringLiteral("host name")).isEmpty()
                     ? quotedAfter(reason, QStringLiteral("主机名"))
                     : quotedAfter(reason, QStringLiteral("host name")));
    if (says(reason, {"No route to host", "Network is unreachable", "没有到主机的路由", "网络不可达"}))
        return QStringLiteral("网络不通,到不了服务器。请检查网络连接,或请管理员查看。");
    if (says(reason, {"certificate", "证书"}))
        return QStringLiteral("服务器的加密证书没有通过检查。请管理员查看服务器的证书和地址中的 sslmode、sslrootcert。");
    return QStringLiteral("服务器没有响应。请检查网络连接和地址中的服务器名、端口,稍后再试,或请管理员查看服务器是否在运行。");
}

QString refusedWhy(const QString& reason)
{
    const QString database = databaseNameIn(reason);
    if (!database.isEmpty())
        return QStringLiteral("服务器上没有名为“%1”的数据库。请检查地址中的数据库名;"
                              "数据库还没有建立时,请管理员用 createdb 和 tolvarin-newdb 建立它。")
            .arg(database);
    const QString user = userNameIn(reason);
    if (!user.isEmpty())
        return QStringLiteral("服务器上没有用户“%1”。请检查地址中的用户名,或请管理员建立这个用户。").arg(user);
    if (says(reason, {"password authentication failed", "Password 认证失败", "口令认证失败"}))
        return QStringLiteral("密码不对。请改正口令文件 ~/.pgpass(或 PGPASSFILE 指定的文件)中这个服务器的密码。");
    if (says(reason, {"no password supplied", "没有提供口令", "没有提供密码"}))
        return QStringLiteral("服务器要求密码,但没有找到密码。请把密码写进口令文件 ~/.pgpass"
                              "(或 PGPASSFILE 指定的文件),权限设为 600。");
    if (says(reason, {"pg_hba.conf"}))
        return QStringLiteral("服务器不允许从这台计算机以这个用户登录这个数据库。请管理员在服务器的 pg_hba.conf 中允许它。");
    return QStringLiteral("用户、密码或数据库不对。请检查地址中的用户名和数据库名,以及口令文件中的密码。");
}

QString unreadableWhy(const QString& reason)
{
    if (says(reason, {"matching \"]\"", "IPv6"}))
        return QStringLiteral("服务器名中的方括号没有配对(IPv6 地址要写成 [::1] 这样)。");
    if (says(reason, {"percent-encoded", "百分"}))
        return QStringLiteral("地址中的百分号编码(%xx)不对:百分号后面必须是两位十六进制数字,且不能是 %00。");
    if (says(reason, {"invalid URI query parameter", "无效的URI查询参数"}))
        return QStringLiteral("地址中有不认识的参数。");
    if (says(reason, {"invalid integer value", "整数值"}))
        return QStringLiteral("地址中应当是数字的参数(例如端口)不是数字。");
    return QStringLiteral("地址的写法不对。");
}

} // namespace

QString ShownServerAddress(const QString& uri)
{
    QString shown = uri.trimmed();
    auto spans = secretSpans(shown);
    // From the end, so that the earlier spans keep their places.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [from, length] : spans) {
        if (length > 0)
            shown.replace(from, length, QStringLiteral("***"));
    }
    return shown;
}

QString MaskServerSecrets(const QString& text, const QString& uri)
{
    QString masked = text;
    const QString trimmed = uri.trimmed();
    if (!trimmed.isEmpty())
        masked.replace(trimmed, ShownServerAddress(trimmed));
    for (const QString& secret : secretsOf(trimmed))
        masked.replace(secret, QStringLiteral("***"));
    return masked;
}

QString DetailsPart(const QString& technical, const QString& uri)
{
    const QString text = oneLine(uri.isEmpty() ? technical : MaskServerSecrets(technical, uri));
    return text.isEmpty() ? QString() : QStringLiteral("\n\n详细信息:") + text;
}

QString UnreadableAddressMessage(const QString& uri, const QString& reason)
{
    return QStringLiteral("数据库服务器地址“%1”无法识别:%2\n请按 postgresql://用户@服务器:端口/数据库名 的写法改正地址。")
               .arg(ShownServerAddress(uri), unreadableWhy(reason))
        + DetailsPart(reason, uri);
}

QString ServerOpenFailureMessage(const QString& uri, ServerAnswer answer, const QString& reason)
{
    const QString shown = ShownServerAddress(uri);
    QString text;
    // An SSL refusal or a closed port is answered, whatever the ping says about it.
    if (answer == ServerAnswer::Refused && !says(reason, {"does not support SSL", "不支持 SSL"}))
        text = QStringLiteral("数据库服务器“%1”拒绝了登录:%2").arg(shown, refusedWhy(reason));
    else if (answer == ServerAnswer::Rejected)
        text = QStringLiteral("数据库服务器“%1”现在不接受连接(可能正在启动或关闭)。请稍后再试。").arg(shown);
    else if (answer == ServerAnswer::BadAddress)
        text = QStringLiteral("数据库服务器地址“%1”的参数有误。请检查地址中问号后面的参数。").arg(shown);
    else
        text = QStringLiteral("无法连接数据库服务器“%1”:%2").arg(shown, unreachableWhy(reason));
    return text + DetailsPart(reason, uri);
}
