#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

// A page of the page host's confined profile for a view that shows one filled document at
// a time: its scripts off, no file or network access, its requests of our scheme kept to
// the document it shows and that document's template folder, and no navigation away from
// it. Main thread only.
//
// The engine takes the process down when a page goes while it still loads for it: the page
// belongs to the page host, and the view that shows it lets it go with dispose().
class WebDocumentPage : public QWebEnginePage
{
public:
    WebDocumentPage();
    ~WebDocumentPage() override;

    // Shows the HTML with the files of folder beside it (none when empty), releasing the
    // document shown before. The load goes on in the background.
    void showDocument(const QByteArray &html, const QString &folder);
    QUrl documentUrl() const { return m_url; }
    // Whether the document shown has loaded (or failed to).
    bool isLoaded() const { return m_loaded; }

    // The page shown written as a web archive (MHTML), once it has loaded; empty with
    // *error when it cannot be. Waits in a nested event loop, at most `timeout` ms.
    QByteArray webArchive(QString *error, int timeout = 60000);

    // Deletes the page once the engine has finished loading for it.
    static void dispose(WebDocumentPage *page);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override { }

private:
    QUrl m_url;
    QUrl m_expected;
    bool m_loaded = true;
};
