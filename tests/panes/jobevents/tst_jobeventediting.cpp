/*
 * Edits job events through the list controller, its model, the inspector and the pop-ups, then
 * compares three things that have to agree: the copy the list shows, the copy the service stores
 * and the shared undo stack. A fixture is started before and stopped after each test and each data
 * row, so the undo counts in the tests start from zero. Events mostly enter through m_fixture.add,
 * whose returned identifier is then used to look up both copies. The QTRY macros let the event
 * loop run until a change has arrived, while plain comparisons check what must already hold. Tests
 * that need real rows, editors or pop-ups first put the list's pane into a window of their own.
 */
#include "JobEventsTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/editors/MarkupControl.h"
#include "controls/editors/TaxControl.h"
#include "controls/editors/WBTimeControl.h"
#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/editors/ZYRRaisedTextEditor.h"
#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "model/jobevents/JobEventFactory.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/jobevents/JobEventEditRules.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "panes/jobevents/JobEventListModel.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using JobEventsTest::Fixture;
using CellEdit = JobEventEditRules::CellEdit;

namespace {

// How an open cell editor goes away.
enum class EditEnd { Escape, ListPushed, RowRemoved, GroupRemoved, GroupPushedWithoutIt };

} // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace. It lets EditEnd serve as a column type for the rows of reloadWaitsForTheEdit.
Q_DECLARE_METATYPE(EditEnd)

// Editing job events from the list against the real in-process service: the one edit
// operation with its undo and redo, refusals, the in-place rules, the inspector's
// switches, the paid cycle, the preset rule of the name column, the change of type, the
// hours cell of every kind read back from the service, and the pop-ups with PNG grabs.
class TestJobEventEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. When the check fails, that
    // test is not run.
    void init() { QVERIFY(m_fixture.start()); }
    // Runs after each test even when one of its checks failed and it returned early, so the next
    // start does not meet a fixture still running.
    void cleanup() { m_fixture.stop(); }
    void cellRules_data();
    void cellRules();
    void roundedTimes_data();
    void roundedTimes();
    void editWithUndoAndRedo();
    void unchangedValueSendsNothing();
    void amountCellsChangeOnlyWhatIsTyped_data();
    void amountCellsChangeOnlyWhatIsTyped();
    void undoOfAnEventNotShown();
    void refusedEdits_data();
    void refusedEdits();
    void markAsPaidCycles();
    void inspectorSwitches();
    void notesSurviveAWindowResize();
    void notesStayWithTheEditedEvent();
    void hoursCellByType_data();
    void hoursCellByType();
    void hoursShowTheStoredTime_data();
    void hoursShowTheStoredTime();
    void rateControls_data();
    void rateControls();
    void rateControlsSkipGroups();
    void inspectorDatePickers_data();
    void inspectorDatePickers();
    void outlineDateCellsEachOpenTheirPicker();
    void presetRule();
    void changeType();
    void expandedWithoutUndo();
    void typedTimeReachesRunningCopy();
    void reloadWaitsForTheEdit_data();
    void reloadWaitsForTheEdit();
    void hooksReachTheList();
    void popUps();
    void untitledEventIsNamed();
    void renameInPlace_data();
    void renameInPlace();
    void timerSheet();

private:
    JobEventListController &list() { return *m_fixture.list; }
    // The list's pane in a window on screen, for the pop-ups to open over.
    bool showListIn(QWidget &window)
    {
        // There is no layout, so window and pane are given the same size by hand.
        window.resize(900, 420);
        // The window becomes the pane's parent, and a QWidget deletes its children when it is
        // destroyed. Tests hand the pane back with setParent(nullptr) before their local window
        // goes out of scope, so the controller's pane outlives it.
        list().paneView()->setParent(&window);
        list().paneView()->resize(900, 420);
        // The window is shown after the reparenting because a child added to a visible window
        // stays hidden until it is shown itself.
        window.show();
        // False means the window was not exposed within Qt's timeout; callers wrap the result in
        // QVERIFY and stop there instead of editing cells that are not on screen.
        return QTest::qWaitForWindowExposed(&window);
    }
    Fixture m_fixture;
};

// The type column holds bare numbers, which the row names identify: 0 timed, 1 flat rate, 2
// quantity, 3 payment, 5 group, 6 mileage. The option column stands for the Alt key held during
// the double-click.
void TestJobEventEditing::cellRules_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("option");
    QTest::addColumn<QVariant>("calendarDefault");
    QTest::addColumn<CellEdit>("expected");
    // An invalid QVariant means the calendar preference has not been set. That differs from a
    // stored 0: absent opens the calendar for a start date, 0 edits the cell in place.
    const QVariant absent;
    QTest::newRow("no option: the inspector") << u"jobEventName"_s << 0 << false << absent << CellEdit::FocusInspector;
    QTest::newRow("timed name") << u"jobEventName"_s << 0 << true << absent << CellEdit::Edit;
    QTest::newRow("group name") << u"jobEventName"_s << 5 << true << absent << CellEdit::Edit;
    // Of the group cells listed here, the name alone can be edited; time, rate and earnings are
    // refused even with the option held.
    QTest::newRow("group time") << u"jobEventTime"_s << 5 << true << absent << CellEdit::Refuse;
    QTest::newRow("group rate") << u"jobEventRate"_s << 5 << true << absent << CellEdit::Refuse;
    QTest::newRow("group earnings") << u"jobEventEarnings"_s << 5 << true << absent << CellEdit::Refuse;
    QTest::newRow("timed time") << u"jobEventTime"_s << 0 << true << absent << CellEdit::Edit;
    QTest::newRow("timed earnings") << u"jobEventEarnings"_s << 0 << true << absent << CellEdit::Refuse;
    QTest::newRow("flat rate earnings") << u"jobEventEarnings"_s << 1 << true << absent << CellEdit::Refuse;
    QTest::newRow("quantity earnings") << u"jobEventEarnings"_s << 2 << true << absent << CellEdit::Refuse;
    QTest::newRow("mileage earnings") << u"jobEventEarnings"_s << 6 << true << absent << CellEdit::Refuse;
    // A payment is the one type in this table whose earnings cell can be typed into. The amount
    // cell tests below show that the figure ends up in the event's rate.
    QTest::newRow("payment earnings") << u"jobEventEarnings"_s << 3 << true << absent << CellEdit::Edit;
    QTest::newRow("notes") << u"jobEventNotes"_s << 0 << true << absent << CellEdit::OpenNotes;
    QTest::newRow("start, default absent") << u"jobEventStartDate"_s << 0 << true << absent << CellEdit::OpenCalendar;
    QTest::newRow("start, calendar on") << u"jobEventStartDate"_s << 0 << true << QVariant(1) << CellEdit::OpenCalendar;
    QTest::newRow("start, calendar off") << u"jobEventStartDate"_s << 0 << true << QVariant(0) << CellEdit::Edit;
    // The same absent default that sends a start date to the calendar leaves the end date to be
    // edited in its cell.
    QTest::newRow("end date") << u"jobEventEndDate"_s << 0 << true << absent << CellEdit::Edit;
}

void TestJobEventEditing::cellRules()
{
    QFETCH(QString, column);
    QFETCH(int, type);
    QFETCH(bool, option);
    QFETCH(QVariant, calendarDefault);
    QFETCH(CellEdit, expected);
    QCOMPARE(JobEventEditRules::cellEdit(column, uint(type), option, calendarDefault), expected);
}

// Minutes go up to the next multiple of the step, not to the nearest one: with a step of 15, 1:07
// becomes 1:15 although 1:00 is closer.
void TestJobEventEditing::roundedTimes_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    // Seconds never take part: 1:07:30 and 1:15:40 arrive as 1:07 and 1:15.
    QTest::newRow("up to the quarter") << 1 << 7 << 15 << u"01:15:00"_s;
    // Being on a multiple already must not add another step: 1:15 stays and does not become 1:30.
    QTest::newRow("a multiple stays") << 1 << 15 << 15 << u"01:15:00"_s;
    QTest::newRow("zero stays zero") << 0 << 0 << 15 << u"00:00:00"_s;
    // 58 minutes go up to 60, which has to carry into the hour and give 01:00:00 rather than
    // 00:60:00.
    QTest::newRow("into the next hour") << 0 << 58 << 15 << u"01:00:00"_s;
    // With a step of 6 the multiples around 31 are 30 and 36, and rounding up gives 2:36.
    QTest::newRow("six minutes") << 2 << 31 << 6 << u"02:36:00"_s;
    // A step of 0 has no multiples to round to and cannot be divided by, so it needs its own case
    // that returns the time as it came.
    QTest::newRow("step 0 rounds nothing") << 1 << 7 << 0 << u"01:07:00"_s;
}

