// The map's legend.
#include "maplegend.h"

#include "base/artwork.h"
#include "store/catalogue.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

// Builds a checkbox row for each catalogue category and keeps its caption in step with a count.
// The constructor fills mTicks by catalogue position, the same index setCount, isShown and caption
// use later. A tick changes nothing here beyond emitting categoryShown with the category's array
// name, so a listener does the showing and hiding.
MapLegend::MapLegend(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("mapLegend"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(1);
    auto* title = new QLabel(QStringLiteral("图例"), this);
    layout->addWidget(title);
    for (const Category& category : Catalogue()) {
        auto* tick = new QCheckBox(this);
        tick->setObjectName(QStringLiteral("legend_") + category.arrayName);
        // Ticked before the connect below, so building the legend emits no categoryShown.
        tick->setChecked(true);
        tick->setIcon(QIcon(CategoryIcon(category.arrayName)));
        tick->setIconSize(QSize(16, 16));
        tick->setFocusPolicy(Qt::NoFocus);
        // Must be stored before caption runs, which reaches the box through mTicks.
        mTicks[size_t(category.position)] = tick;
        layout->addWidget(tick);
        const QString arrayName = category.arrayName;
        connect(tick, &QCheckBox::toggled, this, [this, arrayName](bool on) { emit categoryShown(arrayName, on); });
        caption(category.position);
    }
    adjustSize();
}

void MapLegend::setCount(int position, int count)
{
    if (position < 0 || position >= kCategoryCount || mCounts[size_t(position)] == count)
        return;
    mCounts[size_t(position)] = count;
    caption(position);
}

bool MapLegend::isShown(int position) const
{
    return mTicks[size_t(position)]->isChecked();
}

void MapLegend::caption(int position)
{
    const Category& category = Catalogue()[size_t(position)];
    mTicks[size_t(position)]->setText(QStringLiteral("%1  %2").arg(category.displayName).arg(mCounts[size_t(position)]));
}
