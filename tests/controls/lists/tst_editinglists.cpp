/*
 * Checks how the list views answer double-clicks, delete keys and keys typed during an edit, and
 * where an edit ends or moves on. Recording takes the place of the ListController and logs the
 * name of each action, so one comparison covers which actions ran and in what order. JobEvents
 * supplies a small tree that the view tests share. The pop-up tests go through
 * ChildWindows::ofMainWindow(), which outlives a single test, so each of them closes its pop-ups
 * and resets the registry before it ends.
 */
#include "Gallery.h"
#include "controls/boxes/ZYRWhiteView.h"
#include "controls/cells/ImageAndTextCell.h"
#include "controls/lists/ClientsOutlineView.h"
#include "controls/lists/JobEventOutlineView.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/lists/QuickTimerTableView.h"
#include "controls/lists/ToDoTableView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/StopEditing.h"
#include "controls/tables/ZYROutlineView.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each action override logs its own name through record() and reports success.
class Recording : public ListController
{
public:
    bool selectJobEventDrawer() override { return record(u"selectJobEventDrawer"_s); }
    bool selectProjectDrawer() override { return record(u"selectProjectDrawer"_s); }
    bool closeNotesWindow() override { return record(u"closeNotesWindow"_s); }
    bool addNewJobEvent() override { return record(u"addNewJobEvent"_s); }
    bool addNewProject() override { return record(u"addNewProject"_s); }
    bool addToDo() override { return record(u"addToDo"_s); }
    bool newTimedEvent() override { return record(u"newTimedEvent"_s); }
    // The point is dropped, so tests can see that the inspector was asked for but not where.
    bool showPopUpInspectorAtPoint(const QPoint &) override { return record(u"showPopUpInspector"_s); }
    bool deleteJobEvent() override { return record(u"deleteJobEvent"_s); }
    bool removeToDo() override { return record(u"removeToDo"_s); }
    bool removeEvent() override { return record(u"removeEvent"_s); }
    // A query, not an action, so it isn't logged; otherwise it would turn up in the expected call
    // lists.
    int selectedClientCount() const override { return clients; }

    bool record(const QString &call)
    {
        calls << call;
        return true;
    }
    QStringList calls;
    // A test sets this before the gesture; with 2, a double-click in the empty space of the
    // projects list adds no project.
    int clients = 1;
};

// Job events: a group with two events, then a plain event; name, time, notes, earnings.
class JobEvents : public QStandardItemModel
{
public:
    // The four columns must exist before the header is filled, because QStandardItemModel refuses
    // header data for a column it doesn't have. The result has two top-level rows: row 0 is the
    // group with two children, row 1 is "Meeting".
    JobEvents()
        : QStandardItemModel(0, 4)
    {
        const QStringList ids = {u"jobEventName"_s, u"jobEventTime"_s, u"jobEventNotes"_s, u"jobEventEarnings"_s};
        for (int column = 0; column < ids.size(); ++column) {
            // Each identifier is stored under its own role and once more as the header text.
            setHeaderData(column, Qt::Horizontal, ids.at(column), PersistentColumnsKeeper::ColumnIdentifierRole);
            setHeaderData(column, Qt::Horizontal, ids.at(column));
        }
        // Builds new items on every call, since the model takes ownership and an item can sit in
        // only one place.
        auto row = [](const QString &name) {
            return QList<QStandardItem *>{new QStandardItem(name), new QStandardItem(u"01:00"_s), new QStandardItem(u"notes"_s), new QStandardItem(u"50.00"_s)};
        };
        QList<QStandardItem *> group = row(u"Group"_s);
        // Children hang from the item in column 0, because a tree view shows only the children of
        // that column.
        group.first()->appendRow(row(u"Design"_s));
        group.first()->appendRow(row(u"Review"_s));
        appendRow(group);
        appendRow(row(u"Meeting"_s));
    }
};

// Takes a list view or a plain window that holds one. The wait matters because focus, and with it
// the key tests, needs an active window.
template<typename View>
void showView(View &view)
{
    // Tall enough to leave empty space below two top-level rows, which the empty-space
    // double-clicks rely on.
    view.resize(360, 220);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
}

} // namespace

class TestEditingLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tab ends the edit when the next column is the notes or the earnings, when the edit is
    // already in the earnings, or when it is in a group's name. In the first row the time is at
    // position 1 and the notes at 2, so the edit ends.
    void tabRule_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("ends");
        const QStringList all = {u"jobEventName"_s, u"jobEventTime"_s, u"jobEventNotes"_s, u"jobEventEarnings"_s};
        QTest::newRow("just before the notes") << all << u"jobEventTime"_s << false << true;
        QTest::newRow("name of a plain event moves on") << all << u"jobEventName"_s << false << false;
        QTest::newRow("name of a group") << all << u"jobEventName"_s << true << true;
        QTest::newRow("inside the earnings") << all << u"jobEventEarnings"_s << false << true;
        QTest::newRow("notes hidden: before the earnings")
            << QStringList{u"jobEventName"_s, u"jobEventTime"_s, u"jobEventEarnings"_s} << u"jobEventTime"_s << false << true;
        // The time is last here, so no column follows it that could end the edit, and the rule
        // answers false.
        QTest::newRow("moved columns: time last") << QStringList{u"jobEventName"_s, u"jobEventNotes"_s, u"jobEventTime"_s} << u"jobEventTime"_s << false
                                                  << false;
    }
    void tabRule()
    {
        QFETCH(QStringList, columns);
        QFETCH(QString, edited);
        QFETCH(bool, group);
        QFETCH(bool, ends);
        // indexOf() turns the identifier into its position in the given order, so the same column
        // can give another answer once columns are moved or hidden.
        QCOMPARE(ListGestures::tabEndsJobEventEdit(columns, int(columns.indexOf(edited)), group), ends);
    }

    // Each row names a list, where the double-click lands, the modifier keys, the number of
    // clients, and the exact calls expected in order.
    void doubleClicks_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("clients");
        QTest::addColumn<QStringList>("calls");
        // Kept as plain ints to match the int column; doubleClicks() turns them back into keyboard
        // modifiers.
        const int none = Qt::NoModifier, option = Qt::AltModifier;
        QTest::newRow("job events: empty space adds") << u"jobevents"_s << false << none << 1 << QStringList{u"selectJobEventDrawer"_s, u"addNewJobEvent"_s};
        QTest::newRow("job events: a row opens the inspector")
            << u"jobevents"_s << true << none << 1 << QStringList{u"selectJobEventDrawer"_s, u"showPopUpInspector"_s};
        // With two clients selected the gesture still opens the drawer and closes the notes
        // window, but stops short of adding a project.
        QTest::newRow("projects: two clients add nothing")
            << u"projects"_s << false << none << 2 << QStringList{u"selectProjectDrawer"_s, u"closeNotesWindow"_s};
        QTest::newRow("projects: one client adds") << u"projects"_s << false << none << 1
                                                   << QStringList{u"selectProjectDrawer"_s, u"closeNotesWindow"_s, u"addNewProject"_s};
        QTest::newRow("to-dos: Option on a row opens nothing") << u"todos"_s << true << option << 1 << QStringList{};
        QTest::newRow("to-dos: empty space adds") << u"todos"_s << false << none << 1 << QStringList{u"addToDo"_s};
        QTest::newRow("quick timers: empty space") << u"timers"_s << false << none << 1 << QStringList{u"newTimedEvent"_s};
        QTest::newRow("clients: a row") << u"clients"_s << true << none << 1 << QStringList{u"showPopUpInspector"_s};
    }
    void doubleClicks()
    {
        QFETCH(QString, list);
        QFETCH(bool, onRow);
        QFETCH(int, modifiers);
        QFETCH(int, clients);
        QFETCH(QStringList, calls);
        JobEvents model;
        Recording controller;
        controller.clients = clients;
        // Declared after the model and the controller, so the view is destroyed first, while both
        // still exist.
        std::unique_ptr<QAbstractItemView> view;
        // A generic lambda, because setController() has to be called on the concrete class;
        // QAbstractItemView, the type kept in view, has no such method.
        auto make = [&](auto *v) {
            v->setController(&controller);
            view.reset(v);
        };
        if (list == u"jobevents"_s)
            make(new JobEventOutlineView);
        else if (list == u"projects"_s)
            make(new ProjectsTableView);
        else if (list == u"todos"_s)
            make(new ToDoTableView);
        else if (list == u"timers"_s)
            make(new QuickTimerTableView);
        else
            make(new ClientsOutlineView);
        view->setModel(&model);
        // The items are editable, so without this a double-click on a row could also open an
        // editor.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        showView(*view);
        const QModelIndex meeting = model.index(1, 1);
        // Five pixels above the bottom of the viewport lies below the last row and so counts as
        // empty space.
        const QPoint point = onRow ? view->visualRect(meeting).center() : QPoint(20, view->viewport()->height() - 5);
        if (onRow)
            view->setCurrentIndex(meeting);
        // The double-click event alone, the second mouse-down of a double click (sent
        // directly, so no click of an earlier row counts towards it).
        QMouseEvent dclick(QEvent::MouseButtonDblClick, point, view->viewport()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                           Qt::KeyboardModifiers(modifiers));
        // Sent to the viewport, since item views get their mouse events from there and point is in
        // its coordinates.
        QCoreApplication::sendEvent(view->viewport(), &dclick);
        QCOMPARE(controller.calls, calls);
    }

    // The same key is pressed three times: with nothing selected, with a row selected but a pop-up
    // attached, and with the pop-up closed. Only the last press may reach deleteJobEvent().
    void deleteKeys()
    {
        JobEvents model;
        Recording controller;
        QWidget window;
        auto *outline = new ZYROutlineView(&window);
        outline->setModel(&model);
        outline->setController(&controller);
        outline->resize(360, 200);
        showView(window);
        outline->setFocus();
        QTest::keyClick(outline, Qt::Key_Backspace);
        QVERIFY(controller.calls.isEmpty()); // nothing selected
        outline->setCurrentIndex(model.index(1, 0));
        // An attached pop-up takes the keys.
        ChildWindows::ofMainWindow().setParentWindow(&window);
        auto *popUp = new QWidget;
        ChildWindows::ofMainWindow().addChildWindow(popUp);
        QTest::keyClick(outline, Qt::Key_Backspace);
        QVERIFY(controller.calls.isEmpty());
        ChildWindows::ofMainWindow().closeChildWindows();
        QTest::keyClick(outline, Qt::Key_Backspace);
        QCOMPARE(controller.calls, QStringList{u"deleteJobEvent"_s});
        // The registry was given a window that is destroyed at the end of this function, so it is
        // reset here before the next test uses it.
        ChildWindows::resetMainWindowRegistry();
    }

    void keysWhileEditing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("popUpOpen");
        QTest::addColumn<QString>("text");
        // Key_S without Shift types a small "s", so "Meeting" becomes "Meetings"; Backspace takes
        // off the "g" instead.
        QTest::newRow("a letter") << int(Qt::Key_S) << false << u"Meetings"_s;
        QTest::newRow("Backspace deletes a character, not the row") << int(Qt::Key_Backspace) << false << u"Meetin"_s;
        QTest::newRow("before an attached pop-up") << int(Qt::Key_Backspace) << true << u"Meetin"_s;
    }
    // The keys are sent to the outline, not to the editor. The outline has to pass them on to the
    // open editor and give it the focus back, without treating Backspace as a delete command, even
    // with a pop-up attached.
    void keysWhileEditing()
    {
        QFETCH(int, key);
        QFETCH(bool, popUpOpen);
        QFETCH(QString, text);
        JobEvents model;
        Recording controller;
        JobEventOutlineView outline;
        outline.setModel(&model);
        outline.setController(&controller);
        showView(outline);
        if (popUpOpen) {
            ChildWindows::ofMainWindow().setParentWindow(&outline);
            ChildWindows::ofMainWindow().addChildWindow(new QWidget);
        }
        const QModelIndex meeting = model.index(1, 0);
        outline.setCurrentIndex(meeting);
        // An editor that stays open while the outline takes the focus back.
        outline.openPersistentEditor(meeting);
        auto *editor = qobject_cast<QLineEdit *>(outline.indexWidget(meeting));
        QVERIFY(editor);
        // End drops any selection and puts the cursor after the last letter, so the next key adds
        // or removes one character and doesn't replace the whole text.
        QTest::keyClick(editor, Qt::Key_End);
        outline.setFocus();
        QVERIFY(outline.hasFocus());
        QTest::keyClick(&outline, Qt::Key(key));
        // Done before the comparisons, because a failed one returns at once and would leave the
        // registry holding an outline that no longer exists.
        ChildWindows::ofMainWindow().closeChildWindows();
        ChildWindows::resetMainWindowRegistry();
        // The same pointer shows that the editor stayed open and wasn't closed and replaced by a
        // new one.
        QCOMPARE(outline.indexWidget(meeting), editor);
        QCOMPARE(editor->text(), text);
        QCOMPARE(QApplication::focusWidget(), editor);
        QVERIFY(controller.calls.isEmpty());
    }

    // Return ends the edit in either column. Tab depends on the cell: from an event's name it goes
    // on to the time, but from a group's name or from the time, just before the notes, it ends the
    // edit.
    void endOfEdit_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("editsOn");
        QTest::newRow("Return stays on the row") << 1 << 0 << int(Qt::Key_Return) << false;
        QTest::newRow("Return on the last row") << 1 << 1 << int(Qt::Key_Return) << false;
        QTest::newRow("Tab from a group's name") << 0 << 0 << int(Qt::Key_Tab) << false;
        QTest::newRow("Tab from an event's name moves on") << 1 << 0 << int(Qt::Key_Tab) << true;
        QTest::newRow("Tab before the notes") << 1 << 1 << int(Qt::Key_Tab) << false;
    }
    void endOfEdit()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, key);
        QFETCH(bool, editsOn);
        JobEvents model;
        ZYROutlineView outline;
        outline.setModel(&model);
        showView(outline);
        const QModelIndex edited = model.index(row, column);
        outline.setCurrentIndex(edited);
        outline.edit(edited);
        // If the view doesn't report the editor for this index, the widget with the focus is
        // taken, as an edit that has just opened holds the focus.
        QWidget *editor = outline.indexWidget(edited);
        if (!editor)
            editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClicks(editor, u"x"_s);
        QTest::keyClick(editor, Qt::Key(key));
        QCoreApplication::processEvents(); // Return commits on the next turn of the event loop
        // A line edit with the focus means that an edit is open, either the old one or one in the
        // next cell.
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr, editsOn);
        if (!editsOn) {
            // selectedRows() reports each row by its index in column 0, so the edited index is
            // moved there before the comparison.
            QCOMPARE(outline.selectionModel()->selectedRows(), QModelIndexList{edited.siblingAtColumn(0)});
            QVERIFY(outline.hasFocus());
        }
        // Holds for Tab and Return alike: the text is stored even when the edit moves on. Checking
        // only the end works whether the "x" replaced the old text or was added to it.
        QVERIFY(model.data(edited).toString().endsWith(u"x"_s));
        Gallery::grab(outline, u"zyroutlineview"_s);
    }

    // A column is passed over for one of three reasons: its cell is the image cell, it is hidden,
    // or its item is read-only. When none is left the answer is -1.
    void nextEditableColumn_data()
    {
        // Columns: 0 name (drawn by the image cell), 1 notes, 2 earnings (read-only).
        QTest::addColumn<bool>("notesHidden");
        QTest::addColumn<bool>("earningsEditable");
        QTest::addColumn<int>("column");
        QTest::newRow("the image cell is passed over") << false << false << 1;
        QTest::newRow("a hidden column is passed over") << true << true << 2;
        QTest::newRow("none") << true << false << -1;
    }
    void nextEditableColumn()
    {
        QFETCH(bool, notesHidden);
        QFETCH(bool, earningsEditable);
        QFETCH(int, column);
        QStandardItemModel model(0, 3);
        auto *earnings = new QStandardItem(u"120.00"_s);
        earnings->setEditable(earningsEditable);
        model.appendRow({new QStandardItem(u"Design"_s), new QStandardItem(u"Sketches"_s), earnings});
        // The outline is never shown and has no current row, so the answer can't depend on either.
        ZYROutlineView outline;
        outline.setModel(&model);
        ImageAndTextCell nameCell;
        outline.setItemDelegateForColumn(0, &nameCell);
        // Must come after setModel(), since the header has no sections to hide before that.
        outline.header()->setSectionHidden(1, notesHidden);
        QCOMPARE(outline.nextEditableColumn(), column);
    }

    // One click on the white background sends one stop request: press and release together must
    // not raise the count to 2.
    void whiteViewEndsEveryEdit()
    {
        ZYRWhiteView white(nullptr, true);
        white.resize(300, 240);
        int stops = 0;
        QObject owner;
        StopEditing::observe(&owner, nullptr, [&] { ++stops; });
        showView(white);
        QTest::mouseClick(&white, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(stops, 1);
        Gallery::grab(white, u"whiteview-rounded"_s);
    }
};

QTEST_MAIN(TestEditingLists)
#include "tst_editinglists.moc"
