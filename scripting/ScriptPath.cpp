/*
 * Turns identifiers into elements of D-Bus object paths and back. of() builds a path through
 * escape(); identifierOf() strips the folder prefix and hands the rest to unescape(), which
 * accepts only the spelling escape() would have chosen.
 */
#include "scripting/ScriptPath.h"

using namespace Qt::StringLiterals;

const QString ScriptPath::Root = u"/com/zyrsoftware/Juvo"_s;
const QString ScriptPath::None = u"/"_s;

namespace {

bool plain(char c)
{
    // D-Bus allows the underscore in a path element too, but here it starts an escape and so must
    // itself be written as _5f.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    // Upper-case digits are refused as well: _2D would be a second spelling of _2d.
    return -1;
}

} // namespace

QString ScriptPath::escape(const QString &identifier)
{
    static const char digits[] = "0123456789abcdef";
    QString escaped;
    const QByteArray bytes = identifier.toUtf8();
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        if (plain(c)) {
            escaped.append(QLatin1Char(c));
            continue;
        }
        // Without the unsigned cast a byte from 0x80 up could give a negative index. The letter é
        // is the bytes c3 a9 and becomes _c3_a9.
        const auto byte = static_cast<unsigned char>(c);
        escaped.append(u'_');
        escaped.append(QLatin1Char(digits[byte >> 4]));
        escaped.append(QLatin1Char(digits[byte & 0xf]));
    }
    return escaped;
}

std::optional<QString> ScriptPath::unescape(QStringView element)
{
    if (element.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    for (qsizetype i = 0; i < element.size(); ++i) {
        const QChar c = element[i];
        if (c != u'_') {
            if (c.unicode() > 0x7f || !plain(char(c.unicode())))
                return std::nullopt;
            bytes.append(char(c.unicode()));
            continue;
        }
        // Both digits must lie inside the element: in a_2 the escape starts at 1, and 1 + 2
        // reaches the size 3.
        if (i + 2 >= element.size())
            return std::nullopt;
        const int high = hexValue(element[i + 1]);
        const int low = hexValue(element[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char byte = char(high << 4 | low);
        // A plain character written as an escape would give a second path for one object.
        if (plain(byte))
            return std::nullopt;
        bytes.append(byte);
        i += 2;
    }
    const QString text = QString::fromUtf8(bytes);
    // Bytes that are not UTF-8 name no identifier the service sent.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

QString ScriptPath::of(const QString &folder, const QString &identifier)
{
    return Root + u'/' + folder + u'/' + escape(identifier);
}

std::optional<QString> ScriptPath::identifierOf(const QString &folder, const QString &path)
{
    const QString prefix = Root + u'/' + folder + u'/';
    if (!path.startsWith(prefix))
        return std::nullopt;
    // A further slash fails in unescape(), so a path deeper than one element names nothing.
    return unescape(QStringView(path).mid(prefix.size()));
}
