// The office's map picture in two tables of its own: one row about the picture, and its bytes in
// pieces, so that neither writing nor reading a large scan holds it whole.
#include "mappicturestore.h"

#include "engine.h"
#include "storeerror.h"
#include "storesql.h"
#include "transaction.h"

#include <QDateTime>
#include <QIODevice>
#include <QUuid>

namespace {

// A piece of the picture's bytes: large enough that a 300 MB scan is a few dozen rows, small
// enough that a piece is no burden to either engine.
constexpr qint64 kPieceBytes = 8 * 1024 * 1024;

// Bound as a value when hasTables looks for the table. The statements below spell the same name
// out, so a rename has to change both.
const QString kInfoTable = QStringLiteral("tolvarin_mappicture");

bool isServer(const QSqlDatabase& db)
{
    return EngineOf(db).name() == QLatin1String("PostgreSQL");
}

StatementResult exec(const QSqlDatabase& db, const QString& statement, const QVariantList& params = {})
{
    return EngineOf(db).execute(db, statement, params);
}

// Only the table of the picture's row is looked for: makeTables makes both tables inside write's
// one transaction, so finding one stands for both. On the server the look is limited to the
// current schema, and a table of the same name in another schema does not count.
bool hasTables(const QSqlDatabase& db)
{
    const QString look = isServer(db)
        ? QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = ? "
                         "AND schemaname = current_schema()")
        : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    const StatementResult result = exec(db, look, {kInfoTable});
    return !result.rows.isEmpty() && result.rows.first().value(0).toLongLong() > 0;
}

// Made the first time a picture is set; a database that never had one is left as it was, so an
// older copy of the program sees nothing new in it.
void makeTables(const QSqlDatabase& db)
{
    // The two engines read the same type words differently. PostgreSQL's INTEGER has 32 bits and
    // its REAL single precision, which would cap byte_count near 2 GB and round the transform's
    // coefficients; SQLite's INTEGER and REAL hold 64 bits each.
    const bool server = isServer(db);
    const QString integer = server ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    const QString real = server ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    const QString bytes = server ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS tolvarin_mappicture ("
                            "id %1 PRIMARY KEY, format_version %1 NOT NULL, stamp TEXT NOT NULL, "
                            "file_name TEXT, picture_format TEXT, width %1, height %1, byte_count %1, "
                            "metres_per_pixel %2, has_transform %1, t0 %2, t1 %2, t2 %2, t3 %2, t4 %2, "
                            "t5 %2, crs TEXT, set_at TEXT)")
                 .arg(integer, real));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS tolvarin_mappicture_piece ("
                            "piece %1 PRIMARY KEY, bytes %2 NOT NULL)")
                 .arg(integer, bytes));
}

// The row about the picture in the format this program reads; nullopt for none (or a later one).
std::optional<MapPictureInfo> infoRow(const QSqlDatabase& db)
{
    // Asked first because selecting from a table that was never made is an error, while a database
    // without a picture is an ordinary case.
    if (!hasTables(db))
        return std::nullopt;
    const StatementResult result =
        exec(db, QStringLiteral("SELECT format_version, stamp, file_name, picture_format, width, height, "
                                "byte_count, metres_per_pixel, has_transform, t0, t1, t2, t3, t4, t5, crs "
                                "FROM tolvarin_mappicture WHERE id = 1"));
    if (result.rows.isEmpty())
        return std::nullopt;
    // Columns are read by position, so the numbers here must follow the order of the SELECT: 0 is
    // format_version, 9 to 14 are t0 to t5, 15 is crs. A NULL column turns into 0 or an empty
    // string.
    const QVector<QVariant>& row = result.rows.first();
    if (row.value(0).toLongLong() > MapPictureStore::kFormatVersion)
        return std::nullopt;
    MapPictureInfo info;
    info.stamp = row.value(1).toString();
    info.fileName = row.value(2).toString();
    info.format = row.value(3).toString();
    info.width = row.value(4).toInt();
    info.height = row.value(5).toInt();
    info.byteCount = row.value(6).toLongLong();
    info.georeference.metresPerPixel = row.value(7).toDouble();
    info.georeference.hasTransform = row.value(8).toLongLong() != 0;
    for (int i = 0; i < 6; ++i)
        info.georeference.transform[size_t(i)] = row.value(9 + i).toDouble();
    info.georeference.crs = row.value(15).toString();
    return info;
}

} // namespace

