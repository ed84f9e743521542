/*
 * Drives the search field, the shared pop-up list and the field editor with simulated clicks and
 * keys, then compares geometry, selection, emitted signals and recorded choices. The list is
 * reached through a shared controller: tests give it entries and a delegate, show it on a window
 * or inside a view, and read the choice back from the notification the delegate receives. Because
 * that controller and the default notification center outlive a single test, both are reset after
 * each one. Most widgets are shown and exposed before input is sent, since focus and geometry
 * depend on it.
 */
#include "BeepCounter.h"
#include "Gallery.h"
#include "controls/pickers/PopUpFieldEditor.h"
#include "controls/pickers/WBSearchTextField.h"
#include "controls/windows/InterfaceFiles.h"
#include "controls/windows/PopUpListController.h"
#include "controls/windows/PopUpListTableView.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One menu entry for scopeMenu(). With the defaults an item is an enabled, unchecked scope item,
// so a row spells out just the flags that differ.
struct ScopeItem
{
    QString title;
    bool enabled = true;
    bool checked = false;
    bool scope = true;
};

// Builds a menu without a parent widget, so nothing deletes it automatically. Its lifetime is tied
// to the owner instead: when the owner is destroyed, the menu is scheduled for deletion. The menu
// is the receiver of that connection, so the connection disappears by itself if the menu goes
// first.
QMenu *scopeMenu(const QList<ScopeItem> &items, QObject *owner)
{
    auto *menu = new QMenu;
    QObject::connect(owner, &QObject::destroyed, menu, &QObject::deleteLater);
    for (const ScopeItem &item : items) {
        QAction *action = menu->addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
        // Unmarked actions stay in the menu as ordinary entries, which lets a row check that a
        // checked, enabled item still doesn't supply the grey title.
        if (item.scope)
            WBSearchTextField::markScopeItem(action);
    }
    return menu;
}

// Stands in for the list's delegate and stores the user info of each choice in arrival order, so a
// test can check both how many choices were reported and what they held.
class ChoiceRecorder
    : public QObject
    , public PopUpListDelegate
{
public:
    void popUpListDidChooseSelection(const Notification &notification) override { choices.append(notification.userInfo); }
    QList<QVariantMap> choices;
};

// Deliberately unsorted and in mixed case. "pineapple" contains "ap" but doesn't start with it, so
// it tells a prefix search from a substring search.
const QStringList fruit = {u"pineapple"_s, u"apple"_s, u"banana"_s, u"Apricot"_s, u"APPLESAUCE"_s};

} // namespace

