/*
 * Checks the shared control helpers one by one with Qt Test: edit-stop notices, child windows,
 * widgets and images looked up by name, rounded paths, shadows, engraved text, readable colours
 * and shared instances. Drawing is judged by asking a path about points, or by painting into a
 * QImage and reading pixels back. Several helpers keep process-wide state, so the shadow tests end
 * by hiding the shadow and the interface test unregisters its builders. The init and cleanup slots
 * reset the beep count and the notification centre around each test function and data row.
 */
#include "BeepCounter.h"
#include "controls/drawing/Drawing.h"
#include "controls/drawing/RoundRect.h"
#include "controls/drawing/ZYRShadow.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/ImageLookup.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/shared/StopEditing.h"
#include "controls/shared/ZYRObject.h"
#include "controls/windows/InterfaceFiles.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {
// The constructor is private and the template base is a friend, so instances come from
// sharedInstance() and not from a test by mistake. The value starts at 0, which lets a test tell a
// fresh instance from one it has already changed.
class OnlyOne : public ZYRObject<OnlyOne>
{
    friend class ZYRObject<OnlyOne>;
    OnlyOne() = default;

public:
    int value = 0;
};
} // namespace

class TestControlsBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so the beep count compared in
    // interfaceFilesLoadByName is that of one load and not a running total.
    void init() { m_services.beeps = 0; }
    void cleanup() { NotificationCenter::resetDefaultCenter(); }

    // The second argument of observe() names the poster whose own posts that observer does not
    // want to hear. Observers run in the order they were registered, which the list comparisons
    // rely on.
    void stopEditingSkipsThePoster()
    {
        QObject first, second;
        QStringList heard;
        StopEditing::observe(&first, &first, [&] { heard << u"first"_s; });
        StopEditing::observe(&second, &second, [&] { heard << u"second"_s; });
        StopEditing::observe(&second, nullptr, [&] { heard << u"everyone"_s; });

        StopEditing::post(&first);
        QCOMPARE(heard, QStringList({u"second"_s, u"everyone"_s}));
        heard.clear();
        // A post without a poster still reaches the observer registered with null. A null poster
        // must therefore not count as equal to a null second argument, or "everyone" would be
        // missing here.
        StopEditing::post();
        QCOMPARE(heard, QStringList({u"first"_s, u"second"_s, u"everyone"_s}));
        heard.clear();
        {
            // The observation has to end with its object. If it outlived this block, the next post
            // would add "gone" to the list.
            QObject gone;
            StopEditing::observe(&gone, nullptr, [&] { heard << u"gone"_s; });
        }
        StopEditing::post(&second);
        QCOMPARE(heard, QStringList({u"first"_s, u"everyone"_s}));
    }

    void childWindowsCloseWithTheirOwnChildren()
    {
        QWidget parent;
        parent.show();
        ChildWindows children(&parent);
        QVERIFY(!children.hasChildWindows());

        // Both widgets start without a parent and are handed to the parent window below.
        // QWidget::setParent() without flags turns a window into an embedded child, so the
        // isWindow() check shows that adding keeps the window flags.
        auto *inspector = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto *notes = new QWidget(nullptr, Qt::Tool);
        children.addChildWindow(inspector);
        children.addChildWindow(notes);
        // Adding the same window twice must leave one entry; the list compared below has two
        // windows, not three.
        children.addChildWindow(notes);
        QCOMPARE(inspector->parentWidget(), &parent);
        QVERIFY(inspector->isWindow());
        QCOMPARE(children.childWindows(), QList<QWidget *>({inspector, notes}));
        QCOMPARE(children.firstChildWindow(), inspector);

        // The calendar belongs to the inspector and is never added to the list itself, so it can
        // only close by way of its parent.
        auto *calendar = new QWidget(inspector, Qt::Tool);
        inspector->show();
        notes->show();
        calendar->show();
        // Closing empties the list but must not delete the windows at once, because their
        // visibility is read through the same pointers straight afterwards.
        children.closeChildWindows();
        QVERIFY(!children.hasChildWindows());
        QVERIFY(!inspector->isVisible());
        QVERIFY(!notes->isVisible());
        QVERIFY(!calendar->isVisible());

        // A window deleted from outside has to drop out of the list by itself; otherwise
        // firstChildWindow() would hand out a dangling pointer.
        auto *destroyed = new QWidget(nullptr, Qt::Tool);
        children.addChildWindow(destroyed);
        delete destroyed;
        QVERIFY(!children.hasChildWindows());
        QCOMPARE(children.firstChildWindow(), nullptr);
    }

    void interfaceFilesLoadByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loads");
        QTest::newRow("registered") << u"Sample"_s << true;
        QTest::newRow("builder fails") << u"Broken"_s << false;
        QTest::newRow("unknown") << u"Missing"_s << false;
    }
    void interfaceFilesLoadByName()
    {
        QFETCH(QString, name);
        QFETCH(bool, loads);
        QObject owner;
        QObject *seenOwner = nullptr;
        InterfaceFiles::registerInterface(u"Sample"_s, [&](QObject *o) {
            seenOwner = o;
            return new QLabel(u"sample"_s);
        });
        // A registered builder that returns null counts as a failed load, just like a name nobody
        // registered: same warning, same single beep.
        InterfaceFiles::registerInterface(u"Broken"_s, [](QObject *) { return nullptr; });
        // The expected warning must be announced before the load. Qt Test also fails the row if
        // the announced message never comes, so this checks the wording as well as silencing it.
        if (!loads)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(u"Failed to load "_s + name + u".nib"_s));
        std::unique_ptr<QWidget> window(InterfaceFiles::load(name, &owner));
        QCOMPARE(bool(window), loads);
        QCOMPARE(m_services.beeps, loads ? 0 : 1);
        if (loads)
            QCOMPARE(seenOwner, &owner);
        // The first builder holds references to this function's locals, so it must be gone from
        // the registry before they are.
        InterfaceFiles::unregisterInterface(u"Sample"_s);
        InterfaceFiles::unregisterInterface(u"Broken"_s);
        QVERIFY(!InterfaceFiles::hasInterface(u"Sample"_s));
    }

    void imagesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("with extension") << u"edit_mode.tif"_s << QSize(16, 12);
        QTest::newRow("without extension") << u"empty32"_s << QSize(32, 32);
        QTest::newRow("other extension") << u"AquaTabNew.png"_s << QSize(16, 16);
        // An invalid QSize marks the row where no image is expected, and the test also takes it as
        // the sign to expect a warning.
        QTest::newRow("unknown") << u"nothing.png"_s << QSize();
    }
    void imagesByName()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        if (!size.isValid())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(u"No image named "_s + name));
        const QPixmap image = ImageLookup::imageNamed(name);
        // A null pixmap reports a size of 0 by 0, which is not the same as the invalid QSize() in
        // the data, so it is translated before comparing.
        QCOMPARE(image.isNull() ? QSize() : image.size(), size);
    }

    void roundedRectangles_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QList<QPointF>>("inside");
        QTest::addColumn<QList<QPointF>>("outside");
        // A rectangle without width gives an empty path, and even a point lying on its collapsed
        // edge is outside.
        QTest::newRow("empty") << QRectF(5, 5, 0, 10) << 4.0 << QList<QPointF>() << QList<QPointF>({QPointF(5, 10)});
        QTest::newRow("no radius") << QRectF(0, 0, 20, 10) << 0.0 << QList<QPointF>({QPointF(0.2, 0.2), QPointF(19.8, 9.8)}) << QList<QPointF>();
        QTest::newRow("negative radius") << QRectF(0, 0, 20, 10) << -3.0 << QList<QPointF>({QPointF(0.2, 0.2)}) << QList<QPointF>();
        // The corner circle is centred on (3, 3). The point (0.3, 0.3) is about 3.8 away from it,
        // beyond the radius, so it is cut off, while (3, 0.5) is only 2.5 away and stays inside.
        QTest::newRow("small radius") << QRectF(0, 0, 20, 10) << 3.0 << QList<QPointF>({QPointF(3, 0.5), QPointF(10, 5), QPointF(19.5, 5)})
                                      << QList<QPointF>({QPointF(0.3, 0.3), QPointF(19.7, 9.7)});
        // A radius of 8 does not fit a height of 10. Held to half the height, 5, the left end is a
        // half circle around (5, 5): (1, 1) is about 5.7 away and outside, (0.5, 5) is 4.5 away
        // and inside.
        QTest::newRow("radius beyond half the height") << QRectF(0, 0, 40, 10) << 8.0 << QList<QPointF>({QPointF(0.5, 5), QPointF(39.5, 5), QPointF(20, 0.5)})
                                                       << QList<QPointF>({QPointF(1, 1), QPointF(1, 9), QPointF(39, 1), QPointF(39, 9)});
    }
    void roundedRectangles()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, radius);
        QFETCH(QList<QPointF>, inside);
        QFETCH(QList<QPointF>, outside);
        const QPainterPath path = RoundRect::bezierPathWithRoundedRect(rect, radius);
        QCOMPARE(path.isEmpty(), rect.isEmpty());
        if (!rect.isEmpty())
            QCOMPARE(path.boundingRect(), rect);
        // A rounded path starts at the middle of the top edge, not at a corner. Anything that
        // walks its elements can depend on that.
        if (radius > 0 && !rect.isEmpty())
            QCOMPARE(path.elementAt(0), QPainterPath::Element({rect.center().x(), rect.top(), QPainterPath::MoveToElement}));
        for (const QPointF &p : inside)
            QVERIFY2(path.contains(p), qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
        for (const QPointF &p : outside)
            QVERIFY2(!path.contains(p), qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));

        QPainterPath appended = RoundRect::bezierPathWithRoundedRect(QRectF(100, 100, 4, 4), 0);
        RoundRect::appendBezierPathWithRoundedRect(appended, rect, radius);
        // The square already in the path has five elements, a move and four lines. Appending must
        // keep these and add exactly what the path has on its own.
        QCOMPARE(appended.elementCount(), 5 + path.elementCount());
    }

    void sharedShadowSettings()
    {
        // The first two arguments come back as the downward offset and the blur. The other two, 45
        // and 0.5, leave no trace: the offset stays straight down and the colour plain opaque dark
        // grey.
        ZYRShadow::showShadowHeight(3, 5, 45, 0.5f);
        QCOMPARE(ZYRShadow::current().offset, QPointF(0, 3));
        QCOMPARE(ZYRShadow::current().blurRadius, 5.0);
        QCOMPARE(ZYRShadow::current().color, QColor(Qt::darkGray));
        ZYRShadow::hideShadow();
        QVERIFY(!ZYRShadow::current().isVisible());
        ZYRShadow::defaultShadow();
        QCOMPARE(ZYRShadow::current().offset, QPointF(0, 7));
        QCOMPARE(ZYRShadow::current().blurRadius, 13.0);
        ZYRShadow::hideShadow();
    }

    void shadowFallsBelowTheShape_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void shadowFallsBelowTheShape()
    {
        QFETCH(bool, shown);
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainterPath shape;
        shape.addRect(10, 10, 40, 20);
        // The shape covers y 10 to 30. With an offset of 6 its shadow reaches about 36, so the
        // pixel at y 33 lies below the shape but within the shadow, while those at 5 and 55 are
        // clear of both.
        if (shown)
            ZYRShadow::showShadowHeight(6, 2, 0, 0);
        else
            ZYRShadow::hideShadow();
        {
            QPainter painter(&image);
            ZYRShadow::fillPath(painter, shape, Qt::blue);
        }
        // Hidden before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the shadow on for later tests.
        ZYRShadow::hideShadow();
        QCOMPARE(image.pixelColor(30, 20), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(30, 33).lightness() < 200, shown);
        QCOMPARE(image.pixelColor(30, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(30, 55), QColor(Qt::white));
    }

    void engravedTextPutsTheLightCopyBelow()
    {
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QFont font;
            font.setPixelSize(24);
            Drawing::drawEngravedText(painter, QRectF(image.rect()), Qt::AlignCenter, u"III"_s, font, Qt::red, Qt::blue);
        }
        int lowestRed = -1;
        int lowestBlue = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The narrow limits leave out edge pixels blended with white or with the other
                // colour. Rows are scanned from the top, so the last match is the lowest.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                    lowestRed = y;
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    lowestBlue = y;
            }
        }
        // Still -1 if no blue pixel was found, so this catches text that was not drawn at all.
        QVERIFY(lowestBlue > 0);
        QCOMPARE(lowestRed, lowestBlue + 1);
    }

    void signalColoursReadableOnTheirGround_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("ground");

        // By the usual relative-luminance formula red on white has a contrast of about 4.0, so it
        // must be darkened. The next two rows also fall short of 4.5, on dark grounds, and need
        // lightening.
        QTest::newRow("overdue red on white") << QColor(Qt::red) << QColor(Qt::white);
        QTest::newRow("overdue red on a dark list") << QColor(Qt::red) << QColor(0x23, 0x23, 0x23);
        QTest::newRow("loss red on black") << QColor(0xc8, 0x1e, 0x1e) << QColor(Qt::black);
        QTest::newRow("already readable stays") << QColor(0x80, 0, 0) << QColor(Qt::white);
    }
    void signalColoursReadableOnTheirGround()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, ground);
        const QColor readable = Drawing::readableOn(colour, ground);
        QVERIFY2(Drawing::contrast(readable, ground) >= 4.5, qPrintable(readable.name()));
        // Still red: lightened or darkened, never turned another hue.
        QVERIFY(readable.red() > readable.green() && readable.red() > readable.blue());
        // A colour with a contrast of 5 or more must come back untouched. Between 4.5 and 5 either
        // outcome passes, which leaves the helper some margin above its limit.
        if (Drawing::contrast(colour, ground) >= 5)
            QCOMPARE(readable, colour);
    }

    void sharedInstancesStayOneUntilReset()
    {
        OnlyOne &first = OnlyOne::sharedInstance();
        first.value = 7;
        QCOMPARE(&OnlyOne::sharedInstance(), &first);
        QVERIFY(OnlyOne::hasSharedInstance());
        OnlyOne::resetSharedInstance();
        QVERIFY(!OnlyOne::hasSharedInstance());
        // The reset destroyed the object behind the earlier reference, so that must not be used
        // any more. Asking again builds a new instance, whose value is 0 and not 7.
        QCOMPARE(OnlyOne::sharedInstance().value, 0);

        sharedUndoStack().push(new QUndoCommand(u"Edit"_s));
        QCOMPARE(sharedUndoStack().count(), 1);
        resetSharedUndoStack();
        QCOMPARE(sharedUndoStack().count(), 0);
    }

private:
    BeepCounter m_services;
};

QTEST_MAIN(TestControlsBase)
#include "tst_controlsbase.moc"
