/*
 * Exercises the image, pop-up and resize buttons, two button cells and a toolbar item that asks
 * its target whether it may be enabled. Many tests are table driven: a _data function declares
 * typed columns and rows, and the test named like it fetches them once per row, so column names
 * and types must agree between the two. Tests that open a menu by mouse or key first show a window
 * and wait until it is exposed, then read the result from menu visibility, a signal spy or a
 * counter. The .moc include at the end is needed because the Q_OBJECT classes are defined in a
 * source file.
 */
#include "controls/buttons/ActionButton.h"
#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/buttons/ButtonNextState.h"
#include "controls/buttons/CornerViewPopupButton.h"
#include "controls/buttons/ImageResizeButton.h"
#include "controls/buttons/PopUpImage.h"
#include "controls/buttons/ZYRValidatedViewToolbarItem.h"
#include "controls/cells/ActionButtonCell.h"
#include "controls/cells/AquaButtonCell.h"
#include "controls/cells/ImageAquaButtonCell.h"

#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A new pixmap has undefined contents, so it must be filled before a test may read its pixels.
// Dark blue serves the tests that look only at sizes; popUpImageItemsAndSelection passes red to
// recognise one item's icon.
QPixmap solid(int width, int height, Qt::GlobalColor color = Qt::darkBlue)
{
    QPixmap image(width, height);
    image.fill(color);
    return image;
}

// Has the action's slot but no validateToolbarItem, so it can play a target that answers the
// action without judging it. The flag sits here, not in the subclass, so that the toolbar test can
// set it through a Target pointer for both kinds.
class Target : public QObject
{
    Q_OBJECT
public:
    bool allow = true;
public Q_SLOTS:
    // Empty because only its name matters. It has to be a slot or Q_INVOKABLE, or the meta-object
    // would not list it.
    void addClient() { }
};

// Needs its own Q_OBJECT: without it the meta-object would be Target's, and the method added here
// could not be found by name.
class ValidatingTarget : public Target
{
    Q_OBJECT
public:
    // Ignores which action is asked about, so the row's allow value alone decides the answer.
    Q_INVOKABLE bool validateToolbarItem(QAction *) { return allow; }
};
} // namespace