void TestJobEventEditing::roundedTimes()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, step);
    QFETCH(QString, expected);
    // The comparison goes through timeText, so it also fixes the text form: two digits for each
    // part and seconds of 00.
    QCOMPARE(JobEventEditRules::timeText(JobEventEditRules::roundedTime(hours, minutes, step)), expected);
}

void TestJobEventEditing::editWithUndoAndRedo()
{
    // A flat rate event with a rate of 100 is the starting point; the test then moves it to 120.5,
    // back, and forward again.
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Hosting"_s, {{u"jobEventRate"_s, 100.0}});
    QVERIFY(!id.isEmpty());
    const QModelIndex rate = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::RateColumn);
    // The view opens an editor on flagged cells alone, so a rate cell without this flag could not
    // be edited by hand even if setData accepted the value.
    QVERIFY(list().model()->flags(rate) & Qt::ItemIsEditable);
    QVERIFY(list().model()->setData(rate, 120.5));
    // The shown copy is waited for because the list may take the change after setData has
    // returned. Once it shows the value, the service must hold it too, so the next line compares
    // without waiting.
    QTRY_COMPARE(Fixture::shown(id)->jobEventRate(), 120.5);
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), 120.5);
    QCOMPARE(sharedUndoStack().undoText(), u"Job Event Change"_s);

    // The identifier stays through undo and redo, which the service carries out.
    sharedUndoStack().undo();
    QTRY_COMPARE(Fixture::shown(id)->jobEventRate(), 100.0);
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), 100.0);
    sharedUndoStack().redo();
    QTRY_COMPARE(Fixture::shown(id)->jobEventRate(), 120.5);
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), 120.5);
    // Alerts are collected by the fixture instead of being shown, so an empty list proves that
    // edit, undo and redo all went through without a refusal.
    QVERIFY(m_fixture.alerts.titles.isEmpty());

    // A renamed event keeps its row and identifier.
    const QModelIndex name = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::NameColumn);
    QVERIFY(list().model()->setData(name, u"Hosting, yearly"_s));
    QTRY_COMPARE(Fixture::shown(id)->jobEventName(), u"Hosting, yearly"_s);
    // Still one row: the rename changed the event in place and did not add a second one beside it.
    QCOMPARE(list().countOfJobEvents(), 1);
    sharedUndoStack().undo();
    QTRY_COMPARE(m_fixture.stored(id)->jobEventName(), u"Hosting"_s);
}

// An edit of an event the list does not show (another project's) is undone to the value
// the service held, not to nothing.
void TestJobEventEditing::undoOfAnEventNotShown()
{
    const QString id = u"Elsewhere-id"_s;
    const QVariantMap values{{u"uniqueIdentifier"_s, id}, {u"jobEventName"_s, u"Elsewhere"_s}, {u"jobEventRate"_s, 40.0}};
    // Taken by the service; the list, showing another project, answers that it took none.
    NetClientController::sharedInstance().gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType, values, QString(), m_fixture.second);
    // Both conditions matter for what follows. The service holds the event and the list does not,
    // so the old value for the undo cannot be read from a shown copy.
    QVERIFY(m_fixture.stored(id));
    QVERIFY(!Fixture::shown(id));
    // The controller's edit call takes the event's identifier, the project, the new value and the
    // key it belongs to, and returns true once the edit is accepted. Undo, redo and the refusal
    // tests below rest on this same call.
    QVERIFY(list().jobEventWithId(id, QString(), m_fixture.second, u"Renamed"_s, u"jobEventName"_s));
    QCOMPARE(m_fixture.stored(id)->jobEventName(), u"Renamed"_s);
    QCOMPARE(sharedUndoStack().count(), 1);
    sharedUndoStack().undo();
    // There is no row to wait for, so the stored value is compared as soon as undo returns.
    QCOMPARE(m_fixture.stored(id)->jobEventName(), u"Elsewhere"_s);
    // The rate was not part of the edit and must come through the undo as it was inserted.
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), 40.0);
    sharedUndoStack().redo();
    QCOMPARE(m_fixture.stored(id)->jobEventName(), u"Renamed"_s);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestJobEventEditing::unchangedValueSendsNothing()
{
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    const QModelIndex name = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::NameColumn);
    // Setting the text the cell already has returns false, and no undo step appears for the user
    // to take back without effect.
    QVERIFY(!list().model()->setData(name, u"Layout"_s));
    QCOMPARE(sharedUndoStack().count(), 0);
    // The selection of the edited row is remembered for the project.
    QCOMPARE(m_fixture.clients->preferencesDictionaryForId(m_fixture.first).value(JobEventListController::SelectedJobEventKey).toString(), id);
}

// For each rate type the rows cover four cases: committed untouched, a new value typed, junk
// typed, and the old value typed again. Four types give 16 rows, and three payment rows follow.
void TestJobEventEditing::amountCellsChangeOnlyWhatIsTyped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("expected");

    const int rate = JobEventListModel::RateColumn;
    // The rates have three decimals on purpose. A cell that rounded to cents would turn a stored
    // 0.655 into another value merely by being opened and committed.
    const struct
    {
        const char *name;
        int type;
        double stored;
        const char *threeDecimals;
        double typedValue;
    } rates[] = {
        {"timed", JobEventGroupSpec::TimedType, 0.655, "12.345", 12.345},
        {"flat rate", JobEventGroupSpec::FlatRateType, 12.345, "99.999", 99.999},
        {"quantity", JobEventGroupSpec::QuantityType, 99.999, "0.125", 0.125},
        {"mileage", JobEventGroupSpec::MileageType, 0.655, "0.575", 0.575},
    };
    for (const auto &each : rates) {
        // A null string tells the test to type nothing at all, so Return is pressed on the text
        // the editor opened with.
        QTest::addRow("%s rate, opened and committed", each.name) << each.type << rate << each.stored << QString() << each.stored;
        QTest::addRow("%s rate, three decimals typed", each.name)
            << each.type << rate << each.stored << QString::fromLatin1(each.threeDecimals) << each.typedValue;
        // Text that is no number must leave the stored value alone; the test also expects one beep
        // for it.
        QTest::addRow("%s rate, junk typed", each.name) << each.type << rate << each.stored << u"lots"_s << each.stored;
        // The text is written with four decimals, so 0.655 is typed as 0.6550. It looks different
        // from the stored value but reads as the same number, and must count as no change.
        QTest::addRow("%s rate, the same value typed anew", each.name)
            << each.type << rate << each.stored << QString::number(each.stored, 'f', 4) << each.stored;
    }
    // A payment's amount is money: stored to the cent, as paid in.
    const int earnings = JobEventListModel::EarningsColumn;
    QTest::newRow("payment, opened and committed") << int(JobEventGroupSpec::PaymentType) << earnings << -40.0 << QString() << -40.0;
    // A payment is stored as a negative amount: 25.50 typed without a sign becomes -25.5.
    QTest::newRow("payment, typed") << int(JobEventGroupSpec::PaymentType) << earnings << -40.0 << u"25.50"_s << -25.5;
    // The typed text is a 4 followed by the letter O. A reader that stopped at the first bad
    // character would store a 4 here, so the whole text has to be turned down.
    QTest::newRow("payment, junk typed") << int(JobEventGroupSpec::PaymentType) << earnings << -40.0 << u"4O"_s << -40.0;
}

// A money or rate cell opened, typed into (or not) and committed by Return: the stored
// value changes, with one undo step, only when the typed value differs from it.
void TestJobEventEditing::amountCellsChangeOnlyWhatIsTyped()
{
    QFETCH(int, type);
    QFETCH(int, column);
    QFETCH(double, stored);
    QFETCH(QString, typed);
    QFETCH(double, expected);
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(type, u"Item"_s, {{u"jobEventRate"_s, stored}});
    // Checks that adding the event kept all decimals; otherwise a rounding there would be mistaken
    // for one made by the cell.
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), stored);
    JobEventOutlineView *outline = list().outlineView();
    const QModelIndex cell = list().model()->indexOf(Fixture::shown(id).get(), column);
    QVERIFY(list().model()->flags(cell) & Qt::ItemIsEditable);
    outline->setCurrentIndex(cell);
    outline->edit(cell);
    QVERIFY(outline->isEditingCell());
    // Money and rate cells open a plain line edit, placed on the cell as its index widget.
    auto *field = qobject_cast<QLineEdit *>(outline->indexWidget(cell));
    QVERIFY(field);
    if (!typed.isNull()) {
        // Selecting everything makes the typed characters replace the old amount instead of being
        // added to it.
        field->selectAll();
        QTest::keyClicks(field, typed);
    }
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!outline->isEditingCell());
    // An exact comparison of doubles is fine here, since the rows for an unchanged value pass the
    // very same number as stored and as expected.
    const bool changed = expected != stored;
    QTRY_COMPARE(Fixture::shown(id)->jobEventRate(), expected);
    QCOMPARE(m_fixture.stored(id)->jobEventRate(), expected);
    // One step for a real change, none when the value stayed, which includes junk and the same
    // value typed anew.
    QCOMPARE(sharedUndoStack().count(), changed ? 1 : 0);
    // Junk gives one beep and, as the next line checks, no alert with a title.
    QCOMPARE(m_fixture.alerts.beeps, typed == u"lots"_s || typed == u"4O"_s ? 1 : 0);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
    list().paneView()->setParent(nullptr);
}

