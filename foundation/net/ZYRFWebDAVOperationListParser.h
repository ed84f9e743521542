#pragma once

#include "foundation/Error.h"
#include "foundation/net/ZYRFRemoteFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <optional>

// Reads the multistatus answer of a PROPFIND into one entry per response element, in
// document order.
class ZYRFWebDAVOperationListParser
{
public:
    // Relative addresses are resolved against `requestURL`; without `includeSelf` the
    // entry of the requested address itself is left out.
    ZYRFWebDAVOperationListParser(const QUrl &requestURL, bool includeSelf);

    // The entries, or the reader's error when the text is not well-formed XML.
    std::optional<Error> parse(const QByteArray &xml);

    QList<ZYRFRemoteFileInfo> fileInfos() const { return m_fileInfos; }

    // Reads an HTTP date of the form "Sun, 06 Nov 1994 08:49:37 GMT"; invalid when the
    // text does not fit.
    static QDateTime dateFromHttpDate(QStringView text);

private:
    void startElement(QStringView namespaceUri, QStringView name);
    void endElement(QStringView namespaceUri, QStringView name);
    bool isRequestedAddress(const QUrl &url) const;

    QUrl m_requestURL;
    bool m_includeSelf;
    QList<ZYRFRemoteFileInfo> m_fileInfos;
    QString m_text;
    bool m_collecting = false;
    // Per entry: the standard last-modified date wins over the "modificationdate" key.
    QDateTime m_lastModified;
    QDateTime m_modificationKey;
};
