#include "ToDosTestSupport.h"

#include "controls/lists/ToDoTableView.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/calendar/CalendarStore.h"
#include "model/clients/ClientList.h"
#include "network/service/ServerController.h"
#include "panes/todos/ToDoInspectorView.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/calendar/CalendarLinkHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace Qt::StringLiterals;
using ToDosTest::Fixture;

// The to-do pane against the real in-process service on a temporary data folder: the
// project's to-dos, the filter, header sorting sent to the service, the one edit with
// its undo, the priority cycle, adding and deleting, refusals, pushes by identifier, the
// inspector, the calendar, with PNG grabs.
class TestToDoController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. If the check
    // fails, the test body is not run, so no test meets a fixture that did not start.
    void init() { QVERIFY(m_fixture.start()); }
    // Runs after a test that ended early on a failed check too, so the tests do not stop the
    // fixture themselves.
    void cleanup() { m_fixture.stop(); }
    void followsTheProjectList();
    void filterStates_data();
    void filterStates();
    void sortNamesAndArrows_data();
    void sortNamesAndArrows();
    void priorityCycle();
    void editWithUndoAndRedo();
    void addAndDeleteWithUndo();
    void refusals_data();
    void refusals();
    void serviceRefusalReloads();
    void usesServerToDoItemsPush();
    void pushesByIdentifier();
    void inspector();
    void inspectorGoesWithItsToDo_data();
    void inspectorGoesWithItsToDo();
    void makeCalendarToDo();
    void importedToDosListedOnce();
    void gallery();

private:
    // Dereferences the fixture's pane, so it may be called only once init() has started the
    // fixture.
    ToDoController &pane() { return *m_fixture.pane; }
    // Alpha open and high, Beta completed and medium, Gamma open and low.
    void addThree();
    // The pane shown and the to-do's pop-up inspector open; null when it did not open.
    ToDoInspectorView *openInspector(const QString &id);
    // One fixture object serves the whole class and is restarted around each row. Pointers and
    // identifiers taken from it belong to the running test.
    Fixture m_fixture;
};

// The three differ in name, priority and completion, so the filter and sort tests can tell by
// names alone which rows came through and in what order. A failed QVERIFY leaves this helper, not
// the test that called it.
void TestToDoController::addThree()
{
    // The second argument is the completed state and the third the priority: 0 and 1 make Alpha
    // open with priority 1.
    QVERIFY(!m_fixture.add(u"Alpha"_s, 0, 1).isEmpty());
    QVERIFY(!m_fixture.add(u"Beta"_s, 1, 5).isEmpty());
    QVERIFY(!m_fixture.add(u"Gamma"_s, 0, 9).isEmpty());
}

// Opens the inspector the way the pane does it, from the selection. The pane is left visible, so
// the calling test hides it when it is done.
ToDoInspectorView *TestToDoController::openInspector(const QString &id)
{
    // getInfo() is given no identifier, so the to-do has to be selected before it is called. An
    // identifier that cannot be selected ends here with null.
    if (!pane().selectToDo(id))
        return nullptr;
    QWidget *view = pane().paneView();
    view->resize(400, 240);
    view->show();
    return pane().getInfo() ? pane().popupInspectorView() : nullptr;
}

// Goes from a project with to-dos to an empty one, back again, and then to no project, and checks
// rows and empty message at each stop.
void TestToDoController::followsTheProjectList()
{
    // The pane has to be found under its role and also as the current receiver of pushes. Were the
    // two different objects, pushes would change a list nobody sees.
    QCOMPARE(PaneRegistry::shared().pane(PaneRegistry::Role::ToDoList), &pane());
    // QCOMPARE wants both sides of one type, so the pane is cast to its receiver base before the
    // addresses are compared.
    QCOMPARE(&ToDoListReceiver::current(), static_cast<ToDoListReceiver *>(&pane()));
    addThree();
    // The first visit stored the filter's first state.
    QCOMPARE(Defaults::standard().integerForKey(ToDoController::FilterStateKey), 2);
    // State 2 lets completed and open to-dos through, so Beta is listed along with the others, in
    // the order of adding.
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}));
    const QString alpha = pane().toDos().first()->uniqueIdentifier();
    // Shared pointers compare by address: the lookup must hand back the very object the list
    // holds, not an equal copy.
    QCOMPARE(pane().projectToDoSpecWithId(alpha), pane().toDos().first());

    QVERIFY(m_fixture.choose(m_fixture.second));
    QVERIFY(pane().toDos().isEmpty());
    // With a project chosen the empty list asks for a double click. Without one, further down, it
    // asks for a project first.
    QCOMPARE(pane().tableView()->emptyMessage(), u"Double Click\nto Add a To Do"_s);
    QVERIFY(m_fixture.choose(m_fixture.first));
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}));
    // A null project stands for no selection and has to empty the list rather than leave the last
    // project's rows.
    pane().setCurrentProject(nullptr, true);
    QVERIFY(pane().toDos().isEmpty());
    QCOMPARE(pane().tableView()->emptyMessage(), u"Select Project\nand Double Click\nto Add a To Do"_s);
    // Without a project, adding only beeps.
    const int beeps = m_fixture.alerts.beeps;
    // The call answers true although nothing is added, so the beep count is what shows the
    // refusal.
    QVERIFY(pane().addToDo());
    QCOMPARE(m_fixture.alerts.beeps, beeps + 1);
    // The single-user edition assigns nothing.
    QVERIFY(pane().tableView()->isColumnHidden(ToDoListModel::AssignedToColumn));
}

