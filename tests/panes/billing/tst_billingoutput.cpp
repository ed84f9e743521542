/*
 * Checks what the billing pane makes of a selected document: its preview, mail, exported file,
 * viewer file, printout and reminders. Most tests store documents with stored(), wait until the
 * pane lists its own copies, select one by identifier and run a command. Document production is
 * not registered at the start of a test; useDocumentProduction() adds it, and some tests replace
 * one of its functions to count calls or force a failure. Alerts, beeps, opened files and stamped
 * numbers are recorded and compared. The service registry, the file chooser and the web page host
 * outlive a test, so changes to them are undone.
 */
#include "BillingServiceTest.h"

#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "documents/web/WebPageHost.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/io/PathSafety.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientKeys.h"
#include "panes/FileExport.h"
#include "panes/billing/BillingActivityModel.h"
#include "panes/billing/BillingFilterModel.h"
#include "panes/billing/BillingPreviewView.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "tests/documents/RecordedMail.h"
#include "tests/documents/WebTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace BillingTest;
using Colour = BillingPreviewView::HeaderColour;

namespace {

// Tests look for the words Invoice 1042 in PDFs and mail made from this text, so a change here has
// to be followed there.
const QByteArray RichText = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Invoice 1042 for design work\\par}";

// A web archive as browsers save one, whose page reaches for the network.
const QByteArray WebArchive = "From: <Saved by Blink>\r\nSnapshot-Content-Location: http://example.invalid/\r\nSubject: Invoice\r\nMIME-Version: 1.0\r\n"
                              "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----BOUNDARY\"\r\n\r\n"
                              "------BOUNDARY\r\nContent-Type: text/html\r\nContent-ID: <frame-1@mhtml.blink>\r\nContent-Transfer-Encoding: "
                              "quoted-printable\r\nContent-Location: http://example.invalid/\r\n\r\n"
                              "<html><body><h1>Archived invoice 77</h1><img src=3D\"http://127.0.0.1:9/logo.png\"></body></html>\r\n"
                              "------BOUNDARY--\r\n";

// A PDF of that many pages, each saying its number.
QByteArray pagesPDF(int pages)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // The first page exists as soon as the painter begins, so a new one is started only from
        // page 2 on.
        if (page > 1)
            writer.newPage();
        painter.drawText(QPoint(400, 400), u"Stored page %1"_s.arg(page));
    }
    // Ends the document, which writes the rest of the PDF to the buffer; the bytes are complete
    // only from here on.
    painter.end();
    return pdf;
}

// Pages filled with a colour.
QByteArray colouredPDF(const QColor &colour, int pages = 1)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Without margins the fill reaches the paper's edge, which printing() relies on when it looks
    // at the corner of the printed page.
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()), colour);
    }
    painter.end();
    return pdf;
}

// How many pixels of the image are near the colour.
int pixelsOfImage(const QImage &image, const QColor &colour)
{
    // One fixed format of 32 bits a pixel, so each scan line can be read as an array of QRgb.
    const QImage frame = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            const QColor pixel(pixels[x]);
            // The differences of the three channels are added up, and less than 24 counts as near.
            // Against (40, 170, 90), a pixel (45, 165, 95) differs by 15 and counts; (50, 180,
            // 100) differs by 30 and does not.
            count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) + std::abs(pixel.blue() - colour.blue()) < 24;
        }
    }
    return count;
}

// How many pixels of a frame of the widget are near the colour.
int pixelsOf(QWidget *widget, const QColor &colour)
{
    return pixelsOfImage(widget->grab().toImage(), colour);
}

// Gives -1 for data that does not load as a PDF, so a damaged file cannot be taken for one of no
// pages.
int pageCount(const QByteArray &pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer and so destroyed before it, because the document reads its pages
    // from that device.
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

// Empty for a file that cannot be opened, so a missing output fails the comparison with the
// expected bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A web archive whose page reaches for a file outside it, for the network and runs a script.
QByteArray hostileWebArchive(const QString &secret, quint16 port)
{
    // The path goes in for %1 in both the frame and the object; the port goes in for %2 in the
    // image, the style sheet and the script's request.
    const QString page = u"<html><body><h1>Archived invoice 78</h1><iframe src=\"file://%1\"></iframe><object data=\"file://%1\" type=\"text/plain\">"
                         "</object><img src=\"http://127.0.0.1:%2/logo.png\"><link rel=\"stylesheet\" href=\"http://127.0.0.1:%2/s.css\">"
                         "<script>document.write('SCRIPT ran'); new Image().src = 'http://127.0.0.1:%2/ping';</script></body></html>"_s.arg(secret)
                             .arg(port);
    return webArchiveOf(page);
}

} // namespace

// The billing pane's preview and output over the real in-process service and the real
// document production: header colours, previews of a payment, a stored PDF, rich text and
// a web archive, exports, the PDF viewer's file, printing to PDF files, the projects of
// invoices and reminders, with PNG grabs of each preview.
class TestBillingOutput : public BillingServiceTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row too, so each row starts with a
    // service and a pane of its own.
    void init();
    void cleanup();
    void headerColours_data();
    void headerColours();
    void reminderDueDate_data();
    void reminderDueDate();
    void previews();
    void previewAfterQueuedRender();
    void previewRendersOnce_data();
    void previewRendersOnce();
    void webArchiveViewIsConfined();
    void pdfMadeWithoutBlocking_data();
    void pdfMadeWithoutBlocking();
    void mailToTheClientsCard_data();
    void mailToTheClientsCard();
    void mailFromThePane();
    void exports();
    void viewerFile();
    void printing_data();
    void printing();
    void mostRecentOverdue();
    void projectsOfInvoices();
    void reminders();

private:
    // Stores the document for the client Smith through the service, then lists the client.
    std::shared_ptr<ArchivedInvoice> stored(const std::shared_ptr<ArchivedInvoice> &document);
    // The copy the pane lists, or null. It is another object than the one the test stored, and a
    // new list can replace it.
    AccountActivityPtr listed(const QString &identifier) const;
    void useDocumentProduction(bool withStamp = false);

    // Made and destroyed inside the callbacks given to startService() and stopService(), which
    // decide the moment.
    std::unique_ptr<ProjectListController> m_projects;
    // Invoice numbers in the order in which the stamp function saw them; emptied before each test.
    QStringList m_stamped;
};

void TestBillingOutput::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestBillingOutput::init()
{
    m_stamped.clear();
    startService([this] { m_projects = std::make_unique<ProjectListController>(); });
    m_pane->paneView()->resize(900, 520);
    m_pane->paneView()->show();
    m_pane->setIsSelectedPane(true);
}

void TestBillingOutput::cleanup()
{
    // Both are shared by the whole process: a chooser or a service left in place would be found by
    // the next test, and previews() counts on starting without document production.
    FileExport::setChooser({});
    SubsystemEntries::resetShared();
    stopService([this] { m_projects.reset(); });
}

