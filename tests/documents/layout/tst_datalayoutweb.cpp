#include "documents/layout/JUVDataLayout.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/templates/JUVTemplate.h"
#include "tests/documents/DocumentTestSupport.h"
#include "tests/documents/PdfTestSupport.h"
#include "tests/documents/WebTestSupport.h"

#include <QObject>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The default HTML invoice filled for one project of the given number of events.
std::unique_ptr<JUVDataLayout> filledInvoice(int events)
{
    QList<JobEventPtr> lines;
    for (int i = 1; i <= events; ++i)
        lines.append(DocumentFixtures::timed(u"Event %1"_s.arg(i, 4, 10, QChar(u'0')), 1, 75));
    const JUVTemplatePtr invoice
        = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u"/Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s);
    auto layout = std::make_unique<JUVDataLayout>();
    if (!invoice || !layout->loadTemplate(*invoice))
        return {};
    layout->setClients({DocumentFixtures::client(u"Ann"_s, u"Lee"_s, u"Lee Design"_s, {DocumentFixtures::project(u"Website"_s, u"7"_s, lines)})});
    layout->setOtherInfo(DocumentFixtures::invoiceInfo());
    return layout->replaceTags() ? std::move(layout) : nullptr;
}

// A small paginated template whose client's name stands in text and in a single-quoted
// attribute, with page tags of its own in the footer.
const QString HostileNameTemplate = u"<html><head><title>t</title></head><body>"
                                    "<div class=\"juvo_body\"><span title='[CLIENT NAME]'>Named:</span> [CLIENT NAME]</div>"
                                    "<div id=\"juvo_footer\">Sheet [PAGE NO.] of [TOTAL PAGES]</div></body></html>"_s;

// The text of the PDF without the invisible word joiners a value's page tags are broken by.
QString visibleText(const QByteArray &pdf)
{
    return PdfTools::text(pdf).remove(QChar(0x2060)).simplified();
}

} // namespace

class TestDataLayoutWeb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qRegisterMetaType<QPdfDocument *>();
    }
    void paginatesTheDefaultInvoice();
    void printsOnePage();
    void valuesPrintAsTyped_data();
    void valuesPrintAsTyped();
    void failedFillGivesNoPDF();
};

// 1,200 events: the pages the page filling planned, one PDF page each, the table's head
// on every page, "Page 2 of N", every event once and in order; the engine tells its
// observers and its delegate.
void TestDataLayoutWeb::paginatesTheDefaultInvoice()
{
    const std::unique_ptr<JUVDataLayout> layout = filledInvoice(1200);
    QVERIFY(layout);
    QSignalSpy delegate(layout.get(), &JUVDataLayout::didCreatePDFDocument);
    QPdfDocument *notified = nullptr;
    const ScopedObserver observer(JUVDataLayout::DidFinishCreatingPaginatedPDFNotification, layout.get(),
                                  [&](const Notification &n) { notified = n.userInfo.value(JUVDataLayout::PDFDocumentKey).value<QPdfDocument *>(); });
    QString error;
    QVERIFY2(layout->loadHTMLForPagination(&error), qPrintable(error));
    const ZYRHTMLPaginator *paginator = layout->htmlPaginator();
    const int pages = paginator->numberOfPages();
    QVERIFY2(pages > 20, qPrintable(QString::number(pages)));
    QCOMPARE(delegate.size(), 1);
    QCOMPARE(notified, paginator->pdfDocument());
    QCOMPARE(PdfTools::pageCount(paginator->pdfData()), pages);
    QCOMPARE(PdfTools::qpdfCheck(paginator->pdfData()), 0);

    int expected = 1;
    static const QRegularExpression events(u"Event (\\d{4})"_s);
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfTools::text(paginator->pdfData(), page);
        QVERIFY2(text.contains(u"Page %1 of %2"_s.arg(page).arg(pages)), qPrintable(text));
        if (page < pages)
            QVERIFY2(text.contains(u"Description"_s), qPrintable(text));
        for (const QRegularExpressionMatch &match : events.globalMatch(text)) {
            QCOMPARE(match.captured(1).toInt(), expected);
            ++expected;
        }
    }
    QCOMPARE(expected, 1201);
}

