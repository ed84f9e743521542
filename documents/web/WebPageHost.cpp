#include "documents/web/WebPageHost.h"

#include "documents/Logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <unistd.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Template files are small; anything larger is no part of a document.
constexpr qint64 LargestServedFile = 64 * 1024 * 1024;
// An image is decoded whole to be drawn, and a small file may hold a picture of any size:
// more pixels than a page at 600 dpi needs is no part of a document either.
constexpr qint64 LargestServedImagePixels = 64 * 1000 * 1000;

// Whether the file is an image of more pixels than that, read from its header alone.
bool isOversizedImage(QFile &file)
{
    QImageReader reader(&file);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    file.seek(0);
    return size.isValid() && qint64(size.width()) * size.height() > LargestServedImagePixels;
}

// The source with each inline image of more pixels than that, or more bytes than a served
// file, emptied: an inline image reaches the engine without a request a host could refuse.
QByteArray withoutOversizedInlineImages(QByteArray source)
{
    static const QByteArray Start = "data:image/";
    for (qsizetype at = source.indexOf(Start); at >= 0; at = source.indexOf(Start, at + 1)) {
        qsizetype end = at;
        while (end < source.size() && !QByteArrayView("\"'()<>").contains(source.at(end)))
            ++end;
        const QByteArrayView uri = QByteArrayView(source).sliced(at, end - at);
        const qsizetype comma = uri.indexOf(',');
        if (comma < 0)
            continue;
        const QByteArrayView header = uri.first(comma);
        const QByteArrayView payload = uri.sliced(comma + 1);
        bool oversized = payload.size() > LargestServedFile * 4 / 3 + 4;
        if (!oversized) {
            const QByteArray decoded = QByteArray::fromPercentEncoding(payload.toByteArray());
            QByteArray bytes = header.endsWith(";base64") ? QByteArray::fromBase64(decoded) : decoded;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.canRead() ? reader.size() : QSize();
            oversized = size.isValid() && qint64(size.width()) * size.height() > LargestServedImagePixels;
        }
        if (oversized) {
            qCInfo(lcDocuments).noquote() << "left out a document's inline image of too many pixels";
            source.replace(at, end - at, "data:,");
        }
    }
    return source;
}

bool isOurs(const QUrl &url)
{
    return url.scheme().toLatin1() == WebPageHost::scheme();
}

// Serves the mounts: the document itself, and files that resolve inside its folder.
class MountHandler : public QWebEngineUrlSchemeHandler
{
public:
    MountHandler(const WebPageHost &host, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_host(&host)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        QString path;
        const WebPageHost::Mount *mount = m_host ? m_host->mountOf(job->requestUrl(), &path) : nullptr;
        if (!mount || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (path.isEmpty()) {
            reply(job, "text/html", mount->html);
            return;
        }
        const QString file = fileInside(mount->folder, path);
        QFile source(file);
        if (file.isEmpty() || source.size() > LargestServedFile || !source.open(QIODevice::ReadOnly) || isOversizedImage(source)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
        const bool text = type.inherits(u"text/plain"_s) || type.inherits(u"image/svg+xml"_s);
        reply(job, type.name().toLatin1(), text ? withoutOversizedInlineImages(source.readAll()) : source.readAll());
    }

private:
    // The regular file the path names inside the folder, links resolved; empty otherwise.
    static QString fileInside(const QString &folder, const QString &path)
    {
        if (folder.isEmpty())
            return {};
        const QFileInfo info(QDir(folder).filePath(path));
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(folder + u'/') || !QFileInfo(canonical).isFile())
            return {};
        return canonical;
    }

    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &type, const QByteArray &data)
    {
        auto *buffer = new QBuffer(job);
        buffer->setData(data);
        job->reply(type, buffer);
    }

    // Null once the host has gone while the engine still held a page of the profile.
    QPointer<const WebPageHost> m_host;
};