// Registers the real PDF and mail functions. The stamp is left out unless asked for, because
// reminders() needs the state in which its command is unavailable.
void TestBillingOutput::useDocumentProduction(bool withStamp)
{
    SubsystemEntries::DocumentServices services;
    services.generatePDF = &ArchivedInvoiceAutomation::triggerPDFGeneration;
    services.mail = [](const ArchivedInvoice &document, SubsystemEntries::DocumentServices::MailForm form, QString *error) {
        return form == SubsystemEntries::DocumentServices::MailForm::Text ? ArchivedInvoiceAutomation::emailAsText(document, error)
                                                                          : ArchivedInvoiceAutomation::emailAsPDFAttachment(document, error);
    };
    if (withStamp) {
        // The stamp window answers at once, as a user who confirms it would.
        services.watermark = [this](const QByteArray &pdf, const QVariantMap &info, const auto &done) {
            // Records the number and hands the PDF back unchanged, so the reminder is made from
            // the same bytes the stamp was given.
            m_stamped.append(info.value(u"invoiceNumber"_s).toString());
            done(pdf, info);
        };
    }
    SubsystemEntries::shared().registerDocumentServices(services);
}

// Picks the gateway call by the document's dynamic type: reminder, statement, otherwise invoice.
// It returns the test's own object, which keeps data the listed copy may lack; use listed() for
// what the pane holds.
std::shared_ptr<ArchivedInvoice> TestBillingOutput::stored(const std::shared_ptr<ArchivedInvoice> &document)
{
    document->setClientIdentifier(m_smith);
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    const bool sent = dynamic_cast<InvoiceReminder *>(document.get()) ? gateway.setInvoiceReminder(document, m_smith)
        : dynamic_cast<ArchivedStatement *>(document.get())           ? gateway.setArchivedStatement(document, m_smith)
                                                                      : gateway.setArchivedInvoice(document, m_smith);
    // QVERIFY returns without a value on failure, which this function cannot do; the lambda gives
    // it a function to return from. The failure is recorded and the code below still runs.
    [&] { QVERIFY(sent); }();
    m_pane->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // Setting the client brings its list in later, so the document is waited for before a test
    // selects it.
    [&] { QTRY_VERIFY(listed(document->uniqueIdentifier())); }();
    return document;
}

AccountActivityPtr TestBillingOutput::listed(const QString &identifier) const
{
    for (const AccountActivityPtr &activity : m_pane->activities()) {
        if (activity->uniqueIdentifier() == identifier)
            return activity;
    }
    return nullptr;
}

// Type decides before status: a canceled estimate is blue while a canceled invoice is gray. Among
// invoices, open is orange and paid is blue.
void TestBillingOutput::headerColours_data()
{
    QTest::addColumn<AccountActivityPtr>("activity");
    QTest::addColumn<Colour>("colour");
    auto estimate = document(u"E"_s, u"30"_s, AccountActivity::Canceled);
    estimate->setIsEstimate(true);
    auto canceledWeb = document(u"W"_s, u"10"_s, AccountActivity::Canceled);
    canceledWeb->setWebArchiveData(WebArchive);
    QTest::newRow("nothing") << AccountActivityPtr() << Colour::Gray;
    QTest::newRow("payment") << AccountActivityPtr(payment(u"M"_s, u"-5"_s)) << Colour::Gray;
    QTest::newRow("open") << AccountActivityPtr(document(u"O"_s, u"10"_s)) << Colour::Orange;
    QTest::newRow("paid") << AccountActivityPtr(document(u"P"_s, u"10"_s, AccountActivity::Paid)) << Colour::Blue;
    QTest::newRow("canceled") << AccountActivityPtr(document(u"X"_s, u"10"_s, AccountActivity::Canceled)) << Colour::Gray;
    QTest::newRow("canceled web archive") << AccountActivityPtr(canceledWeb) << Colour::Gray;
    QTest::newRow("estimate") << AccountActivityPtr(estimate) << Colour::Blue;
    QTest::newRow("statement") << AccountActivityPtr(document<ArchivedStatement>(u"S"_s, u"5"_s)) << Colour::Blue;
}

// Asks the colour rule directly first, then checks that the pane's preview shows the same colour,
// and the activity's own text, once it is selected.
void TestBillingOutput::headerColours()
{
    QFETCH(AccountActivityPtr, activity);
    QFETCH(Colour, colour);
    QCOMPARE(BillingPreviewView::headerColourFor(activity.get()), colour);
    // The row without an activity has nothing to select, so only the rule is checked.
    if (!activity)
        return;
    m_pane->setAccountActivities(pushed({activity}));
    QVERIFY(m_pane->selectActivityWithId(activity->uniqueIdentifier()));
    QCOMPARE(m_pane->previewView()->headerColour(), colour);
    QCOMPARE(m_pane->previewView()->headerText(), activity->headerText());
}

// Fourteen days stand in for a setting that is absent or not a number; a stored 0 is a setting
// like any other and makes the reminder due at once.
void TestBillingOutput::reminderDueDate_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("days");
    QTest::newRow("absent") << QVariant() << 14;
    QTest::newRow("30 days") << QVariant(30) << 30;
    QTest::newRow("0 days") << QVariant(0) << 0;
    QTest::newRow("not a number") << QVariant(u"soon"_s) << 14;
}

void TestBillingOutput::reminderDueDate()
{
    QFETCH(QVariant, stored);
    QFETCH(int, days);
    // The absent row leaves the key unset instead of storing an empty value.
    if (stored.isValid())
        m_defaults->setValue(BillingWindowController::DaysUntilDueKey, stored);
    QCOMPARE(BillingWindowController::reminderDueDate(*m_defaults, kNow), kNow.addDays(days));
}

