// libmdb behind AccessFile: the catalogue, the tables' definitions, and each row's values read
// straight from the page libmdb has just fetched.
#include "accessfile.h"

#include "accessprobe.h"
#include "mdbapi_p.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <cstring>

#if !MDBTOOLS_H_HAVE_ICONV_H
#error "libmdb must be built with iconv: without it, text that is not Latin is lost"
#endif

namespace {

constexpr int kOffsetMask = 0x1fff;      // a row's offset within its page, without flags
constexpr quint32 kMemoInline = 0x80000000;  // the memo's bytes follow its 12-byte header
constexpr quint32 kMemoOnePage = 0x40000000; // they fill one row of one long-value page
constexpr quint32 kMemoLengthMask = 0x3fffffff;

AccessType typeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL: return AccessType::Boolean;
    case MDB_BYTE: return AccessType::Byte;
    case MDB_INT: return AccessType::Integer;
    case MDB_LONGINT: return AccessType::Long;
    case MDB_MONEY: return AccessType::Currency;
    case MDB_FLOAT: return AccessType::Single;
    case MDB_DOUBLE: return AccessType::Double;
    case MDB_DATETIME: return AccessType::DateTime;
    case MDB_BINARY: return AccessType::Binary;
    case MDB_TEXT: return AccessType::Text;
    case MDB_OLE: return AccessType::OleObject;
    case MDB_MEMO: return AccessType::Memo;
    case MDB_REPID: return AccessType::ReplicationId;
    case MDB_NUMERIC: return AccessType::Decimal;
    default: return AccessType::Other;
    }
}

// Bytes a fixed-size value takes; 0 for values of variable size.
int fixedSize(AccessType type)
{
    switch (type) {
    case AccessType::Byte: return 1;
    case AccessType::Integer: return 2;
    case AccessType::Long:
    case AccessType::Single: return 4;
    case AccessType::Currency:
    case AccessType::Double:
    case AccessType::DateTime: return 8;
    case AccessType::ReplicationId: return 16;
    case AccessType::Decimal: return 17;
    default: return 0;
    }
}

// The encoding of a Jet 3 file's text, as iconv names it: the code page asked for, else the
// one the header states when it is one Windows writes databases in, else Western.
QString jet3Encoding(int asked, int stated)
{
    if (asked > 0)
        return QStringLiteral("CP%1").arg(asked);
    switch (stated) {
    case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
        return QStringLiteral("CP%1").arg(stated);
    default:
        return QStringLiteral("CP1252"); // what Jet 3 itself assumes
    }
}

// Where a value sits, spelled out only when a message needs it.
struct Where {
    const QString& table;
    qint64 row;
    const QString& column;
    QString text() const
    {
        return QStringLiteral("表“%1”第 %2 行“%3”列").arg(table).arg(row).arg(column);
    }
};

