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

// The open context as the double-clicked icon hands it to its record form (the four values
// above, taken when the context is filled); all empty for a form shown from the menu.
struct OpenContext {
    QString ctlName;
    qint16 ctlIndex = 0;
    QString itemName;
    QString filter;
};

// The main window's category operation (mnuHotel_Click ... mnuMarket_Click) that shows the
// category's record form, handed the open context; installed by the main window.
using CategoryOperation = std::function<void(const Category&, const OpenContext&)>;
void setCategoryOperation(CategoryOperation operation);

// Fills the context from the icon, shows its category's form through the category
// operation (handing it the context), then clears the context (also when no category matched
// or the form failed).
void OpenIconRecord(usrItem* icon);
