// Reading a spreadsheet with OGR's CSV, XLSX and ODS drivers.
#include "sheetreader.h"

#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

// GDAL's last recorded reason, or a general sentence when there is none. ReadSheet clears the
// record before it opens the file, so no earlier failure is reported here.
QString gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("不是能读的表格文件");
}

} // namespace

// Cells lie row after row, so the index is row * columns + column: with 4 columns, row 2 column 1
// is cell 9. A place outside the sheet gives one shared empty cell, which lets the accessors built
// on this take a column of -1 or past the end without a check of their own.
const Sheet::Cell& Sheet::cell(qsizetype row, int column) const
{
    static const Cell none;
    if (column < 0 || column >= mColumns || row < 0 || row >= rowCount())
        return none;
    return mCells[size_t(row) * size_t(mColumns) + size_t(column)];
}

// The view points into mText, so an addText() that makes the buffer grow leaves it dangling. The
// kind is tested first because the union holds an offset and a size only for a text.
std::string_view Sheet::text(qsizetype row, int column) const
{
    const Cell& c = cell(row, column);
    if (c.kind != Kind::Text)
        return {};
    return std::string_view(mText.data() + c.bytes.offset, c.bytes.size);
}

QVariant Sheet::value(qsizetype row, int column) const
{
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Kind::Integer:
        return qlonglong(c.integer);
    case Kind::Real:
        return c.real;
    case Kind::Text:
        return shown(row, column);
    case Kind::Empty:
        break;
    }
    return {};
}

QString Sheet::shown(qsizetype row, int column) const
{
    const Cell& c = cell(row, column);
    switch (c.kind) {
    case Kind::Integer:
        return QString::number(c.integer);
    case Kind::Real:
        // The fewest digits that read back as the same double: 0.1 shows as 0.1, not with
        // seventeen digits.
        return QString::number(c.real, 'g', QLocale::FloatingPointShortest);
    case Kind::Text: {
        const std::string_view bytes = text(row, column);
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    case Kind::Empty:
        break;
    }
    return {};
}

// Works on the bytes to spare a QString a cell: a number, even 0, or a visible ASCII character
// settles the answer at once.
bool Sheet::rowIsBlank(qsizetype row) const
{
    for (int c = 0; c < mColumns; ++c) {
        const Cell& one = cell(row, c);
        if (one.kind == Kind::Integer || one.kind == Kind::Real)
            return false;
        if (one.kind != Kind::Text)
            continue;
        // Any ASCII byte but a blank shows at once; only other bytes need Qt's view of blanks.
        const std::string_view bytes = text(row, c);
        bool wide = false;
        for (const char ch : bytes) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte >= 0x80)
                wide = true;
            else if (byte != ' ' && (byte < '\t' || byte > '\r'))
                return false;
        }
        // UTF-8 writes a blank such as U+3000 in bytes that are all above 0x7F, so the bytes alone
        // do not tell it from a letter; trimmed() drops it, and a cell of nothing else counts as
        // blank.
        if (wide && !QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).trimmed().isEmpty())
            return false;
    }
    return true;
}

void Sheet::reserve(qsizetype cells, qsizetype textBytes)
{
    mCells.reserve(size_t(cells));
    mText.reserve(size_t(textBytes));
}

void Sheet::addInteger(std::int64_t value)
{
    Cell c;
    c.integer = value;
    c.kind = Kind::Integer;
    mCells.push_back(c);
}

void Sheet::addReal(double value)
{
    Cell c;
    c.real = value;
    c.kind = Kind::Real;
    mCells.push_back(c);
}

// An empty text is stored as an empty cell, so a Text cell has at least one byte. Offsets and
// sizes are 32 bits wide: past that limit an offset would wrap and point at another cell's text,
// hence the throw before anything is appended.
void Sheet::addText(std::string_view bytes)
{
    if (bytes.empty()) {
        addEmpty();
        return;
    }
    if (mText.size() + bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw StoreError(QStringLiteral("表格的文字超过 4 GB，无法导入。"));
    Cell c;
    c.bytes = {std::uint32_t(mText.size()), std::uint32_t(bytes.size())};
    c.kind = Kind::Text;
    mText.append(bytes);
    mCells.push_back(c);
}

bool IsSheetFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("csv") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods");
}

