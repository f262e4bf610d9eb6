// The database's state line: each of the feed's states as a text and a colour of its own.
#include "databaseindicator.h"

#include <QFontMetrics>

DatabaseIndicator::DatabaseIndicator(QWidget* parent, int backShownMs) : QLabel(parent)
{
    setObjectName(QStringLiteral("databaseIndicator"));
    setContentsMargins(8, 0, 8, 0);
    mBackShown.setSingleShot(true);
    mBackShown.setInterval(backShownMs);
    connect(&mBackShown, &QTimer::timeout, this, [this] {
        if (mFeed && mFeed->state() == ChangeFeed::State::Following) {
            setText(kFollowingText);
            setStyleSheet(QStringLiteral("color: #4a6a4a;"));
        }
    });
    // The menu bar places its corner widget once: wide enough for the longest state, in
    // bold, or "lost" would be cut off where a user reads it.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const QString& text : {kFollowingText, kLostText, kBackText})
        widest = qMax(widest, metrics.horizontalAdvance(text));
    setMinimumWidth(widest + contentsMargins().left() + contentsMargins().right() + 2 * margin() + 4);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setVisible(false);
}

DatabaseIndicator::~DatabaseIndicator() = default;

void DatabaseIndicator::follow(ChangeFeed* feed)
{
    if (mFeed)
        disconnect(mFeed, nullptr, this, nullptr);
    mFeed = feed;
    mBackShown.stop();
    setVisible(feed != nullptr);
    if (!feed)
        return;
    connect(feed, &ChangeFeed::stateChanged, this, &DatabaseIndicator::show);
    setText(QString());
    show(feed->state());
}

void DatabaseIndicator::show(ChangeFeed::State state)
{
    const bool wasLost = text() == kLostText;
    if (state == ChangeFeed::State::Lost) {
        mBackShown.stop();
        setText(kLostText);
        setToolTip(QStringLiteral("数据库现在无法访问：地图上显示的是断开前的内容，"
                                  "这期间的更改不会保存。程序每隔几秒自动重试，连上后自动继续。"));
        setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
        return;
    }
    setToolTip(QStringLiteral("数据库可以访问，其他电脑上的更改会自动显示。"));
    if (wasLost) {
        setText(kBackText);
        setStyleSheet(QStringLiteral("color: #006000; font-weight: bold;"));
        mBackShown.start();
    } else if (!mBackShown.isActive()) {
        setText(kFollowingText);
        setStyleSheet(QStringLiteral("color: #4a6a4a;"));
    }
}
