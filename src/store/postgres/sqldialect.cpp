// Rewriting SQLite-dialect statements and the schema for the server, token by token.
#include "sqldialect.h"

#include "store/storeerror.h"
#include "store/storesql.h"

#include <QSet>
#include <QVector>

namespace {

// Turns SQLite-dialect SQL into SQL for PostgreSQL by cutting the text into tokens and writing
// them out again with some replaced. ServerStatement rewrites running statements and needs a
// NameCatalog filled beforehand, since bare words become quoted names only when the catalogue
// knows them. ServerSchemaStatements works without a catalogue and is stricter: it throws
// StoreError on several constructs it cannot convert. Both look at neighbouring tokens through
// nextSignificant, isWord and isOther, so blanks and comments between words do not matter. Nothing
// is parsed beyond that; tokens that no rule touches are copied as written.
struct Token {
    // Other is one character at a time, so the number 12 gives two tokens, 1 and 2, which come out
    // joined again because nothing is put between tokens.
    enum class Kind { Space, Comment, Literal, Name, Word, Marker, Other };
    Kind kind = Kind::Other;
    QString text; // as written
    QString name; // Name: without its brackets or quotes
};

// Counting everything from 0x80 up also takes in the surrogate halves of characters outside the
// 16-bit range, so such a character never splits a word.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool isWordPart(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// The tokens' texts, joined in order, give back exactly the input. Every branch moves i on by at
// least one character, which is what ends the loop. A literal, quoted name or block comment that
// is never closed runs to the end of the text.
QVector<Token> tokenize(const QString& sql)
{
    QVector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        Token t;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            t.kind = Token::Kind::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // Stops before the newline, which becomes part of the next Space token, so the comment
            // still ends there in the output.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            t.kind = Token::Kind::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            t.kind = Token::Kind::Comment;
        } else if (c == QLatin1Char('\'')) {
            ++i;
            for (;;) {
                if (i >= n)
                    break;
                if (sql.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is a quote inside the literal: 'it''s' stays one token. A
                    // question mark in a literal is thus never seen as a Marker.
                    if (i + 1 < n && sql.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            t.kind = Token::Kind::Literal;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar closing = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql.at(i) == closing) {
                    // Doubling the closing character keeps it inside the name for double quotes
                    // and backticks; a bracketed name ends at its first ].
                    if (closing != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == closing) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            t.kind = Token::Kind::Name;
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(sql.at(i)))
                ++i;
            t.kind = Token::Kind::Word;
        } else if (c == QLatin1Char('?')) {
            ++i;
            t.kind = Token::Kind::Marker;
        } else {
            ++i;
            t.kind = Token::Kind::Other;
        }
        t.text = sql.mid(start, i - start);
        if (t.kind == Token::Kind::Name)
            t.name = storesql::unquoteName(t.text);
        tokens.append(t);
    }
    return tokens;
}

// The index of the next token after i that is not blank or a comment, or tokens.size().
qsizetype nextSignificant(const QVector<Token>& tokens, qsizetype i)
{
    // Stepping before looking lets callers pass -1 to find the first token. Given an index already
    // at the end, the result lies past tokens.size(), so it must be range-checked before use, as
    // isWord and isOther do.
    ++i;
    while (i < tokens.size()
           && (tokens.at(i).kind == Token::Kind::Space || tokens.at(i).kind == Token::Kind::Comment))
        ++i;
    return i;
}

// The mirror of nextSignificant: -1 when nothing but blanks and comments comes before i.
qsizetype previousSignificant(const QVector<Token>& tokens, qsizetype i)
{
    --i;
    while (i >= 0
           && (tokens.at(i).kind == Token::Kind::Space || tokens.at(i).kind == Token::Kind::Comment))
        --i;
    return i;
}

// Any index is accepted, and one out of range is simply no match. A quoted name never matches,
// even when spelled like the word.
bool isWord(const QVector<Token>& tokens, qsizetype i, const char* word)
{
    return i >= 0 && i < tokens.size() && tokens.at(i).kind == Token::Kind::Word
        && tokens.at(i).text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isOther(const QVector<Token>& tokens, qsizetype i, char c)
{
    return i >= 0 && i < tokens.size() && tokens.at(i).kind == Token::Kind::Other
        && tokens.at(i).text == QLatin1Char(c);
}

// SQL's own words, never taken for a name even where a column is spelled alike.
const QSet<QString>& sqlWords()
{
    // Built once, in capitals, so a lookup must pass the word in capitals too.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w :
             {"ALL",     "ALTER",    "AND",      "AS",        "ASC",      "BEGIN",    "BETWEEN",
              "BY",      "CASE",     "CAST",     "CHECK",     "COLLATE",  "COMMIT",   "CONSTRAINT",
              "CREATE",  "CROSS",    "DEFAULT",  "DELETE",    "DESC",     "DISTINCT", "DROP",
              "ELSE",    "END",      "ESCAPE",   "EXCEPT",    "EXISTS",   "FALSE",    "FROM",
              "GROUP",   "HAVING",   "ILIKE",    "IN",        "INDEX",    "INNER",    "INSERT",
              "INTERSECT", "INTO",   "IS",       "JOIN",      "KEY",      "LIKE",     "LIMIT",
              "NATURAL", "NOT",      "NULL",     "OFFSET",    "ON",       "OR",       "ORDER",
              "OUTER",   "PRIMARY",  "RELEASE",  "RETURNING", "ROLLBACK", "SAVEPOINT", "SELECT",
              "SET",     "TABLE",    "THEN",     "TO",        "TRUE",     "UNION",    "UNIQUE",
              "UPDATE",  "USING",    "VALUES",   "WHEN",      "WHERE",    "WITH"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Whether the bare word at i stands for a name rather than for SQL's own word or a function.
bool standsForName(const QVector<Token>& tokens, qsizetype i)
{
    // i must be a valid index here. True only means the word may be a name: the caller quotes it
    // only if the catalogue has it, so SQL words absent from the set usually pass through
    // unchanged.
    const QString upper = tokens.at(i).text.toUpper();
    if (sqlWords().contains(upper))
        return false;
    const qsizetype next = nextSignificant(tokens, i);
    // LEFT JOIN, RIGHT OUTER JOIN, FULL JOIN: the words, not columns called Left.
    if ((upper == QLatin1String("LEFT") || upper == QLatin1String("RIGHT")
         || upper == QLatin1String("FULL"))
        && (isWord(tokens, next, "JOIN") || isWord(tokens, next, "OUTER")))
        return false;
    // A call like upper(...) or left(...); a table name before its column list is a name.
    if (isOther(tokens, next, '(')) {
        // In INSERT INTO t (a), CREATE TABLE t (a), an index's ON t (a) and REFERENCES t (a) the
        // word before the bracket is a table, not a function.
        const qsizetype before = previousSignificant(tokens, i);
        return isWord(tokens, before, "INTO") || isWord(tokens, before, "TABLE")
            || isWord(tokens, before, "ON") || isWord(tokens, before, "REFERENCES");
    }
    return true;
}

} // namespace

void NameCatalog::add(const QString& name)
{
    const QString folded = name.toCaseFolded();
    // Two names alike but for letter case: the first one stays, as SQLite would not have both.
    if (!mSpellings.contains(folded))
        mSpellings.insert(folded, name);
}

QString NameCatalog::spelling(const QString& name) const
{
    // A null string when the name is unknown; callers test for it with isEmpty().
    return mSpellings.value(name.toCaseFolded());
}

// With Name in the catalogue, "name LIKE ?" becomes the quoted Name, then ILIKE $1 ESCAPE ''. The
// catalogue's spelling matters because PostgreSQL compares quoted names by exact case and folds
// bare ones to lower case, while SQLite ignores case in both.
QString ServerStatement(const QString& statement, const NameCatalog& names)
{
    const QVector<Token> tokens = tokenize(statement);
    QString out;
    out.reserve(statement.size() + 16);
    int marker = 0;
    qsizetype escapeAfter = -1; // the LIKE operand after which ESCAPE '' goes
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens.at(i);
        switch (t.kind) {
        case Token::Kind::Name: {
            const QString spelled = names.spelling(t.name);
            out += storesql::quoteName(spelled.isEmpty() ? t.name : spelled);
            break;
        }
        case Token::Kind::Word: {
            if (t.text.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0) {
                // SQLite's LIKE ignores the case of ASCII letters by default; PostgreSQL's LIKE
                // does not, but ILIKE does.
                out += QStringLiteral("ILIKE");
                const qsizetype operand = nextSignificant(tokens, i);
                // PostgreSQL takes a backslash in the pattern as an escape unless told otherwise,
                // SQLite has no escape by default; ESCAPE '' turns it off. A statement with its
                // own ESCAPE keeps that one.
                if (operand < tokens.size()
                    && (tokens.at(operand).kind == Token::Kind::Literal
                        || tokens.at(operand).kind == Token::Kind::Marker)
                    && !isWord(tokens, nextSignificant(tokens, operand), "ESCAPE"))
                    escapeAfter = operand;
                break;
            }
            const QString spelled = standsForName(tokens, i) ? names.spelling(t.text) : QString();
            out += spelled.isEmpty() ? t.text : storesql::quoteName(spelled);
            break;
        }
        case Token::Kind::Marker:
            // Numbered from 1 in the order written, so the first ? is $1 and the second $2,
            // matching parameters bound in order.
            out += QLatin1Char('$') + QString::number(++marker);
            break;
        default:
            out += t.text;
            break;
        }
        // Checked after the token is written, so the clause lands directly behind the pattern.
        if (i == escapeAfter)
            out += QStringLiteral(" ESCAPE ''");
    }
    return out;
}

// Only the first word counts, after any leading blanks and comments; an empty statement gives
// false.
bool ChangesSchema(const QString& statement)
{
    const QVector<Token> tokens = tokenize(statement);
    const qsizetype first = nextSignificant(tokens, -1);
    return isWord(tokens, first, "CREATE") || isWord(tokens, first, "ALTER")
        || isWord(tokens, first, "DROP");
}

QStringList ServerSchemaStatements(const QStringList& sqliteStatements)
{
    // Words copied as they are. A word that is neither here nor handled by a branch below is
    // quoted as a name, so a schema using a further SQL word needs it added.
    static const QSet<QString> keywords = [] {
        QSet<QString> s;
        for (const char* w : {"CREATE", "TABLE", "INDEX", "ON", "CONSTRAINT", "CHECK", "IS",
                              "NULL", "NOT", "OR", "AND", "IN", "PRIMARY", "KEY", "UNIQUE",
                              "DEFAULT"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    // Builds the error without throwing it; the callers throw. One such statement ends the whole
    // conversion, and no partial list is returned.
    const auto fail = [](const QString& statement, const QString& what) {
        return StoreError(QStringLiteral("数据库结构中有服务器版本无法转换的写法(%1):\n%2")
                              .arg(what, statement));
    };

    QStringList out;
    for (const QString& statement : sqliteStatements) {
        const QVector<Token> tokens = tokenize(statement);
        QString sql;
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const Token& t = tokens.at(i);
            if (t.kind == Token::Kind::Name) {
                // The schema's own spelling is kept, letter case included.
                sql += storesql::quoteName(t.name);
                continue;
            }
            if (t.kind == Token::Kind::Marker)
                throw fail(statement, QStringLiteral("?"));
            if (t.kind != Token::Kind::Word) {
                sql += t.text;
                continue;
            }
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("INTEGER")) {
                const qsizetype primary = nextSignificant(tokens, i);
                if (isWord(tokens, primary, "PRIMARY")) {
                    const qsizetype key = nextSignificant(tokens, primary);
                    const qsizetype autoincrement = nextSignificant(tokens, key);
                    if (!isWord(tokens, key, "KEY") || !isWord(tokens, autoincrement, "AUTOINCREMENT"))
                        throw fail(statement, QStringLiteral("INTEGER PRIMARY"));
                    // Numbered in the order rows are added, never reusing a number: what
                    // AUTOINCREMENT gives the file.
                    sql += QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
                    // Skips the words already covered by the identity clause; the loop's ++i then
                    // goes on behind AUTOINCREMENT.
                    i = autoincrement;
                } else {
                    // A SQLite INTEGER column can also hold a fraction such as 1.5, which numeric
                    // keeps and bigint would round.
                    sql += QStringLiteral("numeric");
                }
            } else if (upper == QLatin1String("REAL")) {
                sql += QStringLiteral("double precision");
            } else if (upper == QLatin1String("TEXT")) {
                sql += QStringLiteral("text");
            } else if (upper == QLatin1String("TYPEOF")) {
                // typeof ( column ) IN ( 'integer' , 'real' )
                QVector<qsizetype> at;
                qsizetype k = i;
                // Collects the nine significant tokens after typeof, from the opening bracket
                // at[0] to the closing one at[8]. Positions may run past the end, hence the range
                // checks before each direct tokens.at().
                for (int step = 0; step < 9; ++step) {
                    k = nextSignificant(tokens, k);
                    at << k;
                }
                const bool shaped = isOther(tokens, at[0], '(') && at[1] < tokens.size()
                    && (tokens.at(at[1]).kind == Token::Kind::Name
                        || tokens.at(at[1]).kind == Token::Kind::Word)
                    && isOther(tokens, at[2], ')') && isWord(tokens, at[3], "IN")
                    && isOther(tokens, at[4], '(') && at[5] < tokens.size()
                    && tokens.at(at[5]).text == QLatin1String("'integer'")
                    && isOther(tokens, at[6], ',') && at[7] < tokens.size()
                    && tokens.at(at[7]).text == QLatin1String("'real'")
                    && isOther(tokens, at[8], ')');
                if (!shaped)
                    throw fail(statement, QStringLiteral("typeof"));
                const Token& column = tokens.at(at[1]);
                // The server's columns have fixed types, so the test on the value's type gives way
                // to one that refuses the special values NaN and the infinities.
                sql += storesql::quoteName(column.kind == Token::Kind::Name ? column.name
                                                                             : column.text)
                    + QStringLiteral(" NOT IN ('NaN', 'Infinity', '-Infinity')");
                i = at[8];
            } else if (upper == QLatin1String("AUTOINCREMENT")) {
                // Reached only when the word did not follow INTEGER PRIMARY KEY, since that branch
                // steps over it.
                throw fail(statement, t.text);
            } else if (keywords.contains(upper)) {
                sql += t.text;
            } else {
                sql += storesql::quoteName(t.text); // a table, column, index or check name
            }
        }
        out << sql;
    }
    return out;
}