Sheet ReadSheet(const QString& path, int maxRows)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!IsSheetFile(path))
        throw StoreError(QStringLiteral("“%1”不是 CSV、.xlsx 或 .ods 文件。").arg(shown));
    if (!QFileInfo(path).isFile())
        throw StoreError(QStringLiteral("找不到“%1”。").arg(shown));
    static const bool registered = (GDALAllRegister(), true); // once: it looks at every driver
    Q_UNUSED(registered);
    CPLErrorReset();
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    // GDAL reads the list up to its first null: CSV alone for a .csv, XLSX then ODS for the
    // others, so it tries no other driver on the file.
    const char* drivers[] = {csv ? "CSV" : "XLSX", csv ? nullptr : "ODS", nullptr};
    // The first line is the header whatever it holds; a CSV's cells stay texts (checked against
    // the table's columns later), a workbook's keep the types its cells have.
    const char* csvOptions[] = {"HEADERS=YES", "AUTODETECT_TYPE=NO", "KEEP_SOURCE_COLUMNS=NO", nullptr};
    const char* bookOptions[] = {"HEADERS=FORCE", "FIELD_TYPES=AUTO", nullptr};
    // The quiet handler keeps GDAL from printing, yet the error stays recorded for gdalReason().
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH dataset = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                      drivers, csv ? csvOptions : bookOptions, nullptr);
    CPLPopErrorHandler();
    if (!dataset)
        throw StoreError(QStringLiteral("无法读取“%1”：%2").arg(shown, gdalReason()));
    Sheet sheet;
    OGRLayerH layer = GDALDatasetGetLayerCount(dataset) > 0 ? GDALDatasetGetLayer(dataset, 0) : nullptr;
    if (!layer) {
        GDALClose(dataset);
        throw StoreError(QStringLiteral("“%1”里没有表格。").arg(shown));
    }
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    const int columns = OGR_FD_GetFieldCount(definition);
    std::vector<OGRFieldType> types(size_t(columns), OFTString);
    for (int c = 0; c < columns; ++c) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, c);
        sheet.header << QString::fromUtf8(OGR_Fld_GetNameRef(field)).trimmed();
        types[size_t(c)] = OGR_Fld_GetType(field);
    }
    // Cells are appended without a position, and rowCount() and cell() cut them into rows by this
    // count. Each row read below must therefore add exactly one cell a column, empty ones
    // included, or all later cells shift.
    sheet.setColumnCount(columns);
    // A CSV's texts are its own bytes, and a cell takes a few of them at least: the file's
    // size bounds the text and guesses the cells, sparing the arrays' regrowth.
    if (csv) {
        // At six bytes a cell, a CSV of 600,000 bytes reserves 100,000 cells; the size is capped
        // at 1 GiB, so a larger file reserves no more than that up front.
        const qint64 size = std::min<qint64>(QFileInfo(path).size(), qint64(1) << 30);
        sheet.reserve(qsizetype(size / 6), qsizetype(size));
    }
    OGR_L_ResetReading(layer);
    try {
        for (qsizetype rows = 0; maxRows < 0 || rows < maxRows; ++rows) {
            // The feature is destroyed at the end of its pass, also when addText() throws, and so
            // before the catch closes the dataset.
            const std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, void (*)(OGRFeatureH)> owned(
                OGR_L_GetNextFeature(layer), OGR_F_Destroy);
            OGRFeatureH feature = owned.get();
            if (!feature)
                break;
            for (int c = 0; c < columns; ++c) {
                switch (types[size_t(c)]) {
                case OFTInteger:
                case OFTInteger64:
                    if (OGR_F_IsFieldSetAndNotNull(feature, c))
                        sheet.addInteger(OGR_F_GetFieldAsInteger64(feature, c));
                    else
                        sheet.addEmpty();
                    break;
                case OFTReal:
                    if (OGR_F_IsFieldSetAndNotNull(feature, c))
                        sheet.addReal(OGR_F_GetFieldAsDouble(feature, c));
                    else
                        sheet.addEmpty();
                    break;
                default:
                    // A text that is not set reads as empty, which is an empty cell as well.
                    sheet.addText(OGR_F_GetFieldAsString(feature, c));
                }
            }
        }
    } catch (...) {
        GDALClose(dataset);
        throw;
    }
    GDALClose(dataset);
    return sheet;
}
