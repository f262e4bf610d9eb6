// The ten record forms: one frame, one table of per-form data.
#pragma once

#include "recorddesk.h"

#include "icon/opencontext.h"

struct Category;
class QWidget;

// Form Show: loads the category's form if it is not loaded (its load runs once per load),
// working with desk and reading context (the icon it is opened from; empty from the menu),
// and shows it modeless; a loaded form is only brought forward.
void ShowCategoryForm(const Category& category, const RecordDesk& desk, const OpenContext& context = {});
// The loaded form of the category, or nullptr.
QWidget* LoadedCategoryForm(const Category& category);
// Before the program ends: every loaded form that holds an unwritten edit asks whether to keep
// it, in catalogue order. False as soon as one is answered 取消 (or cannot write it): the
// program goes on, and the forms not asked yet keep their edits.
bool AskLoadedFormsToKeepEdits();
