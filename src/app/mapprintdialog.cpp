// The printed map's choices and the board's page.
#include "mapprintdialog.h"

#include "frmmain.h"
#include "map/mappicture.h"

#include "base/artwork.h"
#include "base/banner.h"
#include "base/modini.h"
#include "base/twips.h"
#include "board/board.h"
#include "icon/usritem.h"
#include "store/catalogue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGraphicsView>
#include <QLineEdit>

MapSheet BoardMapSheet(const frmMain& window, MapSheetExtent extent, const QString& title, const QString& databaseName)
{
    MapSheet sheet;
    sheet.title = title;
    sheet.databaseName = databaseName;
    const QPixmap picture = CityMapPicture();
    sheet.mapPicture = picture.toImage();
    const MapPicture* map = window.picMap();
    const double twipsPerPixel = 1.0 / pixelsPerTwip(&window);
    sheet.pictureBox = QRectF(map->Left(), map->Top(), picture.width() * twipsPerPixel, picture.height() * twipsPerPixel);
    const QRectF box(map->Left(), map->Top(), map->Width(), map->Height());
    sheet.area = sheet.pictureBox;
    if (extent == MapSheetExtent::View) {
        const QGraphicsView* view = window.view();
        sheet.area = view->mapToScene(view->viewport()->rect()).boundingRect().intersected(box).intersected(sheet.pictureBox);
    }
    for (const usrItem* icon : window.board()->iconControls()) {
        const Category* category = CategoryByArrayName(icon->Name());
        if (!category || !icon->Visible())
            continue;
        const QRectF at(icon->Left(), icon->Top(), icon->Width(), icon->Height());
        if (!at.intersects(sheet.area) || !at.intersects(box))
            continue;
        sheet.icons.push_back(MapSheetIcon{category->position, at, icon->Text()});
    }
    return sheet;
}

QString OfficeMapTitle()
{
    const QString title = ReadSetting(QStringLiteral("MapTitle"));
    return title.isEmpty() ? AppBannerHead() : title;
}

MapPrintDialog::MapPrintDialog(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setObjectName(QStringLiteral("frmMapPrint"));
    auto* form = new QFormLayout(this);
    mTitle = new QLineEdit(OfficeMapTitle(), this);
    mTitle->setObjectName(QStringLiteral("txtTitle"));
    form->addRow(QStringLiteral("标题："), mTitle);
    mExtent = new QComboBox(this);
    mExtent->setObjectName(QStringLiteral("cboExtent"));
    mExtent->addItems({QStringLiteral("整张地图"), QStringLiteral("当前视图")});
    form->addRow(QStringLiteral("范围："), mExtent);
    mSize = new QComboBox(this);
    mSize->setObjectName(QStringLiteral("cboPaper"));
    mSize->addItems({QStringLiteral("A4"), QStringLiteral("A3")});
    form->addRow(QStringLiteral("纸张："), mSize);
    mOrientation = new QComboBox(this);
    mOrientation->setObjectName(QStringLiteral("cboOrientation"));
    mOrientation->addItems({QStringLiteral("横向"), QStringLiteral("纵向")});
    form->addRow(QStringLiteral("方向："), mOrientation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

MapSheetExtent MapPrintDialog::extent() const
{
    return mExtent->currentIndex() == 1 ? MapSheetExtent::View : MapSheetExtent::WholeMap;
}

MapSheetPage MapPrintDialog::page() const
{
    return MapSheetPage{mSize->currentIndex() == 1 ? QPageSize::A3 : QPageSize::A4,
                        mOrientation->currentIndex() == 1 ? QPageLayout::Portrait : QPageLayout::Landscape};
}

QString MapPrintDialog::title() const
{
    return mTitle->text().trimmed();
}

void MapPrintDialog::accept()
{
    if (title() != OfficeMapTitle())
        WriteSetting(QStringLiteral("MapTitle"), title());
    QDialog::accept();
}
