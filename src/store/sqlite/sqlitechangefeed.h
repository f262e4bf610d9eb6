// The change feed of an SQLite file: a counter the library keeps tells cheaply whether another
// connection committed, and a change log kept by triggers in the file tells which keys.
#pragma once

#include "changelog.h"
#include "store/changefeed.h"

#include <QSqlDatabase>
#include <QString>

class FileWatch;
class QTimer;

// The change log is a table of its own, one row per key ever written, renumbered at each
// change, filled by triggers on tblMap whoever writes it (older copies of the program
// included, which do not read it). The program adds it to a file the first time it follows
// one, and marks that with PRAGMA user_version; a log another program dropped is made again
// when the feed starts and when it sees the schema move (changelog.h). A file that cannot take it (read-only, or its
// user_version already used otherwise) is still followed: each commit is told as mapReset().
class SqliteChangeFeed final : public ChangeFeed {
    Q_OBJECT
public:
    // How often the file is looked at while following, milliseconds: a look costs a shared
    // lock and the file's header, some 10 µs on a local disk. A watched file (FileWatch: the
    // kernel's notices on a local disk, the share's poll thread elsewhere) is looked at when
    // it was written, and polled here only as a backstop.
    static constexpr int kDefaultIntervalMs = 50;
    static constexpr int kWatchedIntervalMs = 1000;
    // The user_version of a file that holds the change log.
    static constexpr int kLogVersion = 1;
    static inline const QString kLogTable = QStringLiteral("tolvarin_maplog");

    // Follows the file of the Qt Sql connection connectionName (the shared one).
    explicit SqliteChangeFeed(const QString& connectionName, int intervalMs = kDefaultIntervalMs,
                              QObject* parent = nullptr);
    ~SqliteChangeFeed() override;

    void start() override;
    void stop() override;
    void checkNow() override;

    // True once start() found or made the change log.
    bool keepsLog() const { return mKeepsLog; }

private:
    QString mConnectionName;
    // Looks at the file as soon as it is written, where the kernel can tell; sets the poll.
    void watchFile(const QSqlDatabase& db);

    QTimer* mTimer = nullptr;
    int mIntervalMs = kDefaultIntervalMs;
    FileWatch* mWatch = nullptr;
    qint64 mDataVersion = -1;
    qint64 mLastSeq = 0;
    qint64 mSchemaVersion = 0;
    qint64 mLastRecordSeq = 0;
    bool mKeepsLog = false;
    bool mRunning = false;
    bool mChecking = false;
};
