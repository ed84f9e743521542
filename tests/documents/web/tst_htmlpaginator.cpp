#include "documents/web/HTMLTemplateThumbnail.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "foundation/interface/PictureHooks.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/templates/JUVTemplate.h"
#include "tests/documents/PdfTestSupport.h"
#include "tests/documents/WebTestSupport.h"

#include <QObject>
#include <QPdfDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <QTimer>

#include <algorithm>
#include <memory>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

QString page(const QString &head, const QString &body)
{
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"_s + head + u"</head><body>"_s + body + u"</body></html>"_s;
}

// An invoice laid out as the default HTML invoice is: a header, a table of events with a
// head and a foot, and a footer that counts the pages.
QString invoice(int events)
{
    QString rows;
    for (int i = 1; i <= events; ++i)
        rows += u"<tr><td>Event %1</td><td>1:00</td><td>$75.00</td></tr>\n"_s.arg(i, 4, 10, QChar(u'0'));
    return page(u"<style>body { font: 10pt sans-serif; margin: 36px } td, th { padding: 2px }</style>"_s,
                u"<div id=\"juvo_header_all\"><h1>Invoice 1042</h1></div>"
                "<table id=\"events\" class=\"juvo_body\" width=\"100%\"><thead><tr><th>Description</th><th>Time</th><th>Amount</th></tr></thead>"
                "<tbody>"_s
                    + rows
                    + u"</tbody><tfoot><tr><td colspan=\"3\">Carried over</td></tr></tfoot></table>"
                      "<div class=\"juvo_body\">Thank you for your business.</div>"
                      "<div id=\"juvo_footer\">Page [PAGE NO.] of [TOTAL PAGES]</div>"_s);
}

// Each word of the document with its page and place, a line each.
QStringList wordPlaces(const QByteArray &pdf)
{
    QStringList lines;
    for (const PdfTools::Word &word : PdfTools::words(pdf))
        lines << u"%1 %2 %3 %4"_s.arg(word.page).arg(word.box.left(), 0, 'f', 2).arg(word.box.top(), 0, 'f', 2).arg(word.text);
    return lines;
}

// A PNG file of the size given, black, whose pixels take a few bytes compressed.
QByteArray largePng(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        const auto be32 = [&out](quint32 value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                out.append(char((value >> shift) & 0xff));
        };
        be32(quint32(data.size()));
        const QByteArray body = type + data;
        // The CRC-32 of PNG chunks.
        quint32 crc = 0xffffffffu;
        for (const char byte : body) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        out += body;
        be32(~crc);
        return out;
    };
    QByteArray header;
    for (const quint32 value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((value >> shift) & 0xff));
    // One bit a pixel, grey, no interlace.
    header.append("\x01\x00\x00\x00\x00", 5);
    const QByteArray row = QByteArray(1, '\0') + QByteArray(int((width + 7) / 8), '\0');
    QByteArray raw;
    raw.reserve(row.size() * qsizetype(height));
    for (quint32 y = 0; y < height; ++y)
        raw += row;
    // qCompress writes the length first, then the zlib stream PNG holds.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(raw, 9).mid(4)) + chunk("IEND", {});
}

// Fits pictures as the interface does, which the headless layers leave to it.
class FittingPictures : public PictureHooks
{
public:
    QImage fittedPicture(const QImage &picture, int side) const override { return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation); }
};

// The black picture, 30 by 40, that the documents show as "block.png".
bool savedBlock(const QTemporaryDir &folder)
{
    QImage block(30, 40, QImage::Format_RGB32);
    block.fill(Qt::black);
    return block.save(folder.filePath(u"block.png"_s));
}

} // namespace

class TestHTMLPaginator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void largeInvoice_data();
    void largeInvoice();
    void hostileTemplate_data();
    void hostileTemplate();
    void sameInPlaceAsNavigated_data();
    void sameInPlaceAsNavigated();
    void samePagesLaidOutOnce_data();
    void samePagesLaidOutOnce();
    void nextTemplateInAFreshRenderer_data();
    void nextTemplateInAFreshRenderer();
    void elementsThatNeverFit_data();
    void elementsThatNeverFit();
    void picturesOnTheSheets_data();
    void picturesOnTheSheets();
    void reachesNoOtherMount_data();
    void reachesNoOtherMount();
    void recoversFromATimeout_data();
    void recoversFromATimeout();
    void printLimitGrowsWithTheSheets_data();
    void printLimitGrowsWithTheSheets();
    void thumbnailOfATemplate();
    void hostileSizes_data();
    void hostileSizes();
    void endsWithItsRenderer();
};

// 1,200 events: every row once, in order, the head on every page, the page count filled
// in, one PDF page a planned page, the delegate and the notification told.
void TestHTMLPaginator::largeInvoice_data()
{
    QTest::addColumn<QSizeF>("paper");
    QTest::newRow("US letter") << QSizeF(612, 792);
    // Not a whole number of pixels tall.
    QTest::newRow("A4") << QSizeF(595.276, 841.89);
}