// Lets through only our scheme, inline data and the parts of a loaded archive: no other
// file, no network.
class OnlyMounts : public QWebEngineUrlRequestInterceptor
{
public:
    OnlyMounts(const WebPageHost &host, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_host(&host)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (!m_host) {
            info.block(true);
            return;
        }
        const bool archive = m_host->allowsFile(url) || (m_host->loadsArchive() && url.scheme() == u"cid"_s);
        if (!isOurs(url) && url.scheme() != u"data"_s && !archive) {
            qCInfo(lcDocuments).noquote() << "refused a document's request of" << url.scheme() << "address";
            info.block(true);
        }
    }

private:
    // Null once the host has gone while the engine still held a page of the profile.
    QPointer<const WebPageHost> m_host;
};

// Keeps a page's requests of our scheme to the mounts it may reach: all mounts share one
// origin and one handler, which cannot tell the pages apart.
class OwnMountsOnly : public QWebEngineUrlRequestInterceptor
{
public:
    OwnMountsOnly(std::function<bool(const QString &token)> reaches, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_reaches(std::move(reaches))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (isOurs(info.requestUrl()) && !m_reaches(WebPageHost::mountToken(info.requestUrl())))
            info.block(true);
    }

private:
    std::function<bool(const QString &token)> m_reaches;
};

// Stays on the document it was sent to, and reaches no mount a view shows.
class HostPage : public QWebEnginePage
{
public:
    HostPage(QWebEngineProfile *profile, WebPageHost *host, std::function<bool(const QString &token)> reaches)
        : QWebEnginePage(profile, host)
    {
        setUrlRequestInterceptor(new OwnMountsOnly(std::move(reaches), this));
    }

    void navigate(const QUrl &url)
    {
        m_expected = url;
        // A hidden page runs no lifecycle updates, so none follows a style sheet's arrival:
        // an object parsed meanwhile never starts its load, and the document's never ends.
        setVisible(true);
        load(url);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame) {
            const bool expected = !m_expected.isEmpty() && url == m_expected;
            m_expected.clear();
            return expected;
        }
        // A frame may show another file of the template, nothing else.
        return isOurs(url);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override { }

private:
    QUrl m_expected;
};

// Chromium's sandbox refuses to start as root and takes the whole process down with it.
// Our pages run no page scripts and reach nothing outside their mount, so as root the
// engine runs without it rather than not at all.
void allowRootWithoutSandbox()
{
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcDocuments) << "running as root: documents are laid out without the web engine's sandbox";
}

} // namespace

QByteArray WebPageHost::scheme()
{
    return QByteArrayLiteral("juvo-document");
}

void WebPageHost::registerScheme()
{
    if (QWebEngineUrlScheme::schemeByName(scheme()).name() == scheme())
        return;
    QWebEngineUrlScheme ours(scheme());
    ours.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    ours.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(ours);
}

WebPageHost &WebPageHost::instance()
{
    // Goes with the application, before Qt WebEngine shuts down.
    static QPointer<WebPageHost> host;
    if (!host) {
        registerScheme();
        allowRootWithoutSandbox();
        host = new WebPageHost;
        host->setParent(QCoreApplication::instance());
        // Qt WebEngine releases its profiles in a routine of the application's end, which
        // runs before the application's children go and would find our page still there.
        // Routines run last added first, and the engine added its own as the host was made.
        qAddPostRoutine([] { delete host; });
    }
    return *host;
}

WebPageHost::WebPageHost()
{
    // No storage name: off the record, nothing kept on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(new OnlyMounts(*this, m_profile));
    m_profile->installUrlSchemeHandler(scheme(), new MountHandler(*this, m_profile));
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    m_page = newHostPage();
}

WebPageHost::~WebPageHost()
{
    *m_living = false;
    delete m_page;
    // The engine takes the process down when a page goes while it still loads or prints
    // for it, and when the profile goes before any of its pages: pages printing in the
    // background are given the time of one call to be answered.
    awaitHeldPages(m_timeout);
    // Answered pages waiting for their deletion go now, before the profile.
    for (QWebEnginePage *page : findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly)) {
        if (!m_held.contains(page))
            delete page;
    }
    if (m_held.isEmpty()) {
        delete m_profile;
        return;
    }
    // Still held: neither they nor the profile may go, so both are left to the end of the
    // process, their requests refused from now on.
    qCWarning(lcDocuments) << "quitting while" << m_held.size() << "documents still print; their pages are left to the end of the process";
    for (QWebEnginePage *page : std::as_const(m_held))
        page->setParent(nullptr);
    m_profile->setParent(nullptr);
}

