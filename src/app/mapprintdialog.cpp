// The printed map's choices and the board's page.
#include "mapprintdialog.h"

#include "frmmain.h"
#include "map/mapcontrol.h"
#include "map/mapnavigator.h"
#include "map/mappicture.h"
#include "map/picturetiles.h"
#include "map/scalebar.h"

#include "base/banner.h"
#include "base/modini.h"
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
    const MapPicture* map = window.picMap();
    const MapControl* control = window.mapControl();
    // The picture the map shows (the built-in one or the office's), drawn from its own reader
    // of the tiles when the page is painted: at the page's resolution, only the part printed.
    sheet.pictureBox = map->pictureExtent();
    sheet.picture = control->printablePicture();
    if (control->metresPerPixel() > 0 && map->twipsPerPixel() > 0)
        sheet.metresPerTwip = control->metresPerPixel() / map->twipsPerPixel();
    sheet.northDegrees = control->scaleBar()->northDegrees();
    QRectF shown;
    if (extent == MapSheetExtent::View) {
        // What the window shows of picMap's box, at its zoom: scene twips turned into the map
        // twips the icons' Left and Top are stored in.
        const QRectF box(map->Left(), map->Top(), map->Width(), map->Height());
        const QGraphicsView* view = window.view();
        const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect().intersected(box);
        const MapNavigator* navigator = control->navigator();
        shown = QRectF(navigator->mapOf(seen.topLeft()), navigator->mapOf(seen.bottomRight()));
    }
    // The whole map is its picture and every building placed on it, also beyond the picture's
    // edge (all in map twips, whatever the zoom shows now).
    QRectF buildings;
    const Board& board = *window.board();
    for (const usrItem* icon : board.iconControls()) {
        const Category* category = CategoryByArrayName(icon->Name());
        if (!category || !icon->Visible() || !icon->onMap())
            continue;
        // Neither the template (element 0) nor the toolbox icon (the highest element).
        const int highest = const_cast<Board&>(board).array(category->position).upperBound() - 1;
        if (icon->Index() == 0 || icon->Index() >= highest)
            continue;
        const QRectF at(icon->Left(), icon->Top(), icon->Width(), icon->Height());
        if (extent == MapSheetExtent::View && !at.intersects(shown))
            continue;
        buildings |= at;
        sheet.icons.push_back(MapSheetIcon{category->position, at, icon->Text()});
    }
    sheet.area = extent == MapSheetExtent::View ? shown : sheet.pictureBox | buildings;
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
