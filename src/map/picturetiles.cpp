// Drawing the map picture tile by tile, and making the tiles once.
#include "picturetiles.h"

#include "pyramidlock.h"

#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The longest side an SVG drawing is given as a picture.
constexpr int kMostSvgSide = 16384;

// The quiet handler keeps messages off the output but GDAL still records the last one, so this
// works after the handler is popped.
QString gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("GDAL 未说明原因");
}

// Smooths only when shrinking; enlarged picture pixels keep their hard edges.
void smoothWhenSmaller(QPainter* painter, double devicePixelsPerPixel)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, devicePixelsPerPixel < 1.0);
}

// Draws an SVG at its own size (at most kMostSvgSide on its longer side) into a PNG file.
void drawSvg(const QString& source, const QString& png)
{
    QSvgRenderer renderer(source);
    QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty())
        throw StoreError(QStringLiteral("SVG 图片“%1”无法读取。").arg(source));
    // Each bound is the drawing's own side or the limit, so a drawing is never enlarged: 20000 by
    // 10000 becomes 16384 by 8192, and a small one keeps its size.
    size.scale(std::min(size.width(), kMostSvgSide), std::min(size.height(), kMostSvgSide), Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, which would show wherever the drawing paints
    // nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(png, "PNG"))
        throw StoreError(QStringLiteral("SVG 图片“%1”无法转换。").arg(source));
}

// Returning FALSE makes GDAL abandon the running operation. data is the caller's PyramidHooks,
// which must outlive the GDAL call; an unset cancelled never stops it.
int CPL_STDCALL progressOf(double, const char*, void* data)
{
    const auto* hooks = static_cast<const PyramidHooks*>(data);
    return hooks->cancelled && hooks->cancelled() ? FALSE : TRUE;
}

// The bands read as red, green, blue (and alpha): a grey picture's one band gives all three.
std::vector<int> rgbBands(int bandCount)
{
    std::vector<int> bands = bandCount >= 3 ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 1, 1};
    if (bandCount >= 4)
        bands.push_back(4);
    return bands;
}

// The whole picture of ds, averaged down to at most kPreviewSide on its longer side.
QImage previewOf(GDALDatasetH ds, const PyramidHooks& hooks)
{
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    const int count = GDALGetRasterCount(ds);
    if (w <= 0 || h <= 0 || count < 1)
        return QImage();
    const double scale = std::min(1.0, double(kPreviewSide) / std::max(w, h));
    // A very long, thin picture could round to no pixels on its short side, so one is kept.
    const int outW = std::max(1, int(std::lround(w * scale)));
    const int outH = std::max(1, int(std::lround(h * scale)));
    QImage image(outW, outH, QImage::Format_RGBA8888);
    // Also sets the alpha bytes to 255, which a read of only three bands leaves untouched.
    image.fill(Qt::white);
    std::vector<int> bands = rgbBands(count);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_Average;
    // A cancelled read fails like a broken one and gives a null image, which the caller leaves out
    // instead of throwing.
    extra.pfnProgress = progressOf;
    extra.pProgressData = const_cast<PyramidHooks*>(&hooks);
    // A pixel step of 4 and a band step of 1 interleave the bands in the byte order of RGBA8888.
    if (GDALDatasetRasterIOEx(ds, GF_Read, 0, 0, w, h, image.bits(), outW, outH, GDT_Byte, int(bands.size()),
                              bands.data(), 4, image.bytesPerLine(), 1, &extra)
        != CE_None)
        return QImage();
    return std::move(image).convertToFormat(count >= 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

// size is the full picture's, not the coarse image's, so callers address both this and the
// finished tiles in the same pixels.
PreviewPicture::PreviewPicture(QSize size, QImage image) : mSize(size), mImage(std::move(image))
{
}

void PreviewPicture::paint(QPainter* painter, const QRectF& area, double)
{
    const QRectF part = area & QRectF(QPointF(0, 0), QSizeF(mSize));
    if (part.isEmpty())
        return;
    // With no coarse image, a plain grey area holds the picture's place.
    if (mImage.isNull()) {
        painter->fillRect(part, QColor(236, 236, 236));
        return;
    }
    const double sx = double(mImage.width()) / mSize.width();
    const double sy = double(mImage.height()) / mSize.height();
    // A coarse image is always stretched: smoothed, its pixels do not show as blocks.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // For a picture 8000 wide and an image 1000 wide, sx is 0.125: a part from 4000, 800 wide,
    // comes from image column 500, 100 wide.
    painter->drawImage(part, mImage, QRectF(part.x() * sx, part.y() * sy, part.width() * sx, part.height() * sy));
}

BuiltInPicture::BuiltInPicture(std::function<QPixmap()> source, QSize size)
    : mSource(std::move(source)), mSize(size)
{
}

void BuiltInPicture::paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel)
{
    // The pixmap is fetched at the first paint, so heldBytes is 0 until then. Clearing mSource
    // makes this happen once and frees whatever the function had captured.
    if (mSource) {
        mPixmap = mSource();
        mSource = nullptr;
    }
    const QRectF part = area & QRectF(QPointF(0, 0), QSizeF(mPixmap.size()));
    if (part.isEmpty())
        return;
    smoothWhenSmaller(painter, devicePixelsPerPixel);
    painter->drawPixmap(part, mPixmap, part);
}

qint64 BuiltInPicture::heldBytes() const
{
    // Widened to 64 bits before multiplying, as the bit count of a large pixmap overflows an int.
    return qint64(mPixmap.width()) * mPixmap.height() * mPixmap.depth() / 8;
}

// Takes the lock before opening the file, and holds it for as long as the object lives.
TiledPicture::TiledPicture(const QString& path, qint64 mostHeldBytes)
    : mLock(std::make_unique<PyramidLock>(path)), mMostHeld(mostHeldBytes)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    mDataset = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly);
    CPLPopErrorHandler();
    if (!mDataset)
        throw StoreError(QStringLiteral("地图图片的图块“%1”无法读取：%2").arg(path, gdalReason()));
    mSize = QSize(GDALGetRasterXSize(mDataset), GDALGetRasterYSize(mDataset));
    mBands = GDALGetRasterCount(mDataset);
    if (mBands < 1)
        throw StoreError(QStringLiteral("地图图片的图块“%1”是空的。").arg(path));
    // Level 0 is the full picture and each overview adds one; band 1 speaks for the other bands.
    mLevels = 1 + GDALGetOverviewCount(GDALGetRasterBand(mDataset, 1));
}

