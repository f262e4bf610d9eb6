// What a clerk reads when the database refuses a statement: in Chinese, what happened and what
// to do; SQLite's English and the statement only after "详细信息:".
#include "store/failuretext.h"
#include "store/schema.h"
#include "store/sqlite/rowreader_p.h"
#include "store/storeerror.h"
#include "store/sqlite/sqliterun.h"
#include "store/storesql.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class tst_FailureText : public QObject {
    Q_OBJECT

private slots:
    void refusedStatementsSaidInChinese_data();
    void refusedStatementsSaidInChinese();
    void serverStatesSaidInChinese_data();
    void serverStatesSaidInChinese();
    void damagedFileReadSaidInChinese();
};

namespace {

QString mainPart(const QString& message)
{
    return message.section(QStringLiteral("\n\n详细信息:"), 0, 0);
}

bool hasEnglish(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{3,}"));
    return words.match(text).hasMatch();
}

} // namespace

void tst_FailureText::refusedStatementsSaidInChinese_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::newRow("disk full") << "full" << "磁盘已满";
    QTest::newRow("read-only database") << "readonly" << "只能读取,不能写入";
}

void tst_FailureText::refusedStatementsSaidInChinese()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.mdb");
    CreateEmptyDatabase(path);
    QString message;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refusing"));
        db.setDatabaseName(path);
        if (how == "readonly")
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        try {
            if (how == "full") {
                // No room for another page: what a full disk gives, without filling one.
                QSqlQuery pages(db);
                QVERIFY(pages.exec(QStringLiteral("PRAGMA page_count")) && pages.next());
                storesql::run(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages.value(0).toInt())).finish();
                storesql::run(db, QStringLiteral("BEGIN")).finish();
                for (int i = 0; i < 200; ++i)
                    storesql::run(db, QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)"),
                                  {QStringLiteral("usrHotel%1").arg(i), QString(400, QChar(0x9152))}).finish();
                storesql::run(db, QStringLiteral("COMMIT")).finish();
            } else {
                storesql::run(db, QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)"),
                              {QStringLiteral("usrHotel0"), QStringLiteral("酒店")}).finish();
            }
        } catch (const StoreError& e) {
            message = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refusing"));
    QVERIFY2(!message.isEmpty(), "the statement was not refused");
    const QString main = mainPart(message);
    QVERIFY2(main.contains(said) && main.contains(QStringLiteral("请")), qPrintable(message));
    QVERIFY2(!hasEnglish(main), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("\n\n详细信息:")) && message.contains(QStringLiteral("INSERT INTO")),
             qPrintable(message));
}

void tst_FailureText::serverStatesSaidInChinese_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("said");
    QTest::newRow("disk full") << "53100" << "磁盘已满";
    QTest::newRow("read-only server") << "25006" << "只允许读取";
    QTest::newRow("no privilege") << "42501" << "没有修改这些表的权限";
    QTest::newRow("connection lost") << "57P01" << "连接断开";
    QTest::newRow("anything else") << "XX000" << "没有完成这一操作";
}

void tst_FailureText::serverStatesSaidInChinese()
{
    QFETCH(QString, state);
    QFETCH(QString, said);
    const QSqlError error(QStringLiteral("Unable to execute statement"),
                          QStringLiteral("ERROR:  could not extend file: No space left on device"),
                          QSqlError::StatementError, state);
    const QString message = StatementFailureMessage(error, QStringLiteral("UPDATE \"tblMap\" SET \"Left\" = $1"));
    QVERIFY2(mainPart(message).contains(said), qPrintable(message));
    QVERIFY2(!hasEnglish(mainPart(message)), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("No space left")), qPrintable(message));
}

// A file whose pages were overwritten: the reading says it is damaged and what to do, and
// speaks of no change (nothing was being stored).
void tst_FailureText::damagedFileReadSaidInChinese()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.mdb");
    CreateEmptyDatabase(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("filling"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        storesql::run(db, QStringLiteral("BEGIN")).finish();
        for (int i = 0; i < 300; ++i)
            storesql::run(db, QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)"),
                          {QStringLiteral("usrHotel%1").arg(i), QString(200, QChar(0x9152))}).finish();
        storesql::run(db, QStringLiteral("COMMIT")).finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("filling"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Every page after the first few overwritten: tblMap's rows are among them.
    QVERIFY(file.seek(size / 2));
    QVERIFY(file.write(QByteArray(int(size - size / 2), '\x5a')) > 0);
    file.close();

    QString message;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reading"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        try {
            const QString statement = QStringLiteral("SELECT CtlName, ItemName FROM tblMap");
            auto q = storesql::run(db, statement);
            QVector<Row> rows;
            readAllRows(q.query(), 0, 2, statement, &rows);
        } catch (const StoreError& e) {
            message = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reading"));
    QVERIFY2(!message.isEmpty(), "the damaged file was read without complaint");
    QVERIFY2(mainPart(message).contains(QStringLiteral("已损坏")) && !mainPart(message).contains(QStringLiteral("更改")),
             qPrintable(message));
    QVERIFY2(!hasEnglish(mainPart(message)), qPrintable(message));
}

QTEST_GUILESS_MAIN(tst_FailureText)
#include "tst_failuretext.moc"
