// The category catalogue: the ten kinds of building in their fixed order. Every subsystem
// takes its per-category names from here and from nowhere else.
#pragma once

#include <QString>
#include <array>

struct Category {
    int position;                // 0..9, catalogue order (toolbox, menu, every per-category test)
    QString arrayName;           // icon array, e.g. "usrHotel"; part of the keys in tblMap
    QString displayName;         // table name, form caption, menu caption, toolbox caption
    QString nameColumn;          // e.g. "名称"
    QString bracketedNameColumn; // e.g. "[名称]"
    QString formName;            // e.g. "frm酒店宾馆"
    QString menuEntry;           // e.g. "mnuHotel"
    int toolboxTop;              // toolbox slot: Left 0, this Top, 1095 x 540 twips
};

inline constexpr int kCategoryCount = 10;

const std::array<Category, kCategoryCount>& Catalogue();

// The highest index an element of an icon array can have (16-bit); that element has no
// successor. A tblMap key names no index above it.
inline constexpr int kMaxIndex = 32767;

// The one reader of tblMap keys (CtlName). A key the board writes is an array name followed
// by decimal digits; other programs may have written others.

// The element index a key's remainder (the key without its array name) gives: decimal digits
// only, blanks around allowed. -1 when the remainder is no number at all or lies outside
// 0..kMaxIndex.
int IndexFromRemainder(const QString& remainder);

// A key as the board writes it: an array name followed by decimal digits and nothing else.
// Such a key contains no other array name (each begins with "usr", which the digits cannot
// hold, and none begins another), so it is the one category's and its digits are the rest:
// position and index are what testing every array name would give (index -1 when the digits
// are no index). False for any other key.
bool PlainMapKey(const QString& key, int* position, int* index);

// The category and element index a key names: the first category of the catalogue whose
// array name it contains (case-sensitively) with a readable index (a plain key read as
// PlainMapKey reads it). False when it names none. A key whose index cannot be read names no
// icon: nothing places it, moves it or exports it as an icon, and its row stays as stored.
bool CategoryAndIndexOf(const QString& key, int* position, int* index);
// The category CategoryAndIndexOf reads from key; nullptr when it reads none.
const Category* CategoryOfKey(const QString& key);

// The category whose array name equals name exactly; nullptr when none.
const Category* CategoryByArrayName(const QString& name);
