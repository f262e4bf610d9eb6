// An open record form following other desks' changes to its table: a record changed elsewhere
// is read again and shown, one deleted elsewhere leaves the form (said when it is the one
// shown), one added elsewhere appears in the grid.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class ChangeFeed;
class RecordForm;

// Only the records the feed names are read again, each through the form's own record source,
// so a form opened from an icon (its source filtered to a name) takes only what matches it.
// An edit of this desk in progress on the shown record (typed into a box, or held in the
// recordset) is kept, its boxes marked, and its record left as it was read: the write then is
// refused and said, as a write over another desk's change always is. Once the record is left,
// it is read again.
class RecordFollower : public QObject {
    Q_OBJECT
public:
    // A tooltip a marked box carries.
    static inline const QString kMarkedTip =
        QStringLiteral("这条记录刚被其他电脑修改过；这里的修改保存时会提示。");

    // Follows feed for form; both outlive it (form is its parent).
    RecordFollower(RecordForm& form, ChangeFeed& feed);
    ~RecordFollower() override;

    // Follows the records of the form's table with these keys (the feed's recordsChanged).
    void followKeys(const QList<qint64>& keys);
    // True while the shown record's boxes are marked as changed elsewhere.
    bool marked() const { return mMarkedKey != 0; }

private:
    void follow(qint64 key);
    void readAll();
    void currentChanged();
    bool editInProgress() const;
    void mark(bool on);

    RecordForm& mForm;
    QPointer<ChangeFeed> mFeed;
    qint64 mMarkedKey = 0; // the record whose edit was kept; read again once it is left
};

// Makes a follower for form on the change feed of its desk's board, when there is one.
void FollowRecordForm(RecordForm& form);