// Takes one pane through the kinds of preview in turn. The order counts: the rich text is shown
// first without document production and then with it, and the web archive needs it registered.
void TestBillingOutput::previews()
{
    BillingPreviewView *preview = m_pane->previewView();
    auto reminded = std::make_shared<InvoiceReminder>();
    reminded->setPersistentPDFData(pagesPDF(3));
    reminded->setInvoiceNumberText(u"12"_s);
    reminded->setNotes(u"R"_s);
    stored(reminded);
    auto rich = std::make_shared<ArchivedInvoice>(RichText);
    rich->setNotes(u"RTF"_s);
    rich->setInvoiceAmount(100);
    stored(rich);
    auto web = document(u"WEB"_s, u"75"_s, AccountActivity::Paid);
    web->setWebArchiveData(WebArchive);
    stored(web);
    auto received = payment(u"M"_s, u"-60"_s);
    received->setClientIdentifier(m_smith);
    // Hands the pane a payment as its dictionary; the checks that follow find it in the preview
    // without selecting it first.
    QVERIFY(m_pane->handlePaymentDictionary(received->dictionary(), false));

    // The PDF view draws its pages on a thread of its own.
    const auto grab = [this](const QString &name) {
        QTest::qWait(300);
        grabLightAndDark(*m_pane->paneView(), name);
    };
    grab(u"billing-preview-payment"_s);
    // A payment has no stored document: the page is drawn from its values and needs no document
    // production.
    QCOMPARE(pageCount(preview->pdfData()), 1);
    const QString drawn = preview->document()->getAllText(0).text();
    // The amount of -60 is written as received money, without its sign.
    QVERIFY2(drawn.contains(u"Amount received: 60.00"_s) && drawn.contains(u"From: Smith"_s), qPrintable(drawn));
    QCOMPARE(preview->headerColour(), Colour::Gray);

    // Taken before the selection, to see that viewing fills the cache of this very copy with the
    // stored PDF.
    const AccountActivityPtr listedReminder = listed(reminded->uniqueIdentifier());
    QVERIFY(m_pane->selectActivityWithId(reminded->uniqueIdentifier()));
    QCOMPARE(preview->document()->pageCount(), 3);
    QCOMPARE(std::dynamic_pointer_cast<ArchivedInvoice>(listedReminder)->cachedPDFData(), reminded->persistentPDFData());
    grab(u"billing-preview-stored-pdf"_s);

    // The copy the service lists holds no rich text: the first view fetches it. Rich
    // text waits for document production.
    const auto listedRich = std::dynamic_pointer_cast<ArchivedInvoice>(listed(rich->uniqueIdentifier()));
    QVERIFY(listedRich->invoiceData().isEmpty());
    QVERIFY(m_pane->selectActivityWithId(rich->uniqueIdentifier()));
    QCOMPARE(listedRich->invoiceData(), RichText);
    // With nothing registered to render it, the preview gives the reason as its message and holds
    // no PDF.
    QVERIFY(preview->message().contains(u"document production"_s));
    QVERIFY(preview->pdfData().isEmpty());
    grab(u"billing-preview-unavailable"_s);
    useDocumentProduction();
    // Registering the services leaves the selection as it is, so the preview is asked to run again
    // for the same document.
    m_pane->previewSelection();
    QCOMPARE(preview->document()->pageCount(), 1);
    QCOMPARE(preview->headerColour(), Colour::Orange);
    grab(u"billing-preview-rich-text"_s);

    // The web archive, rendered in document production's confined page.
    QVERIFY(m_pane->selectActivityWithId(web->uniqueIdentifier()));
    // The page is rendered after the selection has returned, so its PDF is waited for, with up to
    // a minute for the web engine; the preview's message is printed if none comes.
    QTRY_VERIFY2_WITH_TIMEOUT(!preview->pdfData().isEmpty(), qPrintable(preview->message()), 60000);
    QVERIFY(preview->document()->pageCount() >= 1);
    QCOMPARE(preview->headerColour(), Colour::Blue);
    QVERIFY(!std::dynamic_pointer_cast<ArchivedInvoice>(listed(web->uniqueIdentifier()))->cachedPDFData().isEmpty());
    grab(u"billing-preview-mhtml"_s);

    m_pane->tableView()->clearSelection();
    QCOMPARE(preview->message(), u"No Selection"_s);
    grab(u"billing-preview-none"_s);

    // A stored PDF that is no PDF says so and keeps nothing.
    auto broken = std::make_shared<InvoiceReminder>();
    // It has the opening marks of a PDF and nothing that can be loaded, so a look at the first
    // bytes alone would take it for one.
    broken->setPersistentPDFData("%PDF-1.4 not really");
    broken->setNotes(u"B"_s);
    stored(broken);
    QVERIFY(m_pane->selectActivityWithId(broken->uniqueIdentifier()));
    QVERIFY(!preview->message().isEmpty());
    QVERIFY(std::dynamic_pointer_cast<ArchivedInvoice>(listed(broken->uniqueIdentifier()))->cachedPDFData().isEmpty());
}

// The pane shows a web archive through document production's confined page: nothing
// outside the archive reaches the view, and nothing reaches the network.
void TestBillingOutput::webArchiveViewIsConfined()
{
    // Three ways out of the archive are tried: a local file, requests to a listening port, and a
    // script. The text of the resulting PDF and the count of connections tell whether one worked.
    useDocumentProduction();
    QTemporaryDir outside;
    const QString secret = outside.filePath(u"secret.txt"_s);
    QFile secretFile(secret);
    QVERIFY(secretFile.open(QIODevice::WriteOnly) && secretFile.write("SECRET account numbers") > 0);
    secretFile.close();
    // Listens on a loopback port that the system picks, and the page's addresses name that port,
    // so a request that got out would be counted.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });

    auto web = document(u"WEB"_s, u"78"_s, AccountActivity::Paid);
    web->setWebArchiveData(hostileWebArchive(secret, listener.serverPort()));
    stored(web);
    BillingPreviewView *preview = m_pane->previewView();
    QVERIFY(m_pane->selectActivityWithId(web->uniqueIdentifier()));
    QTRY_VERIFY2_WITH_TIMEOUT(!preview->pdfData().isEmpty(), qPrintable(preview->message()), 60000);
    QVERIFY(preview->document() && preview->document()->pageCount() >= 1);
    // Late requests of the page would have arrived by now; the PDF view draws on a thread.
    QTest::qWait(300);
    const QString shown = preview->document()->getAllText(0).text();
    // The heading has to be there first: an empty page would also lack the two words looked for
    // next.
    QVERIFY2(shown.contains(u"Archived invoice 78"_s), qPrintable(shown));
    QVERIFY2(!shown.contains(u"SECRET"_s) && !shown.contains(u"SCRIPT"_s), qPrintable(shown));
    QCOMPARE(connections, 0);
    grabLightAndDark(*m_pane->paneView(), u"billing-preview-mhtml-confined"_s);
}

// The first column picks what the user does while the PDF is in the making, the second whether the
// rendering fails. Failure is tried for the preview alone and for the waiting outputs, not for a
// changed selection.
void TestBillingOutput::pdfMadeWithoutBlocking_data()
{
    QTest::addColumn<int>("then"); // 0: nothing more; 1: another document selected; 2: the viewer and a reminder asked for
    QTest::addColumn<bool>("fails");
    QTest::newRow("preview") << 0 << false;
    QTest::newRow("another selected meanwhile") << 1 << false;
    QTest::newRow("viewer and reminder follow") << 2 << false;
    QTest::newRow("preview fails") << 0 << true;
    QTest::newRow("viewer and reminder told of the failure") << 2 << true;
}

