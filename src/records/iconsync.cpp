// SyncIconName, RenameIcon and CheckDeleteAllowed: the linked icon and its tblMap rows kept in
// step with a record renamed or deleted.
#include "iconsync.h"

#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "icon/usritem.h"

namespace {
// The board's store of tblMap; without a board, the shared database's rows.
MapStore& mapStore()
{
    static CurrentDbMapStore sDatabaseRows;
    Board* board = gBoard();
    return board ? board->mapStore() : sDatabaseRows;
}
} // namespace

bool SyncIconName(const IconLink& link, QString& formTag, const QString& newName)
{
    if (formTag.isEmpty())
        return false;
    RenameIcon(link.arrayName, link.indexText, newName);
    formTag = newName;
    return true;
}

void RenameIcon(const QString& arrayName, const QString& indexText, const QString& newName)
{
    usrItem* icon = FindLinkedIcon(arrayName, indexText);
    if (!icon)
        return;
    icon->setText(newName);
    mapStore().renameMapRows(arrayName + indexText, newName);
}

bool CheckDeleteAllowed(const IconLink& link, const QString& formTag, const QString& recordName)
{
    const IconLink linked = link.arrayName.isEmpty() ? IconLink() : link;
    const QString key = linked.arrayName + linked.indexText;
    MapStore& store = mapStore();
    if (!linked.arrayName.isEmpty() && store.captionOfKey(key).isEmpty())
        return true;

    if (!store.captionInUse(recordName))
        return true;

    if (formTag.isEmpty()) {
        MsgBox(QStringLiteral("该信息对应地图信息,您不能用这种方式删除她,请您点击对应的建筑图标删除她!"),
               MsgButtons::Ok, QString());
        return false;
    }

    if (usrItem* icon = FindLinkedIcon(linked.arrayName, linked.indexText)) {
        store.deleteMapRows(key);
        icon->setVisible(false);
    }
    return true;
}