QWebEnginePage *WebPageHost::newHostPage()
{
    // Archive printing pages load no mount, and their token is never the one loaded. The
    // fresh page's mount is a blank document that refers to nothing.
    return new HostPage(m_profile, this, [host = QPointer<WebPageHost>(this)](const QString &token) {
        return host && !token.isEmpty() && (token == host->m_loaded || token == mountToken(host->m_freshMount));
    });
}

void WebPageHost::release(const QPointer<WebPageHost> &host, QWebEnginePage *page)
{
    // Once the host has gone, a page still held then is left to the end of the process.
    if (!host || !host->m_held.remove(page))
        return;
    page->deleteLater();
}

void WebPageHost::awaitHeldPages(int milliseconds)
{
    if (m_held.isEmpty())
        return;
    QEventLoop loop;
    for (QWebEnginePage *page : std::as_const(m_held)) {
        QObject::connect(page, &QObject::destroyed, &loop, [this, &loop] {
            if (m_held.isEmpty())
                loop.quit();
        });
    }
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

namespace {

// Every mount lies on this one host, so that Chromium keeps one renderer for all documents
// instead of starting a process for each new site.
const QString MountHost = u"document"_s;

// An address's path within the mounts: the mount's token as its first segment, then the
// path of a file within the mount, empty for the document itself.
struct MountPath
{
    QString token;
    QString file;
};

MountPath mountPath(const QUrl &url)
{
    const QString path = url.path();
    const qsizetype end = path.indexOf(u'/', 1);
    if (end < 0)
        return {};
    return {path.mid(1, end - 1), path.mid(end + 1)};
}

// The text of a document as the engine decodes it after a navigation, when that is
// certain: UTF-8 with its byte order mark, UTF-8 declared in the first 1,024 bytes where
// the engine looks for it, or bytes all ASCII, which read the same in any encoding it may
// fall back to. *ascii tells the last.
std::optional<QString> surelyDecoded(const QByteArray &html, bool *ascii)
{
    const QByteArrayView bom("\xEF\xBB\xBF");
    QByteArrayView bytes(html);
    const bool marked = bytes.startsWith(bom);
    if (marked)
        bytes = bytes.sliced(bom.size());
    // Escapes may switch a sniffed encoding.
    *ascii = !marked && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80 && c != '\x1b'; });
    if (!marked && !*ascii
        && (QStringConverter::encodingForHtml(html) != QStringConverter::Utf8
            || !html.first(std::min<qsizetype>(html.size(), 1024)).toLower().contains("charset")))
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The document type that opens the HTML, as written, after any byte order mark, space and
// comments; empty when there is none. A blank document of the same type takes the next
// document in place as this one would.
QByteArray documentType(const QByteArray &html)
{
    QByteArrayView rest(html);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    for (;;) {
        while (!rest.isEmpty() && QByteArrayView(" \t\n\f\r").contains(rest.front()))
            rest = rest.sliced(1);
        if (!rest.startsWith("<!--"))
            break;
        const qsizetype end = rest.indexOf("-->", 4);
        if (end < 0)
            return {};
        rest = rest.sliced(end + 3);
    }
    const qsizetype end = rest.indexOf('>');
    if (end < 0 || !rest.first(std::min<qsizetype>(rest.size(), 9)).toByteArray().toUpper().startsWith("<!DOCTYPE"))
        return {};
    return rest.first(end + 1).toByteArray();
}

// Puts the document given as text in place of the one shown, at its own address, when
// nothing in it would behave otherwise than after a navigation: the document type (which
// sets the layout mode) is the shown one's; the charset declared, if any, is UTF-8 (none
// only for ASCII); no http-equiv but the content type, in it or in the shown one (a
// policy or refresh would stay with the page or act anew); no base address, which a
// navigation applies only to what follows it; no frames, objects or media, nor style
// imports, whose loads we could not await. Answers whether it did; once its
// style sheets, images, the pictures its styles name and its fonts have loaded or failed,
// or at once when it did not, the title becomes the one given. Being parsed apart, its
// scripts never run, as page scripts are off anyway. The preparation, when not null, is
// given the parsed document before it is shown, so that it is laid out once as prepared;
// its answer stays as juvoPrepared in our world until the next load.
const QString InPlaceScript = uR"((function (url, html, ascii, ready, prepare) {
  function refuse() { document.title = ready; return false; }
  var parsed = new DOMParser().parseFromString(html, 'text/html');
  function doctype(d) { var t = d.doctype; return t ? [t.name, t.publicId, t.systemId].join('\n') : null; }
  function plain(d) {
    var metas = d.querySelectorAll('meta[http-equiv]');
    for (var i = 0; i < metas.length; ++i) {
      if (metas[i].httpEquiv.trim().toLowerCase() !== 'content-type')
        return false;
    }
    return true;
  }
  function utf8() {
    var metas = parsed.querySelectorAll('meta[charset], meta[http-equiv]');
    for (var i = 0; i < metas.length; ++i) {
      var m = metas[i];
      var label = m.hasAttribute('charset') ? m.getAttribute('charset')
                  : ((m.getAttribute('content') || '').match(/charset\s*=\s*["']?([^"';\s]*)/i) || [])[1];
      if (label !== undefined)
        return /^\s*(utf-?8|unicode-1-1-utf-8)\s*$/i.test(label);
    }
    return ascii;
  }
  if (doctype(parsed) !== doctype(document) || !plain(parsed) || !plain(document) || !utf8()
      || parsed.querySelector('base[href], iframe, frame, frameset, object, embed, video, audio, image, input[type=image]'))
    return refuse();
  var styles = parsed.getElementsByTagName('style');
  for (var s = 0; s < styles.length; ++s) {
    if (styles[s].textContent.indexOf('@import') >= 0)
      return refuse();
  }
  try {
    history.replaceState(null, '', url);
  } catch (e) {
    return refuse();
  }
  window.juvoPrepared = prepare ? prepare(parsed) : undefined;
  var root = document.adoptNode(parsed.documentElement);
  document.replaceChild(root, document.documentElement);

  var pending = 1;
  var styled = false;
  function settled() {
    if (--pending > 0)
      return;
    if (!styled) {
      styled = true;
      pictures();
      settled();
      return;
    }
    root.getBoundingClientRect();
    document.fonts.ready.then(function () { document.title = ready; });
  }
  function awaitLoad(e) {
    ++pending;
    e.addEventListener('load', settled);
    e.addEventListener('error', settled);
  }
  function picture(address, base) {
    try {
      var image = new Image();
      awaitLoad(image);
      image.src = new URL(address, base).href;
    } catch (e) {
      settled();
    }
  }
  function named(text, base) {
    var pattern = /url\(\s*(['"]?)(.*?)\1\s*\)/g;
    for (var m = pattern.exec(text); m; m = pattern.exec(text))
      picture(m[2], base);
  }
  function rules(list, base) {
    for (var i = 0; i < list.length; ++i) {
      var rule = list[i];
      if (rule instanceof CSSImportRule) {
        if (rule.styleSheet)
          sheet(rule.styleSheet, base);
      } else if (rule.cssRules) {
        rules(rule.cssRules, base);
      } else if (rule.style && !(rule instanceof CSSFontFaceRule)) {
        named(rule.style.cssText, base);
      }
    }
  }
  function sheet(s, base) {
    try {
      rules(s.cssRules, s.href || base);
    } catch (e) {
    }
  }
  function pictures() {
    for (var i = 0; i < document.styleSheets.length; ++i)
      sheet(document.styleSheets[i], document.baseURI);
    var inline = root.querySelectorAll('[style]');
    for (var j = 0; j < inline.length; ++j)
      named(inline[j].style.cssText, document.baseURI);
    var backgrounds = root.querySelectorAll('[background]');
    for (var k = 0; k < backgrounds.length; ++k)
      picture(backgrounds[k].getAttribute('background'), document.baseURI);
  }
  var links = root.querySelectorAll('link');
  for (var l = 0; l < links.length; ++l) {
    var rel = ' ' + links[l].rel.toLowerCase() + ' ';
    if (rel.indexOf(' stylesheet ') >= 0 && rel.indexOf(' alternate ') < 0)
      awaitLoad(links[l]);
  }
  var images = root.getElementsByTagName('img');
  for (var i = 0; i < images.length; ++i) {
    // Nothing is in view in a page without one: a lazy image would never load.
    images[i].loading = 'eager';
    if (!images[i].complete)
      awaitLoad(images[i]);
  }
  settled();
  return true;
})(%1, %2))"_s;

} // namespace

QUrl WebPageHost::mount(const QByteArray &html, const QString &folder)
{
    // 128 bits from the system's secure source: the token is all that keeps one document
    // from another's files.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex());
    m_mounts.insert(token, {withoutOversizedInlineImages(html), folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath()});
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme()));
    url.setHost(MountHost);
    url.setPath(u"/"_s + token + u'/');
    return url;
}

void WebPageHost::unmount(const QUrl &url)
{
    const QString token = mountPath(url).token;
    m_mounts.remove(token);
    m_shown.remove(token);
    if (token == m_loaded)
        m_loaded.clear();
}

void WebPageHost::showMount(const QUrl &url)
{
    const QString token = mountPath(url).token;
    if (m_mounts.contains(token))
        m_shown.insert(token);
}

QString WebPageHost::mountToken(const QUrl &url)
{
    return isOurs(url) && url.host() == MountHost ? mountPath(url).token : QString();
}

const WebPageHost::Mount *WebPageHost::mountOf(const QUrl &url, QString *file) const
{
    if (!isOurs(url) || url.host() != MountHost)
        return nullptr;
    // All mounts share one origin: only the token tells one document from another, and
    // each page's own interceptor keeps it to its document's.
    MountPath path = mountPath(url);
    if (path.token.isEmpty() || (path.token != m_loaded && path.token != mountToken(m_freshMount) && !m_shown.contains(path.token)))
        return nullptr;
    const auto found = m_mounts.constFind(path.token);
    if (found == m_mounts.constEnd())
        return nullptr;
    *file = std::move(path.file);
    return &*found;
}

template<typename Start>
bool WebPageHost::wait(Start start, QString *error, const QString &what, int timeout)
{
    if (m_busy) {
        if (error)
            *error = u"The page host is busy with another document."_s;
        return false;
    }
    m_busy = true;
    // Shared with the callbacks, which may still come after a timeout ended the wait.
    struct Waiting
    {
        QEventLoop *loop = nullptr;
        bool done = false;
        bool succeeded = false;
        // After a timeout: lets the page go once the engine has answered after all.
        std::function<void()> answeredLate;
    };
    QEventLoop loop;
    auto waiting = std::make_shared<Waiting>();
    waiting->loop = &loop;
    const std::function<void(bool)> finish = [waiting](bool ok) {
        if (waiting->done || !waiting->loop) {
            if (const std::function<void()> answered = std::exchange(waiting->answeredLate, {}))
                answered();
            return;
        }
        waiting->done = true;
        waiting->succeeded = ok;
        waiting->loop->quit();
    };
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [finish] { finish(false); });
    // A renderer that ends answers nothing more: the wait ends with it, not at the timeout.
    bool rendererEnded = false;
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, &loop, [finish, &rendererEnded](QWebEnginePage::RenderProcessTerminationStatus, int) {
        rendererEnded = true;
        finish(false);
    });
    timer.start(timeout);
    start(finish);
    if (!waiting->done)
        loop.exec();
    waiting->loop = nullptr;
    m_busy = false;
    const bool timedOut = !waiting->succeeded && !rendererEnded && !timer.isActive();
    if (rendererEnded) {
        // What the page held is gone with its renderer, and the engine works for it no more:
        // the next document gets a new page.
        m_page->deleteLater();
        m_page = newHostPage();
        if (error && error->isEmpty())
            *error = u"Could not %1: the page's renderer ended."_s.arg(what);
    } else if (timedOut) {
        // The engine may still load, print or run a script for the page, and takes the
        // process down when the page goes meanwhile: it is held until the engine answers.
        // The next document gets a new page, which does not queue behind that work, though
        // the engine may keep both pages in one renderer.
        QWebEnginePage *page = m_page;
        m_held.insert(page);
        waiting->answeredLate = [host = QPointer<WebPageHost>(this), page] { release(host, page); };
        m_page = newHostPage();
    }
    if (!waiting->succeeded && error && error->isEmpty())
        *error = timedOut ? u"Timed out trying to %1."_s.arg(what) : u"Could not %1."_s.arg(what);
    return waiting->succeeded;
}

