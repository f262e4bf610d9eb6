// The recordset's filter: a criteria text read once, and a field's value matched against it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A filter criteria read once: which field, and how its text is matched.
struct Criteria {
    enum class Kind { All, Equals, Contains, Pattern };
    Kind kind = Kind::All;
    int field = -1;
    QString text;          // Equals and Contains
    QStringList segments;  // Pattern: the pieces between wildcards
    bool anchoredStart = true;
    bool anchoredEnd = true;
    bool numeric = false;  // Equals against a number literal
    double number = 0;

    // Reads "column LIKE 'pattern'", "column = 'literal'" or "column = number" (single quotes
    // doubled inside, % and * wildcards; the column among fieldNames, bracketed or quoted or
    // not, ignoring letter case). An empty text lets every row pass. Throws StoreError on a
    // criteria it cannot read or a column that is not a field.
    static Criteria parse(const QString& criteriaText, const QStringList& fieldNames);

    // Whether a row whose value of field is value passes; texts compare ignoring letter case
    // and a null never passes a condition.
    bool matches(const QVariant& value) const;

private:
    bool matchesPattern(const QString& s) const;
};
