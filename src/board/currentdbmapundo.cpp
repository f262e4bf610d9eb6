// The board's storage on the shared connection: tblMap's rows as the change history's undo,
// redo and restore write them.
#include "currentdbmapstore.h"

#include "store/recordset.h"

#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace {

// Whether a row of tblMap has that ID.
bool rowWithId(clsCurrentDb& db, qint64 id)
{
    std::unique_ptr<Recordset> rs = db.OpenRecordset(QStringLiteral("Select ID From tblMap Where ID=?"), 1, 3, {id});
    const bool found = rs->RecordCount() != 0;
    rs->Close();
    return found;
}

// The values of columns whose names (any case) are tblMap's own, but its ID, each with the
// table's spelling: a name the history holds but the table has not is left out.
std::vector<std::pair<QString, QVariant>> mapColumnsOf(const QVariantMap& columns)
{
    static const std::array<QString, 6> kColumns{QStringLiteral("CtlName"), QStringLiteral("ItemName"),
                                                 QStringLiteral("Top"),     QStringLiteral("Left"),
                                                 QStringLiteral("Height"),  QStringLiteral("Width")};
    std::vector<std::pair<QString, QVariant>> known;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        for (const QString& column : kColumns) {
            if (column.compare(it.key(), Qt::CaseInsensitive) == 0)
                known.emplace_back(column, it.value());
        }
    }
    return known;
}

} // namespace

bool CurrentDbMapStore::removeMapRow(qint64 id)
{
    if (!rowWithId(db(), id))
        return false;
    db().ExeSql(QStringLiteral("Delete From tblMap Where ID=?"), {id});
    return true;
}

void CurrentDbMapStore::restoreMapRow(qint64 id, const QVariantMap& columns)
{
    QStringList names{QStringLiteral("[ID]")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{id};
    for (const auto& [column, value] : mapColumnsOf(columns)) {
        names << QLatin1Char('[') + column + QLatin1Char(']');
        marks << QStringLiteral("?");
        values << value;
    }
    db().ExeSql(QStringLiteral("Insert Into tblMap (") + names.join(QStringLiteral(", ")) + QStringLiteral(") Values (")
                    + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                values);
}

bool CurrentDbMapStore::rewriteMapRow(qint64 id, const QVariantMap& columns)
{
    if (!rowWithId(db(), id))
        return false;
    QStringList sets;
    QVariantList values;
    for (const auto& [column, value] : mapColumnsOf(columns)) {
        sets << QLatin1Char('[') + column + QStringLiteral("]=?");
        values << value;
    }
    if (sets.isEmpty())
        return true;
    values << id;
    db().ExeSql(QStringLiteral("Update tblMap Set ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" Where ID=?"),
                values);
    return true;
}
