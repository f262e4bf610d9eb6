// The culling floor of the board's benchmarks: the stored icons read with the plain SQLite C
// interface into one flat array, and painted from it front to back with every icon left out
// that icons in front of it wholly cover (each icon is an opaque 1095 x 540 twips box). It
// paints what the board paints, box, picture and caption, with nothing of the board's code.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <vector>

namespace floormap {

inline constexpr double kBoxWidth = 1095.0;
inline constexpr double kBoxHeight = 540.0;

// The ten icon array names, in catalogue order.
inline const std::array<const char*, 10> kArrayNames = {
    "usrHotel", "usrFactory", "usrGov", "usrShool", "usrHospital",
    "usrBank",  "usrPost",    "usrHouse", "usrMine", "usrMarket"};

struct Icon {
    float left;
    float top;
    int category;
    QString caption;
};

// Every row of tblMap whose key is an array name and digits, in the file's order (later rows
// in front).
inline std::vector<Icon> readIcons(const QString& path)
{
    std::vector<Icon> icons;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return icons;
    }
    // A writer may hold the file for a moment (a floor following another desk's changes).
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "Select CtlName, ItemName, \"Left\", \"Top\" From tblMap", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!key)
            continue;
        int category = -1;
        for (size_t k = 0; k < kArrayNames.size(); ++k) {
            const size_t n = std::strlen(kArrayNames[k]);
            if (std::strncmp(key, kArrayNames[k], n) == 0 && key[n] >= '1' && key[n] <= '9') {
                category = int(k);
                break;
            }
        }
        if (category < 0)
            continue;
        const auto* caption = static_cast<const QChar*>(sqlite3_column_text16(st, 1));
        icons.push_back({float(sqlite3_column_double(st, 2)), float(sqlite3_column_double(st, 3)),
                         category,
                         QString(caption, sqlite3_column_bytes16(st, 1) / qsizetype(sizeof(QChar)))});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return icons;
}

// A bit per device pixel: what boxes in front have covered.
class Covered {
public:
    explicit Covered(const QRect& area)
        : mArea(area), mWords((area.width() + 63) / 64), mBits(size_t(mWords) * size_t(area.height()))
    {
    }
    // Tests the rows of rect; marks them when any pixel was uncovered. True when all were.
    // A rectangle met before (icons standing exactly on one another) is known at once.
    bool testAndMark(const QRect& rect)
    {
        const quint64 key = (quint64(quint32(rect.x())) << 32) | quint32(rect.y());
        const auto seen = mSeen.constFind(key);
        if (seen != mSeen.constEnd() && *seen == rect.size())
            return true;
        mSeen.insert(key, rect.size());
        const QRect r = rect & mArea;
        if (r.isEmpty())
            return true;
        const int x0 = r.left() - mArea.left();
        const int x1 = r.right() + 1 - mArea.left();
        bool all = true;
        for (int y = r.top(); y <= r.bottom() && all; ++y)
            all = rowCovered(y - mArea.top(), x0, x1);
        if (!all) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                markRow(y - mArea.top(), x0, x1);
        }
        return all;
    }

private:
    static quint64 bits(int from, int to)
    {
        const quint64 upTo = to >= 64 ? ~quint64(0) : (quint64(1) << to) - 1;
        return upTo & ~((quint64(1) << from) - 1);
    }
    bool rowCovered(int y, int x0, int x1) const
    {
        const quint64* row = mBits.data() + size_t(y) * size_t(mWords);
        for (int w = x0 / 64; w <= (x1 - 1) / 64; ++w) {
            const quint64 want = bits(w == x0 / 64 ? x0 % 64 : 0, w == (x1 - 1) / 64 ? x1 - w * 64 : 64);
            if ((row[w] & want) != want)
                return false;
        }
        return true;
    }
    void markRow(int y, int x0, int x1)
    {
        quint64* row = mBits.data() + size_t(y) * size_t(mWords);
        for (int w = x0 / 64; w <= (x1 - 1) / 64; ++w)
            row[w] |= bits(w == x0 / 64 ? x0 % 64 : 0, w == (x1 - 1) / 64 ? x1 - w * 64 : 64);
    }

    QRect mArea;
    int mWords;
    std::vector<quint64> mBits;
    QHash<quint64, QSize> mSeen;
};

