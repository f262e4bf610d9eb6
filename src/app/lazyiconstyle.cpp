// Standard icons handed out as a promise: the base style's icon is made the first time the
// icon is asked for a picture, its size or its sizes.
#include "lazyiconstyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace {

class LazyIconEngine final : public QIconEngine {
public:
    LazyIconEngine(QStyle* base, QStyle::StandardPixmap which, const QWidget* widget)
        : mBase(base), mWhich(which), mWidget(const_cast<QWidget*>(widget))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine* clone() const override
    {
        auto* copy = new LazyIconEngine(mBase, mWhich, mWidget);
        copy->mIcon = mIcon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!mIcon)
            mIcon = mBase ? mBase->standardIcon(mWhich, nullptr, mWidget) : QIcon();
        return *mIcon;
    }

    QPointer<QStyle> mBase;
    QStyle::StandardPixmap mWhich;
    QPointer<QWidget> mWidget; // const as the style takes it; held only to hand back
    std::optional<QIcon> mIcon;
};

} // namespace

LazyIconStyle::LazyIconStyle() = default;

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                  const QWidget* widget) const
{
    // An option describes one drawing: that icon is wanted now, as the base style makes it.
    if (option)
        return QProxyStyle::standardIcon(icon, option, widget);
    return QIcon(new LazyIconEngine(baseStyle(), icon, widget));
}