bool WebPageHost::load(const QUrl &url, QString *error, int sheets, const QString &preparation)
{
    if (!m_busy)
        takeFreshPage();
    const int timeout = timeoutFor(sheets);
    if (const std::optional<bool> loaded = loadInPlace(url, error, timeout, preparation))
        return *loaded;
    auto *page = static_cast<HostPage *>(m_page);
    m_loaded = isOurs(url) ? mountPath(url).token : QString();
    QMetaObject::Connection connection;
    const bool loaded = wait(
        [&](const std::function<void(bool)> &finish) {
            connection = QObject::connect(page, &QWebEnginePage::loadFinished, this, [finish](bool ok) { finish(ok); });
            page->navigate(url);
        },
        error, u"load the document"_s, timeout);
    // A page held after a timeout goes once its load ends.
    if (page == m_page)
        QObject::disconnect(connection);
    return loaded;
}

bool WebPageHost::loadArchive(const QString &path, QString *error)
{
    m_allowedFile = QUrl::fromLocalFile(path);
    const bool loaded = load(m_allowedFile, error);
    m_allowedFile.clear();
    return loaded;
}

std::optional<bool> WebPageHost::loadInPlace(const QUrl &url, QString *error, int timeout, const QString &preparation)
{
    const QString token = mountPath(url).token;
    const auto found = m_mounts.constFind(token);
    if (!isOurs(url) || url.host() != MountHost || found == m_mounts.constEnd() || !mountPath(url).file.isEmpty() || !isOurs(m_page->url()))
        return std::nullopt;
    bool ascii = false;
    const std::optional<QString> text = surelyDecoded(found->html, &ascii);
    if (!text)
        return std::nullopt;
    // Its files are served from now on, the last document's no longer, as after a load.
    const QString shown = std::exchange(m_loaded, token);
    const QString ready = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString arguments = QString::fromUtf8(QJsonDocument(QJsonArray{url.toString(), *text, ascii, ready}).toJson(QJsonDocument::Compact));
    const QVariant placed = script(InPlaceScript.arg(arguments.mid(1, arguments.size() - 2), preparation.isEmpty() ? u"null"_s : preparation), error, ready,
                                   timeout, u"load the document"_s);
    if (!placed.isValid())
        return false;
    if (placed.toBool())
        return true;
    m_loaded = shown;
    return std::nullopt;
}

