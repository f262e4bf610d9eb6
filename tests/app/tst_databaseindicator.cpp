// The database's state line: quiet while followed, said at once when lost (with what the
// program does about it), said when back and quiet again afterwards; no feed, no line.
#include "app/databaseindicator.h"

#include <QFontMetrics>
#include <QTest>

namespace {

// A feed whose state the test sets, as an engine's feed sets its own.
class SettableFeed : public ChangeFeed {
public:
    void start() override {}
    void stop() override {}
    void checkNow() override {}
    void set(State state) { setState(state); }
};

} // namespace

class TestDatabaseIndicator : public QObject {
    Q_OBJECT
private slots:
    void saysEachStateAsItComes();
    void noFeedNoLine();
};

void TestDatabaseIndicator::saysEachStateAsItComes()
{
    SettableFeed feed;
    DatabaseIndicator indicator(nullptr, 200);
    indicator.follow(&feed);
    QVERIFY(!indicator.isHidden());
    QCOMPARE(indicator.text(), DatabaseIndicator::kFollowingText);

    feed.set(ChangeFeed::State::Lost);
    QCOMPARE(indicator.text(), DatabaseIndicator::kLostText); // at once, no write needed
    QVERIFY(indicator.text().contains("正在重试"));
    QVERIFY(indicator.styleSheet().contains("#b00000"));
    // Wide enough for it in bold: the menu bar does not widen its corner afterwards.
    QFont bold = indicator.font();
    bold.setBold(true);
    QVERIFY(indicator.minimumWidth() >= QFontMetrics(bold).horizontalAdvance(DatabaseIndicator::kLostText));

    feed.set(ChangeFeed::State::Following);
    QCOMPARE(indicator.text(), DatabaseIndicator::kBackText);
    QTRY_COMPARE(indicator.text(), DatabaseIndicator::kFollowingText);

    // Lost again while "back" still shows: lost wins, and back is said again afterwards.
    feed.set(ChangeFeed::State::Lost);
    feed.set(ChangeFeed::State::Following);
    feed.set(ChangeFeed::State::Lost);
    QTest::qWait(300);
    QCOMPARE(indicator.text(), DatabaseIndicator::kLostText);
    feed.set(ChangeFeed::State::Following);
    QCOMPARE(indicator.text(), DatabaseIndicator::kBackText);

    // A feed that is lost when the indicator is given it is said as lost.
    SettableFeed lost;
    lost.set(ChangeFeed::State::Lost);
    indicator.follow(&lost);
    QCOMPARE(indicator.text(), DatabaseIndicator::kLostText);
    feed.set(ChangeFeed::State::Lost); // the old feed is no more listened to
    lost.set(ChangeFeed::State::Following);
    QCOMPARE(indicator.text(), DatabaseIndicator::kBackText);
}

void TestDatabaseIndicator::noFeedNoLine()
{
    DatabaseIndicator indicator;
    indicator.follow(nullptr);
    QVERIFY(indicator.isHidden());
}

QTEST_MAIN(TestDatabaseIndicator)
#include "tst_databaseindicator.moc"
