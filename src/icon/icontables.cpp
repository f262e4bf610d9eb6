// The tables every icon shares, built once and never destroyed: array names and pictures,
// numbered, so that an icon keeps two small numbers instead of a name and a pixmap.
#include "icontables.h"

#include <QHash>
#include <QPainter>

#include <vector>

namespace {

// Array names, numbered: an icon keeps the number of its name. The program knows ten; tests
// name a few more. Entry 0 is the empty name. Built once and never destroyed, like the
// pictures below.
std::vector<QString>& names()
{
    static auto* table = new std::vector<QString>{QString()};
    return *table;
}

// Pictures, numbered and counted: every icon of a category shows the same picture, so an icon
// keeps only the number of its picture. Entry 0 is no picture. Pixmaps must not outlive the
// application, so the table is never destroyed.
struct PictureEntry {
    QPixmap pixmap;
    quint64 users = 0;
};

struct PictureTable {
    std::vector<PictureEntry> entries{PictureEntry{}};
    std::vector<std::uint16_t> free;
    QHash<qint64, std::uint16_t> byKey;
};

PictureTable& pictures()
{
    static auto* table = new PictureTable;
    return *table;
}

const QPixmap& defaultPicture()
{
    static const QPixmap* picture = [] {
        auto* pm = new QPixmap(32, 32);
        pm->fill(Qt::transparent);
        QPainter p(pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(QRectF(6, 10, 20, 18));
        p.setBrush(QColor(170, 60, 50));
        p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(16, 3), QPointF(29, 12)}));
        return pm;
    }();
    return *picture;
}

} // namespace

std::uint16_t icontables::nameId(const QString& name)
{
    std::vector<QString>& table = names();
    // An array hands every element a copy of its one name: the same text, found by address.
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].constData() == name.constData())
            return std::uint16_t(i);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == name)
            return std::uint16_t(i);
    }
    if (table.size() >= 0xffff)
        qFatal("usrItem: too many array names");
    table.push_back(name);
    return std::uint16_t(table.size() - 1);
}

const QString& icontables::nameOf(std::uint16_t id)
{
    return names()[id];
}

std::uint16_t icontables::holdPicture(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return 0;
    PictureTable& t = pictures();
    const auto it = t.byKey.constFind(pixmap.cacheKey());
    if (it != t.byKey.constEnd()) {
        ++t.entries[*it].users;
        return *it;
    }
    std::uint16_t id = 0;
    if (!t.free.empty()) {
        id = t.free.back();
        t.free.pop_back();
    } else {
        if (t.entries.size() >= 0xffff)
            qFatal("usrItem: too many pictures");
        t.entries.emplace_back();
        id = std::uint16_t(t.entries.size() - 1);
    }
    t.entries[id] = PictureEntry{pixmap, 1};
    t.byKey.insert(pixmap.cacheKey(), id);
    return id;
}

void icontables::holdPicture(std::uint16_t id)
{
    if (id)
        ++pictures().entries[id].users;
}

void icontables::releasePicture(std::uint16_t id)
{
    if (!id)
        return;
    PictureTable& t = pictures();
    PictureEntry& entry = t.entries[id];
    if (--entry.users == 0) {
        t.byKey.remove(entry.pixmap.cacheKey());
        entry.pixmap = QPixmap();
        t.free.push_back(id);
    }
}

// The default picture is held for good, so its number never changes.
std::uint16_t icontables::defaultPictureId()
{
    static const std::uint16_t id = holdPicture(defaultPicture());
    return id;
}

const QPixmap& icontables::picture(std::uint16_t id)
{
    return pictures().entries[id].pixmap;
}
