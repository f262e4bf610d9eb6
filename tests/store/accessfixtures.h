// The Access files among the project's test data, and the ways a test makes changed copies
// of them in its own folder: bytes patched at a value libmdb locates, a Jet 3 header's code
// page changed, a file made unreadable for the process even when it runs as root.
#pragma once

#include "filebytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

#include <glib.h>
#include <mdbtools.h>

#include <unistd.h>

inline QString accessFixture(const QString& name)
{
    return QStringLiteral(ACCESS_FIXTURES "/") + name;
}

// A copy of a fixture in folder, writable, under name (the fixture's own name by default).
inline QString copyAccessFixture(const QString& fixture, const QString& folder, QString name = QString())
{
    if (name.isEmpty())
        name = fixture;
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(accessFixture(fixture), target))
        qFatal("cannot copy %s", qPrintable(fixture));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

inline void patchBytes(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(offset) || file.write(bytes) != bytes.size())
        qFatal("cannot patch %s", qPrintable(path));
}

// Where in the file the value of column in the row-th row (from 0, in libmdb's order) of
// table is stored; -1 when there is no such value or it is null.
inline qint64 accessValueOffset(const QString& path, const QString& table, int row, const QString& column)
{
    qint64 offset = -1;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    QByteArray tableName = table.toUtf8();
    mdb_read_catalog(mdb, MDB_TABLE);
    MdbTableDef* def = mdb_read_table_by_name(mdb, tableName.data(), MDB_TABLE);
    if (def && mdb_read_columns(def)) {
        mdb_rewind_table(def);
        for (int i = 0; mdb_fetch_row(def); ++i) {
            if (i != row)
                continue;
            int start = 0;
            size_t length = 0;
            mdb_find_row(mdb, int(def->cur_row) - 1, &start, &length);
            MdbField fields[MDB_MAX_COLS];
            mdb_crack_row(def, start & 0x1fff, length, fields);
            for (unsigned int c = 0; c < def->num_cols; ++c) {
                auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
                if (QString::fromUtf8(col->name) == column && !fields[c].is_null)
                    offset = qint64(def->cur_phys_pg) * mdb->fmt->pg_size + fields[c].start;
            }
            break;
        }
    }
    if (def)
        mdb_free_tabledef(def);
    mdb_close(mdb);
    return offset;
}

// Appends to a Jet 4 file one data page holding rows, laid out as Jet lays them (from the
// page's end down, their offsets after the row count), and returns its page number; row i
// of it is addressed as (page << 8) | i. Long memos live in such rows.
inline qint32 appendJet4Page(const QString& path, const QList<QByteArray>& rows)
{
    QByteArray page(4096, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    const auto put16 = [&](int at, int value) {
        page[at] = char(value & 0xff);
        page[at + 1] = char(value >> 8);
    };
    int end = 4096;
    put16(12, int(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        end -= int(rows[i].size());
        page.replace(end, rows[i].size(), rows[i]);
        put16(14 + 2 * int(i), end);
    }
    put16(2, end - 14 - 2 * int(rows.size()));
    QFile file(path);
    if (!file.open(QIODevice::Append) || file.size() % 4096 != 0 || file.write(page) != page.size())
        qFatal("cannot append a page to %s", qPrintable(path));
    return qint32((file.size() - 4096) / 4096);
}

// The page that holds the definition of table (a user's or a system table), as the catalogue
// names it; -1 when the catalogue names no such table.
inline qint64 accessDefinitionPage(const QString& path, const QString& table)
{
    qint64 page = -1;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    mdb_read_catalog(mdb, MDB_TABLE);
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        const auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (QString::fromUtf8(entry->object_name) == table)
            page = qint64(entry->table_pg);
    }
    mdb_close(mdb);
    return page;
}

// Where in a table's definition page its row count stands (four bytes, little-endian).
inline int accessRowCountOffset(const QString& path)
{
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return -1;
    const int offset = int(mdb->fmt->tab_num_rows_offset);
    mdb_close(mdb);
    return offset;
}

// Swaps two whole pages of a file, as a damaged disk or copy may leave them.
inline void swapPages(const QString& path, qint64 a, qint64 b, int pageSize)
{
    const QByteArray bytes = fileBytes(path);
    const QByteArray first = bytes.mid(a * pageSize, pageSize);
    const QByteArray second = bytes.mid(b * pageSize, pageSize);
    patchBytes(path, a * pageSize, second);
    patchBytes(path, b * pageSize, first);
}

inline QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// The code page a Jet 3 header states lies in its encrypted part; a stream cipher, so
// flipping the bits that differ between the two code pages changes it.
inline void changeJet3CodePage(const QString& path, quint16 from, quint16 to)
{
    const quint16 flip = from ^ to;
    QByteArray bytes = fileBytes(path).mid(0x3C, 2);
    bytes[0] = char(bytes[0] ^ (flip & 0xff));
    bytes[1] = char(bytes[1] ^ (flip >> 8));
    patchBytes(path, 0x3C, bytes);
}

// Replaces the first occurrence of from (ASCII text of a Jet 3 value) by to, of equal length.
inline void replaceBytes(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QVERIFY(from.size() == to.size());
    const qint64 at = fileBytes(path).indexOf(from);
    QVERIFY(at > 0);
    patchBytes(path, at, to);
}

// While it lives, the process acts as the user "nobody" when it was root (whom file
// permissions do not stop), so that a file with no read permission really cannot be read.
class ActingAsNobody {
public:
    ActingAsNobody()
    {
        if (::geteuid() != 0)
            return;
        mGroup = ::setegid(65534) == 0;
        mUser = mGroup && ::seteuid(65534) == 0;
    }
    ~ActingAsNobody()
    {
        if ((mUser && ::seteuid(0) != 0) || (mGroup && ::setegid(0) != 0))
            qFatal("cannot become root again");
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool mGroup = false;
    bool mUser = false;
};

// Lets everybody into folder, so that the process acting as nobody reaches the files in it.
inline void openFolderToAll(const QString& folder)
{
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}
