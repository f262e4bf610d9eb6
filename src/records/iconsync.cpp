// SyncIconName, RenameIcon and CheckDeleteAllowed.
#include "iconsync.h"

#include "recordform.h"

#include "base/seams.h"
#include "board/board.h"
#include "icon/usritem.h"
#include "store/currentdb.h"
#include "store/datacontrol.h"

IconLink IconLinkOf(const RecordForm& form)
{
    const QString tag = form.dataControl()->Tag();
    const int bar = tag.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {tag, QString()};
    return {tag.left(bar), tag.mid(bar + 1)};
}

usrItem* FindLinkedIcon(const QString& arrayName, const QString& indexText)
{
    Board* board = gBoard();
    if (!board || arrayName.isEmpty())
        return nullptr;
    bool ok = false;
    const int index = indexText.toInt(&ok);
    if (!ok)
        return nullptr;
    return board->findIcon(arrayName, index);
}

bool SyncIconName(RecordForm& form, const QString& newName)
{
    if (form.Tag().isEmpty())
        return false;
    const IconLink link = IconLinkOf(form);
    RenameIcon(link.arrayName, link.indexText, newName);
    form.setTag(newName);
    return true;
}

void RenameIcon(const QString& arrayName, const QString& indexText, const QString& newName)
{
    usrItem* icon = FindLinkedIcon(arrayName, indexText);
    if (!icon)
        return;
    icon->setText(newName);
    gCurrentDb().ExeSql(QStringLiteral("update tblMap set ItemName=? where CtlName=?"),
                        {newName, arrayName + indexText});
}

bool CheckDeleteAllowed(RecordForm& form, const QString& recordName)
{
    IconLink link = IconLinkOf(form);
    const QString itemName = QStringLiteral("ItemName");
    const QString map = QStringLiteral("tblMap");
    if (link.arrayName.isEmpty()) {
        link = {};
    } else {
        // The key is the program's own array name and digits, so it may stand in the text.
        const QString linked = LookupValue(
            itemName, map, QStringLiteral("CtlName='") + link.arrayName + link.indexText + QLatin1Char('\''));
        if (linked.isEmpty())
            return true;
    }

    if (LookupValue(itemName, map, QStringLiteral("ItemName=?"), {recordName}).isEmpty())
        return true;

    if (form.Tag().isEmpty()) {
        MsgBox(QStringLiteral("该信息对应地图信息,您不能用这种方式删除她,请您点击对应的建筑图标删除她!"),
               MsgButtons::Ok, QString());
        return false;
    }

    if (usrItem* icon = FindLinkedIcon(link.arrayName, link.indexText)) {
        gCurrentDb().ExeSql(QStringLiteral("delete from tblMap  Where  CtlName='") + link.arrayName
                            + link.indexText + QLatin1Char('\''));
        icon->setVisible(false);
    }
    return true;
}
