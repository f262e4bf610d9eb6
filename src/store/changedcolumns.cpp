// The columns an update changed, from the whole rows before and after it.
#include "changedcolumns.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace history {

bool KeepChangedColumns(QString* before, QString* after)
{
    // An insert has no before and a delete no after, so the whole row on the other side is kept.
    if (before->isEmpty() || after->isEmpty())
        return true;
    const QJsonObject was = QJsonDocument::fromJson(before->toUtf8()).object();
    const QJsonObject is = QJsonDocument::fromJson(after->toUtf8()).object();
    QJsonObject changedWas;
    QJsonObject changedIs;
    for (auto it = was.begin(); it != was.end(); ++it) {
        const auto other = is.constFind(it.key());
        // A column missing on the other side counts as changed, and so does the number 1 against
        // the text "1".
        if (other == is.constEnd() || other.value() != it.value())
            changedWas.insert(it.key(), it.value());
    }
    for (auto it = is.begin(); it != is.end(); ++it) {
        const auto other = was.constFind(it.key());
        if (other == was.constEnd() || other.value() != it.value())
            changedIs.insert(it.key(), it.value());
    }
    if (changedWas.isEmpty() && changedIs.isEmpty())
        return false;
    // Equal sizes mean every column differs, so the text stays as written. From {"a":1,"b":2} and
    // {"a":1,"b":3}, before becomes {"b":2} and after {"b":3}.
    if (changedWas.size() < was.size())
        *before = QString::fromUtf8(QJsonDocument(changedWas).toJson(QJsonDocument::Compact));
    if (changedIs.size() < is.size())
        *after = QString::fromUtf8(QJsonDocument(changedIs).toJson(QJsonDocument::Compact));
    return true;
}

} // namespace history
