// Reading a spreadsheet with OGR's CSV, XLSX and ODS drivers.
#include "sheetreader.h"

#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>
#include <string_view>
#include <vector>

namespace {

QString gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("不是能读的表格文件");
}

// A feature's fields as cells: numbers as numbers, texts as texts, empty ones null. Texts
// repeat down a column (a kind, a district, a count): each column keeps the texts it made
// last in a small table by their bytes, and a cell found there shares its text instead of
// making it again.
class CellMaker {
public:
    explicit CellMaker(const QVector<OGRFieldType>& types)
        : mTypes(types), mMade(static_cast<size_t>(types.size()) * kSlots)
    {
    }

    QVector<QVariant> operator()(OGRFeatureH feature)
    {
        QVector<QVariant> row(mTypes.size());
        for (int c = 0; c < int(mTypes.size()); ++c) {
            const OGRFieldType type = mTypes.at(c);
            // A text that is not set reads as empty, which is null here as well.
            const bool text = type != OFTInteger && type != OFTInteger64 && type != OFTReal;
            if (!text && !OGR_F_IsFieldSetAndNotNull(feature, c))
                continue;
            switch (type) {
            case OFTInteger:
            case OFTInteger64:
                row[c] = qlonglong(OGR_F_GetFieldAsInteger64(feature, c));
                break;
            case OFTReal:
                row[c] = OGR_F_GetFieldAsDouble(feature, c);
                break;
            default: {
                const std::string_view bytes(OGR_F_GetFieldAsString(feature, c));
                if (bytes.empty())
                    break;
                Made& made = mMade[size_t(c) * kSlots + slotOf(bytes)];
                if (made.bytes != bytes) {
                    made.bytes.assign(bytes);
                    made.text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
                }
                row[c] = made.text;
            }
            }
        }
        return row;
    }

private:
    static constexpr size_t kSlots = 256;
    static_assert(kSlots == 1u << 8);

    // A quick spread of a cell's bytes over the slots (a cache, not a set: a clash only
    // makes the text again).
    static size_t slotOf(std::string_view bytes)
    {
        quint64 h = bytes.size();
        for (const char ch : bytes)
            h = h * 31 + static_cast<unsigned char>(ch);
        return size_t((h * 0x9E3779B97F4A7C15ULL) >> 56); // the top eight bits: kSlots of them
    }
    struct Made {
        std::string bytes;
        QString text;
    };
    QVector<OGRFieldType> mTypes;
    std::vector<Made> mMade; // kSlots per column
};

} // namespace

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
    const char* drivers[] = {csv ? "CSV" : "XLSX", csv ? nullptr : "ODS", nullptr};
    // The first line is the header whatever it holds; a CSV's cells stay texts (checked against
    // the table's columns later), a workbook's keep the types its cells have.
    const char* csvOptions[] = {"HEADERS=YES", "AUTODETECT_TYPE=NO", "KEEP_SOURCE_COLUMNS=NO", nullptr};
    const char* bookOptions[] = {"HEADERS=FORCE", "FIELD_TYPES=AUTO", nullptr};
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
    QVector<OGRFieldType> types(columns);
    for (int c = 0; c < columns; ++c) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, c);
        sheet.header << QString::fromUtf8(OGR_Fld_GetNameRef(field)).trimmed();
        types[c] = OGR_Fld_GetType(field);
    }
    OGR_L_ResetReading(layer);
    CellMaker cells(types);
    while (maxRows < 0 || sheet.rows.size() < maxRows) {
        OGRFeatureH feature = OGR_L_GetNextFeature(layer);
        if (!feature)
            break;
        sheet.rows.push_back(cells(feature));
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return sheet;
}
