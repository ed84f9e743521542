#pragma once

#include <QString>
#include <QVariantMap>

// An error object handed back by an operation that failed: a domain, a code of that
// domain and user information (a description, the failing address, ...).
class Error
{
public:
    enum class Domain {
        General, // file and text errors of the foundation library
        Url, // network clients: transport failures and HTTP statuses
        Xml, // a document that could not be parsed
        Stream, // a device that refused a write
        Posix, // a failed system call: the code is its error number
        NetServices, // publishing, browsing and resolving services
    };

    // URL domain codes.
    static constexpr int UrlUnknown = -1;
    static constexpr int UrlCancelled = -999;
    static constexpr int UrlTimedOut = -1001;
    static constexpr int UrlUnsupportedUrl = -1002;
    static constexpr int UrlCannotFindHost = -1003;
    static constexpr int UrlCannotConnectToHost = -1004;
    static constexpr int UrlNetworkConnectionLost = -1005;
    static constexpr int UrlTooManyRedirects = -1007;
    static constexpr int UrlUserCancelledAuthentication = -1012;
    static constexpr int UrlCannotDecodeRawData = -1015;
    static constexpr int UrlFileDoesNotExist = -1100;
    static constexpr int UrlSecureConnectionFailed = -1200;
    // General domain codes.
    static constexpr int GeneralInvalidArgument = 1;
    static constexpr int GeneralWriteInapplicableStringEncoding = 517;
    // NetServices domain codes.
    static constexpr int NetServicesUnknown = -72000;
    static constexpr int NetServicesCollision = -72001;
    static constexpr int NetServicesNotFound = -72002;
    static constexpr int NetServicesTimeout = -72007;
    // Stream domain codes.
    static constexpr int StreamWriteFailed = 1;

    // User-information keys.
    static const QString LocalizedDescriptionKey; // "localizedDescription"
    static const QString FailingUrlStringKey; // "failingURLString"
    static const QString StringEncodingKey; // "stringEncoding"

    Error(Domain domain, int code, const QVariantMap &userInfo = {});
    Error(Domain domain, int code, const QString &description);

    Domain domain() const { return m_domain; }
    int code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }
    // The description from the user information, or a general sentence with the code.
    QString localizedDescription() const;

    friend bool operator==(const Error &, const Error &) = default;

private:
    Domain m_domain;
    int m_code;
    QVariantMap m_userInfo;
};

// Hands the text of a failure to a caller that asked for it; error may be null.
inline void setErrorText(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The same for readers that give up at their first failure: answers false.
inline bool failWithText(QString *error, const QString &text)
{
    setErrorText(error, text);
    return false;
}