// The result is not rounded, and is negative for a point left of or above the picture's corner.
// Left 1245, Top 250 gives (150 / 15, 150 / 15), pixel (10, 10).
QPointF MapPixelOfTwips(const QPointF& twips)
{
    return QPointF((twips.x() - kMapOriginLeft) / kMapTwipsPerPixel,
                   (twips.y() - kMapOriginTop) / kMapTwipsPerPixel);
}

// The exact inverse of MapPixelOfTwips, through the same constants: pixel (10, 10) gives 1095 +
// 150 and 100 + 150, twips (1245, 250).
QPointF MapTwipsOfPixel(const QPointF& pixel)
{
    return QPointF(kMapOriginLeft + pixel.x() * kMapTwipsPerPixel,
                   kMapOriginTop + pixel.y() * kMapTwipsPerPixel);
}

// Goes by way of the picture's pixels, since the coefficients count in those and not in twips.
// Twips (1245, 250) are pixel (10, 10); with t = 500000, 10, 0, 4000000, 0, -10 that is x = 500000
// + 100 and y = 4000000 - 100. The negative last coefficient makes y fall as rows go down.
std::optional<QPointF> WorldPointOfTwips(const MapGeoreference& georeference, const QPointF& twips)
{
    if (!georeference.hasTransform)
        return std::nullopt;
    const QPointF p = MapPixelOfTwips(twips);
    const auto& t = georeference.transform;
    return QPointF(t[0] + p.x() * t[1] + p.y() * t[2], t[3] + p.x() * t[4] + p.y() * t[5]);
}