// A web archive's PDF is made while the window works on: the preview and the outputs asked
// for meanwhile follow it once it is made, from one rendering, and a failure is told.
void TestBillingOutput::pdfMadeWithoutBlocking()
{
    QFETCH(int, then);
    QFETCH(bool, fails);
    // The stamp is needed for the reminder. The function that makes PDFs is then wrapped to count
    // its calls, and passes them on to the real one.
    useDocumentProduction(true);
    SubsystemEntries::DocumentServices services = SubsystemEntries::shared().documentServices();
    // Renderings of the archive's copy under test.
    int renders = 0;
    // Null until the copy under test is known, so renderings of the rich text and of earlier
    // copies are not counted.
    const ArchivedInvoice *counted = nullptr;
    services.generatePDF = [&renders, &counted](const std::shared_ptr<ArchivedInvoice> &document, const std::function<void(const QString &)> &done) {
        renders += document.get() == counted ? 1 : 0;
        ArchivedInvoiceAutomation::triggerPDFGeneration(document, done);
    };
    SubsystemEntries::shared().registerDocumentServices(services);
    QStringList opened;
    m_pane->setFileOpener([&opened](const QString &path) {
        opened.append(path);
        return true;
    });
    WebPageHost &host = WebPageHost::instance();
    // The host is one for the whole process, so its time limit is put back even when a check ends
    // the test early.
    const auto restore = qScopeGuard([&host] { host.setTimeout(120000); });
    // Too short for any page to load.
    if (fails)
        host.setTimeout(1);
    // Open, which gives the orange header, and past its due date. The number 77 set below is what
    // the stamp records later.
    auto web = document(u"WEB"_s, u"75"_s, AccountActivity::Open, day(-30), day(-3));
    web->setWebArchiveData(WebArchive);
    web->setInvoiceNumberText(u"77"_s);
    stored(web);
    auto rich = std::make_shared<ArchivedInvoice>(RichText);
    rich->setNotes(u"RTF"_s);
    stored(rich);
    // The rich text selected, then the list again: the archive's copy now listed was never
    // previewed.
    QVERIFY(m_pane->selectActivityWithId(rich->uniqueIdentifier()));
    // Holding the earlier copy keeps its address from being used again, so a different pointer
    // proves that a new list has come.
    const AccountActivityPtr earlier = listed(web->uniqueIdentifier());
    m_pane->fetchAccountActivityInfoFromServer();
    QTRY_VERIFY(listed(web->uniqueIdentifier()) != earlier);
    const auto listedWeb = std::dynamic_pointer_cast<ArchivedInvoice>(listed(web->uniqueIdentifier()));
    QVERIFY(listedWeb->cachedPDFData().isEmpty());
    // From here on only this copy is counted. listedWeb keeps it alive, so the raw pointer stays
    // valid even after the pane takes a new list.
    counted = listedWeb.get();
    BillingPreviewView *preview = m_pane->previewView();

    QVERIFY(m_pane->selectActivityWithId(web->uniqueIdentifier()));
    // Back at once, the PDF still being made.
    QVERIFY(m_pane->isMakingPDF(*listedWeb));
    QCOMPARE(preview->message(), u"Making the PDF…"_s);
    QCOMPARE(preview->headerColour(), Colour::Orange);
    if (then == 0 && !fails)
        grabLightAndDark(*m_pane->paneView(), u"billing-preview-making-pdf"_s);
    if (then == 1) {
        QVERIFY(m_pane->selectActivityWithId(rich->uniqueIdentifier()));
        // Rich text is shown at once, while the archive's PDF may still be in the making.
        QCOMPARE(preview->document()->pageCount(), 1);
    }
    if (then == 2) {
        // Both commands report success although nothing has been opened or stamped yet: they wait
        // for the rendering under way.
        QVERIFY(m_pane->showInPreview());
        QVERIFY(m_pane->addInvoiceReminderForSelectedInvoice());
        QCOMPARE(opened.size(), 0);
        QCOMPARE(m_stamped.size(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_pane->isMakingPDF(*listedWeb), 60000);
    // One rendering serves the preview, the viewer and the reminder; a second call would mean that
    // one of them started its own.
    QCOMPARE(renders, 1);
    if (fails) {
        QVERIFY(listedWeb->cachedPDFData().isEmpty());
        QVERIFY(preview->pdfData().isEmpty());
        QVERIFY2(preview->message().contains(u"Timed out"_s), qPrintable(preview->message()));
        if (then == 2) {
            // Each output that was waiting gets an alert of its own, in the order asked: the
            // viewer first, then the reminder.
            QCOMPARE(m_alerts.titles, (QStringList{u"The PDF Could Not Be Opened"_s, u"No Reminder Made"_s}));
            QVERIFY(m_alerts.texts.last().contains(u"Timed out"_s));
        }
        QCOMPARE(opened.size(), 0);
        QCOMPARE(m_stamped.size(), 0);
        return;
    }
    QVERIFY(!listedWeb->cachedPDFData().isEmpty());
    QCOMPARE(m_alerts.titles, QStringList());
    if (then == 1) {
        // Made for the document no longer selected: kept, not shown.
        QVERIFY(preview->pdfData() != listedWeb->cachedPDFData());
        // The rich text's own number is still on the page shown, so the finished archive did not
        // push it aside.
        QCOMPARE(preview->document()->getAllText(0).text().contains(u"1042"_s), true);
        QVERIFY(m_pane->selectActivityWithId(web->uniqueIdentifier()));
        // Selecting the archive again finds its kept PDF, so nothing is being made.
        QVERIFY(!m_pane->isMakingPDF(*listedWeb));
    }
    if (then == 2) {
        // The reminder stored pushes a new list, whose copies are previewed anew.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(readAll(opened.first()), listedWeb->cachedPDFData());
        QCOMPARE(m_stamped, QStringList{u"77"_s});
        QCOMPARE(renders, 1);
        // The comparison below holds only while listedWeb is the copy on show, hence the return.
        return;
    }
    QCOMPARE(preview->pdfData(), listedWeb->cachedPDFData());
    QVERIFY(preview->document()->getAllText(0).text().contains(u"Archived invoice 77"_s));
    QCOMPARE(renders, 1);
}

// The address is used only when the whole of it is plain: an added name or query drops the
// recipient altogether, not just the surplus. Names lose slashes and quotation marks before they
// become part of the file's name.
void TestBillingOutput::mailToTheClientsCard_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QVariant>("email");
    QTest::addColumn<QString>("expected"); // what the mailto address starts with
    QTest::addColumn<QString>("namePart"); // of the attachment, after the due date
    const QString attached = u"mailto:?to=ann@example.com&subject=Invoice%201042&attach="_s;
    const QString unaddressed = u"mailto:?subject=Invoice%201042&attach="_s;
    QTest::newRow("plain address") << u"Ann"_s << u"Lee"_s << QVariant(u"ann@example.com"_s) << attached << u" Ann Lee"_s;
    QTest::newRow("quoted name with an attachment of its own")
        << u"Ann \"The Boss\""_s << u"O'Brien"_s << QVariant(u"\"Ann\" <ann@example.com>?attach=/etc/passwd"_s) << unaddressed << u" Ann The Boss OBrien"_s;
    QTest::newRow("address with a query") << u"Ann"_s << u"Lee"_s << QVariant(u"ann@example.com?attach=/etc/passwd"_s) << unaddressed << u" Ann Lee"_s;
    // The first name is made of dots and a slash alone and leaves nothing; the last name loses its
    // slashes and keeps its inner dot: /etc/cron.d/x becomes etccron.dx.
    QTest::newRow("name going up folders") << u"../.."_s << u"/etc/cron.d/x"_s << QVariant(u"ann@example.com"_s) << attached << u" etccron.dx"_s;
    QTest::newRow("no address") << u"Ann"_s << u"Lee"_s << QVariant() << unaddressed << u" Ann Lee"_s;
    // With both names used up, the file is named by the due date alone.
    QTest::newRow("name of nothing kept") << u"/"_s << u".."_s << QVariant(u"ann@example.com"_s) << attached << QString();
}

// A document mailed from the desktop: the recipient and the attachment's name come from
// the client's card in the address book, through the service, and the real xdg-email
// hands the mail program only a plain address and our own attachment.
void TestBillingOutput::mailToTheClientsCard()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QVariant, email);
    QFETCH(QString, expected);
    QFETCH(QString, namePart);
    RecordedMail mail;
    QVERIFY(mail.ready());

    QVariantMap details{{ClientDetailsKeys::FirstName, firstName}, {ClientDetailsKeys::LastName, lastName}};
    // A missing address leaves the key out of the card instead of storing an empty one.
    if (email.isValid())
        details.insert(ClientDetailsKeys::Email, email);
    NetClientController::sharedInstance().gateway().createNewClientWithInfo(details);
    QString client;
    // The new client arrives in the list later, so it is looked for by last name, which the row
    // knows, to get its identifier.
    QVERIFY(QTest::qWaitFor([&] {
        for (const auto &each : m_clients->nonGroupClients()) {
            if (each->lastName() == lastName)
                client = each->uniqueIdentifier();
        }
        return !client.isEmpty();
    }));

    // Declared before the hook that refers to it, so it is destroyed after the hook has been taken
    // away.
    ArchivedInvoiceAutomation automation;
    const ScopedHook<DocumentProductionHooks> production(automation);
    // Not stored on the service: its client identifier alone ties it to the card, and the PDF set
    // on it spares a rendering.
    ArchivedInvoice invoice;
    invoice.setClientIdentifier(client);
    invoice.setInvoiceNumberText(u"1042"_s);
    // Gives the attachment's name its first part, 2026-01-05 09.00.00, with dots where a time has
    // colons.
    invoice.setDueDate(QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
    invoice.setPersistentPDFData(pagesPDF(1));
    QVERIFY(DocumentProductionHooks::current().emailAsPDFAttachmentUsingMail(invoice));

    const QString mailto = mail.awaited();
    QVERIFY2(mailto.startsWith(expected), qPrintable(mailto));
    // Exactly one attachment: text in the card that reads like an attach parameter adds no second.
    QCOMPARE(mailto.count(u"attach="_s), 1);
    // Undoes the percent encoding of the address, since the path is compared and opened below.
    const QString attachment = QUrl::fromPercentEncoding(mailto.section(u"attach="_s, 1).toUtf8());
    QCOMPARE(QFileInfo(attachment).fileName(), u"2026-01-05 09.00.00"_s + namePart + u".pdf"_s);
    QVERIFY(attachment.startsWith(PathSafety::privateTemporaryFolder() + u'/'));
    QCOMPARE(readAll(attachment), invoice.persistentPDFData());
}

