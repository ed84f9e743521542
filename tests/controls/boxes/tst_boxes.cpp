/*
 * Tests the toolbar boxes: how they switch between a small and a large size, keep that choice
 * under a key named after the list above them, and report their colours, font and title. The size
 * tests build a Pane, pass it the current Defaults through setDefaults, then either switch the
 * size or wake the box so that it applies the stored choice. Defaults is made in init and dropped
 * in cleanup, once the test's own boxes are gone from the stack, so no box outlives the store it
 * was given. The remaining tests use boxes without a Pane.
 */
#include "controls/boxes/ProjectHeaderBox.h"
#include "controls/boxes/ZYRBlueBackgroundBox.h"
#include "controls/boxes/ZYRDigitalBox.h"
#include "controls/boxes/ZYRGrayBackgroundBox.h"
#include "controls/boxes/ZYRWhiteBackgroundBox.h"
#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/buttons/ImageResizeButton.h"
#include "foundation/settings/Defaults.h"

#include <QFontDatabase>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QPixmap solid(int side)
{
    QPixmap image(side, side);
    // A new QPixmap has undefined pixels until it is filled. The tests compare only the size of
    // the image, so any one colour will do.
    image.fill(Qt::darkGreen);
    return image;
}

// A list with its toolbar strip right below it, as the panes place them.
struct Pane
{
    // The geometry is set by hand in a 300 by 400 window, with no layout that could move things
    // back after a switch. A boxHeight of 44 puts the list at 0 to 356 and the box right below it.
    explicit Pane(int boxHeight, const QString &listName = u"Clients"_s)
    {
        window.resize(300, 400);
        list = new QTableView(&window);
        // The box builds its storage key from this property; an empty listName stands for a list
        // without a name.
        list->setProperty("persistentColumnsAutosaveName", listName);
        list->setGeometry(0, 0, 300, 400 - boxHeight);
        box = new ZYRGrayBackgroundBox(&window);
        box->setGeometry(0, 400 - boxHeight, 300, boxHeight);
        box->setUpperView(list);
        resize = new ImageResizeButton(box);
        resize->setGeometry(4, 4, 32, 32);
        resize->setImage(solid(32));
        popUp = new AlwaysPopUpImage(solid(32), QPixmap(), box);
        popUp->setGeometry(40, 4, 32, 32);
        // The control that must stay as it is when the box changes size, unlike the two image
        // buttons beside it.
        plain = new QPushButton(box);
        plain->setGeometry(80, 4, 32, 32);
    }
    // Parent of the list and the box, and through the box of the buttons, so it deletes them; the
    // pointers below must not be deleted by hand.
    QWidget window;
    QTableView *list;
    ZYRGrayBackgroundBox *box;
    ImageResizeButton *resize;
    AlwaysPopUpImage *popUp;
    QPushButton *plain;
};
} // namespace