namespace MapPictureStore {

std::optional<MapPictureInfo> readInfo(const QString& connectionName)
{
    return infoRow(storesql::database(connectionName));
}

QString readStamp(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    if (!hasTables(db))
        return QString();
    // The version condition repeats infoRow's rule in SQL: a row of a later format yields an empty
    // stamp here just as it yields no picture there. The two must change together, or a desk would
    // see a stamp for a picture it cannot read.
    const StatementResult result = exec(
        db, QStringLiteral("SELECT stamp FROM tolvarin_mappicture WHERE id = 1 AND format_version <= ?"),
        {kFormatVersion});
    return result.rows.isEmpty() ? QString() : result.rows.first().value(0).toString();
}

MapGeoreference readGeoreference(const QString& connectionName)
{
    // A stored picture is answered as it is, even when its scale is 0 for unknown; the built-in
    // scale is not put in its place, as it says nothing about another picture.
    if (const std::optional<MapPictureInfo> info = readInfo(connectionName))
        return info->georeference;
    MapGeoreference builtIn;
    builtIn.metresPerPixel = kBuiltInMetresPerPixel;
    return builtIn;
}

bool readBytes(const QString& connectionName, QIODevice* out)
{
    const QSqlDatabase db = storesql::database(connectionName);
    // One read transaction: the pieces all belong to one picture even while another desk sets one.
    Transaction transaction(connectionName);
    const std::optional<MapPictureInfo> info = infoRow(db);
    if (!info)
        return false;
    // Pieces are numbered from 0 without gaps, so their count gives the numbers to ask for. Each
    // is fetched by its own statement, which keeps one piece in memory at a time.
    const StatementResult count = exec(db, QStringLiteral("SELECT count(*) FROM tolvarin_mappicture_piece"));
    const qint64 pieces = count.rows.isEmpty() ? 0 : count.rows.first().value(0).toLongLong();
    qint64 written = 0;
    for (qint64 piece = 0; piece < pieces; ++piece) {
        const StatementResult result = exec(
            db, QStringLiteral("SELECT bytes FROM tolvarin_mappicture_piece WHERE piece = ?"), {piece});
        if (result.rows.isEmpty())
            throw StoreError(QStringLiteral("地图图片的第 %1 段不见了，图片不完整。").arg(piece + 1));
        const QByteArray bytes = result.rows.first().value(0).toByteArray();
        // A short write counts as a failure too. What went to out before an error stays there, so
        // after a throw the caller must discard it.
        if (out->write(bytes) != bytes.size())
            throw StoreError(QStringLiteral("地图图片无法写出：%1").arg(out->errorString()));
        written += bytes.size();
    }
    // Catches what the loop cannot: when the last pieces are missing the count is smaller as well,
    // and each piece asked for is found.
    if (written != info->byteCount)
        throw StoreError(QStringLiteral("地图图片不完整：应有 %1 字节，只有 %2 字节。").arg(info->byteCount).arg(written));
    transaction.commit();
    return true;
}

QString write(const QString& connectionName, MapPictureInfo info, QIODevice* in)
{
    const QSqlDatabase db = storesql::database(connectionName);
    Transaction transaction(connectionName);
    // Comes before the version check, which needs a table to select from. On an empty table max()
    // gives NULL, which reads as 0 and passes.
    makeTables(db);
    const StatementResult version = exec(db, QStringLiteral("SELECT max(format_version) FROM tolvarin_mappicture"));
    if (!version.rows.isEmpty() && version.rows.first().value(0).toLongLong() > kFormatVersion)
        throw StoreError(QStringLiteral("这个数据库的地图图片是较新版本的程序保存的，这个版本不能更换它。"));
    // The old pieces must go first, because the new ones take numbers from 0 again and would
    // collide with their primary keys. Any error further down leaves the transaction uncommitted,
    // and the previous picture stays.
    exec(db, QStringLiteral("DELETE FROM tolvarin_mappicture_piece"));
    exec(db, QStringLiteral("DELETE FROM tolvarin_mappicture"));
    qint64 total = 0;
    for (qint64 piece = 0;; ++piece) {
        // A 20 MB picture becomes pieces 0, 1 and 2 of 8, 8 and 4 MB. A device may hand over less
        // than asked for; that only makes more pieces, since the reader assumes no size.
        const QByteArray bytes = in->read(kPieceBytes);
        // An empty read means either the end or a failure, and only atEnd tells them apart.
        // Without the question a broken read would be stored as a complete, shorter picture.
        if (bytes.isEmpty()) {
            if (!in->atEnd())
                throw StoreError(QStringLiteral("图片无法读取：%1").arg(in->errorString()));
            break;
        }
        exec(db, QStringLiteral("INSERT INTO tolvarin_mappicture_piece (piece, bytes) VALUES (?, ?)"),
             {piece, bytes});
        total += bytes.size();
    }
    // info is this function's own copy; whatever byte count and stamp the caller put in are
    // replaced. The count is known only now, after the last piece, which is why the row is written
    // after the pieces. readBytes later checks against it.
    info.byteCount = total;
    info.stamp = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const MapGeoreference& g = info.georeference;
    exec(db,
         QStringLiteral("INSERT INTO tolvarin_mappicture (id, format_version, stamp, file_name, picture_format, "
                        "width, height, byte_count, metres_per_pixel, has_transform, t0, t1, t2, t3, t4, t5, "
                        "crs, set_at) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {kFormatVersion, info.stamp, info.fileName, info.format, info.width, info.height, info.byteCount,
          g.metresPerPixel, g.hasTransform ? 1 : 0, g.transform[0], g.transform[1], g.transform[2],
          g.transform[3], g.transform[4], g.transform[5], g.crs,
          QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
    transaction.commit();
    return info.stamp;
}

void remove(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    Transaction transaction(connectionName);
    // A database that never had a picture has no tables to delete from, and none are made for it
    // here.
    if (hasTables(db)) {
        exec(db, QStringLiteral("DELETE FROM tolvarin_mappicture_piece"));
        exec(db, QStringLiteral("DELETE FROM tolvarin_mappicture"));
    }
    transaction.commit();
}

} // namespace MapPictureStore
