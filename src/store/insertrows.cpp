// Adding many rows to a table with few statements, for an engine that parses a long one fast.
#include "engine.h"

namespace {

// Values bound to one statement: well below what any engine binds.
constexpr int kValuesPerStatement = 900;

} // namespace

void Engine::insertRows(const QSqlDatabase& db, const QString& insert, const QVector<QVariantList>& rows) const
{
    if (rows.isEmpty())
        return;
    const int width = std::max(1, int(rows.first().size()));
    QStringList markers;
    for (int i = 0; i < width; ++i)
        markers << QStringLiteral("?");
    const QString tuple = QLatin1Char('(') + markers.join(QLatin1Char(',')) + QLatin1Char(')');
    const qsizetype perStatement = std::max(1, kValuesPerStatement / width);
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype count = std::min(perStatement, rows.size() - from);
        QStringList tuples;
        QVariantList params;
        params.reserve(count * width);
        for (qsizetype r = from; r < from + count; ++r) {
            tuples << tuple;
            params << rows.at(r);
        }
        execute(db, insert + QStringLiteral(" Values ") + tuples.join(QLatin1Char(',')), params);
    }
}