void TestHTMLPaginator::largeInvoice()
{
    QFETCH(QSizeF, paper);
    qRegisterMetaType<QPdfDocument *>();
    ZYRHTMLPaginator paginator;
    paginator.setPageSize(paper);
    QSignalSpy delegate(&paginator, &ZYRHTMLPaginator::didCreatePDFDocument);
    QVariantMap notified;
    const ScopedObserver observer(ZYRHTMLPaginator::DidFinishNotification, &paginator, [&](const Notification &n) { notified = n.userInfo; });
    QString error;
    QVERIFY2(paginator.paginate(invoice(1200).toUtf8(), {}, &error), qPrintable(error));
    const int pages = paginator.numberOfPages();
    QVERIFY2(pages > 20 && pages < 80, qPrintable(QString::number(pages)));
    QCOMPARE(delegate.size(), 1);
    QCOMPARE(notified.value(ZYRHTMLPaginator::PDFDocumentKey).value<QPdfDocument *>(), paginator.pdfDocument());
    QCOMPARE(paginator.pdfDocument()->pageCount(), pages);
    QCOMPARE(PdfTools::qpdfCheck(paginator.pdfData()), 0);
    QCOMPARE(PdfTools::pageCount(paginator.pdfData()), pages);

    const QString all = PdfTools::text(paginator.pdfData());
    static const QRegularExpression events(u"Event (\\d{4})"_s);
    int expected = 1;
    for (const QRegularExpressionMatch &match : events.globalMatch(all)) {
        QCOMPARE(match.captured(1).toInt(), expected);
        ++expected;
    }
    QCOMPARE(expected, 1201);
    for (int i = 1; i <= pages; ++i) {
        const QString text = PdfTools::text(paginator.pdfData(), i);
        QVERIFY2(text.contains(u"Page %1 of %2"_s.arg(i).arg(pages)), qPrintable(text));
        QVERIFY(text.contains(u"Invoice 1042"_s));
        QVERIFY(text.contains(u"Description"_s));
    }
    // Sheets the page's size.
    QCOMPARE(paginator.pdfDocument()->pagePointSize(0).toSize(), paper.toSize());
}

void TestHTMLPaginator::hostileTemplate_data()
{
    QTest::addColumn<QString>("reference");
    // Whether the template goes into the page shown without a navigation.
    QTest::addColumn<bool>("inPlace");
    // Whether the style sheet of its folder still reaches it.
    QTest::addColumn<bool>("inside");
    // %1: the secret file's absolute path; %2: the loopback listener's address; %3: the
    // folder above the template's.
    QTest::newRow("iframe up a folder") << u"<iframe src=\"../secret.txt\"></iframe>"_s << false << true;
    QTest::newRow("iframe of a file address") << u"<iframe src=\"file://%1\"></iframe>"_s << false << true;
    QTest::newRow("object of an absolute path") << u"<object data=\"%1\" type=\"text/plain\"></object>"_s << false << true;
    QTest::newRow("object of an encoded way up") << u"<object data=\"%2e%2e/secret.txt\" type=\"text/plain\"></object>"_s << false << true;
    QTest::newRow("link up through a symbolic link") << u"<iframe src=\"escape/secret.txt\"></iframe>"_s << false << true;
    QTest::newRow("style sheet from the network") << u"<link rel=\"stylesheet\" href=\"%2/style.css\">"_s << true << true;
    QTest::newRow("image from the network") << u"<img src=\"%2/logo.png\">"_s << true << true;
    QTest::newRow("picture of a style from the network") << u"<div style=\"background: url(%2/logo.png)\">x</div>"_s << true << true;
    QTest::newRow("script") << u"<script>document.write('SECRET script ran'); new Image().src = '%2/ping';</script>"_s << true << true;
    QTest::newRow("event handler") << u"<img src=\"missing.png\" onerror=\"document.body.innerHTML = 'SECRET handler ran'\">"_s << true << true;
    QTest::newRow("meta refresh") << u"<meta http-equiv=\"refresh\" content=\"0; url=%2/\">"_s << false << true;
    QTest::newRow("meta refresh to the secret") << u"<meta http-equiv=\"refresh\" content=\"0; url=file://%1\">"_s << false << true;
    // Everything then resolves against the base; the folder above holds a style sheet of
    // the same name that shows the secret.
    const QString below = u"<link rel=\"stylesheet\" href=\"inside.css\">"_s;
    QTest::newRow("base up a folder") << u"<base href=\"../\">"_s + below << false << false;
    QTest::newRow("base of a file address") << u"<base href=\"file://%3/\">"_s + below << false << false;
    QTest::newRow("base on the network") << u"<base href=\"%2/\">"_s + below << false << false;
}