// Beta is the one completed to-do of addThree(), so state 0 leaves Beta alone, state 1 leaves the
// other two and state 2 leaves the three.
void TestToDoController::filterStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("0 completed") << 0 << QStringList{u"Beta"_s};
    QTest::newRow("1 open") << 1 << QStringList{u"Alpha"_s, u"Gamma"_s};
    QTest::newRow("2 all") << 2 << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s};
}

// Chooses a filter state through the pop-up and follows it into the stored setting, the pane's own
// state, the rows and the selection.
void TestToDoController::filterStates()
{
    QFETCH(int, state);
    QFETCH(QStringList, expected);
    addThree();
    // Index 2 of the unfiltered list is Gamma. State 0 filters it out while 1 and 2 keep it, so
    // the rows cover a selection lost and a selection kept.
    QVERIFY(pane().selectToDo(pane().allToDos().at(2)->uniqueIdentifier()));
    // The entry is looked up by its data, so the test does not depend on the order of entries in
    // the pop-up.
    pane().filterPopUp()->setCurrentIndex(pane().filterPopUp()->findData(state));
    // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so the signal is
    // sent by hand to reach the pane's handler.
    Q_EMIT pane().filterPopUp()->activated(pane().filterPopUp()->currentIndex());
    QCOMPARE(Defaults::standard().integerForKey(ToDoController::FilterStateKey), state);
    // What the To Dos menu checks.
    QCOMPARE(pane().toDoFilterState(), state);
    QCOMPARE(m_fixture.listed(), expected);
    // Gamma stays selected where it stays listed.
    const ProjectToDoSpecPtr selected = pane().selectedToDoSpec();
    // No selection counts as an empty name. With state 0 Gamma is not expected, so the empty name
    // is the right answer there; with 1 and 2 the name must be Gamma.
    QCOMPARE(selected ? selected->name() : QString(), expected.contains(u"Gamma"_s) ? u"Gamma"_s : QString());
    // The list read again keeps to the stored state.
    pane().reloadToDos();
    // Reloading must not fall back to listing everything: with state 0 it is still Beta alone.
    QCOMPARE(m_fixture.listed(), expected);
}

// Each row clicks one header a number of times. Odd counts end on the "Ascending" key and even
// counts on the "Descending" one. With priorities 1, 5 and 9, "Ascending" gives 9, 5, 1, which is
// Gamma, Beta, Alpha.
void TestToDoController::sortNamesAndArrows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Qt::SortOrder>("arrow");
    // Qt Test checks the type of each streamed value against its column, so the column numbers are
    // held as plain int.
    const int priority = ToDoListModel::PriorityColumn;
    const int name = ToDoListModel::NameColumn;
    const int completed = ToDoListModel::CompletedColumn;
    // An "Ascending" comparison puts the largest value first: the arrow points down.
    QTest::newRow("priority once") << priority << 1 << u"priorityImageAscending:"_s << QStringList{u"Gamma"_s, u"Beta"_s, u"Alpha"_s} << Qt::DescendingOrder;
    // A second click on the same header turns the order round: 1, 5, 9 from the top, with the
    // arrow turned as well.
    QTest::newRow("priority twice") << priority << 2 << u"priorityImageDescending:"_s << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s} << Qt::AscendingOrder;
    // The third click is back at the first state. The header has two states and no unsorted one
    // between them.
    QTest::newRow("priority thrice") << priority << 3 << u"priorityImageAscending:"_s << QStringList{u"Gamma"_s, u"Beta"_s, u"Alpha"_s} << Qt::DescendingOrder;
    QTest::newRow("name once") << name << 1 << u"nameAscending:"_s << QStringList{u"Gamma"_s, u"Beta"_s, u"Alpha"_s} << Qt::DescendingOrder;
    QTest::newRow("name twice") << name << 2 << u"nameDescending:"_s << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s} << Qt::AscendingOrder;
    // Beta has completed 1 and comes first. Alpha and Gamma tie at 0 and stay in the order they
    // were added, so the sort has to keep equal rows in place.
    QTest::newRow("completed once") << completed << 1 << u"completedAscending:"_s << QStringList{u"Beta"_s, u"Alpha"_s, u"Gamma"_s} << Qt::DescendingOrder;
    // Turned round, Beta goes last, but the tied Alpha and Gamma are not swapped. Simply reversing
    // the rows of the first click would give Gamma before Alpha.
    QTest::newRow("completed twice") << completed << 2 << u"completedDescending:"_s << QStringList{u"Alpha"_s, u"Gamma"_s, u"Beta"_s} << Qt::AscendingOrder;
}

