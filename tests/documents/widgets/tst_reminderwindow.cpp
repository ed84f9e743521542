/*
 * Drives the watermark window and the reminder window built on it, from the settings in the
 * defaults to the stamped PDF and the stored reminder. Most stamping tests open a window over a
 * one-page invoice, change a setting, draw the resulting PDF as an image and measure where a
 * colour lies. The reminder tests store overdue invoices in the service, let the billing pane open
 * the windows, and then look for reminders in the pane and events in the calendar store. Settings,
 * registered services and the calendar store are shared by the whole process, so init sets them up
 * and cleanup takes them down around each test.
 */
#include "BillingServiceTest.h"
#include "DocumentWidgetsTestSupport.h"
#include "tests/documents/RecordedMail.h"

#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/JUVPDFWatermarkController.h"
#include "documents/widgets/PDFWatermarkController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/richtext/RtfReader.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/InvoiceReminder.h"
#include "shell/registry/SubsystemEntries.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// At 72 pixels an inch one pixel is one point, so positions in an image compare directly with page
// points. The middle of a Letter page is 306, 396.
constexpr int kDpi = 72;

// Empty when the PDF cannot be written or read. Every call for the same folder writes the same
// file name, so the bytes are returned and not the path.
QByteArray invoicePDF(const QString &folder, int pages = 1)
{
    const QString path = QDir(folder).filePath(u"invoice.pdf"_s);
    if (!DocumentWidgetsTest::writeInvoicePDF(path, pages))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The output folder under the build folder, where the stamped PDFs and their pages stay.
QString outputFolder()
{
    const QString folder = qEnvironmentVariable("JUVO_DOCUMENTS_OUTPUT", QDir::tempPath()) + u"/reminderwindow"_s;
    QDir().mkpath(folder);
    return folder;
}

// Page 1 of the PDF as pdftoppm draws it at 72 pixels an inch (one pixel a point); null when
// it failed.
QImage firstPageOf(const QByteArray &pdf, const QString &name)
{
    // The name serves both the PDF and its picture, so two calls with the same name overwrite each
    // other.
    const QString base = QDir(outputFolder()).filePath(name);
    QFile file(base + u".pdf"_s);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    file.close();
    QProcess pdftoppm;
    // With -singlefile the tool adds no page number, so the picture lands at the base name plus
    // .png, where the last line reads it.
    pdftoppm.start(u"pdftoppm"_s, {u"-png"_s, u"-r"_s, QString::number(kDpi), u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-singlefile"_s, file.fileName(), base});
    // This also covers a missing pdftoppm, since waiting on a process that never started returns
    // false.
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitStatus() != QProcess::NormalExit || pdftoppm.exitCode() != 0)
        return {};
    // The 32-bit format is what lets near read a scan line as an array of QRgb.
    return QImage(base + u".png"_s).convertToFormat(QImage::Format_RGB32);
}

// The pixels near the colour: their count and bounds.
struct Found
{
    int count = 0;
    // Starts as a null rectangle, which a union ignores, so the first matching pixel alone sets
    // the bounds.
    QRect bounds;
};

// The differences of red, green and blue are added up and the sum must stay below the tolerance.
// Pure red against (255, 128, 128) gives 0 + 128 + 128 = 256, so a blended stamp is not taken for
// an opaque one. A null image finds nothing.
Found near(const QImage &image, QColor colour, int tolerance = 30)
{
    Found found;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qRed(line[x]) - colour.red()) + std::abs(qGreen(line[x]) - colour.green()) + std::abs(qBlue(line[x]) - colour.blue()) < tolerance) {
                ++found.count;
                found.bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return found;
}

QImage solid(QColor colour, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The plain text of the stored watermark text.
QString textFromDefaults()
{
    QTextDocument document;
    RtfReader().read(Defaults::standard().dataForKey(PDFWatermarkController::TextDefaultsKey), &document);
    return document.toPlainText().trimmed();
}

// Both init and cleanup clear these keys. A setting stored under a further key has to be added
// here, or it carries over from one test to the next.
const QStringList &watermarkKeys()
{
    static const QStringList keys{PDFWatermarkController::TextDefaultsKey, PDFWatermarkController::ImageDefaultsKey, PDFWatermarkController::AngleKey,
                                  PDFWatermarkController::XOffsetKey,      PDFWatermarkController::YOffsetKey,       PDFWatermarkController::AlphaKey};
    return keys;
}

} // namespace

// The watermark window over the real stamper, its pages drawn by pdftoppm, and the overdue
// reminder window reached from the billing pane over the real in-process service, with the
// calendar store in the test's folder.
class TestReminderWindow : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    // Fixes the default locale, so that dates and numbers do not follow the machine's own
    // settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init();
    void cleanup();

    void firstUse();
    void placementAndOpacity_data();
    void placementAndOpacity();
    void burstStampsOnce_data();
    void burstStampsOnce();
    void textAndImage();
    void centerResetsAngle();
    void clearImageForgetsIt();
    void textInFirstAttributes();
    void unreadableSettings_data();
    void unreadableSettings();
    void doneAndCancel();
    void failedStamping();
    void sidebarWidth();

    void remindersForOverdue_data();
    void remindersForOverdue();
    void mailTwiceThenCancel();
    void refusedReminder();
    void controlsShowWhole();

private:
    // A window over a one-page invoice, stamped with the saved settings.
    PDFWatermarkController *window(int pages = 1);
    std::shared_ptr<ArchivedInvoice> overdueInvoice(const QString &number);
    QList<JUVPDFWatermarkController *> reminderWindows() const;
    QList<std::shared_ptr<InvoiceReminder>> remindersOf(const QString &identifier) const;

    // The one-page invoice made afresh by init. The windows stamp it, and each stored invoice
    // carries it as its PDF.
    QByteArray m_pdf;
};

