// The rules that turn Access values into the new database's values: dates to text, numbers
// to text and back, currency and decimals exact or kept aside, keys, and values a numeric
// column cannot take going to the side column.
#include "store/access/accessvalue.h"

#include <QTest>
#include <cmath>
#include <limits>

// QTest::addColumn and QFETCH carry table cells through Qt's meta-type system, so these three
// types must be declared to it before a data table can hold them.
Q_DECLARE_METATYPE(AccessType)
Q_DECLARE_METATYPE(TargetKind)
Q_DECLARE_METATYPE(ValueChange)

class tst_accessvalue : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the slots through moc and pairs them by name: dates_data() fills the table,
    // then dates() runs once per row. stored_data() and stored() work the same way, so renaming
    // one of a pair breaks the link.
    void dates_data();
    void dates();
    void stored_data();
    void stored();
    void shortestTextReadsBack();
};

// Days count from 1899-12-30, with the fraction as time of day. An empty text is the expected
// answer for input that has no date in range.
void tst_accessvalue::dates_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << "1899-12-30";
    QTest::newRow("a date") << 29932.0 << "1981-12-12";
    // Two whole days after 1899-12-30 is 1900-01-01, and the half day is noon. A whole number of
    // days gives the date alone, with no time part.
    QTest::newRow("noon") << 2.5 << "1900-01-01 12:00:00";
    // The sign applies to the whole days only: -1 gives 1899-12-29, then .25 counts forward to
    // 06:00. Plain addition of -1.25 would give 18:00 on the 28th.
    QTest::newRow("before the epoch, time still forward") << -1.25 << "1899-12-29 06:00:00";
    QTest::newRow("milliseconds") << 29932.0 + 1.5 / 86400.0 << "1981-12-12 00:00:01.500";
    // 86399.9999 seconds rounds to 86400.000 at millisecond precision, so the day must carry over
    // and the time part disappear, not show as 24:00:00.
    QTest::newRow("rounds up to midnight") << 29932.0 + 86399.9999 / 86400.0 << "1981-12-13";
    QTest::newRow("first day Access takes") << -657434.0 << "0100-01-01";
    QTest::newRow("last day Access takes") << 2958465.5 << "9999-12-31 12:00:00";
    QTest::newRow("after it") << 2958466.0 << "";
    QTest::newRow("before it") << -657435.0 << "";
    QTest::newRow("not a number") << std::nan("") << "";
}

void tst_accessvalue::dates()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(AccessDateText(days), text);
}