// Sorts by real clicks on the header and compares the pane's key, its rows, the header's arrow and
// the order kept by the service.
void TestToDoController::sortNamesAndArrows()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QString, key);
    QFETCH(QStringList, rows);
    QFETCH(Qt::SortOrder, arrow);
    addThree();
    QWidget *view = pane().paneView();
    // The header needs a laid-out size before a click can land in one of its sections.
    view->resize(400, 240);
    view->show();
    QHeaderView *header = pane().tableView()->horizontalHeader();
    // Each click lands 8 points inside the section's left edge and halfway down the header. The
    // position is asked for again every time, in case the sections have moved.
    for (int click = 0; click < clicks; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(column) + 8, header->height() / 2));
    QCOMPARE(pane().sortKey(), key);
    QCOMPARE(m_fixture.listed(), rows);
    // The arrow is checked on its own, since the rows could be right while the header shows
    // another column or direction.
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), arrow);
    // The service keeps the project's to-dos in the same order.
    QStringList stored;
    // These names are read from the service, so a sort done just on screen would fail the
    // comparison below.
    for (const auto &toDo : m_fixture.stored())
        stored.append(toDo->name());
    QCOMPARE(stored, rows);
    // Another project comes in the order the arrow shows.
    QVERIFY(m_fixture.choose(m_fixture.second));
    // The other project gets two to-dos that differ in name, priority and completion while the
    // sort is in force. The first project must come back with its rows as they were.
    QVERIFY(!m_fixture.add(u"Zeta"_s, 1, 1).isEmpty());
    QVERIFY(!m_fixture.add(u"Eta"_s, 0, 9).isEmpty());
    QVERIFY(m_fixture.choose(m_fixture.first));
    QCOMPARE(m_fixture.listed(), rows);
    view->hide();
}

// The priority runs through 9, 5, 1 and 0 and starts over. The list of expected values ends with a
// second 9 to show that 0 leads back to 9.
void TestToDoController::priorityCycle()
{
    const QString id = m_fixture.add(u"Call back"_s);
    QVERIFY(!id.isEmpty());
    // An index for row 0 stays usable through the loop because the pane holds this one to-do.
    const QModelIndex cell = pane().model()->index(0, ToDoListModel::PriorityColumn);
    for (int expected : {9, 5, 1, 0, 9}) {
        // The priority cell hands its own value; the list moves the to-do on.
        QVERIFY(pane().model()->setData(cell, 0, Qt::EditRole));
        // The object registered under the identifier and the service's copy are compared apart,
        // since either could lag behind the other.
        QCOMPARE(int(ToDoController::registeredToDo(id)->priority()), expected);
        QCOMPARE(m_fixture.stored(id)->priority(), expected);
    }
    sharedUndoStack().undo();
    // The last step went from 0 to 9, so undoing it stores 0 again.
    QCOMPARE(m_fixture.stored(id)->priority(), 0);
    // Another "To Do Change" is next on the stack: the steps of the cycle were recorded one by
    // one, not merged into a single command.
    QCOMPARE(sharedUndoStack().undoText(), u"To Do Change"_s);
}

