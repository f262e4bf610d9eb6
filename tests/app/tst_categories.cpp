// Every category of the catalogue is complete in every layer: its template place on the board,
// its record form's layout, its picture, its table in the schema and its entry in the menu.
#include "app/frmmain.h"
#include "base/artwork.h"
#include "board/board.h"
#include "records/formdata.h"
#include "seamdoubles.h"
#include "store/catalogue.h"
#include "store/schema.h"
#include "tempdatabase.h"

#include <QAction>
#include <QFile>
#include <QTest>

#include <memory>

class tst_categories : public QObject {
    Q_OBJECT

private slots:
    void everyCategoryIsComplete_data()
    {
        QTest::addColumn<int>("position");
        for (const Category& category : Catalogue())
            QTest::newRow(qPrintable(category.arrayName)) << category.position;
    }

    void everyCategoryIsComplete()
    {
        QFETCH(int, position);
        const Category& category = Catalogue().at(size_t(position));
        QCOMPARE(category.position, position);

        // The board: a template place inside the map.
        const TemplatePlace& place = TemplatePlaces().at(size_t(position));
        QVERIFY(place.left > 0 && place.top > 0);

        // The record form: it reads the category's table, binds 编号 first and the name
        // column somewhere, and lays out a box for every column.
        const FormData& form = RecordFormData(position);
        QVERIFY2(form.recordSource.contains(category.displayName), qPrintable(form.recordSource));
        QCOMPARE(form.fieldColumns.value(0), QStringLiteral("编号"));
        QVERIFY(form.fieldColumns.contains(category.nameColumn));
        QCOMPARE(form.fieldTops.size(), form.fieldColumns.size());
        QVERIFY(form.clientWidth > 0 && form.clientHeight > 0 && form.gridHeight > 0);
        QVERIFY(!form.deletePrompt.isEmpty());

        // Its picture is its own, not the plain one an unknown name gets.
        QVERIFY(QFile::exists(QStringLiteral(":/icon_%1.svg").arg(category.arrayName)));
        QVERIFY(CategoryIcon(category.arrayName).toImage() != CategoryIcon(QString()).toImage());

        // The schema makes its table with its name column.
        const QString schema = SchemaSql();
        const qsizetype table = schema.indexOf(QStringLiteral("CREATE TABLE [") + category.displayName + "]");
        QVERIFY(table >= 0);
        const QString columns = schema.mid(table, schema.indexOf("CREATE TABLE", table + 1) - table);
        QVERIFY2(columns.contains(category.nameColumn), qPrintable(columns));

        // The main window's menu has its entry, captioned with its name.
        TempDatabase folder(TempDatabase::Start::WithoutDatabase);
        InstalledDoubles doubles;
        frmMain window;
        auto* entry = window.findChild<QAction*>(category.menuEntry);
        QVERIFY2(entry, qPrintable(category.menuEntry));
        QVERIFY(entry->text().contains(category.displayName));
    }
};

QTEST_MAIN(tst_categories)
#include "tst_categories.moc"