QVariant WebPageHost::runScript(const QString &script, QString *error, const QString &awaitedTitle, int sheets)
{
    return this->script(script, error, awaitedTitle, timeoutFor(sheets), u"measure the document"_s);
}

QVariant WebPageHost::script(const QString &script, QString *error, const QString &awaitedTitle, int timeout, const QString &what)
{
    // The result may arrive after a timeout; it then goes to a shared cell nobody reads.
    auto cell = std::make_shared<QVariant>();
    QWebEnginePage *page = m_page;
    QMetaObject::Connection titled;
    const bool ran = wait(
        [&](const std::function<void(bool)> &finish) {
            // The answer and the title, in either order.
            auto awaiting = std::make_shared<int>(awaitedTitle.isEmpty() ? 1 : 2);
            if (!awaitedTitle.isEmpty()) {
                titled = QObject::connect(page, &QWebEnginePage::titleChanged, this, [awaitedTitle, awaiting, finish](const QString &title) {
                    if (title == awaitedTitle && --*awaiting == 0)
                        finish(true);
                });
            }
            page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [cell, awaiting, finish](const QVariant &value) {
                *cell = value;
                // A script that failed sets no title either.
                if (!value.isValid())
                    finish(false);
                else if (--*awaiting == 0)
                    finish(true);
            });
        },
        error, what, timeout);
    // A page held after a timeout goes once its script has answered and its title come.
    if (page == m_page)
        QObject::disconnect(titled);
    return ran ? *cell : QVariant();
}