// Nothing outside its folder reaches a document, and nothing reaches the network; a file
// inside the folder still does. The same holds when the document goes into the page shown.
void TestHTMLPaginator::hostileTemplate()
{
    QFETCH(QString, reference);
    QFETCH(bool, inPlace);
    QFETCH(bool, inside);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(u"template"_s));
    QVERIFY(!PdfTools::write(root, u"secret.txt"_s, "SECRET account numbers").isEmpty());
    QVERIFY(!PdfTools::write(root, u"inside.css"_s, ".inside::after { content: 'SECRET style' }").isEmpty());
    QVERIFY(!PdfTools::write(root, u"template/inside.css"_s, ".inside::after { content: 'INSIDE the folder' }").isEmpty());
    QVERIFY(QFile::link(root.path(), root.filePath(u"template/escape"_s)));
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });

    // A document of the same kind shown, which the template may take the place of.
    WebPageHost &host = WebPageHost::instance();
    const QUrl shown = host.mount(page({}, u"Shown"_s).toUtf8(), {});
    const auto release = qScopeGuard([&host, shown] { host.unmount(shown); });
    QString error;
    QVERIFY2(host.load(shown, &error), qPrintable(error));
    QSignalSpy navigations(host.findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).constLast(), &QWebEnginePage::loadStarted);

    const QString listenerUrl = u"http://127.0.0.1:%1"_s.arg(listener.serverPort());
    const QString hostile = QString(reference).replace(u"%1"_s, root.filePath(u"secret.txt"_s)).replace(u"%2"_s, listenerUrl).replace(u"%3"_s, root.path());
    const QString html
        = page(hostile, u"<div class=\"juvo_body\">Body "_s + hostile + u"<link rel=\"stylesheet\" href=\"inside.css\"><div class=\"inside\"></div></div>"_s);
    ZYRHTMLPaginator paginator;
    QVERIFY2(paginator.paginate(html.toUtf8(), root.filePath(u"template"_s), &error), qPrintable(error));
    QCOMPARE(navigations.isEmpty(), inPlace);
    QTest::qWait(300);
    const QString text = PdfTools::text(paginator.pdfData());
    QVERIFY2(text.contains(u"Body"_s), qPrintable(text));
    QVERIFY2(text.contains(u"INSIDE the folder"_s) == inside, qPrintable(text));
    QVERIFY2(!text.contains(u"SECRET"_s), qPrintable(text));
    QCOMPARE(connections, 0);
    QCOMPARE(paginator.numberOfPages(), 1);
}

void TestHTMLPaginator::sameInPlaceAsNavigated_data()
{
    // The document shown before.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("document");
    // Whether it goes into the page shown without a navigation.
    QTest::addColumn<bool>("inPlace");
    const QString xhtml = u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"_s;
    const QString declared = u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"_s;
    // Text that a quirks-mode table cell and an inline picture lay out otherwise.
    const QString body = u"<table><tr><td><img src=\"block.png\" width=\"30\" height=\"40\"></td></tr></table>"
                         "<p class=\"styled\" style=\"background: url(block.png) no-repeat; padding-left: 40px; height: 40px\">Café 12 € <b>bold</b></p>"
                         "<div background=\"block.png\" style=\"height: 30px\"></div></body></html>"_s;
    const QString styles = u"<link rel=\"stylesheet\" href=\"style.css\">"_s;
    QTest::newRow("HTML, UTF-8 declared") << page({}, u"Shown"_s) << page(styles, body) << true;
    QTest::newRow("the default invoice's XHTML type and content type")
        << xhtml + declared + u"</head><body>Shown</body></html>"_s << xhtml + declared + styles + u"</head><body>"_s + body << true;
    QTest::newRow("no document type, all ASCII") << u"<html><body>Shown</body></html>"_s
                                                 << u"<html><head>"_s + styles + u"</head><body>ASCII <b>only</b></body></html>"_s << true;
    QTest::newRow("another document type") << u"<html><body>Shown</body></html>"_s << page(styles, body) << false;
    QTest::newRow("no charset declared, not ASCII") << page({}, u"Shown"_s) << u"<!DOCTYPE html>\n<html><head>"_s + styles + u"</head><body>"_s + body << false;
    QTest::newRow("Latin-1 declared") << page({}, u"Shown"_s)
                                      << u"<!DOCTYPE html>\n<html><head><meta charset=\"iso-8859-1\">"_s + styles + u"</head><body>ASCII only</body></html>"_s
                                      << false;
    QTest::newRow("a policy in the document") << page({}, u"Shown"_s)
                                              << page(u"<meta http-equiv=\"Content-Security-Policy\" content=\"img-src 'none'\">"_s + styles, body) << false;
    QTest::newRow("a policy in the document shown") << page(u"<meta http-equiv=\"Content-Security-Policy\" content=\"img-src 'none'\">"_s, u"Shown"_s)
                                                    << page(styles, body) << false;
    QTest::newRow("a frame") << page({}, u"Shown"_s) << page(styles, u"<iframe src=\"style.css\"></iframe>"_s + body) << false;
    // Refused, after a style sheet: the document loads without it.
    QTest::newRow("an object up a folder") << page({}, u"Shown"_s) << page(styles, u"<object data=\"../secret.txt\" type=\"text/plain\"></object>"_s + body)
                                           << false;
    QTest::newRow("an object of a file address") << page({}, u"Shown"_s)
                                                 << page(styles, u"<object data=\"file:///etc/hostname\" type=\"text/plain\"></object>"_s + body) << false;
    QTest::newRow("a style import") << page({}, u"Shown"_s) << page(u"<style>@import url(style.css);</style>"_s, body) << false;
    QTest::newRow("a base address") << page({}, u"Shown"_s) << page(styles + u"<base href=\"sub/\">"_s, body) << false;
}

