// The ten record forms: one frame, one table of per-form data.
#pragma once

struct Category;
class QWidget;

// Form Show: loads the category's form if it is not loaded (its load runs once per load)
// and shows it modeless; a loaded form is only brought forward.
void ShowCategoryForm(const Category& category);
// The loaded form of the category, or nullptr.
QWidget* LoadedCategoryForm(const Category& category);