// The first three rows send something the service must not take: a word as a rate, a key that is
// not open to edits, and a paid state of 7. In the last row the edit itself is valid and fails
// because the event is gone.
void TestJobEventEditing::refusedEdits_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("deletedBehind");
    QTest::newRow("rate as text") << u"jobEventRate"_s << QVariant(u"lots"_s) << false;
    QTest::newRow("unknown key") << u"uniqueIdentifier"_s << QVariant(u"other"_s) << false;
    QTest::newRow("paid state out of range") << u"jobEventPaid"_s << QVariant(7) << false;
    QTest::newRow("deleted by another client") << u"jobEventName"_s << QVariant(u"New"_s) << true;
}

void TestJobEventEditing::refusedEdits()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, deletedBehind);
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventRate"_s, 50.0}});
    // A second event that no edit touches shows that the reload after a refusal brings back the
    // rest of the list.
    const QString kept = m_fixture.add(JobEventGroupSpec::TimedType, u"Copy"_s);
    if (deletedBehind) {
        // The service drops it while the list still shows it.
        JobEventListReceiver *receiver = JobEventListReceiver::exchange(nullptr);
        // The receiver was taken out just before, so the removal is not passed on to the list. It
        // is put back before the edit, because the list has to be reachable again for the reload
        // that follows the refusal.
        NetClientController::sharedInstance().gateway().removeJobEventWithIdOnServer(id, -1, QString(), m_fixture.first);
        JobEventListReceiver::setCurrent(receiver);
        QVERIFY(!m_fixture.stored(id));
        QVERIFY(Fixture::shown(id));
    }
    QVERIFY(!list().jobEventWithId(id, QString(), m_fixture.first, value, key));
    // Exactly one alert is expected: a refusal reported twice would fail the comparison too.
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Server Error"_s});
    QVERIFY(m_fixture.alerts.texts.first().contains(u"The job event could not be found"_s));
    // A refused edit must leave no undo step, since there is nothing an undo could put back.
    QCOMPARE(sharedUndoStack().count(), 0);
    // The list is reloaded from the service: nothing else lost, nothing changed.
    QTRY_COMPARE(list().countOfJobEvents(), deletedBehind ? 1 : 2);
    QVERIFY(Fixture::shown(kept));
    // Where the event still exists, the rate of 50 and the unbilled state prove that nothing of
    // the refused value was stored.
    if (!deletedBehind) {
        QCOMPARE(m_fixture.stored(id)->jobEventRate(), 50.0);
        QCOMPARE(m_fixture.stored(id)->jobEventPaid(), 0);
    }
}

void TestJobEventEditing::markAsPaidCycles()
{
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 10.0}});
    const QString other = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Other"_s, {{u"jobEventRate"_s, 10.0}, {u"jobEventPaid"_s, 1}});
    // The rule: unbilled, invoiced, paid, unbilled again; anything else stays.
    QCOMPARE(JobEventEditRules::nextPaidState(0), -1);
    QCOMPARE(JobEventEditRules::nextPaidState(-1), 1);
    QCOMPARE(JobEventEditRules::nextPaidState(1), 0);
    // A state outside the cycle is returned unchanged, so 4 stays 4 and is not forced into it.
    QCOMPARE(JobEventEditRules::nextPaidState(4), 4);
    // The store keeps an invoiced event as paid, so stored events go 0, 1, 0.
    QVERIFY(list().selectJobEvent(id));
    // From 0 the rule gives -1, which the store keeps as 1; from 1 it gives 0; then 1 again. The
    // event ends at 1 with three undo steps behind it.
    for (const int expected : {1, 0, 1}) {
        list().markAsPaid();
        QTRY_COMPARE(Fixture::shown(id)->jobEventPaid(), expected);
        QCOMPARE(m_fixture.stored(id)->jobEventPaid(), expected);
    }
    // Several rows each go on from their own state.
    list().outlineView()->selectAll();
    list().markAsPaid();
    // Both events stood at 1 by now, one from the loop and one as added, so each goes to 0.
    QTRY_COMPARE(Fixture::shown(id)->jobEventPaid(), 0);
    QTRY_COMPARE(Fixture::shown(other)->jobEventPaid(), 0);
    // Three steps from the loop and one for each of the two selected events make five. Taking back
    // the last command for both rows therefore needs two undos.
    QCOMPARE(sharedUndoStack().count(), 5);
    sharedUndoStack().undo();
    sharedUndoStack().undo();
    QTRY_COMPARE(m_fixture.stored(id)->jobEventPaid(), 1);
    QCOMPARE(m_fixture.stored(other)->jobEventPaid(), 1);
}

void TestJobEventEditing::inspectorSwitches()
{
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 10.0}});
    QVERIFY(list().selectJobEvent(id));
    JobEventInspectorView *inspector = list().inspectorView();
    // The switches work on the selection, so they are enabled once an event is selected and
    // disabled again at the end of the test when nothing is.
    QVERIFY(inspector->taxableSwitch()->isEnabled());
    inspector->taxableSwitch()->click();
    QTRY_COMPARE(m_fixture.stored(id)->taxable(), 1u);
    inspector->nonBillableSwitch()->click();
    QTRY_VERIFY(m_fixture.stored(id)->nonBillable());
    QTRY_VERIFY(inspector->nonBillableSwitch()->isChecked());
    inspector->markupSwitch()->click();
    QTRY_COMPARE(m_fixture.stored(id)->markup(), 1u);
    // One step for each of the three switches.
    QCOMPARE(sharedUndoStack().count(), 3);

    // Notes typed in the inspector's raised editor leave when its edit ends (Tab here); an
    // edit that changes nothing, ended from outside, sends nothing.
    ZYRRaisedTextEditor *notes = inspector->notesView();
    // editCell opens the raised editor, and fieldEditor is the text widget that then receives the
    // keys.
    notes->editCell();
    QTest::keyClicks(notes->fieldEditor(), u"Yearly fee"_s);
    QTest::keyClick(notes->fieldEditor(), Qt::Key_Tab);
    QVERIFY(!notes->isEditing());
    QTRY_COMPARE(m_fixture.stored(id)->jobEventNotes(), u"Yearly fee"_s);
    QCOMPARE(sharedUndoStack().count(), 4);
    QTRY_COMPARE(notes->value().toString(), u"Yearly fee"_s);
    notes->editCell();
    // The editor was opened again without typing. Ending it from outside closes it, and the step
    // count stays at four.
    inspector->commitEditing();
    QVERIFY(!notes->isEditing());
    QCOMPARE(sharedUndoStack().count(), 4);

    // Nothing selected, nothing sent.
    list().outlineView()->clearSelection();
    // Called directly because the switch itself is disabled without a selection; the command has
    // to cope with an empty selection by itself.
    list().changeTaxable(false);
    QCOMPARE(sharedUndoStack().count(), 4);
    QVERIFY(!inspector->taxableSwitch()->isEnabled());
}

// The window resized while notes are typed (the user drags its corner) commits them.
void TestJobEventEditing::notesSurviveAWindowResize()
{
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    QVERIFY(list().selectJobEvent(id));
    ZYRRaisedTextEditor *notes = list().inspectorView()->notesView();
    // Makes sure that the notes really live in the window resized below; otherwise the test would
    // prove nothing.
    QCOMPARE(notes->window(), &window);
    notes->editCell();
    QTest::keyClicks(notes->fieldEditor(), u"Call back"_s);
    // The typed text has not been committed yet at this point. The resize is the sole thing that
    // ends the edit, and it must store the text rather than drop it.
    window.resize(window.width() + 40, window.height() + 20);
    QTRY_VERIFY(!notes->isEditing());
    QTRY_COMPARE(m_fixture.stored(id)->jobEventNotes(), u"Call back"_s);
    QCOMPARE(notes->value().toString(), u"Call back"_s);
    list().paneView()->setParent(nullptr);
}

