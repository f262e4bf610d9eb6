// The recordset's inside, shared by its files (recordset.cpp, recordsetfollow.cpp); no other
// part of the program includes it.
#pragma once

#include "recordset.h"

#include "criteria.h"
#include "row.h"
#include "rowwriter.h"
#include "storeerror.h"
#include "storesql.h"

#include <QStringList>
#include <QVector>

struct Recordset::Impl {
    QString connectionName;
    QString statement;
    bool isOpen = true;

    QStringList fieldNames;
    RowWriter writer; // the base table; it writes nothing when the statement has none

    QVector<Row> rows;
    QVector<int> visible; // indexes into rows that pass the filter, in row order
    QString filter;
    Criteria criteria;

    int pos = 0;            // index into visible; -1 BOF, visible.size() EOF
    bool onDeleted = false; // the current row was just deleted; pos is where it stood
    RecordsetListener* listener = nullptr;

    void requireOpen() const
    {
        if (!isOpen)
            throw StoreError(QStringLiteral("记录集已关闭。"));
    }
    bool hasCurrent() const { return !onDeleted && pos >= 0 && pos < visible.size(); }
    Row& currentRow() { return rows[visible.at(pos)]; }
    void requireCurrent() const
    {
        requireOpen();
        if (onDeleted)
            throw StoreError(QStringLiteral("当前记录已被删除。"));
        if (!hasCurrent())
            throw StoreError(QStringLiteral("没有当前记录(已在第一条之前或最后一条之后)。"));
    }
    void requireWritable() const { writer.requireWritable(); }
    int ordinalOf(const QString& name) const { return storesql::indexOfName(fieldNames, name); }
    int requireOrdinal(const QString& name) const
    {
        requireOpen();
        const int i = ordinalOf(name);
        if (i < 0)
            throw StoreError(QStringLiteral("记录集中没有字段“%1”。").arg(name));
        return i;
    }
    void requireOrdinal(int ordinal) const
    {
        requireOpen();
        if (ordinal < 0 || ordinal >= fieldNames.size())
            throw StoreError(QStringLiteral("记录集中没有第 %1 个字段(共 %2 个)。")
                                 .arg(ordinal)
                                 .arg(fieldNames.size()));
    }

    void notifyCurrent()
    {
        if (listener)
            listener->currentChanged();
    }

    void rebuildVisible()
    {
        visible.clear();
        visible.reserve(rows.size());
        const int f = criteria.field;
        for (int i = 0; i < rows.size(); ++i) {
            if (criteria.kind == Criteria::Kind::All || criteria.matches(rows.at(i).values.at(f)))
                visible.append(i);
        }
    }

    // Puts a row as written in place and tells the listener which of its values changed.
    void applyWritten(int rowIndex, const Row& fresh)
    {
        const Row old = rows.at(rowIndex);
        rows[rowIndex] = fresh;
        if (!listener)
            return;
        const int visibleRow = int(visible.indexOf(rowIndex));
        if (visibleRow < 0)
            return;
        for (int i = 0; i < fresh.values.size(); ++i) {
            if (fresh.values.at(i) != old.values.at(i)
                || fresh.values.at(i).typeId() != old.values.at(i).typeId())
                listener->valueChanged(visibleRow, i);
        }
    }

    // Writes the current row when it has changes; throws and keeps them when it cannot.
    void writeCurrent()
    {
        if (!hasCurrent() || !currentRow().pending())
            return;
        const int index = visible.at(pos);
        const Row fresh = writer.write(storesql::database(connectionName), rows.at(index));
        applyWritten(index, fresh);
    }

    // Removes rows[index] from rows and from the visible list; returns its visible place or -1.
    int eraseRow(int index)
    {
        const int place = int(visible.indexOf(index));
        rows.removeAt(index);
        if (place >= 0)
            visible.removeAt(place);
        for (int& v : visible) {
            if (v > index)
                --v;
        }
        return place;
    }

    void moveTo(int newPos)
    {
        pos = newPos;
        onDeleted = false;
        notifyCurrent();
    }
};