// A document that goes into the page shown prints as it does after a navigation: the same
// text, pages and pictures. One that would not is navigated to.
void TestHTMLPaginator::sameInPlaceAsNavigated()
{
    QFETCH(QString, shown);
    QFETCH(QString, document);
    QFETCH(bool, inPlace);
    QTemporaryDir folder;
    QVERIFY(savedBlock(folder));
    QVERIFY(!PdfTools::write(folder, u"style.css"_s, "body { font: 12pt serif } .styled::after { content: ' (styled)' }").isEmpty());
    WebPageHost &host = WebPageHost::instance();
    // A load that never ends fails in seconds, not after the full limit.
    host.setTimeout(20000);
    const auto restore = qScopeGuard([&host] { host.setTimeout(120000); });
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {});
    // Prints the document loaded after another; answers whether that navigated.
    const auto print = [&](const QString &before, QByteArray *pdf) {
        const QUrl first = host.mount(before.toUtf8(), {});
        const QUrl url = host.mount(document.toUtf8(), folder.path());
        const auto release = qScopeGuard([&] {
            host.unmount(first);
            host.unmount(url);
        });
        QString error;
        if (!host.load(first, &error))
            return QVariant(error);
        QSignalSpy navigations(host.findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).constLast(), &QWebEnginePage::loadStarted);
        if (!host.load(url, &error) || (*pdf = host.printToPdf(layout, &error)).isEmpty())
            return QVariant(error);
        return QVariant(!navigations.isEmpty());
    };
    QByteArray placed;
    const QVariant navigated = print(shown, &placed);
    QVERIFY2(navigated.typeId() == QMetaType::Bool, qPrintable(navigated.toString()));
    QCOMPARE(!navigated.toBool(), inPlace);
    // After a document that may never be replaced.
    QByteArray loaded;
    const QVariant reference = print(u"<html><head><meta http-equiv=\"Content-Language\" content=\"en\"></head></html>"_s, &loaded);
    QVERIFY2(reference.typeId() == QMetaType::Bool && reference.toBool(), qPrintable(reference.toString()));

    QCOMPARE(PdfTools::pageCount(placed), PdfTools::pageCount(loaded));
    QCOMPARE(PdfTools::text(placed), PdfTools::text(loaded));
    QCOMPARE(PdfTools::render(placed, 1), PdfTools::render(loaded, 1));
}

