// The database's state in the main window's menu bar corner: reachable and followed, lost and
// being tried again, back.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "store/changefeed.h"

// A quiet line at the right end of the menu bar. It says what the change feed knows: the
// database is followed; it cannot be reached and is being tried again (at once, whatever the
// user does: an idle desk sees it too); it is back (for a while, then quiet again).
class DatabaseIndicator : public QLabel {
    Q_OBJECT
public:
    static inline const QString kFollowingText = QStringLiteral("数据库已连接");
    static inline const QString kLostText = QStringLiteral("数据库无法访问，正在重试…");
    static inline const QString kBackText = QStringLiteral("数据库已恢复连接");
    // How long "back" is shown before the line is quiet again, milliseconds.
    static constexpr int kBackShownMs = 15000;

    explicit DatabaseIndicator(QWidget* parent = nullptr, int backShownMs = kBackShownMs);
    ~DatabaseIndicator() override;

    // Shows feed's state from now on; nullptr (no feed: nothing is followed) hides the line.
    void follow(ChangeFeed* feed);

private:
    void show(ChangeFeed::State state);

    QPointer<ChangeFeed> mFeed;
    QTimer mBackShown;
};