// Notes typed on one event and left open while another is selected stay with the first.
void TestJobEventEditing::notesStayWithTheEditedEvent()
{
    const QString first = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    const QString second = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Travel"_s);
    QVERIFY(list().selectJobEvent(first));
    JobEventInspectorView *inspector = list().inspectorView();
    ZYRRaisedTextEditor *notes = inspector->notesView();
    notes->editCell();
    QTest::keyClicks(notes->fieldEditor(), u"Invoice in May"_s);
    // The selection moves on while the editor may still hold the text. If the commit went by the
    // current selection, the words would land on the second event.
    QVERIFY(list().selectJobEvent(second));
    inspector->commitEditing();
    QTRY_COMPARE(m_fixture.stored(first)->jobEventNotes(), u"Invoice in May"_s);
    QCOMPARE(m_fixture.stored(second)->jobEventNotes(), QString());
    // The inspector now shows the second event, whose notes are empty, and no text of the first
    // may be left in the field.
    QCOMPARE(notes->value().toString(), QString());
    QVERIFY(!notes->isEditing());
}

// An empty key marks a type for which the hours cell has nothing to write. The shown text is
// compared as the start of the time column's text.
void TestJobEventEditing::hoursCellByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("timed") << int(JobEventGroupSpec::TimedType) << u"jobEventTime"_s << u"07:00:00"_s;
    QTest::newRow("quantity") << int(JobEventGroupSpec::QuantityType) << u"quantity"_s << u"7"_s;
    QTest::newRow("mileage") << int(JobEventGroupSpec::MileageType) << u"quantity"_s << u"7"_s;
    QTest::newRow("flat rate: no hours") << int(JobEventGroupSpec::FlatRateType) << QString() << QString();
}

void TestJobEventEditing::hoursCellByType()
{
    QFETCH(int, type);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    const QString id = m_fixture.add(type, u"Item"_s, {{u"jobEventRate"_s, 2.0}});
    QVERIFY(list().selectJobEvent(id));
    WBTimeControl *control = list().inspectorView()->timeControl();
    QVERIFY(control->currentEvent());
    // The same call on the control writes a different field for each type: hours for a timed
    // event, the quantity for quantity and mileage, nothing for a flat rate.
    control->setHour(7);
    // The flat rate event is set in the control like the others, yet setting its hour must not
    // leave an undo step.
    if (key.isEmpty()) {
        QCOMPARE(sharedUndoStack().count(), 0);
        return;
    }
    if (key == u"quantity"_s) {
        QTRY_COMPARE(m_fixture.stored(id)->quantity(), 7.0f);
        QTRY_COMPARE(Fixture::shown(id)->quantity(), 7.0f);
    } else {
        QTRY_COMPARE(m_fixture.stored(id)->hours(), 7u);
    }
    if (!shown.isEmpty()) {
        const QModelIndex cell = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::TimeColumn);
        QTRY_VERIFY(cell.data().toString().startsWith(shown));
    }
    // Setting the hour is a single edit, so one undo takes the event back to 0.
    QCOMPARE(sharedUndoStack().count(), 1);
    sharedUndoStack().undo();
    if (key == u"quantity"_s)
        QTRY_COMPARE(m_fixture.stored(id)->quantity(), 0.0f);
    else
        QTRY_COMPARE(m_fixture.stored(id)->hours(), 0u);
}

void TestJobEventEditing::hoursShowTheStoredTime_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QStringList>("cells");
    // 7200 seconds are two hours and no minutes, shown with leading zeros.
    QTest::newRow("two hours") << int(JobEventGroupSpec::TimedType) << QVariantMap{{u"timeInterval"_s, 7200.0}} << QStringList{u"02"_s, u"00"_s};
    // 27900 seconds are 7 hours (25200) and 2700 seconds more, which are 45 minutes.
    QTest::newRow("hours and minutes") << int(JobEventGroupSpec::TimedType) << QVariantMap{{u"timeInterval"_s, 27900.0}} << QStringList{u"07"_s, u"45"_s};
    // 100 hours and 60 seconds: the hours go past 24 without turning into days, and the first cell
    // grows to three digits.
    QTest::newRow("over a day") << int(JobEventGroupSpec::TimedType) << QVariantMap{{u"timeInterval"_s, 100.0 * 3600 + 60}} << QStringList{u"100"_s, u"01"_s};
    // A quantity uses the same cells, with the 12 in the first one and 00 in the second.
    QTest::newRow("a quantity") << int(JobEventGroupSpec::QuantityType) << QVariantMap{{u"quantity"_s, 12.0}} << QStringList{u"12"_s, u"00"_s};
}

// The inspector's hours show the selected event's stored time from the first selection on
// (as at a start, with nothing edited yet), and follow the selection to another event and back.
void TestJobEventEditing::hoursShowTheStoredTime()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, values);
    QFETCH(QStringList, cells);
    const QString stored = m_fixture.add(type, u"Stored"_s, values);
    // An event without any time shows whether the cells are really refilled on selection: they
    // must go to 00 and not keep the figures of the other event.
    const QString empty = m_fixture.add(int(JobEventGroupSpec::TimedType), u"Empty"_s);
    QVERIFY(!stored.isEmpty() && !empty.isEmpty());
    WBTimeControl *control = list().inspectorView()->timeControl();
    // Reads the cells anew on each call, so the same lambda serves after every change of
    // selection.
    const auto shownCells = [control] { return QStringList{control->cellText(0), control->cellText(1)}; };
    QVERIFY(list().selectJobEvent(stored));
    QCOMPARE(shownCells(), cells);
    QVERIFY(list().selectJobEvent(empty));
    QCOMPARE(shownCells(), (QStringList{u"00"_s, u"00"_s}));
    QVERIFY(list().selectJobEvent(stored));
    QCOMPARE(shownCells(), cells);
    QWidget window;
    QVERIFY(showListIn(window));
    // The data tag becomes part of the image name with its spaces replaced, as in
    // jobevent-inspector-hours-two-hours, so the rows do not overwrite each other's pictures.
    grabLightAndDark(*list().inspectorView(), u"jobevent-inspector-hours-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

// False in the last column covers both a value that is refused and one equal to what the events
// start with. In either case no undo step may appear.
void TestJobEventEditing::rateControls_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("written");
    QTest::newRow("first tax") << u"tax1"_s << 8.25 << true;
    QTest::newRow("second tax") << u"tax2"_s << 7.5 << true;
    // The limit itself belongs to the range: 100 is stored, 100.5 in the next row is not.
    QTest::newRow("tax at its limit") << u"tax1"_s << 100.0 << true;
    QTest::newRow("tax past its limit") << u"tax2"_s << 100.5 << false;
    QTest::newRow("negative tax") << u"tax1"_s << -1.0 << false;
    QTest::newRow("markup") << u"markupRate"_s << 12.5 << true;
    // Markup is not held to the limit of the taxes, so 750 is written.
    QTest::newRow("large markup") << u"markupRate"_s << 750.0 << true;
    // NaN compares unequal to everything, so a check for a changed value alone would let it
    // through; it has to be turned down explicitly.
    QTest::newRow("markup not a number") << u"markupRate"_s << qQNaN() << false;
    // This row and the two after it repeat the starting values that rateControls gives both
    // events: 5, 2 and 3.
    QTest::newRow("first tax unchanged") << u"tax1"_s << 5.0 << false;
    QTest::newRow("second tax unchanged") << u"tax2"_s << 2.0 << false;
    QTest::newRow("markup unchanged") << u"markupRate"_s << 3.0 << false;
}