void TestReminderWindow::init()
{
    startService();
    // Document production as the program registers it.
    SubsystemEntries::DocumentServices services;
    services.generatePDF = &ArchivedInvoiceAutomation::triggerPDFGeneration;
    // The billing pane reaches the reminder window through this entry. The delegate is moved
    // along, and its answer decides whether the window may close.
    services.watermark = [](const QByteArray &pdf, const QVariantMap &info, PDFWatermarkController::Delegate done) {
        JUVPDFWatermarkController::openReminder(pdf, info, std::move(done));
    };
    SubsystemEntries::shared().registerDocumentServices(services);
    for (const QString &key : watermarkKeys())
        Defaults::standard().removeObjectForKey(key);
    for (const QString &key : CalAlarmController::saveKeys())
        Defaults::standard().removeObjectForKey(key);
    // The folder is set before the store is reset, so that the shared store used next works in the
    // test's folder.
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_root->filePath(u"Calendars"_s));
    CalendarStore::resetSharedCalendarStore();
    // Nothing else here makes the folder, and the tests add calendars to it.
    QVERIFY(QDir().mkpath(CalendarStore::sharedCalendarStore().directory()));
    m_pdf = invoicePDF(m_root->path());
    QVERIFY(!m_pdf.isEmpty());
}

void TestReminderWindow::cleanup()
{
    // Deleting a window deletes its own top-level pop-ups as well.
    QList<QPointer<PDFWatermarkController>> windows;
    // The windows are gathered before any is deleted, since a deletion can take other top-level
    // widgets of the list with it. A guarded pointer to a window already gone is null, and
    // deleting null does nothing.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<PDFWatermarkController *>(widget))
            windows.append(window);
    }
    for (const QPointer<PDFWatermarkController> &window : std::as_const(windows))
        delete window.data();
    // The windows are deleted before this, while the services and the billing service that their
    // delegates were given still exist.
    SubsystemEntries::resetShared();
    stopService();
    for (const QString &key : watermarkKeys())
        Defaults::standard().removeObjectForKey(key);
    for (const QString &key : CalAlarmController::saveKeys())
        Defaults::standard().removeObjectForKey(key);
    // The key is removed before the reset, so the next shared store does not keep the test's
    // folder.
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
    CalendarStore::resetSharedCalendarStore();
}

// The window has no parent and the caller does not own it: it goes when it closes itself or in
// cleanup. Setting the PDF stamps it at once, so callers can read the final data without waiting.
// More than one page makes a new PDF; otherwise the one from init is used.
PDFWatermarkController *TestReminderWindow::window(int pages)
{
    auto *made = new PDFWatermarkController(Defaults::standard());
    made->setOriginalPDFData(pages == 1 ? m_pdf : invoicePDF(m_root->path(), pages));
    made->show();
    return made;
}

// Empty defaults: the red words, 34 points, upright, opaque, about the middle of the page;
// the numbers saved as 1 and 0.
void TestReminderWindow::firstUse()
{
    PDFWatermarkController *stamp = window();
    const AttributedText text = stamp->attributedString();
    QCOMPARE(text.toPlainText(), u"INVOICE OVERDUE"_s);
    QCOMPARE(text.runs().size(), 1);
    QCOMPARE(text.runs().first().format.foreground().color(), QColor(Qt::red));
    QCOMPARE(text.runs().first().format.font().pointSizeF(), 34.0);
    QVERIFY(!stamp->finalData().isEmpty());
    // Nothing was changed by hand, so opening the window is enough to save the settings.
    QCOMPARE(Defaults::standard().objectForKey(PDFWatermarkController::AlphaKey).toDouble(), 1.0);
    for (const QString &key : {PDFWatermarkController::AngleKey, PDFWatermarkController::XOffsetKey, PDFWatermarkController::YOffsetKey})
        QCOMPARE(Defaults::standard().objectForKey(key).toDouble(), 0.0);
    QVERIFY(!Defaults::standard().dataForKey(PDFWatermarkController::TextDefaultsKey).isEmpty());
    QCOMPARE(stamp->pdfDocument()->pageCount(), 1);

    const QImage page = firstPageOf(stamp->finalData(), u"first-use"_s);
    QVERIFY(!page.isNull());
    const Found red = near(page, Qt::red);
    QVERIFY2(red.count > 300, qPrintable(QString::number(red.count)));
    // Upright: wider than tall, about the middle of the Letter page.
    QVERIFY(red.bounds.width() > 3 * red.bounds.height());
    // The middle is half of 612 by 792. Twelve pixels leave room for the ink of the letters not
    // filling the line evenly.
    QVERIFY2(std::abs(red.bounds.center().x() - 306) < 12 && std::abs(red.bounds.center().y() - 396) < 12,
             qPrintable(u"%1,%2"_s.arg(red.bounds.center().x()).arg(red.bounds.center().y())));
}

