#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

// A real WebDAV server for the tests: Apache with mod_dav on 127.0.0.1 and a free port,
// run from a private configuration in a temporary folder. "/basic" asks for basic and
// "/digest" for digest credentials (User and Password, realm Realm); "/redirect" sends
// requests to the address given to start().
class WebDavServer
{
public:
    static constexpr auto User = "alice";
    static constexpr auto Password = "s3cret";
    static constexpr auto Realm = "juvo";

    ~WebDavServer();

    // Empty on success, else why the server did not start.
    QString start(const QUrl &redirectTarget);
    void stop();

    QUrl url(const QString &path) const;
    QString documentRoot() const;
    // Makes a file or folder below the document root that the server may change.
    void addFile(const QString &path, const QByteArray &contents);
    void addFolder(const QString &path);

private:
    void handOver(const QString &path) const;

    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

// A plain TCP server on a loopback address that records each HTTP request and answers it
// with a fixed response, or never answers when the response is empty.
class RecordingServer : public QTcpServer
{
public:
    explicit RecordingServer(const QByteArray &response = {});
    bool listenOn(const QString &address);
    QUrl url(const QString &path) const;
    void setResponse(const QByteArray &response) { m_response = response; }

    // The requests received so far, each head and body as sent.
    QByteArrayList requests;

private:
    void onNewConnection();

    QByteArray m_response;
};