template <typename T>
T readLittle(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

struct AccessFile::Private {
    QString path;
    qint64 fileSize = 0; // bounds every count and length read from the file
    int jetVersion = 0;
    int codePage = 0;
    QString encoding;
    MdbHandle* mdb = nullptr;
    std::vector<AccessTable> tables;
    std::vector<MdbTableDef*> defs;     // every definition read, to be freed
    std::vector<MdbTableDef*> userDefs; // those of tables, in step with tables
    QStringList linked;
    QStringList queries;
    mutable std::vector<char> text; // decoding buffer, grown as needed

    QString shown() const { return QDir::toNativeSeparators(path); }
    [[noreturn]] void damaged(const QString& what) const
    {
        throw StoreError(QStringLiteral("Access 文件“%1”已损坏:%2").arg(shown(), what));
    }
    void useEncoding(int jet3CodePage);
    MdbTableDef* readDefinition(MdbCatalogEntry* entry, AccessTable* table);
    void readCatalogue();
    qint64 forEachRow(MdbTableDef* def, const AccessTable& info,
                      const std::function<void(const AccessRow&)>& onRow) const;
    QString decode(const unsigned char* bytes, size_t length) const;
    QByteArray longValue(const unsigned char* header, int size, const Where& where) const;
    QVariant value(AccessType type, const MdbColumn& column, const MdbField& field,
                   const Where& where) const;
};

void AccessFile::Private::useEncoding(int jet3CodePage)
{
    // libmdb picks its text encodings from the environment (MDBICONV, MDB_JET3_CHARSET) when
    // it opens a file; the program decides instead: Jet 4 text is UTF-16 (surrogate pairs
    // included, which UCS-2 would turn into "?"), Jet 3 text is in the file's code page.
    encoding = jetVersion == 4 ? QStringLiteral("UTF-16LE") : jet3Encoding(jet3CodePage, codePage);
    const QByteArray name = encoding.toLatin1();
    iconv_t in = iconv_open("UTF-8", name.constData());
    iconv_t out = iconv_open(name.constData(), "UTF-8");
    if (in == iconv_t(-1) || out == iconv_t(-1)) {
        if (in != iconv_t(-1))
            iconv_close(in);
        if (out != iconv_t(-1))
            iconv_close(out);
        throw StoreError(QStringLiteral("本机不支持 %1 编码,无法读取“%2”中的文字。").arg(encoding, shown()));
    }
    mdb_iconv_close(mdb);
    mdb->iconv_in = in;
    mdb->iconv_out = out;
}

MdbTableDef* AccessFile::Private::readDefinition(MdbCatalogEntry* entry, AccessTable* table)
{
    const QString name = QString::fromUtf8(entry->object_name);
    MdbTableDef* def = mdb_read_table(entry);
    if (!def)
        damaged(QStringLiteral("无法读取表“%1”的结构。").arg(name));
    defs.push_back(def); // freed with the file from here on
    if (!mdb_read_columns(def) || def->num_cols > MDB_MAX_COLS || def->num_cols != def->columns->len)
        damaged(QStringLiteral("无法读取表“%1”的列。").arg(name));
    // Every row takes at least a few bytes of some page (its offset and its column count): a
    // count the file could not hold is damage, not a table to make room for.
    if (qint64(def->num_rows) > fileSize / 4)
        damaged(QStringLiteral("表“%1”的结构中写的行数(%2)超出了这个文件能容纳的行数。")
                    .arg(name).arg(def->num_rows));
    table->name = name;
    table->rowCount = def->num_rows;
    for (unsigned int c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        table->columns.push_back({QString::fromUtf8(col->name), typeOf(col->col_type)});
    }
    return def;
}

void AccessFile::Private::readCatalogue()
{
    // The catalogue is the table MSysObjects, whose definition is page 2. It is read here
    // rather than by mdb_read_catalog, which also parses every object's property blob and
    // can loop without end on a damaged one; the properties (captions, formats) are not
    // needed to copy rows.
    auto* catalogue = static_cast<MdbCatalogEntry*>(g_malloc0(sizeof(MdbCatalogEntry)));
    catalogue->mdb = mdb;
    catalogue->object_type = MDB_TABLE;
    catalogue->table_pg = 2;
    std::snprintf(catalogue->object_name, sizeof catalogue->object_name, "%s", "MSysObjects");
    mdb->catalog = g_ptr_array_new(); // mdb_close frees the entries
    g_ptr_array_add(mdb->catalog, catalogue);
    AccessTable objects;
    MdbTableDef* def = nullptr;
    try {
        def = readDefinition(catalogue, &objects);
    } catch (const StoreError&) {
        damaged(QStringLiteral("无法读取其中的表目录。"));
    }
    int id = -1, name = -1, type = -1, flags = -1;
    for (size_t c = 0; c < objects.columns.size(); ++c) {
        const QString& column = objects.columns[c].name;
        if (column == QLatin1String("Id"))
            id = int(c);
        else if (column == QLatin1String("Name"))
            name = int(c);
        else if (column == QLatin1String("Type"))
            type = int(c);
        else if (column == QLatin1String("Flags"))
            flags = int(c);
    }
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        damaged(QStringLiteral("其中的表目录缺少必要的列。"));
    std::vector<MdbCatalogEntry*> entries;
    forEachRow(def, objects, [&](const AccessRow& row) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_malloc0(sizeof(MdbCatalogEntry)));
        g_ptr_array_add(mdb->catalog, entry);
        entry->mdb = mdb;
        std::snprintf(entry->object_name, sizeof entry->object_name, "%s",
                      row[size_t(name)].toString().toUtf8().constData());
        entry->object_type = int(row[size_t(type)].toLongLong() & 0x7f);
        entry->table_pg = static_cast<unsigned long>(row[size_t(id)].toLongLong() & 0x00ffffff);
        entry->flags = int(row[size_t(flags)].toLongLong());
        entries.push_back(entry);
    });
    mdb->num_catalog = mdb->catalog->len;
    for (MdbCatalogEntry* entry : entries) {
        const QString object = QString::fromUtf8(entry->object_name);
        if (entry->object_type == MDB_LINKED_TABLE)
            linked << object;
        if (entry->object_type == MDB_QUERY && !object.startsWith(QLatin1Char('~'))) // "~sq_" ones are Access's own
            queries << object;
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        AccessTable table;
        userDefs.push_back(readDefinition(entry, &table));
        tables.push_back(std::move(table));
    }
}