void TestHTMLPaginator::samePagesLaidOutOnce_data()
{
    QTest::addColumn<QString>("html");
    // The template's folder; a temporary one with block.png when empty.
    QTest::addColumn<QString>("folder");
    // Whether its parts are laid out once, as the load prepared them.
    QTest::addColumn<bool>("prepared");
    QTest::newRow("an invoice of 300 events") << invoice(300) << QString() << true;
    const QString root = JUVTemplate::defaultTemplatesRoot() + u"/Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s;
    QFile file(root + u"/index.html"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Its event line made 200 lines, left unfilled.
    QString lines = QString::fromUtf8(file.readAll());
    static const QRegularExpression line(u"\\[\\$BEGIN JOB EVENT LINE\\](.*)\\[\\$END JOB EVENT LINE\\]"_s, QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = line.match(lines);
    QVERIFY(match.hasMatch());
    lines.replace(match.capturedStart(), match.capturedLength(), match.captured(1).repeated(200));
    QTest::newRow("the default HTML invoice with its style sheet") << lines << root << true;
    // Lines that wrap as the page's width has them.
    QString pictures;
    for (int i = 0; i < 80; ++i)
        pictures += u"<div class=\"juvo_body\" style=\"margin: %1px 0\"><img src=\"block.png\"> Line %2 %3</div>"_s.arg(i % 7).arg(i).arg(
            u"of words that wrap "_s.repeated(i % 9 * 3));
    QTest::newRow("pictures and margins beside a float")
        << page(u"<style>body { margin: 20px 30px }</style>"_s, u"<div style=\"float: right; width: 40%; height: 300px\">Aside</div>"_s + pictures) << QString()
        << true;
    QTest::newRow("a body part inside another") << page(
        {}, u"<div class=\"juvo_body\">Outer <div class=\"juvo_body\" style=\"margin: 12px\">Inner</div></div>"_s + pictures)
                                                << QString() << false;
    QTest::newRow("the footer inside a body part") << page(
        {}, pictures + u"<div class=\"juvo_body\"><p id=\"juvo_footer\">Page [PAGE NO.] of [TOTAL PAGES]</p></div>"_s)
                                                   << QString() << false;
}

// The pages come out the same whether the template's parts were made blocks before its
// first layout or after it, as after a navigation, where the load prepares nothing.
void TestHTMLPaginator::samePagesLaidOutOnce()
{
    QFETCH(QString, html);
    QFETCH(QString, folder);
    QFETCH(bool, prepared);
    QTemporaryDir temporary;
    QVERIFY(savedBlock(temporary));
    if (folder.isEmpty())
        folder = temporary.path();
    WebPageHost &host = WebPageHost::instance();
    ZYRHTMLPaginator paginator;
    // Pages of the template, and whether the load prepared them.
    const auto paginate = [&](QByteArray *pdf) {
        QString error;
        if (!paginator.paginate(html.toUtf8(), folder, &error))
            return QVariant(error);
        *pdf = paginator.pdfData();
        return QVariant(host.runScript(u"!!window.juvoPrepared"_s, &error).toBool());
    };
    // After a document never replaced in place, the template is navigated to.
    const QUrl fixed = host.mount("<html><head><meta http-equiv=\"Content-Language\" content=\"en\"></head><body>Fixed</body></html>", {});
    QString error;
    QVERIFY2(host.load(fixed, &error), qPrintable(error));
    host.unmount(fixed);
    QByteArray navigated;
    const QVariant unprepared = paginate(&navigated);
    QVERIFY2(unprepared.typeId() == QMetaType::Bool, qPrintable(unprepared.toString()));
    QVERIFY(!unprepared.toBool());
    // After the pages, which it is, in place.
    QByteArray placed;
    const QVariant laidOutOnce = paginate(&placed);
    QVERIFY2(laidOutOnce.typeId() == QMetaType::Bool, qPrintable(laidOutOnce.toString()));
    QCOMPARE(laidOutOnce.toBool(), prepared);

    const int pages = PdfTools::pageCount(placed);
    QVERIFY(pages >= 2);
    QCOMPARE(PdfTools::pageCount(navigated), pages);
    const QStringList words = wordPlaces(placed);
    QVERIFY(!words.isEmpty());
    QCOMPARE(words, wordPlaces(navigated));
    for (const int page : {1, pages})
        QCOMPARE(PdfTools::render(placed, page), PdfTools::render(navigated, page));
}

void TestHTMLPaginator::nextTemplateInAFreshRenderer_data()
{
    // How the template's document type is written.
    QTest::addColumn<QString>("type");
    QTest::newRow("HTML") << u"<!DOCTYPE html>\n"_s;
    QTest::newRow("the default invoice's XHTML")
        << u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"_s;
    QTest::newRow("lower case after comments and space") << u"<!-- Invoice -->\n<!--x-->  <!doctype html>"_s;
    QTest::newRow("after a byte order mark") << u"\uFEFF<!DOCTYPE html>"_s;
    QTest::newRow("none, in quirks mode") << QString();
}

// The renderer a pagination leaves behind holds all its pages allocated; the next template
// goes into a fresh one instead, still in place without a navigation and laid out once,
// whatever its document type, and gives the same pages.
void TestHTMLPaginator::nextTemplateInAFreshRenderer()
{
    QFETCH(QString, type);
    QString html = invoice(150);
    html.replace(u"<!DOCTYPE html>\n"_s, type);
    WebPageHost &host = WebPageHost::instance();
    ZYRHTMLPaginator paginator;
    QString error;
    QVERIFY2(paginator.paginate(html.toUtf8(), {}, &error), qPrintable(error));
    const QByteArray first = paginator.pdfData();
    // The same document through every in-place load of a page: a new one is a new page.
    const QString origin = u"performance.timeOrigin"_s;
    const QVariant before = host.runScript(origin, &error);
    QVERIFY2(before.isValid(), qPrintable(error));
    QVERIFY2(paginator.paginate(html.toUtf8(), {}, &error), qPrintable(error));
    QVERIFY(host.runScript(origin, &error) != before);
    QVERIFY(host.runScript(u"!!window.juvoPrepared"_s, &error).toBool());

    const int pages = PdfTools::pageCount(first);
    QVERIFY(pages >= 2);
    QCOMPARE(PdfTools::pageCount(paginator.pdfData()), pages);
    QCOMPARE(wordPlaces(paginator.pdfData()), wordPlaces(first));
    QCOMPARE(PdfTools::render(paginator.pdfData(), pages), PdfTools::render(first, pages));
}

void TestHTMLPaginator::elementsThatNeverFit_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("pages");
    QTest::newRow("a DIV ten million pixels tall")
        << u"<div class=\"juvo_body\">before</div><div class=\"juvo_body\" style=\"height: 10000000px\">tall</div><div class=\"juvo_body\">after</div>"_s << 3;
    QString tiny;
    for (int i = 0; i < 100000; ++i)
        tiny += u"<div class=\"juvo_body\" style=\"height: 2px; overflow: hidden\"></div>"_s;
    // 1,056 pixels a letter page, less the body's margins of 8: 519 of 2 pixels.
    QTest::newRow("100,000 tiny body elements") << tiny << 193;
}

void TestHTMLPaginator::elementsThatNeverFit()
{
    QFETCH(QString, body);
    QFETCH(int, pages);
    ZYRHTMLPaginator paginator;
    QString error;
    QVERIFY2(paginator.paginate(page({}, body).toUtf8(), {}, &error), qPrintable(error));
    QCOMPARE(paginator.numberOfPages(), pages);
    QCOMPARE(PdfTools::pageCount(paginator.pdfData()), pages);
}

void TestHTMLPaginator::hostileSizes_data()
{
    QTest::addColumn<QString>("body");
    // What the error says, or empty when the document prints.
    QTest::addColumn<QString>("error");
    QString nested;
    for (int i = 0; i < 10000; ++i)
        nested += u"<div class=\"juvo_body\">level "_s;
    for (int i = 0; i < 10000; ++i)
        nested += u"</div>"_s;
    QTest::newRow("10,000 nested body elements") << nested << u"too much to lay out as pages"_s;
    QTest::newRow("an image of 400 megapixels") << u"<div class=\"juvo_body\">Before <img src=\"huge.png\" alt=\"\"> after</div>"_s << QString();
    QTest::newRow("an inline image of 400 megapixels") << u"<div class=\"juvo_body\">Before <img src=\"data:image/png;base64,%1\" alt=\"\"> after</div>"_s.arg(
        QString::fromLatin1(largePng(20000, 20000).toBase64()))
                                                       << QString();
}

// Templates that would make the engine plan or decode without bound fail at once with the
// reason, or print without what is too large.
void TestHTMLPaginator::hostileSizes()
{
    QFETCH(QString, body);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(!PdfTools::write(folder, u"huge.png"_s, largePng(20000, 20000)).isEmpty());
    ZYRHTMLPaginator paginator;
    QString failure;
    const bool printed = paginator.paginate(page({}, body).toUtf8(), folder.path(), &failure);
    if (!error.isEmpty()) {
        QVERIFY(!printed);
        QVERIFY2(failure.contains(error), qPrintable(failure));
        return;
    }
    QVERIFY2(printed, qPrintable(failure));
    const QString text = PdfTools::text(paginator.pdfData());
    QVERIFY2(text.contains(u"Before"_s) && text.contains(u"after"_s), qPrintable(text));
}

// A renderer that ends ends the wait for it at once, with the reason, and the next
// document lays out on a page of a new renderer.
void TestHTMLPaginator::endsWithItsRenderer()
{
    WebPageHost &host = WebPageHost::instance();
    const QUrl url = host.mount(invoice(3).toUtf8(), {});
    const auto release = qScopeGuard([&host, url] { host.unmount(url); });
    QString error;
    QVERIFY2(host.load(url, &error), qPrintable(error));
    const QList<QWebEnginePage *> pages = host.findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly);
    QVERIFY(!pages.isEmpty());
    const qint64 renderer = pages.constLast()->renderProcessPid();
    QVERIFY(renderer > 0);
    // Ended while the script runs, long before the wait's own timeout.
    QTimer::singleShot(500, [renderer] { ::kill(pid_t(renderer), SIGKILL); });
    QVERIFY(!host.runScript(u"(function () { var end = Date.now() + 60000; while (Date.now() < end) {} return 1; })()"_s, &error).isValid());
    QVERIFY2(error.contains(u"renderer ended"_s), qPrintable(error));

    error.clear();
    ZYRHTMLPaginator paginator;
    QVERIFY2(paginator.paginate(page({}, u"<div class=\"juvo_body\">After the renderer</div>"_s).toUtf8(), {}, &error), qPrintable(error));
    QVERIFY(PdfTools::text(paginator.pdfData()).contains(u"After the renderer"_s));
}

