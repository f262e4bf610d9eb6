// The press and the release of an element: a toolbox icon pressed spawns its successor, a
// release is handed to the store of its kind (boardstore.cpp).
#include "boardstate.h"

#include "icon/usritem.h"

using boardimpl::endQuietlyAtFirstFailure;

void Board::SpawnIcon(int categoryPosition, int index)
{
    endQuietlyAtFirstFailure([&] {
        IconArray& a = array(categoryPosition);
        if (index >= kMaxIndex)
            return; // 16-bit overflow: the highest index has no successor
        const int next = index + 1;
        usrItem* fresh = loadElement(categoryPosition, next);
        fresh->setOnMap(false);
        usrItem* pressed = a.Item(index);
        fresh->setPicture(pressed->Picture());
        pressed->setText(fresh->Text() + QString::number(next));
        fresh->setLeft(pressed->Left());
        fresh->setTop(pressed->Top());
        fresh->setWidth(pressed->Width());
        fresh->setHeight(pressed->Height());
        fresh->ZOrder();
        fresh->setVisible(true);
        // From here the pressed icon lies on the map: where it is dropped is a place on the
        // map, whatever the zoom.
        pressed->setOnMap(true);
        setIconRole(categoryPosition, index, IconRole::Spawned);
    });
}

void Board::onMouseDown(int categoryPosition, int index)
{
    IconArray& a = array(categoryPosition);
    if (a.exists(index)) {
        usrItem* pressed = a.Item(index);
        d->press = {categoryPosition, index, pressed->Left(), pressed->Top(), true};
        // The toolbox icon of a full category cannot spawn; it must not be dragged away itself.
        if (index >= kMaxIndex && index == a.highest())
            pressed->setMoveStop(true);
    }
    SpawnIcon(categoryPosition, index);
}

void Board::onMouseUp(int categoryPosition, int index)
{
    const bool pressed = d->press.inHand && d->press.category == categoryPosition
                         && d->press.index == index;
    d->press.inHand = false;
    // The event's own element: elements are never removed, so it is always there.
    const IconArray& a = array(categoryPosition);
    if (a.exists(index)) {
        if (index == a.highest()) {
            // Still the toolbox icon at its release: it could not spawn, so every index of
            // the category is taken. It never leaves the toolbox and is never stored.
            if (index >= kMaxIndex)
                emit message(QStringLiteral("“%1”的图标序号已用到最后一个（%2），不能再放置新的%1图标。")
                           .arg(a.category().displayName)
                           .arg(kMaxIndex - 1));
        } else {
            // A release's row and the record it ensures are one change, undone in one step.
            d->store->asOneChange([&] {
                if (index == 0)
                    storeTemplate(categoryPosition);
                else if (iconRole(categoryPosition, index) == IconRole::Stored)
                    storeMove(categoryPosition, index, pressed);
                else
                    storeFirstRelease(categoryPosition, index);
            });
        }
    }
    // Changes held back while the icon was in hand can be shown now.
    if (d->follower)
        d->follower->retryHeld();
}
