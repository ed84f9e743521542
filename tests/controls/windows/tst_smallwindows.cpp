/*
 * Checks a group of small windows and views, one behaviour per case: dragging, key forwarding,
 * closing, a window that opens once, a reflected image and a grid of selectable items. Pure
 * geometry goes through static functions fed with data rows, while the rest uses real widgets and
 * synthetic mouse and key input. The undo stack, the clipboard and the GettingStarted instance are
 * shared between cases. init() therefore resets the stack, and the cases using the other two set
 * them up themselves.
 */
#include "BeepCounter.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/views/GradientCollectionView.h"
#include "controls/views/IconViewBox.h"
#include "controls/views/SelectionCollectionViewItem.h"
#include "controls/views/ZYRMReflectedImageView.h"
#include "controls/windows/AWWindow.h"
#include "controls/windows/BorderlessWindow.h"
#include "controls/windows/GettingStarted.h"
#include "controls/windows/InterfaceFiles.h"
#include "controls/windows/TransparentWindow.h"
#include "controls/windows/ZYRParentWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A new QImage has undefined pixels until it is filled. With a single colour, one pixel is enough
// to tell later which image a view holds.
QImage filled(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Counts the mouse presses that reach a widget.
class PressRecorder : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a press and 0 for other events. Returning false lets the event
        // go on to the widget.
        count += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

// Delivers the event at once, so its effect can be checked on return. The global position is
// worked out from where the widget is now, which matters once a drag has moved it. A move names no
// button of its own; the held ones are in buttons.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
} // namespace

class TestSmallWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services.beeps = 0;
        // Keeps undo steps of an earlier case from being the ones that undo() and undoText()
        // reach.
        resetSharedUndoStack();
    }

    void transparentWindowDragStopsBelowTheTop_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("initial");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("menuBar");
        QTest::addColumn<QPoint>("origin");
        // The origin is pointer minus initial: 500 - 20 = 480 and 400 - 10 = 390.
        QTest::newRow("free move") << QPoint(500, 400) << QPoint(20, 10) << QRect(0, 0, 1920, 1080) << 25 << QPoint(480, 390);
        QTest::newRow("just below the bar") << QPoint(500, 35) << QPoint(20, 10) << QRect(0, 0, 1920, 1080) << 25 << QPoint(480, 25);
        // 12 - 10 = 2 lies above the lowest allowed top, screen top plus menu bar = 25, so y
        // becomes 25 while x is left alone.
        QTest::newRow("dragged above the bar") << QPoint(500, 12) << QPoint(20, 10) << QRect(0, 0, 1920, 1080) << 25 << QPoint(480, 25);
        QTest::newRow("second screen") << QPoint(2500, 0) << QPoint(0, 5) << QRect(1920, -200, 1280, 1024) << 0 << QPoint(2500, -5);
        // The limit follows the screen's own top: -300 - 5 = -305 is raised to -200 + 30 = -170.
        // In the row before, -5 is already below the limit of -200 and stays.
        QTest::newRow("above the second screen") << QPoint(2500, -300) << QPoint(0, 5) << QRect(1920, -200, 1280, 1024) << 30 << QPoint(2500, -170);
    }
    void transparentWindowDragStopsBelowTheTop()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, initial);
        QFETCH(QRect, screen);
        QFETCH(int, menuBar);
        QFETCH(QPoint, origin);
        QCOMPARE(TransparentWindow::draggedOrigin(pointer, initial, screen, menuBar), origin);
    }

    void transparentWindowFollowsTheDrag()
    {
        TransparentWindow window;
        window.setGeometry(100, 100, 120, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Read only after the window is exposed, since the window system may place it elsewhere
        // than asked.
        const QPoint origin = window.frameGeometry().topLeft();
        sendMouse(&window, QEvent::MouseButtonPress, QPoint(30, 20), Qt::LeftButton);
        // The grab point is measured from the frame's corner, not the content's, so the offset
        // between the two is added.
        QCOMPARE(window.initialLocation(), QPoint(30, 20) + window.mapToGlobal(QPoint()) - origin);
        sendMouse(&window, QEvent::MouseMove, QPoint(80, 60), Qt::LeftButton);
        // Grabbed at (30, 20) and moved to (80, 60), the window shifts by the difference, (50,
        // 40).
        QCOMPARE(window.frameGeometry().topLeft(), origin + QPoint(50, 40));
        // Far above the screen: the top edge stays on the screen.
        sendMouse(&window, QEvent::MouseMove, QPoint(30, -2000), Qt::LeftButton);
        QCOMPARE(window.frameGeometry().top(), window.screen()->availableGeometry().top());
    }

    void parentWindowHandsKeysToItsFirstChild()
    {
        ZYRParentWindow parent;
        auto *field = new QLineEdit(&parent);
        field->setFocus();
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QCOMPARE(parent.firstResponder(), field);

        // Has no QWidget parent, so it is tied to the parent window only by addChildWindow() and
        // the test deletes it itself.
        auto *popUp = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto *popUpField = new QLineEdit(popUp);
        popUpField->setFocus();
        parent.addChildWindow(popUp);
        QCOMPARE(parent.firstResponder(), popUpField);
        // The keys are sent to the parent's own field, yet must land in the pop-up's field while a
        // child window is attached.
        QTest::keyClicks(field, u"ab"_s);
        QCOMPARE(popUpField->text(), u"ab"_s);
        QCOMPARE(field->text(), QString());
        PressRecorder presses;
        popUp->installEventFilter(&presses);
        // The click is aimed at the parent's field too; the recorder on the pop-up shows that the
        // press was handed over.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(presses.count, 1);

        // Deleting the pop-up must also take it off the child list, after which keys reach the
        // parent's field again.
        delete popUp;
        QVERIFY(parent.childWindows().isEmpty());
        QTest::keyClicks(field, u"cd"_s);
        QCOMPARE(field->text(), u"cd"_s);
        QCOMPARE(parent.firstResponder(), field);
    }

    void childWindowLooksActiveWithItsParent()
    {
        QWidget parent;
        parent.show();
        parent.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&parent));
        AWWindow child(&parent);
        // The child is never shown or activated itself, so its key state can only come from the
        // active parent.
        QVERIFY(child.isKeyWindow());
        AWWindow alone;
        QVERIFY(!alone.isKeyWindow());
    }

    void borderlessWindowGoesWhenClosed()
    {
        // Made on the heap because closing the window destroys it; the QPointer turns null when
        // that happens.
        QPointer<BorderlessWindow> panel = new BorderlessWindow;
        panel->show();
        panel->close();
        // Waits with the event loop running, as the deletion need not have happened when close()
        // returns.
        QTRY_VERIFY(panel.isNull());
    }

    void gettingStartedOpensOnce()
    {
        GettingStarted::resetSharedInstance();
        GettingStarted &starter = GettingStarted::sharedInstance();
        QVERIFY(!starter.isWindowOpen());
        starter.openWindow();
        QVERIFY(starter.isWindowOpen());
        QWidget *window = starter.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->focusWidget(), nullptr);
        window->hide();
        // Opening again after a hide must show the same window, not build a second one.
        starter.openWindow();
        QCOMPARE(starter.window(), window);
        QVERIFY(window->isVisible());
        GettingStarted::resetSharedInstance();
    }

    void gettingStartedWithoutInterfaceOnlyBeeps()
    {
        QVERIFY(InterfaceFiles::hasInterface(u"GettingStarted"_s));
        InterfaceFiles::unregisterInterface(u"GettingStarted"_s);
        // The reset comes after the interface is removed, so that the next instance has to load
        // without it.
        GettingStarted::resetSharedInstance();
        QTest::ignoreMessage(QtWarningMsg, "Failed to load GettingStarted.nib");
        GettingStarted::sharedInstance().openWindow();
        QCOMPARE(m_services.beeps, 1);
        QVERIFY(!GettingStarted::sharedInstance().isWindowOpen());
        QCOMPARE(GettingStarted::sharedInstance().window(), nullptr);
        InterfaceFiles::registerInterface(u"GettingStarted"_s, GettingStarted::buildInterface);
        // Drops the instance that failed to load, so later users start with the interface
        // registered again.
        GettingStarted::resetSharedInstance();
    }

    void reflectedImageShowsItsReflection_data()
    {
        QTest::addColumn<QSize>("set");
        QTest::addColumn<QSize>("shown");
        // The reflection adds 30 percent to the height: 50 becomes 65. For the square image 40
        // becomes 52, which is more than the width, so the width grows to 52 as well.
        QTest::newRow("wide") << QSize(100, 50) << QSize(100, 65);
        // Higher than wide once reflected: made square.
        QTest::newRow("square") << QSize(40, 40) << QSize(52, 52);
    }
    void reflectedImageShowsItsReflection()
    {
        QFETCH(QSize, set);
        QFETCH(QSize, shown);
        ZYRMReflectedImageView view;
        view.setImage(filled(set.width(), set.height(), Qt::blue));
        QCOMPARE(view.image().size(), shown);
        QCOMPARE(view.originalImage().size(), set);
        QCOMPARE(view.reflectionImage(), view.image());
        // Drawing again keeps the reflection instead of reflecting the reflection.
        view.resize(200, 200);
        // grab() renders the view and so forces a paint, the step that could reflect a second
        // time.
        view.grab();
        QCOMPARE(view.image().size(), shown);
    }

    void reflectedImageCopyPasteAndUndo()
    {
        ZYRMReflectedImageView view;
        const QImage blue = filled(30, 20, Qt::blue);
        view.setImage(blue);
        view.copy();
        // The clipboard gets the image without its reflection, so the height is 20 and not 26.
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(30, 20));

        QGuiApplication::clipboard()->setImage(filled(10, 10, Qt::red));
        view.paste();
        QCOMPARE(view.originalImage().pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(sharedUndoStack().undoText(), u"Image Paste"_s);
        sharedUndoStack().undo();
        QCOMPARE(view.originalImage().pixelColor(5, 5), QColor(Qt::blue));
        QCOMPARE(view.originalImage().size(), QSize(30, 20));
        sharedUndoStack().redo();
        QCOMPARE(view.originalImage().pixelColor(5, 5), QColor(Qt::red));

        // Cutting is refused with a beep and leaves the pasted 10 by 10 image in place;
        // deleteImage() is what empties the view.
        view.cut();
        QCOMPARE(m_services.beeps, 1);
        QCOMPARE(view.originalImage().size(), QSize(10, 10));
        view.deleteImage();
        QVERIFY(view.image().isNull());
        QVERIFY(view.originalImage().isNull());
        // Cleared first, so that an image found afterwards could only come from copying the empty
        // view.
        QGuiApplication::clipboard()->clear();
        view.copy();
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
    }

    void collectionViewSelectsTheClickedItem()
    {
        GradientCollectionView view;
        view.setItemSize(QSize(100, 80));
        view.resize(300, 200);
        QList<SelectionCollectionViewItem *> items;
        for (int i = 0; i < 4; ++i) {
            items << new SelectionCollectionViewItem(new IconViewBox);
            view.addItem(items.last());
        }
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // At 300 wide, items of 100 by 80 stand three to a row. The point (150, 40) is column 1 of
        // row 0, index 1.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(150, 40));
        QCOMPARE(view.selectionIndex(), 1);
        QVERIFY(items[1]->view()->isSelected());
        // The item views let the click through to the collection view.
        QTest::mouseClick(view.childAt(QPoint(50, 120)) ? view.childAt(QPoint(50, 120)) : &view, Qt::LeftButton, {}, QPoint(50, 120));
        QCOMPARE(view.selectionIndex(), 3);
        QVERIFY(!items[1]->view()->isSelected());
        // Column 2 of row 1 would be index 5, but there are only four items. A click on an empty
        // place clears the selection, giving -1.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(250, 120));
        QCOMPARE(view.selectionIndex(), -1);
        QVERIFY(!items[3]->isSelected());
    }

    void iconViewBoxShadowRect_data()
    {
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QRect>("card");
        // The card is 40 narrower and 60 lower than the bounds, starting at (20, 25): 160 by 140
        // gives 120 by 80, and 60 by 80 gives 20 by 20.
        QTest::newRow("item") << QRect(0, 0, 160, 140) << QRect(20, 25, 120, 80);
        QTest::newRow("small") << QRect(0, 0, 60, 80) << QRect(20, 25, 20, 20);
    }
    void iconViewBoxShadowRect()
    {
        QFETCH(QRect, bounds);
        QFETCH(QRect, card);
        QCOMPARE(IconViewBox::shadowRectInBounds(bounds), card);
    }

private:
    BeepCounter m_services;
};

// Supplies a main() with the QApplication that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
