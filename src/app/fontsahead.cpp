// The fonts read on a short-lived thread while the program starts.
#include "fontsahead.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

FontsAhead::FontsAhead()
    // The configuration's files and caches, some milliseconds of reading, need no display;
    // Qt asks for them again when it first lists the fonts and finds them read.
    : mThread([] { FcInit(); })
{
}

FontsAhead::~FontsAhead()
{
    finish();
}

void FontsAhead::applicationMade()
{
    // The application object makes no use of the font configuration: read by now, it is not
    // read twice at once.
    finish();
    mThread = std::thread([] { QFontDatabase::families(); });
}

void FontsAhead::finish()
{
    if (mThread.joinable())
        mThread.join();
}