// The inspector's tax and markup cells write every selected event through the list's one
// edit, each an undoable change the service stores.
void TestJobEventEditing::rateControls()
{
    QFETCH(QString, key);
    QFETCH(double, value);
    QFETCH(bool, written);
    const QVariantMap start{{u"jobEventRate"_s, 10.0}, {u"tax1"_s, 5.0}, {u"tax2"_s, 2.0}, {u"markupRate"_s, 3.0}};
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, start);
    const QString other = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, start);
    // Both events are selected, one flat rate and one timed, so each value set below has to reach
    // two events of different types.
    list().outlineView()->selectAll();
    JobEventInspectorView *inspector = list().inspectorView();
    QVERIFY(inspector->taxControl()->isEnabled());
    QCOMPARE(inspector->taxControl()->tax1(), 5.0f);
    QCOMPARE(inspector->markupControl()->markupRate(), 3.0);
    // The tax and markup controls share the method names of the time control: on the tax control
    // setHour writes the first tax and setMinute the second, and on the markup control setHour
    // writes the rate.
    if (key == u"tax1"_s)
        inspector->taxControl()->setHour(float(value));
    else if (key == u"tax2"_s)
        inspector->taxControl()->setMinute(float(value));
    else
        inspector->markupControl()->setHour(value);
    const auto storedValue = [this, &key](const QString &eventId) { return m_fixture.stored(eventId)->valueForKey(key).toDouble(); };
    const double before = start.value(key).toDouble();
    if (!written) {
        QCOMPARE(sharedUndoStack().count(), 0);
        QCOMPARE(storedValue(id), before);
        return;
    }
    // One step for each selected event, which is why undo and redo are called twice below.
    QCOMPARE(sharedUndoStack().count(), 2);
    for (const QString &eventId : {id, other}) {
        // The taxes pass through float on their way in. The written values, such as 8.25, 7.5 and
        // 100, are exact in binary and so come back as the same double.
        QCOMPARE(storedValue(eventId), value);
        QTRY_COMPARE(Fixture::shown(eventId)->valueForKey(key).toDouble(), value);
    }
    QCOMPARE(sharedUndoStack().undoText(), u"Job Event Change"_s);
    sharedUndoStack().undo();
    sharedUndoStack().undo();
    QCOMPARE(storedValue(id), before);
    QCOMPARE(storedValue(other), before);
    sharedUndoStack().redo();
    sharedUndoStack().redo();
    QCOMPARE(storedValue(id), value);
    QCOMPARE(storedValue(other), value);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestJobEventEditing::rateControlsSkipGroups()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    QVERIFY(list().selectJobEvent(group));
    JobEventInspectorView *inspector = list().inspectorView();
    QVERIFY(!inspector->taxControl()->isEnabled());
    QVERIFY(!inspector->markupControl()->isEnabled());
    // A group shows a tax of 0 in the disabled control rather than figures from the event selected
    // before.
    QCOMPARE(inspector->taxControl()->tax1(), 0.0f);
    list().outlineView()->clearSelection();
    QVERIFY(!inspector->taxControl()->currentEvent());
    QVERIFY(!inspector->startDateButton()->isEnabled());
    QVERIFY(inspector->startDateButton()->text().isEmpty());

    // A group selected beside a leaf: only the leaf takes the rates, and only its change
    // is undone.
    const QVariantMap rates{{u"jobEventRate"_s, 10.0}, {u"tax1"_s, 5.0}, {u"tax2"_s, 2.0}, {u"markupRate"_s, 3.0}};
    // The child carries rates of its own, so the test would notice if an edit on the selected
    // group were passed down to its children.
    const QString child = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Part"_s, rates, group);
    const QString leaf = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, rates);
    QVERIFY(!child.isEmpty() && !leaf.isEmpty());
    const QStringList keys{u"tax1"_s, u"tax2"_s, u"markupRate"_s};
    // Returns the stored rates in the order of keys: first tax, second tax, markup.
    const auto storedRates = [this, &keys](const QString &eventId) {
        QList<double> values;
        for (const QString &key : keys)
            values.append(m_fixture.stored(eventId)->valueForKey(key).toDouble());
        return values;
    };
    const QList<double> groupBefore = storedRates(group);
    const QList<double> childBefore = storedRates(child);
    QVERIFY(list().selectJobEvent(leaf));
    // Adds the group's row to the selection. The Select flag without Clear keeps the leaf
    // selected.
    list().outlineView()->selectionModel()->select(list().model()->indexOf(Fixture::shown(group).get()),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(list().selectedJobEvents().size(), 2);
    QVERIFY(inspector->taxControl()->isEnabled());
    // The count is taken here and compared as a difference, so the check does not depend on what
    // the steps before have put on the stack.
    const int undoBefore = sharedUndoStack().count();
    inspector->taxControl()->setHour(8.25f);
    inspector->taxControl()->setMinute(7.5f);
    inspector->markupControl()->setHour(12.5);
    // Three values for one leaf make three steps; if the group were written as well, there would
    // be six.
    QCOMPARE(sharedUndoStack().count(), undoBefore + 3);
    QCOMPARE(storedRates(leaf), (QList<double>{8.25, 7.5, 12.5}));
    QCOMPARE(storedRates(group), groupBefore);
    QCOMPARE(storedRates(child), childBefore);
    for (int i = 0; i < 3; ++i)
        sharedUndoStack().undo();
    QCOMPARE(storedRates(group), groupBefore);
    QCOMPARE(storedRates(leaf), (QList<double>{5.0, 2.0, 3.0}));
}

// Each flag adds one disturbance between opening the picker and picking a day: the other date's
// picker is already open, the project changes, or the event leaves the list.
void TestJobEventEditing::inspectorDatePickers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("otherOpenFirst");
    QTest::addColumn<bool>("projectChanges");
    QTest::addColumn<bool>("eventLeaves");
    QTest::newRow("start") << u"jobEventStartDate"_s << false << false << false;
    QTest::newRow("end") << u"jobEventEndDate"_s << false << false << false;
    QTest::newRow("end while the start's picker shows") << u"jobEventEndDate"_s << true << false << false;
    QTest::newRow("start while the end's picker shows") << u"jobEventStartDate"_s << true << false << false;
    QTest::newRow("project changes while it shows") << u"jobEventStartDate"_s << false << true << false;
    QTest::newRow("the event leaves the list while it shows") << u"jobEventEndDate"_s << false << false << true;
}

// The date buttons of the inspector open the pop-up calendar on the selected event's date;
// the day picked keeps the time of day and is an undoable edit of the event and project the
// picker opened for.
void TestJobEventEditing::inspectorDatePickers()
{
    QFETCH(QString, key);
    QFETCH(bool, otherOpenFirst);
    QFETCH(bool, projectChanges);
    QFETCH(bool, eventLeaves);
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s,
                                     {{u"jobEventRate"_s, 85.0}, {u"tax1"_s, 8.25}, {u"markupRate"_s, 10.0}, {u"jobEventEndDate"_s, JobEventsTest::at(3, 11)}});
    QVERIFY(list().selectJobEvent(id));
    JobEventInspectorView *inspector = list().inspectorView();
    // The picture of the inspector is taken in the rows for the start date and skipped in the
    // others.
    if (key == u"jobEventStartDate"_s)
        grabLightAndDark(*inspector, u"jobevent-inspector"_s);
    const bool start = key == u"jobEventStartDate"_s;
    QPushButton *button = start ? inspector->startDateButton() : inspector->endDateButton();
    // The tag lookup and the named accessor must lead to the same button.
    QCOMPARE(button, inspector->fieldWithTag(key == u"jobEventStartDate"_s ? JobEventInspectorView::StartDateTag : JobEventInspectorView::EndDateTag));
    const QDateTime before = m_fixture.stored(id)->valueForKey(key).toDateTime();
    ZYRPopUpCalendarController &calendar = ZYRPopUpCalendarController::sharedPopUpCalendarController();
    // The other button is clicked first, so the click below meets a picker that is already showing
    // and must switch it to its own date instead of closing it.
    if (otherOpenFirst) {
        (start ? inspector->endDateButton() : inspector->startDateButton())->click();
        QTRY_VERIFY(calendar.isShown());
    }
    button->click();
    QTRY_VERIFY(calendar.isShown());
    // The picker opens on the date stored for this button's key. In the rows with the other picker
    // open first, this shows that it was really switched.
    QCOMPARE(calendar.datePicker()->selectedDate(), before.date());
    if (projectChanges)
        QVERIFY(m_fixture.choose(m_fixture.second));
    // The list stops showing it (as a removal pushed meanwhile does); the service keeps it.
    if (eventLeaves)
        QVERIFY(list().removeInJobEvents(id, QString(), 0, m_fixture.first));
    // Setting the date from code does not emit clicked, which a QCalendarWidget sends for a mouse
    // click. The signal is therefore emitted by hand, with the same day.
    calendar.datePicker()->setSelectedDate(QDate(2009, 3, 20));
    Q_EMIT calendar.datePicker()->clicked(QDate(2009, 3, 20));
    QTRY_COMPARE(m_fixture.stored(id)->valueForKey(key).toDateTime().date(), QDate(2009, 3, 20));
    QCOMPARE(m_fixture.stored(id)->valueForKey(key).toDateTime().time(), before.time());
    // The button can show the new date while its event is still the one selected; after a change
    // of project or a removal there is nothing on it to compare.
    if (!projectChanges && !eventLeaves)
        QTRY_VERIFY(button->text().contains(QLocale().toString(QDate(2009, 3, 20), QLocale::ShortFormat)));
    QCOMPARE(sharedUndoStack().undoText(), u"Job Event Change"_s);
    // The list no longer holds what the undo would put back.
    if (!eventLeaves) {
        sharedUndoStack().undo();
        QCOMPARE(m_fixture.stored(id)->valueForKey(key).toDateTime(), before);
    }
    list().paneView()->setParent(nullptr);
    // Drops the shared picker, so the next data row starts with one that has no anchor or event
    // left from this row.
    ZYRPopUpCalendarController::resetShared();
}