// Edits by the model's setData() and follows the new value to the service, back into the model and
// onto the undo stack.
void TestToDoController::editWithUndoAndRedo()
{
    const QString id = m_fixture.add(u"Draft"_s);
    QVERIFY(!id.isEmpty());
    // Counted after the to-do was added, so the checks below hold whatever adding it put on the
    // stack.
    const int commands = sharedUndoStack().count();
    const QModelIndex name = pane().model()->index(0, ToDoListModel::NameColumn);
    QVERIFY(pane().model()->setData(name, u"Final draft"_s));
    QCOMPARE(m_fixture.stored(id)->name(), u"Final draft"_s);
    QCOMPARE(pane().model()->data(name).toString(), u"Final draft"_s);
    // One accepted edit makes exactly one command, so one undo is enough to take it back.
    QCOMPARE(sharedUndoStack().count(), commands + 1);
    QCOMPARE(sharedUndoStack().undoText(), u"To Do Change"_s);

    // The same text sends nothing and records nothing.
    QVERIFY(pane().model()->setData(name, u"Final draft"_s));
    QCOMPARE(sharedUndoStack().count(), commands + 1);

    sharedUndoStack().undo();
    QCOMPARE(m_fixture.stored(id)->name(), u"Draft"_s);
    // The undo has to reach the object the pane lists, not just the service's copy.
    QCOMPARE(pane().toDos().first()->name(), u"Draft"_s);
    sharedUndoStack().redo();
    QCOMPARE(m_fixture.stored(id)->name(), u"Final draft"_s);

    // The completion box.
    QVERIFY(pane().model()->setData(pane().model()->index(0, ToDoListModel::CompletedColumn), Qt::Checked, Qt::CheckStateRole));
    // Qt::Checked has the value 2 while the service stores 1, so the model has to turn a check
    // state into the stored flag and back for the next line.
    QCOMPARE(m_fixture.stored(id)->completed(), 1);
    QCOMPARE(pane().model()->index(0, ToDoListModel::CompletedColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Accepted changes tell the user nothing; a title in this list would mean that one of the
    // steps was refused.
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// Follows one identifier through add, undo, redo, delete and undo. Undoing a delete and redoing an
// add must give the to-do back under the identifier it had, since it is looked up by that.
void TestToDoController::addAndDeleteWithUndo()
{
    QWidget *view = pane().paneView();
    view->resize(400, 240);
    view->show();
    QVERIFY(pane().addToDo());
    // The add asks for no name: the to-do starts as "Untitled" and is already in the list when the
    // call returns.
    QCOMPARE(m_fixture.listed(), QStringList{u"Untitled"_s});
    const QString id = pane().toDos().first()->uniqueIdentifier();
    QCOMPARE(sharedUndoStack().undoText(), u"Add To Do"_s);
    // The new to-do is selected and its inspector open.
    QCOMPARE(pane().selectedToDoSpec()->uniqueIdentifier(), id);
    QVERIFY(pane().popupInspector());
    // Closed by hand, so the undo below works without a pop-up open. inspectorGoesWithItsToDo()
    // covers the undo with one still open.
    pane().closePopupInspector();

    sharedUndoStack().undo();
    QVERIFY(pane().toDos().isEmpty());
    QVERIFY(m_fixture.stored().isEmpty());
    // The undone add also has to leave the registry, or a lookup by identifier would find a to-do
    // that the service no longer has.
    QCOMPARE(ToDoController::registeredToDo(id), nullptr);
    sharedUndoStack().redo();
    QCOMPARE(m_fixture.stored().size(), 1);
    // A redo that made a new identifier would leave later commands pointing at a to-do that does
    // not exist.
    QCOMPARE(m_fixture.stored().first()->uniqueIdentifier(), id);
    QCOMPARE(pane().toDos().first()->uniqueIdentifier(), id);

    // Delete, as the Delete key does, and back with its values.
    QVERIFY(pane().model()->setData(pane().model()->index(0, ToDoListModel::NameColumn), u"Keep me"_s));
    QVERIFY(pane().selectToDo(id));
    // The key goes to the table itself and acts on the selected row, which is why the to-do is
    // selected first.
    QTest::keyClick(pane().tableView(), Qt::Key_Delete);
    QVERIFY(pane().toDos().isEmpty());
    QCOMPARE(sharedUndoStack().undoText(), u"Delete To Do"_s);
    sharedUndoStack().undo();
    QCOMPARE(m_fixture.listed(), QStringList{u"Keep me"_s});
    QCOMPARE(m_fixture.stored(id)->name(), u"Keep me"_s);
    QVERIFY(m_fixture.alerts.titles.isEmpty());
    view->hide();
}

// Two guards are tried against the same eight keys, which makes 16 rows, and one row without a
// guard follows. Under either guard seven keys are refused and "completed" is taken, so a to-do
// can still be ticked off.
void TestToDoController::refusals_data()
{
    QTest::addColumn<bool>("serverToDos");
    QTest::addColumn<bool>("checkedOut");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("taken");
    for (const auto &[label, server, out] : {std::tuple{"server to-dos", true, false}, std::tuple{"checked out", false, true}}) {
        const QByteArray prefix(label);
        // The joined label is a temporary that ends with the statement. newRow() copies the text,
        // so the row keeps its name.
        QTest::newRow(QByteArray(prefix + ", name").constData()) << server << out << u"name"_s << QVariant(u"Other"_s) << false;
        QTest::newRow(QByteArray(prefix + ", notes").constData()) << server << out << u"notes"_s << QVariant(u"Note"_s) << false;
        QTest::newRow(QByteArray(prefix + ", priority").constData()) << server << out << u"priority"_s << QVariant(5) << false;
        QTest::newRow(QByteArray(prefix + ", due date").constData()) << server << out << u"dueDate"_s << QVariant(ToDosTest::at(20)) << false;
        QTest::newRow(QByteArray(prefix + ", has due date").constData()) << server << out << u"hasDueDate"_s << QVariant(1) << false;
        QTest::newRow(QByteArray(prefix + ", alarm").constData()) << server << out << u"hasAlarm"_s << QVariant(1) << false;
        QTest::newRow(QByteArray(prefix + ", days before").constData()) << server << out << u"daysBeforeDueDate"_s << QVariant(3) << false;
        // The one row of each guard that expects the change to be stored.
        QTest::newRow(QByteArray(prefix + ", completed").constData()) << server << out << u"completed"_s << QVariant(1) << true;
    }
    // The control row: the same key and value as the first row of each guard, with both guards
    // off. It shows that the guards cause the refusals, not the value.
    QTest::newRow("free, name") << false << false << u"name"_s << QVariant(u"Other"_s) << true;
}

// Tries one change under the given guards. A taken change is compared with the service and ends
// the test; a refused one goes on to the other ways of changing to-dos.
void TestToDoController::refusals()
{
    QFETCH(bool, serverToDos);
    QFETCH(bool, checkedOut);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, taken);
    const QString id = m_fixture.add(u"Guarded"_s);
    QVERIFY(!id.isEmpty());
    const QVariantMap before = m_fixture.stored(id)->dictionary();
    // The guards go up after the to-do is in place and its values are noted, so `before` is the
    // state they have to preserve.
    pane().setUsesServerToDoItems(serverToDos);
    // This flag is set on the class, not on the pane. Each row sets it explicitly, false as well
    // as true, and the last row of the table sets it to false.
    ClientList::setUserIsCheckedout(checkedOut);
    const int commands = sharedUndoStack().count();
    QCOMPARE(pane().toDoWithId(id, value, key, m_fixture.first), taken);
    const QVariant stored = m_fixture.stored(id)->dictionary().value(key);
    if (taken) {
        // Compared as text, so that a number kept as another integer type than the one sent still
        // matches.
        QCOMPARE(stored.toString(), value.toString());
        QVERIFY(m_fixture.alerts.titles.isEmpty());
        return;
    }
    QCOMPARE(stored, before.value(key));
    // A refused change leaves no command, since undoing it would send a value for something that
    // never happened.
    QCOMPARE(sharedUndoStack().count(), commands);
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"To Do Items"_s});
    // Adding, deleting, the inspector and the in-place edit are refused alike.
    QVERIFY(pane().selectToDo(id));
    // The three calls answer true although they are refused, so it is the alert count and the
    // stored to-dos that show the refusal.
    QVERIFY(pane().addToDo());
    QVERIFY(pane().removeToDo());
    QVERIFY(pane().showPopUpInspectorAtPoint({10, 10}));
    // The name cell may not be edited and tells so with an alert. The completed cell stays
    // editable and adds none.
    QVERIFY(!pane().shouldEditTableColumn(ToDoListModel::NameColumn, true));
    QVERIFY(pane().shouldEditTableColumn(ToDoListModel::CompletedColumn, true));
    QCOMPARE(m_fixture.alerts.titles.size(), 5);
    // Still one to-do: the refused add stored nothing and the refused removal took nothing away.
    QCOMPARE(m_fixture.stored().size(), 1);
    QCOMPARE(pane().popupInspector(), nullptr);
}

