// GDAL, which reads the office's map picture and the GIS files of the exchange, loaded the first
// time one is read or written: a start that shows no picture never loads it and the hundred
// libraries it needs (about 150 ms of every start). Files that call GDAL include this header
// instead of GDAL's own; each call goes through the table gdalApi() fills. A function not in
// the list below fails to link ("undefined reference"): add it to the list and to the defines.
// GDAL headers not included here must not be included after this one.
#pragma once

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

// The list takes a macro F and applies it to each name, so one list yields both the members of
// GdalApi and, in gdalapi.cpp, the table that is filled. Each name must be a function the headers
// above declare, since its type is taken from that declaration. Every line but the last needs its
// trailing backslash.
#define TOLVARIN_GDAL_FUNCTIONS(F) \
    F(CPLErrorReset) \
    F(CPLGetLastErrorMsg) \
    F(CPLPopErrorHandler) \
    F(CPLPushErrorHandler) \
    F(CPLQuietErrorHandler) \
    F(CPLSetConfigOption) \
    F(CPLSetThreadLocalConfigOption) \
    F(GDALAllRegister) \
    F(GDALBuildOverviews) \
    F(GDALClose) \
    F(GDALCreate) \
    F(GDALDatasetCommitTransaction) \
    F(GDALDatasetCreateLayer) \
    F(GDALDatasetGetLayer) \
    F(GDALDatasetGetLayerCount) \
    F(GDALDatasetRasterIOEx) \
    F(GDALDatasetRollbackTransaction) \
    F(GDALDatasetStartTransaction) \
    F(GDALGetColorEntry) \
    F(GDALGetColorEntryCount) \
    F(GDALGetDatasetDriver) \
    F(GDALGetDriverByName) \
    F(GDALGetDriverShortName) \
    F(GDALGetGeoTransform) \
    F(GDALGetMetadataItem) \
    F(GDALGetOverviewCount) \
    F(GDALGetProjectionRef) \
    F(GDALGetRasterBand) \
    F(GDALGetRasterColorInterpretation) \
    F(GDALGetRasterColorTable) \
    F(GDALGetRasterCount) \
    F(GDALGetRasterDataType) \
    F(GDALGetRasterXSize) \
    F(GDALGetRasterYSize) \
    F(GDALOpen) \
    F(GDALOpenEx) \
    F(GDALRasterIO) \
    F(GDALTranslate) \
    F(GDALTranslateOptionsFree) \
    F(GDALTranslateOptionsNew) \
    F(GDALTranslateOptionsSetProgress) \
    F(GDALVersionInfo) \
    F(OCTDestroyCoordinateTransformation) \
    F(OCTNewCoordinateTransformation) \
    F(OCTTransform) \
    F(OGR_FD_GetFieldCount) \
    F(OGR_FD_GetFieldDefn) \
    F(OGR_FD_GetFieldIndex) \
    F(OGR_F_Create) \
    F(OGR_F_Destroy) \
    F(OGR_F_GetFieldAsDouble) \
    F(OGR_F_GetFieldAsInteger) \
    F(OGR_F_GetFieldAsInteger64) \
    F(OGR_F_GetFieldAsString) \
    F(OGR_F_GetGeometryRef) \
    F(OGR_F_IsFieldSetAndNotNull) \
    F(OGR_F_SetFieldDouble) \
    F(OGR_F_SetFieldInteger64) \
    F(OGR_F_SetFieldString) \
    F(OGR_F_SetGeometryDirectly) \
    F(OGR_Fld_Create) \
    F(OGR_Fld_Destroy) \
    F(OGR_Fld_GetNameRef) \
    F(OGR_Fld_GetType) \
    F(OGR_G_CreateGeometry) \
    F(OGR_G_GetX) \
    F(OGR_G_GetY) \
    F(OGR_G_SetPoint_2D) \
    F(OGR_L_CreateFeature) \
    F(OGR_L_CreateField) \
    F(OGR_L_GetLayerDefn) \
    F(OGR_L_GetNextFeature) \
    F(OGR_L_GetSpatialRef) \
    F(OGR_L_ResetReading) \
    F(OSRCloneGeogCS) \
    F(OSRDestroySpatialReference) \
    F(OSRExportToWkt) \
    F(OSRGetLinearUnits) \
    F(OSRImportFromWkt) \
    F(OSRIsGeographic) \
    F(OSRIsProjected) \
    F(OSRNewSpatialReference) \
    F(OSRSetAxisMappingStrategy) \
    F(OSRSetWellKnownGeogCS) \
    F(VSIFree)

