// How a value read from an Access column is stored in a column of the new database, and what
// that change is called in the report. Pure functions: the copy and its verification both
// apply them to what they read, so they agree value for value.
#pragma once

#include "accessfile.h"

#include <QString>
#include <QVariant>

// What a column of the new database takes.
enum class TargetKind {
    Key,    // the INTEGER PRIMARY KEY of a schema table (编号, ID): whole numbers, each once
    Number, // a schema column that takes numbers only (its CHECK constraint)
    Text,   // a schema TEXT column
    AsIs,   // a column made for an Access column the schema does not know, typed from it
};

enum class ValueChange {
    None,
    DateToText,       // a date stored as "yyyy-MM-dd[ HH:mm:ss[.zzz]]"
    DateOutOfRange,   // a date outside the years 100–9999, stored as Jet's day count
    NumberToText,     // a number in a text column, stored as its shortest exact text
    TextToNumber,     // a text that reads as a number, in a column that takes numbers only
    BlankToNull,      // a blank text in a column that takes numbers only
    YesNoToNumber,    // a yes/no value, stored as 1 or 0
    CurrencyToNumber, // a currency value, stored as a floating-point number
    DecimalToNumber,  // a decimal value, stored as a floating-point number
    Inexact,          // a currency or decimal with more digits than a double keeps: the
                      // nearest number in the column, the exact text in its side column
    NotANumber,       // NaN or an infinity, stored as text ("NaN", "inf", "-inf")
    MovedAside,       // a value that column cannot take: the column is left empty and the
                      // value goes to its side column
    KeyAssigned,      // an empty or repeated 编号/ID: the new database numbers the row, the
                      // value read goes to the side column
};

struct StoredValue {
    QVariant value; // invalid for NULL, else qlonglong, double, QString or QByteArray
    QVariant aside; // valid when the value read must also go to the column's side column
    ValueChange change = ValueChange::None;
};

// value as AccessFile reads it from a column of that type.
StoredValue StoreValue(const QVariant& value, AccessType type, TargetKind kind);

// The declared type of a column made for an Access column of that type.
QString DeclaredType(AccessType type);

// The name given to the column that keeps what a schema column could not take.
QString SideColumnName(const QString& column);

// The value as the user knew it, for the side column and the report's examples: yes/no as
// 1/0, whole numbers and doubles as numbers, currency and decimals as exact text, dates as
// text, text as text, bytes as bytes.
QVariant NaturalValue(const QVariant& value, AccessType type);

// NaturalValue as one line of text for a report.
QString ValueText(const QVariant& value, AccessType type);

// What a change means, in Chinese, for the report.
QString ValueChangeText(ValueChange change);

// Jet's date (days since 1899-12-30, the fraction being the time of day; before 1899-12-30
// the day counts back and the time still forward) as "yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss"
// with ".zzz" when there are milliseconds. Empty outside the years 100 to 9999.
QString AccessDateText(double days);

// The shortest text that reads back as exactly this double (or float).
QString ShortestText(double value);
QString ShortestText(float value);
