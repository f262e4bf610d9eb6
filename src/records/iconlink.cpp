// The icon a record form is linked to: its link text, its look-up on the board, and the
// snapshot that undoes a command's icon work.
#include "iconlink.h"

#include "board/board.h"
#include "icon/usritem.h"

IconLink IconLinkOf(const QString& linkText)
{
    const int bar = linkText.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {linkText, QString()};
    return {linkText.left(bar), linkText.mid(bar + 1)};
}

usrItem* FindLinkedIcon(Board* board, const QString& arrayName, const QString& indexText)
{
    if (!board || arrayName.isEmpty())
        return nullptr;
    bool ok = false;
    const int index = indexText.toInt(&ok);
    if (!ok)
        return nullptr;
    return board->findIcon(arrayName, index);
}

LinkedIconSnapshot::LinkedIconSnapshot(Board* board, const IconLink& link)
    : mIcon(FindLinkedIcon(board, link.arrayName, link.indexText))
{
    if (mIcon) {
        mCaption = mIcon->Text();
        mVisible = mIcon->Visible();
    }
}

void LinkedIconSnapshot::restoreCaption() const
{
    if (mIcon)
        mIcon->setText(mCaption);
}

void LinkedIconSnapshot::restoreVisibility() const
{
    if (mIcon)
        mIcon->setVisible(mVisible);
}