QByteArray WebPageHost::printToPdf(const QPageLayout &layout, QString *error, int sheets)
{
    auto cell = std::make_shared<QByteArray>();
    const bool printed = wait(
        [&](const std::function<void(bool)> &finish) {
            m_page->printToPdf(
                [cell, finish](const QByteArray &pdf) {
                    *cell = pdf;
                    finish(!pdf.isEmpty());
                },
                layout);
        },
        error, u"print the document"_s, timeoutFor(sheets));
    return printed ? *cell : QByteArray();
}

void WebPageHost::prepareFreshPage()
{
    if (m_fresh)
        return;
    const auto shown = m_mounts.constFind(m_loaded);
    const QByteArray type = shown == m_mounts.constEnd() ? QByteArray() : documentType(shown->html);
    m_freshMount = mount(type + "<html><head><meta charset=\"utf-8\"></head><body></body></html>", {});
    m_freshLoaded = false;
    auto *page = static_cast<HostPage *>(newHostPage());
    m_fresh = page;
    // Goes only once its load has ended: a page deleted while it loads takes the process down.
    m_held.insert(page);
    const auto discard = [this, page] {
        if (m_fresh != page)
            return;
        m_fresh = nullptr;
        unmount(std::exchange(m_freshMount, {}));
        m_held.remove(page);
        page->deleteLater();
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, this, [this, page, discard](bool ok) {
        // Given up on, or the host going: the page goes now that its load has ended.
        if (!*m_living || m_fresh != page) {
            release(this, page);
        } else if (!ok) {
            discard();
        } else {
            m_held.remove(page);
            m_freshLoaded = true;
        }
    });
    // Its renderer gone, the engine works for it no more.
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, this, discard);
    page->navigate(m_freshMount);
}