// Each slot is a test. A slot whose name ends in _data isn't run as a test itself; it fills the
// table whose rows are passed one by one to the slot of the same name without the suffix.
class TestSearchField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and after each data row, even when a check failed. Without it, entries,
    // a delegate on a finished test's stack or a search registration would carry over into the
    // next run.
    void cleanup()
    {
        PopUpListController::resetSharedInstance();
        NotificationCenter::resetDefaultCenter();
    }

    // The grey title is the trimmed title of the first item that is a scope item, enabled and
    // checked. "shown" is separate from "gray" because a menu without such an item still counts as
    // displaying a title, just a blank one.
    void grayScope_data()
    {
        QTest::addColumn<bool>("hasMenu");
        QTest::addColumn<QList<ScopeItem>>("items");
        QTest::addColumn<QString>("gray");
        QTest::addColumn<bool>("shown");
        QTest::newRow("checked scope item, trimmed") << true << QList<ScopeItem>{{u"  Name \t"_s, true, true}} << u"Name"_s << true;
        // "All" is enabled but unchecked and "Company" is checked but disabled, so the search
        // passes over both and settles on "Phone".
        QTest::newRow("first enabled checked scope item")
            << true << QList<ScopeItem>{{u"All"_s, true, false}, {u"Company"_s, false, true}, {u"Phone"_s, true, true}} << u"Phone"_s << true;
        QTest::newRow("no item qualifies: blank but shown") << true << QList<ScopeItem>{{u"Recent"_s, true, true, false}} << QString() << true;
        QTest::newRow("no menu") << false << QList<ScopeItem>{} << QString() << false;
    }
    void grayScope()
    {
        QFETCH(bool, hasMenu);
        QFETCH(QList<ScopeItem>, items);
        QFETCH(QString, gray);
        QFETCH(bool, shown);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new WBSearchTextField(&window);
        auto *other = new QPushButton(u"Other"_s, &window);
        layout->addWidget(field);
        layout->addWidget(other);
        if (hasMenu)
            field->setScopeMenu(scopeMenu(items, field));
        window.resize(220, 70);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The grey title depends on the field not having the focus, and the field could receive it
        // when the window is activated, so the focus is moved to the button explicitly.
        other->setFocus();
        QCOMPARE(field->isDisplayingGraySearchScope(), shown);
        QCOMPARE(field->graySearchScope(), gray);
        // The grey title is kept apart from the field's contents: code that reads text() must not
        // mistake a scope name for something the user typed.
        QCOMPARE(field->text(), QString());
        // Takes the first two words of the row name for the image name: "checked scope item,
        // trimmed" gives "searchfield-gray-checked-scope". New rows need a distinct pair of first
        // words, or their images share a name.
        Gallery::grab(*field, u"searchfield-gray-"_s + QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 1).replace(u' ', u'-'));

        // Focus takes the grey title away; leaving the field empty brings it back.
        field->setFocus();
        QVERIFY(!field->isDisplayingGraySearchScope());
        QCOMPARE(field->graySearchScope(), QString());
        QVERIFY(field->displaysFocus());
        other->setFocus();
        QCOMPARE(field->isDisplayingGraySearchScope(), shown);
        QCOMPARE(field->graySearchScope(), gray);

        // Not while it holds text.
        field->setFocus();
        QTest::keyClicks(field, u"acme"_s);
        other->setFocus();
        QVERIFY(!field->isDisplayingGraySearchScope());
        QCOMPARE(field->text(), u"acme"_s);
    }

    void cancelButton()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new WBSearchTextField(&window);
        layout->addWidget(field);
        window.resize(220, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy cleared(field, &WBSearchTextField::searchFieldCleared);
        QSignalSpy clearSearch(field, &WBSearchTextField::clearSearch);
        field->setFocus();
        QTest::keyClicks(field, u"smith"_s);
        // Without the cancel button the text is 33 pixels narrower than the field. The button
        // takes another 11, which gives the 44 checked below.
        QCOMPARE(field->textFrame().width(), field->width() - 33);

        // Showing the button narrows the text frame and keeps the edit going.
        field->setSelection(1, 3);
        // Start 1 and length 3 select "mit" in "smith". The selection must survive the change of
        // frame, which would fail if showing the button ended or restarted the edit.
        field->showCancelButton(true);
        QCOMPARE(field->textFrame(), QRect(25, 4, field->width() - 44, field->height() - 6));
        QCOMPARE(field->text(), u"smith"_s);
        QCOMPARE(field->selectedText(), u"mit"_s);
        QVERIFY(field->hasFocus());
        // Showing the button is silent; searchFieldCleared belongs to hiding it.
        QCOMPARE(cleared.size(), 0);
        Gallery::grab(*field, u"searchfield-cancel"_s);

        // The arrow over the magnifier and the button, the I-beam over the text.
        const QList<std::pair<int, Qt::CursorShape>> cursors
            = {{10, Qt::ArrowCursor}, {30, Qt::IBeamCursor}, {field->width() - 25, Qt::IBeamCursor}, {field->width() - 8, Qt::ArrowCursor}};
        // The text frame starts at x = 25 and ends at 25 + width - 44, that is 19 pixels before
        // the right edge. So 10 lies over the magnifier, 30 and width - 25 over the text, and
        // width - 8 over the button.
        for (const auto &[x, shape] : cursors) {
            QTest::mouseMove(field, QPoint(x, field->height() / 2));
            QCOMPARE(field->cursor().shape(), shape);
        }

        // A click beside the button edits; on the button it clears.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 25, field->height() / 2));
        QCOMPARE(field->text(), u"smith"_s);
        // One click on the button empties the text, hides the button and emits both signals once.
        // The signal counts below would reveal a clear that ran twice.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 8, field->height() / 2));
        QCOMPARE(field->text(), QString());
        QVERIFY(!field->isShowingCancelButton());
        QCOMPARE(clearSearch.size(), 1);
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(cleared.at(0).at(0).value<WBSearchTextField *>(), field);
        // Hiding a hidden button still tells the delegate.
        field->showCancelButton(false);
        QCOMPARE(cleared.size(), 2);
    }

    // A click on the magnifier opens the scope menu and also selects the whole text, so typing
    // afterwards replaces the old search.
    void magnifierPopsUpTheScopeMenu()
    {
        WBSearchTextField field;
        QMenu *menu = scopeMenu({{u"Name"_s, true, true}}, &field);
        field.setScopeMenu(menu);
        field.resize(200, 22);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.setText(u"acme"_s);
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(10, 11));
        // Polls for a while instead of checking once, because the menu may open after the click
        // has returned.
        QTRY_VERIFY(menu->isVisible());
        // The menu opens 5 pixels in from the field's left edge and 4 below its bottom. For a
        // field 22 high that is the local point (5, 26), converted to screen coordinates because a
        // menu is a window of its own.
        QCOMPARE(menu->pos(), field.mapToGlobal(QPoint(5, field.height() + 4)));
        QCOMPARE(field.selectedText(), u"acme"_s);
        menu->hide();
    }

    // The field is the whole window here, so Tab finds no other widget to move to. The field then
    // keeps the focus and selects its text.
    void tabWithNowhereToGoSelectsTheText()
    {
        WBSearchTextField field;
        field.resize(200, 22);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.setFocus();
        QTest::keyClicks(&field, u"jones"_s);
        // Typing leaves nothing selected, which proves that the selection checked below comes from
        // Tab.
        QCOMPARE(field.selectedText(), QString());
        QTest::keyClick(&field, Qt::Key_Tab);
        QVERIFY(field.hasFocus());
        QCOMPARE(field.selectedText(), u"jones"_s);
    }

    void returnGoesToTheActionOrTheWindow_data()
    {
        QTest::addColumn<bool>("hasAction");
        QTest::newRow("with an action") << true;
        QTest::newRow("without: the default button") << false;
    }
    // Return has one destination: a slot connected to returnPressed if there is one, otherwise the
    // dialog's default button. Doing both would start a search and press the button with the same
    // key. The text ends up selected either way.
    void returnGoesToTheActionOrTheWindow()
    {
        QFETCH(bool, hasAction);
        QDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        auto *field = new WBSearchTextField(&dialog);
        auto *button = new QPushButton(u"Find"_s, &dialog);
        button->setDefault(true);
        layout->addWidget(field);
        layout->addWidget(button);
        QSignalSpy defaultButton(button, &QPushButton::clicked);
        int searches = 0;
        // Connecting is what gives the field an action, so it has to happen before Return is sent.
        if (hasAction)
            connect(field, &QLineEdit::returnPressed, this, [&] { ++searches; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        field->setFocus();
        QTest::keyClicks(field, u"acme"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(searches, hasAction ? 1 : 0);
        QCOMPARE(defaultButton.size(), hasAction ? 0 : 1);
        QCOMPARE(field->selectedText(), u"acme"_s);
    }

    void narrowing_data()
    {
        // A QVariant, so that a row can tell an empty search string from a missing one. Empty
        // brings all entries back; missing leaves none.
        QTest::addColumn<QVariant>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("selected");
        // The expected order is by character code, capitals before small letters: "APPLESAUCE",
        // "Apricot", "apple". A search with matches selects the first of them, row 0.
        QTest::newRow("prefix in either case") << QVariant(u"ap"_s) << QStringList{u"APPLESAUCE"_s, u"Apricot"_s, u"apple"_s} << 0;
        QTest::newRow("the whole entry") << QVariant(u"BANANA"_s) << QStringList{u"banana"_s} << 0;
        QTest::newRow("empty: everything, no selection")
            << QVariant(QString()) << QStringList{u"APPLESAUCE"_s, u"Apricot"_s, u"apple"_s, u"banana"_s, u"pineapple"_s} << -1;
        QTest::newRow("no match") << QVariant(u"kiwi"_s) << QStringList() << -1;
        QTest::newRow("missing search string") << QVariant() << QStringList() << -1;
    }
    void narrowing()
    {
        QFETCH(QVariant, search);
        QFETCH(QStringList, shown);
        QFETCH(int, selected);
        PopUpListController &list = PopUpListController::sharedInstance();
        list.setTableDataArray(fruit);
        // Just the address matters: it identifies the sender, and the list is registered for
        // notifications from that address.
        int sender = 0;
        list.registerToReceiveSearchNotificationFrom(&sender);

        QVariantMap userInfo;
        // An invalid variant leaves the key out of the notification altogether, which is the
        // "missing search string" case.
        if (search.isValid())
            userInfo.insert(PopUpListController::SearchStringKey, search);
        // Off until asked for.
        NotificationCenter::defaultCenter().post(PopUpListController::SearchStringChangedNotification, &sender, userInfo);
        QCOMPARE(list.tableDataArray().size(), fruit.size());

        list.setRespondsToSearching(true);
        // Starts from a selection that no row expects, so both outcomes, 0 after a match and -1
        // otherwise, show that the search itself changed it.
        list.tableView()->selectRow(2);
        NotificationCenter::defaultCenter().post(PopUpListController::SearchStringChangedNotification, &sender, userInfo);
        QCOMPARE(list.tableDataArray(), shown);
        QCOMPARE(list.tableView()->model()->rowCount(), shown.size());
        QCOMPARE(list.tableView()->selectedRow(), selected);
    }

    // Return, keypad Enter and clicks all report movement 16, Tab 17 and Backtab 18. Rows count in
    // the sorted list, so row 1 is "Meeting" although "Design" was passed second.
    void choosing_data()
    {
        QTest::addColumn<int>("key"); // 0: a click
        QTest::addColumn<int>("row"); // -1: below the last row
        QTest::addColumn<int>("movement");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1 << 16;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0 << 16;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 2 << 17;
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << 2 << 18;
        QTest::newRow("click on a row") << 0 << 1 << 16;
        QTest::newRow("click below the rows") << 0 << -1 << 16;
    }
    void choosing()
    {
        QFETCH(int, key);
        QFETCH(int, row);
        QFETCH(int, movement);
        QWidget window;
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PopUpListController &list = PopUpListController::sharedInstance();
        ChoiceRecorder recorder;
        list.setDelegate(&recorder);
        list.setTableDataArray({u"Travel"_s, u"Design"_s, u"Meeting"_s});
        // The rectangle is in screen coordinates, unlike the one for showOnView(), which is
        // relative to the view.
        list.showOnWindow(&window, QRect(120, 140, 160, 120));
        QWidget *listWindow = list.window();
        QVERIFY(listWindow->isVisible());
        QCOMPARE(listWindow->parentWidget(), &window);
        QCOMPARE(listWindow->geometry(), QRect(120, 140, 160, 120));
        Gallery::grab(*listWindow, u"popuplist-window"_s);

        PopUpListTableView *table = list.tableView();
        if (key) {
            table->selectRow(row);
            QTest::keyClick(table, Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        } else {
            // An item view gets its mouse events through the viewport, so both points are in
            // viewport coordinates. The second, 5 pixels above the bottom, works as long as three
            // rows don't fill the list's height.
            const QPoint at = row >= 0 ? table->visualRect(table->model()->index(row, 0)).center() : QPoint(20, table->viewport()->height() - 5);
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        }
        // A choice closes the list and detaches its window from the host, so destroying the host
        // later doesn't delete the list's window with it.
        QVERIFY(!listWindow->isVisible());
        QCOMPARE(listWindow->parentWidget(), nullptr);
        QCOMPARE(recorder.choices.size(), 1);
        const QVariantMap choice = recorder.choices.first();
        QCOMPARE(choice.value(PopUpListController::TextMovementKey).toInt(), movement);
        QVERIFY(choice.contains(PopUpListController::EventKey));
        const QStringList sorted = {u"Design"_s, u"Meeting"_s, u"Travel"_s};
        // A click below the rows still closes the list and reports a choice, but without an object
        // value. Delegates have to check for the key before using it.
        if (row >= 0)
            QCOMPARE(choice.value(PopUpListController::ObjectValueKey).toString(), sorted.at(row));
        else
            QVERIFY(!choice.contains(PopUpListController::ObjectValueKey));

        // Another delegate: the first one hears nothing more.
        ChoiceRecorder second;
        list.setDelegate(&second);
        // Called directly, with the list already closed: reporting a choice doesn't depend on the
        // list being visible.
        list.userSelectedRow(0, nullptr);
        QCOMPARE(recorder.choices.size(), 1);
        QCOMPARE(second.choices.size(), 1);
        list.setDelegate(nullptr);
        list.userSelectedRow(0, nullptr);
        QCOMPARE(second.choices.size(), 1);
    }

    // Inside a view there is no separate window: the table itself moves into the view and returns
    // to the list's window after a choice. That return matters for ownership, since a view deletes
    // the children it still has when it is destroyed.
    void shownInsideAView()
    {
        QWidget view;
        view.resize(300, 200);
        view.show();
        PopUpListController &list = PopUpListController::sharedInstance();
        list.showOnView(&view, QRect(10, 30, 150, 100));
        QCOMPARE(list.tableView()->parentWidget(), list.window()); // nothing to show
        list.setTableDataArray({u"b"_s, u"a"_s});
        list.showOnView(&view, QRect(10, 30, 150, 100));
        QVERIFY(!list.usesWindowInsteadOfSubview());
        QCOMPARE(list.tableView()->parentWidget(), &view);
        QCOMPARE(list.tableView()->geometry(), QRect(10, 30, 150, 100));
        // Matching ignores case, and the entries are sorted to "a", "b", so "B" selects row 1.
        list.selectItemWithString(u"B"_s);
        QCOMPARE(list.tableView()->selectedRow(), 1);
        Gallery::grab(view, u"popuplist-view"_s);
        QTest::keyClick(list.tableView(), Qt::Key_Return);
        QCOMPARE(list.tableView()->parentWidget(), list.window());
    }

    void listWithoutItsInterfaceFile()
    {
        // Must come before the first sharedInstance() call, because the interface is loaded when
        // the instance is created. It is registered again right after that call and before any
        // check, so a failing check can't leave later tests without it.
        InterfaceFiles::unregisterInterface(u"PopUpList"_s);
        BeepCounter beeps;
        // Expected warnings have to be announced in advance. The test also fails if one of them
        // doesn't appear.
        QTest::ignoreMessage(QtWarningMsg, "Failed to load PopUpList.nib");
        QTest::ignoreMessage(QtWarningMsg, "Couldnt load PopUpList.nib");
        PopUpListController &list = PopUpListController::sharedInstance();
        InterfaceFiles::registerInterface(u"PopUpList"_s, PopUpListController::buildInterface);
        QCOMPARE(beeps.beeps, 1);
        QCOMPARE(list.tableView(), nullptr);

        // It still keeps its entries and reports choices.
        ChoiceRecorder recorder;
        list.setDelegate(&recorder);
        list.setTableDataArray({u"b"_s, u"a"_s});
        QWidget window;
        // With no table to show, this call must simply do nothing harmful; the choice below still
        // reports "a", the first entry after sorting.
        list.showOnWindow(&window, QRect(0, 0, 100, 100));
        list.userSelectedRow(0, nullptr);
        QCOMPARE(recorder.choices.size(), 1);
        QCOMPARE(recorder.choices.first().value(PopUpListController::ObjectValueKey).toString(), u"a"_s);
    }

    // The editor keeps the focus throughout and passes arrows and Return on to the list while the
    // list is a child window of the editor's window. Otherwise Return stays with the field and the
    // arrows change nothing.
    void fieldEditorDrivesTheList()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *editor = new PopUpFieldEditor(&window);
        layout->addWidget(editor);
        window.setGeometry(100, 100, 240, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        editor->setFocus();
        QSignalSpy returned(editor, &QLineEdit::returnPressed);
        PopUpListController &list = PopUpListController::sharedInstance();
        ChoiceRecorder recorder;
        list.setDelegate(&recorder);
        list.setTableDataArray({u"Design"_s, u"Meeting"_s, u"Travel"_s});

        // No child window: the arrows do nothing, Return is the field's.
        QTest::keyClicks(editor, u"Me"_s);
        QTest::keyClick(editor, Qt::Key_Down);
        QTest::keyClick(editor, Qt::Key_Up);
        QCOMPARE(editor->text(), u"Me"_s);
        QCOMPARE(editor->cursorPosition(), 2);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(returned.size(), 1);
        QVERIFY(recorder.choices.isEmpty());

        // The host was placed at y = 100 with a height of 60, so the list opens directly below it
        // at the same width.
        list.showOnWindow(&window, QRect(100, 160, 240, 90));
        list.selectItemWithString(u"design"_s);
        QTest::keyClick(editor, Qt::Key_Down);
        QCOMPARE(list.tableView()->selectedRow(), 1);
        // Return now goes to the list: the count of returnPressed stays at 1, and row 1,
        // "Meeting", is reported instead.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(returned.size(), 1);
        QCOMPARE(recorder.choices.size(), 1);
        QCOMPARE(recorder.choices.first().value(PopUpListController::ObjectValueKey).toString(), u"Meeting"_s);
        QVERIFY(!list.window()->isVisible());
    }
};

QTEST_MAIN(TestSearchField)
#include "tst_searchfield.moc"
