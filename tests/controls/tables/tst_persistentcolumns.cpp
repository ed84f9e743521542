/*
 * Tests how tables and outlines remember which columns are shown, in what order and how wide. A
 * test gives the headers identifiers, sets the autosave name, starts the view's column keeper and
 * then compares the view with what was stored in Defaults. Stored project columns are cleared
 * before each test, and a second view over the same Defaults plays the next launch. Fitting and
 * the tracking of resizes go on in later turns of the event loop, so tests wait briefly before
 * judging widths. The last tests cover the clients table, its selection colours and the Backspace
 * key.
 */
#include "Gallery.h"
#include "controls/lists/ClientsTableView.h"
#include "controls/tables/ColumnPermissions.h"
#include "controls/tables/PersistentColumnsOutlineView.h"
#include "controls/tables/PersistentColumnsTableView.h"
#include "foundation/settings/Defaults.h"

#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// Matched by position with the titles below, and the position is also the logical column:
// projectDueDate is column 2 in the model wherever the view shows it.
const QStringList identifiers = {u"projectName"_s, u"clientIdentifier"_s, u"projectDueDate"_s, u"projectBalance"_s, u"projectTotal"_s};
const QStringList titles = {u"Project"_s, u"Client"_s, u"Due"_s, u"Balance"_s, u"Total"_s};
// The settings key for the autosave name "SavedProjectsTableView". It must end in the name the
// tests give their views, or they would look at an entry that is never written.
const QString key = u"ZYRTableView Persistent Columns SavedProjectsTableView"_s;

// The project table's columns, two rows.
class Projects : public QStandardItemModel
{
public:
    // The title and the identifier live in the same header section under different roles. The
    // keeper finds columns by identifier, so titles can change without losing saved columns.
    Projects()
        : QStandardItemModel(2, 5)
    {
        for (int column = 0; column < 5; ++column) {
            setHeaderData(column, Qt::Horizontal, titles.at(column));
            setHeaderData(column, Qt::Horizontal, identifiers.at(column), PersistentColumnsKeeper::ColumnIdentifierRole);
            for (int row = 0; row < 2; ++row)
                setItem(row, column, new QStandardItem(u"%1 %2"_s.arg(titles.at(column)).arg(row)));
        }
    }
};

// Refuses the balance column and no other, so a test can tell a guarded column from the rest.
class Refusing : public ColumnPermissions
{
public:
    bool mayShowColumn(const QString &identifier) const override { return identifier != u"projectBalance"_s; }
};

// Records which removal the view asks for. What remove() returns decides whether the view goes on
// to the second method.
class Target : public ListController
{
public:
    bool remove() override
    {
        calls << u"remove"_s;
        return handlesRemove;
    }
    bool removeByTableViewKeyDown() override
    {
        calls << u"removeByTableViewKeyDown"_s;
        return true;
    }
    bool handlesRemove = false;
    QStringList calls;
};

// Keeps the order in which the columns are shown and drops the widths, for tests where the width
// does not matter.
QStringList shownIdentifiers(const PersistentColumns &columns)
{
    QStringList ids;
    for (const PersistentColumn &c : columns)
        ids << c.identifier;
    return ids;
}

} // namespace

class TestPersistentColumns : public QObject
{
    Q_OBJECT

    // The three columns over the model, 60 points each at first, in a view of that width
    // shown and kept under the projects list's name, its keeper started.
    void showFitted(PersistentColumnsTableView &view, QStandardItemModel &model, int width)
    {
        for (int column = 0; column < 3; ++column) {
            model.setHeaderData(column, Qt::Horizontal, titles.at(column));
            model.setHeaderData(column, Qt::Horizontal, identifiers.at(column), PersistentColumnsKeeper::ColumnIdentifierRole);
        }
        // The headers already carry their identifiers at this point, and the name and widths below
        // are set before start(), which works from all of them.
        view.setModel(&model);
        // The last column takes up what the others leave, so its width changes with the view and
        // says nothing about a user's wish.
        view.horizontalHeader()->setStretchLastSection(true);
        view.columns().setAutosaveName(u"SavedProjectsTableView"_s);
        for (int column = 0; column < 3; ++column)
            view.horizontalHeader()->resizeSection(column, 60);
        view.resize(width, 200);
        view.show();
        view.columns().start();
    }