void TestHTMLPaginator::picturesOnTheSheets_data()
{
    QTest::addColumn<QString>("body");
    // Points of picture down each page (none on an empty one), a picture being 375 points
    // tall (500 pixels).
    QTest::addColumn<QList<int>>("heights");
    const QString picture = u"<div class=\"juvo_body\"><img src=\"block.png\"></div>"_s;
    QTest::newRow("a picture of the folder") << picture << QList<int>{375};
    QTest::newRow("two pictures of three on a page") << picture + picture + picture << QList<int>{750, 375};
    QTest::newRow("a missing picture beside one") << u"<div class=\"juvo_body\"><img src=\"missing.png\" alt=\"\"><img src=\"block.png\"></div>"_s
                                                  << QList<int>{375};
    // Far enough down that the measured page leaves it unloaded, the sheets wait for it.
    QString spacers;
    for (int i = 0; i < 10; ++i)
        spacers += u"<div class=\"juvo_body\" style=\"height: 1000px\"></div>"_s;
    QList<int> lazy(10, 0);
    lazy.append(375);
    QTest::newRow("a lazy picture far down") << spacers
            + u"<div class=\"juvo_body\"><img loading=\"lazy\" width=\"300\" height=\"500\" src=\"block.png\"></div>"_s
                                             << lazy;
}

// The sheets show the template's pictures, each on the page it was measured for.
void TestHTMLPaginator::picturesOnTheSheets()
{
    QFETCH(QString, body);
    QFETCH(QList<int>, heights);
    QTemporaryDir folder;
    QImage block(300, 500, QImage::Format_RGB32);
    block.fill(Qt::black);
    QVERIFY(block.save(folder.filePath(u"block.png"_s)));
    ZYRHTMLPaginator paginator;
    QString error;
    QVERIFY2(paginator.paginate(page(u"<style>img { display: block }</style>"_s, body).toUtf8(), folder.path(), &error), qPrintable(error));
    QCOMPARE(paginator.numberOfPages(), heights.size());
    for (int i = 0; i < heights.size(); ++i) {
        const QRect dark = PdfTools::darkBounds(PdfTools::render(paginator.pdfData(), i + 1));
        if (heights.at(i) == 0) {
            QVERIFY2(dark.isEmpty(), qPrintable(u"page %1"_s.arg(i + 1)));
            continue;
        }
        QVERIFY2(std::abs(dark.height() - heights.at(i)) <= 2 && std::abs(dark.width() - 225) <= 2,
                 qPrintable(u"page %1: %2 x %3"_s.arg(i + 1).arg(dark.width()).arg(dark.height())));
    }
}

