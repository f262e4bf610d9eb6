// The map picture's tiles as last drawn smoothed at a scale, kept for the next frames: a pan by
// whole pixels, or a zoom back to a scale shown before, draws each tile as it was drawn,
// without smoothing it again.
#pragma once

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QRectF>

class QPainter;

class ScaledTiles {
public:
    // Keeps at most mostBytes of drawn tiles, the least recently drawn going first.
    explicit ScaledTiles(qint64 mostBytes = qint64(32) << 20);

    // Draws image smoothed over target (in the painter's coordinates), as
    // drawImage(target, image) draws it; tile tells the tile apart from every other of the
    // picture. Where the painter does not map to its device by a scale and whole pixels, the
    // tile is drawn as it is.
    void draw(QPainter* painter, qint64 tile, const QRectF& target, const QImage& image);
    qint64 heldBytes() const { return qint64(mDrawn.totalCost()) * 1024; }

private:
    // A tile drawn at a size and at a fraction of a pixel from the device's pixels.
    struct Key {
        qint64 tile;
        double width, height;
        qint64 fractionX, fractionY;
        bool antialiased;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        return qHashMulti(seed, key.tile, key.width, key.height, key.fractionX, key.fractionY, key.antialiased);
    }

    QCache<Key, QImage> mDrawn; // costs in KiB
};