// QTest runs the private slots as tests, except those ending in _data, which fill the table for
// the slot they are named after. Each test builds its own widgets, so none depends on another
// having run.
class TestButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlSizeMakesASquareAtTheOrigin_data()
    {
        QTest::addColumn<uint>("size");
        QTest::addColumn<int>("side");
        // The u suffix is required: the column is declared as uint, and QTest stops on a value
        // whose type differs from its column's.
        QTest::newRow("regular") << 0u << 32;
        QTest::newRow("small") << 1u << 24;
        // A size other than 0 and 1 is expected to be laid out like 0, as a square of 32.
        QTest::newRow("other") << 5u << 32;
    }
    void controlSizeMakesASquareAtTheOrigin()
    {
        QFETCH(uint, size);
        QFETCH(int, side);
        ZYRButton button;
        // Starts off the origin and not square, so the comparison below shows that both position
        // and size were replaced.
        button.setGeometry(40, 50, 70, 20);
        button.setControlSize(size);
        QCOMPARE(button.geometry(), QRect(0, 0, side, side));
        QCOMPARE(button.imageSize(), QSize(side, side));
        // Read back as it was given: 5 stays 5 although it is laid out like 0.
        QCOMPARE(button.controlSize(), size);
    }

    void popUpImageItemsAndSelection()
    {
        // The icon is smaller than the 32 by 32 button, which keeps lastIconFrameSize distinct
        // from the button's own size.
        PopUpImage button(solid(28, 20), solid(8, 8));
        QCOMPARE(button.size(), QSize(32, 32));
        QCOMPARE(button.lastIconFrameSize(), QSize(28, 20));
        QVERIFY(button.canGetKeyboardFocus());
        QCOMPARE(button.focusPolicy(), Qt::StrongFocus);
        QVERIFY(button.showsMenuWhenIconClicked());
        QVERIFY(!button.showsSelectedItem());
        QCOMPARE(button.indexOfSelectedItem(), -1);
        QVERIFY(button.title().isNull());

        QAction *one = button.addItemWithTitle(u"One"_s, QIcon());
        QAction *two = button.addItemWithTitle(QString(), QIcon(solid(16, 16, Qt::red)));
        button.addSeparator();
        // The separator is an action too, so two items make three entries.
        QCOMPARE(button.menu()->actions().size(), 3);
        // The first item added became the selected one, and adding the second did not move the
        // selection.
        QCOMPARE(button.selectedItem(), one);
        QCOMPARE(button.indexOfSelectedItem(), 0);
        QCOMPARE(two->text(), QString());

        button.setShowsSelectedItem(true);
        button.setDisplaysIconOfSelectedItem(true);
        // Selecting the item again with both flags on gives it a check mark, so losing that mark
        // further down is a real change.
        button.setSelectedItem(one);
        QVERIFY(one->isChecked());
        // Emitting the menu's signal stands for a user's choice without showing the menu.
        // Selection, check marks and icon all have to follow from this signal.
        Q_EMIT button.menu()->triggered(two);
        QCOMPARE(button.selectedItem(), two);
        QCOMPARE(button.indexOfSelectedItem(), 1);
        QVERIFY(two->isChecked());
        QVERIFY(!one->isChecked());
        QCOMPARE(button.icon().toImage().pixelColor(4, 4), QColor(Qt::red));

        button.setCanGetKeyboardFocus(false);
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
    }

    // The main window's finance and calendar buttons get a ready-made menu; the item
    // chosen from it must become the selected one as with items added one by one.
    void itemChosenFromAGivenMenuIsSelected_data()
    {
        QTest::addColumn<bool>("always");
        QTest::newRow("pop-up image") << false;
        QTest::newRow("always pop-up image") << true;
    }
    void itemChosenFromAGivenMenuIsSelected()
    {
        QFETCH(bool, always);
        QWidget window;
        window.resize(300, 300);
        // Both kinds are held through the base class, so one test body serves them. The window is
        // the parent and deletes the button.
        PopUpImage *button = always ? new AlwaysPopUpImage(solid(32, 32), QPixmap(), &window) : new PopUpImage(solid(28, 20), solid(8, 8), &window);
        auto *menu = new QMenu;
        menu->addAction(u"Checking"_s);
        QAction *savings = menu->addAction(u"Savings"_s);
        button->setMenu(menu);
        button->move(40, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Unlike addItemWithTitle, setMenu selects nothing: the index stays at -1 until an item is
        // chosen.
        QCOMPARE(button->indexOfSelectedItem(), -1);

        // Aimed at the arrow because a click on the icon of a PopUpImage counts as a plain click,
        // as popUpImageClicks shows.
        QTest::mouseClick(button, Qt::LeftButton, {}, PopUpImage::popArrowArea().center());
        QVERIFY(menu->isVisible());
        // actionGeometry is in the menu's own coordinates, which is what mouseClick expects when
        // the menu is the widget clicked.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(savings).center());
        QCOMPARE(button->title(), u"Savings"_s);
        QCOMPARE(button->indexOfSelectedItem(), 1);

        // A later menu replaces the first, and its choices count in turn.
        auto *other = new QMenu;
        QAction *cash = other->addAction(u"Cash"_s);
        button->setMenu(other);
        // This menu is never shown; its signal is enough. The index must go from 1 to 0, so a
        // value left over from Savings would be noticed.
        Q_EMIT other->triggered(cash);
        QCOMPARE(button->title(), u"Cash"_s);
        QCOMPARE(button->indexOfSelectedItem(), 0);
    }

    // Up and Down open the menu with both flags off. Space opens it with showsMenuOnSpace,
    // triggers the selected item with displaysIcon, and otherwise clicks the button. With a menu,
    // a key such as A does nothing; without one, even A triggers the selected item.
    void popUpImageKeys_data()
    {
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<bool>("showsMenuOnSpace");
        QTest::addColumn<bool>("displaysIcon");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("menuShown");
        QTest::addColumn<bool>("itemSent");
        QTest::addColumn<bool>("clicked");
        QTest::newRow("down arrow") << true << false << false << int(Qt::Key_Down) << true << false << false;
        QTest::newRow("up arrow") << true << false << false << int(Qt::Key_Up) << true << false << false;
        QTest::newRow("space opens") << true << true << false << int(Qt::Key_Space) << true << false << false;
        QTest::newRow("space clicks") << true << false << false << int(Qt::Key_Space) << false << false << true;
        QTest::newRow("space sends the item") << true << false << true << int(Qt::Key_Space) << false << true << false;
        QTest::newRow("other key with menu") << true << false << true << int(Qt::Key_A) << false << false << false;
        QTest::newRow("any key without menu") << false << false << true << int(Qt::Key_A) << false << true << false;
    }
    void popUpImageKeys()
    {
        QFETCH(bool, withMenu);
        QFETCH(bool, showsMenuOnSpace);
        QFETCH(bool, displaysIcon);
        QFETCH(int, key);
        QFETCH(bool, menuShown);
        QFETCH(bool, itemSent);
        QFETCH(bool, clicked);
        QWidget window;
        auto *button = new PopUpImage(solid(32, 32), QPixmap(), &window);
        // This setting also governs the space key. It is on in a new button, so the rows that want
        // it off depend on this call.
        button->setShowsMenuWhenIconClicked(showsMenuOnSpace);
        button->setDisplaysIconOfSelectedItem(displaysIcon);
        int sent = 0;
        QAction loose(u"Loose"_s);
        if (withMenu) {
            // The first item added is selected at once, so it is the one the space key sends; the
            // callback counts how often.
            button->addItemWithTitle(u"Chart"_s, QIcon(), this, [&] { ++sent; });
        } else {
            // No item is added here, so the button has no menu of its own making, and a
            // free-standing action is made the selected item instead.
            connect(&loose, &QAction::triggered, this, [&] { ++sent; });
            button->setSelectedItem(&loose);
        }
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(withMenu && button->menu()->isVisible(), menuShown);
        QCOMPARE(sent, itemSent ? 1 : 0);
        QCOMPARE(clicks.count(), clicked ? 1 : 0);
        // The button must not stay down, not even in the rows where a menu has opened.
        QVERIFY(!button->isDown());
        if (withMenu)
            button->menu()->close();
    }

    void popUpImageClicks_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("menuShown");
        QTest::addColumn<bool>("clicked");
        // The points (25, 25) and (19, 25) share their y, so together they pin the left edge of
        // the arrow corner: the first opens the menu, the second is a plain click.
        QTest::newRow("arrow corner") << QPoint(25, 25) << true << true << false;
        QTest::newRow("icon") << QPoint(8, 8) << true << false << true;
        QTest::newRow("just outside the corner") << QPoint(19, 25) << true << false << true;
        // Uses the point that opens the menu in the first row, so only the disabled state can
        // explain why nothing happens.
        QTest::newRow("disabled") << QPoint(25, 25) << false << false << false;
    }
    void popUpImageClicks()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, enabled);
        QFETCH(bool, menuShown);
        QFETCH(bool, clicked);
        QWidget window;
        // showsMenuWhenIconClicked is left as constructed, yet a mouse click on the icon is
        // expected to emit clicked and leave the menu closed.
        auto *button = new PopUpImage(solid(24, 24), solid(8, 8), &window);
        button->addItemWithTitle(u"Mail"_s, QIcon());
        button->setEnabled(enabled);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        QCOMPARE(button->menu()->isVisible(), menuShown);
        QCOMPARE(clicks.count(), clicked ? 1 : 0);
        button->menu()->close();
    }

    void menuButtonsOpenBelowThemselves_data()
    {
        QTest::addColumn<QString>("kind");
        // Pixels between the button's lower edge and the menu. With a button 32 high the menu is
        // expected at y 32 or 36 in the button's coordinates.
        QTest::addColumn<int>("gap");
        QTest::newRow("always pop-up image") << u"always"_s << 0;
        QTest::newRow("action button") << u"action"_s << 4;
        QTest::newRow("corner button") << u"corner"_s << 4;
        QTest::newRow("resize button with menu") << u"resize"_s << 4;
    }
    void menuButtonsOpenBelowThemselves()
    {
        QFETCH(QString, kind);
        QFETCH(int, gap);
        QWidget window;
        window.resize(300, 300);
        ImageButton *button = nullptr;
        QMenu *menu = new QMenu;
        menu->addAction(u"Reveal"_s);
        if (kind == u"always"_s) {
            auto *always = new AlwaysPopUpImage(solid(32, 32), QPixmap(), &window);
            always->setMenu(menu);
            button = always;
        } else if (kind == u"action"_s) {
            auto *action = new ActionButton(&window);
            action->setActionMenu(menu);
            button = action;
        } else if (kind == u"corner"_s) {
            auto *corner = new CornerViewPopupButton(&window);
            // The corner button gets two menus. The click must open the mini menu, and the
            // ordinary one is there to show that it stays closed.
            corner->setMenu(new QMenu);
            corner->menu()->addAction(u"Not this one"_s);
            corner->setMiniMenu(menu);
            button = corner;
        } else {
            auto *resize = new ImageResizeButton(&window);
            resize->setMenu(menu);
            button = resize;
        }
        // Set after construction, so all kinds share one frame whatever size they gave themselves.
        // The expected menu position is worked out from this height.
        button->setGeometry(40, 60, 32, 32);
        QSignalSpy clicks(button, &QAbstractButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(16, 16));
        QVERIFY(menu->isVisible());
        // A popup's pos() is in screen coordinates, hence the mapping.
        QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, 32 + gap)));
        // Opening the menu takes the place of the click, so clicked must not be emitted as well.
        QCOMPARE(clicks.count(), 0);
        QVERIFY(!button->isDown());
        menu->close();
        if (kind == u"corner"_s)
            QVERIFY(!button->menu()->isVisible());
        // The menu was created without a parent, so the test deletes it itself once it is closed.
        delete menu;
    }

    // Counterpart of the resize row above: with no menu set, the same button emits clicked. The
    // event goes straight to the widget, so no window has to be shown.
    void resizeButtonWithoutMenuClicks()
    {
        ImageResizeButton button;
        button.resize(32, 32);
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicks.count(), 1);
    }

    void resizeButtonScalesItsFullSizeImage_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("shownImage");
        QTest::addColumn<QRect>("newFrame");
        // Image and button are sized separately. From a button of 32 by 32, a frame of 16 by 16
        // shrinks the image on both sides, but the button takes only the new height and becomes 32
        // by 16.
        QTest::newRow("shrink by 16") << QRect(10, 5, 16, 16) << QSize(16, 16) << QRect(10, 5, 32, 16);
        QTest::newRow("shrink height only") << QRect(10, 5, 32, 24) << QSize(32, 24) << QRect(10, 5, 32, 24);
        // The image stops growing at its full size of 32 by 32, while the button still becomes 48
        // high.
        QTest::newRow("grow") << QRect(10, 5, 48, 48) << QSize(32, 32) << QRect(10, 5, 32, 48);
    }
    void resizeButtonScalesItsFullSizeImage()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, shownImage);
        QFETCH(QRect, newFrame);
        ImageResizeButton button;
        button.setGeometry(10, 5, 32, 32);
        button.setImage(solid(32, 32));
        QCOMPARE(button.originalImage().size(), QSize(32, 32));
        button.setFrameByScalingImage(frame);
        QCOMPARE(button.image().size(), shownImage);
        QCOMPARE(button.geometry(), newFrame);
        // Scaling must leave the kept original untouched, since resetImage has to bring back 32 by
        // 32 after a shrink.
        QCOMPARE(button.originalImage().size(), QSize(32, 32));
        button.resetImage();
        QCOMPARE(button.image().size(), QSize(32, 32));
    }

    void resizeButtonKeepsOnlyFullSizeImages()
    {
        ImageResizeButton button;
        button.setImage(solid(20, 20));
        // An image of 20 by 20 is not kept as the original, unlike the one of 32 by 32 in the test
        // before.
        QVERIFY(button.originalImage().isNull());
        button.setOriginalImage(solid(40, 40));
        // A null pixmap must be ignored, so the image of 40 by 40 set just before survives.
        button.setOriginalImage(QPixmap());
        QCOMPARE(button.originalImage().size(), QSize(40, 40));
        // Hiding puts a transparent image of 32 by 32 in place rather than a null one; showing
        // brings back the original at 40 by 40.
        button.hideImageWithoutChangingFrame();
        QCOMPARE(button.image().size(), QSize(32, 32));
        QCOMPARE(button.image().toImage().pixelColor(5, 5).alpha(), 0);
        button.showImageWithoutChangingFrame();
        QCOMPARE(button.image().size(), QSize(40, 40));
    }

    void actionCellOpensItsMenuInEnabledRows()
    {
        QStandardItemModel model;
        model.appendRow(new QStandardItem(u"Contract.pdf"_s));
        model.appendRow(new QStandardItem(u"Locked.pdf"_s));
        model.item(1)->setEnabled(false);
        QTableView view;
        // A view does not take ownership of its delegate, so the cell is given the view as its
        // parent.
        auto *cell = new ActionButtonCell(&view);
        cell->setImage(solid(12, 12));
        QMenu menu;
        menu.addAction(u"Reveal in File Manager"_s);
        cell->setActionMenu(&menu);
        view.setItemDelegate(cell);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy pressed(cell, &ActionButtonCell::pressed);

        // A delegate gets its mouse events through the view, so the click goes to the viewport.
        // The disabled row comes first, while the menu is still closed and the count still 0.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(1, 0)).center());
        QVERIFY(!menu.isVisible());
        QCOMPARE(pressed.count(), 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(0, 0)).center());
        QVERIFY(menu.isVisible());
        QCOMPARE(pressed.count(), 1);
        menu.close();
    }

    void aquaBackgrounds_data()
    {
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("name");
        QTest::newRow("off") << false << false << u"unselected_cell_background.png"_s;
        QTest::newRow("on") << false << true << u"selected_cell_background.png"_s;
        // Pressed wins over on: both pressed rows expect the same highlighted image.
        QTest::newRow("pressed") << true << false << u"highlighted_cell_background.png"_s;
        QTest::newRow("pressed while on") << true << true << u"highlighted_cell_background.png"_s;
    }
    void aquaBackgrounds()
    {
        QFETCH(bool, pressed);
        QFETCH(bool, on);
        QFETCH(QString, name);
        QCOMPARE(AquaButtonCell::backgroundImageName(pressed, on), name);
        // The background is inset by 1 on the left and right and by 2 above and below, so 60 by 24
        // becomes 58 by 20.
        QCOMPARE(AquaButtonCell::backgroundRect(QRect(0, 0, 60, 24)), QRect(1, 2, 58, 20));
    }

    // The shift is horizontal only. From x 10, tag 0 moves the image to 9, tags 1 and 2 to 8, and
    // tag 3 leaves it.
    void aquaImageShiftByTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("shift");
        QTest::newRow("tag 0") << 0 << -1;
        QTest::newRow("tag 1") << 1 << -2;
        QTest::newRow("tag 2") << 2 << -2;
        QTest::newRow("tag 3") << 3 << 0;
    }
    void aquaImageShiftByTag()
    {
        QFETCH(int, tag);
        QFETCH(int, shift);
        QCOMPARE(ImageAquaButtonCell::centerImageRectFromRect(QRect(10, 4, 16, 16), tag), QRect(10 + shift, 4, 16, 16));
    }

    void toolbarItemFollowsItsTarget_data()
    {
        QTest::addColumn<bool>("validates");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("target allows") << true << true << QByteArray("addClient") << true;
        QTest::newRow("target refuses") << true << false << QByteArray("addClient") << false;
        // allow is false here and the item is enabled all the same: a target without
        // validateToolbarItem is taken to agree.
        QTest::newRow("target without validation") << false << false << QByteArray("addClient") << true;
        // A target that does not answer the action leaves the item as it was.
        QTest::newRow("unknown action") << true << true << QByteArray("removeClient") << false;
    }
    void toolbarItemFollowsItsTarget()
    {
        QFETCH(bool, validates);
        QFETCH(bool, allow);
        QFETCH(QByteArray, action);
        QFETCH(bool, enabled);
        // Declared before the item, so the target outlives it. Deleting through the base pointer
        // is correct because QObject's destructor is virtual.
        std::unique_ptr<Target> target(validates ? new ValidatingTarget : new Target);
        target->allow = allow;
        ZYRValidatedViewToolbarItem item(nullptr);
        auto *control = new ImageButton;
        item.setDefaultWidget(control);
        // Both start disabled, so a result of true can only come from validate().
        item.setEnabled(false);
        control->setEnabled(false);
        // The action is a bare slot name, without parentheses or arguments. The target has to be
        // set before validate() can ask it.
        item.setControlTarget(target.get(), action);
        item.validate();
        QCOMPARE(item.isEnabled(), enabled);
        QCOMPARE(control->isEnabled(), enabled);
    }

    void nextStateOfATwoStateButton()
    {
        AquaButtonCell button;
        QCOMPARE(nextState(button), 1);
        // setChecked has no effect on a QAbstractButton that is not checkable, so the second
        // comparison also relies on the cell being checkable as constructed.
        button.setChecked(true);
        QCOMPARE(nextState(button), 0);
    }
};

// Creates the QApplication before the tests run; widgets and pixmaps cannot be made without one.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
