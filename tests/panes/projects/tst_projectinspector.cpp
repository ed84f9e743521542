/*
 * Puts the project list's pane into a shown window, edits its one project by mouse, by keyboard
 * and through the editors' signals, and reads the result back from the list or from the service.
 * init() starts the service and leaves a client "Smith" with the project "Roof" selected, which
 * the tests take for granted. The inspector, the notes pop-up and the date picker hang on that
 * window, and the picker is a shared object, so cleanup() closes them before it takes the rest
 * apart. Windows grow, shrink and close over time, and pushes arrive later, so many checks wait
 * for their result.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "controls/editors/ProjectRateEditor.h"
#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/editors/ZYRRaisedTextEditor.h"
#include "controls/lists/JobEventOutlineView.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectAccessoryView.h"
#include "panes/projects/ProjectInspectorView.h"
#include "panes/projects/ProjectListController.h"
#include "panes/projects/ProjectListModel.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectFilter.h"

#include "controls/tables/PersistentColumnsKeeper.h"
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <QtTest>

using namespace Qt::StringLiterals;

// The ways the selected project is edited outside plain cells, against the in-process
// service: the pop-up inspector and its date pickers, Alt double-clicks on cells, the
// notes pop-up, and the notes, rate, discount and display code under the table.
class TestProjectInspector : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void inspectorField_data();
    void inspectorField();
    void inspectorEdits();
    void restrictedInspectorAndEditors();
    void notesWindowSize_data();
    void notesWindowSize();
    void altDoubleClick_data();
    void altDoubleClick();
    void notesPopUp();
    void datePicker();
    void popUpsStayBesideTheirCellOnScreen_data();
    void popUpsStayBesideTheirCellOnScreen();
    void accessoryEdits();
    void pushesKeepWhatTheUserIsDoing();
    void gallery();

private:
    QPoint cellCentre(int column) const;
    void altDoubleClickOn(int column);

    // Optional, so that init() can make a fresh folder for each run and cleanup() can delete it.
    std::optional<QTemporaryDir> m_root;
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    std::unique_ptr<ClientListController> m_clients;
    std::unique_ptr<ProjectListController> m_list;
    std::unique_ptr<QWidget> m_window;
    // The project as the list gave it at the end of init(). Tests read later states from
    // projects().first() or from the service, and use this one for the identifier and the starting
    // values.
    ProjectSpecPtr m_project;
};

void TestProjectInspector::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // Settings last from one test to the next. altDoubleClick() stores the calendar setting, for
    // example, and without this a later row that expects it unset would read the old value.
    for (const QString &key : {ProjectFilter::OptionsKey, ProjectListController::SortDescriptorKey, ProjectListController::EditDatesWithCalendarKey})
        defaults.removeObjectForKey(key);
    // Both folders are set before the service starts, so that what the test stores lands in the
    // temporary folder.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    AddressBook::resetSharedAddressBook();
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    // Several tests count undo steps from zero, so the shared stack starts empty.
    resetSharedUndoStack();
    m_clients = std::make_unique<ClientListController>();
    m_list = std::make_unique<ProjectListController>();
    // The main window the pop-ups belong to.
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    layout->addWidget(m_list->paneView());
    m_window->resize(900, 400);
    m_window->show();
    // Pop-ups attach to this window, and the tests search it for them, so it is named before any
    // of them can open.
    ChildWindows::ofMainWindow().setParentWindow(m_window.get());
    QVERIFY(ProjectsTest::startService(*m_clients));
    const auto smith = ProjectsTest::makeClient(*m_clients, u"Smith"_s);
    QVERIFY(smith);
    ProjectsTest::Values values;
    values.name = u"Roof"_s;
    values.number = u"7"_s;
    // The date tests build on this start: 2 March 2009 at 9:00, where the time of day has to
    // survive a pick.
    values.start = QDateTime(QDate(2009, 3, 2), QTime(9, 0));
    QVERIFY(!ProjectsTest::makeProject(smith->uniqueIdentifier(), values).isEmpty());
    // The client chosen in the client list, as the user would.
    QVERIFY(m_clients->selectClientWithIdentifier(smith->uniqueIdentifier()));
    // Choosing the client has filled the list. Exactly one project is needed, because the helpers
    // below work on row 0.
    QCOMPARE(m_list->projects().size(), 1);
    m_project = m_list->projects().first();
    QVERIFY(m_list->selectProject(m_project));
}

// The order matters. The picker and the other pop-ups close before the window they belong to, and
// the list goes before the window whose layout holds its pane. The service stops once the
// controllers are gone, and the folder is removed last.
void TestProjectInspector::cleanup()
{
    ZYRPopUpCalendarController::resetShared();
    ChildWindows::ofMainWindow().closeChildWindows();
    m_list.reset();
    m_window.reset();
    m_clients.reset();
    ChildWindows::resetMainWindowRegistry();
    ProjectsTest::stopService();
    // Lifts the restriction that restrictedInspectorAndEditors() sets, which would otherwise last
    // into the next test.
    InterfaceHooks::current().setPermissionSettings({});
    m_alertsHook.reset();
    m_root.reset();
}

// Gives the point in the coordinates of the table's viewport, for row 0. A hidden column has no
// rectangle, so the callers make sure the column is shown first.
QPoint TestProjectInspector::cellCentre(int column) const
{
    return m_list->tableView()->visualRect(m_list->model()->index(0, column)).center();
}

void TestProjectInspector::altDoubleClickOn(int column)
{
    // Sent to the viewport, because that is the widget in which an item view receives its mouse
    // events.
    QTest::mouseDClick(m_list->tableView()->viewport(), Qt::LeftButton, Qt::AltModifier, cellCentre(column));
}

// Pairs the column that is clicked with the object name of the inspector field that must have the
// focus. The status column leads to the name field.
void TestProjectInspector::inspectorField_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("field");

    QTest::newRow("name") << int(ProjectListModel::NameColumn) << u"projectName"_s;
    QTest::newRow("number") << int(ProjectListModel::NumberColumn) << u"projectNumber"_s;
    QTest::newRow("start date") << int(ProjectListModel::StartDateColumn) << u"projectStartDate"_s;
    QTest::newRow("due date") << int(ProjectListModel::DueDateColumn) << u"projectDueDate"_s;
    QTest::newRow("notes") << int(ProjectListModel::NotesColumn) << u"projectNotes"_s;
    QTest::newRow("status: the name") << int(ProjectListModel::StatusColumn) << u"projectName"_s;
}

void TestProjectInspector::inspectorField()
{
    QFETCH(int, column);
    QFETCH(QString, field);

    // A column that a first launch leaves in the column menu is shown from it first.
    const QString identifier = m_list->model()->headerData(column, Qt::Horizontal, PersistentColumnsKeeper::ColumnIdentifierRole).toString();
    // Asked first because the call switches: on a visible column it would hide the very cell to be
    // clicked.
    if (!m_list->tableView()->columns().tableColumnIsVisible(identifier))
        QVERIFY(m_list->tableView()->columns().toggleColumnVisible(identifier));
    // A plain double-click on the row opens the inspector with the cell's field first.
    QTest::mouseDClick(m_list->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(column));
    QVERIFY(m_list->inspectorWindow());
    QVERIFY(m_list->inspectorView());
    // Asks the inspector's window for its focus widget and not the application, which would give
    // nothing while the window is not the active one.
    QCOMPARE(m_list->inspectorView()->window()->focusWidget()->objectName(), field);
    // Whichever cell was clicked, the inspector shows the whole project and so the same name.
    QCOMPARE(qobject_cast<QLineEdit *>(m_list->inspectorView()->fieldWithTag(ProjectInspectorView::NameTag))->text(), u"Roof"_s);
}

void TestProjectInspector::inspectorEdits()
{
    QVERIFY(m_list->getInfo());
    ProjectInspectorView *view = m_list->inspectorView();
    QVERIFY(view);
    auto *name = qobject_cast<QLineEdit *>(view->fieldWithTag(ProjectInspectorView::NameTag));
    name->setText(u"Roof and gutters"_s);
    // setText() clears the modified mark, while typing sets it. Setting it by hand makes the text
    // count as the user's edit.
    name->setModified(true);
    view->notesTextView()->setPlainText(u"Ladder"_s);
    // setPlainText() clears the document's mark in the same way.
    view->notesTextView()->document()->setModified(true);
    // The shell asks the inspector to end its edits before a command.
    InterfaceHooks::current().commitSelectedProjectEditing();
    m_list->registry().commitSelectedProjectEditing();
    QCOMPARE(m_list->projects().first()->projectName(), u"Roof and gutters"_s);
    QCOMPARE(m_list->projects().first()->projectNotes(), u"Ladder"_s);
    // The inspector's edits are not undone with the table's.
    QCOMPARE(sharedUndoStack().count(), 0);
    // An unreadable date changes nothing.
    auto *start = qobject_cast<QLineEdit *>(view->fieldWithTag(ProjectInspectorView::StartDateTag));
    start->setText(u"not a date"_s);
    m_list->closePopupInspector();
    QCOMPARE(m_list->projects().first()->projectStartDate(), QDateTime(QDate(2009, 3, 2), QTime(9, 0)));
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestProjectInspector::restrictedInspectorAndEditors()
{
    // True for this key switches the restriction on, so editing projects is refused.
    InterfaceHooks::current().setPermissionSettings({{u"editProjects"_s, true}});
    // The call still reports success, although no inspector opens and an alert appears instead.
    QVERIFY(m_list->getInfo());
    QVERIFY(!m_list->inspectorWindow());
    // Notes and rate typed under the table are refused as every other edit is.
    m_list->accessoryView()->notesEditor()->setValue(u"Typed"_s);
    // The signal stands for the end of typing; setValue() before it puts the text into the editor,
    // so there is something to take back.
    Q_EMIT m_list->accessoryView()->notesEditor()->committed(u"Typed"_s);
    Q_EMIT m_list->accessoryView()->rateEditor()->committed(55.0);
    // One alert for each of the three refused attempts: the inspector, the notes and the rate.
    QCOMPARE(m_alerts.titles, QStringList(3, u"Restricted Permission"_s));
    // Asks the service itself, so a change that got past the list would be seen even if the list's
    // copy looked untouched.
    const auto stored = NetClientController::sharedInstance().gateway().projectForProjectWithId(m_project->uniqueIdentifier());
    QCOMPARE(stored->projectNotes(), QString());
    QCOMPARE(stored->projectRate(), m_project->projectRate());
    // The editor shows the stored notes again.
    QCOMPARE(m_list->accessoryView()->notesEditor()->value().toString(), QString());
}

// The width is kept as given and the height follows from it. A narrow column of 100 gives a height
// of 120, while 250 and 300 both give 75, below which the height does not go in these rows.
void TestProjectInspector::notesWindowSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QSize>("size");

    QTest::newRow("300 wide") << 300 << QSize(300, 75);
    QTest::newRow("100 wide") << 100 << QSize(100, 120);
    QTest::newRow("250 wide: the floor") << 250 << QSize(250, 75);
}

void TestProjectInspector::notesWindowSize()
{
    QFETCH(int, width);
    QFETCH(QSize, size);
    QCOMPARE(ProjectListController::notesWindowSize(width), size);
}

// An invalid QVariant leaves the calendar setting unstored, and the due date then opens the picker
// just as with 1. An empty last column means that nothing may open.
void TestProjectInspector::altDoubleClick_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("editDatesWithCalendar");
    QTest::addColumn<QString>("opens");

    QTest::newRow("due date: the date picker") << int(ProjectListModel::DueDateColumn) << QVariant() << u"picker"_s;
    QTest::newRow("due date with the calendar on") << int(ProjectListModel::DueDateColumn) << QVariant(1) << u"picker"_s;
    QTest::newRow("due date typed in place") << int(ProjectListModel::DueDateColumn) << QVariant(0) << u"cell"_s;
    QTest::newRow("name in place") << int(ProjectListModel::NameColumn) << QVariant() << u"cell"_s;
    QTest::newRow("notes: the pop-up") << int(ProjectListModel::NotesColumn) << QVariant() << u"notes"_s;
    QTest::newRow("earnings: nothing") << int(ProjectListModel::EarningsColumn) << QVariant() << QString();
}

void TestProjectInspector::altDoubleClick()
{
    QFETCH(int, column);
    QFETCH(QVariant, editDatesWithCalendar);
    QFETCH(QString, opens);

    // The list was built in init(), before this value is stored, so it has to look the setting up
    // at the click and not once at its start.
    if (editDatesWithCalendar.isValid())
        Defaults::standard().setValue(ProjectListController::EditDatesWithCalendarKey, editDatesWithCalendar);
    // The cell must be visible and scrolled into view, or its centre would not be a point that a
    // click can reach.
    m_list->tableView()->horizontalHeader()->setSectionHidden(column, false);
    m_list->tableView()->scrollTo(m_list->model()->index(0, column));
    altDoubleClickOn(column);
    QVERIFY(!m_list->inspectorWindow());
    // Looks for the three possible editors separately and compares each one, so a row also fails
    // if a second editor opens beside the right one.
    const bool picker = ZYRPopUpCalendarController::sharedPopUpCalendarController().isShown();
    const bool cell = m_list->tableView()->indexWidget(m_list->model()->index(0, column)) != nullptr;
    const bool notes = !m_window->findChildren<ZYRPopUpTextView *>().isEmpty();
    QCOMPARE(picker, opens == u"picker"_s);
    QCOMPARE(cell, opens == u"cell"_s);
    QCOMPARE(notes, opens == u"notes"_s);
}

void TestProjectInspector::notesPopUp()
{
    // Sets a known width, but the test reads it back below, since the header has the last word on
    // a section's size.
    m_list->tableView()->horizontalHeader()->resizeSection(ProjectListModel::NotesColumn, 300);
    m_list->openNotesWindowInColumn(ProjectListModel::NotesColumn);
    const auto views = m_window->findChildren<ZYRPopUpTextView *>();
    QCOMPARE(views.size(), 1);
    ZYRPopUpTextView *view = views.first();
    const int width = m_list->tableView()->horizontalHeader()->sectionSize(ProjectListModel::NotesColumn);
    QCOMPARE(view->window()->size(), ProjectListController::notesWindowSize(width));
    view->setPlainText(u"Bring the long ladder"_s);
    // Closing is what writes the notes; up to here the text exists in the pop-up alone.
    view->windowWillClose();
    QCOMPARE(m_list->projects().first()->projectNotes(), u"Bring the long ladder"_s);
    // Unlike an edit in the inspector, this one goes onto the shared undo stack, and one undo
    // brings back the empty notes.
    QCOMPARE(sharedUndoStack().undoText(), u"Project Change"_s);
    sharedUndoStack().undo();
    QCOMPARE(m_list->projects().first()->projectNotes(), QString());
    // The pop-up may be deleted or merely hidden. The search comes first, so view is not touched
    // once no pop-up is left in the window.
    QTRY_VERIFY(m_window->findChildren<ZYRPopUpTextView *>().isEmpty() || !view->window()->isVisible());
}

void TestProjectInspector::datePicker()
{
    QVERIFY(m_list->getInfo());
    ProjectInspectorView *view = m_list->inspectorView();
    ZYRPopUpCalendarController &picker = ZYRPopUpCalendarController::sharedPopUpCalendarController();
    view->startDateButton()->click();
    QVERIFY(picker.isShown());
    // It grows out of the point 6 right of the button, level with its bottom edge.
    const QRect button = view->startDateButton()->geometry();
    QCOMPARE(picker.anchor(), view->mapToGlobal(QPoint(button.x() + button.width() + 6, button.y() + button.height())));
    const QSize full = picker.datePickerWindowSize();
    // The picker grows, so the test waits for its final frame. That frame starts a quarter of its
    // width left of the anchor and a third of its height above it: a size of 200 by 150 would put
    // the corner 50 left and 50 up.
    QTRY_COMPARE(picker.window()->geometry(), QRect(QPoint(picker.anchor().x() - full.width() / 4, picker.anchor().y() - full.height() / 3), full));
    QCOMPARE(picker.datePicker()->selectedDate(), QDate(2009, 3, 2));

    // A second click on its button closes it.
    view->startDateButton()->click();
    // The picker does not vanish at once, so the test waits before it clicks the button again; a
    // click while it is still shown could count as closing.
    QTRY_VERIFY(!picker.isShown());

    // A pick writes the date, keeps the time of day and shrinks the picker away.
    view->startDateButton()->click();
    QVERIFY(picker.isShown());
    // The calendar's own signal stands for a click on a day. The day changes from 2 to 20 March
    // and the 9:00 stays.
    Q_EMIT picker.datePicker()->clicked(QDate(2009, 3, 20));
    QTRY_VERIFY(!picker.isShown());
    QCOMPARE(m_list->projects().first()->projectStartDate(), QDateTime(QDate(2009, 3, 20), QTime(9, 0)));
    QCOMPARE(sharedUndoStack().count(), 0);

    // Focus elsewhere closes it.
    view->dueDateButton()->click();
    QVERIFY(picker.isShown());
    // Lets the picker finish growing before the focus is moved.
    QTRY_COMPARE(picker.window()->size(), full);
    // A widget has focus only while its window is the active one, so the picker's window is
    // activated first. Without focus in the picker there would be none to lose in the next step.
    QApplication::setActiveWindow(picker.window());
    picker.datePicker()->setFocus();
    QTRY_VERIFY(picker.datePicker()->hasFocus());
    QApplication::setActiveWindow(view->window());
    view->fieldWithTag(ProjectInspectorView::NameTag)->setFocus();
    QTRY_VERIFY(!picker.isShown());
    // Nothing was picked: the due date the service gave the new project stays.
    QCOMPARE(m_list->projects().first()->projectDueDate(), m_project->projectDueDate());
}

void TestProjectInspector::popUpsStayBesideTheirCellOnScreen_data()
{
    QTest::addColumn<QRect>("frame"); // the main window in the available area; negative: from its far edge
    QTest::newRow("middle") << QRect(150, 150, 900, 400);
    QTest::newRow("top-left corner") << QRect(0, 0, 900, 400);
    // Counted from the far edge, -900 with a width of 900 puts the window's right side on the edge
    // of the area.
    QTest::newRow("right edge") << QRect(-900, 300, 900, 400);
    QTest::newRow("bottom edge") << QRect(150, -400, 900, 400);
    QTest::newRow("bottom-right corner") << QRect(-900, -400, 900, 400);
}

// Where the window manager places windows as asked (a virtual X server without one), the
// inspector opens with its arrow at the selected project's name cell, and the date
// pickers grow beside their buttons; all lie wholly on the screen, wherever the main
// window stands.
void TestProjectInspector::popUpsStayBesideTheirCellOnScreen()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("placement needs a real window system");
    QFETCH(QRect, frame);
    QVERIFY(placeOnScreen(*m_window, frame));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Used for the failure messages alone, which then give the frame and the point it missed.
    const auto describe = [](const QRect &rect, const QPoint &point) {
        return u"%1,%2 %3x%4 for the point %5,%6"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).arg(point.x()).arg(point.y());
    };
    // Makes the row's name fit for a picture's name: "right edge" becomes "right-edge".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');

    QVERIFY(m_list->getInfo());
    // A guarded pointer, because the pop-up may be deleted on closing. The last check reads it
    // after that.
    const QPointer<ArrowPopupWindow> popup = m_list->inspectorWindow();
    QVERIFY(popup);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // The arrow points into the name cell of the selected row, and the pop-up lies beside it.
    ProjectsTableView *table = m_list->tableView();
    const QRect cell = table->visualRect(m_list->model()->index(0, ProjectListModel::NameColumn));
    const QRect cellOnScreen(table->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    // The pop-up gives its point in the main window's coordinates, so that window maps it to the
    // screen, where the cell's rectangle was also mapped.
    const QPoint target = m_window->mapToGlobal(popup->point().toPoint());
    QVERIFY(cellOnScreen.contains(target));
    // The point lies outside the pop-up by the length of the arrow. Widening the frame by that and
    // 12 more on every side lets the check accept the pop-up on whichever side of the cell it
    // opened.
    const int reach = int(popup->arrowHeight()) + 12;
    QTRY_VERIFY2(popup->frameGeometry().adjusted(-reach, -reach, reach, reach).contains(target), qPrintable(describe(popup->frameGeometry(), target)));
    QVERIFY2(available.contains(popup->frameGeometry()), qPrintable(describe(popup->frameGeometry(), target)));

    // Each date picker grows out of the point beside its button onto the screen.
    ProjectInspectorView *view = m_list->inspectorView();
    ZYRPopUpCalendarController &picker = ZYRPopUpCalendarController::sharedPopUpCalendarController();
    for (QAbstractButton *button : {view->startDateButton(), view->dueDateButton()}) {
        button->click();
        QVERIFY(picker.isShown());
        // Waits for the full size, as a picker that is still growing could fit on the screen and
        // its final frame not.
        QTRY_COMPARE(picker.window()->size(), picker.datePickerWindowSize());
        QVERIFY(QTest::qWaitForWindowExposed(picker.window()));
        const QRect shown = picker.window()->frameGeometry();
        QVERIFY2(available.contains(shown), qPrintable(describe(shown, picker.anchor())));
        // The anchor may lie inside the picker or up to 6 outside it, so a picker pushed in from a
        // screen edge still has to touch its button's surroundings.
        QVERIFY2(shown.adjusted(-6, -6, 6, 6).contains(picker.anchor()), qPrintable(describe(shown, picker.anchor())));
        QScreen *screen = QGuiApplication::primaryScreen();
        // Takes the whole available area and not just the picker, so the picture shows where the
        // windows stand to each other.
        grabLightAndDark([&] { return screen->grabWindow(0, available.x(), available.y(), available.width(), available.height()).toImage(); },
                         u"projectinspector-placement-%1-%2"_s.arg(button == view->startDateButton() ? u"start"_s : u"due"_s, tag));
        // The two buttons share one picker, so it is closed before the other button opens it.
        button->click();
        QTRY_VERIFY(!picker.isShown());
    }
    m_list->closePopupInspector();
    QTRY_VERIFY(!popup || !popup->isVisible());
}

void TestProjectInspector::accessoryEdits()
{
    ProjectAccessoryView *pane = m_list->accessoryView();
    QUndoStack &undo = sharedUndoStack();
    // The rate goes without undo, the discount switch with it.
    Q_EMIT pane->rateEditor()->committed(80.0);
    // The rate is kept as a float, and QCOMPARE needs the same type on both sides, hence 80.0f.
    QCOMPARE(m_list->projects().first()->projectRate(), 80.0f);
    QCOMPARE(undo.count(), 0);
    pane->discountSwitch()->click();
    QCOMPARE(m_list->projects().first()->projectDiscounted(), 1);
    QCOMPARE(undo.count(), 1);
    QVERIFY(pane->discountSwitch()->isChecked());
    // The undo has to reach both the project and the switch, which is checked in the two lines
    // after it.
    undo.undo();
    QCOMPARE(m_list->projects().first()->projectDiscounted(), 0);
    QVERIFY(!pane->discountSwitch()->isChecked());

    // Estimate events: the copy's display code and the page follow.
    pane->projectTypeControl()->button(ProjectSpec::EstimateList)->click();
    QCOMPARE(m_list->projects().first()->projectDisplayCode(), int(ProjectSpec::EstimateList));
    QCOMPARE(pane->displayPage(), u"estimate"_s);
    QVERIFY(m_list->estimateSelected());
    QCOMPARE(m_list->invoiceActionTitle(), u"Estimate"_s);
    // The opposite direction: the list changes the code, and the page under the table has to
    // follow.
    m_list->changeSelectedProjectsToDisplayCode(ProjectSpec::WorkList);
    QCOMPARE(pane->displayPage(), u"work"_s);

    // Without a selection the fields are blank and closed.
    m_list->selectProjects({});
    QVERIFY(!pane->discountSwitch()->isEnabled());
    QVERIFY(!pane->rateEditor()->isEditable());
    QVERIFY(m_alerts.titles.isEmpty());
}

// The service pushes the selected project after each change of its events, whoever made it:
// the job event rows the user selected stay selected, and what the user is typing in the
// inspector and under the table stays.
void TestProjectInspector::pushesKeepWhatTheUserIsDoing()
{
    // The job event list beside it, showing the selected project as the list hands it on.
    JobEventListController events;
    // The job event pane joins the same window, so a push reaches both lists while they are shown.
    m_window->layout()->addWidget(events.paneView());
    m_window->resize(900, 700);
    events.setCurrentProject(m_list->selectedProject(), true);
    QTRY_VERIFY(events.currentProject());
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const QString project = m_project->uniqueIdentifier();
    for (const QString &name : {u"Survey"_s, u"Permit"_s, u"Skip"_s}) {
        QVERIFY(
            gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType, {{u"jobEventName"_s, name}, {u"jobEventRate"_s, 100.0}}, QString(), project));
    }
    QTRY_COMPARE(events.jobEvents().size(), 3);
    QItemSelectionModel *rows = events.outlineView()->selectionModel();
    const auto rowOf = [&](int row) { return events.model()->index(row, 0); };
    // Selects rows 0 and 2 and leaves out row 1. That middle event is the one changed and later
    // removed, so the selection has to hold on both sides of it.
    rows->setCurrentIndex(rowOf(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    rows->select(rowOf(2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(events.selectedItemCount(), 2);
    const auto earnings = [&] { return m_list->projects().first()->projectEarnings(); };
    // Three events at 100.00 each.
    QCOMPARE(earnings(), 300.0);
    const QString permit = events.jobEvents().at(1)->uniqueIdentifier();

    // Notes being typed under the table.
    ZYRRaisedTextEditor *notes = m_list->accessoryView()->notesEditor();
    // A real click opens the editor, so the keys below go into the same field the user would type
    // in.
    QTest::mouseClick(notes, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(notes->isEditing());
    auto *typing = notes->findChild<QPlainTextEdit *>();
    QVERIFY(typing);
    QTest::keyClicks(typing, u"Gate code 42"_s);
    grabLightAndDark(*m_window, u"projectlist-push-while-typing"_s);
    QVERIFY(gateway.jobEventWithId(permit, QString(), project, 150.0, u"jobEventRate"_s));
    // The new sum, 100 + 150 + 100, shows that the push has arrived. Without this wait the checks
    // below could pass before anything had happened.
    QTRY_COMPARE(earnings(), 350.0);
    QCOMPARE(events.selectedItemCount(), 2);
    QVERIFY(notes->isEditing());
    QCOMPARE(typing->toPlainText(), u"Gate code 42"_s);
    // Ending the edit after the push must still write what was typed, which the service then
    // confirms.
    notes->commitEditing();
    QCOMPARE(gateway.projectForProjectWithId(project)->projectNotes(), u"Gate code 42"_s);

    // Name and notes being typed in the inspector.
    QVERIFY(m_list->getInfo());
    ProjectInspectorView *view = m_list->inspectorView();
    auto *name = qobject_cast<QLineEdit *>(view->fieldWithTag(ProjectInspectorView::NameTag));
    name->setText(u"Roof and gutters"_s);
    // Marks the text as the user's own, as typing would; setText() alone leaves it looking
    // unedited.
    name->setModified(true);
    view->notesTextView()->setPlainText(u"Ladder"_s);
    view->notesTextView()->document()->setModified(true);
    // Removes the middle event, the one raised to 150.00, so the sum falls from 350.00 to 200.00.
    QVERIFY(gateway.removeJobEventWithIdOnServer(permit, 1, QString(), project));
    QTRY_COMPARE(earnings(), 200.0);
    QCOMPARE(events.jobEvents().size(), 2);
    // Both remaining events were selected. The lower one has moved up from row 2 to row 1, so the
    // selection must follow the event and not the row number.
    QCOMPARE(events.selectedItemCount(), 2);
    QCOMPARE(name->text(), u"Roof and gutters"_s);
    QCOMPARE(view->notesTextView()->toPlainText(), u"Ladder"_s);
    grabLightAndDark(*m_list->inspectorWindow(), u"projectinspector-after-push"_s);
    QVERIFY(m_alerts.titles.isEmpty());
}

// Takes pictures of the pane, the inspector and the date picker, and compares none of them.
void TestProjectInspector::gallery()
{
    grabLightAndDark(*m_list->paneView(), u"projectlist-accessory"_s);
    QVERIFY(m_list->getInfo());
    grabLightAndDark(*m_list->inspectorWindow(), u"projectinspector"_s);
    m_list->inspectorView()->dueDateButton()->click();
    // Waits for the full size, so the picture does not catch the picker half grown.
    QTRY_COMPARE(ZYRPopUpCalendarController::sharedPopUpCalendarController().window()->size(),
                 ZYRPopUpCalendarController::sharedPopUpCalendarController().datePickerWindowSize());
    grabLightAndDark(*ZYRPopUpCalendarController::sharedPopUpCalendarController().window(), u"projectinspector-datepicker"_s);
}

// The test class has Q_OBJECT and is defined in this source file, so its moc code is included
// below it.
QTEST_MAIN(TestProjectInspector)
#include "tst_projectinspector.moc"
