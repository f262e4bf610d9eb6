// The change feed of a server database: triggers on tblMap raise a notification naming each
// key written (NOTIFY), which the shared connection listens for (LISTEN) and reads with libpq.
#pragma once

#include "store/changefeed.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class PgSession;
class QSocketNotifier;
class QSqlDatabase;
class QTimer;
struct pg_conn;

// The notifications come on the connection the program's statements run on. Qt's QPSQL
// driver listens only for what reaches the socket while it is idle, and libpq takes the
// notifications that arrive with a statement's result off the socket before the driver looks,
// so the feed reads them itself (PQnotifies): those its own statements brought (gathered by
// the session) and, while the connection is idle, those the socket brings. A connection the
// server drops is tried again every few seconds without waiting on the screen's time, and
// followed again once it serves: every row may have changed meanwhile (mapReset).
class PgChangeFeed final : public ChangeFeed {
    Q_OBJECT
public:
    // The channel the triggers notify, each notification's payload the key written; an
    // empty payload (tblMap emptied at once, or a key too long to tell) means every row.
    static inline const QString kChannel = QStringLiteral("tolvarin_map");
    // The version of the triggers and their function this program makes.
    static constexpr int kNoticesVersion = 1;
    // How often a lost connection's server is asked whether it serves again, milliseconds.
    static constexpr int kRetryIntervalMs = 2000;

    // Follows the server database of the Qt Sql connection connectionName (the shared one).
    explicit PgChangeFeed(const QString& connectionName, QObject* parent = nullptr);
    ~PgChangeFeed() override;

    void start() override;
    void stop() override;
    void checkNow() override;

    // True once start() found the triggers in the database or made them; false when the
    // database lacks them and this user may not make them (nothing is then told).
    bool hasNotices() const { return mHasNotices; }
    // True while the connection is lost and its server is being asked again.
    bool reconnecting() const;

private:
    // LISTEN on the session's connection and watch its socket.
    void follow(PgSession& session);
    void watchSocket(PgSession& session);
    void unwatchSocket();
    void lost();
    void opened();
    void probe();
    void pollProbe(int pollingStatus);
    void endProbe(bool serves);
    void clearPending();

    QString mConnectionName;
    QPointer<PgSession> mSession;
    // Read and not yet told: the keys, and whether every row may have changed.
    QStringList mPendingKeys;
    QSet<QString> mPendingSeen;
    QHash<QString, QList<qint64>> mPendingRecords; // category records, by table
    bool mPendingAll = false;
    QSocketNotifier* mSocket = nullptr;
    QTimer* mLater = nullptr; // a look put off while this copy's transaction is open
    QTimer* mRetry = nullptr;
    pg_conn* mProbe = nullptr;
    QSocketNotifier* mProbeSocket = nullptr;
    QElapsedTimer mProbeAge;
    bool mHasNotices = false;
    bool mRunning = false;
    bool mChecking = false;
};

// Makes the triggers and their function on the database of the open server connection
// connectionName unless they are there at kNoticesVersion or later, in one transaction (two
// copies starting at once make them once). True when the database has them afterwards;
// false when this user may not make them. Throws StoreError on other failures.
bool EnsureServerChangeNotices(const QString& connectionName);

// The statements that make the triggers and their function on the server database of db,
// run inside the caller's transaction (tolvarin-newdb makes them with the tables). Throws
// StoreError.
void InstallServerChangeNotices(const QSqlDatabase& db);
