// What is said about server addresses: no password in any text, whatever the address looks
// like, and libpq's reasons told in Chinese with its own words only as details.
#include "store/postgres/pgconnection.h"
#include "store/postgres/pgmessages.h"
#include "store/storeerror.h"

#include <QRegularExpression>
#include <QTest>

class tst_PgMessages : public QObject {
    Q_OBJECT

private slots:
    void noPasswordShown_data();
    void noPasswordShown();
    void readableAddressKept_data();
    void readableAddressKept();
    void reasonsToldInChinese_data();
    void reasonsToldInChinese();
};

namespace {

const QString kSecret = QStringLiteral("Zq7Secret");

// The part of a message before its details.
QString mainPart(const QString& message)
{
    return message.section(QStringLiteral("\n\n详细信息:"), 0, 0);
}

} // namespace

void tst_PgMessages::noPasswordShown_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv6 bracket not closed") << "postgresql://u:Zq7Secret@[::1:5471/db";
    QTest::newRow("bad percent code") << "postgresql://u:Zq7Secret%zz@dbserver/db";
    QTest::newRow("percent zero") << "postgresql://u:Zq7Secret%00@dbserver/db";
    QTest::newRow("parameter, bad percent code") << "postgresql://dbserver/db?password=Zq7Secret%zz";
    QTest::newRow("parameter name percent-coded") << "postgresql://dbserver/db?%70assword=Zq7Secret";
    QTest::newRow("parameter name in capitals") << "postgresql://dbserver/db?sslmode=require&PASSWORD=Zq7Secret";
    QTest::newRow("readable, in the user part") << "postgresql://u:Zq7Secret@dbserver:5432/db";
    QTest::newRow("user part with a slash") << "postgresql://u:Zq7/Secret@dbserver/db";
    QTest::newRow("user part percent-coded") << "postgresql://u:%5Aq7Secret@dbserver/db";
    QTest::newRow("short scheme, blanks") << "  postgres://u:Zq7Secret@dbserver/db ";
}

void tst_PgMessages::noPasswordShown()
{
    QFETCH(QString, address);
    const auto holdsSecret = [](const QString& text) {
        return text.contains(QStringLiteral("Zq7")) || text.contains(QStringLiteral("Secret"));
    };
    const QString shown = ShownServerAddress(address);
    QVERIFY2(!holdsSecret(shown), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("***")), qPrintable(shown));
    QString message;
    try {
        CheckServerAddress(address);
    } catch (const StoreError& e) {
        message = e.message();
    }
    QVERIFY2(!message.isEmpty(), "an address with a password was accepted");
    QVERIFY2(!holdsSecret(message), qPrintable(message));
    // Whatever libpq or the server says about it, masked before anyone reads it.
    const QString reasons[] = {
        QStringLiteral("invalid percent-encoded token: \"%1\"").arg(address.section('@', 0, 0).section(':', 2)),
        QStringLiteral("could not connect: \"%1\"").arg(address),
        QStringLiteral("password \"%1\" rejected").arg(kSecret),
    };
    for (const QString& reason : reasons) {
        const QString failure = ServerOpenFailureMessage(address, ServerAnswer::Refused, reason);
        QVERIFY2(!holdsSecret(failure), qPrintable(failure));
    }
}

void tst_PgMessages::readableAddressKept_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << "postgresql://tolvarin@dbserver:5432/tolvarin?sslmode=require";
    QTest::newRow("service") << "postgresql:///tolvarin?service=office";
    QTest::newRow("IPv6") << "postgresql://clerk@[::1]:5471/city?connect_timeout=3";
}

void tst_PgMessages::readableAddressKept()
{
    QFETCH(QString, address);
    QCOMPARE(ShownServerAddress(address), address);
    CheckServerAddress(address);
}

void tst_PgMessages::reasonsToldInChinese_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("said");
    const int none = int(ServerAnswer::None);
    const int refused = int(ServerAnswer::Refused);
    QTest::newRow("nothing listens")
        << none << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the server running on that host and accepting TCP/IP connections?"
        << "拒绝了连接";
    QTest::newRow("nothing listens, Chinese libpq")
        << none << "连接到\"127.0.0.1\"上的服务器,端口1失败:拒绝连接" << "拒绝了连接";
    QTest::newRow("SSL required, not offered")
        << none << "server does not support SSL, but SSL was required" << "不提供加密连接";
    QTest::newRow("SSL required, Chinese libpq")
        << none << "服务器不支持 SSL, 但是要求使用 SSL" << "不提供加密连接";
    QTest::newRow("no such host")
        << none << "could not translate host name \"dbsrever\" to address: Name or service not known"
        << "找不到名为“dbsrever”的服务器";
    QTest::newRow("timeout") << none << "timeout expired" << "没有响应";
    QTest::newRow("wrong database name")
        << refused << "connection to server at \"::1\", port 5432 failed: FATAL:  database \"tolvarn\" does not exist"
        << "没有名为“tolvarn”的数据库";
    QTest::newRow("wrong database name, Chinese server")
        << refused << "致命错误:  数据库 \"tolvarn\" 不存在" << "没有名为“tolvarn”的数据库";
    QTest::newRow("no such user")
        << refused << "FATAL:  role \"clark\" does not exist" << "没有用户“clark”";
    QTest::newRow("wrong password")
        << refused << "FATAL:  password authentication failed for user \"clerk\"" << "密码不对";
    QTest::newRow("no password")
        << refused << "fe_sendauth: no password supplied" << "没有找到密码";
    QTest::newRow("not allowed from here")
        << refused << "FATAL:  no pg_hba.conf entry for host \"10.0.0.5\", user \"clerk\", database \"city\", no encryption"
        << "pg_hba.conf";
}

void tst_PgMessages::reasonsToldInChinese()
{
    QFETCH(int, answer);
    QFETCH(QString, reason);
    QFETCH(QString, said);
    const QString address = QStringLiteral("postgresql://clerk@dbserver/city?sslmode=require");
    const QString message = ServerOpenFailureMessage(address, ServerAnswer(answer), reason);
    const QString main = mainPart(message);
    QVERIFY2(main.contains(said), qPrintable(message));
    QVERIFY2(!main.contains(QStringLiteral("没有响应")) || said == QStringLiteral("没有响应"),
             qPrintable(message));
    // libpq's own words only in the details, after the Chinese.
    QVERIFY2(message.contains(QStringLiteral("详细信息:")), qPrintable(message));
    static const QRegularExpression english(QStringLiteral("[a-z]{4,}"));
    QString withoutNames = main;
    withoutNames.remove(address);
    for (const char* name : {"sslmode", "require", "prefer", "createdb", "tolvarin", "newdb", "pgpass", "PGPASSFILE",
                             "pg_hba", "conf", "sslrootcert", "tolvarn", "clark", "dbsrever"})
        withoutNames.remove(QString::fromLatin1(name));
    QVERIFY2(!english.match(withoutNames).hasMatch(), qPrintable(main));
}

QTEST_GUILESS_MAIN(tst_PgMessages)
#include "tst_pgmessages.moc"
