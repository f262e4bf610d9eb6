// Whether a server database can take a copy, asked before any work is done for it: a
// conversion that would end in a refused copy then stops at once.
#pragma once

#include <QString>

// Empty when the server database serverUri names can be reached and holds none of the
// program's tables (what CopyFileToServer asks of it); else why not, in Chinese, saying also
// that nothing was written there. Reads only. Never throws, shows nothing and ends nothing.
QString ServerCopyRefusal(const QString& serverUri);
