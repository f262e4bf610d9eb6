// The board's storage on the shared connection: many new icons' keys claimed at once.
#include "currentdbmapstore.h"

#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/engine.h"
#include "store/transaction.h"

#include <QSet>
#include <QSqlDatabase>

std::vector<int> CurrentDbMapStore::claimMapRows(const QString& arrayName, const std::vector<MapRow>& rows,
                                                 int first, int last,
                                                 const std::function<bool(int)>& freeHere)
{
    if (rows.empty())
        return {};
    const QString connection = db().connectionName();
    // As one claim: the lock first, then no other copy adds a key until the rows are in.
    Transaction transaction(connection);
    LockMapKeys(connection);
    const QSqlDatabase sql = QSqlDatabase::database(connection, false);
    const Engine& engine = EngineOf(sql);

    // Every index of the array a stored key names, read as loading reads keys (a key that
    // holds the array's name and an index), in one read.
    QSet<int> taken;
    const StatementResult stored = engine.execute(
        sql, QStringLiteral("Select CtlName From tblMap Where CtlName Like ?"),
        {QLatin1Char('%') + arrayName + QLatin1Char('%')});
    for (const QVector<QVariant>& row : stored.rows) {
        int position = -1;
        int index = -1;
        if (CategoryAndIndexOf(row.at(0).toString(), &position, &index)
            && Catalogue().at(size_t(position)).arrayName == arrayName)
            taken.insert(index);
    }

    std::vector<int> claimed;
    claimed.reserve(rows.size());
    for (int index = first; index <= last && claimed.size() < rows.size(); ++index) {
        if (!taken.contains(index) && freeHere(index))
            claimed.push_back(index);
    }
    if (claimed.size() < rows.size())
        return {}; // nothing was written; the transaction ends unwritten

    QVector<QVariantList> added;
    added.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const MapRow& row = rows[i];
        added.append({arrayName + QString::number(claimed[i]), row.itemName, double(row.top),
                      double(row.left), double(row.height), double(row.width)});
    }
    engine.insertRows(sql, QStringLiteral("Insert Into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width])"), added);
    transaction.commit();
    return claimed;
}