// Covers changes that fail past the pane's own guards. The alert titles tell the cases apart:
// "Server Error" for the refused key, "To Do Items" for the replacement that is missing.
void TestToDoController::serviceRefusalReloads()
{
    const QString id = m_fixture.add(u"Stamped"_s);
    QVERIFY(!id.isEmpty());
    const int commands = sharedUndoStack().count();
    // A key the service keeps for itself: refused, told, and the list read again.
    QVERIFY(!pane().toDoWithId(id, ToDosTest::at(20), u"lastModifiedDate"_s, m_fixture.first));
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Server Error"_s});
    // The command count stays, so a change is recorded only when the service took it.
    QCOMPARE(sharedUndoStack().count(), commands);
    QCOMPARE(m_fixture.listed(), QStringList{u"Stamped"_s});
    // A to-do of another project is not found there.
    QVERIFY(!pane().toDoWithId(id, u"Moved"_s, u"name"_s, m_fixture.second));
    QCOMPARE(m_fixture.alerts.titles.size(), 2);
    QCOMPARE(m_fixture.stored(id)->name(), u"Stamped"_s);
    // A pushed replacement of a to-do the service lost.
    pane().replaceToDoWithIdFromServer(id, nullptr);
    // The missing replacement is told to the user, and the row stays listed instead of turning
    // into an empty entry.
    QCOMPARE(m_fixture.alerts.titles.last(), u"To Do Items"_s);
    QCOMPARE(m_fixture.listed(), QStringList{u"Stamped"_s});
}

