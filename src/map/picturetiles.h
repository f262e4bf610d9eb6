// The map picture as the view draws it: only the part it shows, at the resolution it shows.
// The built-in picture is one small pixmap; the office's own is a pyramid of tiles made once
// (a tiled GeoTIFF with overviews, through GDAL) and read tile by tile.
#pragma once

#include "scaledtiles.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <list>
#include <memory>

class PyramidLock;
class QPainter;

class PictureTiles {
public:
    virtual ~PictureTiles() = default;
    // The picture's size, pixels.
    virtual QSize size() const = 0;
    // Paints area (picture pixels) of the picture; the painter maps picture pixels to the
    // device, where one picture pixel covers devicePixelsPerPixel device pixels.
    virtual void paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel) = 0;
    // Bytes of picture held in memory now.
    virtual qint64 heldBytes() const = 0;
};

// The built-in picture, taken from its source when first painted (start-up need not wait).
class BuiltInPicture : public PictureTiles {
public:
    explicit BuiltInPicture(std::function<QPixmap()> source, QSize size);
    QSize size() const override { return mSize; }
    void paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel) override;
    qint64 heldBytes() const override;

private:
    std::function<QPixmap()> mSource;
    QPixmap mPixmap;
    QSize mSize;
};

// A picture shown while its tiles are made: a coarse image of the whole stretched over the
// picture's size, a plain ground until that image comes.
class PreviewPicture : public PictureTiles {
public:
    explicit PreviewPicture(QSize size, QImage image = QImage());
    QSize size() const override { return mSize; }
    void paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel) override;
    qint64 heldBytes() const override { return mImage.sizeInBytes(); }
    void setImage(QImage image) { mImage = std::move(image); }
    const QImage& image() const { return mImage; }

private:
    QSize mSize;
    QImage mImage;
};

// A pyramid made by MakePicturePyramid, read through GDAL.
class TiledPicture : public PictureTiles {
public:
    // Tiles are squares of this many pixels of their level.
    static constexpr int kTile = 256;

    // Opens the pyramid at path, marked in use while open; throws StoreError when it cannot be
    // read.
    explicit TiledPicture(const QString& path, qint64 mostHeldBytes = qint64(128) << 20);
    ~TiledPicture() override;
    QSize size() const override { return mSize; }
    void paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel) override;
    qint64 heldBytes() const override { return mHeld + mScaled.heldBytes(); }
    // Levels: 0 is the picture itself, each further one half as wide.
    int levels() const { return mLevels; }
    // The level drawn when a picture pixel covers devicePixelsPerPixel device pixels.
    int levelFor(double devicePixelsPerPixel) const;
    // Tiles read from the file so far (for measuring).
    qint64 tilesRead() const { return mTilesRead; }
    // Reads the tiles paint() draws for area now, so that it finds them held (a start opens the
    // picture and reads its first view off the user's thread).
    void readTiles(const QRectF& area, double devicePixelsPerPixel);

private:
    static qint64 tileKey(int level, int column, int row);
    const QImage& tile(int level, int column, int row);
    // Calls draw(tile, target, key) for each tile of area at the level for devicePixelsPerPixel.
    template <typename Draw>
    void forEachTile(const QRectF& area, double devicePixelsPerPixel, Draw&& draw);

    std::unique_ptr<PyramidLock> mLock;
    void* mDataset = nullptr; // GDALDatasetH
    QSize mSize;
    int mLevels = 1;
    int mBands = 0;
    qint64 mMostHeld = 0;
    qint64 mHeld = 0;
    qint64 mTilesRead = 0;
    ScaledTiles mScaled; // as drawn smoothed at the last scales
    struct Held {
        qint64 key;
        QImage image;
    };
    std::list<Held> mRecent; // most recently used first
    QHash<qint64, std::list<Held>::iterator> mByKey;
};

// What the making of a pyramid tells on its way, called on the thread that makes it.
struct PyramidHooks {
    // Asked often; true stops the making (as a failure).
    std::function<bool()> cancelled;
    // A coarse image of the whole picture (at most kPreviewSide on its longer side), given
    // before the tiles are made.
    std::function<void(const QImage&)> preview;
};
inline constexpr int kPreviewSide = 1024;

// Makes the pyramid of the picture file at source (PNG, JPEG, TIFF; an SVG is drawn at its
// own size first) at target: tiled, compressed, with overviews down to one tile. The file is
// written under another name and renamed at target once whole, so no reader ever opens half
// of it. Throws StoreError; nothing is left at target then.
void MakePicturePyramid(const QString& source, const QString& target, const PyramidHooks& hooks = {});