void TestReminderWindow::placementAndOpacity_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QColor>("seen");
    QTest::addColumn<bool>("upright");
    QTest::newRow("moved right and up") << 0.0 << QPointF(120, 80) << 1.0 << QColor(255, 0, 0) << true;
    QTest::newRow("moved left and down") << 0.0 << QPointF(-100, -150) << 1.0 << QColor(255, 0, 0) << true;
    // Turned by 90 degrees the words stand on end, so the bounds have to be taller than wide.
    QTest::newRow("turned a right angle") << 90.0 << QPointF() << 1.0 << QColor(255, 0, 0) << false;
    // Red at half opacity over white paper leaves 255 * 0.5, about 128, in green and blue. A
    // quarter leaves 255 * 0.75, about 191.
    QTest::newRow("half opaque") << 0.0 << QPointF() << 0.5 << QColor(255, 128, 128) << true;
    QTest::newRow("a quarter opaque") << 0.0 << QPointF() << 0.25 << QColor(255, 191, 191) << true;
}

// The page shows the stamp where the offsets put it (points right and up from the middle),
// turned by the angle, blended by the opacity.
void TestReminderWindow::placementAndOpacity()
{
    QFETCH(double, angle);
    QFETCH(QPointF, offset);
    QFETCH(double, alpha);
    QFETCH(QColor, seen);
    QFETCH(bool, upright);
    PDFWatermarkController *stamp = window();
    // The slider counts in hundredths: 0.25 is set as 25.
    stamp->alphaSlider()->setValue(qRound(alpha * 100));
    stamp->angleField()->setValue(angle);
    stamp->xOffsetChanged(offset.x());
    stamp->yOffsetChanged(offset.y());
    // Up to here nothing is stamped again, the changes only wait for the timer. The spy below can
    // therefore be made after them and still catch the signal, as no events run in between.
    QVERIFY(stamp->refreshPending());
    QSignalSpy stamped(stamp, &PDFWatermarkController::watermarkUpdated);
    QVERIFY(stamped.wait(2000));
    QCOMPARE(stamped.first().first().toBool(), true);

    // The row's name becomes the file name, with hyphens for spaces, so each row keeps its own
    // picture.
    const QImage page = firstPageOf(stamp->finalData(), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(!page.isNull());
    const Found colour = near(page, seen, 24);
    QVERIFY2(colour.count > 200, qPrintable(QString::number(colour.count)));
    // No opaque red where the stamp is blended.
    if (alpha < 1)
        QCOMPARE(near(page, Qt::red, 24).count, 0);
    QCOMPARE(colour.bounds.width() > colour.bounds.height(), upright);
    // Offsets count upwards while image rows count downwards, hence the minus: (120, 80) is
    // expected at 426, 316 and (-100, -150) at 206, 546.
    const QPoint expected(qRound(306 + offset.x()), qRound(396 - offset.y()));
    QVERIFY2((colour.bounds.center() - expected).manhattanLength() < 20,
             qPrintable(u"%1,%2"_s.arg(colour.bounds.center().x()).arg(colour.bounds.center().y())));
    // Saved with the refresh.
    QCOMPARE(Defaults::standard().objectForKey(PDFWatermarkController::XOffsetKey).toDouble(), offset.x());
    QCOMPARE(Defaults::standard().objectForKey(PDFWatermarkController::AlphaKey).toDouble(), alpha);
}

void TestReminderWindow::burstStampsOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("delay");
    QTest::newRow("opacity") << u"alpha"_s << PDFWatermarkController::AlphaRefreshDelay;
    QTest::newRow("angle") << u"angle"_s << PDFWatermarkController::SettingRefreshDelay;
    QTest::newRow("text") << u"text"_s << PDFWatermarkController::SettingRefreshDelay;
}

// Ten changes within the delay stamp once, after the last, with the last value.
void TestReminderWindow::burstStampsOnce()
{
    QFETCH(QString, control);
    QFETCH(int, delay);
    PDFWatermarkController *stamp = window();
    // Made after the window's first stamp, so only stamps caused by the burst are counted.
    QSignalSpy stamped(stamp, &PDFWatermarkController::watermarkUpdated);
    QElapsedTimer burst;
    burst.start();
    for (int step = 1; step <= 10; ++step) {
        // The tenth step leaves the opacity at 100 - 50 = 50, read back as 0.5, or the angle at
        // 30. For the text, ten letters are typed behind the words already there.
        if (control == u"alpha"_s)
            stamp->alphaSlider()->setValue(100 - step * 5);
        else if (control == u"angle"_s)
            stamp->angleField()->setValue(step * 3);
        else
            QTest::keyClick(stamp->textField(), Qt::Key_A);
    }
    // If the ten steps took longer than the delay, a count of stamps would say nothing about
    // joining them.
    QVERIFY(burst.elapsed() < delay);
    QCOMPARE(stamped.count(), 0);
    // The wait runs the timers. The 200 milliseconds beyond the delay also give a surplus second
    // stamp time to show.
    QTest::qWait(delay + 200);
    QCOMPARE(stamped.count(), 1);
    if (control == u"alpha"_s)
        QCOMPARE(stamp->settings().value(PDFWatermarkController::AlphaKey).toDouble(), 0.5);
    else if (control == u"angle"_s)
        QCOMPARE(stamp->settings().value(PDFWatermarkController::AngleKey).toDouble(), 30.0);
    else
        QCOMPARE(stamp->watermarkString(), u"INVOICE OVERDUEaaaaaaaaaa"_s);
}

