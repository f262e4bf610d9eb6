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

// The first category (catalogue order) whose array name occurs in key, case-sensitively;
// nullptr when none does.
const Category* CategoryInKey(const QString& key);

// The category whose array name equals name exactly; nullptr when none.
const Category* CategoryByArrayName(const QString& name);
