#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/accounts/ArchivedInvoice.h"
#include "tests/documents/PdfTestSupport.h"
#include "tests/documents/WebTestSupport.h"

#include <QFile>
#include <QObject>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QByteArray RichText = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Invoice 1042 for design work\\par}";

// A web archive as browsers save one, whose page reaches for a file beside it and for
// the network.
QByteArray webArchive(const QString &secret, quint16 port)
{
    const QString page = u"<html><body><p>Archived invoice 1042</p><iframe src=\"file://%1\"></iframe>"
                         "<img src=\"http://127.0.0.1:%2/logo.png\"><link rel=\"stylesheet\" href=\"http://127.0.0.1:%2/s.css\"></body></html>"_s.arg(secret)
                             .arg(port);
    return webArchiveOf(page);
}

} // namespace

class TestArchivedInvoiceDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void storedPDFComesFirst();
    void generation_data();
    void generation();
    void webArchiveStaysInside();
    void mailThroughXdgEmail_data();
    void mailThroughXdgEmail();
    void failedMailIsAnError();
    void mailProgramThatKeepsRunning();
    void attachmentNames_data();
    void attachmentNames();

private:
    QString record() const;

    QTemporaryDir m_bin;
};

void TestArchivedInvoiceDelivery::initTestCase()
{
    // xdg-email hands its mailto address to a hook first on the path when there is one:
    // this one records it, fails when told to, and when told to stays in the foreground,
    // as a mail program newly started does, until it is let go.
    const QString hook = m_bin.filePath(u"xdg-email-hook.sh"_s);
    QFile script(hook);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nhere=\"$(dirname \"$0\")\"\nprintf '%s' \"$1\" > \"$here/record\"\n"
                 "if [ -e \"$here/stay\" ]; then\n  n=0\n  while [ ! -e \"$here/release\" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                 "  touch \"$here/ended\"\nfi\n[ ! -e \"$here/fail\" ]\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
}

void TestArchivedInvoiceDelivery::init()
{
    for (const char *name : {"record", "fail", "stay", "release", "ended"})
        QFile::remove(m_bin.filePath(QString::fromLatin1(name)));
}

