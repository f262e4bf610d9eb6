// Form Show for the ten record forms: one loaded form per category at most.
#include "recordforms.h"

#include "recordfollower.h"
#include "recordform.h"

#include "store/catalogue.h"

#include <array>

namespace {

// Keeps at most one loaded form per category, in a slot found by the category's position; null
// means none. Showing fills or reuses the slot, and closing or destroying the form empties it.
std::array<RecordForm*, kCategoryCount>& loadedForms()
{
    static std::array<RecordForm*, kCategoryCount> forms{};
    return forms;
}

} // namespace

void ShowCategoryForm(const Category& category, const RecordDesk& desk, const OpenContext& context)
{
    RecordForm*& slot = loadedForms().at(category.position);
    // A form already loaded keeps its first context; the one passed now is ignored.
    if (!slot) {
        auto* form = new RecordForm(category, desk);
        form->setOpenContext(context);
        slot = form;
        const int position = category.position;
        const auto forget = [position, form] {
            RecordForm*& loaded = loadedForms().at(position);
            // Closing emits unloaded before the deferred deletion emits destroyed; a new form may
            // hold the slot by then and must stay.
            if (loaded == form)
                loaded = nullptr;
        };
        QObject::connect(form, &RecordForm::unloaded, forget);
        QObject::connect(form, &QObject::destroyed, forget);
        try {
            form->Form_Load();
            FollowRecordForm(*form);
        } catch (...) {
            slot = nullptr;
            delete form;
            throw;
        }
    }
    RecordForm* form = slot;
    form->show();
    form->raise();
    form->activateWindow();
}

QWidget* LoadedCategoryForm(const Category& category)
{
    return loadedForms().at(category.position);
}

bool AskLoadedFormsToKeepEdits()
{
    for (RecordForm* form : loadedForms()) {
        // The first refusal stops the round; forms asked earlier have already written or dropped
        // their edits.
        if (form && !form->askToKeepEdit())
            return false;
    }
    return true;
}
