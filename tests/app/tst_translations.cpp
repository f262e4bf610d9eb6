// Qt's own texts in Chinese: the message boxes' buttons, the prompt's buttons and a text box's
// context menu, whatever the system locale.
#include "app/translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Separators are skipped because they carry no text to check. Each text is cut at its first tab,
// since a menu may put the shortcut behind one: "复制(&C)\tCtrl+C" becomes "复制(&C)".
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

} // namespace

// The translations are installed once, before the other slots build their widgets, so the buttons
// and menu entries below are made with the Chinese texts already in place.
class tst_Translations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A system that speaks English: the program's texts are Chinese all the same.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A failure here keeps QTest from running the other slots.
        QVERIFY(InstallQtTranslations());
    }

    void messageBoxButtons()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    }

    void promptButtons()
    {
        QInputDialog prompt;
        prompt.setLabelText(QStringLiteral("路径"));
        // QInputDialog builds its layout, button box included, late; without show() the
        // findChild() below would come back empty.
        prompt.show();
        auto* buttons = prompt.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }

    void textBoxContextMenu()
    {
        QLineEdit box(QStringLiteral("酒店"));
        // The caller owns the menu. Declared after the box, it is destroyed before it.
        std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        const QStringList texts = actionTexts(*menu);
        QVERIFY2(!texts.isEmpty(), "no menu");
        for (const QString& text : texts) {
            // One character from U+4E00 up, where the common Chinese characters begin, is enough:
            // "复制(&C)" passes despite its Latin letters, "&Copy" fails.
            const bool chinese = std::any_of(text.begin(), text.end(),
                                             [](QChar c) { return c.unicode() >= 0x4e00; });
            QVERIFY2(chinese, qPrintable(texts.join(QLatin1Char('|'))));
        }
        QVERIFY2(texts.contains(QStringLiteral("复制(&C)")), qPrintable(texts.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(tst_Translations)
#include "tst_translations.moc"