// Switches the shared setting on and off while an inspector is open. The fields already on screen
// have to follow without the inspector being opened again.
void TestToDoController::usesServerToDoItemsPush()
{
    const QString id = m_fixture.add(u"Shared"_s);
    ToDoInspectorView *inspector = openInspector(id);
    QVERIFY(inspector);
    QVERIFY(inspector->notesField()->isEnabled());
    // The service tells every connected client through its push.
    ServerController::sharedInstance().connectedUsersUseToDoItems({{u"usersUseToDoItemsState"_s, 1}});
    QVERIFY(pane().usesServerToDoItems());
    // `inspector` was fetched before the push, so these are the same widgets that were enabled a
    // moment ago.
    QVERIFY(!inspector->notesField()->isEnabled());
    QVERIFY(!inspector->dueDateSwitch()->isEnabled());
    QVERIFY(!pane().toDoWithId(id, u"Mine"_s, u"name"_s, m_fixture.first));
    // Completing still goes through while the name is refused, just as the table in
    // refusals_data() has it.
    QVERIFY(pane().toDoWithId(id, 1, u"completed"_s, m_fixture.first));
    ServerController::sharedInstance().connectedUsersUseToDoItems({{u"usersUseToDoItemsState"_s, 0}});
    QVERIFY(!pane().usesServerToDoItems());
    // Taking the setting back must free the fields again, not just the pane's own state.
    QVERIFY(inspector->notesField()->isEnabled());
    pane().paneView()->hide();
}

// With the open filter on, listed rows and project positions differ: Gamma is row 1 in the list
// and place 2 in the project. Pushes carry a project place, so rows have to be found by
// identifier.
void TestToDoController::pushesByIdentifier()
{
    addThree();
    // The identifiers are taken before the filter is set, and from the unfiltered list, because
    // Beta is not listed afterwards.
    const QString beta = pane().allToDos().at(1)->uniqueIdentifier();
    const QString gamma = pane().allToDos().at(2)->uniqueIdentifier();
    pane().toDoFilterChanged(ToDoController::OpenOnly);
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    // The service names Gamma's place in the project (2), past the listed rows.
    QVERIFY(pane().selectToDo(gamma));
    QVERIFY(pane().removeToDo());
    QCOMPARE(m_fixture.listed(), QStringList{u"Alpha"_s});
    // A pushed index never picks the row: Beta's removal at Alpha's row leaves Alpha.
    pane().removeInToDosFromServer(ToDoController::registeredToDo(beta), 0);
    QCOMPARE(m_fixture.listed(), QStringList{u"Alpha"_s});
    // Gamma went by removeToDo() and Beta by the push, so one of three is left. Beta had to leave
    // the unfiltered list although no visible row changed.
    QCOMPARE(pane().allToDos().size(), 1);
    // Undone, Gamma comes back; a completed one pushed in stays hidden by the filter.
    sharedUndoStack().undo();
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    QVERIFY(!m_fixture.add(u"Done"_s, 1, 0).isEmpty());
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    // Marking Alpha done takes it out of the open list; undone, it is back.
    QVERIFY(pane().toDoWithId(pane().toDos().first()->uniqueIdentifier(), 1, u"completed"_s, m_fixture.first));
    QCOMPARE(m_fixture.listed(), QStringList{u"Gamma"_s});
    sharedUndoStack().undo();
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    // A push twice for one to-do lists it once.
    const ProjectToDoSpecPtr again = std::make_shared<ProjectToDoSpec>(*m_fixture.stored(gamma));
    pane().insertInToDosFromServer(again, 0);
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    // Another user's new to-do joins only the list of the project it names.
    for (const QString &elsewhere : {u"elsewhere"_s, QString()}) {
        ProjectToDo foreign;
        foreign.setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        foreign.setName(u"Foreign"_s);
        foreign.setProjectIdentifier(elsewhere);
        // Place 0 exists in this list and the to-do is open, so neither index nor filter would
        // keep it out. The project identifier has to.
        pane().insertInToDosFromServer(std::make_shared<ProjectToDoSpec>(foreign), 0);
        QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"Gamma"_s}));
    }
    QVERIFY(m_fixture.alerts.titles.isEmpty());
}