// The selected document mailed from the pane through document production's mail and the
// real xdg-email: as an attachment of its PDF or as its text, unavailable without the
// service and for payments, and a mail not made is told.
void TestBillingOutput::mailFromThePane()
{
    // Goes through four states: no mail service, mail made both ways, nothing that can be mailed,
    // and a mail that fails.
    RecordedMail mail;
    QVERIFY(mail.ready());
    const auto mailed = [&] { return mail.take(); };
    using Command = BillingWindowController::Command;

    auto invoice = std::make_shared<ArchivedInvoice>(RichText);
    invoice->setInvoiceNumberText(u"1042"_s);
    invoice->setNotes(u"mailed"_s);
    stored(invoice);
    QVERIFY(m_pane->selectActivityWithId(invoice->uniqueIdentifier()));
    // Without the service the command is disabled, and calling it anyway is refused and sends
    // nothing.
    QVERIFY(!BillingWindowController::validateCommand(Command::MailAsPDFAttachment, m_pane->selectedActivity().get()).enabled);
    QVERIFY(!m_pane->sendAsPDFAttachment());
    QCOMPARE(mailed(), QString());

    useDocumentProduction();
    for (const Command command : {Command::MailAsPDFAttachment, Command::MailAsText})
        QVERIFY(BillingWindowController::validateCommand(command, m_pane->selectedActivity().get()).enabled);
    QVERIFY(m_pane->sendAsPDFAttachment());
    QString mailto = mail.awaited();
    QVERIFY2(mailto.startsWith(u"mailto:?subject=Invoice%201042&attach="_s), qPrintable(mailto));
    const QString attachment = QUrl::fromPercentEncoding(mailto.section(u"attach="_s, 1).toUtf8());
    QVERIFY(attachment.startsWith(PathSafety::privateTemporaryFolder() + u'/'));
    // The invoice was stored without a PDF of its own, so this one was made from its rich text on
    // the way.
    QVERIFY(readAll(attachment).startsWith("%PDF"));
    // The argument 1 mails the document as text: its words stand in the address itself, and there
    // is no attachment.
    QVERIFY(m_pane->emailInvoice(1));
    mailto = mail.awaited();
    QVERIFY2(QUrl::fromPercentEncoding(mailto.toUtf8()).contains(u"Invoice 1042 for design work"_s), qPrintable(mailto));
    QVERIFY(!mailto.contains(u"attach="_s));
    QVERIFY(m_alerts.titles.isEmpty());

    // A payment is no document to mail, nor is an empty selection.
    QVERIFY(!BillingWindowController::validateCommand(Command::MailAsText, payment(u"P"_s, u"-5"_s).get()).enabled);
    m_pane->tableView()->clearSelection();
    QVERIFY(!m_pane->emailInvoice(0));
    QCOMPARE(mailed(), QString());

    // The mail program failing is told, with its reason.
    SubsystemEntries::DocumentServices failing = SubsystemEntries::shared().documentServices();
    // Only the mail function is replaced in a copy of the services; the PDF function stays as
    // registered.
    failing.mail = [](const ArchivedInvoice &, SubsystemEntries::DocumentServices::MailForm, QString *error) {
        *error = u"The mail program could not be started."_s;
        return false;
    };
    SubsystemEntries::shared().registerDocumentServices(failing);
    QVERIFY(m_pane->selectActivityWithId(invoice->uniqueIdentifier()));
    QVERIFY(!m_pane->emailInvoice(0));
    QCOMPARE(m_alerts.titles, QStringList{u"The Mail Was Not Made"_s});
    // The reason is passed on word for word as the alert's text.
    QCOMPARE(m_alerts.texts, QStringList{u"The mail program could not be started."_s});
}

// The PDF view draws pages on a thread of its own: a page still queued there for the
// document shown before must neither leave the next document's page blank nor show up on it.
void TestBillingOutput::previewAfterQueuedRender()
{
    // The two colours differ by 165 + 90 + 110 = 365 over the three channels, far above the limit
    // of 24, so pixelsOf() cannot count one as the other.
    const QColor yellow(255, 240, 120);
    const QColor blue(90, 150, 230);
    auto first = std::make_shared<ArchivedInvoice>();
    // The PDF is already cached on both documents, so selecting one needs no rendering by document
    // production.
    first->setCachedPDFData(colouredPDF(yellow));
    auto second = std::make_shared<ArchivedInvoice>();
    second->setCachedPDFData(colouredPDF(blue));
    m_pane->setAccountActivities(pushed({first, second}));
    BillingPreviewView *preview = m_pane->previewView();
    // Whether a page is still queued depends on timing, so the switch is made 40 times, from first
    // to second in even rounds and back in odd ones.
    for (int round = 0; round < 40; ++round) {
        const bool toSecond = round % 2 == 0;
        QVERIFY(m_pane->selectActivityWithId((toSecond ? first : second)->uniqueIdentifier()));
        // The view asks for its first page as it paints; the selection moves on before
        // the page comes back.
        preview->pdfView()->viewport()->repaint();
        QVERIFY(m_pane->selectActivityWithId((toSecond ? second : first)->uniqueIdentifier()));
        const QColor shown = toSecond ? blue : yellow;
        const QColor before = toSecond ? yellow : blue;
        QWidget *viewport = preview->pdfView()->viewport();
        // Both halves are needed: too few pixels of the new colour mean a blank page, and a single
        // one of the old colour means a page of the document before.
        QTRY_VERIFY2_WITH_TIMEOUT(pixelsOf(viewport, shown) > 1000 && pixelsOf(viewport, before) == 0,
                                  qPrintable(u"round %1: %2 pixels of the document selected, %3 of the one before"_s.arg(round)
                                                 .arg(pixelsOf(viewport, shown))
                                                 .arg(pixelsOf(viewport, before))),
                                  5000);
    }
}

void TestBillingOutput::previewRendersOnce_data()
{
    // What changes the pane's list or selection after A is shown.
    QTest::addColumn<int>("change");
    QTest::newRow("click on B") << 0;
    QTest::newRow("push of the list") << 1;
    QTest::newRow("push of A changed") << 2;
    QTest::newRow("filter click") << 3;
    QTest::newRow("B shown from another pane") << 4;
}

