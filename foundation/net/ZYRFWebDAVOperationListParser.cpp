/*
 * Turns the XML answer of a WebDAV PROPFIND request into file entries in a single pass. parse
 * drives a stream reader and hands each tag to startElement or endElement: the first opens an
 * entry or begins gathering text, the second stores the gathered text in the entry opened last.
 * The two modification dates are held aside until the response element closes, as only then is it
 * known which of them came.
 */
#include "foundation/net/ZYRFWebDAVOperationListParser.h"

#include "foundation/dates/ISO8601.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView DavNamespace = u"DAV:";

bool isDav(QStringView namespaceUri, QStringView name, QStringView expected)
{
    return namespaceUri == DavNamespace && name == expected;
}

// Levels out spellings of one address before a comparison: "/a/../dir/" and "/dir#top" both become
// "/dir".
QUrl comparable(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments | QUrl::RemoveFragment);
}

} // namespace

ZYRFWebDAVOperationListParser::ZYRFWebDAVOperationListParser(const QUrl &requestURL, bool includeSelf)
    : m_requestURL(requestURL)
    , m_includeSelf(includeSelf)
{
}

QDateTime ZYRFWebDAVOperationListParser::dateFromHttpDate(QStringView text)
{
    QString normalized = text.trimmed().toString();
    // HTTP dates are always in GMT, which the reader knows only as a numeric offset.
    for (const QString &zone : {u" GMT"_s, u" UTC"_s, u" UT"_s}) {
        if (normalized.endsWith(zone)) {
            // "08:49:37 GMT" becomes "08:49:37 +0000"; a text that already ends in a numeric
            // offset is left as it is.
            normalized.chop(zone.size());
            normalized += u" +0000"_s;
            break;
        }
    }
    const QDateTime date = QDateTime::fromString(normalized, Qt::RFC2822Date);
    return date.isValid() ? date.toUTC() : QDateTime();
}

std::optional<Error> ZYRFWebDAVOperationListParser::parse(const QByteArray &xml)
{
    m_fileInfos.clear();
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement(reader.namespaceUri(), reader.name());
            break;
        case QXmlStreamReader::EndElement:
            endElement(reader.namespaceUri(), reader.name());
            break;
        case QXmlStreamReader::Characters:
            // Appended, because the reader may deliver one text in several pieces.
            if (m_collecting)
                m_text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // Entries read before the error go too, so a cut-off answer is not taken for a short but
        // complete listing.
        m_fileInfos.clear();
        return Error(Error::Domain::Xml, int(reader.error()),
                     u"The server's answer is not readable XML (line %1, column %2): %3"_s.arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString()));
    }
    return std::nullopt;
}

void ZYRFWebDAVOperationListParser::startElement(QStringView namespaceUri, QStringView name)
{
    if (isDav(namespaceUri, name, u"response")) {
        m_fileInfos.append(ZYRFRemoteFileInfo());
        m_lastModified = {};
        m_modificationKey = {};
    } else if (m_fileInfos.isEmpty()) {
        // A property outside a response has no entry to belong to, and last() below needs a list
        // that is not empty.
        return;
    } else if (isDav(namespaceUri, name, u"collection")) {
        m_fileInfos.last().setDirectory(true);
    } else if (isDav(namespaceUri, name, u"href") || isDav(namespaceUri, name, u"getlastmodified") || name == u"modificationdate" || name == u"creationdate") {
        m_text.clear();
        m_collecting = true;
    }
}

void ZYRFWebDAVOperationListParser::endElement(QStringView namespaceUri, QStringView name)
{
    // Any end tag stops the gathering, which keeps the white space between elements out of m_text.
    const bool wasCollecting = std::exchange(m_collecting, false);
    if (m_fileInfos.isEmpty())
        return;
    ZYRFRemoteFileInfo &info = m_fileInfos.last();
    if (isDav(namespaceUri, name, u"response")) {
        info.setModificationDate(m_lastModified.isValid() ? m_lastModified : m_modificationKey);
        // The address is known only once href has been read, hence the check at the end.
        // removeLast leaves info dangling, so nothing may use it afterwards.
        if (!m_includeSelf && isRequestedAddress(info.url()))
            m_fileInfos.removeLast();
        return;
    }
    if (!wasCollecting)
        return;
    if (isDav(namespaceUri, name, u"href")) {
        const QString href = m_text.trimmed();
        info.setUrl(m_requestURL.resolved(QUrl(href, QUrl::TolerantMode)));
        QStringView path(href);
        while (path.endsWith(u'/'))
            path.chop(1);
        // "/dav/My%20Files/" gives "My Files". Decoding comes after the split, so an encoded slash
        // (%2F) stays inside the name.
        info.setName(QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8()));
    } else if (isDav(namespaceUri, name, u"getlastmodified")) {
        m_lastModified = dateFromHttpDate(m_text);
    } else if (name == u"modificationdate") {
        m_modificationKey = ISO8601::zyrfDateFromISO8601String(m_text.trimmed());
    } else if (name == u"creationdate") {
        info.setCreationDate(ISO8601::zyrfDateFromISO8601String(m_text.trimmed()));
    }
}

bool ZYRFWebDAVOperationListParser::isRequestedAddress(const QUrl &url) const
{
    // "/dir" and "/dir/" name the same collection.
    return comparable(url) == comparable(m_requestURL);
}