qint64 AccessFile::Private::forEachRow(MdbTableDef* def, const AccessTable& info,
                                       const std::function<void(const AccessRow&)>& onRow) const
{
    mdb_rewind_table(def);
    MdbField fields[MDB_MAX_COLS];
    AccessRow row(info.columns.size());
    qint64 count = 0;
    while (mdb_fetch_row(def)) {
        ++count;
        // The fetch has cracked the row already but keeps only offsets, which cannot tell a
        // null text from an empty one; cracking it again here gives the null flags too.
        int start = 0;
        size_t length = 0;
        if (def->cur_row == 0 || mdb_find_row(mdb, int(def->cur_row) - 1, &start, &length) != 0
            || mdb_crack_row(def, start & kOffsetMask, length, fields) < 0)
            damaged(QStringLiteral("表“%1”第 %2 行无法读取。").arg(info.name).arg(count));
        for (size_t c = 0; c < info.columns.size(); ++c) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, c));
            row[c] = value(info.columns[c].type, *col, fields[c], {info.name, count, info.columns[c].name});
        }
        onRow(row);
    }
    if (count != info.rowCount)
        throw StoreError(QStringLiteral("Access 文件“%1”已损坏或不完整:表“%2”应有 %3 行,读出了 %4 行。")
                             .arg(shown(), info.name)
                             .arg(info.rowCount)
                             .arg(count));
    return count;
}

QString AccessFile::Private::decode(const unsigned char* bytes, size_t length) const
{
    if (length == 0)
        return QString();
    // UTF-8 takes at most three bytes for each byte of either encoding; the buffer has room
    // for that and for the terminator libmdb writes, so nothing is ever cut.
    const size_t capacity = 3 * length + 16;
    if (text.size() < capacity + 1)
        text.resize(capacity + 1);
    iconv(mdb->iconv_in, nullptr, nullptr, nullptr, nullptr);
    const int written = mdb_unicode2ascii(mdb, reinterpret_cast<const char*>(bytes), length,
                                          text.data(), capacity);
    return QString::fromUtf8(text.data(), qMax(written, 0));
}

QByteArray AccessFile::Private::longValue(const unsigned char* header, int size,
                                          const Where& where) const
{
    // A memo or OLE value is a 12-byte header (length and flags, where the bytes are), then
    // either the bytes themselves or a chain of rows on long-value pages.
    if (size == 0)
        return QByteArray();
    if (size < MDB_MEMO_OVERHEAD)
        damaged(QStringLiteral("%1的长文本或对象值不完整。").arg(where.text()));
    const quint32 lengthAndFlags = readLittle<quint32>(header);
    const qint64 length = lengthAndFlags & kMemoLengthMask;
    QByteArray bytes;
    if (lengthAndFlags & kMemoInline) {
        bytes = QByteArray(reinterpret_cast<const char*>(header) + MDB_MEMO_OVERHEAD,
                           size - MDB_MEMO_OVERHEAD);
    } else {
        qint32 pageRow = readLittle<qint32>(header + 4);
        const bool onePage = lengthAndFlags & kMemoOnePage;
        if (!onePage && (lengthAndFlags & ~kMemoLengthMask))
            damaged(QStringLiteral("%1的长文本或对象值标记无法识别。").arg(where.text()));
        if (length > fileSize)
            damaged(QStringLiteral("%1的长文本或对象值写明的长度(%2 字节)超出了整个文件的大小。")
                        .arg(where.text()).arg(length));
        bytes.reserve(length);
        int hops = 0;
        while (pageRow != 0 && bytes.size() < length) {
            void* page = nullptr;
            int offset = 0;
            size_t rowLength = 0;
            if (mdb_find_pg_row(mdb, pageRow, &page, &offset, &rowLength) != 0
                || (offset & kOffsetMask) + rowLength > size_t(mdb->fmt->pg_size)
                || ++hops > (1 << 20))
                damaged(QStringLiteral("%1的长文本或对象值所在的页无法读取。").arg(where.text()));
            const auto* row = static_cast<const unsigned char*>(page) + (offset & kOffsetMask);
            if (onePage) {
                bytes.append(reinterpret_cast<const char*>(row), qsizetype(rowLength));
                break;
            }
            if (rowLength < 4)
                damaged(QStringLiteral("%1的长文本或对象值链已断。").arg(where.text()));
            pageRow = readLittle<qint32>(row);
            bytes.append(reinterpret_cast<const char*>(row) + 4, qsizetype(rowLength - 4));
        }
    }
    if (bytes.size() < length)
        damaged(QStringLiteral("%1的长文本或对象值应有 %2 字节,只读到 %3 字节。")
                    .arg(where.text()).arg(length).arg(bytes.size()));
    bytes.truncate(length);
    return bytes;
}