// After A is shown, each change must lead to exactly one rendering: none would leave the preview
// behind, two would do the same work twice.
void TestBillingOutput::previewRendersOnce()
{
    QFETCH(int, change);
    // Document production that never succeeds, so nothing is cached between renders.
    int renders = 0;
    SubsystemEntries::DocumentServices services;
    // Answers at once with a reason and stores no PDF, so a preview that runs again has to call
    // this again and is counted.
    services.generatePDF = [&renders](const std::shared_ptr<ArchivedInvoice> &, const std::function<void(const QString &)> &done) {
        ++renders;
        done(u"Not rendered in this test."_s);
    };
    SubsystemEntries::shared().registerDocumentServices(services);
    const auto a = stored(document(u"A"_s, u"10"_s));
    const auto b = stored(document(u"B"_s, u"20"_s));
    // Storing the two documents may already have led to renderings, so the selection is cleared
    // and the count starts anew.
    m_pane->tableView()->clearSelection();
    renders = 0;
    QVERIFY(m_pane->selectActivityWithId(a->uniqueIdentifier()));
    QCOMPARE(renders, 1);

    renders = 0;
    switch (change) {
    case 0: {
        // The table shows the rows of the filter model, so B's row in the source model is
        // translated first to find where to click.
        const QModelIndex row = m_pane->filterModel()->mapFromSource(m_pane->model()->index(m_pane->model()->rowOfIdentifier(b->uniqueIdentifier()), 0));
        QTest::mouseClick(m_pane->tableView()->viewport(), Qt::LeftButton, Qt::NoModifier, m_pane->tableView()->visualRect(row).center());
        QCOMPARE(m_pane->selectedActivity()->uniqueIdentifier(), b->uniqueIdentifier());
        break;
    }
    case 1:
        m_pane->fetchAccountActivityInfoFromServer();
        // The new list brings new copies, and the selected one is rendered again; this waits for
        // that first rendering.
        QTRY_VERIFY(renders > 0);
        break;
    case 2:
        a->setNotes(u"A, changed"_s);
        // Saved through the gateway, so the change to A reaches the pane as a push and not as a
        // local edit.
        QVERIFY(NetClientController::sharedInstance().gateway().setArchivedInvoice(a, m_smith));
        QTRY_COMPARE(m_pane->selectedActivity()->notes(), u"A, changed"_s);
        break;
    case 3:
        QTest::mouseClick(m_pane->filterButton(BillingFilterModel::Invoices), Qt::LeftButton);
        break;
    case 4:
        QVERIFY(m_pane->showAccountActivities({b->uniqueIdentifier()}));
        break;
    }
    // Pushes that were to follow have come by now.
    QTest::qWait(100);
    QCOMPARE(renders, 1);
    QCOMPARE(m_pane->previewView()->message(), u"Not rendered in this test."_s);
}

// Exports one document of each kind to a chosen path without an extension; the pane adds the one
// that fits: mhtml, rtf, pdf or xml.
void TestBillingOutput::exports()
{
    QString chosen = m_root->filePath(u"out"_s);
    // Answers in place of the file dialog. The path is captured by reference, so a later change of
    // chosen redirects the next export.
    FileExport::setChooser([&chosen](QWidget *, const QString &, const QString &, const QString &) { return chosen; });
    auto web = document(u"WEB"_s, u"75"_s);
    web->setWebArchiveData(WebArchive);
    // The last character takes two bytes in UTF-8 and one in Latin-1, so the file's encoding shows
    // in the comparison.
    web->setXMLString(u"<invoice number=\"7\">\u00e9</invoice>"_s);
    stored(web);
    auto rich = std::make_shared<ArchivedInvoice>(RichText);
    rich->setNotes(u"RTF"_s);
    stored(rich);
    auto reminded = std::make_shared<InvoiceReminder>();
    reminded->setPersistentPDFData(pagesPDF(2));
    reminded->setNotes(u"R"_s);
    stored(reminded);

    // A web archive as MHTML, its XML copy in UTF-8.
    QVERIFY(m_pane->selectActivityWithId(web->uniqueIdentifier()));
    QVERIFY(m_pane->exportDocument());
    // The archive's own bytes, with nothing rendered or rewritten.
    QCOMPARE(readAll(chosen + u".mhtml"_s), WebArchive);
    QVERIFY(m_pane->exportXML());
    QCOMPARE(readAll(chosen + u".xml"_s), u"<invoice number=\"7\">\u00e9</invoice>"_s.toUtf8());
    // Rich text without document production as RTF; a stored PDF as PDF.
    QVERIFY(m_pane->selectActivityWithId(rich->uniqueIdentifier()));
    QVERIFY(m_pane->exportDocument());
    QCOMPARE(readAll(chosen + u".rtf"_s), RichText);
    // No XML copy: nothing written.
    QVERIFY(!m_pane->exportXML());
    QVERIFY(m_pane->selectActivityWithId(reminded->uniqueIdentifier()));
    QVERIFY(m_pane->exportDocument());
    QCOMPARE(readAll(chosen + u".pdf"_s), reminded->persistentPDFData());
    // Up to here no file existed under these names, so there was no question about replacing one.
    QCOMPARE(m_alerts.titles, QStringList());

    // An existing file is replaced only when the user agrees.
    m_alerts.answer = 0;
    QFile::remove(chosen + u".pdf"_s);
    QFile kept(chosen + u".pdf"_s);
    // Four bytes unlike an export, so the check after the declined replacement shows whether the
    // file was touched.
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
    kept.close();
    QVERIFY(!m_pane->exportDocument());
    QCOMPARE(readAll(chosen + u".pdf"_s), QByteArray("kept"));
    // A failed write is told.
    chosen = m_root->filePath(u"no-such-folder/out"_s);
    QVERIFY(!m_pane->exportDocument());
    // The question names the file with its added extension. In a folder that does not exist there
    // is nothing to replace, so only the failed write is reported.
    QCOMPARE(m_alerts.titles, (QStringList{u"Replace \"out.pdf\"?"_s, u"The File Could Not Be Saved"_s}));

    // A payment has no document.
    auto received = payment(u"M"_s, u"-1"_s);
    m_pane->setAccountActivities(pushed({received}));
    QVERIFY(m_pane->selectActivityWithId(received->uniqueIdentifier()));
    QVERIFY(!m_pane->exportDocument());
    QCOMPARE(m_alerts.beeps, 2);
}

// Opening in a viewer writes the PDF to a file of our own and hands its path to the opener, which
// here only records it and reports success.
void TestBillingOutput::viewerFile()
{
    QStringList opened;
    m_pane->setFileOpener([&opened](const QString &path) {
        opened.append(path);
        return true;
    });
    auto reminded = std::make_shared<InvoiceReminder>();
    reminded->setPersistentPDFData(pagesPDF(1));
    // A number that would name another folder.
    reminded->setInvoiceNumberText(u"../../etc/x\\y"_s);
    stored(reminded);
    QVERIFY(m_pane->selectActivityWithId(reminded->uniqueIdentifier()));
    QVERIFY(m_pane->showInPreview());
    QCOMPARE(opened.size(), 1);
    const QFileInfo file(opened.first());
    QCOMPARE(file.absolutePath(), QFileInfo(PathSafety::privateTemporaryFolder()).absoluteFilePath());
    // Slashes and the backslash are dropped while the dots stay, so the number becomes ....etcxy,
    // a plain file name that cannot lead to another folder.
    QCOMPARE(file.fileName(), u"Invoice ....etcxy.pdf"_s);
    QCOMPARE(readAll(file.filePath()), reminded->persistentPDFData());

    // Nothing to show: a beep, nothing opened.
    m_pane->tableView()->clearSelection();
    QVERIFY(!m_pane->showInPreview());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(m_alerts.beeps, 1);
}