// The image goes over the text, with the same placement and opacity.
void TestReminderWindow::textAndImage()
{
    PDFWatermarkController *stamp = window();
    // Setting an image stamps straight away, unlike the controls, so the final data is read
    // without waiting.
    stamp->setImage(solid(Qt::blue, QSize(60, 60)));
    const QImage page = firstPageOf(stamp->finalData(), u"text-and-image"_s);
    QVERIFY(!page.isNull());
    const Found blue = near(page, Qt::blue);
    const Found red = near(page, Qt::red);
    QVERIFY(red.count > 200);
    // At a point a pixel, the 60 by 60 image covers 3600 pixels; 3000 allows for softened edges.
    QVERIFY2(blue.count > 3000, qPrintable(QString::number(blue.count)));
    // Both centred; the square covers the middle of the text.
    QVERIFY((blue.bounds.center() - QPoint(306, 396)).manhattanLength() < 6);
    // The words reach out on both sides of the square, so their bounds still enclose its middle
    // although blue hides the letters there.
    QVERIFY(red.bounds.contains(blue.bounds.center()));
    // The single pixel in the middle decides which of the two lies on top.
    QCOMPARE(near(page.copy(306, 396, 1, 1), Qt::blue, 6).count, 1);
    QVERIFY(!Defaults::standard().dataForKey(PDFWatermarkController::ImageDefaultsKey).isEmpty());
    QVERIFY(!QImage::fromData(Defaults::standard().dataForKey(PDFWatermarkController::ImageDefaultsKey), "PNG").isNull());

    // Moved and turned together.
    stamp->angleChanged(90);
    stamp->xOffsetChanged(-150);
    // Stamps now instead of waiting for the timer, which the two changes above have started.
    QVERIFY(stamp->updateWatermark());
    const QImage moved = firstPageOf(stamp->finalData(), u"text-and-image-moved"_s);
    const Found movedBlue = near(moved, Qt::blue);
    const Found movedRed = near(moved, Qt::red);
    // The square is expected at 306 - 150 = 156. A right angle leaves its outline the same, so the
    // turn is judged by the words, which become taller than wide.
    QVERIFY((movedBlue.bounds.center() - QPoint(156, 396)).manhattanLength() < 6);
    QVERIFY(movedRed.bounds.height() > movedRed.bounds.width());
    QVERIFY(movedRed.bounds.contains(movedBlue.bounds.center()));
}

// Centre resets the angle as well as the offsets.
void TestReminderWindow::centerResetsAngle()
{
    PDFWatermarkController *stamp = window();
    stamp->angleField()->setValue(45);
    stamp->xOffsetChanged(80);
    stamp->yOffsetChanged(-60);
    QVERIFY(stamp->updateWatermark());
    // Unlike a change of a single control, this stamps at once and also drops the refresh that the
    // earlier changes might have left waiting.
    stamp->centerWatermark();
    QVERIFY(!stamp->refreshPending());
    QCOMPARE(stamp->settings(), (QVariantMap{{u"angle"_s, 0.0}, {u"xOffset"_s, 0.0}, {u"yOffset"_s, 0.0}, {u"alpha"_s, 1.0}}));
    QCOMPARE(stamp->angleField()->value(), 0.0);
    const Found red = near(firstPageOf(stamp->finalData(), u"centred"_s), Qt::red);
    // Words still turned by 45 degrees would have bounds about as tall as wide, so this shows that
    // the angle is gone from the PDF and not just from the field.
    QVERIFY(red.bounds.width() > 3 * red.bounds.height());
    QVERIFY((red.bounds.center() - QPoint(306, 396)).manhattanLength() < 20);
}

void TestReminderWindow::clearImageForgetsIt()
{
    PDFWatermarkController *stamp = window();
    stamp->setImage(solid(Qt::blue, QSize(40, 40)));
    QVERIFY(!Defaults::standard().dataForKey(PDFWatermarkController::ImageDefaultsKey).isEmpty());
    stamp->clearImage();
    // The key is removed altogether; an empty value left in its place would still count as stored.
    QVERIFY(!Defaults::standard().objectForKey(PDFWatermarkController::ImageDefaultsKey).isValid());
    // The stamp is laid again without the image, with no call to updateWatermark needed.
    QCOMPARE(near(firstPageOf(stamp->finalData(), u"image-cleared"_s), Qt::blue).count, 0);
    // The next window starts without it.
    PDFWatermarkController *next = window();
    QVERIFY(next->image().isNull());
}

