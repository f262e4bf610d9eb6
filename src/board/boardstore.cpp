// The three kinds of release stored through the map store: the template, an icon's first
// release, and a move of a stored icon.
#include "boardstate.h"

#include "icon/usritem.h"

#include "store/storeerror.h"

using boardimpl::reasonOf;
using boardimpl::RecordNotEnsured;

void Board::storeTemplate(int categoryPosition)
{
    usrItem* icon = array(categoryPosition).Item(0);
    const QString key = icon->Name() + QStringLiteral("0");
    const QString caption = icon->Text();
    try {
        d->store->upsertMapRow({key, caption, icon->Top(), icon->Left(), icon->Height(), icon->Width()});
    } catch (const std::exception& e) {
        const QString reason = reasonOf(e);
        emit message(QStringLiteral("图标“%1”（%2）的位置未能保存：\n%3").arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    ensureRecordsSaying(key, caption);
}

void Board::storeFirstRelease(int categoryPosition, int index)
{
    IconArray& a = array(categoryPosition);
    usrItem* icon = a.Item(index);
    const Category& category = a.category();
    const QString caption = icon->Text();
    const float top = icon->Top();
    const float left = icon->Left();
    const float height = icon->Height();
    const float width = icon->Width();
    // Under another index the icon takes that index's caption, as a spawn there would give.
    const auto rowFor = [&](int i) {
        return MapRow{category.arrayName + QString::number(i),
                      i == index ? caption : category.displayName + QString::number(i + 1), top,
                      left, height, width};
    };
    const auto freeHere = [this, categoryPosition](int i) {
        return iconRole(categoryPosition, i) == IconRole::Spare;
    };

    int stored = -1;
    QString reason;
    try {
        stored = d->store->claimMapRow(index, kMaxIndex - 1, freeHere, rowFor);
    } catch (const std::exception& e) {
        reason = reasonOf(e);
    }
    if (stored < 0) {
        // Nothing was stored, so nothing may look stored: the icon leaves the map.
        icon->setVisible(false);
        setIconRole(categoryPosition, index, IconRole::Spare);
        if (reason.isEmpty()) {
            reason = QStringLiteral("“%1”的图标序号已全部被占用（最多 %2 个图标）。")
                         .arg(category.displayName)
                         .arg(kMaxIndex - 1);
        }
        emit message(QStringLiteral("图标“%1”（%2）未能保存，已从地图上取下：\n%3")
                   .arg(caption, rowFor(index).ctlName, reason));
        emit storeFailed(reason);
        return;
    }
    const MapRow row = rowFor(stored);
    if (stored == index)
        setIconRole(categoryPosition, index, IconRole::Stored);
    else
        renumberDropped(categoryPosition, index, stored, row);
    ensureRecordsSaying(row.ctlName, row.itemName);
}

void Board::storeMove(int categoryPosition, int index, bool pressed)
{
    IconArray& a = array(categoryPosition);
    usrItem* icon = a.Item(index);
    const QString key = a.Name() + QString::number(index);
    const QString caption = icon->Text();
    // The row as this copy last read it: the icon before the drag (changes other copies made
    // meanwhile were held back). The release moves it only where the store still has that.
    const MapRow read{key, caption, pressed ? d->press.top : icon->Top(),
                      pressed ? d->press.left : icon->Left(), icon->Height(), icon->Width()};
    // The icon goes back to where it was before the drag, then shows its row as the store
    // now has it (another copy's change included), and the user is told why.
    const auto notMoved = [&](const QString& reason) {
        if (pressed) {
            icon->setLeft(d->press.left);
            icon->setTop(d->press.top);
        }
        if (d->follower)
            d->follower->followKeys({key});
        emit message(QStringLiteral("图标“%1”（%2）的新位置未能保存，已放回原处：\n%3")
                       .arg(caption, key, reason));
        emit storeFailed(reason);
    };
    MapStore::MoveResult result = MapStore::MoveResult::Moved;
    try {
        // The record is ensured in the move's own transaction: no other copy can rename the
        // row between the two and be undone by a record of the old name.
        result = d->store->moveMapRow(read, icon->Top(), icon->Left(),
                                      [&] { ensureRecordsOf(key, caption); });
    } catch (const RecordNotEnsured& failure) {
        sayRecordNotEnsured(key, caption, failure.table, failure.reason);
        return;
    } catch (const std::exception& e) {
        // The store still has it where it was: it goes back there.
        notMoved(reasonOf(e));
        return;
    }
    switch (result) {
    case MapStore::MoveResult::Moved:
        return;
    case MapStore::MoveResult::Changed:
        // Another copy moved or renamed it since this copy read it: that change stays, and
        // the icon shows the row as it now is.
        notMoved(QStringLiteral("在您拖动它的同时，其他用户改动了这个图标（位置或名称）。"
                                "现在显示的是已保存的位置和名称，需要时请再拖动一次。"));
        return;
    case MapStore::MoveResult::Gone: {
        // Another copy deleted its row: the release must not bring it back.
        icon->setVisible(false);
        setIconRole(categoryPosition, index, IconRole::Spare);
        const QString reason = QStringLiteral("它已被其他用户从地图上删除。");
        emit message(QStringLiteral("图标“%1”（%2）的位置没有保存：%3").arg(caption, key, reason));
        emit storeFailed(reason);
        return;
    }
    }
}