void TestBillingOutput::printing_data()
{
    // What is printed, whether Alt is held as the command is chosen, the pages printed
    // (none: a beep) and whether the document's colour reaches the page's corner.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("toTheEdge");
    QTest::newRow("document: no margins") << u"document"_s << false << 2 << true;
    QTest::newRow("document, Alt held: margins kept") << u"document"_s << true << 2 << false;
    QTest::newRow("payment, as drawn") << u"payment"_s << false << 1 << false;
    // The table rows keep the two-page reminder selected, yet one page comes out: the list is
    // printed, not the document.
    QTest::newRow("table on one page") << u"table"_s << false << 1 << false;
    QTest::newRow("table, Alt held") << u"table"_s << true << 1 << false;
    QTest::newRow("nothing selected: a beep") << u"nothing"_s << false << 0 << false;
}

// Printing as the commands run it: the print dialog, answered with a PDF file, and Alt
// read from the keyboard as the command is chosen.
void TestBillingOutput::printing()
{
    QFETCH(QString, what);
    QFETCH(bool, alt);
    QFETCH(int, pages);
    QFETCH(bool, toTheEdge);
    const QColor green(40, 170, 90);
    auto reminded = std::make_shared<InvoiceReminder>();
    // Two pages, so that the page count tells this document from the payment and the table, which
    // print one each.
    reminded->setPersistentPDFData(colouredPDF(green, 2));
    stored(reminded);
    if (what == u"payment"_s) {
        // Replaces the list with a single payment, whose page the pane draws itself.
        m_pane->setAccountActivities(pushed({payment(u"M"_s, u"-1"_s)}));
        QVERIFY(m_pane->selectActivityWithId(m_pane->activities().constFirst()->uniqueIdentifier()));
    } else if (what == u"nothing"_s) {
        m_pane->tableView()->clearSelection();
    } else {
        QVERIFY(m_pane->selectActivityWithId(reminded->uniqueIdentifier()));
    }

    const QString path = m_root->filePath(u"printed.pdf"_s);
    bool asked = false;
    // The dialog offers printing to a file where no printer is set up.
    QTimer answer;
    // printWithDialog() does not return while the dialog is open, so the dialog is answered from a
    // timer that keeps looking for it. The timer must be started before the call.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        // The dialog is not open yet: the timer goes on and looks again at the next tick.
        if (!dialog)
            return;
        answer.stop();
        asked = true;
        // Closed whatever happens, so that a failure ends the test rather than hangs it.
        if (auto *file = dialog->findChild<QLineEdit *>(u"filename"_s)) {
            file->setText(path);
            dialog->accept();
        }
        // Still visible when the file field was not found or when accepting did not close the
        // dialog.
        if (dialog->isVisible())
            dialog->reject();
    });
    answer.start(20);
    // Keys are sent to the window itself so that the application's own modifier state changes; the
    // check after the key press makes sure that it did.
    QWindow *window = m_pane->paneView()->window()->windowHandle();
    QVERIFY(window);
    // Released whatever happens, so that no later test finds Alt held.
    const auto release = qScopeGuard([&] {
        if (alt)
            QTest::keyRelease(window, Qt::Key_Alt, Qt::NoModifier);
    });
    if (alt) {
        QTest::keyPress(window, Qt::Key_Alt, Qt::AltModifier);
        QVERIFY(QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier));
    }
    const bool printed = m_pane->printWithDialog(what == u"table"_s);
    QCOMPARE(printed, pages > 0);
    // With nothing to print the dialog is not opened at all.
    QCOMPARE(asked, pages > 0);
    QCOMPARE(m_alerts.beeps, pages > 0 ? 0 : 1);
    if (pages == 0)
        return;
    const QByteArray output = readAll(path);
    QCOMPARE(pageCount(output), pages);
    if (what != u"document"_s)
        return;
    QBuffer buffer;
    buffer.setData(output);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // Twice the size in points gives two pixels a point, so the corner of 4 by 4 pixels looked at
    // below is 2 by 2 points of paper.
    const QImage page = document.render(0, (document.pagePointSize(0) * 2).toSize());
    // All 16 pixels of the corner are green only where the colour reaches the edge; with margins
    // kept the corner is bare paper.
    QCOMPARE(pixelsOfImage(page.copy(0, 0, 4, 4), green) == 16, toTheEdge);
    // Kept margins hold the page's colour inside them.
    QVERIFY(pixelsOfImage(page, green) > page.width() * page.height() / 2);
}

// Most recent goes by due date among open invoices: late, due at day(-2), wins over early at
// day(-20). The paid one fell due later still but is settled, and the last is not due yet.
void TestBillingOutput::mostRecentOverdue()
{
    const auto early = document(u"early"_s, u"10"_s, AccountActivity::Open, day(-30), day(-20));
    const auto late = document(u"late"_s, u"10"_s, AccountActivity::Open, day(-30), day(-2));
    const auto paid = document(u"paid"_s, u"10"_s, AccountActivity::Paid, day(-30), day(-1));
    const auto notDue = document(u"future"_s, u"10"_s, AccountActivity::Open, day(-30), day(5));
    m_pane->setAccountActivities(pushed({late, early, paid, notDue}));
    QVERIFY(m_pane->selectMostRecentOverdueInvoice());
    QCOMPARE(m_pane->selectedActivity(), AccountActivityPtr(late));
    // Filtered out: nothing selected anew.
    QVERIFY(m_pane->selectActivityWithId(notDue->uniqueIdentifier()));
    // Showing estimates alone hides all four invoices, and the command chooses only from what is
    // shown.
    m_pane->filterAccountActivities(BillingFilterModel::Estimates, true);
    QVERIFY(!m_pane->selectMostRecentOverdueInvoice());
}

void TestBillingOutput::projectsOfInvoices()
{
    // Makes a project for Smith and gives its identifier, empty if that failed.
    const auto named = [this](const QString &name) {
        ProjectsTest::Values values;
        values.name = name;
        return ProjectsTest::makeProject(m_smith, values);
    };
    const QString logo = named(u"Logo"_s);
    const QString site = named(u"Site"_s);
    // A third project that no invoice names, so that selecting every project would be noticed.
    named(u"Other"_s);
    QVERIFY(!logo.isEmpty() && !site.isEmpty());
    m_projects->setCurrentClients({ClientListController::clientSpecForId(m_smith)});
    // The projects have to be listed before the billing pane can have them selected.
    QTRY_COMPARE(m_projects->projects().size(), 3);
    auto first = document(u"A"_s, u"10"_s);
    first->setProjectIDs({logo});
    auto second = document(u"B"_s, u"10"_s);
    // Logo stands on both invoices, so their projects overlap; the selection has to hold it once,
    // giving Logo and Site.
    second->setProjectIDs({site, logo});
    stored(first);
    stored(second);
    m_pane->selectAccountActivities({listed(first->uniqueIdentifier()), listed(second->uniqueIdentifier())});
    QVERIFY(m_pane->selectedActivityCanLinkToProject());
    QVERIFY(m_pane->showProjectsForSelectedInvoices());
    QStringList selected;
    for (const auto &project : m_projects->selectedProjects())
        selected.append(project->uniqueIdentifier());
    selected.sort();
    QStringList expected{logo, site};
    // The order of the selected projects is not under test, so both lists are sorted before they
    // are compared.
    expected.sort();
    QCOMPARE(selected, expected);
    QCOMPARE(m_alerts.titles, QStringList());

    // A project deleted since.
    auto gone = document(u"C"_s, u"10"_s);
    // An identifier that belongs to no project made here, like one an invoice keeps after its
    // project is deleted.
    gone->setProjectIDs({u"0F2A61B4-8E3C-4D5B-9A7E-1C2D3E4F5A6B"_s});
    stored(gone);
    QVERIFY(m_pane->selectActivityWithId(gone->uniqueIdentifier()));
    QVERIFY(!m_pane->showProjectsForSelectedInvoices());
    QCOMPARE(m_alerts.titles, QStringList{u"Project Not Found"_s});
    QCOMPARE(m_alerts.texts.last(), u"We couldn't find at least one of the projects for the invoice.  The project was probably deleted."_s);
}