// The outline's start and end cells each anchor the picker: the other cell's picker moves
// it there and edits that date; the same cell again closes it.
void TestJobEventEditing::outlineDateCellsEachOpenTheirPicker()
{
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventEndDate"_s, JobEventsTest::at(4, 11)}});
    QVERIFY(list().selectJobEvent(id));
    const QDateTime start = m_fixture.stored(id)->jobEventStartDate();
    ZYRPopUpCalendarController &calendar = ZYRPopUpCalendarController::sharedPopUpCalendarController();
    list().openCalendarWindowInColumn(JobEventListModel::StartDateColumn);
    QTRY_VERIFY(calendar.isShown());
    // The anchor is kept to show that the picker moves: the end cell lies elsewhere in the row and
    // has to give another point.
    const QPoint startAnchor = calendar.anchor();
    list().openCalendarWindowInColumn(JobEventListModel::EndDateColumn);
    // Checked without waiting, since the picker must not have closed on the way from one cell to
    // the other.
    QVERIFY(calendar.isShown());
    QVERIFY(calendar.anchor() != startAnchor);
    QCOMPARE(calendar.datePicker()->selectedDate(), QDate(2009, 3, 4));
    calendar.datePicker()->setSelectedDate(QDate(2009, 3, 20));
    Q_EMIT calendar.datePicker()->clicked(QDate(2009, 3, 20));
    // The day comes from the pick and the hour of 11 from the old end date; the start date, whose
    // picker was open first, stays as it was.
    QTRY_COMPARE(m_fixture.stored(id)->jobEventEndDate(), JobEventsTest::at(20, 11));
    QCOMPARE(m_fixture.stored(id)->jobEventStartDate(), start);
    QTRY_VERIFY(!calendar.isShown());

    list().openCalendarWindowInColumn(JobEventListModel::EndDateColumn);
    QTRY_VERIFY(calendar.isShown());
    // The second call for the same column acts as a toggle and closes the picker.
    list().openCalendarWindowInColumn(JobEventListModel::EndDateColumn);
    QTRY_VERIFY(!calendar.isShown());
    list().paneView()->setParent(nullptr);
    ZYRPopUpCalendarController::resetShared();
}

void TestJobEventEditing::presetRule()
{
    // The preset has notes of its own, so the checks below can tell whether they replaced the
    // notes of the event.
    const JobEventPtr design = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType);
    design->setJobEventName(u"Design"_s);
    design->setJobEventRate(80.0);
    design->setJobEventNotes(u"From the preset"_s);
    const JobEventPtr phase = JobEventFactory::jobEventByType(JobEventGroupSpec::GroupType);
    phase->setJobEventName(u"Phase"_s);
    // The presets are set before any name is entered, because a name counts as a preset's name
    // only if it is found among them.
    CustomJobEvents::setCustomJobEvents({design, phase});

    const QString timed
        = m_fixture.add(JobEventGroupSpec::TimedType, u"Untitled"_s,
                        {{u"hours"_s, 1}, {u"minutes"_s, 30}, {u"jobEventNotes"_s, u"Mine"_s}, {u"jobEventEndDate"_s, JobEventsTest::at(3, 11)}});
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    const QString child = m_fixture.add(JobEventGroupSpec::QuantityType, u"Parts"_s, {{u"quantity"_s, 3.0}}, group);

    // A preset's name turns the event into the preset, keeping its time, dates and notes,
    // and its identifier.
    list().comboBoxDidChangeForItem(Fixture::shown(timed), u"Design"_s);
    QTRY_COMPARE(Fixture::shown(timed)->jobEventName(), u"Design"_s);
    const JobEventGroupSpecPtr made = m_fixture.stored(timed);
    // Type and rate come from the preset, while notes and dates are still those of the event.
    QCOMPARE(made->jobEventType(), uint(JobEventGroupSpec::FlatRateType));
    QCOMPARE(made->jobEventRate(), 80.0);
    QCOMPARE(made->jobEventNotes(), u"Mine"_s);
    QCOMPARE(made->jobEventStartDate(), JobEventsTest::at(3));
    QCOMPARE(made->jobEventEndDate(), JobEventsTest::at(3, 11));

    // A group preset for an event inside a group keeps the event's type.
    list().comboBoxDidChangeForItem(Fixture::shown(child), u"Phase"_s);
    QTRY_COMPARE(m_fixture.stored(child)->jobEventName(), u"Phase"_s);
    // Turning a child into a group is not done, so the group preset gives its name alone and the
    // quantity of 3 survives.
    QCOMPARE(m_fixture.stored(child)->jobEventType(), uint(JobEventGroupSpec::QuantityType));
    QCOMPARE(m_fixture.stored(child)->quantity(), 3.0f);

    // A group only takes the name.
    list().comboBoxDidChangeForItem(Fixture::shown(group), u"Design"_s);
    QTRY_COMPARE(m_fixture.stored(group)->jobEventName(), u"Design"_s);
    QCOMPARE(m_fixture.stored(group)->jobEventType(), uint(JobEventGroupSpec::GroupType));
    // The child is still there. Had the group become a flat rate event like the preset, it would
    // have had no place for it.
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);

    // Any other name renames.
    list().comboBoxDidChangeForItem(Fixture::shown(timed), u"Something else"_s);
    QTRY_COMPARE(m_fixture.stored(timed)->jobEventName(), u"Something else"_s);
    // The rate of 80 came with the preset and stays: a plain rename does not take the earlier
    // change back.
    QCOMPARE(m_fixture.stored(timed)->jobEventRate(), 80.0);
}

void TestJobEventEditing::changeType()
{
    const QString timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventRate"_s, 40.0}});
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    // The group is part of the selection on purpose: the command must change the timed event and
    // pass over the group.
    list().outlineView()->selectAll();
    list().changeType(JobEventGroupSpec::QuantityType);
    QTRY_COMPARE(m_fixture.stored(timed)->jobEventType(), uint(JobEventGroupSpec::QuantityType));
    QCOMPARE(m_fixture.stored(group)->jobEventType(), uint(JobEventGroupSpec::GroupType));
    QTRY_COMPARE(Fixture::shown(timed)->jobEventType(), uint(JobEventGroupSpec::QuantityType));
    // A group is no kind to change into.
    QVERIFY(list().selectJobEvent(timed));
    list().changeType(JobEventGroupSpec::GroupType);
    QCOMPARE(m_fixture.stored(timed)->jobEventType(), uint(JobEventGroupSpec::QuantityType));
    // The inspector's type pop-up changes the selected rows.
    QVERIFY(list().selectJobEvent(timed));
    QComboBox *types = list().inspectorView()->typePopUp();
    // The entry is found by the type it carries as data, so the test does not depend on the order
    // or wording of the pop-up.
    const int flat = types->findData(int(JobEventGroupSpec::FlatRateType));
    types->setCurrentIndex(flat);
    // QComboBox sends activated for a choice made by the user and not for setCurrentIndex, so the
    // signal is emitted here to stand for that choice.
    Q_EMIT types->activated(flat);
    QTRY_COMPARE(m_fixture.stored(timed)->jobEventType(), uint(JobEventGroupSpec::FlatRateType));
    // Unlike edits of a value, neither the command nor the pop-up leaves an undo step for a change
    // of type.
    QCOMPARE(sharedUndoStack().count(), 0);
}

void TestJobEventEditing::expandedWithoutUndo()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    // The group gets a child, since a row without children has nothing to expand.
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {}, group).isEmpty());
    list().outlineView()->expand(list().model()->indexOf(Fixture::shown(group).get()));
    QTRY_VERIFY(m_fixture.stored(group)->expanded());
    // The index is looked up again instead of being kept, as the shown copy may have been replaced
    // after the expansion was stored.
    list().outlineView()->collapse(list().model()->indexOf(Fixture::shown(group).get()));
    QTRY_VERIFY(!m_fixture.stored(group)->expanded());
    // Opening and closing a group is stored with the service but is no edit the user would expect
    // to undo.
    QCOMPARE(sharedUndoStack().count(), 0);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

void TestJobEventEditing::typedTimeReachesRunningCopy()
{
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    Fixture::shown(id)->startTimer(nullptr);
    // The registry holds the copy whose timer runs. A time typed in the list must reach this copy
    // as well as the stored event.
    const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(id);
    QVERIFY(running);
    QVERIFY(list().interfaceHooks()->timerRegistryKnowsJobEvent(id));
    QVERIFY(list().jobEventWithId(id, QString(), m_fixture.first, u"02:30:00"_s, u"jobEventTime"_s));
    // 02:30:00 is taken apart into 2 hours and 30 minutes on the running copy, and it is there as
    // soon as the call returns.
    QCOMPARE(running->hours(), 2u);
    QCOMPARE(running->minutes(), 30u);
    RunningTimerRegistry::current().stopAllTimers(nullptr);
    QTRY_VERIFY(!Fixture::shown(id)->timerRunning());
    // Only a lower bound, since the timer ran for a moment in between. Had the typed time been
    // lost when the timer stopped, the hours would be below 2.
    QVERIFY(m_fixture.stored(id)->hours() >= 2u);
}