// Each row gives a value, its Access type and the target column's kind, then what should be
// stored, what should go aside and which change is reported.
void tst_accessvalue::stored_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<AccessType>("type");
    QTest::addColumn<TargetKind>("kind");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("aside");
    QTest::addColumn<ValueChange>("change");
    using T = AccessType;
    using K = TargetKind;
    using C = ValueChange;
    // An invalid QVariant stands for null as input, and for nothing stored or nothing set aside as
    // output.
    const QVariant none;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("null") << none << T::Text << K::Text << none << none << C::None;
    // A null key leaves the stored value null but reports KeyAssigned, unlike a null in a text
    // column, which reports no change.
    QTest::newRow("null key is numbered") << none << T::Long << K::Key << none << none << C::KeyAssigned;
    QTest::newRow("text") << QVariant("第二行\n") << T::Memo << K::Text << QVariant("第二行\n") << none << C::None;
    QTest::newRow("empty text stays empty") << QVariant("") << T::Text << K::Text << QVariant("") << none << C::None;
    QTest::newRow("long key") << QVariant(qlonglong(7)) << T::Long << K::Key << QVariant(qlonglong(7)) << none << C::None;
    QTest::newRow("text key") << QVariant(" 12 ") << T::Text << K::Key << QVariant(qlonglong(12)) << none << C::TextToNumber;
    // 2.5 cannot be a whole-number key, so the key is left null and the original goes aside, still
    // as a double. The word key below follows the same rule.
    QTest::newRow("fraction key") << QVariant(2.5) << T::Double << K::Key << none << QVariant(2.5) << C::KeyAssigned;
    QTest::newRow("word key") << QVariant("甲") << T::Text << K::Key << none << QVariant("甲") << C::KeyAssigned;
    QTest::newRow("double to text") << QVariant(6617.4) << T::Double << K::Text << QVariant("6617.4") << none << C::NumberToText;
    QTest::newRow("long to text") << QVariant(qlonglong(-5)) << T::Long << K::Text << QVariant("-5") << none << C::NumberToText;
    // Currency arrives as an integer count of ten-thousandths. These 18 digits do not fit a
    // double, so the text has to come from the integer itself.
    QTest::newRow("currency to text, exact") << QVariant(qlonglong(-123456789012345678)) << T::Currency << K::Text
                                             << QVariant("-12345678901234.5678") << none << C::NumberToText;
    QTest::newRow("date to text") << QVariant(29932.0) << T::DateTime << K::Text << QVariant("1981-12-12") << none << C::DateToText;
    // An AsIs column can hold text, so the unusable day count stays in the value as number text
    // and nothing goes aside.
    QTest::newRow("date out of range") << QVariant(1e9) << T::DateTime << K::AsIs << QVariant("1e+09") << none << C::DateOutOfRange;
    QTest::newRow("yes to text") << QVariant(true) << T::Boolean << K::Text << QVariant("1") << none << C::YesNoToNumber;
    // Widening 0.1f directly would give about 0.10000000149. The expected result is the double
    // 0.1, the number a user sees.
    QTest::newRow("single as shown") << QVariant(0.1f) << T::Single << K::Number << QVariant(0.1) << none << C::None;
    QTest::newRow("double stays") << QVariant(1.0 / 3) << T::Double << K::Number << QVariant(1.0 / 3) << none << C::None;
    QTest::newRow("text number") << QVariant(" 300 ") << T::Text << K::Number << QVariant(qlonglong(300)) << none << C::TextToNumber;
    QTest::newRow("text decimal") << QVariant("12.5") << T::Text << K::Number << QVariant(12.5) << none << C::TextToNumber;
    // Blank text becomes null with nothing kept aside, while text with words in it, as in the next
    // row, is preserved there.
    QTest::newRow("blank text") << QVariant("  ") << T::Text << K::Number << none << none << C::BlankToNull;
    QTest::newRow("words aside") << QVariant("约300人") << T::Text << K::Number << none << QVariant("约300人") << C::MovedAside;
    QTest::newRow("date aside") << QVariant(29932.0) << T::DateTime << K::Number << none << QVariant("1981-12-12") << C::MovedAside;
    QTest::newRow("NaN aside") << QVariant(nan) << T::Double << K::Number << none << QVariant("NaN") << C::MovedAside;
    QTest::newRow("NaN as text") << QVariant(nan) << T::Double << K::AsIs << QVariant("NaN") << none << C::NotANumber;
    QTest::newRow("bytes aside") << QVariant(QByteArray("\x01\x02", 2)) << T::OleObject << K::Number << none
                                 << QVariant(QByteArray("\x01\x02", 2)) << C::MovedAside;
    // The length is passed explicitly because the first byte is zero; without it the array would
    // be built empty.
    QTest::newRow("bytes as they are") << QVariant(QByteArray("\x00\xff", 2)) << T::Binary << K::AsIs
                                       << QVariant(QByteArray("\x00\xff", 2)) << none << C::None;
    // Yes is stored as 1, not as the -1 that Access uses for true.
    QTest::newRow("yes to number") << QVariant(true) << T::Boolean << K::AsIs << QVariant(qlonglong(1)) << none << C::YesNoToNumber;
    QTest::newRow("currency exact") << QVariant(qlonglong(35000)) << T::Currency << K::AsIs << QVariant(3.5) << none << C::CurrencyToNumber;
    // When a double cannot hold every digit, the column gets the nearest double and the full
    // decimal text goes aside, so both outputs are filled. By contrast, 35000 above is exactly 3.5
    // and needs no second copy.
    QTest::newRow("currency beyond a double") << QVariant(qlonglong(123456789012345678)) << T::Currency << K::Number
                                              << QVariant(12345678901234.5678) << QVariant("12345678901234.5678") << C::Inexact;
    QTest::newRow("decimal exact") << QVariant("12.5000") << T::Decimal << K::Number << QVariant(12.5) << none << C::DecimalToNumber;
    // The text kept aside drops the trailing zero of the input but keeps all the significant
    // digits.
    QTest::newRow("decimal beyond a double") << QVariant("0.12345678901234567890") << T::Decimal << K::AsIs
                                             << QVariant(0.12345678901234567890) << QVariant("0.1234567890123456789") << C::Inexact;
    QTest::newRow("guid text") << QVariant("{0A1B2C3D-0000-0000-0000-000000000001}") << T::ReplicationId << K::AsIs
                               << QVariant("{0A1B2C3D-0000-0000-0000-000000000001}") << none << C::None;
}

void tst_accessvalue::stored()
{
    QFETCH(QVariant, value);
    QFETCH(AccessType, type);
    QFETCH(TargetKind, kind);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, aside);
    QFETCH(ValueChange, change);
    const StoredValue s = StoreValue(value, type, kind);
    // Validity is compared first so that a missing value is reported as such, before type and
    // content are looked at.
    QCOMPARE(s.value.isValid(), stored.isValid());
    if (stored.isValid()) {
        // QVariant equality converts between numeric types, so an integer 1 would equal a double
        // 1.0. Comparing the type ids catches a value stored as the wrong type.
        QCOMPARE(s.value.typeId(), stored.typeId());
        QCOMPARE(s.value, stored);
    }
    QCOMPARE(s.aside, aside);
    QCOMPARE(s.change, change);
}

void tst_accessvalue::shortestTextReadsBack()
{
    for (const double d : {6617.4, 9902.700000000001, 0.1, 1e20, -2.5e-300, 1.0 / 3}) {
        const QString text = ShortestText(d);
        QCOMPARE(text.toDouble(), d);
        // 24 characters is the longest a 17-digit double needs: sign, 17 digits, point, e,
        // exponent sign and three exponent digits.
        QVERIFY2(text.size() <= 24, qPrintable(text));
    }
    // Passed as a float, the value needs only enough digits to identify it among floats, hence 0.1
    // and not the longer digits of its widened double.
    QCOMPARE(ShortestText(0.1f), QString("0.1"));
    QCOMPARE(ShortestText(6617.4), QString("6617.4"));
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_accessvalue)
#include "tst_accessvalue.moc"
