#pragma once

#include "foundation/Error.h"
#include "foundation/net/ZYRFRemoteFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <optional>

class QAuthenticator;
class QNetworkAccessManager;
class ZYRFWebDAVOperation;

// A server's request for credentials. The delegate fills in user and password to take it.
struct ZYRFAuthenticationChallenge
{
    QUrl url; // the address that asked
    QString realm;
    int previousFailureCount = 0; // how often credentials were already refused
    QString user;
    QString password;
};

// Receives the results of a ZYRFWebDAVOperation; every operation may be left as it is.
class ZYRFWebDAVOperationDelegate
{
public:
    virtual ~ZYRFWebDAVOperationDelegate() = default;

    virtual void operationInfoDidFinish(ZYRFWebDAVOperation *operation, const std::optional<ZYRFRemoteFileInfo> &info, const std::optional<Error> &error);
    virtual void operationListDidFinishWithFileInfos(ZYRFWebDAVOperation *operation, const QList<ZYRFRemoteFileInfo> &fileInfos,
                                                     const std::optional<Error> &error);
    virtual void operationCreateDirectoryDidFinishWithError(ZYRFWebDAVOperation *operation, const std::optional<Error> &error);
    // `newUrl` is the address the resource has now (the server's Location, else the
    // destination asked for); invalid after a failure.
    virtual void operationRenameDidFinish(ZYRFWebDAVOperation *operation, const QUrl &oldUrl, const QUrl &newUrl, const std::optional<Error> &error);
    virtual void operationDeleteDidFinishWithError(ZYRFWebDAVOperation *operation, const std::optional<Error> &error);
    virtual void operationPutDidFinishWithError(ZYRFWebDAVOperation *operation, const std::optional<Error> &error);
    virtual void operationGetDidFinishWithData(ZYRFWebDAVOperation *operation, const QByteArray &data, const std::optional<Error> &error);
    // Answer true after filling in the challenge's credentials; false cancels it.
    virtual bool operationDidReceiveAuthenticationChallenge(ZYRFWebDAVOperation *operation, ZYRFAuthenticationChallenge &challenge);
};

// One asynchronous WebDAV request at a time against one resource address. Results go to
// the delegate from the event loop of the thread that started the request.
class ZYRFWebDAVOperation : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMilliseconds = 120 * 1000;
    // Credentials refused this often are not asked for again.
    static constexpr int MaximumAuthenticationFailures = 3;

    explicit ZYRFWebDAVOperation(const QUrl &url = {}, QObject *parent = nullptr);
    ~ZYRFWebDAVOperation() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    // Not owned: the delegate must outlive the request or be cleared first.
    ZYRFWebDAVOperationDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZYRFWebDAVOperationDelegate *delegate) { m_delegate = delegate; }
    // Idle time after which a request fails as timed out.
    int timeout() const { return m_timeout; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }

    // The body received so far and the last response's status and headers.
    QByteArray data() const { return m_data; }
    int statusCode() const { return m_statusCode; }
    QByteArray responseHeader(const QByteArray &name) const;
    bool isRunning() const { return m_reply != nullptr; }

    // Each starts a new request, dropping one still under way.
    void info();
    void list();
    void createDirectory();
    // `destination` is absolute or relative to the operation's address.
    void rename(const QUrl &destination);
    void deleteResource();
    void put(const QByteArray &data);
    void get();

    // A request for the operation's address that ignores cached data.
    QNetworkRequest request() const;
    QNetworkRequest propFindRequestWithDepth(int depth) const;
    static QByteArray propFindBody();
    void sendRequest(const QNetworkRequest &request, const QByteArray &method, const QByteArray &body = {});
    // Drops the request under way without a result, and the last response and body.
    void reset();

    // No error for a status up to 300; else "file does not exist" for 404 and an
    // unknown error for the rest, described by the status text.
    static std::optional<Error> errorForResponse(int statusCode, const QUrl &url);
    static QList<ZYRFRemoteFileInfo> processPropFindXML(const QByteArray &xml, const QUrl &url, bool includeSelf, std::optional<Error> *error);

private:
    enum class Handler { None, Info, List, CreateDirectory, Rename, Delete, Put, Get };

    void start(Handler handler, const QNetworkRequest &request, const QByteArray &method, const QByteArray &body);
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void onFinished();
    std::optional<Error> connectionError(QNetworkReply *reply) const;
    void notify(Handler handler, std::optional<Error> error);

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    ZYRFWebDAVOperationDelegate *m_delegate = nullptr;
    Handler m_handler = Handler::None;
    QUrl m_url;
    QUrl m_requestUrl;
    QUrl m_destination;
    QByteArray m_data;
    int m_statusCode = 0;
    QUrl m_responseUrl;
    QList<QNetworkReply::RawHeaderPair> m_responseHeaders;
    int m_timeout = DefaultTimeoutMilliseconds;
    int m_authenticationFailures = 0;
    bool m_authenticationCancelled = false;
};