void TestJobEventEditing::reloadWaitsForTheEdit_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("inGroup");
    QTest::addColumn<EditEnd>("end");
    QTest::newRow("name of a stopped event") << int(JobEventListModel::NameColumn) << false << false << EditEnd::Escape;
    QTest::newRow("name of a running timer") << int(JobEventListModel::NameColumn) << true << false << EditEnd::Escape;
    QTest::newRow("time of a running timer") << int(JobEventListModel::TimeColumn) << true << false << EditEnd::Escape;
    QTest::newRow("the list pushed anew") << int(JobEventListModel::NameColumn) << true << false << EditEnd::ListPushed;
    QTest::newRow("the edited event removed") << int(JobEventListModel::NameColumn) << false << false << EditEnd::RowRemoved;
    QTest::newRow("a child's group removed") << int(JobEventListModel::TimeColumn) << true << true << EditEnd::GroupRemoved;
    QTest::newRow("a child's group pushed without it") << int(JobEventListModel::TimeColumn) << true << true << EditEnd::GroupPushedWithoutIt;
}

// A row reloaded while a cell's editor is open (a timer's tick, another pane's change)
// leaves the user's typing alone and is redrawn once the edit ends, however it ends: by
// the editor, by a new list, or by the edited row going (removed, or missing from its
// group's new copy); rows reload at once after that.
void TestJobEventEditing::reloadWaitsForTheEdit()
{
    QFETCH(int, column);
    QFETCH(bool, running);
    QFETCH(bool, inGroup);
    QFETCH(EditEnd, end);
    QWidget window;
    QVERIFY(showListIn(window));
    // An empty group identifier puts the event at the top level.
    const QString group = inGroup ? m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s) : QString();
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"hours"_s, 1}}, group);
    // A second row, outside the edited one, shows that reloads of other rows wait as well while
    // the editor is open.
    const QString other = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    if (running)
        Fixture::shown(id)->startTimer(nullptr);
    JobEventOutlineView *outline = list().outlineView();
    JobEventListModel *model = list().model();
    // The child's row exists in the view only while its group is expanded, and without it no
    // editor could be opened there.
    if (inGroup)
        outline->expand(model->indexOf(Fixture::shown(group).get()));
    const QModelIndex cell = model->indexOf(Fixture::shown(id).get(), column);
    QVERIFY(cell.isValid());
    outline->setCurrentIndex(cell);
    outline->edit(cell);
    QVERIFY(outline->isEditingCell());
    QWidget *editor = outline->indexWidget(cell);
    QVERIFY(editor);
    auto *field = qobject_cast<QLineEdit *>(editor);
    // The editor is either a line edit itself or a widget that contains one, as the combo box of
    // the name column does.
    if (!field)
        field = editor->findChild<QLineEdit *>();
    QVERIFY(field);
    field->selectAll();
    QTest::keyClicks(field, u"Typed"_s);

    // The spy is created after the editor has opened, so that it counts the reloads asked for
    // below and no earlier ones.
    QSignalSpy reloads(model, &QAbstractItemModel::dataChanged);
    // Two ways in are tried: the controller's own reload for the edited row and the shell's hook
    // for the other one. Both have to be held back, hence the count of 0.
    list().reloadItem(Fixture::shown(id));
    list().interfaceHooks()->reloadJobEventWithId(other);
    QCOMPARE(field->text(), u"Typed"_s);
    QCOMPARE(reloads.count(), 0);

    switch (end) {
    case EditEnd::Escape:
        // Escape drops the typing.
        QTest::keyClick(editor, Qt::Key_Escape);
        break;
    case EditEnd::ListPushed:
        // A whole new list made of the service's copies. The edit ends because its row is
        // replaced, not because the user finished it.
        list().setJobEvents({m_fixture.stored(id), m_fixture.stored(other)}, m_fixture.first);
        break;
    case EditEnd::RowRemoved:
        list().removeInJobEvents(id, QString(), 0, m_fixture.first);
        break;
    case EditEnd::GroupRemoved:
        list().removeInJobEvents(group, QString(), 0, m_fixture.first);
        break;
    case EditEnd::GroupPushedWithoutIt: {
        const JobEventGroupSpecPtr copy = m_fixture.stored(group);
        // The group must have exactly one child, which is then taken out of the copy, so that the
        // new version of the group arrives without the edited row.
        QVERIFY(copy && copy->children().size() == 1);
        copy->removeFromChildren(copy->children().first());
        list().replaceJobEvent(group, QString(), 0, copy);
        // The edited event no longer has a row, although its group is still in the list.
        QVERIFY(!model->indexOf(Fixture::shown(id).get()).isValid());
        break;
    }
    }
    QVERIFY(!outline->isEditingCell());
    // A row counts as redrawn when a recorded dataChanged signal starts at its first column. The
    // row is looked up at the time of the call, so it is compared at its present place.
    const auto redrawn = [&](const QString &identifier) {
        const QModelIndex row = model->indexOf(Fixture::shown(identifier).get());
        return std::any_of(reloads.cbegin(), reloads.cend(),
                           [&](const QList<QVariant> &each) { return each.first().toModelIndex() == row.siblingAtColumn(0); });
    };
    // The reload held back for the other row must be delivered after every way of ending the edit,
    // or the row would go on showing old values.
    QVERIFY(redrawn(other));
    // In the remaining cases the edited event has left the list and has no row that could be
    // redrawn.
    if (end == EditEnd::Escape || end == EditEnd::ListPushed) {
        QVERIFY(redrawn(id));
        // The typed text was not committed, neither by Escape nor by the new list.
        QCOMPARE(Fixture::shown(id)->jobEventName(), u"Layout"_s);
    }
    // Nothing waits for an edit that is over.
    reloads.clear();
    // With no editor open the signal must come during the call itself, which is why the next line
    // checks without waiting.
    list().interfaceHooks()->reloadJobEventWithId(other);
    QVERIFY(redrawn(other));
    // The registry is shared, so a timer left running would go on into the next data row.
    RunningTimerRegistry::current().stopAllTimers(nullptr);
    list().paneView()->setParent(nullptr);
}

void TestJobEventEditing::hooksReachTheList()
{
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    // What other panes and the copies' setters send through the shell's hooks.
    m_fixture.shellHooks.jobEventListTakeValue(id, QString(), m_fixture.first, u"Renamed"_s, u"jobEventName"_s);
    QTRY_COMPARE(m_fixture.stored(id)->jobEventName(), u"Renamed"_s);
    QCOMPARE(sharedUndoStack().undoText(), u"Job Event Change"_s);
    // The notice about the missing selection also goes through the hooks and is recorded by the
    // fixture as an alert titled "Timer".
    m_fixture.shellHooks.runTimerNotSelectedSheet();
    QCOMPARE(m_fixture.alerts.titles.last(), u"Timer"_s);
    // An identifier without a running timer is answered with false.
    QVERIFY(!m_fixture.shellHooks.timerRegistryKnowsJobEvent(u"none"_s));
}

