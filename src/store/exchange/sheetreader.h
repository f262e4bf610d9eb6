// Reading a spreadsheet (CSV, .xlsx or .ods) through GDAL's OGR drivers: its header row and
// its rows, each cell as the file holds it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A sheet's cells, row by row in one array, their texts' UTF-8 bytes in one buffer: ten
// thousand rows are two blocks of memory, not a string and a variant a cell. A text becomes
// a QString only where it is shown or bound (value()).
class Sheet {
public:
    enum class Kind : std::uint8_t { Empty, Integer, Real, Text };

    QStringList header;

    // Rows (line row + 2 of the sheet: the header is line 1) of header.size() cells each.
    qsizetype rowCount() const { return mColumns ? qsizetype(mCells.size() / size_t(mColumns)) : 0; }

    Kind kind(qsizetype row, int column) const { return cell(row, column).kind; }
    std::int64_t integer(qsizetype row, int column) const { return cell(row, column).integer; }
    double real(qsizetype row, int column) const { return cell(row, column).real; }
    // A text cell's bytes; empty for any other.
    std::string_view text(qsizetype row, int column) const;
    // The cell as Qt takes it: a text as a QString, a number as qlonglong or double, an empty
    // cell (or a column past the row's end) as null.
    QVariant value(qsizetype row, int column) const;
    // What a cell shows: its text, its number written out, nothing when empty.
    QString shown(qsizetype row, int column) const;
    // Whether no cell of the row holds more than blanks.
    bool rowIsBlank(qsizetype row) const;

    // Filling it: columns first, then a row's cells in order, each row whole.
    void setColumnCount(int columns) { mColumns = columns; }
    // Room for about that many cells and text bytes (a guess; both grow as needed).
    void reserve(qsizetype cells, qsizetype textBytes);
    void addEmpty() { mCells.push_back(Cell{}); }
    void addInteger(std::int64_t value);
    void addReal(double value);
    void addText(std::string_view bytes);

private:
    struct Cell {
        union {
            std::int64_t integer = 0;
            double real;
            struct {
                std::uint32_t offset;
                std::uint32_t size;
            } bytes;
        };
        Kind kind = Kind::Empty;
    };
    const Cell& cell(qsizetype row, int column) const;

    int mColumns = 0;
    std::vector<Cell> mCells;
    std::string mText;
};

// Reads the first sheet of the file at path, its first row as the header: a number as a
// number (a CSV's cells are all texts), a text as a text, an empty cell as empty; at most
// maxRows rows (all when negative). Throws StoreError saying why when it cannot be read (not
// there, not a spreadsheet, a kind not CSV/XLSX/ODS).
Sheet ReadSheet(const QString& path, int maxRows = -1);

// Whether a path's extension names a spreadsheet ReadSheet reads.
bool IsSheetFile(const QString& path);
