// Reading a Microsoft Access (Jet 3 / Jet 4) database file through libmdb: its tables, their
// columns and every row as plain values. The file is opened read-only and never written.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The kinds of column Jet stores.
enum class AccessType {
    Boolean, Byte, Integer, Long, Currency, Single, Double, DateTime, Binary, Text, OleObject,
    Memo, ReplicationId, Decimal, Other
};

struct AccessColumn {
    QString name;
    AccessType type = AccessType::Other;
};

struct AccessTable {
    QString name;
    std::vector<AccessColumn> columns;
    qint64 rowCount = 0; // as the table's definition states it
};

// One row's values in column order. A null is an invalid QVariant; otherwise, by column type:
// Boolean bool; Byte, Integer, Long qlonglong; Single float; Double double; DateTime double
// (days since 1899-12-30, Jet's own form); Currency qlonglong (ten-thousandths); Decimal
// QString (exact decimal text); Text, Memo, ReplicationId QString; Binary, OleObject, Other
// QByteArray (the stored bytes).
using AccessRow = std::vector<QVariant>;

class AccessFile {
public:
    // Opens path read-only. jet3CodePage names the Windows code page of a Jet 3 file's text
    // (936 for GBK); 0 takes the one the file's header states. Throws StoreError with a
    // message in Chinese naming the problem: no such file, a folder, unreadable, locked by
    // another program, empty or truncated, not an Access file, an Access 2007+ .accdb file,
    // damaged beyond reading its catalogue or a table's definition.
    static std::unique_ptr<AccessFile> open(const QString& path, int jet3CodePage = 0);
    ~AccessFile();
    AccessFile(const AccessFile&) = delete;
    AccessFile& operator=(const AccessFile&) = delete;

    QString path() const;
    int jetVersion() const;       // 3 or 4
    int codePage() const;         // the code page the file's header states
    QString textEncoding() const; // what text is decoded from: "UTF-16LE" (Jet 4), "CP936", ...

    // The user's tables in catalogue order (system tables left out).
    const std::vector<AccessTable>& tables() const;
    // Objects that hold no rows of this file: tables linked from elsewhere, and queries.
    QStringList linkedTables() const;
    QStringList queries() const;

    // Hands every row of tables()[table] to onRow, in the file's order, and returns how many
    // there were. Throws StoreError when a row or a memo cannot be read whole, or when fewer
    // or more rows come out than the table's definition states (a truncated or damaged
    // file); anything onRow throws passes through.
    qint64 readRows(int table, const std::function<void(const AccessRow&)>& onRow) const;

private:
    AccessFile();
    struct Private;
    std::unique_ptr<Private> d;
};

