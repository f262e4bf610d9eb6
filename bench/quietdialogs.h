// A Dialogs double for benchmarks: no message is expected, and answering one keeps a run
// from blocking on a window nobody sees.
#pragma once

#include "base/seams.h"

#include <cstdio>

class QuietDialogs : public Dialogs {
public:
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    MsgAnswer msgBox(const QString& text, MsgButtons, const QString&) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return MsgAnswer::Ok;
    }
};
