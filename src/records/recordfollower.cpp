// Following a form's records: each told key read again through the record source and handed
// to the recordset (Recordset::followRow); the shown record's edit kept and marked.
#include "recordfollower.h"

#include "recordform.h"

#include "base/seams.h"
#include "board/board.h"
#include "board/mapfollower.h"
#include "store/catalogue.h"
#include "store/changefeed.h"
#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QLineEdit>

namespace {

// True when the current rows of a and b hold the same values.
bool sameValues(const Recordset& a, const Recordset& b)
{
    if (a.fieldCount() != b.fieldCount())
        return false;
    for (int i = 0; i < a.fieldCount(); ++i) {
        if (a.Fields(i) != b.Fields(i))
            return false;
    }
    return true;
}

} // namespace

RecordFollower::RecordFollower(RecordForm& form, ChangeFeed& feed)
    : QObject(&form), mForm(form), mFeed(&feed)
{
    const QString table = form.category().displayName;
    connect(&feed, &ChangeFeed::recordsChanged, this, [this, table](const QString& changed, const QList<qint64>& keys) {
        if (changed == table)
            followKeys(keys);
    });
    connect(&feed, &ChangeFeed::recordsReset, this, &RecordFollower::readAll);
    if (DataControl* dc = form.dataControl())
        connect(dc, &DataControl::moveComplete, this, &RecordFollower::currentChanged);
}

RecordFollower::~RecordFollower() = default;

void RecordFollower::followKeys(const QList<qint64>& keys)
{
    for (qint64 key : keys)
        follow(key);
}

bool RecordFollower::editInProgress() const
{
    Recordset* rs = mForm.recordset();
    if (rs && rs->editPending())
        return true;
    for (int i = 0; i < mForm.txtFieldsCount(); ++i) {
        if (mForm.txtFields(i) && mForm.txtFields(i)->isModified())
            return true;
    }
    return false;
}

void RecordFollower::follow(qint64 key)
{
    DataControl* dc = mForm.dataControl();
    Recordset* rs = mForm.recordset();
    if (!dc || !rs || key == 0)
        return;
    std::unique_ptr<Recordset> fresh;
    try {
        // The record as the form's own source has it now: nothing when deleted, or when it
        // no longer matches the source's condition.
        fresh = Recordset::open(dc->connectionName(),
                                QStringLiteral("SELECT * FROM (%1) AS followed WHERE 编号 = ?")
                                    .arg(dc->RecordSource().trimmed()),
                                {key});
    } catch (const StoreError&) {
        return; // the database cannot be read now; the indicator says so
    }
    const bool shown = rs->currentKey() == key;
    const bool gone = fresh->RecordCount() == 0;
    if (shown && !gone && editInProgress()) {
        // This desk's own write comes back too (the form writes through a connection of
        // its own): a record as it is here already is no change from elsewhere.
        if (!rs->editPending() && sameValues(*rs, *fresh))
            return;
        mMarkedKey = key;
        mark(true);
        return;
    }
    QString name;
    if (shown && gone) {
        try {
            name = rs->Fields(mForm.category().nameColumn).toString();
        } catch (const StoreError&) {
        }
        // Nothing of it can be written any more.
        rs->CancelUpdate();
        for (int i = 0; i < mForm.txtFieldsCount(); ++i) {
            if (mForm.txtFields(i))
                mForm.txtFields(i)->setModified(false);
        }
    }
    Recordset::Followed done = Recordset::Followed::Unchanged;
    try {
        done = rs->followRow(key, *fresh);
    } catch (const StoreError&) {
        return;
    }
    if (done == Recordset::Followed::RemovedCurrent) {
        if (mMarkedKey == key) {
            mMarkedKey = 0;
            mark(false);
        }
        MsgBox(QStringLiteral("“%1”这条记录已在其他电脑上删除，已从窗体中移去。").arg(name));
    }
}

void RecordFollower::readAll()
{
    // The feed lost track: the form reads its records again, unless an edit would be lost.
    if (editInProgress() || !mForm.dataControl())
        return;
    mForm.dataControl()->Refresh();
}

void RecordFollower::currentChanged()
{
    if (mMarkedKey == 0)
        return;
    Recordset* rs = mForm.recordset();
    if (rs && rs->currentKey() == mMarkedKey && editInProgress())
        return;
    // The marked record was left (written, refused or dropped): it is read as it is now.
    const qint64 key = mMarkedKey;
    mMarkedKey = 0;
    mark(false);
    follow(key);
}

void RecordFollower::mark(bool on)
{
    for (int i = 0; i < mForm.txtFieldsCount(); ++i) {
        QLineEdit* box = mForm.txtFields(i);
        if (!box)
            continue;
        box->setStyleSheet(on ? QStringLiteral("background: #fff1a8;") : QString());
        box->setToolTip(on ? kMarkedTip : QString());
    }
}

void FollowRecordForm(RecordForm& form)
{
    Board* board = form.desk().board;
    if (!board || !board->follower())
        return;
    new RecordFollower(form, board->follower()->feed());
}
