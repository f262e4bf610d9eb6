// A first release stored under another index than the dropped element's: the element of the
// stored index takes its place.
#include "boardstate.h"

#include "icon/usritem.h"

using boardimpl::endQuietlyAtFirstFailure;

void Board::renumberDropped(int categoryPosition, int from, int to, const MapRow& row)
{
    IconArray& a = array(categoryPosition);
    const int toolbox = a.highest();
    if (to > toolbox)
        handOnToolbox(categoryPosition, toolbox, to);
    if (to == a.highest())
        SpawnIcon(categoryPosition, to); // to becomes a map icon, to + 1 the toolbox icon
    endQuietlyAtFirstFailure([&] {
        usrItem* icon = a.Item(to);
        icon->setOnMap(true);
        icon->setText(row.itemName);
        icon->setLeft(row.left);
        icon->setTop(row.top);
        icon->setWidth(row.width);
        icon->setHeight(row.height);
        icon->ZOrder();
        icon->setVisible(true);
        a.Item(a.highest())->ZOrder();
    });
    setIconRole(categoryPosition, to, IconRole::Stored);
    a.Item(from)->setVisible(false);
    setIconRole(categoryPosition, from, IconRole::Spare);
    // The other copy's icon under the key the dropped one gave up shows at once.
    if (d->follower)
        d->follower->followKeys({a.Name() + QString::number(from)});
}
