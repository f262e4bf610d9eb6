// The SQLite engine's reading of a select of many values (prepared on SQLite's own handle):
// the same field names, rows and value types as a read of few values through Qt's driver, no
// lock of the file kept after it, and a wrong number of values refused.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QTest>
#include <sqlite3.h>

#include <memory>

// Checks how the engine reads a select with many bound values against reads of one value each,
// which serve as the reference. Before each test, init builds a new file and fills table t through
// the engine under test. The tests then go through read(), which calls readRows on the connection
// named by mName. That connection stays open during a test, so a lock left by a read would still
// show.
class TestSqliteEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void manyValuesReadAsFewAre();
    void manyValuesLeaveNoLock();
    void manyValuesOfTheWrongNumberAreRefused();

private:
    const Engine& engine() const { return EngineOf(db()); }
    // Looked up by name on each call, so no member holds a QSqlDatabase copy when cleanup closes
    // the connection.
    QSqlDatabase db() const { return storesql::database(mName); }
    QVector<Row> read(const QString& statement, const QVariantList& params, QStringList* fields) const
    {
        QVector<Row> rows;
        // The 1 keeps the leading rowid column out of the field names, so statements passed here
        // must select rowid first.
        engine().readRows(db(), statement, params, 1, statement, fields, &rows);
        return rows;
    }

    std::unique_ptr<TempDatabase> mDir;
    QString mPath;
    QString mName;
};

namespace {
// Must stay even, because manyValuesReadAsFewAre steps down from it by 2 and expects the even
// keys, and at least 150 for the keysRead(150) tests.
constexpr int kValues = 300;

// "SELECT rowid, v FROM t WHERE k IN (?, ...)" for the keys 1 to count.
QString keysRead(int count, QVariantList* keys)
{
    QStringList markers;
    for (int k = 1; k <= count; ++k) {
        markers << QStringLiteral("?");
        *keys << k;
    }
    return QStringLiteral("SELECT rowid, v FROM t WHERE k IN (") + markers.join(QLatin1Char(',')) + QLatin1Char(')');
}
} // namespace

void TestSqliteEngine::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mPath = mDir->createDatabase();
    mName = OpenConnection(connectionStringFor(mPath));
    // One value of each kind in a column of no type, so that each keeps its own.
    engine().execute(db(), QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v, r REAL, \"a b\" TEXT)"));
    const QVariantList kinds{QVariant(), qint64(7), 2.5, QStringLiteral("文字"), QByteArray("\x01\x02", 2),
                             QStringLiteral("12")};
    // The kinds repeat every six keys: k = 4 stores the two bytes with r = 1.0, while k = 6 stores
    // NULL in both v and r.
    for (int k = 1; k <= kValues; ++k)
        engine().execute(db(), QStringLiteral("INSERT INTO t (k, v, r, \"a b\") VALUES (?, ?, ?, ?)"),
                         {k, kinds.at(k % kinds.size()), k % 3 ? QVariant(k / 4.0) : QVariant(), QString::number(k)});
}

void TestSqliteEngine::cleanup()
{
    CloseConnection(mName);
    mDir.reset();
}

void TestSqliteEngine::manyValuesReadAsFewAre()
{
    QStringList markers;
    QVariantList keys;
    // Keys are bound from 300 down to 2, so the ascending rows must come from ORDER BY and not
    // from the order of the values.
    for (int k = kValues; k >= 1; k -= 2) {
        markers << QStringLiteral("?");
        keys << k;
    }
    QStringList manyFields;
    const QVector<Row> many = read(QStringLiteral("SELECT rowid, v, r, \"a b\", v AS \"x\" FROM t WHERE k IN (")
                                       + markers.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY k"),
                                   keys, &manyFields);
    QCOMPARE(many.size(), kValues / 2);
    QStringList fewFields;
    QVector<Row> few;
    for (int k = 2; k <= kValues; k += 2) {
        fewFields.clear();
        few += read(QStringLiteral("SELECT rowid, v, r, \"a b\", v AS \"x\" FROM t WHERE k IN (?) ORDER BY k"), {k},
                    &fewFields);
    }
    QCOMPARE(manyFields, fewFields);
    QCOMPARE(manyFields, QStringList({"v", "r", "a b", "x"}));
    for (qsizetype i = 0; i < few.size(); ++i) {
        QCOMPARE(many.at(i).rowid, few.at(i).rowid);
        QCOMPARE(many.at(i).values.size(), few.at(i).values.size());
        for (qsizetype c = 0; c < few.at(i).values.size(); ++c) {
            const QVariant& a = many.at(i).values.at(c);
            const QVariant& b = few.at(i).values.at(c);
            // Types are compared first, since QVariant can call an integer and a double equal.
            QCOMPARE(a.metaType(), b.metaType());
            QCOMPARE(a.isNull(), b.isNull());
            QCOMPARE(a, b);
        }
    }
}

void TestSqliteEngine::manyValuesLeaveNoLock()
{
    QVariantList keys;
    const QString statement = keysRead(150, &keys);
    QStringList fields;
    QCOMPARE(read(statement, keys, &fields).size(), 150);
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(mPath.toUtf8().constData(), &other), SQLITE_OK);
    // This handle has no busy timeout, so a lock left by the read fails the DELETE at once.
    const int wrote = sqlite3_exec(other, "DELETE FROM t", nullptr, nullptr, nullptr);
    // Closed before the check, because a failing QCOMPARE returns from the test.
    sqlite3_close(other);
    QCOMPARE(wrote, SQLITE_OK);
}

void TestSqliteEngine::manyValuesOfTheWrongNumberAreRefused()
{
    QVariantList keys;
    const QString statement = keysRead(150, &keys);
    // Leaves 149 values for 150 markers. SQLite itself would read the unbound marker as NULL, so
    // the error has to come from a count of the values.
    keys.removeLast();
    QStringList fields;
    QVERIFY_THROWS_EXCEPTION(StoreError, read(statement, keys, &fields));
}

QTEST_GUILESS_MAIN(TestSqliteEngine)
#include "tst_sqliteengine.moc"
