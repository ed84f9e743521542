/*
 * Runs one WebDAV request at a time against m_url and reports the outcome to the delegate. Each
 * public operation builds a request and passes it to start, which replaces any running one and
 * notes the handler. Body data gathers in m_data; onFinished stores status, address and headers,
 * works out the error, and notify picks the delegate method by handler. PROPFIND answers also go
 * through the list parser.
 */
#include "foundation/net/ZYRFWebDAVOperation.h"

#include "foundation/Logging.h"
#include "foundation/net/HttpStatusText.h"
#include "foundation/net/ZYRFWebDAVOperationListParser.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Scheme, host and port: the origin that credentials belong to.
bool sameOrigin(const QUrl &left, const QUrl &right)
{
    return left.scheme().compare(right.scheme(), Qt::CaseInsensitive) == 0 && left.host().compare(right.host(), Qt::CaseInsensitive) == 0
        && left.port(left.scheme() == u"https"_s ? 443 : 80) == right.port(right.scheme() == u"https"_s ? 443 : 80);
}

int urlErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return Error::UrlCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return Error::UrlNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return Error::UrlCannotFindHost;
    // Nothing here aborts a request that is still wanted, so a cancel is the idle timer's.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return Error::UrlTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return Error::UrlSecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return Error::UrlTooManyRedirects;
    case QNetworkReply::ProtocolUnknownError:
        return Error::UrlUnsupportedUrl;
    default:
        return Error::UrlUnknown;
    }
}

QVariantMap errorInfo(const QString &description, const QUrl &url)
{
    return {{Error::LocalizedDescriptionKey, description}, {Error::FailingUrlStringKey, url.toString(QUrl::FullyEncoded)}};
}

} // namespace

void ZYRFWebDAVOperationDelegate::operationInfoDidFinish(ZYRFWebDAVOperation *, const std::optional<ZYRFRemoteFileInfo> &, const std::optional<Error> &) { }
void ZYRFWebDAVOperationDelegate::operationListDidFinishWithFileInfos(ZYRFWebDAVOperation *, const QList<ZYRFRemoteFileInfo> &, const std::optional<Error> &) {
}
void ZYRFWebDAVOperationDelegate::operationCreateDirectoryDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &) { }
void ZYRFWebDAVOperationDelegate::operationRenameDidFinish(ZYRFWebDAVOperation *, const QUrl &, const QUrl &, const std::optional<Error> &) { }
void ZYRFWebDAVOperationDelegate::operationDeleteDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &) { }
void ZYRFWebDAVOperationDelegate::operationPutDidFinishWithError(ZYRFWebDAVOperation *, const std::optional<Error> &) { }
void ZYRFWebDAVOperationDelegate::operationGetDidFinishWithData(ZYRFWebDAVOperation *, const QByteArray &, const std::optional<Error> &) { }
// By default no credentials are given, so the challenge is treated as cancelled.
bool ZYRFWebDAVOperationDelegate::operationDidReceiveAuthenticationChallenge(ZYRFWebDAVOperation *, ZYRFAuthenticationChallenge &)
{
    return false;
}

ZYRFWebDAVOperation::ZYRFWebDAVOperation(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_url(url)
{
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this, &ZYRFWebDAVOperation::onAuthenticationRequired);
}

ZYRFWebDAVOperation::~ZYRFWebDAVOperation()
{
    // Aborts a request still running, without a report to the delegate.
    reset();
}

QByteArray ZYRFWebDAVOperation::responseHeader(const QByteArray &name) const
{
    // Header names are matched without regard to case, and the first match wins. A missing header
    // and an empty one both give an empty result.
    for (const auto &[key, value] : m_responseHeaders) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void ZYRFWebDAVOperation::info()
{
    // Depth 0 asks about the resource itself; list uses depth 1 to get its direct children too.
    start(Handler::Info, propFindRequestWithDepth(0), "PROPFIND", propFindBody());
}

void ZYRFWebDAVOperation::list()
{
    start(Handler::List, propFindRequestWithDepth(1), "PROPFIND", propFindBody());
}

void ZYRFWebDAVOperation::createDirectory()
{
    start(Handler::CreateDirectory, request(), "MKCOL", {});
}

void ZYRFWebDAVOperation::rename(const QUrl &destination)
{
    QNetworkRequest moveRequest = request();
    const QUrl target = m_url.resolved(destination);
    moveRequest.setRawHeader("Destination", target.toEncoded());
    start(Handler::Rename, moveRequest, "MOVE", {});
    // Set after start, because the reset inside it clears m_destination.
    m_destination = target;
}

void ZYRFWebDAVOperation::deleteResource()
{
    start(Handler::Delete, request(), "DELETE", {});
}

void ZYRFWebDAVOperation::put(const QByteArray &data)
{
    QNetworkRequest putRequest = request();
    putRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream"_ba);
    putRequest.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
    start(Handler::Put, putRequest, "PUT", data);
}

void ZYRFWebDAVOperation::get()
{
    start(Handler::Get, request(), "GET", {});
}

QNetworkRequest ZYRFWebDAVOperation::request() const
{
    QNetworkRequest result(m_url);
    // The cache is neither read nor written, so each answer comes from the server.
    result.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    result.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, except from https to http.
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Limits the time without any transfer, not the length of the whole request. When it runs out,
    // Qt aborts the request, which urlErrorCode reports as a time-out.
    result.setTransferTimeout(m_timeout);
    return result;
}

QByteArray ZYRFWebDAVOperation::propFindBody()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>"_ba;
}

