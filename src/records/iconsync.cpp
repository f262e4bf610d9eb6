// SyncIconName, RenameIcon and CheckDeleteAllowed: the linked icon and its tblMap rows kept in
// step with a record renamed or deleted.
#include "iconsync.h"

#include "base/seams.h"
#include "board/mapstore.h"
#include "icon/usritem.h"

namespace {

MapStore& storeOf(const RecordDesk& desk)
{
    // Throwing a StoreError lets a missing store take the same path as a failed write, so callers
    // need no check of their own.
    if (!desk.mapStore)
        throw StoreError(QStringLiteral("没有可以写入的地图。"));
    return *desk.mapStore;
}

} // namespace

bool SyncIconName(const RecordDesk& desk, const IconLink& link, QString& formTag, const QString& newName)
{
    if (formTag.isEmpty())
        return false;
    // The Tag changes only after this returns, so a refused rename leaves it alone. When no icon
    // is found this returns quietly, and the Tag still takes the new name.
    RenameIcon(desk, link.arrayName, link.indexText, newName);
    formTag = newName;
    return true;
}

void RenameIcon(const RecordDesk& desk, const QString& arrayName, const QString& indexText,
                const QString& newName)
{
    usrItem* icon = FindLinkedIcon(desk.board, arrayName, indexText);
    if (!icon)
        return;
    const QString key = arrayName + indexText;
    // The caption on the icon serves as the expected old value, by which the store detects a
    // change made elsewhere.
    const QString read = icon->Text();
    MapStore& store = storeOf(desk);
    switch (store.renameMapRows(key, read, newName)) {
    case MapStore::RenameResult::Renamed:
        break;
    case MapStore::RenameResult::Changed:
        throw RenameRefused(QStringLiteral("图标“%1”（%2）没有改名为“%3”：它的名称在读取之后已被其他用户修改或删除，"
                                           "现在是“%4”，没有覆盖它。这次的修改没有保存，请看过现在的名称后再改。")
                                .arg(read, key, newName, store.captionOfKey(key)),
                            key);
    case MapStore::RenameResult::Gone:
        throw RenameRefused(QStringLiteral("图标“%1”（%2）没有改名为“%3”：它在读取之后已被其他用户修改或删除。"
                                           "这次的修改没有保存。")
                                .arg(read, key, newName),
                            key);
    }
    // Reached only after Renamed, since the other results throw, so the icon never shows a name
    // its row refused.
    icon->setText(newName);
}

bool CheckDeleteAllowed(const RecordDesk& desk, const IconLink& link, const QString& formTag,
                        const QString& recordName)
{
    // Without an array name the index is dropped too; otherwise the menu's "|0" would give the key
    // "0" instead of an empty one.
    const IconLink linked = link.arrayName.isEmpty() ? IconLink() : link;
    const QString key = linked.arrayName + linked.indexText;
    MapStore& store = storeOf(desk);
    if (!linked.arrayName.isEmpty() && store.captionOfKey(key).isEmpty())
        return true;

    if (!store.captionInUse(recordName))
        return true;

    if (formTag.isEmpty()) {
        MsgBox(QStringLiteral("该信息对应地图信息,您不能用这种方式删除她,请您点击对应的建筑图标删除她!"),
               MsgButtons::Ok, QString());
        return false;
    }

    if (usrItem* icon = FindLinkedIcon(desk.board, linked.arrayName, linked.indexText)) {
        // The row goes first, so if the store throws, the icon is still visible.
        store.deleteMapRows(key);
        icon->setVisible(false);
    }
    return true;
}