// A text of several fonts comes back in its first character's attributes throughout, and
// the next window reads it back from its RTF.
void TestReminderWindow::textInFirstAttributes()
{
    PDFWatermarkController *stamp = window();
    QTextCharFormat large;
    large.setFont(QFont(u"DejaVu Serif"_s, 48));
    large.setForeground(QColor(0, 128, 0));
    QTextCharFormat small;
    small.setFont(QFont(u"DejaVu Sans"_s, 12));
    small.setForeground(Qt::blue);
    // The first run is green at 48 points, the second blue at 12. Only the green one's attributes
    // may survive.
    stamp->setAttributedString(AttributedText(u"PAST "_s, large).append(u"DUE"_s, small));
    QCOMPARE(stamp->attributedString().runs().size(), 1);
    QCOMPARE(stamp->watermarkString(), u"PAST DUE"_s);
    QVERIFY(stamp->updateWatermark());
    // No blue in the picture means the second run's colour did not reach the PDF either.
    QCOMPARE(near(firstPageOf(stamp->finalData(), u"first-attributes"_s), Qt::blue).count, 0);
    stamp->close();

    PDFWatermarkController *next = window();
    const AttributedText read = next->attributedString();
    QCOMPARE(read.toPlainText(), u"PAST DUE"_s);
    QCOMPARE(read.runs().first().format.foreground().color(), QColor(0, 128, 0));
    QCOMPARE(read.runs().first().format.font().pointSizeF(), 48.0);
    QCOMPARE(read.runs().first().format.font().family(), u"DejaVu Serif"_s);
    // An empty text stamps nothing and leaves the stored one; a new one takes the attributes.
    next->setWatermarkString(QString());
    // With no text and no image there is nothing to lay, yet the update succeeds and the final
    // data is the original PDF, byte for byte.
    QVERIFY(next->updateWatermark());
    QCOMPARE(next->finalData(), next->originalPDFData());
    QCOMPARE(textFromDefaults(), u"PAST DUE"_s);
    next->setWatermarkString(u"LATE"_s);
    // The attributes outlive the empty text, although no character was left to carry them.
    QCOMPARE(next->attributedString().runs().first().format.font().pointSizeF(), 48.0);
}

void TestReminderWindow::unreadableSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("text of an older archive") << PDFWatermarkController::TextDefaultsKey << QVariant(QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84", 15));
    QTest::newRow("image of an older archive") << PDFWatermarkController::ImageDefaultsKey << QVariant(QByteArray("\x04\x0bstreamtyped NSImage", 20));
    // Read as a number, such text would turn into 0 and make the stamp invisible. The window has
    // to fall back to 1.0 instead.
    QTest::newRow("alpha not a number") << PDFWatermarkController::AlphaKey << QVariant(u"opaque"_s);
    QTest::newRow("angle not a number") << PDFWatermarkController::AngleKey << QVariant(u"north"_s);
}

// A stored value that does not read counts as absent.
void TestReminderWindow::unreadableSettings()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    // Stored before the window exists, because a window reads its settings as it opens.
    Defaults::standard().setValue(key, stored);
    // An expected message that does not arrive fails the test, so the warning is required here and
    // not merely hushed. Numbers that do not read expect no warning.
    if (key == PDFWatermarkController::TextDefaultsKey)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"watermark: the stored text does not read"_s));
    if (key == PDFWatermarkController::ImageDefaultsKey)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"watermark: the stored image does not read"_s));
    PDFWatermarkController *stamp = window();
    QCOMPARE(stamp->attributedString(), PDFWatermarkController::defaultText());
    QVERIFY(stamp->image().isNull());
    // One value that does not read leaves the others at their defaults and does not stop the
    // stamping.
    QCOMPARE(stamp->settings(), (QVariantMap{{u"angle"_s, 0.0}, {u"xOffset"_s, 0.0}, {u"yOffset"_s, 0.0}, {u"alpha"_s, 1.0}}));
    QVERIFY(!stamp->finalData().isEmpty());
}

// Done hands over what the preview shows, a pending change laid first; Cancel hands nothing
// and the information, the settings staying saved; a refusal keeps the window open.
void TestReminderWindow::doneAndCancel()
{
    const QVariantMap info{{u"invoiceNumber"_s, u"1007"_s}};
    QList<QPair<QByteArray, QVariantMap>> answers;
    // The delegate captures this by reference, so changing it later turns a refusal into an
    // acceptance without setting a new delegate.
    bool take = false;
    // Becomes null once the window is deleted, which is how the test sees that it closed.
    QPointer<PDFWatermarkController> stamp = window();
    stamp->setAssociatedInfo(info);
    stamp->setDelegate([&](const QByteArray &pdf, const QVariantMap &back) {
        answers.append({pdf, back});
        return take;
    });
    const QByteArray before = stamp->finalData();
    // Left pending on purpose: done has to stamp first, so the PDF handed over differs from the
    // one noted above.
    stamp->alphaSlider()->setValue(40);
    QVERIFY(stamp->refreshPending());
    // Refused: the window stays, says why, and Done can be clicked again.
    QVERIFY(!stamp->done());
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.first().first != before);
    QCOMPARE(answers.first().first, stamp->finalData());
    QVERIFY(!stamp->statusText().isEmpty());
    QVERIFY(stamp->isVisible());
    // Red at 0.4 over white leaves 255 * 0.6 = 153 in green and blue, so the new opacity is in the
    // PDF that was handed over.
    QCOMPARE(near(firstPageOf(answers.first().first, u"done-pending"_s), QColor(255, 153, 153), 24).count > 200, true);
    take = true;
    QVERIFY(stamp->done());
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.last().second, info);
    // The deletion may need the event loop, so it is waited for.
    QTRY_VERIFY(!stamp);

    QPointer<PDFWatermarkController> cancelled = window();
    cancelled->setAssociatedInfo(info);
    cancelled->setDelegate([&](const QByteArray &pdf, const QVariantMap &back) {
        answers.append({pdf, back});
        return true;
    });
    cancelled->angleField()->setValue(12);
    cancelled->cancel();
    QCOMPARE(answers.size(), 3);
    // An empty PDF is how the delegate recognises a cancelled window, while the information still
    // tells it which invoice was meant.
    QVERIFY(answers.last().first.isEmpty());
    QCOMPARE(answers.last().second, info);
    QTRY_VERIFY(!cancelled);
    // The window was cancelled before the timer ran, so cancel itself has to save the changed
    // angle.
    QCOMPARE(Defaults::standard().objectForKey(PDFWatermarkController::AngleKey).toDouble(), 12.0);

    // Closed in any other way: no answer.
    QPointer<PDFWatermarkController> closed = window();
    closed->setDelegate([&](const QByteArray &pdf, const QVariantMap &back) {
        answers.append({pdf, back});
        return true;
    });
    closed->close();
    QTRY_VERIFY(!closed);
    // Still three answers: closing the window does not call the delegate.
    QCOMPARE(answers.size(), 3);
}

