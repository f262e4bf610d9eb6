// The columns an update changed, from the whole rows before and after it.
#pragma once

#include <QString>

namespace history {

// Keeps in before and after (JSON objects) only the columns whose values differ, as the
// history shows an update; texts that hold only changed columns stay as they are. False when
// no column changed (the same value written another way).
bool KeepChangedColumns(QString* before, QString* after);

} // namespace history
