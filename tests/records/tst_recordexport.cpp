// A record form's export and printing of the rows it shows: only those its filter lets
// through, in the form's order, each with its building's map position, rows not yet written
// left out; printed (through the preview seam) and as PDF a table whose text is text. The
// entries sit in the form's context menu.
#include "recordsfixture.h"

#include "records/recordexport.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include "store/datacontrol.h"

#include <QAction>
#include <QProcess>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <algorithm>

namespace {

QAction* entry(const RecordForm& form, const char* name)
{
    for (QAction* action : form.actions()) {
        if (action->objectName() == QLatin1String(name))
            return action;
    }
    return nullptr;
}

// The text of a PDF file as pdftotext reads it, its table's rows on lines of their own.
QString pdfText(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return QString();
    return QString::fromUtf8(reader.readAllStandardOutput());
}

} // namespace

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
        QVERIFY(entry(*form, "mnuExportShown"));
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

    // The form shows its rows in another order than the keys': the export keeps the form's
    // order and gives each record its icon's place, empty for one without an icon.
    void inTheFormsOrderWithPlaces()
    {
        const Category& hotels = RecordsFixture::category(0);
        mFixture->placeIcons(hotels, {"锦江饭店", "和平饭店"});
        RecordsFixture::addRecord(hotels, QStringLiteral("无图标饭店"));
        RecordForm* form = mFixture->openFromMenu(hotels);
        QVERIFY(form);
        form->dataControl()->setRecordSource(form->dataControl()->RecordSource() + QStringLiteral(" order by 名称 desc"));
        form->dataControl()->Refresh();
        QCOMPARE(form->recordset()->RecordCount(), 3);

        const QString path = mFolder.filePath(QStringLiteral("酒店.csv"));
        ExportShownRecords(*form, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QVERIFY2(lines.value(0).endsWith(QStringLiteral(",Left,Top")), qPrintable(lines.value(0)));
        // 锦江 > 无图标 > 和平 in the order of their code points, descending.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("1,锦江饭店,")) && lines.at(1).endsWith(QStringLiteral(",3000,1000")),
                 qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("3,无图标饭店,")) && lines.at(2).endsWith(QStringLiteral(",,")),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("2,和平饭店,")) && lines.at(3).endsWith(QStringLiteral(",3000,1600")),
                 qPrintable(lines.at(3)));
    }

    // Printed through the preview (the print dialog's PDF printer writes what it shows) and
    // written as PDF: a table of the shown rows, header first, its Chinese text as text.
    void printedAndAsPdfATableOfTheShownRows_data()
    {
        QTest::addColumn<bool>("printed");
        QTest::newRow("printed") << true;
        QTest::newRow("as PDF") << false;
    }
    void printedAndAsPdfATableOfTheShownRows()
    {
        QFETCH(bool, printed);
        const Category& hotels = RecordsFixture::category(0);
        mFixture->placeIcons(hotels, {"锦江饭店", "和平饭店", "锦江之星"});
        RecordForm* form = mFixture->openFromMenu(hotels);
        QVERIFY(form);
        form->recordset()->setFilter(QStringLiteral("%1 LIKE '锦江*'").arg(hotels.nameColumn));
        const QString path = mFolder.filePath(QStringLiteral("酒店.pdf"));
        QFile::remove(path);
        if (printed) {
            QAction* print = entry(*form, "mnuPrintShown");
            QVERIFY(print);
            QCOMPARE(print->shortcut(), QKeySequence(QKeySequence::Print));
            print->trigger();
            QCOMPARE(mFixture->dialogs.previews.size(), size_t(1));
            QCOMPARE(mFixture->dialogs.previews.front().title, QStringLiteral("打印预览 - 酒店宾馆"));
            QCOMPARE(mFixture->dialogs.previews.front().layout.orientation(), QPageLayout::Landscape);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mFixture->dialogs.previews.front().pdf);
        } else {
            ExportShownRecords(*form, path);
        }
        QVERIFY(mFixture->dialogs.messages.isEmpty());
        const QString text = pdfText(path);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) read nothing");
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
        QCOMPARE(lines.value(0).trimmed(), QStringLiteral("酒店宾馆"));
        const QStringList header = lines.value(1).simplified().split(QLatin1Char(' '));
        QCOMPARE(header.first(), QStringLiteral("编号"));
        QVERIFY2(header.contains(QStringLiteral("名称")) && header.endsWith(QStringLiteral("Top")), qPrintable(lines.value(1)));
        QCOMPARE(lines.value(2).simplified(), QStringLiteral("1 锦江饭店 3000 1000"));
        QCOMPARE(lines.value(3).simplified(), QStringLiteral("3 锦江之星 3000 2200"));
        QVERIFY2(!text.contains(QStringLiteral("和平饭店")), qPrintable(text));
    }

    // A PDF that cannot be written is said, not taken for done.
    void unwritablePdfIsRefused()
    {
        const Category& hotels = RecordsFixture::category(0);
        RecordsFixture::addRecord(hotels, QStringLiteral("锦江饭店"));
        RecordForm* form = mFixture->openFromMenu(hotels);
        QVERIFY(form);
        QVERIFY_THROWS_EXCEPTION(StoreError, ExportShownRecords(*form, mFolder.filePath(QStringLiteral("无此文件夹/酒店.pdf"))));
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