// A PDF that does not stamp is said in the window; Done then says there is nothing to keep.
void TestReminderWindow::failedStamping()
{
    // Made by hand instead of through window(), which would give it a readable PDF.
    QPointer<PDFWatermarkController> stamp = new PDFWatermarkController(Defaults::standard());
    int answers = 0;
    // Would accept any answer, so if done fails it is not because of the delegate.
    stamp->setDelegate([&](const QByteArray &, const QVariantMap &) { return ++answers > 0; });
    // Has to be announced before the PDF is set, as setting it stamps at once and logs the
    // warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"there was an error watermarking the pdf"_s));
    stamp->setOriginalPDFData("%PDF-1.4 not really");
    stamp->show();
    QVERIFY(stamp->finalData().isEmpty());
    const QString failure = stamp->statusText();
    QVERIFY(failure.startsWith(u"The watermark could not be laid"_s));
    // With no stamped PDF done stops before asking the delegate, and puts its own message in place
    // of the failure.
    QVERIFY(!stamp->done());
    QCOMPARE(answers, 0);
    QVERIFY(stamp->statusText() != failure);
    QVERIFY(stamp->isVisible());
}

// The sidebar keeps its width whatever the divider's place.
void TestReminderWindow::sidebarWidth()
{
    PDFWatermarkController *stamp = window();
    stamp->resize(700, 600);
    QTRY_VERIFY(stamp->isVisible());
    // Asks for the whole width for the page and none for the sidebar, which must then hold its
    // minimum.
    stamp->splitter()->setSizes({stamp->splitter()->width(), 0});
    QVERIFY(stamp->sidebar()->width() >= PDFWatermarkController::MinimumSidebarWidth);
}

void TestReminderWindow::remindersForOverdue_data()
{
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<int>("ahead");
    // With nothing stored the reminder falls due 14 days ahead.
    QTest::newRow("unset") << QVariant() << 14;
    QTest::newRow("30 days") << QVariant(30) << 30;
}

// Two overdue invoices open two windows over their own PDFs; Done in each stores one reminder
// pointing at its invoice, due as the window proposed, with its calendar event.
void TestReminderWindow::remindersForOverdue()
{
    QFETCH(QVariant, days);
    QFETCH(int, ahead);
    // The days are read when the reminders are made, so they are set before the pane is asked. An
    // invalid variant leaves the key absent.
    if (days.isValid())
        m_defaults->setValue(BillingWindowController::DaysUntilDueKey, days);
    const QString work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s)->identifier;
    const auto first = overdueInvoice(u"1007"_s);
    const auto second = overdueInvoice(u"1008"_s);
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 2);
    QTRY_COMPARE(reminderWindows().size(), 2);
    // Counted from the tests' fixed time and not from the clock, so the days do not depend on when
    // the test runs.
    const QDateTime due = BillingTest::kNow.addDays(ahead);
    for (JUVPDFWatermarkController *reminder : reminderWindows()) {
        QCOMPARE(reminder->associatedInfo().value(u"dueDate"_s).toDateTime(), due);
        // The alarm view holds a plain date, so the moment is turned to local time first;
        // otherwise it could fall on the neighbouring day.
        QCOMPARE(reminder->alarmView()->date(), due.toLocalTime().date());
        QVERIFY(!reminder->finalData().isEmpty());
    }
    const auto grabs = grabLightAndDark(*reminderWindows().first(), u"reminderwindow"_s);
    QVERIFY(!grabs.light.isNull() && grabs.light != grabs.dark);

    // The first with its event, the second on a day the user moved, without one.
    JUVPDFWatermarkController *withEvent = reminderWindows().first();
    // The order of the top-level windows is not fixed, so the number is read from the window
    // itself, and before done, after which the window goes away.
    const QString eventNumber = withEvent->associatedInfo().value(u"invoiceNumber"_s).toString();
    withEvent->alarmView()->setAddToiCal(true);
    withEvent->alarmView()->setSelectedCalendar(work);
    withEvent->alarmView()->setAlarmType(CalAlarmController::NoAlarm);
    QVERIFY(withEvent->done());
    // The list holds visible windows only, so after the first window's done its first entry is the
    // other one.
    JUVPDFWatermarkController *moved = reminderWindows().first();
    const QString movedNumber = moved->associatedInfo().value(u"invoiceNumber"_s).toString();
    moved->alarmView()->setAddToiCal(false);
    moved->alarmView()->setDate(due.toLocalTime().date().addDays(5));
    QVERIFY(moved->done());
    QTRY_VERIFY(reminderWindows().isEmpty());

    // Each invoice has exactly one reminder, attached by its identifier. The moved one is due five
    // days later, so with nothing stored that is 14 + 5 = 19 days ahead.
    for (const auto &invoice : {first, second}) {
        QTRY_COMPARE(remindersOf(invoice->uniqueIdentifier()).size(), 1);
        const auto reminder = remindersOf(invoice->uniqueIdentifier()).first();
        QCOMPARE(reminder->invoiceNumber(), invoice->invoiceNumber());
        QCOMPARE(reminder->dictionary().value(u"dueDate"_s).toDateTime().toLocalTime().date(),
                 due.toLocalTime().date().addDays(invoice->invoiceNumber() == movedNumber ? 5 : 0));
    }
    const auto events = CalendarStore::sharedCalendarStore().items(work);
    QVERIFY(events);
    // Two reminders but one event, since only the first window asked for it.
    QCOMPARE(events->size(), 1);
    QCOMPARE(events->first().summary, u"Invoice reminder %1 due"_s.arg(eventNumber));
    QVERIFY(events->first().notes.startsWith(u"Invoice reminder created on "_s));
}