QVariant AccessFile::Private::value(AccessType type, const MdbColumn& column,
                                    const MdbField& field, const Where& where) const
{
    if (type == AccessType::Boolean) // Jet keeps a yes/no value in the row's null mask
        return QVariant(!field.is_null);
    if (field.is_null)
        return QVariant();
    if (field.start < 0 || field.siz < 0 || field.start + field.siz > int(mdb->fmt->pg_size))
        damaged(QStringLiteral("%1的值超出了它所在的页。").arg(where.text()));
    const unsigned char* p = mdb->pg_buf + field.start;
    const int need = fixedSize(type);
    if (need > 0 && field.siz < need)
        damaged(QStringLiteral("%1的值只有 %2 字节,应有 %3 字节。").arg(where.text()).arg(field.siz).arg(need));
    switch (type) {
    case AccessType::Byte: return QVariant(qlonglong(p[0]));
    case AccessType::Integer: return QVariant(qlonglong(readLittle<qint16>(p)));
    case AccessType::Long: return QVariant(qlonglong(readLittle<qint32>(p)));
    case AccessType::Currency: return QVariant(qlonglong(readLittle<qint64>(p)));
    case AccessType::Single: return QVariant(readLittle<float>(p));
    case AccessType::Double:
    case AccessType::DateTime: return QVariant(readLittle<double>(p));
    case AccessType::ReplicationId: {
        // Stored as Windows lays a GUID out: three little-endian fields, then eight bytes.
        const QUuid id(readLittle<quint32>(p), readLittle<quint16>(p + 4), readLittle<quint16>(p + 6),
                       p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
        return QVariant(id.toString(QUuid::WithBraces).toUpper());
    }
    case AccessType::Decimal: {
        char* digits = mdb_numeric_to_string(mdb, field.start, column.col_scale, column.col_prec);
        const QString decimal = QString::fromLatin1(digits);
        g_free(digits);
        return QVariant(decimal);
    }
    case AccessType::Text: return QVariant(decode(p, size_t(field.siz)));
    case AccessType::Memo: {
        const QByteArray raw = longValue(p, field.siz, where);
        return QVariant(decode(reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size())));
    }
    case AccessType::OleObject: return QVariant(longValue(p, field.siz, where));
    default: return QVariant(QByteArray(reinterpret_cast<const char*>(p), field.siz));
    }
}

AccessFile::AccessFile() : d(std::make_unique<Private>()) {}

AccessFile::~AccessFile()
{
    for (MdbTableDef* def : d->defs)
        mdb_free_tabledef(def);
    if (d->mdb)
        mdb_close(d->mdb);
}

std::unique_ptr<AccessFile> AccessFile::open(const QString& path, int jet3CodePage)
{
    const AccessFileFacts facts = ProbeAccessFile(path);
    std::unique_ptr<AccessFile> file(new AccessFile);
    Private& d = *file->d;
    d.path = facts.absolutePath;
    d.fileSize = facts.size;
    d.mdb = mdb_open(QFile::encodeName(d.path).constData(), MDB_NOFLAGS);
    if (!d.mdb)
        d.damaged(QStringLiteral("libmdb 无法打开它。"));
    d.jetVersion = IS_JET3(d.mdb) ? 3 : 4;
    if (d.jetVersion != facts.jetVersion || d.mdb->fmt->pg_size != facts.pageSize)
        d.damaged(QStringLiteral("文件头的版本信息前后矛盾。"));
    d.codePage = d.mdb->f->code_page;
    d.useEncoding(jet3CodePage);
    d.readCatalogue();
    return file;
}

QString AccessFile::path() const { return d->path; }
int AccessFile::jetVersion() const { return d->jetVersion; }
int AccessFile::codePage() const { return d->codePage; }
QString AccessFile::textEncoding() const { return d->encoding; }
const std::vector<AccessTable>& AccessFile::tables() const { return d->tables; }
QStringList AccessFile::linkedTables() const { return d->linked; }
QStringList AccessFile::queries() const { return d->queries; }

qint64 AccessFile::readRows(int table, const std::function<void(const AccessRow&)>& onRow) const
{
    return d->forEachRow(d->userDefs.at(size_t(table)), d->tables.at(size_t(table)), onRow);
}