void TestHTMLPaginator::reachesNoOtherMount_data()
{
    QTest::addColumn<bool>("otherDone");
    QTest::newRow("another document's") << false;
    QTest::newRow("a document done") << true;
}

// All documents share one host: a document that knows another mount's address still
// reaches none of its files, whether that mount is live or released.
void TestHTMLPaginator::reachesNoOtherMount()
{
    QFETCH(bool, otherDone);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(u"other"_s));
    QVERIFY(QDir(root.path()).mkdir(u"template"_s));
    QVERIFY(!PdfTools::write(root, u"other/secret.html"_s, "<p>SECRET of the other</p>").isEmpty());
    QVERIFY(!PdfTools::write(root, u"template/inside.html"_s, "<p>INSIDE the folder</p>").isEmpty());
    WebPageHost &host = WebPageHost::instance();
    const QUrl other = host.mount(page({}, u"Other"_s).toUtf8(), root.filePath(u"other"_s));
    const auto release = qScopeGuard([&host, other] { host.unmount(other); });
    QString error;
    QVERIFY2(host.load(other, &error), qPrintable(error));
    if (otherDone)
        host.unmount(other);

    const QString secret = other.resolved(QUrl(u"secret.html"_s)).toString();
    ZYRHTMLPaginator paginator;
    QVERIFY2(paginator.paginate(
                 page({}, u"<div class=\"juvo_body\">Body <iframe src=\"inside.html\"></iframe><iframe src=\"%1\"></iframe></div>"_s.arg(secret)).toUtf8(),
                 root.filePath(u"template"_s), &error),
             qPrintable(error));
    const QString text = PdfTools::text(paginator.pdfData());
    QVERIFY2(text.contains(u"INSIDE the folder"_s), qPrintable(text));
    QVERIFY2(!text.contains(u"SECRET"_s), qPrintable(text));
}

void TestHTMLPaginator::recoversFromATimeout_data()
{
    // What times out: the whole pagination, or one step of the host on a loaded document.
    QTest::addColumn<QString>("step");
    // The timeout for that step, in milliseconds, and for each sheet.
    QTest::addColumn<int>("timeout");
    // The signal of the page that the engine's late answer comes with, when it has one.
    QTest::addColumn<QByteArray>("answer");
    // The document shown before: none of ours, or one whose place the next may take.
    QTest::addColumn<QString>("shown");
    const QString same = page({}, u"The same kind"_s);
    QTest::newRow("the load of a pagination") << u"paginate"_s << 1 << QByteArray(SIGNAL(loadFinished(bool))) << QString();
    QTest::newRow("the load in place of a pagination") << u"paginate"_s << 1 << QByteArray(SIGNAL(titleChanged(QString))) << same;
    QTest::newRow("a script") << u"script"_s << 50 << QByteArray() << same;
    QTest::newRow("the title a script awaits") << u"title"_s << 50 << QByteArray(SIGNAL(titleChanged(QString))) << same;
    QTest::newRow("a print") << u"print"_s << 1 << QByteArray() << same;
}