TiledPicture::~TiledPicture()
{
    // The destructor's body runs before the members are destroyed, so the file is closed while the
    // lock is still held.
    if (mDataset)
        GDALClose(mDataset);
}

int TiledPicture::levelFor(double devicePixelsPerPixel) const
{
    if (!(devicePixelsPerPixel > 0) || devicePixelsPerPixel >= 1.0)
        return 0;
    // Rounds down to a level at least as fine as the screen: at 0.2, log2(5) is 2.32, so level 2,
    // a quarter of the size. The clamp covers a file with fewer overviews than the zoom asks for.
    return std::clamp(int(std::floor(std::log2(1.0 / devicePixelsPerPixel))), 0, mLevels - 1);
}

qint64 TiledPicture::tileKey(int level, int column, int row)
{
    // Row and column get 24 bits each with the level above them, so keys stay distinct while both
    // are below 16777216.
    return (qint64(level) << 48) | (qint64(column) << 24) | qint64(row);
}

// Gives a tile from the held ones or reads it from the file. The reference is good only until the
// next call, which may drop that tile.
const QImage& TiledPicture::tile(int level, int column, int row)
{
    const qint64 key = tileKey(level, column, row);
    if (auto found = mByKey.find(key); found != mByKey.end()) {
        // splice moves the list node without invalidating its iterator, so the entry in mByKey
        // stays right.
        mRecent.splice(mRecent.begin(), mRecent, found.value());
        return mRecent.front().image;
    }
    // The tile's part of the picture at full size; GDAL reads it from the overview whose
    // resolution is the tile's.
    const int span = kTile << level;
    const int x = column * span;
    const int y = row * span;
    // Tiles on the right and bottom edges are cut to what is left of the picture.
    const int w = std::min(span, mSize.width() - x);
    const int h = std::min(span, mSize.height() - y);
    // Rounded up so that a partial last pixel is kept: 1001 picture pixels at level 2 give 251.
    const int outW = std::max(1, int(std::ceil(double(w) / (1 << level))));
    const int outH = std::max(1, int(std::ceil(double(h) / (1 << level))));
    QImage image(outW, outH, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    std::vector<int> bands = rgbBands(mBands);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    // Level 0 is read one to one, so there is nothing to average.
    extra.eResampleAlg = level > 0 ? GRIORA_Average : GRIORA_NearestNeighbour;
    const CPLErr err = GDALDatasetRasterIOEx(mDataset, GF_Read, x, y, w, h, image.bits(), outW, outH, GDT_Byte,
                                             int(bands.size()), bands.data(), 4, image.bytesPerLine(), 1, &extra);
    // A failed read shows as a grey tile and is held like the others, so it is not tried again
    // until it is dropped.
    if (err != CE_None)
        image.fill(Qt::lightGray);
    // Kept in the format the screen's painting takes as it is: converting at every draw would
    // cost more than the reading.
    image = std::move(image).convertToFormat(mBands >= 4 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    ++mTilesRead;
    // Counted after the conversion, which may change the size, and before the move below empties
    // image.
    mHeld += image.sizeInBytes();
    mRecent.push_front(Held{key, std::move(image)});
    mByKey.insert(key, mRecent.begin());
    // The least recently drawn tiles go once too many are held (never the one just read).
    while (mHeld > mMostHeld && mRecent.size() > 1) {
        // The size and the key are both read from the last entry, so they must be used before it
        // is popped.
        mHeld -= mRecent.back().image.sizeInBytes();
        mByKey.remove(mRecent.back().key);
        mRecent.pop_back();
    }
    return mRecent.front().image;
}

// Calls draw for each tile that area touches, with its image, its place in full-size picture
// pixels and its key. The image must not be kept beyond the call.
template <typename Draw>
void TiledPicture::forEachTile(const QRectF& area, double devicePixelsPerPixel, Draw&& draw)
{
    const QRectF part = area & QRectF(QPointF(0, 0), QSizeF(mSize));
    if (part.isEmpty())
        return;
    const int level = levelFor(devicePixelsPerPixel);
    const int span = kTile << level;
    const int c0 = int(std::floor(part.left() / span));
    // Exclusive, while the start is inclusive: an area from 1.5 to 3 spans visits columns 1 and 2,
    // not 3.
    const int c1 = int(std::ceil(part.right() / span));
    const int r0 = int(std::floor(part.top() / span));
    const int r1 = int(std::ceil(part.bottom() / span));
    for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
            const QImage& image = tile(level, c, r);
            draw(image, QRectF(c * span, r * span, std::min(span, mSize.width() - c * span),
                               std::min(span, mSize.height() - r * span)),
                 tileKey(level, c, r));
        }
    }
}