// One pointer for each function in the list, under the function's own name and null until the
// table is filled. Callers reach it through gdalApi(), not by making a GdalApi of their own, whose
// pointers would all be null.
struct GdalApi {
// F(GDALOpen) becomes decltype(&::GDALOpen) GDALOpen = nullptr. The operand of decltype is not
// evaluated, so the signature comes from GDAL's header without the program needing the symbol when
// it links. The leading :: names the global function, not the member being declared.
#define TOLVARIN_GDAL_MEMBER(name) decltype(&::name) name = nullptr;
    // This expansion must stand above the defines below. After them, each name in the list would
    // already be replaced by gdalApi().name before it reached the member macro, and the struct
    // would not compile.
    TOLVARIN_GDAL_FUNCTIONS(TOLVARIN_GDAL_MEMBER)
#undef TOLVARIN_GDAL_MEMBER
};

// Loads GDAL at the first call; throws StoreError, naming the library, when it cannot be
// loaded or lacks a function.
const GdalApi& gdalApi();
// Whether GDAL has been loaded into the program, by this table or by anything else.
bool gdalLoaded();

#ifndef TOLVARIN_GDAL_LOADER
// From here on the plain names mean table entries. The macros take no arguments, so a name works
// both in a call and as a value: CPLPushErrorHandler(CPLQuietErrorHandler) passes the loaded
// pointer. A macro is not expanded again inside its own replacement, so the member keeps its name.
// Any of these uses can be the first one, and then gdalApi() loads the library and may throw
// StoreError. gdalapi.cpp defines TOLVARIN_GDAL_LOADER to leave them out, because it needs the
// bare names.
#define CPLErrorReset gdalApi().CPLErrorReset
// The text belongs to GDAL and a later error overwrites it, so copy it before making further
// calls.
#define CPLGetLastErrorMsg gdalApi().CPLGetLastErrorMsg
// Takes off the handler that the matching push put on. Handlers form a stack for each thread, so
// both calls belong on the same thread and on every path, early returns included.
#define CPLPopErrorHandler gdalApi().CPLPopErrorHandler
#define CPLPushErrorHandler gdalApi().CPLPushErrorHandler
#define CPLQuietErrorHandler gdalApi().CPLQuietErrorHandler
#define CPLSetConfigOption gdalApi().CPLSetConfigOption
#define CPLSetThreadLocalConfigOption gdalApi().CPLSetThreadLocalConfigOption
// Drivers have to be registered before a file can be opened or a driver found by name.
#define GDALAllRegister gdalApi().GDALAllRegister
#define GDALBuildOverviews gdalApi().GDALBuildOverviews
// Closing also writes out what is still buffered, so a dataset being created is complete only
// afterwards. Its bands and layers belong to it and must not be used any more.
#define GDALClose gdalApi().GDALClose
#define GDALCreate gdalApi().GDALCreate
#define GDALDatasetCommitTransaction gdalApi().GDALDatasetCommitTransaction
#define GDALDatasetCreateLayer gdalApi().GDALDatasetCreateLayer
#define GDALDatasetGetLayer gdalApi().GDALDatasetGetLayer
#define GDALDatasetGetLayerCount gdalApi().GDALDatasetGetLayerCount
#define GDALDatasetRasterIOEx gdalApi().GDALDatasetRasterIOEx
// Ends what GDALDatasetStartTransaction began, as the commit does; only one of the two follows a
// start.
#define GDALDatasetRollbackTransaction gdalApi().GDALDatasetRollbackTransaction
#define GDALDatasetStartTransaction gdalApi().GDALDatasetStartTransaction
#define GDALGetColorEntry gdalApi().GDALGetColorEntry
#define GDALGetColorEntryCount gdalApi().GDALGetColorEntryCount
#define GDALGetDatasetDriver gdalApi().GDALGetDatasetDriver
#define GDALGetDriverByName gdalApi().GDALGetDriverByName
#define GDALGetDriverShortName gdalApi().GDALGetDriverShortName
#define GDALGetGeoTransform gdalApi().GDALGetGeoTransform
#define GDALGetMetadataItem gdalApi().GDALGetMetadataItem
#define GDALGetOverviewCount gdalApi().GDALGetOverviewCount
#define GDALGetProjectionRef gdalApi().GDALGetProjectionRef
// Bands count from 1, not 0, up to GDALGetRasterCount.
#define GDALGetRasterBand gdalApi().GDALGetRasterBand
#define GDALGetRasterColorInterpretation gdalApi().GDALGetRasterColorInterpretation
#define GDALGetRasterColorTable gdalApi().GDALGetRasterColorTable
#define GDALGetRasterCount gdalApi().GDALGetRasterCount
#define GDALGetRasterDataType gdalApi().GDALGetRasterDataType
#define GDALGetRasterXSize gdalApi().GDALGetRasterXSize
#define GDALGetRasterYSize gdalApi().GDALGetRasterYSize
#define GDALOpen gdalApi().GDALOpen
#define GDALOpenEx gdalApi().GDALOpenEx
#define GDALRasterIO gdalApi().GDALRasterIO
#define GDALTranslate gdalApi().GDALTranslate
#define GDALTranslateOptionsFree gdalApi().GDALTranslateOptionsFree
#define GDALTranslateOptionsNew gdalApi().GDALTranslateOptionsNew
#define GDALTranslateOptionsSetProgress gdalApi().GDALTranslateOptionsSetProgress
#define GDALVersionInfo gdalApi().GDALVersionInfo
#define OCTDestroyCoordinateTransformation gdalApi().OCTDestroyCoordinateTransformation
#define OCTNewCoordinateTransformation gdalApi().OCTNewCoordinateTransformation
// Overwrites the coordinate arrays it is given with the results; keep a copy when the originals
// are still needed.
#define OCTTransform gdalApi().OCTTransform
#define OGR_FD_GetFieldCount gdalApi().OGR_FD_GetFieldCount
#define OGR_FD_GetFieldDefn gdalApi().OGR_FD_GetFieldDefn
#define OGR_FD_GetFieldIndex gdalApi().OGR_FD_GetFieldIndex
#define OGR_F_Create gdalApi().OGR_F_Create
// Features from OGR_F_Create and from OGR_L_GetNextFeature are both the caller's to destroy, and
// that must happen before their dataset is closed.
#define OGR_F_Destroy gdalApi().OGR_F_Destroy
#define OGR_F_GetFieldAsDouble gdalApi().OGR_F_GetFieldAsDouble
#define OGR_F_GetFieldAsInteger gdalApi().OGR_F_GetFieldAsInteger
#define OGR_F_GetFieldAsInteger64 gdalApi().OGR_F_GetFieldAsInteger64
// The text belongs to the feature and lasts only briefly; copy it before the next call on that
// feature.
#define OGR_F_GetFieldAsString gdalApi().OGR_F_GetFieldAsString
// The geometry stays the feature's own: it must not be freed, and it is gone once the feature is
// destroyed.
#define OGR_F_GetGeometryRef gdalApi().OGR_F_GetGeometryRef
#define OGR_F_IsFieldSetAndNotNull gdalApi().OGR_F_IsFieldSetAndNotNull
#define OGR_F_SetFieldDouble gdalApi().OGR_F_SetFieldDouble
#define OGR_F_SetFieldInteger64 gdalApi().OGR_F_SetFieldInteger64
#define OGR_F_SetFieldString gdalApi().OGR_F_SetFieldString
// Hands the geometry over to the feature, which frees it. A geometry from OGR_G_CreateGeometry
// that is passed here must not be freed by the caller.
#define OGR_F_SetGeometryDirectly gdalApi().OGR_F_SetGeometryDirectly
#define OGR_Fld_Create gdalApi().OGR_Fld_Create
#define OGR_Fld_Destroy gdalApi().OGR_Fld_Destroy
#define OGR_Fld_GetNameRef gdalApi().OGR_Fld_GetNameRef
#define OGR_Fld_GetType gdalApi().OGR_Fld_GetType
#define OGR_G_CreateGeometry gdalApi().OGR_G_CreateGeometry
#define OGR_G_GetX gdalApi().OGR_G_GetX
#define OGR_G_GetY gdalApi().OGR_G_GetY
#define OGR_G_SetPoint_2D gdalApi().OGR_G_SetPoint_2D
#define OGR_L_CreateFeature gdalApi().OGR_L_CreateFeature
#define OGR_L_CreateField gdalApi().OGR_L_CreateField
#define OGR_L_GetLayerDefn gdalApi().OGR_L_GetLayerDefn
#define OGR_L_GetNextFeature gdalApi().OGR_L_GetNextFeature
#define OGR_L_GetSpatialRef gdalApi().OGR_L_GetSpatialRef
#define OGR_L_ResetReading gdalApi().OGR_L_ResetReading
// Returns a new object, which needs its own OSRDestroySpatialReference.
#define OSRCloneGeogCS gdalApi().OSRCloneGeogCS
#define OSRDestroySpatialReference gdalApi().OSRDestroySpatialReference
// Allocates the text it returns, to be freed with VSIFree.
#define OSRExportToWkt gdalApi().OSRExportToWkt
#define OSRGetLinearUnits gdalApi().OSRGetLinearUnits
#define OSRImportFromWkt gdalApi().OSRImportFromWkt
#define OSRIsGeographic gdalApi().OSRIsGeographic
#define OSRIsProjected gdalApi().OSRIsProjected
#define OSRNewSpatialReference gdalApi().OSRNewSpatialReference
// Decides whether x or y holds the longitude: by default GDAL 3 follows the authority's order,
// which for EPSG:4326 puts latitude first. Set it before a transformation is made from the
// reference.
#define OSRSetAxisMappingStrategy gdalApi().OSRSetAxisMappingStrategy
#define OSRSetWellKnownGeogCS gdalApi().OSRSetWellKnownGeogCS
// cpl_conv.h defines CPLFree as VSIFree, so code that writes CPLFree comes through this entry as
// well.
#define VSIFree gdalApi().VSIFree
#endif
