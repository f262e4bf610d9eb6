// Reading a filter criteria and matching values against it, in memory.
#include "criteria.h"

#include "storeerror.h"
#include "storesql.h"

#include <QRegularExpression>

// Turns one filter condition into a field index plus the cheapest comparison that serves it, then
// tests field values against that without reading the text again. Parsing picks number equality,
// text equality, contains or a segment pattern, and matching branches on that choice. Blank text
// leaves the default kind, which passes even nulls.
Criteria Criteria::parse(const QString& criteriaText, const QStringList& fieldNames)
{
    Criteria criteria;
    const QString text = criteriaText.trimmed();
    if (text.isEmpty())
        return criteria;
    static const QRegularExpression form(
        QStringLiteral(R"(^(\[[^\]]+\]|"[^"]+"|[\w$]+)(?:\s+(like)\s+|\s*(=)\s*)(?:'((?:[^']|'')*)'|(-?\d+(?:\.\d+)?))$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        throw StoreError(QStringLiteral("无法理解筛选条件“%1”。").arg(criteriaText));
    criteria.field = storesql::indexOfName(fieldNames, m.captured(1));
    if (criteria.field < 0)
        throw StoreError(QStringLiteral("筛选条件中的字段“%1”不在记录集中。").arg(m.captured(1)));
    const bool like = !m.captured(2).isEmpty();
    // The start offset tells an unmatched group from an empty one, so = '' still goes on to the
    // text branch. A bare number compares as a number even after LIKE.
    if (m.capturedStart(5) >= 0) {
        criteria.kind = Kind::Equals;
        criteria.numeric = true;
        criteria.number = m.captured(5).toDouble();
        return criteria;
    }
    QString literal = m.captured(4);
    literal.replace(QStringLiteral("''"), QStringLiteral("'"));
    static const QRegularExpression wildcard(QStringLiteral("[%*]"));
    // Wildcards count only after LIKE: = '50%' looks for the percent sign itself.
    if (!like || !literal.contains(wildcard)) {
        criteria.kind = Kind::Equals;
        criteria.text = literal;
        return criteria;
    }
    const QStringList pieces = literal.split(wildcard);
    // '%text%': the finder's search on every keystroke, a plain contains.
    if (pieces.size() == 3 && pieces.first().isEmpty() && pieces.last().isEmpty()) {
        criteria.kind = Kind::Contains;
        criteria.text = pieces.at(1);
        return criteria;
    }
    criteria.kind = Kind::Pattern;
    criteria.segments = pieces;
    criteria.anchoredStart = !pieces.first().isEmpty();
    criteria.anchoredEnd = !pieces.last().isEmpty();
    // A wildcard at either end leaves an empty piece there, dropped so that segments holds only
    // text to find: 'a%b*' splits into a, b and an empty piece, and keeps a and b, anchored at the
    // start only.
    if (!criteria.anchoredStart)
        criteria.segments.removeFirst();
    if (!criteria.anchoredEnd)
        criteria.segments.removeLast();
    return criteria;
}

bool Criteria::matches(const QVariant& value) const
{
    if (kind == Kind::All)
        return true;
    // Must precede the conversions, since a null would read as empty text and pass = ''.
    if (value.isNull())
        return false;
    if (numeric) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        return ok && v == number;
    }
    const QString s = value.toString();
    switch (kind) {
    case Kind::Equals:
        return s.compare(text, Qt::CaseInsensitive) == 0;
    case Kind::Contains:
        return s.contains(text, Qt::CaseInsensitive);
    case Kind::Pattern:
        return matchesPattern(s);
    case Kind::All:
        break;
    }
    return true;
}

bool Criteria::matchesPattern(const QString& s) const
{
    // segments[first, last) must occur in order between the anchored ends.
    qsizetype first = 0;
    qsizetype last = segments.size();
    qsizetype from = 0;
    qsizetype limit = s.size();
    if (anchoredStart) {
        if (!s.startsWith(segments.at(0), Qt::CaseInsensitive))
            return false;
        from = segments.at(0).size();
        first = 1;
    }
    if (anchoredEnd && last > first) {
        const QString& tail = segments.at(last - 1);
        // The tail may not reuse characters the head took: 'ab%ba' rejects "aba", where one
        // character is left for two.
        if (limit - from < tail.size() || !s.endsWith(tail, Qt::CaseInsensitive))
            return false;
        limit -= tail.size();
        --last;
    }
    for (qsizetype i = first; i < last; ++i) {
        const QString& piece = segments.at(i);
        if (piece.isEmpty())
            continue;
        // Taking the earliest occurrence leaves the most room for later pieces, so no backtracking
        // is needed; if it already runs past limit, a later one would too.
        const qsizetype at = s.indexOf(piece, from, Qt::CaseInsensitive);
        if (at < 0 || at + piece.size() > limit)
            return false;
        from = at + piece.size();
    }
    return true;
}
