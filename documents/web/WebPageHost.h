#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;

// The one web page a process lays out and prints documents in, made on first use and
// reused, or replaced by a fresh one after a pagination (prepareFreshPage). It runs on an
// off-the-record profile with page scripts, plugins and local file access off. Every load
// comes from a mount of our own URL scheme: the document's HTML from memory, and what it
// refers to from its template folder, never from outside it.
// Requests of any other scheme are refused, and so is navigation away from the document.
//
// Each call waits for Qt WebEngine in a nested event loop; main thread only. A call made
// while another waits is refused. Web archives can also be printed without waiting, each
// in a page of its own.
class WebPageHost : public QObject
{
public:
    // The scheme of the mounts: "juvo-document".
    static QByteArray scheme();
    // Registers the scheme with Qt WebEngine, which takes it only before its first class is
    // made: programs call it in main(), and instance() calls it otherwise.
    static void registerScheme();

    static WebPageHost &instance();
    ~WebPageHost() override;

    QWebEngineProfile *profile() const { return m_profile; }

    // Serves html at the returned address, and the files of folder (none when empty)
    // beside it while it is the document loaded, until the mount is released. The address's
    // first folder is a token no one can guess, and requests of any other mount than the one
    // loaded are refused, so that one document reaches no other's files.
    QUrl mount(const QByteArray &html, const QString &folder);
    void unmount(const QUrl &url);
    // Serves the mount also to a view's page of the profile (WebDocumentPage), whatever
    // this host has loaded, until it is released; only that page's requests reach it.
    void showMount(const QUrl &url);
    // The token of a mount's address: its first folder.
    static QString mountToken(const QUrl &url);

    // Loads the address. A document of ours goes into the page shown without a navigation
    // when it would look and behave there as after one (the same document type, UTF-8, no
    // http-equiv but the content type, no base address, no frames, objects or media),
    // which saves most of the time of a small document. False with *error when the load
    // failed or timed out. sheets: the pages it makes, each of which may take
    // timeoutPerSheet. preparation: a script function that, when the document goes in
    // place, is given it before it is first laid out; its answer is then juvoPrepared in
    // the application's world until the next load. A navigation runs none: the caller's
    // later scripts must do without it.
    bool load(const QUrl &url, QString *error, int sheets = 1, const QString &preparation = {});
    // Loads a web archive (MHTML) from a file of a private folder: the one file address let
    // through, and only for this load; the archive's parts come from within it.
    bool loadArchive(const QString &path, QString *error);
    // Whether a load under way lets the file address through: the archive loaded.
    bool allowsFile(const QUrl &url) const { return (!m_allowedFile.isEmpty() && url == m_allowedFile) || m_archivesPrinting.contains(url); }
    // Whether an archive is loading, whose parts are let through.
    bool loadsArchive() const { return !m_allowedFile.isEmpty() || !m_archivesPrinting.isEmpty(); }
    // Runs our own script in the application's world, apart from the page's; answers
    // its result, invalid with *error on failure. With awaitedTitle, also waits for the
    // page's title to become it: the script's own callbacks set it once what the script
    // awaits has happened, since our callbacks can reach us no other way. Page scripts are
    // off, so only ours can set it.
    QVariant runScript(const QString &script, QString *error, const QString &awaitedTitle = {}, int sheets = 1);
    // Prints the loaded page into that many sheets. Empty with *error on failure.
    QByteArray printToPdf(const QPageLayout &layout, QString *error, int sheets = 1);
    // Readies a page in a renderer of its own in the background, of the document type of
    // the one loaded, which the next load takes in place of the page shown (waiting for it
    // at most its timeout). After a large document and its print, the renderer would spend
    // up to a second of the next document's time collecting what they left; a new one
    // starts in a fraction of that, and meanwhile. The page shown stays until then.
    void prepareFreshPage();

    // Loads a web archive (MHTML) from a file of a private folder in a page of its own and
    // prints it, returning at once; `done` runs from the event loop with the PDF, or with
    // an empty one and the reason, and never when the host goes first. The file is let
    // through for that page's load alone, as loadArchive does. The page stays until the
    // engine has answered; a host going meanwhile waits for that at most its timeout.
    using Printed = std::function<void(const QByteArray &pdf, const QString &error)>;
    void printArchiveLater(const QString &path, const QPageLayout &layout, Printed done);

    // How long one call may wait: its timeout, or timeoutPerSheet for each sheet it works
    // on when that is longer, so that a long document still ends and a stuck engine is
    // still stopped.
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    void setTimeoutPerSheet(int milliseconds) { m_timeoutPerSheet = milliseconds; }
    int timeoutFor(int sheets) const { return std::max(m_timeout, int(std::min<qint64>(INT_MAX, qint64(sheets) * m_timeoutPerSheet))); }

    struct Mount
    {
        QByteArray html;
        QString folder; // canonical, or empty
    };
    // The mount of an address of our scheme when it is the one loaded, or null; with it
    // *file, the path of a file within the mount's folder, empty for the document itself.
    const Mount *mountOf(const QUrl &url, QString *file) const;

private:
    WebPageHost();
    // A page of the profile that stays on the document sent to it and reaches only the
    // mount loaded.
    QWebEnginePage *newHostPage();
    // Shows the fresh page in place of the one shown, once it has loaded.
    void takeFreshPage();
    template<typename Start>
    bool wait(Start start, QString *error, const QString &what, int timeout);
    QVariant script(const QString &script, QString *error, const QString &awaitedTitle, int timeout, const QString &what);
    // Shows a document of ours in the page shown without navigating; empty when it has to
    // be navigated to.
    std::optional<bool> loadInPlace(const QUrl &url, QString *error, int timeout, const QString &preparation);
    // Runs the event loop until the engine has answered every held page, at most the time
    // given.
    void awaitHeldPages(int milliseconds);
    // Lets a held page go once the engine has answered for it.
    static void release(const QPointer<WebPageHost> &host, QWebEnginePage *page);

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    // The page readied by prepareFreshPage, the mount it loads and whether it has.
    QWebEnginePage *m_fresh = nullptr;
    QUrl m_freshMount;
    bool m_freshLoaded = false;
    QHash<QString, Mount> m_mounts;
    QString m_loaded; // the token of the mount last loaded, until it is released
    QSet<QString> m_shown; // the tokens of mounts views show
    QUrl m_allowedFile;
    QSet<QUrl> m_archivesPrinting;
    // Pages the engine still loads, prints or runs a script for, in the background or after
    // a timeout, which may not go yet.
    QSet<QWebEnginePage *> m_held;
    // False once the host goes, so that pages printing then report nothing.
    std::shared_ptr<bool> m_living = std::make_shared<bool>(true);
    bool m_busy = false;
    int m_timeout = 120000;
    // A sheet printed took 0.3 s at load 50.
    int m_timeoutPerSheet = 1000;
};
