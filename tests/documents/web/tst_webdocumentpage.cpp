#include "WebTestSupport.h"
#include "documents/web/WebDocumentPage.h"
#include "documents/web/WebPageHost.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What every style sheet a page must not reach holds, and the one it may reach.
constexpr QByteArrayView Marker = "REACHED-MARKER";

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// A view's page of the page host's profile, as a template written to reach beyond its
// document would try it: its own folder's files only, nothing of another document shown or
// loaded, no other file and no network. What the page took shows in its web archive.
class TestWebDocumentPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir().mkpath(m_root.filePath(u"template"_s)) && QDir().mkpath(m_root.filePath(u"other"_s)));
        // A rule, not a comment: the archive holds the style sheet as the page parsed it.
        const QByteArray sheet = "." + Marker.toByteArray() + " { color: #123456; }\n";
        QVERIFY(write(m_root.filePath(u"template/inside.css"_s), sheet));
        QVERIFY(write(m_root.filePath(u"secret.css"_s), sheet));
        QVERIFY(write(m_root.filePath(u"other/other.css"_s), sheet));
        QVERIFY(QFile::link(m_root.filePath(u"secret.css"_s), m_root.filePath(u"template/link.css"_s)));
        QVERIFY(m_network.listen(QHostAddress::LocalHost));
        connect(&m_network, &QTcpServer::newConnection, this, [this] { ++m_connections; });
    }

    void reachesOnlyItsDocument_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("reached");
        QTest::newRow("a file of its folder") << u"inside.css"_s << true;
        QTest::newRow("out of its folder") << u"../secret.css"_s << false;
        QTest::newRow("escaped out of its folder") << u"%2e%2e/%2e%2e/secret.css"_s << false;
        QTest::newRow("a link out of its folder") << u"link.css"_s << false;
        QTest::newRow("a file address") << u"file://{secret}"_s << false;
        QTest::newRow("the network") << u"http://127.0.0.1:{port}/inside.css"_s << false;
        QTest::newRow("the document the host has loaded") << u"{loaded}other.css"_s << false;
        QTest::newRow("another view's document") << u"{shown}other.css"_s << false;
    }

    void reachesOnlyItsDocument()
    {
        QFETCH(QString, reference);
        QFETCH(bool, reached);
        WebPageHost &host = WebPageHost::instance();
        const QByteArray other = "<html><head><link rel=\"stylesheet\" href=\"other.css\"></head><body><p>Other</p></body></html>";
        const QUrl loaded = host.mount(other, m_root.filePath(u"other"_s));
        QString error;
        QVERIFY2(host.load(loaded, &error), qPrintable(error));
        auto *another = new WebDocumentPage;
        another->showDocument(other, m_root.filePath(u"other"_s));
        QTRY_VERIFY_WITH_TIMEOUT(another->isLoaded(), 60000);

        reference.replace(u"{secret}"_s, m_root.filePath(u"secret.css"_s))
            .replace(u"{port}"_s, QString::number(m_network.serverPort()))
            .replace(u"{loaded}"_s, loaded.toString())
            .replace(u"{shown}"_s, another->documentUrl().toString());
        const QByteArray html = "<html><head><link rel=\"stylesheet\" href=\"" + reference.toUtf8() + "\"></head><body><p>Invoice 1001</p></body></html>";
        auto *page = new WebDocumentPage;
        page->showDocument(html, m_root.filePath(u"template"_s));
        const QByteArray archive = page->webArchive(&error);
        QVERIFY2(!archive.isEmpty(), qPrintable(error));
        QVERIFY(archive.contains("Invoice 1001"));
        QCOMPARE(archive.contains(Marker), reached);
        QCOMPARE(m_connections, 0);
        WebDocumentPage::dispose(page);
        WebDocumentPage::dispose(another);
        host.unmount(loaded);
    }

    // The host's own page, laying out a document that names a view's, reaches its own
    // folder alone: the style sheet of the view's document does not apply.
    void hostReachesNoShownDocument_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("color");
        QTest::newRow("its own folder's") << u"inside.css"_s << u"rgb(18, 52, 86)"_s;
        QTest::newRow("a view's document's") << u"{shown}other.css"_s << u"rgb(0, 0, 0)"_s;
    }

    void hostReachesNoShownDocument()
    {
        QFETCH(QString, reference);
        QFETCH(QString, color);
        auto *view = new WebDocumentPage;
        view->showDocument("<html><head><link rel=\"stylesheet\" href=\"other.css\"></head><body><p>Other</p></body></html>", m_root.filePath(u"other"_s));
        QTRY_VERIFY_WITH_TIMEOUT(view->isLoaded(), 60000);
        reference.replace(u"{shown}"_s, view->documentUrl().toString());
        WebPageHost &host = WebPageHost::instance();
        const QUrl url = host.mount("<html><head><link rel=\"stylesheet\" href=\"" + reference.toUtf8() + "\"></head><body><p class=\"" + Marker.toByteArray()
                                        + "\">Invoice 1001</p></body></html>",
                                    m_root.filePath(u"template"_s));
        QString error;
        QVERIFY2(host.load(url, &error), qPrintable(error));
        const QVariant shown = host.runScript(u"getComputedStyle(document.querySelector('p')).color"_s, &error);
        host.unmount(url);
        WebDocumentPage::dispose(view);
        QCOMPARE(shown.toString(), color);
        QCOMPARE(m_connections, 0);
    }

    // A navigation away from the document shown is refused, and the document stays.
    void staysOnItsDocument()
    {
        auto *page = new WebDocumentPage;
        page->showDocument("<html><body><p>Invoice 1001</p></body></html>", {});
        QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 60000);
        const QUrl shown = page->documentUrl();
        page->load(QUrl(u"http://127.0.0.1:%1/"_s.arg(m_network.serverPort())));
        QTest::qWait(500);
        QCOMPARE(page->url(), shown);
        QCOMPARE(m_connections, 0);
        WebDocumentPage::dispose(page);
    }

private:
    QTemporaryDir m_root;
    QTcpServer m_network;
    int m_connections = 0;
};

JUVO_WEB_TEST_MAIN(TestWebDocumentPage)
#include "tst_webdocumentpage.moc"