// The reminder's side panel, at the window's size and with the page given all the room it
// can take, keeps each control as wide as it needs: "Add due date to calendar" and the
// alarm's choices are never cut.
void TestReminderWindow::controlsShowWhole()
{
    overdueInvoice(u"1011"_s);
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 1);
    QTRY_COMPARE(reminderWindows().size(), 1);
    JUVPDFWatermarkController *reminder = reminderWindows().first();
    // Visibility and widths mean something only once the window is shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(reminder));
    // Returns a line for each control narrower than it needs, so an empty list passes and a
    // failure names the controls with both widths.
    const auto cut = [reminder] {
        QStringList cut;
        for (QWidget *control : reminder->sidebar()->findChildren<QWidget *>()) {
            const bool measured = qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractSpinBox *>(control);
            // Hidden controls are left out, as a layout gives them no width worth measuring.
            if (measured && control->isVisible() && control->width() < control->minimumSizeHint().width())
                cut.append(u"%1 %2 (%3 of %4)"_s.arg(QString::fromLatin1(control->metaObject()->className()), control->objectName())
                               .arg(control->width())
                               .arg(control->minimumSizeHint().width()));
        }
        return cut;
    };
    QVERIFY2(cut().isEmpty(), qPrintable(cut().join(u'\n')));
    reminder->splitter()->setSizes({reminder->splitter()->width(), 0});
    // Lets the layout settle after the divider has moved, before the widths are measured again.
    QCoreApplication::processEvents();
    QVERIFY2(cut().isEmpty(), qPrintable(cut().join(u'\n')));
    QVERIFY(reminder->sidebar()->width() >= PDFWatermarkController::MinimumSidebarWidth);
    grabLightAndDark(*reminder, u"reminderwindow-squeezed"_s);
    reminder->close();
}

// Mailing attaches the stamped PDF and commits nothing; Cancel then leaves no reminder.
void TestReminderWindow::mailTwiceThenCancel()
{
    const auto invoice = overdueInvoice(u"1009"_s);
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 1);
    QTRY_COMPARE(reminderWindows().size(), 1);
    QPointer<JUVPDFWatermarkController> reminder = reminderWindows().first();
    QCOMPARE(reminder->deliveryButton()->menu()->actions().size(), 2);
    // An invoice made for delivery, which carries the stamped PDF instead of the plain one.
    const std::shared_ptr<ArchivedInvoice> mailed = reminder->documentToDeliver();
    QVERIFY(mailed);
    QCOMPARE(mailed->persistentPDFData(), reminder->finalData());
    QCOMPARE(mailed->invoiceNumber(), u"1009"_s);
    RecordedMail mail;
    QVERIFY(mail.ready());
    // Sent twice to show that mailing leaves the window and its PDF ready to be used again.
    for (int time = 0; time < 2; ++time) {
        reminder->delivery().emailInvoice(DocumentDelivery::PDFAttachment);
        // Everything after "attach=" is taken as the file's path, so the attachment has to be the
        // last part of the address.
        const QString mailto = mail.awaited();
        QVERIFY2(mailto.startsWith(u"mailto:"_s), qPrintable(mailto + m_alerts.texts.join(u'|')));
        // The attachment is the stamped PDF the window shows.
        QFile attachment(QUrl::fromPercentEncoding(mailto.section(u"attach="_s, 1).toUtf8()));
        QVERIFY(attachment.open(QIODevice::ReadOnly));
        QCOMPARE(attachment.readAll(), reminder->finalData());
    }
    // Printed at zero margins: the stamp stays in the middle of the sheet.
    QPrinter printer(QPrinter::ScreenResolution);
    // Printing into a PDF lets the sheet be drawn and measured like the other pages.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setOutputFileName(QDir(outputFolder()).filePath(u"printed.pdf"_s));
    QVERIFY(reminder->printPages(printer));
    // The test sets no margins, so printPages has to bring them to zero; other margins could shift
    // the stamp away from the middle.
    QCOMPARE(printer.pageLayout().margins(), QMarginsF());
    QFile printed(printer.outputFileName());
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const Found red = near(firstPageOf(printed.readAll(), u"printed"_s), Qt::red, 60);
    QVERIFY(red.count > 200);
    QVERIFY2((red.bounds.center() - QPoint(306, 396)).manhattanLength() < 20, qPrintable(u"%1,%2"_s.arg(red.bounds.center().x()).arg(red.bounds.center().y())));
    reminder->cancel();
    QTRY_VERIFY(!reminder);
    // A reminder stored late would only turn up through the event loop, so it is given time before
    // the test says there is none.
    QTest::qWait(200);
    QVERIFY(remindersOf(invoice->uniqueIdentifier()).isEmpty());
}

