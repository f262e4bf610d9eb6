// The busy cursor and the waiting window shown while a database lock is waited for.
#include "lockwait.h"

#include "base/mainwindow.h"
#include "store/connection.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

// Shows that a statement is held up by a locked database: a busy cursor at once, then a window
// naming the file. waiting() is called on each try from inside the blocked statement, so it has to
// process paint events itself. Each call also rearms mEnded, a single-shot timer of zero interval,
// which fires only when the event loop runs again. ended() then takes the cursor and window away
// and runs the steps that afterWait() queued. mCursorShown marks a wait in progress for all of
// them.
LockWaitIndicator::LockWaitIndicator(QObject* parent) : QObject(parent)
{
    mEnded.setSingleShot(true);
    mEnded.setInterval(0);
    connect(&mEnded, &QTimer::timeout, this, &LockWaitIndicator::ended);
}

LockWaitIndicator::~LockWaitIndicator()
{
    // The window has no parent widget to delete it. The pointer is null when no wait lasted long
    // enough to make one.
    delete mWindow.data();
}

void LockWaitIndicator::waiting(const QString& path, int waitedMs, int timeoutMs)
{
    // The statement still waits: what it shows stays until the event loop runs again after it.
    mEnded.stop();
    // Override cursors stack in Qt, so one is pushed per wait, however many tries it has, to match
    // the single restore in ended().
    if (!mCursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        mCursorShown = true;
    }
    if (waitedMs >= kWindowAfterMs) {
        if (!mWindow) {
            auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint
                                                    | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            window->setObjectName(QStringLiteral("frmLockWait"));
            window->setWindowTitle(QStringLiteral("正在等待数据库"));
            // It tells; it takes neither the focus nor the mouse from the window in use.
            window->setAttribute(Qt::WA_ShowWithoutActivating);
            auto* layout = new QVBoxLayout(window);
            mText = new QLabel(window);
            mText->setObjectName(QStringLiteral("lblWaiting"));
            mText->setWordWrap(true);
            mText->setMinimumWidth(520);
            layout->addWidget(mText);
            mWindow = window;
        }
        // Whole seconds, rounded down: 1999 ms waited reads as 1.
        mText->setText(QStringLiteral("数据库文件“%1”正被其他程序锁定。\n程序正在等待它解除锁定:"
                                      "已等待 %2 秒,最多等待 %3 秒。")
                           .arg(path)
                           .arg(waitedMs / 1000)
                           .arg(timeoutMs / 1000));
        // Placed only when it comes up; later tries of the same wait change the text and leave the
        // window where it is.
        if (!mWindow->isVisible()) {
            mWindow->adjustSize();
            const QWidget* main = MainWindow();
            QRect over;
            if (main && main->isVisible())
                over = main->frameGeometry();
            else if (const QScreen* screen = QGuiApplication::primaryScreen())
                over = screen->availableGeometry();
            QRect place(QPoint(), mWindow->size());
            place.moveCenter(over.center());
            mWindow->move(place.topLeft());
            mWindow->show();
        }
    }
    // Painted now: the statement blocks the event loop until the wait is over. Input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Started after the events above are processed, so they cannot fire it while the statement
    // still waits.
    mEnded.start();
}

void LockWaitIndicator::ended()
{
    if (mWindow)
        mWindow->hide();
    if (mCursorShown) {
        mCursorShown = false;
        // A form closed meanwhile may have reset the pointer already.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    // The steps are moved out first, so one that queues another or starts a new wait does not
    // alter the list being walked.
    std::vector<std::function<void()>> then;
    then.swap(mAfterWait);
    for (const auto& step : then)
        step();
}

void LockWaitIndicator::afterWait(std::function<void()> then)
{
    if (isWaiting())
        mAfterWait.push_back(std::move(then));
    else
        then();
}

QWidget* LockWaitIndicator::window() const
{
    return mWindow && mWindow->isVisible() ? mWindow.data() : nullptr;
}

QString LockWaitIndicator::windowText() const
{
    return mText ? mText->text() : QString();
}

namespace {
QPointer<LockWaitIndicator> gInstalled;
}

LockWaitIndicator* InstalledLockWaitIndicator()
{
    return gInstalled.data();
}

void installLockWaitIndicator()
{
    auto* indicator = new LockWaitIndicator(QCoreApplication::instance());
    gInstalled = indicator;
    // The application owns the indicator, while the observer may be held longer; the guarded
    // pointer turns null when the indicator is deleted.
    const QPointer<LockWaitIndicator> alive(indicator);
    setBusyWaitObserver([alive](const QString& path, int waitedMs, int timeoutMs) {
        if (alive)
            alive->waiting(path, waitedMs, timeoutMs);
    });
}
