#include "foundation/widgets/WindowMetrics.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

class TestWindowMetrics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolbarHeightCountsVisibleTopToolBars()
    {
        QMainWindow window;
        window.setCentralWidget(new QWidget);
        window.resize(400, 300);
        QToolBar *top = window.addToolBar(u"Main"_s);
        top->addAction(u"One"_s);
        auto *left = new QToolBar(u"Side"_s);
        left->addAction(u"Two"_s);
        window.addToolBar(Qt::LeftToolBarArea, left);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(WindowMetrics::toolbarHeight(window), top->height());
        top->hide();
        QCOMPARE(WindowMetrics::toolbarHeight(window), 0);
        QWidget plain;
        QCOMPARE(WindowMetrics::toolbarHeight(plain), 0);
        QVERIFY(WindowMetrics::titleBarHeight(window) >= 0);
    }

    void iconGoesTopRight()
    {
        QPixmap image(16, 16);
        image.fill(Qt::red);

        QMainWindow main;
        main.menuBar()->addMenu(u"File"_s);
        QLabel *corner = WindowMetrics::addIconToTitleBar(main, image);
        QCOMPARE(main.menuBar()->cornerWidget(Qt::TopRightCorner), corner);
        QVERIFY(!main.windowIcon().isNull());

        QWidget window;
        window.resize(300, 200);
        QLabel *label = WindowMetrics::addIconToTitleBar(window, image);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->parentWidget(), &window);
        QCOMPARE(label->geometry().right(), 300 - 8 - 1);
        window.resize(500, 200);
        QCOMPARE(label->geometry().right(), 500 - 8 - 1); // stays fixed to the right edge
    }
};

QTEST_MAIN(TestWindowMetrics)
#include "tst_windowmetrics.moc"
