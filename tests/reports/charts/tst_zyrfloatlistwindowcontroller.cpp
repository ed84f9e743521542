/*
 * Exercises the controller of a floating list window: how its rows are sorted and formatted, the
 * panel's window flags and translucency, the fade that hides it and the animation that shows it.
 * Each test builds its own controller; where rows matter, they go in through setItems() and are
 * read back through model(). The window is created on first use, so isWindowLoaded() has to be
 * asked before window() is called. Fade and growth run on the event loop, hence the polling macros
 * for their end states.
 */
#include "reports/charts/GraphTransactionsModel.h"
#include "reports/charts/ZYRFloatListWindowController.h"
#include "reports/charts/ZYRItemsWindow.h"
#include "tests/reports/ChartTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAbstractItemModelTester>
#include <QTest>
#include <QTreeView>

using namespace ChartTest;
using namespace Qt::StringLiterals;

class TestFloatListWindowController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected amounts carry an English thousands comma and decimal point: the text 1234.5
    // must come out as 1,234.50 whatever locale the machine has.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Rows by date, undated ones first in their own order; nothing empties the list.
    void rowsByDate_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("amounts");
        QTest::newRow("sorted") << QVariantList{lineItem(QDate(2026, 5, 1), u"May"_s, u"1"_s), lineItem(QDate(2026, 1, 1), u"January"_s, u"1234.5"_s),
                                                lineItem(QDate(2026, 3, 1), u"March"_s, u"-3"_s)}
                                << QStringList{u"January"_s, u"March"_s, u"May"_s} << QStringList{u"1,234.50"_s, u"-3.00"_s, u"1.00"_s};
        // An amount that is no number, such as 5 h, is shown as given, and an item without an
        // amount gives an empty cell instead of 0.00.
        QTest::newRow("undated first, kept in order") << QVariantList{lineItem(QDate(2026, 2, 1), u"Dated"_s, u"2"_s),
                                                                      QVariantMap{{u"name"_s, u"First"_s}, {u"amount"_s, u"5 h"_s}},
                                                                      QVariantMap{{u"name"_s, u"Second"_s}}}
                                                      << QStringList{u"First"_s, u"Second"_s, u"Dated"_s} << QStringList{u"5 h"_s, QString(), u"2.00"_s};
        QTest::newRow("nothing") << QVariantList{} << QStringList{} << QStringList{};
    }
    void rowsByDate()
    {
        QFETCH(QVariantList, items);
        QFETCH(QStringList, names);
        QFETCH(QStringList, amounts);
        ZYRFloatListWindowController controller;
        // Watches the model's signals through both setItems() calls and reports a breach as a test
        // failure. Declared after the controller, so it goes before the model does.
        QAbstractItemModelTester tester(controller.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // An earlier list gives the second call something to replace; without it the empty row
        // would pass on a model that was never filled.
        controller.setItems({lineItem(QDate(2020, 1, 1), u"Old"_s, u"1"_s)});
        controller.setItems(items);
        QAbstractItemModel *model = controller.model();
        QCOMPARE(model->rowCount(), names.size());
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(model->index(row, GraphTransactionsModel::NameColumn).data().toString(), names[row]);
            QCOMPARE(model->index(row, GraphTransactionsModel::AmountColumn).data().toString(), amounts[row]);
        }
        QCOMPARE(controller.items().size(), items.size());
    }

    // A floating panel that never takes the focus, translucent, without frame or shadow.
    void panelNeverTakesTheFocus()
    {
        ZYRFloatListWindowController controller;
        QVERIFY(!controller.isWindowLoaded());
        ZYRItemsWindow *panel = controller.window();
        QVERIFY(controller.isWindowLoaded());
        QVERIFY(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->windowFlags().testFlag(Qt::Tool));
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        controller.setItems({lineItem(QDate(2026, 1, 5), u"Sketches"_s, u"120.50"_s), lineItem(QDate(2026, 1, 9), u"Review"_s, u"40"_s)});
        panel->resize(420, 240);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        // The pixel read below lies three in from the bottom right corner, away from the rows.
        // Alpha 153 of 255 is 60 percent.
        const LightAndDark grabs = grabLightAndDark(*panel, u"transactions-panel"_s);
        // The panel's translucent grey, not an opaque ground.
        QCOMPARE(qAlpha(grabs.light.pixel(grabs.light.width() - 3, grabs.light.height() - 3)), 153);
        QVERIFY(QApplication::focusWidget() == nullptr || !panel->isAncestorOf(QApplication::focusWidget()));
    }

    void fadeAway_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true << true;
        QTest::newRow("hidden") << true << false;
        QTest::newRow("not loaded") << false << false;
    }
    void fadeAway()
    {
        QFETCH(bool, loaded);
        QFETCH(bool, shown);
        ZYRFloatListWindowController controller;
        if (loaded)
            controller.window();
        if (shown)
            controller.window()->show();
        controller.fadeAwayWindow();
        // Nothing visible means nothing to fade. The wait gives a wrongly started fade time to
        // show itself, and the loaded check proves that fading does not create the window. The
        // return keeps the later window() calls from loading it.
        if (!shown) {
            QTest::qWait(120);
            QVERIFY(!controller.isFading());
            QCOMPARE(controller.isWindowLoaded(), loaded);
            return;
        }
        QTRY_VERIFY(controller.isFading());
        QVERIFY(controller.window()->windowOpacity() < 1.0);
        // A second fade starts nothing more.
        controller.fadeAwayWindow();
        // The fade ends by hiding the window and putting the opacity back to 1, since a window
        // left at zero would be invisible when next shown.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.window()->isVisible(), 2000);
        QVERIFY(!controller.isFading());
        QCOMPARE(controller.window()->windowOpacity(), 1.0);
    }

    // The panel starts 200 points narrower and lower under the same top left corner.
    void growsIntoPlace()
    {
        ZYRFloatListWindowController controller;
        controller.window()->resize(500, 400);
        controller.showWindowByAnimatingFromPoint(QPoint(40, 60));
        // Compared before the event loop runs again, so this is the animation's first frame: 500
        // by 400 less 200 each way is 300 by 200.
        QCOMPARE(controller.window()->geometry(), QRect(40, 60, 300, 200));
        QVERIFY(controller.window()->isVisible());
        QTRY_COMPARE(controller.window()->geometry(), QRect(40, 60, 500, 400));
    }
};

QTEST_MAIN(TestFloatListWindowController)
#include "tst_zyrfloatlistwindowcontroller.moc"
