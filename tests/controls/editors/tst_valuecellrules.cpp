/*
 * Checks the rules behind the value cells as plain functions, without a widget or an event loop.
 * Each test reads its rows from the matching _data function and makes one or two calls. The tests
 * cover the stages of an edit: whether a change to the text is allowed, which number the finished
 * text gives, whether that number is written, and which cell comes next. Most rules depend on the
 * Kind given to the constructor, while editsCell and timeWrites are static and go by event type.
 * The stages differ in strictness, so a value may pass one and fail the next.
 */
#include "controls/editors/ValueCellRules.h"

#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

using Kind = ValueCellRules::Kind;
using Step = ValueCellRules::Step;
using Write = ValueCellRules::Write;
using Event = ValueCellRules::Event;

// The data columns carry these types, and QTest stores and fetches column values through Qt's
// metatype system.
Q_DECLARE_METATYPE(ValueCellRules::Kind)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestValueCellRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row, so the results do not depend on the machine's locale. The C
    // locale uses a decimal point, which makes the comma in the tax rows a case of its own.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Each row replaces `length` characters of `text` from `start` with `replacement`. For
    // example, "00" with 0, 2 and "9" becomes "9" and is allowed, while "99" with 2, 0 and "9"
    // would become "999" and is refused.
    void typing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("first digit over the selected text") << Kind::Time << u"00"_s << 0 << 2 << u"9"_s << true;
        QTest::newRow("second digit") << Kind::Time << u"9"_s << 1 << 0 << u"9"_s << true;
        QTest::newRow("third digit refused") << Kind::Time << u"99"_s << 2 << 0 << u"9"_s << false;
        QTest::newRow("three-digit hours overtyped") << Kind::Time << u"120"_s << 0 << 3 << u"5"_s << true;
        // Hours of three digits can already be in the cell, so a change that shortens them must
        // pass: "120" becomes "12".
        QTest::newRow("three-digit hours, one digit deleted") << Kind::Time << u"120"_s << 2 << 1 << QString() << true;
        QTest::newRow("letter refused") << Kind::Time << u"00"_s << 0 << 2 << u"a"_s << false;
        // Two characters would fit, so it is the colon that gets this refused.
        QTest::newRow("pasted colon refused") << Kind::Time << u"00"_s << 0 << 2 << u"1:"_s << false;
        // allowsChange is not told which cell is edited, so "60" passes here. The minute limit
        // applies later, in acceptedValue, which refuses 60 for cell 1.
        QTest::newRow("minutes above the limit typed") << Kind::Time << u"6"_s << 1 << 0 << u"0"_s << true;
        QTest::newRow("everything deleted") << Kind::Time << u"45"_s << 0 << 2 << QString() << true;
        QTest::newRow("tax: any characters") << Kind::Tax << u"0.000"_s << 0 << 5 << u"12,5%"_s << true;
        QTest::newRow("tax: change past the sixth character") << Kind::Tax << u"100.0000"_s << 6 << 0 << u"1"_s << false;
        // The result would be just "1", yet the change is refused because the replaced range
        // covers eight characters.
        QTest::newRow("tax: too long a range") << Kind::Tax << u"100.00000"_s << 0 << 8 << u"1"_s << false;
        QTest::newRow("markup: a range of seven") << Kind::Markup << u"250.000"_s << 0 << 7 << u"3"_s << true;
    }
    void typing()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(bool, allowed);
        QCOMPARE(ValueCellRules(kind).allowsChange(text, start, length, replacement), allowed);
    }

    // An empty optional means the cell keeps its current value, whether the text is unchanged, out
    // of range or not a number. Only a usable number that differs from `current` is returned.
    void accepting_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("current");
        QTest::addColumn<std::optional<double>>("accepted");
        QTest::newRow("hours") << Kind::Time << 0 << u"99"_s << 2.0 << std::optional<double>(99);
        // The comparison is between numbers, not texts: "02" is read as 2, which equals the
        // current 2.0.
        QTest::newRow("unchanged hours") << Kind::Time << 0 << u"02"_s << 2.0 << std::optional<double>();
        QTest::newRow("minutes at the limit") << Kind::Time << 1 << u"59"_s << 0.0 << std::optional<double>(59);
        QTest::newRow("minutes above the limit") << Kind::Time << 1 << u"60"_s << 15.0 << std::optional<double>();
        // Empty text counts as 0 rather than as invalid, and since 0 differs from the current 4 it
        // is accepted.
        QTest::newRow("empty hours are zero") << Kind::Time << 0 << QString() << 4.0 << std::optional<double>(0);
        QTest::newRow("tax with a comma") << Kind::Tax << 0 << u"12,5"_s << 0.0 << std::optional<double>(12.5);
        QTest::newRow("tax above 100") << Kind::Tax << 1 << u"101"_s << 0.0 << std::optional<double>();
        QTest::newRow("tax not a number") << Kind::Tax << 0 << u"abc"_s << 0.0 << std::optional<double>();
        // Accepted for the cell but not for storage: the writing test expects writes(-3.0) to be
        // false for tax.
        QTest::newRow("negative tax is shown") << Kind::Tax << 0 << u"-3"_s << 0.0 << std::optional<double>(-3);
        QTest::newRow("unchanged tax") << Kind::Tax << 0 << u"7.250"_s << 7.25 << std::optional<double>();
        QTest::newRow("markup has no limit") << Kind::Markup << 0 << u"750"_s << 0.0 << std::optional<double>(750);
        QTest::newRow("markup refuses infinity") << Kind::Markup << 0 << u"inf"_s << 0.0 << std::optional<double>();
        // 1e999 is beyond the range of a double, so it must be refused just as a typed "inf" is,
        // even though markup has no upper limit.
        QTest::newRow("markup refuses an overflowing number") << Kind::Markup << 0 << u"1e999"_s << 0.0 << std::optional<double>();
        QTest::newRow("markup refuses nan") << Kind::Markup << 0 << u"nan"_s << 0.0 << std::optional<double>();
        QTest::newRow("discount above 100") << Kind::Discount << 0 << u"100.5"_s << 0.0 << std::optional<double>();
    }
    void accepting()
    {
        QFETCH(Kind, kind);
        QFETCH(int, cell);
        QFETCH(QString, text);
        QFETCH(double, current);
        QFETCH(std::optional<double>, accepted);
        QCOMPARE(ValueCellRules(kind).acceptedValue(cell, text, current), accepted);
    }

    // This is a separate check from acceptedValue, with its own limits: a discount is accepted
    // only up to 100, whereas the bound tested here lies beyond 999.99.
    void writing_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("written");
        QTest::newRow("negative tax") << Kind::Tax << -3.0 << false;
        QTest::newRow("tax") << Kind::Tax << 8.5 << true;
        QTest::newRow("discount beyond 999.99") << Kind::Discount << 1000.0 << false;
        QTest::newRow("large markup") << Kind::Markup << 900.0 << true;
        QTest::newRow("infinite markup") << Kind::Markup << qInf() << false;
        // NaN compares false with every number, so a check that only rejects values below or above
        // a limit would let it through.
        QTest::newRow("nan tax") << Kind::Tax << qQNaN() << false;
    }
    void writing()
    {
        QFETCH(Kind, kind);
        QFETCH(double, value);
        QFETCH(bool, written);
        QCOMPARE(ValueCellRules(kind).writes(value), written);
    }

    // `next` is the cell to edit and is -1 for every step other than EditCell. The kinds differ at
    // the edges: Backtab in the first time cell goes to the minutes, but in the first tax cell it
    // ends the selection.
    void movement_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("cell");
        QTest::addColumn<std::optional<int>>("movement");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("next");
        // An edit that ended with some other movement (0) is not the same as one with no movement
        // at all: for tax the first deselects the cell and the second does nothing.
        const std::optional<int> tab = 17, backtab = 18, ret = 16, other = 0, none;
        QTest::newRow("time: Tab in hours") << Kind::Time << 0 << tab << int(Step::EditCell) << 1;
        QTest::newRow("time: Tab in minutes") << Kind::Time << 1 << tab << int(Step::NextKeyView) << -1;
        QTest::newRow("time: Backtab in hours edits minutes") << Kind::Time << 0 << backtab << int(Step::EditCell) << 1;
        QTest::newRow("time: Backtab in minutes") << Kind::Time << 1 << backtab << int(Step::EditCell) << 0;
        QTest::newRow("time: Return") << Kind::Time << 0 << ret << int(Step::SendAction) << -1;
        QTest::newRow("time: other keeps the cell") << Kind::Time << 1 << other << int(Step::Nothing) << -1;
        QTest::newRow("time: no movement") << Kind::Time << 1 << none << int(Step::Nothing) << -1;
        QTest::newRow("tax: Tab in tax 1") << Kind::Tax << 0 << tab << int(Step::EditCell) << 1;
        QTest::newRow("tax: Tab in tax 2") << Kind::Tax << 1 << tab << int(Step::NextKeyView) << -1;
        QTest::newRow("tax: Backtab in tax 1 ends the selection") << Kind::Tax << 0 << backtab << int(Step::SelectNone) << -1;
        QTest::newRow("tax: Backtab in tax 2") << Kind::Tax << 1 << backtab << int(Step::EditCell) << 0;
        QTest::newRow("tax: other deselects") << Kind::Tax << 0 << other << int(Step::SelectNone) << -1;
        QTest::newRow("tax: no movement") << Kind::Tax << 0 << none << int(Step::Nothing) << -1;
        // With a single cell, Tab clears the selection here; it does not ask for the next key view
        // as the last time and tax cells do.
        QTest::newRow("markup: Tab in its only cell") << Kind::Markup << 0 << tab << int(Step::SelectNone) << -1;
        QTest::newRow("discount: Return") << Kind::Discount << 0 << ret << int(Step::SendAction) << -1;
    }
    void movement()
    {
        QFETCH(Kind, kind);
        QFETCH(int, cell);
        QFETCH(std::optional<int>, movement);
        QFETCH(int, action);
        QFETCH(int, next);
        const Step step = ValueCellRules(kind).afterMovement(cell, movement);
        // The column holds the action as an int, so the enum value is converted before the
        // comparison.
        QCOMPARE(int(step.action), action);
        QCOMPARE(step.cell, next);
    }

    // Cell 0 is the hours cell and cell 1 the minutes cell. Types 2 and 3 open only cell 0, types
    // 1 and 4 open neither, and with no event both stay editable.
    void editableCells_data()
    {
        QTest::addColumn<std::optional<int>>("type");
        QTest::addColumn<bool>("hours");
        QTest::addColumn<bool>("minutes");
        QTest::newRow("no event") << std::optional<int>() << true << true;
        QTest::newRow("timed") << std::optional<int>(0) << true << true;
        QTest::newRow("flat rate") << std::optional<int>(1) << false << false;
        QTest::newRow("quantity") << std::optional<int>(2) << true << false;
        QTest::newRow("payment") << std::optional<int>(3) << true << false;
        QTest::newRow("kind 4") << std::optional<int>(4) << false << false;
    }
    void editableCells()
    {
        QFETCH(std::optional<int>, type);
        QFETCH(bool, hours);
        QFETCH(bool, minutes);
        QCOMPARE(ValueCellRules::editsCell(type, 0), hours);
        QCOMPARE(ValueCellRules::editsCell(type, 1), minutes);
    }

    // The type of the current event decides which selected events are written. Editing hours to 3
    // turns 1:15 into "03:15" and 12:40 into "03:40", because each event keeps its own other half.
    void timeWrites_data()
    {
        QTest::addColumn<int>("currentType");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<Write>>("writes");
        QTest::newRow("hours keep each event's minutes") << 0 << 0 << 3
                                                         << QList<Write>{{u"a"_s, u"g"_s, u"jobEventTime"_s, u"03:15"_s},
                                                                         {u"b"_s, QString(), u"jobEventTime"_s, u"03:40"_s},
                                                                         {u"p"_s, QString(), u"jobEventTime"_s, u"03:00"_s}};
        QTest::newRow("minutes keep each event's hours") << 0 << 1 << 5
                                                         << QList<Write>{{u"a"_s, u"g"_s, u"jobEventTime"_s, u"01:05"_s},
                                                                         {u"b"_s, QString(), u"jobEventTime"_s, u"12:05"_s},
                                                                         {u"p"_s, QString(), u"jobEventTime"_s, u"00:05"_s}};
        // With a quantity as the current event, the number itself is written, not a time text, and
        // the timed events in the selection are left alone.
        QTest::newRow("a quantity edit sets quantities only")
            << 2 << 0 << 7 << QList<Write>{{u"q"_s, QString(), u"quantity"_s, 7}, {u"m"_s, QString(), u"quantity"_s, 7}};
        QTest::newRow("minutes never reach a quantity") << 2 << 1 << 7 << QList<Write>{};
    }
    void timeWrites()
    {
        QFETCH(int, currentType);
        QFETCH(int, cell);
        QFETCH(int, value);
        QFETCH(QList<Write>, writes);
        // Three timed and payment events with their own times, a quantity, a mileage,
        // a flat-rate event and a group.
        const QList<Event> selected = {{u"a"_s, u"g"_s, 0, 1, 15}, {u"q"_s, {}, 2, 4, 0}, {u"b"_s, {}, 0, 12, 40}, {u"f"_s, {}, 1, 0, 0},
                                       {u"p"_s, {}, 3, 0, 0},      {u"m"_s, {}, 6, 9, 0}, {u"g"_s, {}, 5, 0, 0}};
        // The writes are expected in the order of the selection. The flat-rate event "f" and the
        // group "g" appear in no expected list, so a mixed selection must pass over them.
        QCOMPARE(ValueCellRules::timeWrites(currentType, cell, value, selected), writes);
    }

    // Hours are padded to two digits but not cut at two, so 7 gives "07" and 120 stays "120". Tax
    // has three decimals, and a text in that form reads back as unchanged, as "7.250" does against
    // 7.25 in the accepting test.
    void cellText_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours") << Kind::Time << 7.0 << u"07"_s;
        QTest::newRow("three-digit hours") << Kind::Time << 120.0 << u"120"_s;
        QTest::newRow("tax") << Kind::Tax << 8.25 << u"8.250"_s;
    }
    void cellText()
    {
        QFETCH(Kind, kind);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ValueCellRules(kind).cellText(value), text);
    }
};

// The rules need no widgets, so a QCoreApplication is enough and the test can run without a
// display.
QTEST_GUILESS_MAIN(TestValueCellRules)
#include "tst_valuecellrules.moc"
