#include "Gallery.h"
#include "controls/cells/PriorityButtonCell.h"
#include "controls/cells/ZYRComboBoxCell.h"
#include "controls/pickers/SearchableArrayController.h"
#include "controls/pickers/ZYRMComboBox.h"
#include "foundation/contacts/AddressBook.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The order matters: from no current item, one Down reaches "Consulting" and three reach
// "Meeting".
const QStringList presets = {u"Consulting"_s, u"Design"_s, u"Meeting"_s, u"Travel"_s};

// A to-do table's model: the priority column takes any edit as "next priority" and
// records the value it was handed.
class ToDoModel : public QStandardItemModel
{
public:
    // Each row's priority text equals its row number, so the value expected after a click can be
    // worked out from the row alone.
    ToDoModel()
        : QStandardItemModel(3, 2)
    {
        setHorizontalHeaderLabels({u"priorityImage"_s, u"name"_s});
        for (int row = 0; row < 3; ++row) {
            setItem(row, 0, new QStandardItem(QString::number(row)));
            setItem(row, 1, new QStandardItem(u"To-do %1"_s.arg(row)));
        }
    }
    // A change in the priority column logs the value it was given but doesn't store it. The new
    // text comes from the stored one, so "2" becomes "3" and "3" would go back to "0". Other
    // columns are stored as usual.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (index.column() != 0)
            return QStandardItemModel::setData(index, value, role);
        handed.append({index.row(), value.toInt()});
        return QStandardItemModel::setData(index, QString::number((item(index.row(), 0)->text().toInt() + 1) % 4), Qt::DisplayRole);
    }
    QList<std::pair<int, int>> handed; // row, value
};

// An empty string means that the card lacks that part; a company card has only the organization.
ContactCard person(const QString &first, const QString &last, const QString &company)
{
    ContactCard card;
    card.firstName = first;
    card.lastName = last;
    card.organization = company;
    return card;
}

// Falls back to the organization when there is no last name, so a company card can be named in the
// expected lists too.
QStringList lastNames(const QList<ContactCard> &people)
{
    QStringList names;
    for (const ContactCard &card : people)
        names << (card.lastName.isEmpty() ? card.organization : card.lastName);
    return names;
}

} // namespace

class TestComboBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Tab and Backtab take the highlighted preset and move the focus to the next or previous
    // field; Return takes it but stays in the box. With no item highlighted, the typed "Lunch"
    // must survive.
    void leavingTheOpenList_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("focus");
        QTest::newRow("Tab takes the third preset") << int(Qt::Key_Tab) << 3 << u"Meeting"_s << u"after"_s;
        QTest::newRow("Backtab takes the first") << int(Qt::Key_Backtab) << 1 << u"Consulting"_s << u"before"_s;
        QTest::newRow("Return takes it and keeps the focus") << int(Qt::Key_Return) << 3 << u"Meeting"_s << u"box"_s;
        QTest::newRow("Tab without a highlighted item") << int(Qt::Key_Tab) << 0 << u"Lunch"_s << u"after"_s;
    }
    void leavingTheOpenList()
    {
        QFETCH(int, key);
        QFETCH(int, downs);
        QFETCH(QString, text);
        QFETCH(QString, focus);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *box = new ZYRMComboBox(&window);
        auto *after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(box);
        layout->addWidget(after);
        box->addItems(presets);
        // Adding items can make the first one current. Clearing that leaves nothing highlighted
        // when the list opens, which the row without any Down needs.
        box->setCurrentIndex(-1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->setFocus();
        // No preset starts like this, so completion can't turn the typed text into one of them.
        QTest::keyClicks(box, u"Lunch"_s);

        box->showPopup();
        QVERIFY(box->zyrmIsPopupVisible());
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(box->view(), Qt::Key_Down);
        // A keyboard produces Backtab by pressing Shift and Tab, so the Shift modifier goes with
        // it.
        QTest::keyClick(box->view(), Qt::Key(key), key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(!box->zyrmIsPopupVisible());
        QCOMPARE(box->currentText(), text);
        const QMap<QString, QWidget *> widgets = {{u"before"_s, before}, {u"box"_s, box}, {u"after"_s, after}};
        // Waits for a while, because the focus may arrive only after further events. The ancestor
        // check covers the box, where a child such as its line edit can hold the focus.
        QTRY_VERIFY(widgets.value(focus)->hasFocus() || widgets.value(focus)->isAncestorOf(QApplication::focusWidget()));
    }

    // Hiding the list's window directly goes round hidePopup(), and zyrmIsPopupVisible() must
    // still report that the list is closed.
    void listClosedFromOutside()
    {
        ZYRMComboBox box;
        box.addItems(presets);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.showPopup();
        QVERIFY(box.zyrmIsPopupVisible());
        Gallery::grab(*box.view()->window(), u"combobox-open"_s);
        // As a click outside the list closes it.
        box.view()->window()->hide();
        QVERIFY(!box.zyrmIsPopupVisible());
    }

    // In a table, Return in the open list keeps the row's edit going; Tab ends it with the
    // highlighted preset.
    void editingATableCell_data()
    {
        // After Return only the box shows "Meeting" and the model keeps "Old name", because the
        // edit is still open. After Tab the edit is over and "Meeting" is stored.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stillEditing");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Return") << int(Qt::Key_Return) << true << u"Old name"_s;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << false << u"Meeting"_s;
    }
    void editingATableCell()
    {
        QFETCH(int, key);
        QFETCH(bool, stillEditing);
        QFETCH(QString, stored);
        QStandardItemModel model(2, 2);
        model.setItem(0, 0, new QStandardItem(u"Old name"_s));
        model.setItem(0, 1, new QStandardItem(u"2:00"_s));
        model.setItem(1, 0, new QStandardItem(u"Second event"_s));
        QTableView table;
        table.setModel(&model);
        table.setColumnWidth(0, 240);
        ZYRComboBoxCell cell;
        cell.setItems(presets);
        table.setItemDelegateForColumn(0, &cell);
        table.resize(420, 120);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        Gallery::grab(table, u"comboboxcell"_s);

        const QModelIndex name = model.index(0, 0);
        table.setCurrentIndex(name);
        table.edit(name);
        // The editor is created as a child of the table's viewport, so a search through the
        // table's children finds it.
        auto *box = table.findChild<ZYRMComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->currentText(), u"Old name"_s);
        // The editor is meant to be wider than its cell, by the constant EditedWiderBy.
        QCOMPARE(box->geometry().width(), table.visualRect(name).width() + ZYRComboBoxCell::EditedWiderBy);
        QCOMPARE(box->view()->font().pointSize(), 10);
        Gallery::grab(table, u"comboboxcell-editing"_s);

        box->showPopup();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(box->view(), Qt::Key_Down);
        QTest::keyClick(box->view(), Qt::Key(key));
        // Once the edit has ended the index has no editor, so the comparison with box gives false.
        QCOMPARE(table.indexWidget(name) == box, stillEditing);
        QCOMPARE(model.data(name).toString(), stored);
        if (stillEditing)
            QCOMPARE(box->currentText(), u"Meeting"_s);
    }

    // In the last row the cell is set to 2 and hands over 2, while the model turns the stored "2"
    // into "3".
    void priorityClickHandsTheCellsPriority_data()
    {
        QTest::addColumn<int>("cellPriority");
        QTest::addColumn<int>("row");
        QTest::newRow("priority 0, first row") << 0 << 0;
        QTest::newRow("priority set to 2, last row") << 2 << 2;
    }
    void priorityClickHandsTheCellsPriority()
    {
        QFETCH(int, cellPriority);
        QFETCH(int, row);
        ToDoModel model;
        QTableView table;
        table.setModel(&model);
        PriorityButtonCell cell;
        cell.setPriority(cellPriority);
        table.setItemDelegateForColumn(0, &cell);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        const QModelIndex clicked = model.index(row, 0);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(clicked).center());
        // Exactly one entry: press and release of a single click must not count as two edits,
        // since each one would move the priority on.
        QCOMPARE(model.handed, (QList<std::pair<int, int>>{{row, cellPriority}}));
        QCOMPARE(model.data(clicked).toString(), QString::number((row + 1) % 4));
        // The click also makes its row the current one, so the button doesn't swallow the table's
        // own selection.
        QCOMPARE(table.selectionModel()->currentIndex().row(), row);
        // A click elsewhere hands nothing.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(model.index(row, 1)).center());
        QCOMPARE(model.handed.size(), 1);
    }

    // incrementPriority() returns the value after the step, and 3 is followed by 0; five calls go
    // just past one full round.
    void priorityCycle()
    {
        PriorityButtonCell cell;
        QCOMPARE(cell.priority(), 0);
        QList<int> cycle;
        for (int i = 0; i < 5; ++i)
            cycle << cell.incrementPriority();
        QCOMPARE(cycle, QList<int>({1, 2, 3, 0, 1}));
    }

    // The search looks anywhere inside the first name, last name and company, without regard to
    // case. "ANN" finds Smith through Anne and Baker through Joanna; "widget" finds both a person
    // at that company and the company's own card.
    void peopleFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        const QStringList everyone = {u"Smith"_s, u"Lindqvist"_s, u"Acme Widgets"_s, u"Baker"_s};
        QTest::newRow("no search") << QString() << everyone;
        QTest::newRow("last name only") << u"smith"_s << QStringList{u"Smith"_s};
        QTest::newRow("company only") << u"sons"_s << QStringList{u"Baker"_s};
        QTest::newRow("capitals find lower case") << u"ANN"_s << QStringList{u"Smith"_s, u"Baker"_s};
        QTest::newRow("first, last and company all lack it") << u"zeta"_s << QStringList();
        QTest::newRow("a person's company and a company card") << u"widget"_s << QStringList{u"Lindqvist"_s, u"Acme Widgets"_s};
    }
    void peopleFilter()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        // A fresh folder for each data row, removed at the end, so no people from an earlier row
        // are left in the book.
        QTemporaryDir folder;
        AddressBook book(folder.path());
        for (ContactCard card : {person(u"Anne"_s, u"Smith"_s, QString()), person(u"Erik"_s, u"Lindqvist"_s, u"Acme Widgets"_s),
                                 person(QString(), QString(), u"Acme Widgets"_s), person(u"Joanna"_s, u"Baker"_s, u"Baker & Sons"_s)}) {
            QVERIFY(book.addPerson(card));
        }
        // The book orders people by identifier; show them in a fixed order.
        QList<ContactCard> people = book.people();
        std::sort(people.begin(), people.end(), [&](const ContactCard &a, const ContactCard &b) {
            // Has to match the order of the expected lists in peopleFilter_data(), because the
            // comparison below depends on order.
            static const QStringList order = {u"Smith"_s, u"Lindqvist"_s, u"Acme Widgets"_s, u"Baker"_s};
            return order.indexOf(lastNames({a}).first()) < order.indexOf(lastNames({b}).first());
        });

        SearchableArrayController controller;
        // Watches the controller from the start and fails the test if a change breaks the rules
        // for item models, such as row counts that don't match the signals.
        QAbstractItemModelTester tester(&controller);
        controller.setContent(people);
        QLineEdit field;
        connect(&field, &QLineEdit::textChanged, &controller, &SearchableArrayController::search);
        // Each typed letter starts a new search, so "smith" goes through five of them and only the
        // last result is compared. An empty search types nothing and never calls search().
        QTest::keyClicks(&field, search);
        QCOMPARE(lastNames(controller.arrangedObjects()), shown);
        QCOMPARE(controller.rowCount(), shown.size());
        field.clear();
        // Emptying the field must bring everyone back, so a search hides people but doesn't remove
        // them from the content.
        QCOMPARE(controller.rowCount(), people.size());
    }

    // A newly added person would vanish at once if the current search didn't match, so that person
    // is shown regardless. Here "New Person" doesn't match "smith" but still appears after Smith.
    void newPersonShowsOnceWhateverTheSearch()
    {
        const ContactCard anne = person(u"Anne"_s, u"Smith"_s, QString());
        const ContactCard fresh = person(u"New"_s, u"Person"_s, QString());
        SearchableArrayController controller;
        controller.search(u"smith"_s);
        // Named before the content is set, because the arrangement made by setContent() is the one
        // that lets the new person through.
        controller.setNewObj(fresh);
        controller.setContent({anne, fresh});
        QCOMPARE(lastNames(controller.arrangedObjects()), QStringList({u"Smith"_s, u"Person"_s}));
        QCOMPARE(controller.data(controller.index(1), SearchableArrayController::FirstNameRole).toString(), u"New"_s);
        // The exception holds for one arrangement only; the next one applies the search to
        // everybody and leaves just Smith.
        controller.rearrangeObjects();
        QCOMPARE(lastNames(controller.arrangedObjects()), QStringList({u"Smith"_s}));
    }
};

// Supplies main() with an application object. The include after it is needed because the Q_OBJECT
// class is defined in a .cpp file, so its generated code has to be compiled here.
QTEST_MAIN(TestComboBox)
#include "tst_combobox.moc"