void TestJobEventEditing::popUps()
{
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s,
                                     {{u"jobEventRate"_s, 85.0}, {u"hours"_s, 2}, {u"jobEventNotes"_s, u"First draft\nof the pages"_s}});
    QVERIFY(list().selectJobEvent(id));

    // The pop-up inspector opens on the field of the column under the point.
    QVERIFY(list().getInfo());
    QVERIFY(list().popupInspector());
    QVERIFY(list().popupInspectorView());
    grabLightAndDark(*list().popupInspector(), u"jobevent-popupinspector"_s);
    list().popupInspectorView()->notesView()->editCell();
    // The text is still uncommitted when the pop-up is closed, so closing it has to store the
    // notes.
    list().popupInspectorView()->notesView()->fieldEditor()->setPlainText(u"Final pages"_s);
    list().closePopupInspector();
    QTRY_COMPARE(m_fixture.stored(id)->jobEventNotes(), u"Final pages"_s);
    // Waited for, since the pop-up may go away later than the call that closes it.
    QTRY_VERIFY(!list().popupInspector());

    // Alt double-click on the notes opens the notes pop-up; its text is an undoable edit.
    const QModelIndex notes = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::NotesColumn);
    list().editCellInPlace(notes, true);
    // The pop-up is searched for below the window, and exactly one must be there.
    QTRY_COMPARE(window.findChildren<ZYRPopUpTextView *>().size(), 1);
    ZYRPopUpTextView *textView = window.findChildren<ZYRPopUpTextView *>().first();
    // The pop-up starts from the notes stored through the inspector just before.
    QCOMPARE(textView->toPlainText(), u"Final pages"_s);
    grabLightAndDark(*textView->window(), u"jobevent-notespopup"_s);
    textView->setPlainText(u"Pages and pictures"_s);
    // Closing is what hands the text over; until then the edit exists in the text view alone.
    textView->windowWillClose();
    QTRY_COMPARE(m_fixture.stored(id)->jobEventNotes(), u"Pages and pictures"_s);
    QCOMPARE(sharedUndoStack().undoText(), u"Job Event Change"_s);

    // Start dates go to the calendar unless the user asked otherwise.
    const QModelIndex start = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::StartDateColumn);
    QCOMPARE(list().shouldEditCell(start, true), CellEdit::OpenCalendar);
    list().editCellInPlace(start, true);
    ZYRPopUpCalendarController &calendar = ZYRPopUpCalendarController::sharedPopUpCalendarController();
    QTRY_VERIFY(calendar.isShown());
    grabLightAndDark(*calendar.window(), u"jobevent-calendarpopup"_s);
    calendar.datePicker()->setSelectedDate(QDate(2009, 3, 20));
    Q_EMIT calendar.datePicker()->clicked(QDate(2009, 3, 20));
    QTRY_COMPARE(m_fixture.stored(id)->jobEventStartDate().date(), QDate(2009, 3, 20));
    // A stored 0 turns the calendar off: with Alt the cell is now edited in place. Without Alt the
    // answer is the inspector, whatever the preference says.
    Defaults::standard().setValue(JobEventListController::EditDatesWithCalendarKey, 0);
    QCOMPARE(list().shouldEditCell(start, true), CellEdit::Edit);
    QCOMPARE(list().shouldEditCell(start, false), CellEdit::FocusInspector);
    list().paneView()->setParent(nullptr);
    // The shared picker goes with the window it showed over.
    ZYRPopUpCalendarController::resetShared();
}

// A new "Untitled" event opens the pop-up inspector to be named; with Alt held its name
// cell is edited in place instead. A named preset opens nothing.
void TestJobEventEditing::untitledEventIsNamed()
{
    // One preset is set up, so that entry 0 of the menu used below is the event named Design.
    const JobEventPtr design = JobEventFactory::jobEventByType(JobEventGroupSpec::FlatRateType);
    design->setJobEventName(u"Design"_s);
    CustomJobEvents::setCustomJobEvents({design});
    // Off screen there is no row to open at.
    QVERIFY(!list().addNewJobEventWithId().isEmpty());
    // The event was created all the same; what is missing is the pop-up, since the pane has not
    // been put into a window yet.
    QVERIFY(!list().popupInspector());
    QWidget window;
    QVERIFY(showListIn(window));
    QVERIFY(!list().addNewJobEventFromMenu(0).isEmpty());
    QVERIFY(!list().popupInspector());
    const QString id = list().addNewJobEventWithId();
    // The same call as before, now with the list on screen, opens the pop-up.
    QTRY_VERIFY(list().popupInspector());
    QCOMPARE(list().selectedJobEvent(), Fixture::shown(id));
    QVERIFY(list().popupInspector()->isVisible());
    list().closePopupInspector();
    QTRY_VERIFY(!list().popupInspector());

    // Alt is pressed and kept down while the event is added, then released at once so that the
    // checks after it run without a modifier.
    QTest::keyPress(window.windowHandle(), Qt::Key_Alt, Qt::AltModifier);
    const QString named = list().addNewJobEventWithId();
    QTest::keyRelease(window.windowHandle(), Qt::Key_Alt, Qt::NoModifier);
    QVERIFY(!list().popupInspector());
    // The editor of a name cell is a combo box placed in the view's viewport. Exactly one may be
    // open.
    const QList<QComboBox *> editors = list().outlineView()->viewport()->findChildren<QComboBox *>();
    QCOMPARE(editors.size(), 1);
    QCOMPARE(editors.first()->currentText(), u"Untitled"_s);
    // The cell in edit must belong to the event just added and not to one of the earlier ones.
    QCOMPARE(list().outlineView()->currentIndex().siblingAtColumn(JobEventListModel::NameColumn),
             list().model()->indexOf(Fixture::shown(named).get(), JobEventListModel::NameColumn));
    list().paneView()->setParent(nullptr);
}

void TestJobEventEditing::renameInPlace_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("edits");

    QTest::newRow("double click on the name") << u"name"_s << true;
    QTest::newRow("F2") << u"F2"_s << true;
    QTest::newRow("the menu's item") << u"menu"_s << true;
    QTest::newRow("double click on the time: the inspector's place") << u"time"_s << false;
}

// The name is edited in its row, as in the desktop's other lists, without a modifier a
// window manager would take.
void TestJobEventEditing::renameInPlace()
{
    QFETCH(QString, how);
    QFETCH(bool, edits);
    QWidget window;
    QVERIFY(showListIn(window));
    // Keys and focus go to the active window, so the test waits until this one is active before it
    // sends any.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QString id = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    QVERIFY(list().selectJobEvent(id));
    JobEventOutlineView *outline = list().outlineView();
    const QModelIndex name = list().model()->indexOf(Fixture::shown(id).get(), JobEventListModel::NameColumn);
    if (how == u"name"_s || how == u"time"_s) {
        const QModelIndex cell = how == u"name"_s ? name : name.siblingAtColumn(JobEventListModel::TimeColumn);
        // Item views take mouse events through their viewport, and visualRect gives the cell in
        // the viewport's coordinates.
        QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(cell).center());
    } else if (how == u"F2"_s) {
        // F2 is handled by the widget with the focus, so the outline gets it first.
        outline->setFocus();
        QTest::keyClick(outline, Qt::Key_F2);
    } else {
        // The entry is found by its object name, which does not depend on its caption or place in
        // the menu.
        list().jobEventsMenu()->findChild<QAction *>(u"renameJobEvent"_s)->trigger();
    }
    const auto editors = [outline] { return outline->viewport()->findChildren<QComboBox *>(); };
    if (!edits) {
        // An editor that opened late would be missed by an immediate check, so the event loop runs
        // for a moment before its absence is tested.
        QTest::qWait(50);
        QVERIFY(editors().isEmpty());
        list().paneView()->setParent(nullptr);
        return;
    }
    QTRY_COMPARE(editors().size(), 1);
    QComboBox *editor = editors().constFirst();
    QCOMPARE(editor->currentText(), u"Layout"_s);
    grabLightAndDark(window, u"jobevent-rename"_s);
    editor->setEditText(u"Layout and typesetting"_s);
    // Return commits the new text; until then the service still holds the old name.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_fixture.stored(id)->jobEventName(), u"Layout and typesetting"_s);
    list().paneView()->setParent(nullptr);
}

// Starting the timer of an event that is not timed shows the "Timer" sheet as the
// program's own alert.
void TestJobEventEditing::timerSheet()
{
    QWidget window;
    QVERIFY(showListIn(window));
    const QString id = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    QVERIFY(list().selectJobEvent(id));
    WindowedInterfaceServices windowed;
    // Puts the real windowed services in place of the fixture's for the rest of this test. The
    // services are declared first, so the hook is taken out again before they are destroyed.
    const ScopedHook<UserInterfaceServices> shown(windowed);
    QString title;
    // The sheet runs its own loop: it is answered from there once it shows.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&title, &answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The timer ticks every 20 milliseconds and finds no message box until the sheet is up;
        // those ticks do nothing.
        if (!box)
            return;
        // Stopped before the picture and the click, so that no further tick takes hold of the same
        // box.
        answer.stop();
        title = box->text();
        grabLightAndDark(*box, u"jobevent-timersheet"_s);
        // Clicking the default button ends the sheet's loop and lets startTimer below return.
        box->defaultButton()->click();
    });
    // Must run before startTimer is called, because that call does not return until the sheet has
    // been answered.
    answer.start();
    list().startTimer();
    // Stays empty if no sheet appeared, so this also catches a refusal that was made silently.
    QCOMPARE(title, u"Timer"_s);
    // The refusal must leave nothing running, neither on the shown copy nor in the registry.
    QVERIFY(!Fixture::shown(id)->timerRunning());
    QVERIFY(!RunningTimerRegistry::current().jobEventForId(id));
    list().paneView()->setParent(nullptr);
}

// Supplies main with an application object and runs the private slots. The generated moc file is
// included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestJobEventEditing)
#include "tst_jobeventediting.moc"