// QtTest runs the private slots as tests and calls a slot once for each row of the slot with the
// same name plus "_data".
class TestBoxes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every data row too. The counter gives each run its own file, defaults-1.plist,
    // then defaults-2.plist, so nothing stored by one row is seen by the next.
    void init() { m_defaults = std::make_unique<Defaults>(m_folder.filePath(u"defaults-%1.plist"_s.arg(++m_run))); }
    void cleanup() { m_defaults.reset(); }

    void sizeSwitch_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("larger");
        QTest::addColumn<int>("newHeight");
        QTest::addColumn<QVariant>("stored");
        // A switch moves the height by 16. What gets stored is 0 for large and 1 for small; an
        // invalid QVariant means that a refused switch must leave the key unset.
        QTest::newRow("44 grows to 60") << 44 << true << 60 << QVariant(0);
        QTest::newRow("60 cannot grow") << 60 << true << 60 << QVariant();
        QTest::newRow("50 cannot grow") << 50 << true << 50 << QVariant();
        QTest::newRow("50 shrinks to 34") << 50 << false << 34 << QVariant(1);
        QTest::newRow("60 shrinks to 44") << 60 << false << 44 << QVariant(1);
        QTest::newRow("44 cannot shrink") << 44 << false << 44 << QVariant();
    }
    void sizeSwitch()
    {
        QFETCH(int, height);
        QFETCH(bool, larger);
        QFETCH(int, newHeight);
        QFETCH(QVariant, stored);
        Pane pane(height);
        pane.box->setDefaults(m_defaults.get());
        // 16, -16, or 0 where the switch is refused, so the checks below serve all three cases.
        const int step = newHeight - height;
        larger ? pane.box->showLargeSize() : pane.box->showSmallSize();
        QCOMPARE(pane.box->height(), newHeight);
        // QRect::bottom() is top plus height minus 1, so 399 means the box still ends at the
        // window's lower edge and the list above gave or took the space.
        QCOMPARE(pane.box->geometry().bottom(), 399);
        QCOMPARE(pane.list->geometry(), QRect(0, 0, 300, 400 - newHeight));
        QCOMPARE(pane.resize->height(), 32 + step);
        // The resize button changes in height only, while its image goes from 32 to 16 on
        // shrinking and keeps its size on growing. The pop-up button changes in both directions.
        QCOMPARE(pane.resize->width(), 32);
        QCOMPARE(pane.resize->image().size(), step < 0 ? QSize(16, 16) : QSize(32, 32));
        QCOMPARE(pane.popUp->size(), QSize(32 + step, 32 + step));
        QCOMPARE(pane.plain->size(), QSize(32, 32));
        QCOMPARE(m_defaults->objectForKey(u"ToolbarBox State Autosave Clients"_s), stored);
    }

    void sizeBackAndForth()
    {
        Pane pane(44);
        pane.box->setDefaults(m_defaults.get());
        pane.box->showLargeSize();
        pane.box->showSmallSize();
        QCOMPARE(pane.box->height(), 44);
        QCOMPARE(pane.list->height(), 356);
        // Growing kept the button's width, so shrinking takes 16 off a width that did
        // not grow.
        QCOMPARE(pane.resize->image().size(), QSize(16, 16));
        QCOMPARE(pane.resize->size(), QSize(32, 32));
        QCOMPARE(pane.popUp->size(), QSize(32, 32));
        QCOMPARE(m_defaults->integerForKey(u"ToolbarBox State Autosave Clients"_s), 1);
    }

    void sizeMenuItems_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("larger");
        QTest::addColumn<bool>("smaller");
        QTest::newRow("60") << 60 << false << true;
        QTest::newRow("44") << 44 << true << false;
        // 44 and 46 lie close on either side of the point where the box changes from offering the
        // larger size to offering the smaller one.
        QTest::newRow("46") << 46 << false << true;
        QTest::newRow("30") << 30 << true << false;
    }
    void sizeMenuItems()
    {
        QFETCH(int, height);
        QFETCH(bool, larger);
        QFETCH(bool, smaller);
        Pane pane(height);
        pane.box->setDefaults(m_defaults.get());
        auto *own = new QMenu;
        own->addAction(u"Show Column Headers"_s);
        // Must come before awakeFromInterface, which adds the two size items to the menu the box
        // already has: one own action plus two makes three.
        pane.box->setContextMenu(own);
        pane.box->awakeFromInterface();
        QMenu *menu = pane.box->contextMenu();
        QCOMPARE(menu, own);
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(1), pane.box->smallerSizeItem());
        QCOMPARE(pane.box->smallerSizeItem()->text(), u"Use Smaller Size"_s);
        QCOMPARE(pane.box->largerSizeItem()->text(), u"Use Larger Size"_s);
        QVERIFY(pane.box->smallerSizeItem()->shortcut().isEmpty());
        QCOMPARE(pane.box->validateMenuItem(pane.box->largerSizeItem()), larger);
        QCOMPARE(pane.box->validateMenuItem(pane.box->smallerSizeItem()), smaller);
        // An item that is not one of the two size items stays enabled.
        QVERIFY(pane.box->validateMenuItem(menu->actions().at(0)));
    }

    void storedSizeAtWake_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("height");
        // Waking with 1 stored shrinks the box from 50 to 34. With 0 stored it stays at 50, a
        // height that cannot grow.
        QTest::newRow("stored small") << u"Clients"_s << QVariant(1) << 34;
        QTest::newRow("stored large") << u"Clients"_s << QVariant(0) << 50;
        QTest::newRow("nothing stored") << u"Clients"_s << QVariant() << 50;
        QTest::newRow("list without name") << QString() << QVariant(1) << 50;
    }
    void storedSizeAtWake()
    {
        QFETCH(QString, listName);
        QFETCH(QVariant, stored);
        QFETCH(int, height);
        // The value has to be in the store before the box wakes, since that is when it is applied.
        if (stored.isValid())
            m_defaults->setValue(u"ToolbarBox State Autosave Clients"_s, stored);
        Pane pane(50, listName);
        pane.box->setDefaults(m_defaults.get());
        pane.box->awakeFromInterface();
        QCOMPARE(pane.box->height(), height);
        // Without a name the switch still works but stores nothing.
        if (listName.isEmpty()) {
            QVERIFY(pane.box->autosaveName().isEmpty());
            pane.box->showSmallSize();
            QCOMPARE(pane.box->height(), 34);
            QCOMPARE(m_defaults->integerForKey(u"ToolbarBox State Autosave Clients"_s), 1);
            // An empty name must not end up as a key made of the bare prefix, which all unnamed
            // lists would share.
            QCOMPARE(m_defaults->objectForKey(u"ToolbarBox State Autosave "_s), QVariant());
        }
    }

    void autosaveNameOfTheList()
    {
        ZYRGrayBackgroundBox box;
        QCOMPARE(box.autosaveName(), QString());
        QScrollArea area;
        auto *document = new QWidget;
        // For a plain scroll area the name is found on the widget inside it, not on the area
        // itself.
        document->setProperty("autosaveName", u"Projects"_s);
        area.setWidget(document);
        box.setUpperView(&area);
        QCOMPARE(box.autosaveName(), u"ToolbarBox State Autosave Projects"_s);
        // This property wins over autosaveName when both are set. The new name shows without
        // another setUpperView, so it is looked up at each call.
        document->setProperty("persistentColumnsAutosaveName", u"ProjectColumns"_s);
        QCOMPARE(box.autosaveName(), u"ToolbarBox State Autosave ProjectColumns"_s);
    }

    void boxesWithoutSizeMenu()
    {
        ZYRBlueBackgroundBox blue;
        ProjectHeaderBox header;
        ZYRWhiteBackgroundBox white;
        // The casts give the list one element type, which the braces need to be deduced.
        for (ZYRGrayBackgroundBox *box :
             {static_cast<ZYRGrayBackgroundBox *>(&blue), static_cast<ZYRGrayBackgroundBox *>(&header), static_cast<ZYRGrayBackgroundBox *>(&white)}) {
            box->setDefaults(m_defaults.get());
            box->awakeFromInterface();
            QCOMPARE(box->contextMenu(), nullptr);
        }
        QCOMPARE(header.gradientStartColor(), QColor::fromRgbF(0.92f, 0.92f, 0.92f));
        QCOMPARE(white.gradientEndColor(), QColor::fromRgbF(0.99f, 0.99f, 0.99f));
    }

    void blueBoxColours()
    {
        ZYRBlueBackgroundBox box;
        QCOMPARE(box.gradientStartColor(), QColor::fromRgbF(0.55f, 0.83f, 0.96f));
        box.turnToOrangeBackground();
        QCOMPARE(box.gradientStartColor(), QColor::fromRgbF(0.99f, 0.61f, 0.01f));
        QCOMPARE(box.gradientEndColor(), QColor::fromRgbF(1.0f, 0.47f, 0.07f));
        box.turnToGrayBackground();
        QCOMPARE(box.gradientEndColor(), QColor::fromRgbF(0.82f, 0.82f, 0.82f));
        box.turnToBlueBackground();
        QCOMPARE(box.gradientEndColor(), QColor::fromRgbF(0.33f, 0.58f, 0.87f));
        box.setGradientStartColor(QColor::fromHsvF(0.5f, 1, 1));
        // QColor's comparison takes the colour model into account, so a colour given as HSV has to
        // read back as RGB.
        QCOMPARE(box.gradientStartColor().spec(), QColor::Rgb);
    }

    void digitalTitleFits_data()
    {
        QTest::addColumn<QSizeF>("text");
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<qreal>("pointSize");
        // The result is 25 times the smaller of the width and height ratios. Text of 400 by 30 in
        // 100 by 60 gives 0.25 and 2, hence 6.25; 50 by 15 in 200 by 60 gives 4 both ways, hence
        // 100.
        QTest::newRow("fits exactly") << QSizeF(100, 30) << QSizeF(100, 30) << 25.0;
        QTest::newRow("too wide") << QSizeF(400, 30) << QSizeF(100, 60) << 6.25;
        QTest::newRow("too high") << QSizeF(50, 60) << QSizeF(200, 30) << 12.5;
        QTest::newRow("small text grows") << QSizeF(50, 15) << QSizeF(200, 60) << 100.0;
    }
    void digitalTitleFits()
    {
        QFETCH(QSizeF, text);
        QFETCH(QSizeF, bounds);
        QFETCH(qreal, pointSize);
        QCOMPARE(ZYRDigitalBox::fittedPointSize(text, bounds), pointSize);
    }

    void digitalBoxDefaultsAndTitle()
    {
        ZYRDigitalBox box;
        QCOMPARE(box.borderWidth(), 2.0);
        QCOMPARE(box.borderColor(), QColor(Qt::lightGray));
        QCOMPARE(box.titleColor(), QColor(Qt::white));
        QVERIFY(box.drawsGradientBackground());
        QVERIFY(!box.isSelected());
        QVERIFY(!box.drawsFullTitleBar());
        QVERIFY(box.titleFont().bold());
        // The text "nil" is shown as "no selection"; other titles, such as the time below, appear
        // unchanged.
        box.setTitle(u"nil"_s);
        QCOMPARE(box.displayedTitle(), u"no selection"_s);
        box.setTitle(u"12:45"_s);
        QCOMPARE(box.displayedTitle(), u"12:45"_s);
        // The desktop's fixed font, asked for fixed pitch: which face answers depends on the fonts installed.
        const QFont digits = ZYRDigitalBox::digitalFont();
        QCOMPARE(digits.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QVERIFY(digits.fixedPitch());
        QCOMPARE(digits.styleHint(), QFont::Monospace);
        QCOMPARE(digits.pointSizeF(), 30.0);
    }

private:
    QTemporaryDir m_folder;
    // Declared after the folder and so destroyed before it, while the directory of its file still
    // exists.
    std::unique_ptr<Defaults> m_defaults;
    int m_run = 0;
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestBoxes)
#include "tst_boxes.moc"