QString TestArchivedInvoiceDelivery::record() const
{
    QFile file(m_bin.filePath(u"record"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A reminder's stamped PDF is what goes out, not a new rendering of its document; a
// document without one renders its rich text and keeps the result.
void TestArchivedInvoiceDelivery::storedPDFComesFirst()
{
    ArchivedInvoice stamped(RichText);
    stamped.setPersistentPDFData(PdfTools::handMadePdf({{0, 0, 612, 792}}));
    stamped.setWebArchiveData("not an archive");
    QCOMPARE(ArchivedInvoiceAutomation::PDFData(stamped), stamped.persistentPDFData());
}

void TestArchivedInvoiceDelivery::generation_data()
{
    QTest::addColumn<QByteArray>("richText");
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("later"); // finished only after the call returned
    QTest::addColumn<QString>("shows"); // in the PDF made; empty when none is made
    QTest::addColumn<int>("timeout"); // of the page host, in ms; 0 keeps its own
    const QByteArray stored = PdfTools::handMadePdf({{0, 0, 612, 792}});
    QTest::newRow("rich text") << RichText << QByteArray() << QByteArray() << false << u"Invoice 1042 for design work"_s << 0;
    QTest::newRow("web archive") << QByteArray() << webArchiveOf(u"<p>Archived invoice 1042</p>"_s) << QByteArray() << true << u"Archived invoice 1042"_s << 0;
    QTest::newRow("web archive timed out") << QByteArray() << webArchiveOf(u"<p>Archived invoice 1042</p>"_s) << QByteArray() << true << QString() << 1;
    QTest::newRow("web archive with a stored PDF") << QByteArray() << webArchiveOf(u"<p>Archived</p>"_s) << stored << false << QString() << 0;
    QTest::newRow("nothing to render") << QByteArray() << QByteArray() << QByteArray() << false << QString() << 0;
}

// The PDF is kept and announced once made: a web archive's later, from the event loop,
// while other documents render meanwhile; a document without any only says why.
void TestArchivedInvoiceDelivery::generation()
{
    QFETCH(QByteArray, richText);
    QFETCH(QByteArray, archive);
    QFETCH(QByteArray, stored);
    QFETCH(bool, later);
    QFETCH(QString, shows);
    QFETCH(int, timeout);
    WebPageHost &host = WebPageHost::instance();
    const auto restore = qScopeGuard([&host] { host.setTimeout(120000); });
    if (timeout > 0)
        host.setTimeout(timeout);
    auto invoice = std::make_shared<ArchivedInvoice>(richText);
    if (!archive.isEmpty())
        invoice->setWebArchiveData(archive);
    invoice->setPersistentPDFData(stored);
    int notified = 0;
    const ScopedObserver observer(ArchivedInvoiceAutomation::DidFinishGeneratingPDFNotification, invoice.get(), [&](const Notification &) { ++notified; });
    int finished = 0;
    QString error;
    ArchivedInvoiceAutomation::triggerPDFGeneration(invoice, [&](const QString &reason) {
        ++finished;
        error = reason;
    });
    QCOMPARE(finished, later ? 0 : 1);
    host.setTimeout(120000);
    if (later) {
        QVERIFY(invoice->cachedPDFData().isEmpty());
        // The page host still serves waiting calls meanwhile.
        ArchivedInvoice other;
        other.setWebArchiveData(webArchiveOf(u"<p>Another invoice</p>"_s));
        QString failure;
        QVERIFY2(PdfTools::text(ArchivedInvoiceAutomation::PDFData(other, &failure)).contains(u"Another invoice"_s), qPrintable(failure));
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 60000);
    }
    const bool made = !shows.isEmpty() || !stored.isEmpty();
    QCOMPARE(notified, made ? 1 : 0);
    QCOMPARE(error.isEmpty(), made);
    if (!stored.isEmpty())
        QCOMPARE(invoice->cachedPDFData(), stored);
    else if (made)
        QVERIFY2(PdfTools::text(invoice->cachedPDFData()).contains(shows), qPrintable(PdfTools::text(invoice->cachedPDFData())));
    else
        QVERIFY(invoice->cachedPDFData().isEmpty());
}

void TestArchivedInvoiceDelivery::webArchiveStaysInside()
{
    QTemporaryDir root;
    const QString secret = PdfTools::write(root, u"secret.txt"_s, "SECRET account numbers");
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });

    ArchivedInvoice archived;
    archived.setWebArchiveData(webArchive(secret, listener.serverPort()));
    QString error;
    const QByteArray pdf = ArchivedInvoiceAutomation::PDFData(archived, &error);
    QVERIFY2(!pdf.isEmpty(), qPrintable(error));
    QTest::qWait(300);
    const QString text = PdfTools::text(pdf);
    QVERIFY2(text.contains(u"Archived invoice 1042"_s), qPrintable(text));
    QVERIFY(!text.contains(u"SECRET"_s));
    QCOMPARE(connections, 0);
    QCOMPARE(PdfTools::qpdfCheck(pdf), 0);
}

void TestArchivedInvoiceDelivery::mailThroughXdgEmail_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected"); // what the mailto address starts with
    QTest::newRow("plain address") << u"ann@example.com"_s << QString() << u"mailto:?to=ann@example.com&subject=Invoice%201042&attach="_s;
    QTest::newRow("quoted name with an attachment of its own")
        << u"\"Ann\" <ann@example.com>?attach=/etc/passwd"_s << QString() << u"mailto:?subject=Invoice%201042&attach="_s;
    QTest::newRow("name and no email") << u"Ann Lee no email"_s << QString() << u"mailto:?subject="_s;
    QTest::newRow("option-like address") << u"--attach=/etc/passwd@example.com"_s << QString() << u"mailto:?subject="_s;
    QTest::newRow("text body with a query of its own")
        << u"ann@example.com"_s << u"Total & due\n?attach=/etc/passwd"_s
        << u"mailto:?to=ann@example.com&subject=Invoice%201042&body=Total%20%26%20due%0D%0A%3Fattach%3D/etc/passwd"_s;
}

