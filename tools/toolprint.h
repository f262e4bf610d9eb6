// What the tools print: a line of text in UTF-8, at once (a caller may be watching the progress).
#pragma once

#include <QString>
#include <cstdio>

inline void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