    // The directory lasts as long as the test object, so each new Defaults opens the same file and
    // a test has to clear what an earlier one stored.
    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    // Shared by the tests in this class; one that adds rows must take them out again.
    Projects m_model;

    // A project table as its interface file makes it.
    std::unique_ptr<PersistentColumnsTableView> table()
    {
        // The view gets a plain pointer to the settings, which init() replaces before the next
        // test. The view must therefore not outlive the test that asked for it.
        auto view = std::make_unique<PersistentColumnsTableView>(nullptr, m_defaults.get());
        view->resize(440, 200);
        view->setModel(&m_model);
        view->columns().setAutosaveName(u"SavedProjectsTableView"_s);
        // Set before start(), because that is when a first launch picks its columns. Three of the
        // five then remain shown: project, due date and total.
        view->columns().setHiddenOnFirstLaunch({u"clientIdentifier"_s, u"projectBalance"_s});
        view->columns().setChecksPermissions(true);
        view->show();
        view->columns().start();
        return view;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A new Defaults drops anything the last one held in memory, and removing the key makes
        // the next view find no stored columns.
        m_defaults = std::make_unique<Defaults>(m_dir.filePath(u"defaults.plist"_s));
        m_defaults->removeObjectForKey(key);
    }

    void firstLaunch_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("shownBeforeStart");
        QTest::newRow("nothing stored") << QVariant() << 440 << true;
        // A plain string is not a column list. It must be treated like nothing stored and later be
        // overwritten, not crash or leave the table without columns.
        QTest::newRow("a stored value of the wrong kind") << QVariant(u"garbage"_s) << 440 << true;
        QTest::newRow("started before it is shown") << QVariant() << 440 << false;
        QTest::newRow("a narrow view") << QVariant() << 160 << true;
        QTest::newRow("a narrow view, started before it is shown") << QVariant() << 160 << false;
    }
    // The columns share the laid-out view in proportion to their defined widths, none
    // narrower than its title, and are saved only once the view is laid out.
    void firstLaunch()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, viewWidth);
        QFETCH(bool, shownBeforeStart);
        if (stored.isValid())
            m_defaults->setValue(key, stored);
        PersistentColumnsTableView view(nullptr, m_defaults.get());
        view.setModel(&m_model);
        view.columns().setAutosaveName(u"SavedProjectsTableView"_s);
        view.columns().setHiddenOnFirstLaunch({u"clientIdentifier"_s, u"projectBalance"_s});
        // Read before start() while all sections still have the same default width; the share
        // computed below builds on that.
        const int defined = view.horizontalHeader()->sectionSize(0);
        view.resize(viewWidth, 200);
        if (shownBeforeStart)
            view.show();
        view.columns().start();
        if (!shownBeforeStart) {
            // Before it is shown the view has no final width to share out, so starting the keeper
            // must leave the settings exactly as they were.
            QCOMPARE(m_defaults->objectForKey(key), stored);
            view.show();
        }
        // Saving may come a few turns of the event loop later. The read gives nothing until a
        // valid list is stored, so the unusable string does not end the wait early.
        QTRY_VERIFY(PersistentColumnSet::read(m_defaults->objectForKey(key)));
        const PersistentColumns visible = view.columns().visibleColumns();
        QCOMPARE(shownIdentifiers(visible), (QStringList{u"projectName"_s, u"projectDueDate"_s, u"projectTotal"_s}));
        // With equal defined widths this comes down to a third of the viewport, rounded down: 430
        // pixels would give 143 for each of the three columns.
        const int share = int(std::floor(defined * view.viewport()->width() / (3.0 * defined)));
        // Where a title needs more than its share, the others share what is left.
        QHeaderView *header = view.horizontalHeader();
        bool titleWider = false;
        int total = 0;
        for (const PersistentColumn &column : visible) {
            // The least width at which the title shows whole: the header's own hint, but never
            // below the smallest section the header allows.
            const int title
                = std::max(header->minimumSectionSize(), header->sectionSizeHint(view.columns().persistentTableColumnWithIdentifier(column.identifier)));
            QVERIFY(column.width >= title);
            titleWider = titleWider || title > share;
            total += int(column.width);
        }
        // Exact shares are expected only when each title fits its share. Otherwise the loop above
        // has already checked what still holds: no column is narrower than its title.
        for (const PersistentColumn &column : visible) {
            if (!titleWider)
                QCOMPARE(column.width, share);
        }
        // Rounding down may leave a few pixels over, but the columns must never need a horizontal
        // scroll bar.
        QVERIFY(total <= view.viewport()->width());
        QCOMPARE(PersistentColumnSet::read(m_defaults->objectForKey(key)), std::optional(visible));
        // The hidden columns are offered in the menu from the start.
        QCOMPARE(view.columns().columnMenu()->actions().size(), 5);
        // Turns the row's tag into a picture name: "a narrow view, started before it is shown"
        // becomes "a-narrow-view-started-before-it-is-shown".
        Gallery::grab(view, u"persistentcolumns-firstlaunch-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    }

    void valuesArriveAfterTheFit_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<bool>("userResizedFirst");
        QTest::newRow("room for every value") << 700 << false;
        QTest::newRow("room for part of them") << 330 << false;
        QTest::newRow("the user set a width") << 700 << true;
    }
    // A first launch fits an empty list; when rows arrive the columns widen to show their
    // values where there is room, and share it where there is not. A width the user set
    // is kept.
    void valuesArriveAfterTheFit()
    {
        QFETCH(int, viewWidth);
        QFETCH(bool, userResizedFirst);
        // Three columns but no rows, so the first fit has only the titles to go by.
        QStandardItemModel model(0, 3);
        PersistentColumnsTableView view(nullptr, m_defaults.get());
        showFitted(view, model, viewWidth);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Resizes count as the user's only from the next turn of the event loop, so the drag below
        // must not start before it.
        QTest::qWait(0);
        if (userResizedFirst) {
            // The first column's right edge dragged 15 pixels to the left.
            QWidget *handles = view.horizontalHeader()->viewport();
            // One pixel inside the section's right border, where the header takes a press as the
            // start of a resize and not as a click on the column.
            const QPoint edge(view.columnWidth(0) - 1, view.horizontalHeader()->height() / 2);
            QTest::mousePress(handles, Qt::LeftButton, {}, edge);
            QTest::mouseMove(handles, edge - QPoint(15, 0));
            QTest::mouseRelease(handles, Qt::LeftButton, {}, edge - QPoint(15, 0));
            // The column was still 60 wide, and 60 less the 15 dragged is 45. This makes sure that
            // the header really resized before the test goes on.
            QCOMPARE(view.columnWidth(0), 45);
        }
        const QList<int> before = {view.columnWidth(0), view.columnWidth(1), view.columnWidth(2)};
        for (int row = 0; row < 3; ++row) {
            model.appendRow({new QStandardItem(u"Quarterly Brand Refresh %1"_s.arg(row)), new QStandardItem(u"Featherstonehaugh %1"_s.arg(row)),
                             new QStandardItem(u"26 September 2026"_s)});
        }
        // The fit is not done while rows are being added, so the event loop has to run before the
        // widths mean anything.
        QTest::qWait(0);
        QApplication::processEvents();
        QHeaderView *header = view.horizontalHeader();
        int total = 0;
        for (int column = 0; column < 3; ++column) {
            const int width = view.columnWidth(column);
            total += width;
            const int title = std::max(header->minimumSectionSize(), header->sectionSizeHint(column));
            // QTableView makes this method protected, while its base class has it public, hence
            // the cast. It gives the width the cell values need, without the header.
            const int values = static_cast<QAbstractItemView &>(view).sizeHintForColumn(column);
            if (userResizedFirst) {
                // Only the stretched last column follows the view.
                if (column < 2)
                    QCOMPARE(width, before.at(column));
            } else if (viewWidth == 700) {
                QVERIFY2(width >= values, qPrintable(u"column %1: %2 < %3"_s.arg(column).arg(width).arg(values)));
            } else {
                QVERIFY(width >= title);
                // With too little room, the first two columns must still gain width. The last is
                // exempt, because stretching had already given it the space left over.
                QVERIFY2(width > before.at(column) || column == 2, qPrintable(u"column %1 did not widen"_s.arg(column)));
            }
        }
        QVERIFY(total <= view.viewport()->width());
        const std::optional<PersistentColumns> stored = PersistentColumnSet::read(m_defaults->objectForKey(key));
        QVERIFY(stored);
        // The widths after the second fit must be stored too, not just those from the fit to the
        // empty list.
        QCOMPARE(stored->first().width, double(view.columnWidth(0)));
        Gallery::grab(view, u"persistentcolumns-values-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void programFitFollowsTheNextLaunch_data()
    {
        QTest::addColumn<bool>("userResized");
        QTest::newRow("fitted by the program") << false;
        QTest::newRow("a width the user set") << true;
    }
    // Columns a first launch fitted to an empty list are fitted again to the rows of the
    // next launch; once the user set a width, the next launch keeps it.
    void programFitFollowsTheNextLaunch()
    {
        QFETCH(bool, userResized);
        // One call stands for one run of the program: the view is built, settles, is handed to the
        // callback and is destroyed on return, so only Defaults carries over. A QVERIFY that fails
        // inside leaves the lambda, not the whole test.
        const auto launch = [this](QStandardItemModel &model, const std::function<void(PersistentColumnsTableView &)> &meanwhile) {
            PersistentColumnsTableView view(nullptr, m_defaults.get());
            showFitted(view, model, 700);
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            QTest::qWait(0);
            QApplication::processEvents();
            meanwhile(view);
        };
        int userWidth = 0;
        QStandardItemModel empty(0, 3);
        launch(empty, [&](PersistentColumnsTableView &view) {
            // The flag records that the stored widths came from the program. The next launch needs
            // it to know that it may fit them again.
            QVERIFY(m_defaults->boolForKey(view.columns().fittedKey()));
            if (!userResized)
                return;
            QWidget *handles = view.horizontalHeader()->viewport();
            const QPoint edge(view.columnWidth(0) - 1, view.horizontalHeader()->height() / 2);
            QTest::mousePress(handles, Qt::LeftButton, {}, edge);
            QTest::mouseMove(handles, edge - QPoint(15, 0));
            QTest::mouseRelease(handles, Qt::LeftButton, {}, edge - QPoint(15, 0));
            userWidth = view.columnWidth(0);
            // A drag by the user removes the flag altogether instead of storing false, so a
            // missing entry means that the widths are to be kept.
            QVERIFY(!m_defaults->objectForKey(view.columns().fittedKey()).isValid());
        });
        QStandardItemModel rows(0, 3);
        for (int row = 0; row < 3; ++row) {
            rows.appendRow({new QStandardItem(u"Quarterly Brand Refresh %1"_s.arg(row)), new QStandardItem(u"Featherstonehaugh %1"_s.arg(row)),
                            new QStandardItem(u"26 September 2026"_s)});
        }
        // Here the rows are in the model before the view starts, so the second launch can fit to
        // values right away if the flag allows it.
        launch(rows, [&](PersistentColumnsTableView &view) {
            const int values = static_cast<QAbstractItemView &>(view).sizeHintForColumn(0);
            if (userResized)
                QCOMPARE(view.columnWidth(0), userWidth);
            else
                QVERIFY2(view.columnWidth(0) >= values, qPrintable(u"%1 < %2"_s.arg(view.columnWidth(0)).arg(values)));
        });
    }

    // The program showing a column of its own accord (the client column while several
    // clients' projects are listed) is no change of the user's: the columns, the shown one
    // first, are still fitted as longer rows arrive, and the fit is kept as the program's.
    void aColumnTheProgramShowsKeepsTheFit()
    {
        auto view = table();
        view->resize(900, 200);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::qWait(0);
        QApplication::processEvents();
        // This is the program's way to show a column, as opposed to toggleColumnVisible(), which
        // stands for the user's choice. Only the program's way may leave the fitted flag in place.
        view->columns().showColumnFirst(u"clientIdentifier"_s, 50);
        QCOMPARE(view->columns().indexOfTableColumnWithIdentifier(u"clientIdentifier"_s), 0);
        m_model.appendRow({new QStandardItem(u"Quarterly Brand Refresh Phase2 01"_s), new QStandardItem(u"Featherstonehaugh-Worthington"_s),
                           new QStandardItem(u"26 September 2026"_s), new QStandardItem(u"1,234,567.89"_s), new QStandardItem(u"1,234,567.89"_s)});
        QTest::qWait(0);
        QApplication::processEvents();
        for (const QString &identifier : {u"clientIdentifier"_s, u"projectName"_s}) {
            // The logical index is the model's column and does not move: the client column is
            // shown at position 0 but stays column 1. Widths and size hints are asked for by
            // logical index.
            const int logical = view->columns().persistentTableColumnWithIdentifier(identifier);
            const int values = static_cast<QAbstractItemView &>(*view).sizeHintForColumn(logical);
            QVERIFY2(view->columnWidth(logical) >= values, qPrintable(u"%1: %2 < %3"_s.arg(identifier).arg(view->columnWidth(logical)).arg(values)));
        }
        QVERIFY(m_defaults->boolForKey(view->columns().fittedKey()));
        // Takes out the third row, added to the shared model above, so that later tests find two
        // rows again.
        m_model.removeRows(2, 1);
    }

    void removedColumnsStayInTheSubmenu()
    {
        auto view = table();
        QMenu bar;
        QAction *item = bar.addAction(u"Columns"_s);
        view->columns().setMenuItemForSubmenu(item);
        QCOMPARE(item->menu(), view->columns().columnMenu());
        // The unknown identifier must not keep the known one from being removed.
        view->columns().removeTableColumns({u"projectDueDate"_s, u"noSuchColumn"_s});
        QCOMPARE(shownIdentifiers(view->columns().visibleColumns()), (QStringList{u"projectName"_s, u"projectTotal"_s}));
        // Removing only hides: the column keeps its logical index, and the menu still has five
        // entries, so the user can bring it back.
        QCOMPARE(view->columns().persistentTableColumnWithIdentifier(u"projectDueDate"_s), 2);
        QCOMPARE(view->columns().columnMenu()->actions().size(), 5);
    }

    void showingPutsTheColumnFirstAndSaves()
    {
        auto view = table();
        QVERIFY(view->columns().toggleColumnVisible(u"clientIdentifier"_s));
        QCOMPARE(view->columns().indexOfTableColumnWithIdentifier(u"clientIdentifier"_s), 0);
        // Read without waiting, so a toggle must store the new list before it returns.
        QCOMPARE(shownIdentifiers(*PersistentColumnSet::read(m_defaults->objectForKey(key))),
                 (QStringList{u"clientIdentifier"_s, u"projectName"_s, u"projectDueDate"_s, u"projectTotal"_s}));
        QVERIFY(view->columns().toggleColumnVisible(u"projectName"_s));
        QVERIFY(!view->columns().tableColumnIsVisible(u"projectName"_s));
        QCOMPARE(view->columns().persistentTableColumnWithIdentifier(u"projectBalance"_s), 3); // hidden, still defined
        // An identifier that the model does not have gives -1 and a warning. A hidden column also
        // gives -1 below, but there only its place among the shown columns is asked for.
        QTest::ignoreMessage(QtWarningMsg, "couldn't find table column with identifier projectRate");
        QCOMPARE(view->columns().persistentTableColumnWithIdentifier(u"projectRate"_s), -1);
        QCOMPARE(view->columns().indexOfTableColumnWithIdentifier(u"projectName"_s), -1);
        Gallery::grab(*view, u"persistentcolumns-toggled"_s);
    }

    void guardedColumnStaysHidden()
    {
        Refusing refusing;
        // In force until the end of the test. It is declared after the object it refers to and
        // before the view, so the view goes first and the hook is gone before the object.
        const ScopedHook<ColumnPermissions> installed(refusing);
        auto view = table();
        const QVariant before = m_defaults->objectForKey(key);
        QVERIFY(!view->columns().toggleColumnVisible(u"projectBalance"_s));
        QVERIFY(!view->columns().tableColumnIsVisible(u"projectBalance"_s));
        // A refused toggle must not touch the settings either, not even to write the same columns
        // again with new widths.
        QCOMPARE(m_defaults->objectForKey(key), before);
        // Hiding is always allowed.
        QVERIFY(view->columns().toggleColumnVisible(u"projectDueDate"_s));
    }

    void widthsAndOrderLastToTheNextRun()
    {
        int share = 0;
        {
            auto view = table();
            share = view->viewport()->width() / 3;
            QTest::qWait(0); // resizes count from the next turn of the event loop
            // moveSection() counts by shown position, where the total stands third after project
            // and due date, so 2 is right here. The resize in the next line counts by logical
            // index, where the total is 4.
            view->horizontalHeader()->moveSection(2, 0); // the total first: saved with the next resize
            view->horizontalHeader()->resizeSection(4, 77);
        }
        auto again = table();
        // The first view is gone, so order and widths can only come from the settings. The two
        // columns nobody resized keep a third of the viewport.
        QCOMPARE(again->columns().visibleColumns(),
                 (PersistentColumns{{u"projectTotal"_s, 77}, {u"projectName"_s, double(share)}, {u"projectDueDate"_s, double(share)}}));
    }

    void outlineKeepsItsFirstColumn()
    {
        // The stored list leaves out the first column, which in an outline carries the tree. The
        // keeper must put it back in front instead of trusting the list.
        m_defaults->setValue(key, PersistentColumnSet::write({{u"projectTotal"_s, 50}}));
        PersistentColumnsOutlineView outline(nullptr, m_defaults.get());
        outline.setModel(&m_model);
        outline.columns().setAutosaveName(u"SavedProjectsTableView"_s);
        outline.columns().start();
        QCOMPARE(shownIdentifiers(outline.columns().visibleColumns()), (QStringList{u"projectName"_s, u"projectTotal"_s}));
        // One entry fewer than the five columns, as the first column cannot be hidden and is not
        // offered. Toggling it fails for the same reason.
        QCOMPARE(outline.columns().columnMenu()->actions().size(), 4);
        QVERIFY(!outline.columns().toggleColumnVisible(u"projectName"_s));
        QVERIFY(outline.columns().toggleColumnVisible(u"projectDueDate"_s));
        // In an outline a newly shown column goes second, not first, since the tree column keeps
        // its place.
        QCOMPARE(shownIdentifiers(outline.columns().visibleColumns()), (QStringList{u"projectName"_s, u"projectDueDate"_s, u"projectTotal"_s}));
    }

    // The outline's own first column is fitted too, indentation and all: the dates it
    // carries show whole once longer ones arrive.
    void outlineFitsItsFirstColumn()
    {
        QStandardItemModel model(0, 3);
        PersistentColumnsOutlineView outline(nullptr, m_defaults.get());
        for (int column = 0; column < 3; ++column) {
            model.setHeaderData(column, Qt::Horizontal, titles.at(column));
            model.setHeaderData(column, Qt::Horizontal, identifiers.at(column), PersistentColumnsKeeper::ColumnIdentifierRole);
        }
        outline.setModel(&model);
        outline.columns().setAutosaveName(u"SavedProjectsTableView"_s);
        // Starts the first column too narrow for a date, so it can pass the check below only if it
        // was really widened.
        outline.header()->resizeSection(0, 40);
        outline.resize(700, 200);
        outline.show();
        outline.columns().start();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        QTest::qWait(0);
        for (int row = 0; row < 3; ++row)
            model.appendRow({new QStandardItem(u"26 September 2026"_s), new QStandardItem(u"Site survey %1"_s.arg(row)), new QStandardItem(u"Ann"_s)});
        QTest::qWait(0);
        QApplication::processEvents();
        // The cast is needed here too, because QTreeView also makes this method protected.
        const int values = static_cast<QAbstractItemView &>(outline).sizeHintForColumn(0);
        QVERIFY2(outline.columnWidth(0) >= values, qPrintable(u"%1 < %2"_s.arg(outline.columnWidth(0)).arg(values)));
        int total = 0;
        for (int column = 0; column < 3; ++column)
            total += outline.columnWidth(column);
        QVERIFY(total <= outline.viewport()->width());
        Gallery::grab(outline, u"persistentcolumns-outline-first-column"_s);
    }

    void clientSelectionColors_data()
    {
        QTest::addColumn<QColor>("selection");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        // The top is paler and brighter than the selection: saturation falls from 0.8 to 0.68 and
        // value rises from 0.6 to 0.9. The bottom is stronger and slightly darker, with a value of
        // 0.555.
        QTest::newRow("blue") << QColor::fromHsvF(0.6f, 0.8f, 0.6f) << true << QColor::fromHsvF(0.6f, 0.68f, 0.9f) << QColor::fromHsvF(0.6f, 0.92f, 0.555f);
        // Near the ends of the scale the results stop at the limit. The same rise of 0.3 would
        // take the value from 0.9 to 1.2, so it stays at 1.0, and the low saturation ends at 0.
        QTest::newRow("limits") << QColor::fromHsvF(0.3f, 0.03f, 0.9f) << true << QColor::fromHsvF(0.3f, 0.0f, 1.0f) << QColor::fromHsvF(0.3f, 0.0f, 0.855f);
        // The expected greys are made from the finished blue gradient of the first row, not from
        // the selection colour, so turning grey is the last step.
        QTest::newRow("inactive turns grey") << QColor::fromHsvF(0.6f, 0.8f, 0.6f) << false
                                             << QColor(qGray(QColor::fromHsvF(0.6f, 0.68f, 0.9f).rgb()), qGray(QColor::fromHsvF(0.6f, 0.68f, 0.9f).rgb()),
                                                       qGray(QColor::fromHsvF(0.6f, 0.68f, 0.9f).rgb()))
                                             << QColor(qGray(QColor::fromHsvF(0.6f, 0.92f, 0.555f).rgb()), qGray(QColor::fromHsvF(0.6f, 0.92f, 0.555f).rgb()),
                                                       qGray(QColor::fromHsvF(0.6f, 0.92f, 0.555f).rgb()));
    }
    void clientSelectionColors()
    {
        QFETCH(QColor, selection);
        QFETCH(bool, active);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        const ClientsTableView::SelectionColors colors = ClientsTableView::selectionColors(selection, active);
        // Compared as 8-bit RGB, since QColor's own comparison also looks at the colour model and
        // finer digits and could tell apart colours that look the same.
        QCOMPARE(colors.top.rgb(), top.rgb());
        QCOMPARE(colors.bottom.rgb(), bottom.rgb());
    }

    void clientTableKeepsItsWidth()
    {
        QStandardItemModel clients(0, 3);
        const QStringList ids = {u"displayClientName"_s, u"displayBalance"_s, u"displayNumberOverdueInvoices"_s};
        for (int column = 0; column < 3; ++column) {
            clients.setHeaderData(column, Qt::Horizontal, ids.at(column), PersistentColumnsKeeper::ColumnIdentifierRole);
            clients.setHeaderData(column, Qt::Horizontal, ids.at(column));
        }
        // This table stores under its name alone, without the prefix of the project key, so init()
        // does not clear it.
        m_defaults->removeObjectForKey(u"ClientsSavedTableView"_s);
        ClientsTableView table(nullptr, m_defaults.get());
        table.setModel(&clients);
        table.resize(320, 200);
        table.show();
        table.columns().start();
        QCOMPARE(shownIdentifiers(table.columns().visibleColumns()), QStringList{u"displayClientName"_s});
        QVERIFY(m_defaults->hasStoredValue(u"ClientsSavedTableView"_s));
        Gallery::grab(table, u"clientstable-empty"_s);
        // Showing a further column must take its width from those already there. The header's
        // total length stays the same, so the list does not grow beyond its view.
        const int before = table.horizontalHeader()->length();
        QVERIFY(table.columns().toggleColumnVisible(u"displayBalance"_s));
        QCOMPARE(table.horizontalHeader()->length(), before);
        clients.appendRow({new QStandardItem(u"Acme"_s), new QStandardItem(u"100.00"_s), new QStandardItem(u"1"_s)});
        clients.appendRow({new QStandardItem(u"Baker"_s), new QStandardItem(u"0.00"_s), new QStandardItem(u"0"_s)});
        table.selectRow(0);
        Gallery::grab(table, u"clientstable-selected"_s);
    }

    void deleteGoesToTheKeyDownTarget_data()
    {
        QTest::addColumn<bool>("handlesRemove");
        QTest::addColumn<QStringList>("calls");
        // When remove() reports that it did the work, the view stops there. When it returns false,
        // the view calls removeByTableViewKeyDown() next, and the recorded order proves it.
        QTest::newRow("remove") << true << QStringList{u"remove"_s};
        QTest::newRow("falls back") << false << QStringList{u"remove"_s, u"removeByTableViewKeyDown"_s};
    }
    void deleteGoesToTheKeyDownTarget()
    {
        QFETCH(bool, handlesRemove);
        QFETCH(QStringList, calls);
        // Declared before the view, so it outlives the plain pointer that the view is given.
        Target target;
        target.handlesRemove = handlesRemove;
        auto view = table();
        view->setKeyDownTarget(&target);
        QTest::keyClick(view.get(), Qt::Key_Backspace);
        QCOMPARE(target.calls, calls);
    }
};

QTEST_MAIN(TestPersistentColumns)
#include "tst_persistentcolumns.moc"
