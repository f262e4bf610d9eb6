// The map's legend: the ten categories with their pictures and the count of each on the map; a
// tick shows or hides a category's icons on the map.
#pragma once

#include "store/catalogue.h"

#include <QFrame>
#include <array>

class QCheckBox;

class MapLegend : public QFrame {
    Q_OBJECT
public:
    explicit MapLegend(QWidget* parent = nullptr);

    // The count of icons of the category at catalogue position on the map.
    void setCount(int position, int count);
    int count(int position) const { return mCounts[size_t(position)]; }
    bool isShown(int position) const;
    QCheckBox* tick(int position) const { return mTicks[size_t(position)]; }

signals:
    void categoryShown(const QString& arrayName, bool shown);

private:
    void caption(int position);

    std::array<QCheckBox*, kCategoryCount> mTicks{};
    std::array<int, kCategoryCount> mCounts{};
};
