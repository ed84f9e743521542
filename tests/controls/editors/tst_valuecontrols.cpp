/*
 * Drives the time, tax, markup and discount controls with simulated mouse clicks and key presses,
 * and checks the writes they produce. Editing sets up a RecordingEvents with the selection, a
 * control bound to it, and a Pane whose window shows the control. A typical test clicks a cell,
 * types into the control's field editor, ends the edit with Tab, Backtab or Return, and then
 * compares the recorded writes, the cell text and the selected cell, where -1 stands for none.
 */
#include "Gallery.h"
#include "ValueControlRecorders.h"
#include "controls/editors/MarkupControl.h"
#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/TaxControl.h"
#include "controls/editors/WBTimeControl.h"
#include "controls/shared/StopEditing.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using namespace ValueControlRecorders;

// The tax rates are fixed so that the tax tests have a known starting text: tax1 = 7 shows as
// "7.000" in the first cell of a TaxControl.
Event timed(const QString &id, int hours, int minutes)
{
    Event e;
    e.identifier = id;
    e.hours = hours;
    e.minutes = minutes;
    e.tax1 = 7;
    e.tax2 = 0;
    return e;
}

Event ofType(const QString &id, int type, double quantity = 0)
{
    Event e;
    e.identifier = id;
    e.type = type;
    e.quantity = quantity;
    return e;
}

// A window holding the control between two fields, so Tab has somewhere to go.
struct Pane
{
    // Adding the control to the layout makes the window its parent, so the window deletes it and
    // callers pass a fresh control that they don't delete themselves.
    explicit Pane(WBTimeControl *control, bool withNeighbour = true)
        : control(control)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        // A fixed size keeps click positions predictable, such as the one
        // stripSelectsForTheStepper() works out from the width and height.
        control->setFixedSize(120, 34);
        if (withNeighbour) {
            after = new QLineEdit(&window);
            layout->addWidget(after);
        }
        window.show();
        // Keyboard focus needs an active window, so the hasFocus() and Tab checks depend on this
        // activation and the wait after it.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    void click(int cell) { QTest::mouseClick(control, Qt::LeftButton, {}, control->cellRect(cell).center().toPoint()); }
    // Keys go to the field editor and not to the control, so a cell has to be in edit before
    // type() or key() is called.
    void type(const QString &text) { QTest::keyClicks(control->fieldEditor(), text); }
    void key(Qt::Key key) { QTest::keyClick(control->fieldEditor(), key); }

    QWidget window;
    WBTimeControl *control;
    // Stays null when the pane is built without a neighbour; only a test that asked for one may
    // use it.
    QLineEdit *after = nullptr;
};

// A control of the given kind showing the first of the selected events, in a pane.
template<typename Control>
struct Editing
{
    // Members are initialised in the order they are declared: events, then the control that uses
    // them, then the pane that shows the control. Destruction runs the other way, so the window
    // deletes the control while its controller still exists. Keep the declaration order.
    explicit Editing(const QList<Event> &selection, bool withNeighbour = true)
        : control(makeControl(events, selection))
        , pane(control, withNeighbour)
    {
    }
    // The selection must hold at least one event, since first() is taken as the current one. It is
    // stored in the controller before the control is bound to it.
    static Control *makeControl(RecordingEvents &events, const QList<Event> &selection)
    {
        events.selection = selection;
        auto *control = new Control;
        control->setController(&events);
        control->setCurrentEvent(selection.first(), true);
        return control;
    }

    RecordingEvents events;
    Control *control;
    Pane pane;
};

} // namespace

class TestValueControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so decimal text such as
    // "7.000" doesn't depend on the machine's language settings.
    void init() { QLocale::setDefault(QLocale::c()); }

    // Typing hours changes the hours of all three events, while each one keeps its own minutes.
    void typedHoursGoToEverySelectedEvent()
    {
        Editing<WBTimeControl> editing({timed(u"a"_s, 1, 15), timed(u"b"_s, 2, 40), timed(u"c"_s, 0, 5)});
        // The bound names refer to the members of editing and copy nothing, so events.writes is
        // the list the control writes into.
        auto &[events, control, pane] = editing;
        Gallery::grab(*control, u"timecontrol-idle"_s);

        pane.click(0);
        QVERIFY(control->isUsingFieldEditor());
        QCOMPARE(control->selected(), 0);
        Gallery::grab(*control, u"timecontrol-editing"_s);
        // The third 9 is refused, which leaves "99". The old "01" is gone as well, so typing
        // replaces the cell's text.
        pane.type(u"999"_s);
        QCOMPARE(control->fieldEditor()->text(), u"99"_s);
        pane.key(Qt::Key_Tab);
        // One write per event, in selection order, with both parts padded to two digits: 0 hours 5
        // minutes becomes "99:05".
        QCOMPARE(events.writes,
                 (QList<Write>{
                     {u"a"_s, {}, u"jobEventTime"_s, u"99:15"_s}, {u"b"_s, {}, u"jobEventTime"_s, u"99:40"_s}, {u"c"_s, {}, u"jobEventTime"_s, u"99:05"_s}}));
        QCOMPARE(control->cellText(0), u"99"_s);
        // Tab went on to the minutes.
        QCOMPARE(control->selected(), 1);
        QVERIFY(control->isUsingFieldEditor());
        Gallery::grab(*control, u"timecontrol-editing-minutes"_s);
    }

    // 60 is refused as a whole: nothing is written, and both the cell and minute() go back to 15.
    // Tab still leaves the control.
    void minutesAboveTheLimitAreNotWritten()
    {
        Editing<WBTimeControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        pane.click(1);
        pane.type(u"60"_s);
        pane.key(Qt::Key_Tab);
        QVERIFY(events.writes.isEmpty());
        QCOMPARE(control->cellText(1), u"15"_s);
        QCOMPARE(control->minute(), 15);
        // Tab in the minutes went to the next field of the window.
        QVERIFY(pane.after->hasFocus());
        QCOMPARE(control->selected(), -1);
    }

    // Without a neighbour the window has no other field to take the focus, so Tab in cell 1 comes
    // round to cell 0 and opens it for editing.
    void tabInTheMinutesWithNoOtherFieldComesBack()
    {
        Editing<WBTimeControl> editing({timed(u"a"_s, 1, 15)}, false);
        auto &[events, control, pane] = editing;
        pane.click(1);
        pane.key(Qt::Key_Tab);
        QCOMPARE(control->selected(), 0);
        QVERIFY(control->isUsingFieldEditor());
    }

    // A flat rate event (type 1) edits in neither cell; a quantity event (type 2) edits only in
    // the hours cell, which shows its quantity.
    void cellsEditableByEventKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("edits");
        QTest::newRow("flat rate, hours") << 1 << 0 << false;
        QTest::newRow("flat rate, minutes") << 1 << 1 << false;
        QTest::newRow("quantity, hours") << 2 << 0 << true;
        QTest::newRow("quantity, minutes") << 2 << 1 << false;
    }
    void cellsEditableByEventKind()
    {
        QFETCH(int, type);
        QFETCH(int, cell);
        QFETCH(bool, edits);
        // 4.7 tells cutting from rounding, which would show "05".
        Editing<WBTimeControl> editing({ofType(u"e"_s, type, 4.7)});
        auto &[events, control, pane] = editing;
        QCOMPARE(control->cellText(0), u"04"_s); // the quantity, cut to a whole number
        pane.click(cell);
        QCOMPARE(control->isUsingFieldEditor(), edits);
    }

    // In a mixed selection the edit goes only to the quantity event. It is written as the number
    // 12, not as a time string, and the timed event "t" gets no write.
    void quantityEditSetsTheQuantity()
    {
        Editing<WBTimeControl> editing({ofType(u"q"_s, 2, 4), timed(u"t"_s, 3, 30)});
        auto &[events, control, pane] = editing;
        pane.click(0);
        pane.type(u"12"_s);
        pane.key(Qt::Key_Return);
        QCOMPARE(events.writes, (QList<Write>{{u"q"_s, {}, u"quantity"_s, 12}}));
    }

    // Both signals must come exactly once for one Return, even though the editor also closes. The
    // comma is read as a decimal sign: "12,5" is written to tax2 as 12.5 and shown with three
    // decimals.
    void returnSendsTheActionOnce()
    {
        Editing<TaxControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        QSignalSpy action(control, &WBTimeControl::action);
        QSignalSpy ended(control, &WBTimeControl::controlTextDidEndEditing);
        pane.click(1);
        pane.type(u"12,5"_s);
        pane.key(Qt::Key_Return);
        QCOMPARE(action.count(), 1);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(control->selected(), -1);
        QCOMPARE(events.writes, (QList<Write>{{u"a"_s, {}, u"tax2"_s, 12.5}}));
        QCOMPARE(control->cellText(1), u"12.500"_s);
    }

    // 101 and "abc" bring back the old 7.000. A negative number takes another path: -3 stays
    // visible in the cell, but no write goes to the controller.
    void refusedNumbersAreNotWritten_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("above 100") << u"101"_s << u"7.000"_s;
        QTest::newRow("not a number") << u"abc"_s << u"7.000"_s;
        QTest::newRow("negative: shown, not written") << u"-3"_s << u"-3.000"_s;
    }
    void refusedNumbersAreNotWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Editing<TaxControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        pane.click(0);
        pane.type(typed);
        pane.key(Qt::Key_Tab);
        QVERIFY(events.writes.isEmpty());
        QCOMPARE(control->cellText(0), shown);
    }

    // No cell lies before cell 0, so Backtab there closes the editor and leaves nothing selected.
    void backtabInTheFirstTaxEndsTheSelection()
    {
        Editing<TaxControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        pane.click(0);
        pane.key(Qt::Key_Backtab);
        QCOMPARE(control->selected(), -1);
        QVERIFY(!control->isUsingFieldEditor());
    }

    // A stop request posted by the control itself leaves its edit open; one posted by the window
    // ends it. Ending it this way drops the typed 7: nothing is written and the cell shows "01"
    // again.
    void stopEditingFromAnotherEndsTheEdit()
    {
        Editing<WBTimeControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        pane.click(0);
        pane.type(u"7"_s);
        StopEditing::post(control);
        QVERIFY(control->isUsingFieldEditor());
        StopEditing::post(&pane.window);
        QVERIFY(!control->isUsingFieldEditor());
        QCOMPARE(control->selected(), -1);
        QVERIFY(events.writes.isEmpty());
        QCOMPARE(control->cellText(0), u"01"_s);
    }

    // Neither control has been given a controller or anything to show, so a click must not open
    // the field editor.
    void clickWithoutSubjectDoesNothing()
    {
        auto *control = new WBTimeControl;
        Pane pane(control);
        pane.click(0);
        QVERIFY(!control->isUsingFieldEditor());
        auto *discount = new ProjectDiscountControl;
        Pane other(discount);
        other.click(0);
        QVERIFY(!discount->isUsingFieldEditor());
    }

    // A click in the strip along the bottom edge selects a cell without opening its editor, and
    // only then is the stepper enabled, with the tax limit of 100.
    void stripSelectsForTheStepper()
    {
        Editing<TaxControl> editing({timed(u"a"_s, 1, 15)});
        auto &[events, control, pane] = editing;
        QSpinBox stepper;
        control->setStepper(&stepper);
        QVERIFY(!stepper.isEnabled());
        // In the 120 by 34 control this is the point (110, 32): under the right-hand cell, 2
        // pixels from the bottom.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() - 10, control->height() - 2));
        QCOMPARE(control->selected(), 1);
        QVERIFY(!control->isUsingFieldEditor());
        QVERIFY(stepper.isEnabled());
        QCOMPARE(stepper.maximum(), 100);
        Gallery::grab(*control, u"taxcontrol-selected"_s);
    }

    // setHour() sets the first cell's value directly, without the field editor. Infinity is
    // refused, while 750 is written to both events although the cell then shows "0.000".
    void markupAndDiscountWrites()
    {
        RecordingEvents events;
        events.selection = {timed(u"a"_s, 1, 15), timed(u"b"_s, 0, 0)};
        auto *markup = new MarkupControl;
        markup->setController(&events);
        markup->setCurrentEvent(events.selection.first(), true);
        Pane pane(markup);
        markup->setHour(qInf());
        QVERIFY(events.writes.isEmpty());
        markup->setHour(750);
        QCOMPARE(events.writes, (QList<Write>{{u"a"_s, {}, u"markupRate"_s, 750.0}, {u"b"_s, {}, u"markupRate"_s, 750.0}}));
        QCOMPARE(markup->cellText(0), u"0.000"_s); // beyond the shown bound
        Gallery::grab(*markup, u"markupcontrol"_s);

        // A discount write carries both "P1" and "C1", whereas the event writes above leave the
        // second field empty.
        RecordingProjects projects;
        auto *discount = new ProjectDiscountControl;
        discount->setProjectController(&projects);
        discount->setCurrentProject(projects.project);
        Pane other(discount);
        QCOMPARE(discount->cellText(0), u"5.000"_s);
        other.click(0);
        Gallery::grab(*discount, u"discountcontrol-editing"_s);
        other.type(u"15"_s);
        other.key(Qt::Key_Return);
        QCOMPARE(projects.writes, (QList<Write>{{u"P1"_s, u"C1"_s, u"projectDiscountRate"_s, 15.0}}));
    }
};

QTEST_MAIN(TestValueControls)
#include "tst_valuecontrols.moc"