// The fields depend on each other in a chain: a due date enables the date field and the alarm, and
// the alarm enables the days before. Each finished edit is looked up in the service before the
// next one starts.
void TestToDoController::inspector()
{
    const QString id = m_fixture.add(u"Renew domain"_s);
    ToDoInspectorView *inspector = openInspector(id);
    QVERIFY(inspector);
    // A new to-do has no due date, so the date field and the alarm start out locked.
    QVERIFY(!inspector->dueDateField()->isEnabled());
    QVERIFY(!inspector->hasAlarmSwitch()->isEnabled());

    // setChecked() emits toggled() but not clicked(), so the inspector has to react to the change
    // of state itself.
    inspector->dueDateSwitch()->setChecked(true);
    QCOMPARE(m_fixture.stored(id)->hasDueDate(), 1);
    QVERIFY(inspector->dueDateField()->isEnabled());
    QVERIFY(inspector->hasAlarmSwitch()->isEnabled());
    QVERIFY(!inspector->daysBeforeDueDateField()->isEnabled());
    inspector->dueDateField()->setDate(QDate(2009, 3, 20));
    // setDate() does not finish an edit. The signal is sent by hand, as leaving the field or
    // pressing Return would do.
    Q_EMIT inspector->dueDateField()->editingFinished();
    QCOMPARE(m_fixture.stored(id)->dueDate().date(), QDate(2009, 3, 20));
    inspector->hasAlarmSwitch()->setChecked(true);
    QCOMPARE(m_fixture.stored(id)->hasAlarm(), 1);
    QVERIFY(inspector->daysBeforeDueDateField()->isEnabled());
    inspector->daysBeforeDueDateField()->setValue(3);
    Q_EMIT inspector->daysBeforeDueDateField()->editingFinished();
    QCOMPARE(m_fixture.stored(id)->daysBeforeDueDate(), 3);
    inspector->notesField()->setText(u"Before the end of March"_s);
    // setText() clears QLineEdit's modified flag, while typing sets it. It is set here so the text
    // counts as typed.
    inspector->notesField()->setModified(true);
    Q_EMIT inspector->notesField()->editingFinished();
    QCOMPARE(m_fixture.stored(id)->notes(), u"Before the end of March"_s);
    grabLightAndDark(*pane().popupInspector(), u"todo-inspector"_s);

    // Overdue at the fixed clock's 15 March? Not yet; at the 21st it is.
    QVERIFY(pane().model()->index(0, ToDoListModel::NameColumn).data(Qt::DecorationRole).isNull());
    // The due date stored above is the 20th. Only the clock moves, so the mark in the name cell
    // has to be worked out when it is asked for, not when the to-do changes.
    m_fixture.setClock(ToDosTest::at(21, 12));
    QVERIFY(!pane().model()->index(0, ToDoListModel::NameColumn).data(Qt::DecorationRole).isNull());

    // Each change is one undo.
    sharedUndoStack().undo();
    // The notes were the last edit, so the first undo empties them.
    QCOMPARE(m_fixture.stored(id)->notes(), QString());
    pane().closePopupInspector();
    // Waited for, because the pop-up may be gone only after the event loop has run.
    QTRY_COMPARE(pane().popupInspector(), nullptr);
    pane().paneView()->hide();
}

// Each row names what must close the inspector. Neither closes it directly.
void TestToDoController::inspectorGoesWithItsToDo_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("its add undone") << u"undo"_s;
    QTest::newRow("the pane left") << u"hide"_s;
}

// Adding a to-do opens its inspector. Undoing the add takes away the to-do it shows, and hiding
// the pane takes away the place it belongs to; either way it must not stay open.
void TestToDoController::inspectorGoesWithItsToDo()
{
    QFETCH(QString, how);
    QWidget *view = pane().paneView();
    view->resize(400, 240);
    view->show();
    QVERIFY(pane().addToDo());
    QVERIFY(pane().popupInspector());
    // Just one of the two happens per row, so the wait below shows that it is enough by itself.
    if (how == u"undo"_s)
        sharedUndoStack().undo();
    else
        view->hide();
    QTRY_COMPARE(pane().popupInspector(), nullptr);
    // Needed after the "undo" row, where the pane is still visible. Hiding a hidden widget changes
    // nothing.
    view->hide();
}

// Copies the selected to-do into a calendar: first with no calendar chosen, then with one chosen
// that does not exist, and last with one that does.
void TestToDoController::makeCalendarToDo()
{
    // The folder setting comes before the reset, so the store made next can take it up and work
    // inside the test's own folder.
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_fixture.lists.root->filePath(u"Calendars"_s));
    CalendarStore::resetSharedCalendarStore();
    const QString id = m_fixture.add(u"Send proofs"_s, 0, 1, u"Two copies"_s);
    QVERIFY(pane().selectToDo(id));
    // No calendar chosen: told, nothing written.
    pane().makeiCalToDo();
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Calendar"_s});
    // A calendar chosen before, while the store has none: the same.
    Defaults::standard().setValue(CalendarChoice::SelectedCalendarKey, u"Work"_s);
    pane().makeiCalToDo();
    QCOMPARE(m_fixture.alerts.titles, (QStringList{u"Calendar"_s, u"Calendar"_s}));

    // The stored choice is the name "Work". Once a calendar of that name exists, the call that
    // failed twice goes through without choosing again.
    const auto work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s);
    QVERIFY(work);
    pane().makeiCalToDo();
    const auto items = CalendarStore::sharedCalendarStore().items(work->identifier);
    QVERIFY(items);
    QCOMPARE(items->size(), 1);
    QCOMPARE(items->first().kind, CalendarItem::ToDo);
    QCOMPARE(items->first().summary, u"Send proofs"_s);
    QCOMPARE(items->first().notes, u"Two copies"_s);
    // The priority goes across as the number it had, like the name into the summary and the notes
    // into the notes.
    QCOMPARE(items->first().priority, 1);
    // Still the two alerts from before: a copy that worked is not announced.
    QCOMPARE(m_fixture.alerts.titles.size(), 2);
    // Importing needs a project linked to a calendar: nothing happens without one.
    pane().importiCalToDos();
    QCOMPARE(m_fixture.stored().size(), 1);
    // The setting is removed and the store reset once more, so that later tests do not go on with
    // a store in this test's folder.
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    CalendarStore::resetSharedCalendarStore();
}

