// The application's style with its standard icons (the menu bar's extension arrow, the
// message boxes' signs...) read only when one is first drawn: reading one of Qt's own icon
// files loads every image-format plugin, which a start that shows none of them need not pay.
#pragma once

#include <QProxyStyle>

class LazyIconStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Over the application's default style.
    LazyIconStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