void WebPageHost::takeFreshPage()
{
    if (m_fresh && !m_freshLoaded) {
        // Starting it took a fraction of what the old renderer would spend collecting.
        QEventLoop loop;
        QObject::connect(m_fresh, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        QObject::connect(m_fresh, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
        m_busy = true;
        loop.exec();
        m_busy = false;
    }
    if (m_fresh && !m_freshLoaded) {
        // Given up on: the page shown stays, and the fresh one goes once its load ends.
        m_fresh = nullptr;
        unmount(std::exchange(m_freshMount, {}));
    }
    if (!m_fresh)
        return;
    // What the page shown held goes with its renderer, uncollected.
    m_page->deleteLater();
    m_page = std::exchange(m_fresh, nullptr);
    QObject::disconnect(m_page, nullptr, this, nullptr);
    unmount(std::exchange(m_freshMount, {}));
}

void WebPageHost::printArchiveLater(const QString &path, const QPageLayout &layout, Printed done)
{
    auto *page = static_cast<HostPage *>(newHostPage());
    const QUrl url = QUrl::fromLocalFile(path);
    m_archivesPrinting.insert(url);
    m_held.insert(page);
    auto reported = std::make_shared<bool>(false);
    // Once: the timeout, the load and the print may each end the job.
    const auto report = [this, url, reported, living = m_living, done = std::move(done)](const QByteArray &pdf, const QString &error) {
        if (*reported || !*living)
            return;
        *reported = true;
        m_archivesPrinting.remove(url);
        if (pdf.isEmpty())
            qCWarning(lcDocuments).noquote() << "PDF print op failed:" << error;
        done(pdf, error);
    };
    // The page goes only once the engine has answered its load or its print: deleted
    // while the engine works for it, it takes the process down.
    const auto answered = [host = QPointer<WebPageHost>(this), page] { release(host, page); };
    auto *timer = new QTimer(page);
    timer->setSingleShot(true);
    // The page goes on to its answer, but prints nothing more once its load ends.
    QObject::connect(timer, &QTimer::timeout, page, [report] { report({}, u"Timed out trying to print the document."_s); });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, layout, report, answered, reported, living = m_living](bool ok) {
        if (!ok || *reported || !*living) {
            report({}, u"Could not load the document."_s);
            answered();
            return;
        }
        page->printToPdf(
            [report, answered](const QByteArray &pdf) {
                report(pdf, pdf.isEmpty() ? u"Could not print the document."_s : QString());
                answered();
            },
            layout);
    });
    timer->start(m_timeout);
    page->navigate(url);
}