void TiledPicture::paint(QPainter* painter, const QRectF& area, double devicePixelsPerPixel)
{
    // Judged by what is left to shrink after the level is chosen: 0.5 uses level 1 and draws one
    // to one, while 0.2 uses level 2 and still shrinks by 0.8.
    const bool smooth = devicePixelsPerPixel * (1 << levelFor(devicePixelsPerPixel)) < 1.0;
    smoothWhenSmaller(painter, smooth ? 0.0 : 1.0);
    forEachTile(area, devicePixelsPerPixel, [this, painter, smooth](const QImage& image, const QRectF& target,
                                                                    qint64 key) {
        // Smoothing is what costs: a tile smoothed at this scale before is drawn as it was.
        if (smooth)
            mScaled.draw(painter, key, target, image);
        else
            painter->drawImage(target, image);
    });
}

void TiledPicture::readTiles(const QRectF& area, double devicePixelsPerPixel)
{
    // An empty draw leaves just the reading, so a later paint of the same area and scale finds its
    // tiles held, as far as mMostHeld allows.
    forEachTile(area, devicePixelsPerPixel, [](const QImage&, const QRectF&, qint64) {});
}

// Turns a picture into a tiled TIFF with overviews: a coarse preview goes out early, then the
// tiled copy is written, the overviews are built into it and the file is moved to target. It
// throws StoreError on failure or cancellation.
void MakePicturePyramid(const QString& source, const QString& target, const PyramidHooks& hooks)
{
    GDALAllRegister();
    // Lies beside the target so that the final rename stays on one file system, and is deleted
    // with its contents on return or throw.
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/.pyramid-XXXXXX"));
    if (!work.isValid())
        throw StoreError(QStringLiteral("地图图块的文件夹“%1”无法写入。").arg(QFileInfo(target).absolutePath()));
    QString input = source;
    if (QFileInfo(source).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        input = work.filePath(QStringLiteral("drawing.png"));
        drawSvg(source, input);
    }
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const GDALDatasetH in = GDALOpen(QFile::encodeName(input).constData(), GA_ReadOnly);
    if (!in) {
        CPLPopErrorHandler();
        throw StoreError(QStringLiteral("地图图片无法读取：%1").arg(gdalReason()));
    }
    const bool palette = GDALGetRasterColorTable(GDALGetRasterBand(in, 1)) != nullptr;
    // A palette's indices are no colours: its coarse image comes from the expanded copy.
    if (hooks.preview && !palette) {
        const QImage preview = previewOf(in, hooks);
        if (!preview.isNull())
            hooks.preview(preview);
    }
    // Small square blocks let a view read just the part it shows; the lowest deflate level favours
    // speed, and BIGTIFF lets the file grow past 4 GB.
    QList<QByteArray> words = {"-of", "GTiff", "-ot", "Byte", "-co", "TILED=YES", "-co", "BLOCKXSIZE=256",
                               "-co", "BLOCKYSIZE=256", "-co", "COMPRESS=DEFLATE", "-co", "ZLEVEL=1",
                               "-co", "BIGTIFF=IF_SAFER"};
    if (palette)
        words << "-expand" << "rgba";
    // argv points into the byte arrays of words, so words must stay unchanged until the options
    // are made. The closing null marks the list's end for GDAL.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
    GDALTranslateOptionsSetProgress(options, progressOf, const_cast<PyramidHooks*>(&hooks));
    const QString tiled = work.filePath(QStringLiteral("pyramid.tif"));
    int failed = 0;
    GDALDatasetH out = GDALTranslate(QFile::encodeName(tiled).constData(), in, options, &failed);
    GDALTranslateOptionsFree(options);
    GDALClose(in);
    // Closing writes out what GDAL still buffers, before the file is opened again below.
    if (out)
        GDALClose(out);
    if (!out || failed) {
        CPLPopErrorHandler();
        throw StoreError(QStringLiteral("地图图块无法生成：%1").arg(gdalReason()));
    }
    // Opened for update so that the overviews go inside the file; a read-only dataset would get
    // them in a separate file, which the rename would leave behind.
    out = GDALOpen(QFile::encodeName(tiled).constData(), GA_Update);
    if (!out) {
        CPLPopErrorHandler();
        throw StoreError(QStringLiteral("地图图块无法打开：%1").arg(gdalReason()));
    }
    if (hooks.preview && palette) {
        const QImage preview = previewOf(out, hooks);
        if (!preview.isNull())
            hooks.preview(preview);
    }
    // Overviews halving down to one tile: each view reads only the level it shows.
    std::vector<int> factors;
    // Stops with the longer side between half a tile and one tile: a side of eight tiles gives
    // factors 2, 4, 8 and 16.
    for (int f = 2; std::max(GDALGetRasterXSize(out), GDALGetRasterYSize(out)) / f >= TiledPicture::kTile / 2; f *= 2)
        factors.push_back(f);
    // Set for this thread only: another may be making a pyramid at the same time.
    CPLSetThreadLocalConfigOption("COMPRESS_OVERVIEW", "DEFLATE");
    // A picture smaller than a tile has no factors and needs no overviews.
    const CPLErr built = factors.empty() ? CE_None
                                         : GDALBuildOverviews(out, "AVERAGE", int(factors.size()), factors.data(),
                                                              0, nullptr, progressOf, const_cast<PyramidHooks*>(&hooks));
    GDALClose(out);
    CPLPopErrorHandler();
    // Asked before built is looked at, because a cancelled build also reports an error and should
    // be told as a stop.
    if (hooks.cancelled && hooks.cancelled())
        throw StoreError(QStringLiteral("地图图块的生成已停止。"));
    if (built != CE_None)
        throw StoreError(QStringLiteral("地图图块的缩略层无法生成：%1").arg(gdalReason()));
    // QFile::rename does not replace an existing file. The old target goes only now, so a failure
    // in the steps above leaves it in place.
    QFile::remove(target);
    if (!QFile::rename(tiled, target))
        throw StoreError(QStringLiteral("地图图块无法存放到“%1”。").arg(target));
}