QNetworkRequest ZYRFWebDAVOperation::propFindRequestWithDepth(int depth) const
{
    QNetworkRequest result = request();
    result.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml"_ba);
    // The callers here pass 0 or 1; any other depth asks for the whole tree.
    result.setRawHeader("Depth", depth == 0 ? "0"_ba : depth == 1 ? "1"_ba : "infinity"_ba);
    result.setHeader(QNetworkRequest::ContentLengthHeader, propFindBody().size());
    return result;
}

void ZYRFWebDAVOperation::start(Handler handler, const QNetworkRequest &request, const QByteArray &method, const QByteArray &body)
{
    sendRequest(request, method, body);
    // Set after sending, because sendRequest resets it. The finished signal arrives later from the
    // event loop, so onFinished sees the right handler.
    m_handler = handler;
}

void ZYRFWebDAVOperation::sendRequest(const QNetworkRequest &request, const QByteArray &method, const QByteArray &body)
{
    // A new request silently replaces a running one: the delegate hears nothing of the old one.
    reset();
    m_requestUrl = request.url();
    m_reply = m_manager->sendCustomRequest(request, method, body);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { m_data += m_reply->readAll(); });
    connect(m_reply, &QNetworkReply::finished, this, &ZYRFWebDAVOperation::onFinished);
}

void ZYRFWebDAVOperation::reset()
{
    // The reply is detached and disconnected before abort, because abort emits finished and
    // onFinished would then run with m_reply already null. The rest clears the results of the last
    // request; m_url stays.
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_handler = Handler::None;
    m_data.clear();
    m_statusCode = 0;
    m_responseUrl.clear();
    m_responseHeaders.clear();
    m_destination.clear();
    m_authenticationFailures = 0;
    m_authenticationCancelled = false;
}

void ZYRFWebDAVOperation::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    // Ignores a challenge for a reply that has since been replaced.
    if (reply != m_reply)
        return;
    ZYRFAuthenticationChallenge challenge;
    challenge.url = reply->url();
    challenge.realm = authenticator->realm();
    // The count before the increment is passed on: the first challenge reports 0, the second 1.
    // The reset for each new request starts it over.
    challenge.previousFailureCount = m_authenticationFailures++;
    // Credentials go only to the server that was asked, never to one a redirect leads to.
    const bool taken = sameOrigin(challenge.url, m_requestUrl) && challenge.previousFailureCount < MaximumAuthenticationFailures && m_delegate
        && m_delegate->operationDidReceiveAuthenticationChallenge(this, challenge);
    // The delegate is not asked when the origin differs or the failure limit is reached. Leaving
    // the authenticator unfilled lets the request end with its 401, which connectionError then
    // reports as cancelled authentication.
    if (!taken) {
        m_authenticationCancelled = true;
        qCInfo(lcFoundation).noquote() << u"didCancelAuthenticationChallenge: %1"_s.arg(challenge.url.toString());
        return;
    }
    authenticator->setUser(challenge.user);
    authenticator->setPassword(challenge.password);
}

std::optional<Error> ZYRFWebDAVOperation::connectionError(QNetworkReply *reply) const
{
    // Both conditions are needed: the flag alone does not prove that the request ended for lack of
    // credentials.
    if (m_authenticationCancelled && m_statusCode == 401)
        return Error(Error::Domain::Url, Error::UrlUserCancelledAuthentication,
                     errorInfo(u"The server asked for credentials that were not given."_s, m_responseUrl));
    const QNetworkReply::NetworkError error = reply->error();
    // Errors that come with an HTTP status are judged by that status.
    const bool transportError = error != QNetworkReply::NoError && (m_statusCode == 0 || error < QNetworkReply::ProxyConnectionRefusedError);
    // Codes below ProxyConnectionRefusedError are network failures and count even with a status: a
    // connection lost halfway through a 200 body is an error, not a short success.
    // ContentNotFoundError with status 404 lies above that limit and is left to errorForResponse.
    if (!transportError)
        return std::nullopt;
    return Error(Error::Domain::Url, urlErrorCode(error), errorInfo(reply->errorString(), m_requestUrl));
}

