// The category records that go with a stored icon: ensured after its row, and the user told
// when one could not be.
#include "boardstate.h"

#include "store/storeerror.h"

namespace boardimpl {

QString reasonOf(const std::exception& e)
{
    if (const auto* store = dynamic_cast<const StoreError*>(&e))
        return store->message();
    return QString::fromUtf8(e.what());
}

} // namespace boardimpl

using boardimpl::reasonOf;
using boardimpl::RecordNotEnsured;

void Board::ensureRecordsSaying(const QString& ctlName, const QString& itemName)
{
    try {
        ensureRecordsOf(ctlName, itemName);
    } catch (const RecordNotEnsured& failure) {
        sayRecordNotEnsured(ctlName, itemName, failure.table, failure.reason);
    }
}

void Board::sayRecordNotEnsured(const QString& ctlName, const QString& itemName,
                                const QString& table, const QString& reason)
{
    // The position is stored; only the record is missing, and the user is told just that.
    emit message(QStringLiteral("图标“%1”（%2）的位置已保存，但“%3”表中名为“%1”的记录未能保存：\n%4")
                   .arg(itemName, ctlName, table, reason));
    emit storeFailed(reason);
}

void Board::SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                             float left, float height, float width)
{
    // The row is stored, and its transaction over, before any record is ensured; the two
    // are one change all the same.
    d->store->asOneChange([&] {
        d->store->upsertMapRow({ctlName, itemName, top, left, height, width});
        try {
            ensureRecordsOf(ctlName, itemName);
        } catch (const RecordNotEnsured& failure) {
            throw StoreError(failure.reason);
        }
    });
}

void Board::ensureRecordsOf(const QString& ctlName, const QString& itemName)
{
    for (const Category& category : Catalogue()) {
        if (!ctlName.contains(category.arrayName))
            continue;
        try {
            EnsureCategoryRecord(category.displayName, category.bracketedNameColumn, itemName);
        } catch (const std::exception& e) {
            throw RecordNotEnsured{category.displayName, reasonOf(e)};
        }
    }
}

void Board::EnsureCategoryRecord(const QString& table, const QString& bracketedColumn,
                                 const QString& itemName)
{
    QString column = bracketedColumn;
    column.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    d->store->ensureCategoryRecord(table, column, itemName);
}