// Glyphs of the caption font at one pixel size, looked up a character at a time.
class Glyphs {
public:
    explicit Glyphs(int pixelSize)
    {
        QFont font;
        font.setPixelSize(pixelSize);
        mRaw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    }
    void draw(QPainter& painter, const QRectF& textBox, const QString& text)
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal x = 0;
        for (QChar c : text) {
            auto it = mChars.find(c.unicode());
            if (it == mChars.end()) {
                const QList<quint32> g = mRaw.glyphIndexesForString(QString(c));
                const quint32 glyph = g.isEmpty() ? 0u : g.first();
                it = mChars.insert(c.unicode(), {glyph, mRaw.advancesForGlyphIndexes({glyph}).value(0).x()});
            }
            glyphs.append(it->glyph);
            positions.append(QPointF(x, mRaw.ascent()));
            x += it->advance;
        }
        QGlyphRun run;
        run.setRawFont(mRaw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        const QPointF at(textBox.left() + (textBox.width() - x) / 2,
                         textBox.top() + (textBox.height() - mRaw.ascent() - mRaw.descent()) / 2);
        painter.setPen(Qt::black);
        painter.drawGlyphRun(QPointF(qRound(at.x()), qRound(at.y())), run);
    }

private:
    struct Glyph {
        quint32 glyph;
        qreal advance;
    };
    QRawFont mRaw;
    QHash<char16_t, Glyph> mChars;
};

// Paints icons into painter's device pixels: twips scaled by pixelsPerTwip, only area. Returns
// how many icons were painted. Under a map's zoom and pan an icon's corner shows at its
// (left, top) * mapScale + mapShift, at its own size.
inline qsizetype paint(QPainter& painter, const std::vector<Icon>& icons, double pixelsPerTwip,
                       const QRect& area, const std::array<QPixmap, 10>& pictures, double mapScale = 1.0,
                       QPointF mapShift = QPointF())
{
    const QColor back(180, 180, 180);
    const auto boxOf = [pixelsPerTwip, mapScale, mapShift](const Icon& icon) {
        const double x = (icon.left * mapScale + mapShift.x()) * pixelsPerTwip;
        const double y = (icon.top * mapScale + mapShift.y()) * pixelsPerTwip;
        return QRect(qRound(x), qRound(y), qRound(x + kBoxWidth * pixelsPerTwip) - qRound(x),
                     qRound(y + kBoxHeight * pixelsPerTwip) - qRound(y));
    };
    // Front to back, keeping those that show.
    Covered covered(area);
    std::vector<const Icon*> shown;
    for (auto it = icons.rbegin(); it != icons.rend(); ++it) {
        if (!covered.testAndMark(boxOf(*it)))
            shown.push_back(&*it);
    }
    // Back to front.
    static Glyphs glyphs(qRound(165 * pixelsPerTwip));
    const int image = qRound(360 * pixelsPerTwip);
    std::array<QPixmap, 10> scaled;
    for (size_t k = 0; k < pictures.size(); ++k)
        scaled[k] = pictures[k].scaled(image, image, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.setClipRect(area);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        const Icon& icon = **it;
        const QRect box = boxOf(icon);
        painter.fillRect(box, back);
        painter.drawPixmap(box.left() + (box.width() - image) / 2, box.top(), scaled[size_t(icon.category)]);
        glyphs.draw(painter, QRectF(box.left(), box.top() + image, box.width(), box.height() - image),
                    icon.caption);
    }
    return qsizetype(shown.size());
}

} // namespace floormap
