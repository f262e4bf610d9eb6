// The real dialogs: the print preview and the print dialog its print button opens, the choice
// among items and the program's own dialogs carry the banner in their titles, as the program's
// other boxes do. Every dialog is closed from a timer.
#include "base/banner.h"
#include "base/seams.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QInputDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A dialog is wide enough for the window frame to show its whole title beside the frame's
// buttons (three of them, about 30 pixels each).
constexpr int kFrameButtons = 100;

// Runs step once the modal dialog of type T shows; false when none showed in time.
template <typename T>
void whenShown(const std::function<void(T*)>& step)
{
    auto* poll = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(20000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step, deadline] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            step(dialog);
        } else if (deadline->hasExpired()) {
            poll->deleteLater();
            // Nothing blocks the test: whatever shows instead is closed.
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    poll->start(20);
}

} // namespace

class tst_seams : public QObject {
    Q_OBJECT

private slots:
    void printPreviewAndItsPrintDialogCarryTheBanner()
    {
        QString previewTitle;
        QString printTitle;
        int pagesPainted = 0;
        whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
            previewTitle = preview->windowTitle();
            // The preview's print button, as the user presses it.
            QAction* print = nullptr;
            const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            for (QAction* action : preview->findChildren<QAction*>()) {
                if (action->text() == text)
                    print = action;
            }
            QPointer<QPrintPreviewDialog> guard(preview);
            whenShown<QPrintDialog>([&printTitle](QPrintDialog* dialog) {
                printTitle = dialog->windowTitle();
                dialog->reject();
            });
            if (print)
                print->trigger();
            if (guard)
                guard->reject();
        });
        dialogs().printPreview(QStringLiteral("打印预览 - 酒店宾馆"), QStringLiteral("酒店宾馆"),
                               QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()),
                               [&pagesPainted](QPagedPaintDevice& device) {
                                   QPainter painter(&device);
                                   painter.drawText(100, 100, QStringLiteral("第一页"));
                                   ++pagesPainted;
                               });
        QVERIFY(pagesPainted > 0);
        QCOMPARE(previewTitle, QStringLiteral("打印预览 - 酒店宾馆-") + AppBanner());
        // Qt's own title for the dialog ("打印" in Chinese), then the banner.
        const QString printOwn = QCoreApplication::translate("QPrintDialog", "Print");
        QCOMPARE(printTitle, printOwn + QLatin1Char('-') + AppBanner());
    }

    // The category prompts and the program's own dialogs (the map print's choices, the
    // import) are titled with the banner too; the choice gives the index picked, -1 cancelled.
    void choiceCarriesTheBannerAndGivesTheIndex_data()
    {
        QTest::addColumn<bool>("picked");
        QTest::newRow("picked") << true;
        QTest::newRow("cancelled") << false;
    }
    void choiceCarriesTheBannerAndGivesTheIndex()
    {
        QFETCH(bool, picked);
        const QStringList items{QStringLiteral("酒店宾馆"), QStringLiteral("企业工厂"), QStringLiteral("行政区")};
        QString title;
        QString label;
        int width = 0;
        int titleWidth = 0;
        whenShown<QInputDialog>([&](QInputDialog* dialog) {
            title = dialog->windowTitle();
            label = dialog->labelText();
            width = dialog->width();
            titleWidth = dialog->fontMetrics().horizontalAdvance(title);
            if (picked) {
                dialog->setTextValue(items.at(2));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        const int chosen = dialogs().chooseItem(QStringLiteral("打印哪个类别："), QStringLiteral("打印表格"), items);
        QCOMPARE(title, QStringLiteral("打印表格-") + AppBanner());
        QCOMPARE(label, QStringLiteral("打印哪个类别："));
        QCOMPARE(chosen, picked ? 2 : -1);
        QVERIFY2(width >= titleWidth + kFrameButtons, qPrintable(QStringLiteral("%1 %2").arg(width).arg(titleWidth)));
    }

    void programsOwnDialogCarriesTheBanner()
    {
        QDialog choices;
        choices.setWindowTitle(QStringLiteral("打印地图"));
        QString title;
        int width = 0;
        whenShown<QDialog>([&](QDialog* dialog) {
            title = dialog->windowTitle();
            width = dialog->width();
            dialog->accept();
        });
        QCOMPARE(dialogs().runDialog(choices), int(QDialog::Accepted));
        QCOMPARE(title, QStringLiteral("打印地图-") + AppBanner());
        QVERIFY2(width >= choices.fontMetrics().horizontalAdvance(title) + kFrameButtons, qPrintable(QString::number(width)));
    }
};

QTEST_MAIN(tst_seams)
#include "tst_seams.moc"
