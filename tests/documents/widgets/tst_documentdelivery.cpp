#include "controls/windows/WindowedInterfaceServices.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/DocumentDelivery.h"
#include "model/accounts/ArchivedInvoice.h"
#include "tests/documents/PdfTestSupport.h"
#include "tests/documents/WebTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The space after \fs24 ends that control word and is not text, so the plain text is "Invoice 1042
// for design work", which the text row of mailHandedOver expects percent-encoded.
const QByteArray RichText = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Invoice 1042 for design work\\par}";

// A document window: the document it holds, whether it offers text, how often it printed.
class DocumentWindow
    : public QWidget
    , public DocumentDelivery::Target
{
public:
    std::shared_ptr<ArchivedInvoice> documentToDeliver() override { return document; }
    bool offersText() const override { return text; }
    void printDocument() override { ++printed; }

    // Null until a test sets it; menuItems relies on that for its mail without a document.
    std::shared_ptr<ArchivedInvoice> document;
    bool text = false;
    int printed = 0;
};

// The program's own alerts, closed by the test once they show; beeps counted.
class ShownAlerts : public WindowedInterfaceServices
{
public:
    int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons, int cancelButton) override
    {
        // Queued before the base call because that call blocks in the modal box's own event loop,
        // where the timer then fires. If no message box is active by then, nothing is logged or
        // closed.
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown.append(box->text() + u'|' + box->informativeText());
            box->accept();
        });
        return WindowedInterfaceServices::runAlert(style, title, text, buttons, cancelButton);
    }
    void beep() override { ++beeps; }
    QStringList shown;
    int beeps = 0;
};

// Keeps the order of the actions, so comparing the result checks their positions as well as their
// texts.
QStringList titles(const QList<QAction *> &actions)
{
    QStringList titles;
    for (const QAction *action : actions)
        titles += action->text();
    return titles;
}

} // namespace

class TestDocumentDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // xdg-email hands its mailto address to a hook first on the path: this one adds it to
        // a record, a line a mail, and fails when told to.
        const QString hook = m_bin.filePath(u"xdg-email-hook.sh"_s);
        QFile script(hook);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The last command sets the exit status: 0 while no file named fail lies beside the
        // script, 1 once it does. The address is recorded before that check, so a failing mail
        // leaves a line too.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$MAIL_RECORD\"\n[ ! -e \"$(dirname \"$0\")/fail\" ]\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Put in front so that this hook is found before any other of the same name; child
        // processes inherit the changed PATH.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    }

    void init()
    {
        // A record of its own for each test: xdg-email may still try another way to mail
        // after an earlier test's mail failed.
        m_record = m_bin.filePath(u"record-%1"_s.arg(++m_tests));
        qputenv("MAIL_RECORD", QFile::encodeName(m_record));
        // Left behind by failedMailTellsWhy; with it in place every later mail would fail.
        QFile::remove(m_bin.filePath(u"fail"_s));
        m_window = std::make_unique<DocumentWindow>();
        m_window->resize(400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        // Each mail program has ended before the next test, or the program's end.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess *>().isEmpty(), 20000);
    }

    void menuItems_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("PDF only") << false << QStringList{u"PDF Attachment Using Mail"_s, u"Print..."_s};
        QTest::newRow("PDF and text") << true << QStringList{u"PDF Attachment Using Mail"_s, u"Text Using Mail"_s, u"Print..."_s};
    }

    void menuItems()
    {
        QFETCH(bool, text);
        QFETCH(QStringList, expected);
        m_window->text = text;
        DocumentDelivery delivery(*m_window);
        QMenu *menu = DocumentDelivery::emailInvoiceMenuWithTarget(delivery, m_window.get());
        QCOMPARE(titles(menu->actions()), expected);
        for (const QAction *action : menu->actions())
            QVERIFY(!action->icon().isNull());
        menu->actions().constLast()->trigger();
        QCOMPARE(m_window->printed, 1);
        // Without a document a mail only beeps.
        ShownAlerts alerts;
        // Declared after alerts, so it is destroyed first and never outlives the object it refers
        // to.
        const ScopedHook<UserInterfaceServices> hook(alerts);
        menu->actions().constFirst()->trigger();
        QCOMPARE(alerts.beeps, 1);
        QVERIFY(record().isEmpty());
        menu->popup(m_window->mapToGlobal(QPoint(10, 10)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        grabLightAndDark(*menu, u"delivery-menu-"_s + (text ? u"text"_s : u"pdf"_s));
        menu->hide();
    }

    void mailHandedOver_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PDF attachment") << int(DocumentDelivery::PDFAttachment) << u"attach="_s;
        // The tag also serves as an index into the menu items in mailHandedOver, so the enum
        // values must match the menu order: PDF first, then text.
        QTest::newRow("text") << int(DocumentDelivery::Text) << u"body=Invoice%201042%20for%20design%20work"_s;
    }

    void mailHandedOver()
    {
        QFETCH(int, tag);
        QFETCH(QString, expected);
        // Without this the menu has no text item, and the index for the text row would land on
        // Print.
        m_window->text = true;
        m_window->document = std::make_shared<ArchivedInvoice>(RichText);
        m_window->document->setInvoiceNumberText(u"1042"_s);
        // Stored in advance so that the attachment can be compared byte for byte with a known PDF.
        const QByteArray stored = PdfTools::handMadePdf({{0, 0, 612, 792}});
        m_window->document->setPersistentPDFData(stored);
        DocumentDelivery delivery(*m_window);
        const QList<QAction *> items = DocumentDelivery::emailMenuItemsWithTarget(delivery, m_window.get());
        items.at(tag)->trigger();
        // The mail program is handed the mail without the window waiting for it.
        QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 20000);
        const QStringList mails = record().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(mails.size(), 1);
        QVERIFY2(mails.first().contains(expected), qPrintable(mails.first()));
        QVERIFY(mails.first().contains(u"subject=Invoice%201042"_s));
        if (tag == DocumentDelivery::PDFAttachment) {
            // Cuts at the next & before decoding, so an encoded & inside the path survives:
            // attach=/tmp/a%26b.pdf&body=x gives /tmp/a&b.pdf.
            QFile attached(QUrl::fromPercentEncoding(mails.first().section(u"attach="_s, 1).section(u'&', 0, 0).toUtf8()));
            QVERIFY(attached.open(QIODevice::ReadOnly));
            QCOMPARE(attached.readAll(), stored);
        }
    }

    void failedMailTellsWhy()
    {
        // Only the existence of this file matters to the hook, so it is written empty.
        QVERIFY(!PdfTools::write(m_bin, u"fail"_s, "").isEmpty());
        m_window->document = std::make_shared<ArchivedInvoice>(RichText);
        m_window->document->setPersistentPDFData(PdfTools::handMadePdf({{0, 0, 612, 792}}));
        ShownAlerts alerts;
        const ScopedHook<UserInterfaceServices> hook(alerts);
        DocumentDelivery delivery(*m_window);
        delivery.emailInvoice(DocumentDelivery::PDFAttachment);
        // The failure comes once xdg-email has ended.
        QTRY_COMPARE_WITH_TIMEOUT(alerts.beeps, 1, 20000);
        // Waited for separately because the alert is logged from a timer, which can run after the
        // beep.
        QTRY_COMPARE(alerts.shown.size(), 1);
        QVERIFY2(alerts.shown.first().startsWith(u"Error|"_s), qPrintable(alerts.shown.first()));
        QVERIFY2(alerts.shown.first().contains(u"xdg-email"_s), qPrintable(alerts.shown.first()));
        QVERIFY(!delivery.isMailing());

        // A document with nothing to make a PDF of says so too.
        m_window->document = std::make_shared<ArchivedInvoice>();
        // This failure is reported before the call returns, so the running totals below are
        // compared without waiting.
        delivery.emailInvoice(DocumentDelivery::PDFAttachment);
        QCOMPARE(alerts.beeps, 2);
        QCOMPARE(alerts.shown.size(), 2);
        QVERIFY2(alerts.shown.last().contains(u"nothing to make a PDF of"_s), qPrintable(alerts.shown.last()));
    }

    // A web archive renders while the window stays usable; clicks meanwhile start nothing,
    // and one mail goes out once the PDF is made.
    void mailWaitsForItsRendering()
    {
        m_window->document = std::make_shared<ArchivedInvoice>();
        // With web content and no stored PDF, the mail has to wait for a rendering.
        m_window->document->setWebArchiveData(webArchiveOf(u"<p>Archived invoice 1042</p>"_s));
        DocumentDelivery delivery(*m_window);
        const QList<QAction *> items = DocumentDelivery::emailMenuItemsWithTarget(delivery, m_window.get());
        QSignalSpy changes(&delivery, &DocumentDelivery::mailingChanged);
        items.first()->trigger();
        QVERIFY(delivery.isMailing());
        QVERIFY(!items.first()->isEnabled());
        QCOMPARE(items.first()->text(), u"Preparing the PDF for Mail..."_s);
        // The window answers meanwhile; a second click starts nothing.
        QVERIFY(items.last()->isEnabled());
        items.last()->trigger();
        QCOMPARE(m_window->printed, 1);
        // Called directly because a disabled action ignores trigger(); this checks that the
        // delivery itself turns down a second mail while one is under way.
        delivery.emailInvoice(DocumentDelivery::PDFAttachment);
        QTRY_VERIFY_WITH_TIMEOUT(!delivery.isMailing(), 60000);
        // One change on starting and one on finishing; the refused call in between must add none.
        QCOMPARE(changes.size(), 2);
        QVERIFY(items.first()->isEnabled());
        QCOMPARE(items.first()->text(), u"PDF Attachment Using Mail"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 20000);
        const QStringList mails = record().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(mails.size(), 1);
        QFile attached(QUrl::fromPercentEncoding(mails.first().section(u"attach="_s, 1).section(u'&', 0, 0).toUtf8()));
        QVERIFY(attached.open(QIODevice::ReadOnly));
        const QByteArray pdf = attached.readAll();
        // The rendering is kept in the document, and the mail carries those same bytes.
        QCOMPARE(pdf, m_window->document->cachedPDFData());
        QVERIFY(PdfTools::text(pdf).contains(u"Archived invoice 1042"_s));
    }

private:
    QString record() const
    {
        // A record not yet created reads as empty, which lets the tests poll from before the first
        // mail.
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Holds the hook, the fail marker and the records, so it has to last through all the tests.
    QTemporaryDir m_bin;
    QString m_record;
    int m_tests = 0;
    std::unique_ptr<DocumentWindow> m_window;
};

int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    TestDocumentDelivery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentdelivery.moc"
