// A record form's export of the rows it shows: only those its filter lets through (in key
// order), rows not yet written left out; the entry sits in the form's context menu.
#include "recordsfixture.h"

#include "records/recordexport.h"
#include "store/recordset.h"

#include <QAction>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <algorithm>

class TestRecordExport : public QObject {
    Q_OBJECT
private slots:
    void init() { mFixture = std::make_unique<RecordsFixture>(); }
    void cleanup() { mFixture.reset(); }

    void writesTheShownRows_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("all") << QString() << QStringList{"锦江饭店", "和平饭店", "锦江之星"};
        QTest::newRow("filtered") << "锦江*" << QStringList{"锦江饭店", "锦江之星"};
        QTest::newRow("none") << "无此*" << QStringList{};
    }
    void writesTheShownRows()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        const Category& hotels = RecordsFixture::category(0);
        for (const char* name : {"锦江饭店", "和平饭店", "锦江之星"})
            RecordsFixture::addRecord(hotels, QString::fromUtf8(name));
        RecordForm* form = mFixture->openFromMenu(hotels);
        QVERIFY(form);
        const auto actions = form->actions();
        QVERIFY(std::any_of(actions.begin(), actions.end(), [](const QAction* a) {
            return a->objectName() == QLatin1String("mnuExportShown");
        }));
        Recordset* records = form->recordset();
        QVERIFY(records);
        if (!pattern.isEmpty())
            records->setFilter(QStringLiteral("%1 LIKE '%2'").arg(hotels.nameColumn, pattern));
        QCOMPARE(ShownRecordKeys(*records).size(), qsizetype(names.size()));

        const QString path = mFolder.filePath(QStringLiteral("酒店.csv"));
        ExportShownRecords(*form, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), names.size() + 1); // the header, then one line per shown row
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(lines.at(i + 1).contains(names.at(i)), qPrintable(lines.at(i + 1)));
    }

    // A row added on the form but not written yet has no 编号: it is not in the export.
    void unwrittenRowLeftOut()
    {
        const Category& hotels = RecordsFixture::category(0);
        const qlonglong key = RecordsFixture::addRecord(hotels, QStringLiteral("锦江饭店"));
        RecordForm* form = mFixture->openFromMenu(hotels);
        QVERIFY(form);
        Recordset* records = form->recordset();
        records->AddNew();
        records->setField(hotels.nameColumn, QStringLiteral("新店"));
        QCOMPARE(records->RecordCount(), 2);
        QCOMPARE(ShownRecordKeys(*records), QVector<qlonglong>{key});
        records->CancelUpdate();
    }

private:
    std::unique_ptr<RecordsFixture> mFixture;
    QTemporaryDir mFolder;
};

QTEST_MAIN(TestRecordExport)
#include "tst_recordexport.moc"