std::optional<Error> ZYRFWebDAVOperation::errorForResponse(int statusCode, const QUrl &url)
{
    // Statuses up to 300 pass, among them the 207 of a PROPFIND answer. 404 becomes
    // UrlFileDoesNotExist; 403 or 500 becomes UrlUnknown with the text for that status.
    if (statusCode <= 300)
        return std::nullopt;
    return Error(Error::Domain::Url, statusCode == 404 ? Error::UrlFileDoesNotExist : Error::UrlUnknown,
                 errorInfo(localizedStringForStatusCode(statusCode), url));
}

QList<ZYRFRemoteFileInfo> ZYRFWebDAVOperation::processPropFindXML(const QByteArray &xml, const QUrl &url, bool includeSelf, std::optional<Error> *error)
{
    ZYRFWebDAVOperationListParser parser(url, includeSelf);
    const std::optional<Error> parseError = parser.parse(xml);
    if (parseError)
        qCWarning(lcFoundation).noquote() << parseError->localizedDescription() << QString::fromUtf8(xml);
    if (error)
        *error = parseError;
    // Returned after a parse error as well, so a caller must look at the error and not just at the
    // list.
    return parser.fileInfos();
}

void ZYRFWebDAVOperation::onFinished()
{
    // Released before any report, so a delegate that starts the next operation from its callback
    // does not abort this reply. The object itself stays valid for the rest of the method because
    // its deletion is deferred.
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->deleteLater();
    // Picks up bytes not yet delivered through readyRead. A reply that is no longer open is not
    // read.
    if (reply->isReadable())
        m_data += reply->readAll();
    // Gives 0 when no HTTP answer came, which connectionError uses to recognise a transport
    // failure.
    m_statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_responseUrl = reply->url();
    m_responseHeaders = reply->rawHeaderPairs();

    std::optional<Error> error = connectionError(reply);
    // The status is judged only when the transport worked, so a network failure is not hidden by
    // it.
    if (!error)
        error = errorForResponse(m_statusCode, m_responseUrl);
    // The handler is taken out before the call, so a new one set by a delegate's next operation is
    // not overwritten.
    notify(std::exchange(m_handler, Handler::None), error);
}

void ZYRFWebDAVOperation::notify(Handler handler, std::optional<Error> error)
{
    const QUrl oldUrl = m_requestUrl;
    QUrl newUrl;
    // Runs before the delegate test, so m_url follows a successful move even when no delegate is
    // set.
    if (handler == Handler::Rename && !error) {
        const QByteArray location = responseHeader("Location");
        // Without a Location the resource is where it was asked to go.
        newUrl = location.isEmpty() ? m_destination : m_requestUrl.resolved(QUrl::fromEncoded(location));
        // Later operations on this object go to the new address. After a failed move m_url is
        // unchanged and the delegate gets an empty new address.
        m_url = newUrl;
    }
    if (!m_delegate)
        return;
    switch (handler) {
    case Handler::None:
        break;
    case Handler::Info:
    case Handler::List: {
        QList<ZYRFRemoteFileInfo> infos;
        // The body is parsed only after success, and a parse error lands in the same variable.
        // Info includes the requested resource itself in the result; List leaves it out.
        if (!error)
            infos = processPropFindXML(m_data, m_requestUrl, handler == Handler::Info, &error);
        if (handler == Handler::List) {
            m_delegate->operationListDidFinishWithFileInfos(this, infos, error);
            break;
        }
        // An empty list is a valid answer for an empty directory, but an info request must yield
        // one resource.
        if (!error && infos.isEmpty())
            error = Error(Error::Domain::Url, Error::UrlCannotDecodeRawData, errorInfo(u"The server's answer names no resource."_s, m_requestUrl));
        m_delegate->operationInfoDidFinish(this, infos.isEmpty() ? std::nullopt : std::optional(infos.last()), error);
        break;
    }
    case Handler::CreateDirectory:
        m_delegate->operationCreateDirectoryDidFinishWithError(this, error);
        break;
    case Handler::Rename:
        m_delegate->operationRenameDidFinish(this, oldUrl, newUrl, error);
        break;
    case Handler::Delete:
        m_delegate->operationDeleteDidFinishWithError(this, error);
        break;
    case Handler::Put:
        m_delegate->operationPutDidFinishWithError(this, error);
        break;
    case Handler::Get:
        // The received body is passed on even with an error, so it may hold the server's error
        // page or a partial download.
        m_delegate->operationGetDidFinishWithData(this, m_data, error);
        break;
    }
}
