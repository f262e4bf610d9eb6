// Opening an icon's record: fills the open context, shows the category's form, clears it.
#include "opencontext.h"

#include "usritem.h"

#include "base/seams.h"
#include "store/catalogue.h"
#include "store/currentdb.h"

#include <exception>

QString gOpenCtlName;
qint16 gOpenCtlIndex = 0;
QString gOpenItemName;
QString gOpenFilter;

namespace {

CategoryOperation& categoryOperation()
{
    static CategoryOperation operation;
    return operation;
}

void clearOpenContext()
{
    gOpenCtlName.clear();
    gOpenCtlIndex = 0;
    gOpenItemName.clear();
    gOpenFilter.clear();
}

} // namespace

void setCategoryOperation(CategoryOperation operation)
{
    categoryOperation() = std::move(operation);
}

void OpenIconRecord(usrItem* icon)
{
    if (!icon)
        return;
    gOpenCtlName = icon->Name();
    gOpenCtlIndex = qint16(icon->Index());
    gOpenItemName = icon->Text();
    try {
        if (const Category* category = CategoryByArrayName(gOpenCtlName)) {
            gOpenFilter = QLatin1Char('[') + category->nameColumn + QStringLiteral("]=")
                          + QuotedLiteral(gOpenItemName);
            if (categoryOperation())
                categoryOperation()(*category, OpenContext{gOpenCtlName, gOpenCtlIndex, gOpenItemName, gOpenFilter});
        }
    } catch (const std::exception& e) {
        // We are inside a mouse event: a failure must not unwind through the toolkit. The
        // context is cleared first, so the message box's own events find it empty.
        clearOpenContext();
        MsgBox(QStringLiteral("无法打开记录：") + QString::fromUtf8(e.what()));
        return;
    }
    clearOpenContext();
}
