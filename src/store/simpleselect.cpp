// Statement analysis for the recordset: literals blanked, one-table selects recognised and
// rewritten to fetch the rowid.
#include "simpleselect.h"

#include <QRegularExpression>

QString withoutLiterals(const QString& s)
{
    // Characters are replaced one for one and the quotes stay, so a position found in the result
    // is valid in the original text too; rewrittenSelect inserts by such a position.
    QString out = s;
    QChar closing;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
            else
                out[i] = QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            closing = c;
        else if (c == QLatin1Char('['))
            closing = QLatin1Char(']');
    }
    return out;
}

bool parseSimpleSelect(const QString& statement, SimpleSelect* out)
{
    // One name: in brackets, double quotes (a doubled quote inside allowed) or backticks, or a
    // bare word. There is no dot outside quotes, so schema.table does not match.
    static const QString name = QStringLiteral(R"((?:\[[^\]]+\]|"(?:[^"]|"")+"|`[^`]+`|[\w$]+))");
    static const QRegularExpression select(
        QStringLiteral(R"(^\s*select\s+(.+?)\s+from\s+(%1)(\s+.*)?\s*$)").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression plainList(
        QStringLiteral(R"(^\s*(?:\*|%1(?:\s*,\s*%1)*)\s*$)").arg(name),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression restStart(
        QStringLiteral(R"(^\s*(?:where|order\s+by|limit)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression forbidden(
        QStringLiteral(R"(\b(?:join|union|intersect|except|group|having|select)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);

    const QRegularExpressionMatch m = select.match(statement);
    if (!m.hasMatch())
        return false;
    const QString list = m.captured(1);
    const QString rest = m.captured(3);
    // Blanked names still match, as [My Col] only turns into spaces between its brackets. A call
    // such as count(*) or a text in single quotes fits no name and is refused.
    if (!plainList.match(withoutLiterals(list)).hasMatch())
        return false;
    const QString bareRest = withoutLiterals(rest);
    // Whatever follows the table must start with one of the three clauses, which turns away
    // aliases and a second table after a comma.
    if (!bareRest.trimmed().isEmpty() && !restStart.match(bareRest).hasMatch())
        return false;
    // Tested on the blanked text: a subquery is refused, but a where clause comparing with 'union'
    // is not.
    if (forbidden.match(bareRest).hasMatch())
        return false;
    out->list = list;
    out->table = m.captured(2);
    out->rest = rest;
    return true;
}

QString rewrittenSelect(const SimpleSelect& s, const QString& key)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral(R"(\blimit\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString rest = s.rest;
    const QString bare = withoutLiterals(rest);
    // An order given by the statement is kept. Otherwise the key's order goes in before limit, as
    // SQL requires: " where a = 1 limit 5" becomes " where a = 1 ORDER BY rowid limit 5".
    if (!orderBy.match(bare).hasMatch()) {
        const QRegularExpressionMatch lm = limit.match(bare);
        if (lm.hasMatch())
            rest.insert(lm.capturedStart(), QStringLiteral("ORDER BY ") + key + QLatin1Char(' '));
        else
            rest += QStringLiteral(" ORDER BY ") + key;
    }
    // The key comes first, so the select's own fields start at column 1. rest brings its own
    // leading space.
    return QStringLiteral("SELECT ") + key + QStringLiteral(", ") + s.list + QStringLiteral(" FROM ")
        + s.table + rest;
}
