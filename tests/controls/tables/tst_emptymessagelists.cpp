#include "Gallery.h"
#include "controls/lists/BillingTableView.h"
#include "controls/lists/FileCabinetOutlineView.h"
#include "controls/tables/EmptyMessage.h"
#include "controls/windows/PopupPointLocator.h"

#include <QHeaderView>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Folders A (A1 (A1x), A2) and B (B1); each item's unique value is its name.
class Cabinet : public QStandardItemModel
{
public:
    // Each appendRow() passes ownership to the parent item or the model. A ends up as top-level
    // row 0 and B as row 1, which the tests below use as fixed positions.
    Cabinet()
    {
        auto *a = new QStandardItem(u"A"_s);
        auto *a1 = new QStandardItem(u"A1"_s);
        a1->appendRow(new QStandardItem(u"A1x"_s));
        a->appendRow(a1);
        a->appendRow(new QStandardItem(u"A2"_s));
        auto *b = new QStandardItem(u"B"_s);
        b->appendRow(new QStandardItem(u"B1"_s));
        appendRow(a);
        appendRow(b);
    }
};

class RecordingCabinet : public FileCabinetDataSource
{
public:
    // The display text is the saved value, so two folders with the same name have the same value
    // and a restore opens both if both can be seen.
    QVariant uniqueValueForObservedObject(const QModelIndex &item) const override { return item.data(); }
    void addNewFile() override { calls << u"addNewFile"_s; }
    void deleteFile() override { calls << u"deleteFile"_s; }
    void showPopUpInspectorAtPoint(const QPoint &) override { calls << u"showPopUpInspector"_s; }
    QStringList calls;
};

class RecordingBilling : public BillingTableDelegate
{
public:
    void closePopupInspector() override { calls << u"closePopupInspector"_s; }
    void showPopUpInspectorAtPoint(const QPoint &point) override
    {
        calls << u"showPopUpInspector"_s;
        shownAt = point;
    }
    // Only the first row gets a colour of its own; nullopt for the others means the delegate has
    // no wish.
    std::optional<QColor> backgroundColorForRow(int row) const override { return row == 0 ? std::optional<QColor>(QColor(255, 200, 200)) : std::nullopt; }
    QStringList calls;
    QPoint shownAt;
};

// The caller owns the model, since a view does not take over the model it is given. Row 2, for
// example, reads "Invoice 2" and "200.00"; with 0 rows the two columns remain.
QStandardItemModel *invoices(int rows)
{
    auto *model = new QStandardItemModel(rows, 2);
    for (int row = 0; row < rows; ++row) {
        model->setItem(row, 0, new QStandardItem(u"Invoice %1"_s.arg(row)));
        model->setItem(row, 1, new QStandardItem(u"%1.00"_s.arg(row * 100)));
    }
    return model;
}

} // namespace

class TestEmptyMessageLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are taken in the order given, and each one opens only rows that can be seen at that
    // moment. The expected lists are in row order from the top, whatever the order of the values.
    void restoringExpansion_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("expanded");
        QTest::newRow("outer first reveals the inner folder") << QStringList{u"A"_s, u"A1"_s} << QStringList{u"A"_s, u"A1"_s};
        QTest::newRow("inner first stays closed") << QStringList{u"A1"_s, u"A"_s} << QStringList{u"A"_s};
        QTest::newRow("unknown values are skipped") << QStringList{u"Z"_s, u"B"_s} << QStringList{u"B"_s};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
        // The first A1 finds nothing because A is closed. A then opens and reveals A1, so the
        // second A1 succeeds.
        QTest::newRow("a later repeat opens what an earlier value revealed") << QStringList{u"A1"_s, u"A"_s, u"A1"_s} << QStringList{u"A"_s, u"A1"_s};
        QTest::newRow("a name inside a closed folder stays unseen") << QStringList{u"B"_s, u"A"_s, u"A1x"_s} << QStringList{u"A"_s, u"B"_s};
    }
    void restoringExpansion()
    {
        QFETCH(QStringList, values);
        QFETCH(QStringList, expanded);
        Cabinet model;
        RecordingCabinet cabinet;
        FileCabinetOutlineView outline;
        outline.setModel(&model);
        outline.setDataSource(&cabinet);
        // The result is true even when values match nothing or the list is empty; it says that a
        // restore was possible, not that a folder opened.
        QVERIFY(outline.restoreExpandedStateWithArray(QVariant(values).toList()));
        QCOMPARE(outline.expandedState(), std::optional(QVariant(expanded).toList()));
    }

    // Random folder trees and lists of values, some repeated, some unknown: the restore
    // expands exactly what walking the shown rows once per value would.
    void restoringExpansionMatchesWalkingOncePerValue_data()
    {
        // Fixed seeds make each tree and list the same on every run, so a failing row can be
        // repeated.
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 7u, 42u, 1234u, 99991u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void restoringExpansionMatchesWalkingOncePerValue()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QStandardItemModel model;
        // The list starts with the invisible root. Each new item goes under a random earlier one
        // and then becomes a possible parent itself, which gives folders nested to varying depths.
        QList<QStandardItem *> folders{model.invisibleRootItem()};
        for (int i = 0; i < 300; ++i) {
            // Few distinct names, so that names repeat across folders.
            auto *item = new QStandardItem(u"F%1"_s.arg(random.bounded(40)));
            folders.at(random.bounded(int(folders.size())))->appendRow(item);
            folders.append(item);
        }
        // Names run from F0 to F39 but values up to F44, so some values may match nothing. With 60
        // values from 45 names, at least 15 are repeats.
        QVariantList values;
        for (int i = 0; i < 60; ++i)
            values.append(u"F%1"_s.arg(random.bounded(45)));

        RecordingCabinet cabinet;
        FileCabinetOutlineView walked;
        walked.setModel(&model);
        walked.setDataSource(&cabinet);
        for (const QVariant &value : values) {
            // Counted again after each expansion, which reveals children.
            for (QModelIndex row = model.index(0, 0); row.isValid(); row = walked.indexBelow(row)) {
                // indexBelow() is asked after this expansion, so the walk goes straight into the
                // children just revealed. A folder F3 inside another F3 therefore opens in the
                // same pass.
                if (row.data() == value)
                    walked.expand(row);
            }
        }
        FileCabinetOutlineView restored;
        restored.setModel(&model);
        restored.setDataSource(&cabinet);
        QVERIFY(restored.restoreExpandedStateWithArray(values));
        int expanded = 0;
        // The first entry is the invisible root, which has no valid index, so it is left out.
        for (QStandardItem *folder : std::as_const(folders).mid(1)) {
            QCOMPARE(restored.isExpanded(folder->index()), walked.isExpanded(folder->index()));
            expanded += walked.isExpanded(folder->index());
        }
        // Two trees with everything closed would also agree, so at least one open folder is
        // required for the comparison to mean something.
        QVERIFY(expanded > 0);
    }

    // Without a data source there are no unique values to save or look up. The state is then
    // nullopt rather than an empty list, which would mean that all folders are closed.
    void expansionNeedsADataSource()
    {
        Cabinet model;
        FileCabinetOutlineView outline;
        outline.setModel(&model);
        QCOMPARE(outline.expandedState(), std::nullopt);
        QVERIFY(!outline.restoreExpandedStateWithArray({u"A"_s}));
        QVERIFY(!outline.isExpanded(model.index(0, 0)));
    }

    void fileCabinetGestures()
    {
        Cabinet model;
        RecordingCabinet cabinet;
        FileCabinetOutlineView outline;
        outline.setModel(&model);
        outline.setDataSource(&cabinet);
        outline.resize(200, 200);
        outline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        // With both folders closed, two rows fill only the top of the 200-pixel view, so this
        // double-click lands on empty space and asks for a new file.
        QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, QPoint(50, 180));
        QCOMPARE(cabinet.calls, QStringList{u"addNewFile"_s});
        QTest::keyClick(&outline, Qt::Key_Backspace);
        QCOMPARE(cabinet.calls.size(), 1); // nothing selected
        // Making B current also selects it, which gives the later Backspace something to delete.
        outline.setCurrentIndex(model.index(1, 0));
        const QPoint onB = outline.visualRect(model.index(1, 0)).center();
        // With Alt held, a double-click on a row must not open the inspector, so the number of
        // calls stays at one.
        QTest::mouseDClick(outline.viewport(), Qt::LeftButton, Qt::AltModifier, onB);
        QCOMPARE(cabinet.calls.size(), 1);
        QTest::mouseDClick(outline.viewport(), Qt::LeftButton, {}, onB);
        QTest::keyClick(&outline, Qt::Key_Backspace);
        QCOMPARE(cabinet.calls, (QStringList{u"addNewFile"_s, u"showPopUpInspector"_s, u"deleteFile"_s}));
    }

    void emptyMessageBox()
    {
        // The box is empty when the area is too small for the text, and also when there is no
        // text. Otherwise it is centred, so an area of 400 by 300 gives the centre (200, 150).
        QVERIFY(EmptyMessage::boxForMessage(QRectF(0, 0, 10, 10), u"No Invoices"_s).isEmpty());
        QVERIFY(EmptyMessage::boxForMessage(QRectF(0, 0, 400, 300), QString()).isEmpty());
        const QRectF box = EmptyMessage::boxForMessage(QRectF(0, 0, 400, 300), u"No Invoices"_s);
        QVERIFY(!box.isEmpty());
        QCOMPARE(box.center(), QPointF(200, 150));

        BillingTableView table;
        std::unique_ptr<QStandardItemModel> none(invoices(0));
        table.setModel(none.get());
        table.setEmptyMessage(u"No Invoices"_s);
        table.resize(300, 160);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        Gallery::grab(table, u"billingtable-empty"_s);
    }

    void billingRows()
    {
        std::unique_ptr<QStandardItemModel> model(invoices(3));
        RecordingBilling billing;
        BillingTableView table;
        table.setModel(model.get());
        table.setBillingDelegate(&billing);
        table.setEmptyMessage(u"No Invoices"_s);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.resize(300, 160);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // In viewport coordinates, halfway down the first row and 40 pixels into the amount
        // column. The colours are compared exactly, so the point has to miss the text.
        const QPoint firstRow(table.columnViewportPosition(1) + 40, table.rowViewportPosition(0) + table.rowHeight(0) / 2);
        QImage image = table.viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(firstRow), QColor(255, 200, 200));
        Gallery::grab(table, u"billingtable-rows"_s);

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, firstRow);
        image = table.viewport()->grab().toImage();
        QVERIFY(image.pixelColor(firstRow) != QColor(255, 200, 200)); // the selection, not the pane's colour
        QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, firstRow);
        // The clicks may also record calls that close the inspector, so only the openings are
        // counted, and the last call is checked separately.
        QCOMPARE(billing.calls.count(u"showPopUpInspector"_s), 1);
        QCOMPARE(billing.calls.last(), u"showPopUpInspector"_s); // not closed again by the same double-click
        // The delegate is given the point in the table's own coordinates. They differ from the
        // viewport's by the headers and the frame.
        QCOMPARE(billing.shownAt, table.viewport()->mapTo(&table, firstRow));
        Gallery::grab(table, u"billingtable-selected"_s);
    }

    void popupPointIsTheCellCentre()
    {
        std::unique_ptr<QStandardItemModel> model(invoices(3));
        QWidget window;
        auto *table = new QTableView(&window);
        table->setModel(model.get());
        // The table is moved away from the window's corner so that a point given in the table's or
        // the viewport's coordinates would not pass for one in the window's.
        table->move(20, 30);
        table->resize(300, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect cell = table->visualRect(model->index(0, 1));
        // The function takes the column before the row, the reverse of the model's index(), so
        // column 1 and row 0 mean the cell at index(0, 1).
        QCOMPARE(popupPointForColumn(*table, 1, 0),
                 table->viewport()->mapTo(&window, QPoint(cell.x() + table->columnWidth(1) / 2, cell.y() + table->rowHeight(0) / 2)));
    }
};

QTEST_MAIN(TestEmptyMessageLists)
#include "tst_emptymessagelists.moc"