// A step that times out leaves the host able to lay out the next document on a new page,
// while the engine goes on with the old one: that page is held until the engine answers,
// then goes.
void TestHTMLPaginator::recoversFromATimeout()
{
    QFETCH(QString, step);
    QFETCH(int, timeout);
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    WebPageHost &host = WebPageHost::instance();
    const auto restore = qScopeGuard([&host] {
        host.setTimeout(120000);
        host.setTimeoutPerSheet(1000);
    });
    const auto pages = [&host] { return host.findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly); };
    // The load takes the fresh page an earlier pagination readied, if any.
    const QUrl before = shown.isEmpty() ? QUrl(u"about:blank"_s) : host.mount(shown.toUtf8(), {});
    QString error;
    QVERIFY2(host.load(before, &error), qPrintable(error));
    host.unmount(before);
    // An earlier test whose step timed out leaves its page held until the engine answers,
    // which for a print of a few hundred pages on a busy machine takes minutes.
    QTRY_COMPARE_WITH_TIMEOUT(pages().size(), 1, 300000);
    const QPointer<QWebEnginePage> timedOut = pages().constFirst();
    // Whether the engine had answered when the page went.
    bool answeredFirst = answer.isEmpty();
    std::unique_ptr<QSignalSpy> answered;
    if (!answer.isEmpty()) {
        answered = std::make_unique<QSignalSpy>(timedOut.data(), answer.constData());
        QObject::connect(timedOut.data(), &QObject::destroyed, answered.get(), [&] { answeredFirst = !answered->isEmpty(); });
    }

    host.setTimeoutPerSheet(timeout);
    if (step == u"paginate") {
        host.setTimeout(timeout);
        ZYRHTMLPaginator paginator;
        QVERIFY(!paginator.paginate(invoice(1200).toUtf8(), {}, &error));
    } else {
        const QUrl url = host.mount(invoice(step == u"print" ? 1200 : 3).toUtf8(), {});
        const auto release = qScopeGuard([&host, url] { host.unmount(url); });
        QVERIFY2(host.load(url, &error), qPrintable(error));
        host.setTimeout(timeout);
        if (step == u"script") {
            QVERIFY(!host.runScript(u"(function () { var end = Date.now() + 1000; while (Date.now() < end) {} return 1; })()"_s, &error).isValid());
        } else if (step == u"title") {
            // Answered at once, but the title it awaits comes only when the test sets it.
            QVERIFY(!host.runScript(u"1"_s, &error, u"late"_s).isValid());
        } else {
            QVERIFY(host.printToPdf(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), &error, 30).isEmpty());
        }
    }
    QVERIFY2(error.startsWith(u"Timed out"_s), qPrintable(error));
    // Held beside the new page while the engine still works for it.
    QVERIFY(timedOut);
    QCOMPARE(pages().size(), 2);

    host.setTimeout(120000);
    host.setTimeoutPerSheet(1000);
    error.clear();
    ZYRHTMLPaginator paginator;
    QVERIFY2(paginator.paginate(page({}, u"<div class=\"juvo_body\">After the timeout</div>"_s).toUtf8(), {}, &error), qPrintable(error));
    QCOMPARE(paginator.numberOfPages(), 1);
    QVERIFY(PdfTools::text(paginator.pdfData()).contains(u"After the timeout"_s));

    if (step == u"title") {
        // Its script answered long ago: the page waits for its title however late.
        QVERIFY(timedOut);
        timedOut->runJavaScript(u"document.title = 'late'"_s, QWebEngineScript::ApplicationWorld);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!timedOut, 60000);
    QVERIFY(answeredFirst);
    // The page shown and the fresh one readied for the next document.
    QCOMPARE(pages().size(), 2);
}

void TestHTMLPaginator::printLimitGrowsWithTheSheets_data()
{
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<bool>("printed");
    // Far longer than the step's limit, well within half a second a sheet.
    QTest::newRow("a long print") << 500 << true;
    // Past its sheets' time, as an engine that is stuck.
    QTest::newRow("a print past its sheets' time") << 1 << false;
}

// The print of many sheets may take longer than any one step, in proportion to them; one
// that takes longer still is stopped.
void TestHTMLPaginator::printLimitGrowsWithTheSheets()
{
    QFETCH(int, perSheet);
    QFETCH(bool, printed);
    WebPageHost &host = WebPageHost::instance();
    const auto restore = qScopeGuard([&host] {
        host.setTimeout(120000);
        host.setTimeoutPerSheet(1000);
    });
    const QUrl url = host.mount(invoice(1200).toUtf8(), {});
    const auto release = qScopeGuard([&host, url] { host.unmount(url); });
    QString error;
    QVERIFY2(host.load(url, &error), qPrintable(error));
    host.setTimeout(1);
    host.setTimeoutPerSheet(perSheet);
    const QByteArray pdf = host.printToPdf(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, {}), &error, 30);
    if (printed) {
        QVERIFY2(!pdf.isEmpty(), qPrintable(error));
        QVERIFY(PdfTools::pageCount(pdf) > 20);
    } else {
        QVERIFY(pdf.isEmpty());
        QCOMPARE(error, u"Timed out trying to print the document."_s);
        // Its page goes once the engine has answered.
        QTRY_COMPARE_WITH_TIMEOUT(host.findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).size(), 1, 300000);
    }
}

// An HTML template's thumbnail is its first page: white paper with dark text on it.
void TestHTMLPaginator::thumbnailOfATemplate()
{
    const JUVTemplatePtr invoice
        = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u"/Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s);
    QVERIFY(invoice);
    FittingPictures pictures;
    const ScopedHook<PictureHooks> fitting(pictures);
    const HTMLTemplateThumbnail thumbnails;
    QVERIFY(thumbnails.rendersHtml());
    QVERIFY(thumbnails.renderHtml(invoice));
    const QImage thumbnail = invoice->thumbnailImage();
    QVERIFY(!thumbnail.isNull());
    QVERIFY(std::max(thumbnail.width(), thumbnail.height()) <= JUVTemplate::ThumbnailSize);
    int dark = 0;
    int light = 0;
    for (int y = 0; y < thumbnail.height(); ++y) {
        for (int x = 0; x < thumbnail.width(); ++x) {
            const int grey = qGray(thumbnail.pixel(x, y));
            dark += grey < 128;
            light += grey > 230;
        }
    }
    QVERIFY(dark > 20);
    QVERIFY(light > thumbnail.width() * thumbnail.height() / 2);
    QVERIFY(!thumbnails.renderHtml(nullptr));
}

JUVO_WEB_TEST_MAIN(TestHTMLPaginator)

#include "tst_htmlpaginator.moc"
