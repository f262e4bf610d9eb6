// Values as a database stores them, compared and shown the same way by every copy that checks
// what it wrote against what it read.
#pragma once

#include <QString>
#include <QVariant>

// Whether actual holds what expected holds: both no value (an invalid QVariant), or numbers of
// the same value whichever kind each is (an integer column may keep 12.0 as 12, a server's
// numeric 12 as 12.0), or the same bytes, or the same text.
bool SameStoredValue(const QVariant& expected, const QVariant& actual);

// A value for a message: “text” (cut after 60 characters), a number, 空值, or a count of bytes.
QString ShownStoredValue(const QVariant& value);
