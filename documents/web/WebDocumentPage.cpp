/*
 * Shows one mounted document at a time and can save it as a web archive. showDocument() mounts the
 * HTML at the page host and loads its address; m_url then decides which requests and frames are
 * let through, m_expected admits that one navigation, and m_loaded tells webArchive() and
 * dispose() whether they must wait. The page host is the parent and has to stay so, as the mounts
 * are released through it.
 */
#include "documents/web/WebDocumentPage.h"

#include "documents/Logging.h"
#include "documents/web/WebPageHost.h"
#include "foundation/io/PathSafety.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

using namespace Qt::StringLiterals;

namespace {

// Keeps the page's requests of our scheme to the document it shows; the profile's own
// interceptor already refuses every scheme but ours and inline data.
class ShownMountOnly : public QWebEngineUrlRequestInterceptor
{
public:
    explicit ShownMountOnly(WebDocumentPage *page)
        : QWebEngineUrlRequestInterceptor(page)
        , m_page(page)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme().toLatin1() != WebPageHost::scheme())
            return;
        const QString token = WebPageHost::mountToken(url);
        // The document's address is read anew for each request, so the interceptor follows
        // showDocument(). The test for an empty token matters before the first document, when both
        // tokens would be empty and compare equal.
        if (token.isEmpty() || token != WebPageHost::mountToken(m_page->documentUrl()))
            info.block(true);
    }

private:
    WebDocumentPage *m_page;
};

} // namespace

WebDocumentPage::WebDocumentPage()
    : QWebEnginePage(WebPageHost::instance().profile(), &WebPageHost::instance())
{
    setUrlRequestInterceptor(new ShownMountOnly(this));
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_loaded = true; });
}

WebDocumentPage::~WebDocumentPage()
{
    if (!m_url.isEmpty())
        static_cast<WebPageHost *>(parent())->unmount(m_url);
}

void WebDocumentPage::showDocument(const QByteArray &html, const QString &folder)
{
    auto *host = static_cast<WebPageHost *>(parent());
    const QUrl previous = std::exchange(m_url, host->mount(html, folder));
    host->showMount(m_url);
    // Set before load(), as acceptNavigationRequest() compares against it.
    m_expected = m_url;
    m_loaded = false;
    // A hidden page runs no lifecycle updates, and a view in a tab not shown hides it: its
    // document's load could never end.
    setVisible(true);
    load(m_url);
    if (!previous.isEmpty())
        host->unmount(previous);
}

bool WebDocumentPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    if (isMainFrame) {
        const bool expected = !m_expected.isEmpty() && url == m_expected;
        // Good for one navigation: a later one, even to the same address, is refused.
        m_expected.clear();
        return expected;
    }
    // A frame may show another file of the template, nothing else.
    return !m_url.isEmpty() && WebPageHost::mountToken(url) == WebPageHost::mountToken(m_url);
}

QByteArray WebDocumentPage::webArchive(QString *error, int timeout)
{
    // Logs the reason, passes it on and gives the empty result, so that each failure below is a
    // single return.
    const auto failed = [error](const QString &reason) {
        qCWarning(lcDocuments).noquote() << "Couldn't save invoice as web archive:" << reason;
        if (error)
            *error = reason;
        return QByteArray();
    };
    if (m_url.isEmpty())
        return failed(u"No document is shown."_s);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // One deadline for both waits: a load that takes 50 of 60 seconds leaves 10 for the writing.
    timer.start(timeout);
    if (!m_loaded) {
        connect(this, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        loop.exec();
        if (!m_loaded)
            return failed(u"The document did not load in time."_s);
    }
    // Removed with its contents on return, so the archive is read into memory before that.
    QTemporaryDir folder(PathSafety::privateTemporaryFolder() + u"/archive-XXXXXX"_s);
    if (!folder.isValid())
        return failed(u"No temporary folder could be made."_s);
    const QString path = folder.filePath(u"document.mhtml"_s);
    QPointer<QWebEngineDownloadRequest> download;
    // Connected before save(), which may announce the download at once. The profile is shared with
    // other pages, so requests that are not this page's own saving are passed over. The loop as
    // context ends the connection with this call.
    connect(profile(), &QWebEngineProfile::downloadRequested, &loop, [&](QWebEngineDownloadRequest *request) {
        if (request->page() != this || !request->isSavePageDownload() || download)
            return;
        download = request;
        connect(request, &QWebEngineDownloadRequest::isFinishedChanged, &loop, &QEventLoop::quit);
        if (request->state() == QWebEngineDownloadRequest::DownloadRequested)
            request->accept();
    });
    save(path, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    // A download already finished has sent its signal, and waiting for it now would last until the
    // timeout.
    if (!download || !download->isFinished())
        loop.exec();
    if (!download || !download->isFinished()) {
        // Stops the engine from writing on into a folder about to be removed.
        if (download)
            download->cancel();
        return failed(u"Timed out writing the web archive."_s);
    }
    // Finished also covers a download that was cancelled or interrupted.
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted)
        return failed(download->interruptReasonString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray archive = file.readAll();
    if (archive.isEmpty())
        return failed(u"The web archive is empty."_s);
    return archive;
}

void WebDocumentPage::dispose(WebDocumentPage *page)
{
    if (!page)
        return;
    // m_loaded starts out true, so a page that never showed a document takes this branch instead
    // of waiting for a load that will not come.
    if (page->m_loaded)
        page->deleteLater();
    else
        connect(page, &QWebEnginePage::loadFinished, page, &QObject::deleteLater);
}
