/*
 * Turns an HTTP status code into a short text in two steps: an exact lookup in a fixed table,
 * then, for a code missing there, the name of the hundred it falls in. Any int is accepted, and
 * the result is never empty.
 */
#include "foundation/net/HttpStatusText.h"

#include <QHash>

using namespace Qt::StringLiterals;

QString localizedStringForStatusCode(int statusCode)
{
    // Built once, at the first call, and shared by later ones. An entry here wins over the class
    // texts below, so 200 gives "no error" and not "success".
    static const QHash<int, QString> texts{
        {100, u"continue"_s},
        {101, u"switching protocols"_s},
        {200, u"no error"_s},
        {201, u"created"_s},
        {202, u"accepted"_s},
        {203, u"non-authoritative information"_s},
        {204, u"no content"_s},
        {205, u"reset content"_s},
        {206, u"partial content"_s},
        {207, u"multi-status"_s},
        {300, u"multiple choices"_s},
        {301, u"moved permanently"_s},
        {302, u"found"_s},
        {303, u"see other"_s},
        {304, u"not modified"_s},
        {305, u"needs proxy"_s},
        {307, u"temporarily redirected"_s},
        {308, u"permanently redirected"_s},
        {400, u"bad request"_s},
        {401, u"unauthorized"_s},
        {402, u"payment required"_s},
        {403, u"forbidden"_s},
        {404, u"not found"_s},
        {405, u"method not allowed"_s},
        {406, u"unacceptable"_s},
        {407, u"proxy authentication required"_s},
        {408, u"request timed out"_s},
        {409, u"conflict"_s},
        {410, u"no longer exists"_s},
        {411, u"length required"_s},
        {412, u"precondition failed"_s},
        {413, u"request too large"_s},
        {414, u"requested URL too long"_s},
        {415, u"unsupported media type"_s},
        {416, u"requested range not satisfiable"_s},
        {417, u"expectation failed"_s},
        {423, u"locked"_s},
        {424, u"failed dependency"_s},
        {500, u"internal server error"_s},
        {501, u"unimplemented"_s},
        {502, u"bad gateway"_s},
        {503, u"service unavailable"_s},
        {504, u"gateway timed out"_s},
        {505, u"unsupported version"_s},
        {507, u"insufficient storage"_s},
    };
    // constFind() looks the code up without copying the table or adding an entry to it.
    if (const auto it = texts.constFind(statusCode); it != texts.constEnd())
        return *it;
    // The ranges are half open and do not overlap. 418 has no entry, fails the first three tests
    // and gives "client error"; 299 still counts as "success".
    if (statusCode >= 100 && statusCode < 200)
        return u"informational"_s;
    if (statusCode >= 200 && statusCode < 300)
        return u"success"_s;
    if (statusCode >= 300 && statusCode < 400)
        return u"redirected"_s;
    if (statusCode >= 400 && statusCode < 500)
        return u"client error"_s;
    if (statusCode >= 500 && statusCode < 600)
        return u"server error"_s;
    // Reached by codes below 100, negative ones included, and from 600 up.
    return u"unknown status"_s;
}