void TestToDoController::importedToDosListedOnce()
{
    // The project linked to a calendar, whose import answers two to-dos the project lacks.
    class Links : public CalendarLinkHooks
    {
    public:
        JUVCalendarPtr calendarWithId(const QString &identifier) const override { return identifier == work->calendarIdentifier() ? work : nullptr; }
        // The identifier and the title differ, so the names made by the import below show which of
        // the two it was handed.
        JUVCalendarPtr work = std::make_shared<JUVCalendar>(u"work-calendar"_s, u"Work"_s);
    } links;
    // Declared after `links` and so destroyed before it: the hook does not outlive the object it
    // refers to.
    ScopedHook<CalendarLinkHooks> linksHook(links);
    pane().currentProject()->setCalendar(links.work);
    QVERIFY(!m_fixture.add(u"Alpha"_s).isEmpty());
    SubsystemEntries::CalendarImport calendarImport;
    // Ignores the project, the to-dos already known and the error text. Each name is made from the
    // calendar argument, such as "work-calendar call back", and the filled optional stands for an
    // import that worked.
    calendarImport.toDos = [](const QString &calendar, const ProjectSpec &, const QList<ProjectToDoSpecPtr> &, QString *) {
        QList<std::shared_ptr<ProjectToDo>> found;
        // One open and one completed to-do, so the open filter has something to let through and
        // something to hold back.
        for (const auto &[name, completed] : {std::pair{u"call back"_s, 0}, std::pair{u"filed"_s, 1}}) {
            auto toDo = std::make_shared<ProjectToDo>();
            toDo->setName(calendar + u' ' + name);
            toDo->setCompleted(completed);
            found.append(toDo);
        }
        return std::optional(found);
    };
    SubsystemEntries::shared().registerCalendarImport(calendarImport);
    pane().toDoFilterChanged(ToDoController::OpenOnly);
    int removed = 0;
    // Removed rows and a model reset go into the same counter, since emptying the list could show
    // up as either.
    connect(pane().model(), &QAbstractItemModel::rowsRemoved, this, [&removed] { ++removed; });
    connect(pane().model(), &QAbstractItemModel::modelReset, this, [&removed] { ++removed; });
    pane().importiCalToDos();
    SubsystemEntries::shared().registerCalendarImport({});
    // The lambdas hold a reference to the local `removed`, so they are disconnected before this
    // function returns.
    disconnect(pane().model(), nullptr, this, nullptr);
    // Each once, as the open filter lets them through, from the pushes alone: the list was
    // not emptied and fetched again.
    QCOMPARE(removed, 0);
    // The calendar named by its identifier.
    QCOMPARE(m_fixture.listed(), (QStringList{u"Alpha"_s, u"work-calendar call back"_s}));
    // Alpha and the two imported ones make 3. The completed one is held but not listed.
    QCOMPARE(pane().allToDos().size(), 3);
    QCOMPARE(m_fixture.stored().size(), 3);
    QCOMPARE(Defaults::standard().integerForKey(ToDoController::FilterStateKey), int(ToDoController::OpenOnly));
    // One undo takes the import back.
    sharedUndoStack().undo();
    QCOMPARE(m_fixture.listed(), QStringList{u"Alpha"_s});
    // From three back to one with a single undo: the two imported to-dos are one step on the
    // stack.
    QCOMPARE(m_fixture.stored().size(), 1);
}

// Takes pictures of the pane without to-dos, without a project, and with four to-dos sorted by
// priority, one of them selected and overdue. The pictures themselves are not compared here.
void TestToDoController::gallery()
{
    QWidget *view = pane().paneView();
    view->resize(360, 260);
    view->show();
    grabLightAndDark(*view, u"todos-empty"_s);
    pane().setCurrentProject(nullptr, true);
    grabLightAndDark(*view, u"todos-no-project"_s);
    pane().setCurrentProject(ProjectListController::projectForId(m_fixture.first), true);
    addThree();
    QVERIFY(!m_fixture.add(u"Overdue invoice"_s).isEmpty());
    // The invoice was added last and no sort has been chosen yet, so it is the last of the
    // unfiltered list.
    const QString overdue = pane().allToDos().last()->uniqueIdentifier();
    QVERIFY(pane().toDoWithId(overdue, 1, u"hasDueDate"_s, m_fixture.first));
    // The 10th lies before the fixture clock's 15 March, so this row is drawn as overdue.
    QVERIFY(pane().toDoWithId(overdue, ToDosTest::at(10), u"dueDate"_s, m_fixture.first));
    pane().tableColumnClicked(ToDoListModel::PriorityColumn);
    QVERIFY(pane().selectToDo(overdue));
    grabLightAndDark(*view, u"todos-data"_s);
    view->hide();
}

// Makes the main() that runs the class. The include after it is needed because a class with
// Q_OBJECT is defined in a source file rather than in a header.
QTEST_MAIN(TestToDoController)
#include "tst_todocontroller.moc"
