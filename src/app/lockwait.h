// Letting the user see that the program waits for a database file another program has locked.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class QLabel;
class QWidget;

// From the first try of a wait the pointer is the busy cursor; once the wait has lasted a
// moment a small window, above the others, names the locked file and how long the program has
// waited (at start-up there is no other window to look at). Both go once the program's event
// loop runs again, that is after the statement has gone on or given up; a wait that gives up
// is then said by whoever reports the failed statement.
class LockWaitIndicator : public QObject {
    Q_OBJECT
public:
    // How long a wait lasts before the window shows (milliseconds).
    static constexpr int kWindowAfterMs = 300;

    explicit LockWaitIndicator(QObject* parent = nullptr);
    ~LockWaitIndicator() override;

    // The store's busy-wait observer: told on every try.
    void waiting(const QString& path, int waitedMs, int timeoutMs);

    // The waiting window, while it shows; nullptr otherwise.
    QWidget* window() const;
    QString windowText() const;

    // From a wait's first try until the event loop runs again after its statement. The loop
    // runs meanwhile for painting, so a window's close can arrive in the middle of a write.
    bool isWaiting() const { return mCursorShown; }
    // Runs `then` once the statement that waits has gone on or given up; at once when none waits.
    void afterWait(std::function<void()> then);

private:
    void ended();

    QTimer mEnded;
    bool mCursorShown = false;
    QPointer<QWidget> mWindow;
    QLabel* mText = nullptr;
    std::vector<std::function<void()>> mAfterWait;
};

// Installs one indicator as the store's busy-wait observer for the rest of the run.
void installLockWaitIndicator();
// The indicator installed last; nullptr before one is.
LockWaitIndicator* InstalledLockWaitIndicator();