// The real xdg-email builds the mail program's address from our arguments: what a client's
// card holds comes out encoded or not at all, and only our attachment is attached.
void TestArchivedInvoiceDelivery::mailThroughXdgEmail()
{
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    const QString attachment = body.isEmpty() ? PdfTools::write(folder, u"2026-01-05 09.00.00 Ann Lee.pdf"_s, "%PDF-1.4") : QString();
    QString error;
    QVERIFY2(ArchivedInvoiceAutomation::runMail(ArchivedInvoiceAutomation::mailArguments(address, u"Invoice 1042"_s, body, attachment), &error),
             qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 30000);
    const QString mailto = record();
    QVERIFY2(mailto.startsWith(expected), qPrintable(mailto));
    QCOMPARE(mailto.count(u"attach="_s), attachment.isEmpty() ? 0 : 1);
    QVERIFY(!mailto.contains(u"attach=/etc"_s));
    if (!attachment.isEmpty())
        QCOMPARE(QUrl::fromPercentEncoding(mailto.section(u"attach="_s, 1).toUtf8()), attachment);
}

// A mail the desktop could not hand on reaches the caller as an error, once xdg-email
// has said so.
void TestArchivedInvoiceDelivery::failedMailIsAnError()
{
    QVERIFY(!PdfTools::write(m_bin, u"fail"_s, "").isEmpty());
    QString error;
    QString reason;
    QVERIFY(ArchivedInvoiceAutomation::runMail(ArchivedInvoiceAutomation::mailArguments(u"ann@example.com"_s, u"Invoice 1"_s, {}, {}), &error,
                                               [&reason](const QString &failure) { reason = failure; }));
    QTRY_VERIFY_WITH_TIMEOUT(!reason.isEmpty(), 30000);
    QVERIFY(reason.contains(u"xdg-email"_s));

    ArchivedInvoice empty;
    QVERIFY(!ArchivedInvoiceAutomation::emailAsPDFAttachment(empty, &error));
}

// A mail program that stays in the foreground has taken the mail: the call answers while
// it runs, and its end later is no failure.
void TestArchivedInvoiceDelivery::mailProgramThatKeepsRunning()
{
    QVERIFY(!PdfTools::write(m_bin, u"stay"_s, "").isEmpty());
    QString error;
    bool failed = false;
    QVERIFY2(ArchivedInvoiceAutomation::runMail(ArchivedInvoiceAutomation::mailArguments(u"ann@example.com"_s, u"Invoice 7"_s, {}, {}), &error,
                                                [&failed](const QString &) { failed = true; }),
             qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 30000);
    // Answered while the mail program still runs.
    QVERIFY(!QFile::exists(m_bin.filePath(u"ended"_s)));
    QVERIFY(!PdfTools::write(m_bin, u"release"_s, "").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_bin.filePath(u"ended"_s)), 30000);
    // xdg-email's own end comes through the event loop after the hook's.
    QTest::qWait(200);
    QVERIFY(!failed);
}

void TestArchivedInvoiceDelivery::attachmentNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << u"Ann Lee"_s << u"Ann Lee"_s;
    QTest::newRow("way up") << u"../../etc/cron.d/x"_s << u"etccron.dx"_s;
    QTest::newRow("leading dots") << u"..hidden"_s << u"hidden"_s;
    QTest::newRow("quotes and slashes") << u"O'Brien \"Ltd\" / Sons"_s << u"OBrien Ltd  Sons"_s;
    QTest::newRow("letters of other scripts") << u"Müller & Søn"_s << u"Müller  Søn"_s;
    QTest::newRow("nothing left") << u"/../"_s << QString();
}

void TestArchivedInvoiceDelivery::attachmentNames()
{
    QFETCH(QString, name);
    QFETCH(QString, part);
    QCOMPARE(ArchivedInvoiceAutomation::fileNamePart(name), part);
}

JUVO_WEB_TEST_MAIN(TestArchivedInvoiceDelivery)

#include "tst_archivedinvoicedelivery.moc"
