// Reading a spreadsheet with OGR's CSV, XLSX and ODS drivers.
#include "sheetreader.h"

#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString gdalReason()
{
    const char* message = CPLGetLastErrorMsg();
    return message && *message ? QString::fromUtf8(message) : QStringLiteral("不是能读的表格文件");
}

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
    GDALAllRegister();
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
    while (maxRows < 0 || sheet.rows.size() < maxRows) {
        OGRFeatureH feature = OGR_L_GetNextFeature(layer);
        if (!feature)
            break;
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c) {
            if (!OGR_F_IsFieldSetAndNotNull(feature, c))
                continue;
            switch (types[c]) {
            case OFTInteger:
            case OFTInteger64:
                row[c] = qlonglong(OGR_F_GetFieldAsInteger64(feature, c));
                break;
            case OFTReal:
                row[c] = OGR_F_GetFieldAsDouble(feature, c);
                break;
            default: {
                const QString text = QString::fromUtf8(OGR_F_GetFieldAsString(feature, c));
                if (!text.isEmpty())
                    row[c] = text;
            }
            }
        }
        OGR_F_Destroy(feature);
        sheet.rows.push_back(std::move(row));
    }
    GDALClose(dataset);
    return sheet;
}
