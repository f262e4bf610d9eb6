// tolvarin-import SHEET DATABASE --category 名称 [--update]: a spreadsheet's rows into a
// category of a database, as the program's 导入… does.
#pragma once

#include <QString>

// Runs the import and prints its report; the exit code (0 done, 1 failed, 2 wrong use).
int ImportSheetCommand(const QString& sheet, const QString& database, const QString& categoryName, bool update);