// A template printed as one web page, with the engine's margins, announced when done.
void TestDataLayoutWeb::printsOnePage()
{
    const std::unique_ptr<JUVDataLayout> layout = filledInvoice(3);
    QVERIFY(layout);
    int notified = 0;
    const ScopedObserver observer(JUVDataLayout::DidFinishLoadingWebFrameNotification, layout.get(), [&](const Notification &) { ++notified; });
    QString error;
    const QByteArray pdf = layout->PDFDataFromWebView(&error);
    QVERIFY2(!pdf.isEmpty(), qPrintable(error));
    QCOMPARE(layout->finishedPDFData(), pdf);
    QCOMPARE(notified, 1);
    QVERIFY(PdfTools::text(pdf).contains(u"Event 0003"_s));
    QCOMPARE(PdfTools::qpdfCheck(pdf), 0);
}

void TestDataLayoutWeb::valuesPrintAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("page tags") << u"Project [TOTAL PAGES] [page no.]"_s;
    QTest::newRow("page tag in other brackets") << u"[[PAGE NO.]] <TOTAL PAGES>"_s;
    QTest::newRow("single quote") << u"O'Brien' style='display:none"_s;
    QTest::newRow("double quote") << u"A \"quoted\" & <b>bold</b>"_s;
}

// A client's name prints as typed, in the page pass too, and adds nothing to the markup
// around it; the template's own page tags are filled.
void TestDataLayoutWeb::valuesPrintAsTyped()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    JUVDataLayout layout;
    layout.setHtmlSource(HostileNameTemplate);
    layout.setTemplateFolder(folder.path());
    const ClientSpecPtr client = DocumentFixtures::client(QString(), name, {}, {});
    layout.setClients({client});
    QVERIFY2(layout.replaceTags(), qPrintable(layout.errorString()));
    QVERIFY2(layout.string().contains(u"title="_s), qPrintable(layout.string()));

    QString error;
    QVERIFY2(layout.loadHTMLForPagination(&error), qPrintable(error));
    const QString paginated = visibleText(layout.htmlPaginator()->pdfData());
    const QString shown = client->valueForKey(u"clientNameForInvoice"_s).toString();
    QCOMPARE(shown, name);
    QVERIFY2(paginated.contains(u"Named: "_s + shown), qPrintable(paginated));
    QVERIFY2(paginated.contains(u"Sheet 1 of 1"_s), qPrintable(paginated));

    const QString whole = visibleText(layout.PDFDataFromWebView(&error));
    QVERIFY2(whole.contains(u"Named: "_s + shown), qPrintable(whole + error));
}

// A fill that failed leaves no document: every output fails with the fill's error instead
// of printing the template blank.
void TestDataLayoutWeb::failedFillGivesNoPDF()
{
    QTemporaryDir folder;
    JUVDataLayout layout;
    layout.setHtmlSource(HostileNameTemplate);
    layout.setTemplateFolder(folder.path());
    // Two clients and no client line block to show them in.
    layout.setClients({DocumentFixtures::client(u"Ann"_s, u"Lee"_s, {}, {}), DocumentFixtures::client(u"Bo"_s, u"Ek"_s, {}, {})});
    QVERIFY(!layout.replaceTags());
    const QString fillError = layout.errorString();
    QVERIFY(!fillError.isEmpty());

    QString error;
    QVERIFY(layout.PDFDataFromWebView(&error).isEmpty());
    QCOMPARE(error, fillError);
    QVERIFY(layout.finishedPDFData().isEmpty());
    error.clear();
    QVERIFY(!layout.loadHTMLForPagination(&error));
    QCOMPARE(error, fillError);
    QVERIFY(layout.PDFData().isEmpty());
    QCOMPARE(layout.errorString(), fillError);
}

JUVO_WEB_TEST_MAIN(TestDataLayoutWeb)

#include "tst_datalayoutweb.moc"
