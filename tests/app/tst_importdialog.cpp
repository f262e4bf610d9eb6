// The import dialog driven through its widgets: the preview, the longitude/latitude choosers
// guessed from the header or set by hand, the 导入 button, and the plan it hands over placing
// the icons on a georeferenced map.
#include "geotiff.h"
#include "tempdatabase.h"

#include "app/importdialog.h"
#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/exchange/lonlatonmap.h"
#include "store/exchange/sheetimport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <functional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QComboBox* chooser(const QDialog& dialog, const char* name)
{
    return dialog.findChild<QComboBox*>(QLatin1String(name));
}

// Picks the entry of box that shows text, as the clerk would from its list.
void choose(QComboBox* box, const QString& text)
{
    QVERIFY(box);
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
}

void clickImport(QDialog& dialog)
{
    QPushButton* button = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QCOMPARE(button->text(), QStringLiteral("导入"));
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<QVariantList> iconsStored()
{
    QList<QVariantList> rows;
    auto rs = gCurrentDb().OpenRecordset(QStringLiteral("Select ItemName, [Left], [Top] From tblMap Order By ItemName"), 1, 3);
    while (!rs->eof()) {
        rows << QVariantList{rs->Fields(0), rs->Fields(1), rs->Fields(2)};
        rs->MoveNext();
    }
    return rows;
}

} // namespace

class TestImportDialog : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        mDb = std::make_unique<TempDatabase>();
        // A degree picture: 0.001° a pixel, its top-left corner at 116° E, 40° N.
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")), 4326,
                                          {116.0, 0.001, 0.0, 40.0, 0.0, -0.001});
        storePicture(ReadPictureFile(tiff), tiff);
    }
    void cleanup() { mDb.reset(); }

    // A header the guess reads (经度/纬度) and one it does not (东经/北纬, chosen by hand):
    // either way the plan takes the chosen columns, and the icons stand centred on the points.
    void lonLatChosen_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("guessed");
        QTest::newRow("guessed from the header") << QByteArray("名称,电话,经度,纬度") << true;
        QTest::newRow("chosen by hand") << QByteArray("名称,电话,东经,北纬") << false;
    }
    void lonLatChosen()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, guessed);
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        writeFile(path, header + QByteArray("\n锦江饭店,0571-1,116.0105,39.9795\n和平饭店,0571-2,116.05,39.95\n"));
        const Sheet sheet = ReadSheet(path);
        ImportDialog dialog(QStringLiteral("酒店.csv"), sheet, gCurrentDb().connectionName());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const auto* preview = dialog.findChild<QTableWidget*>(QStringLiteral("grdPreview"));
        QCOMPARE(preview->rowCount(), 2);
        QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("锦江饭店"));
        QCOMPARE(preview->item(1, 2)->text(), QStringLiteral("116.05"));
        QCOMPARE(chooser(dialog, "cboCategory")->currentText(), QStringLiteral("酒店宾馆"));
        QCOMPARE(chooser(dialog, "cboLeft")->currentText(), QStringLiteral("（不导入）"));
        QCOMPARE(chooser(dialog, "cboTop")->currentText(), QStringLiteral("（不导入）"));
        const QStringList columns = QString::fromUtf8(header).split(QLatin1Char(','));
        QCOMPARE(chooser(dialog, "cboLongitude")->currentText(), guessed ? columns.at(2) : QStringLiteral("（不导入）"));
        QCOMPARE(chooser(dialog, "cboLatitude")->currentText(), guessed ? columns.at(3) : QStringLiteral("（不导入）"));
        if (!guessed) {
            choose(chooser(dialog, "cboLongitude"), columns.at(2));
            choose(chooser(dialog, "cboLatitude"), columns.at(3));
        }
        clickImport(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const ImportPlan plan = dialog.plan();
        QCOMPARE(plan.longitudeColumn, 2);
        QCOMPARE(plan.latitudeColumn, 3);
        QCOMPARE(plan.leftColumn, -1);
        QCOMPARE(plan.iconSize, usrItem::designSize());
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet, plan,
                                                std::bind_front(&ImportIconPlacer::place, &placer));
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(report.placed, 2);

        const LonLatOnMap onMap(gCurrentDb().connectionName());
        const QSizeF half = usrItem::designSize() / 2;
        const QList<QPointF> centres{*onMap.twipsOf(116.05, 39.95), *onMap.twipsOf(116.0105, 39.9795)}; // 和平, 锦江
        const QList<QVariantList> icons = iconsStored();
        QCOMPARE(icons.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(std::abs(icons[i][1].toDouble() - (centres[i].x() - half.width())) < 0.01);
            QVERIFY(std::abs(icons[i][2].toDouble() - (centres[i].y() - half.height())) < 0.01);
        }
        // 锦江 stands on pixel (10.5, 20.5) of the picture, 和平 further east and south.
        QVERIFY(centres[0].x() > centres[1].x() && centres[0].y() > centres[1].y());
    }

    // The position choosers, last in the list, are in sight without scrolling, in every
    // category (the screen has room for them).
    void everyChooserInSight()
    {
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        writeFile(path, QByteArray("名称,电话,经度,纬度\n锦江饭店,0571-1,116.0105,39.9795\n"));
        const Sheet sheet = ReadSheet(path);
        ImportDialog dialog(QStringLiteral("酒店.csv"), sheet, gCurrentDb().connectionName());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("scrFields"));
        QVERIFY(scroll);
        for (const Category& category : Catalogue()) {
            choose(chooser(dialog, "cboCategory"), category.displayName);
            QCoreApplication::processEvents();
            const QComboBox* last = chooser(dialog, "cboLatitude");
            const QRect inView(last->mapTo(scroll->viewport(), QPoint()), last->size());
            QVERIFY2(scroll->viewport()->rect().contains(inView), qPrintable(category.displayName));
            QVERIFY(dialog.frameGeometry().height() <= dialog.screen()->availableGeometry().height());
        }
    }

    // Another category and back: the choosers are made again from the guess; a position
    // chosen both ways is refused and nothing is written.
    void bothKindsOfPositionRefused()
    {
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        writeFile(path, QByteArray("名称,Left,Top,经度,纬度\n锦江饭店,1200,300,116.0105,39.9795\n"));
        const Sheet sheet = ReadSheet(path);
        ImportDialog dialog(QStringLiteral("酒店.csv"), sheet, gCurrentDb().connectionName());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // With Left/Top in the header, longitude and latitude are not guessed.
        QCOMPARE(chooser(dialog, "cboLeft")->currentText(), QStringLiteral("Left"));
        QCOMPARE(chooser(dialog, "cboLongitude")->currentText(), QStringLiteral("（不导入）"));
        choose(chooser(dialog, "cboCategory"), QStringLiteral("行政区"));
        choose(chooser(dialog, "cboCategory"), QStringLiteral("酒店宾馆"));
        QCOMPARE(dialog.findChildren<QComboBox*>(QStringLiteral("cboLongitude")).size(), 1);
        choose(chooser(dialog, "cboLongitude"), QStringLiteral("经度"));
        choose(chooser(dialog, "cboLatitude"), QStringLiteral("纬度"));
        clickImport(dialog);
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet, dialog.plan());
        QVERIFY(!report.ok);
        QVERIFY2(report.message.contains(QStringLiteral("只能用一种")), qPrintable(report.message));
        QCOMPARE(gCurrentDb().OpenRecordset(QStringLiteral("Select count(*) From [酒店宾馆]"), 1, 3)->Fields(0).toInt(), 0);
    }

private:
    std::unique_ptr<TempDatabase> mDb;
};

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