// Of five stored documents two qualify for a reminder: the overdue open invoice 31 and the overdue
// open statement 40. The others are paid or not due yet.
void TestBillingOutput::reminders()
{
    auto overdue = std::make_shared<ArchivedInvoice>(RichText);
    overdue->setInvoiceNumberText(u"31"_s);
    overdue->setInvoiceAmount(250);
    overdue->setDueDate(day(-3));
    overdue->setNotes(u"overdue"_s);
    stored(overdue);
    auto paid = std::make_shared<ArchivedInvoice>(RichText);
    paid->setInvoiceNumberText(u"32"_s);
    paid->setDueDate(day(-3));
    paid->setStatus(AccountActivity::Paid);
    paid->setPaid(true);
    stored(paid);
    auto current = std::make_shared<ArchivedInvoice>(RichText);
    current->setInvoiceNumberText(u"33"_s);
    current->setDueDate(day(3));
    stored(current);
    // Statements with a late fee fall due as invoices do.
    auto statement = std::make_shared<ArchivedStatement>();
    // The statement needs content that can be rendered as well, since a reminder is made from the
    // document's PDF.
    statement->setInvoiceData(RichText);
    statement->setInvoiceNumberText(u"40"_s);
    statement->setInvoiceAmount(15);
    statement->setDueDate(day(-3));
    stored(statement);
    auto paidStatement = std::make_shared<ArchivedStatement>();
    paidStatement->setInvoiceData(RichText);
    paidStatement->setInvoiceNumberText(u"41"_s);
    paidStatement->setInvoiceAmount(15);
    paidStatement->setDueDate(day(-3));
    paidStatement->setStatus(AccountActivity::Paid);
    stored(paidStatement);
    // The reminders the pane shows for a document.
    const auto remindersOf = [&](const QString &identifier) {
        QList<std::shared_ptr<InvoiceReminder>> found;
        for (const AccountActivityPtr &activity : m_pane->activities()) {
            // A reminder names the document it belongs to, which tells it from those of other
            // documents in the same list.
            if (auto reminder = std::dynamic_pointer_cast<InvoiceReminder>(activity); reminder && reminder->attachedActivityID() == identifier)
                found.append(reminder);
        }
        return found;
    };

    // Without document production's stamp the commands are unavailable.
    QVERIFY(m_pane->selectActivityWithId(overdue->uniqueIdentifier()));
    QVERIFY(!BillingWindowController::validateCommand(BillingWindowController::Command::AddReminder, m_pane->selectedActivity().get()).enabled);
    // The call returns how many reminders it made, so 0 here means that it passed over the overdue
    // documents too.
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 0);
    useDocumentProduction(true);
    QVERIFY(BillingWindowController::validateCommand(BillingWindowController::Command::AddReminder, m_pane->selectedActivity().get()).enabled);

    // Only the overdue unpaid invoice and statement; the reminders are due in 30 days.
    m_defaults->setValue(BillingWindowController::DaysUntilDueKey, 30);
    QCOMPARE(m_pane->addInvoiceReminderForOverdueInvoices(), 2);
    QStringList stamped = m_stamped;
    // The order in which the documents are taken is not under test, so the stamped numbers are
    // sorted first.
    stamped.sort();
    QCOMPARE(stamped, (QStringList{u"31"_s, u"40"_s}));
    // The service stores the reminders and pushes a new list, so each one is waited for.
    QTRY_COMPARE(remindersOf(overdue->uniqueIdentifier()).size(), 1);
    QTRY_COMPARE(remindersOf(statement->uniqueIdentifier()).size(), 1);
    const std::shared_ptr<InvoiceReminder> made = remindersOf(overdue->uniqueIdentifier()).first();
    QCOMPARE(made->invoiceNumber(), u"31"_s);
    // kNow plus the 30 days set above, where the default would have given 14.
    QCOMPARE(made->dictionary().value(u"dueDate"_s).toDateTime(), kNow.addDays(30));
    QCOMPARE(remindersOf(statement->uniqueIdentifier()).first()->invoiceNumber(), u"40"_s);
    // Its stored PDF is the stamped one.
    QVERIFY(m_pane->selectActivityWithId(made->uniqueIdentifier()));
    QCOMPARE(m_pane->previewView()->document()->pageCount(), 1);

    // A reminder the service refuses (its client is gone) is told and not shown.
    const qsizetype before = m_pane->activities().size();
    QVERIFY(!m_pane->storeReminder(pagesPDF(1),
                                   {{u"uniqueIdentifier"_s, overdue->uniqueIdentifier()},
                                    {u"invoiceNumber"_s, u"31"_s},
                                    {u"dueDate"_s, kNow},
                                    {u"clientIdentifier"_s, u"0F2A61B4-8E3C-4D5B-9A7E-1C2D3E4F5A6B"_s}}));
    QCOMPARE(m_alerts.titles, QStringList{u"Server Error"_s});
    // The same number as before: the refused reminder does not stay in the list.
    QTRY_COMPARE(m_pane->activities().size(), before);

    // The selected statement takes a reminder as well, under a title of its own.
    using Command = BillingWindowController::Command;
    QCOMPARE(BillingWindowController::validateCommand(Command::AddReminder, overdue.get()).title, u"Add Reminder for Selected Invoice"_s);
    QVERIFY(m_pane->selectActivityWithId(statement->uniqueIdentifier()));
    const BillingWindowController::CommandState forStatement = BillingWindowController::validateCommand(Command::AddReminder, m_pane->selectedActivity().get());
    QVERIFY(forStatement.enabled);
    QCOMPARE(forStatement.title, u"Add Reminder for Selected Statement"_s);
    QVERIFY(m_pane->addInvoiceReminderForSelectedInvoice());
    QCOMPARE(m_stamped.last(), u"40"_s);
    // One from the run over all overdue documents and one from this command: an earlier reminder
    // does not prevent another.
    QTRY_COMPARE(remindersOf(statement->uniqueIdentifier()).size(), 2);
    // A reminder takes none.
    QVERIFY(m_pane->selectActivityWithId(made->uniqueIdentifier()));
    QVERIFY(!BillingWindowController::validateCommand(Command::AddReminder, m_pane->selectedActivity().get()).enabled);
    QVERIFY(!m_pane->addInvoiceReminderForSelectedInvoice());
}

// Written out instead of using QTEST_MAIN, because two calls have to come before the application
// object.
int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and document production's scheme only
    // before the application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    // Made after the application and so destroyed before it, since the test owns widgets.
    TestBillingOutput test;
    // QTEST_MAIN would do this itself: it tells Qt Test where the source lies, which it uses to
    // find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_billingoutput.moc"
