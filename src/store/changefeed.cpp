// The change feed's interface: its one out-of-line member anchors the class and its signals.
#include "changefeed.h"

ChangeFeed::~ChangeFeed() = default;