// A reminder the service refuses saves no event, keeps the window open with the reason, and
// is stored once the user tries again with the client back.
void TestReminderWindow::refusedReminder()
{
    const QString work = CalendarStore::sharedCalendarStore().addCalendar(u"Work"_s)->identifier;
    const auto invoice = overdueInvoice(u"1010"_s);
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 1);
    QTRY_COMPARE(reminderWindows().size(), 1);
    QPointer<JUVPDFWatermarkController> reminder = reminderWindows().first();
    QVariantMap info = reminder->associatedInfo();
    // An identifier under which the service has no client, so that it turns the reminder down.
    info.insert(u"clientIdentifier"_s, u"0F2A61B4-8E3C-4D5B-9A7E-1C2D3E4F5A6B"_s);
    // The map is a copy, so a change reaches the window only when it is handed back.
    reminder->setAssociatedInfo(info);
    reminder->alarmView()->setAddToiCal(true);
    reminder->alarmView()->setSelectedCalendar(work);
    reminder->alarmView()->setAlarmType(CalAlarmController::NoAlarm);
    QVERIFY(!reminder->done());
    QVERIFY(reminder);
    QVERIFY(reminder->isVisible());
    QVERIFY(!reminder->statusText().isEmpty());
    QCOMPARE(m_alerts.titles, QStringList{u"Server Error"_s});
    // The window asked for an event, so none here shows that the calendar is written only after
    // the service has accepted the reminder.
    QCOMPARE(CalendarStore::sharedCalendarStore().items(work)->size(), 0);

    // Only the client changes. The choices made in the alarm view stay and give the event on the
    // second try.
    info.insert(u"clientIdentifier"_s, m_smith);
    reminder->setAssociatedInfo(info);
    QVERIFY(reminder->done());
    QTRY_VERIFY(!reminder);
    QTRY_COMPARE(remindersOf(invoice->uniqueIdentifier()).size(), 1);
    QCOMPARE(CalendarStore::sharedCalendarStore().items(work)->size(), 1);
}

// Stores an invoice due ten days before the tests' fixed time, then selects it in the pane. The
// pane loads the client's activities only after the invoice is stored, so that it can find it.
std::shared_ptr<ArchivedInvoice> TestReminderWindow::overdueInvoice(const QString &number)
{
    auto invoice = std::make_shared<ArchivedInvoice>();
    invoice->setPersistentPDFData(m_pdf);
    invoice->setInvoiceNumberText(number);
    invoice->setInvoiceAmount(250);
    invoice->setDate(BillingTest::kNow.addDays(-40));
    invoice->setDueDate(BillingTest::kNow.addDays(-10));
    invoice->setClientIdentifier(m_smith);
    // QVERIFY returns without a value when it fails, which a function with a result does not
    // allow, so it sits in a lambda. After a failure only the lambda ends: the test is marked as
    // failed and the invoice is still returned.
    [&] { QVERIFY(NetClientController::sharedInstance().gateway().setArchivedInvoice(invoice, m_smith)); }();
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // Tries again until the pane lists the invoice.
    [&] { QTRY_VERIFY(m_pane->selectActivityWithId(invoice->uniqueIdentifier())); }();
    return invoice;
}

QList<JUVPDFWatermarkController *> TestReminderWindow::reminderWindows() const
{
    QList<JUVPDFWatermarkController *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A window that is done or cancelled may exist a little longer, so hidden ones do not
        // count as open.
        if (auto *reminder = qobject_cast<JUVPDFWatermarkController *>(widget); reminder && reminder->isVisible())
            windows.append(reminder);
    }
    return windows;
}

// Looks through what the pane currently lists, which may trail the service, so tests that expect a
// reminder retry the call.
QList<std::shared_ptr<InvoiceReminder>> TestReminderWindow::remindersOf(const QString &identifier) const
{
    QList<std::shared_ptr<InvoiceReminder>> found;
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        // The cast skips activities of other kinds, and the attached identifier ties a reminder to
        // its invoice.
        if (auto reminder = std::dynamic_pointer_cast<InvoiceReminder>(activity); reminder && reminder->attachedActivityID() == identifier)
            found.append(reminder);
    }
    return found;
}

QTEST_MAIN(TestReminderWindow)
#include "tst_reminderwindow.moc"
