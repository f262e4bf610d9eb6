// Opening an icon's record: the open context the record form reads while it loads.
#pragma once

#include <QString>
#include <functional>

struct Category;
class usrItem;

extern QString gOpenCtlName;
extern qint16 gOpenCtlIndex;
extern QString gOpenItemName;
extern QString gOpenFilter;

// The main window's category operation (mnuHotel_Click ... mnuMarket_Click) that shows the
// category's record form; installed by the main window.
void setCategoryOperation(std::function<void(const Category&)> operation);

// Fills the context from the icon, shows its category's form through the category
// operation, then clears the context (also when no category matched or the form failed).
void OpenIconRecord(usrItem* icon);
