/*
 * Reads vCard text into lists of properties and writes them back. Reading runs in stages: the
 * bytes are cut into physical lines, folds and quoted-printable soft breaks are joined into
 * logical lines, and parseLine turns a logical line into a property while parse tracks which card
 * is open. Writing goes the other way, from lineText through UTF-8 to fold. Between the two a
 * property's value stays in its escaped form, so text() and components() resolve the escapes, and
 * callers of add() have to escape beforehand.
 */
#include "foundation/contacts/VCard.h"
#include "foundation/Error.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kFoldOctets = 75;

const QString kEncoding = u"ENCODING"_s;
const QString kCharset = u"CHARSET"_s;
const QString kType = u"TYPE"_s;
const QString kBegin = u"BEGIN"_s;
const QString kEnd = u"END"_s;
const QString kVersionProperty = u"VERSION"_s;
const QString kVCard = u"VCARD"_s;

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Works on bytes and leaves the character set to decodeText, since one character may span several
// escapes: "=C3=A9" gives the bytes C3 A9, one letter in UTF-8. An equals sign without two hex
// digits after it is copied as it stands.
QByteArray decodeQuotedPrintable(QByteArrayView encoded)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '=' && i + 2 < encoded.size()) {
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(c);
    }
    return decoded;
}

// Parameter values may carry the circumflex escapes of newer cards (^n, ^^, ^').
QString decodeParameterValue(const QString &value)
{
    if (!value.contains(u'^'))
        return value;
    QString decoded;
    decoded.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'^' && i + 1 < value.size()) {
            const QChar next = value[i + 1];
            if (next == u'n' || next == u'N') {
                decoded.append(u'\n');
                ++i;
                continue;
            }
            if (next == u'^') {
                decoded.append(u'^');
                ++i;
                continue;
            }
            if (next == u'\'') {
                decoded.append(u'"');
                ++i;
                continue;
            }
        }
        decoded.append(value[i]);
    }
    return decoded;
}

// The reverse of decodeParameterValue, with quotes added when a separator occurs: a"b;c becomes
// "a^'b;c". Carriage returns are dropped, so CRLF ends up as a single ^n.
QString encodeParameterValue(const QString &value)
{
    QString encoded;
    encoded.reserve(value.size());
    bool quote = false;
    for (const QChar c : value) {
        if (c == u'^') {
            encoded.append(u"^^"_s);
        } else if (c == u'\n') {
            encoded.append(u"^n"_s);
        } else if (c == u'"') {
            encoded.append(u"^'"_s);
        } else if (c == u'\r') {
            continue;
        } else {
            quote = quote || c == u';' || c == u':' || c == u',';
            encoded.append(c);
        }
    }
    return quote ? u'"' + encoded + u'"' : encoded;
}

// A bare parameter of old cards ("TEL;WORK;VOICE:") is a TYPE, or the encoding.
QPair<QString, QStringList> bareParameter(const QString &value)
{
    static const QStringList encodings{u"QUOTED-PRINTABLE"_s, u"BASE64"_s, u"B"_s, u"8BIT"_s, u"7BIT"_s};
    const QString upper = value.toUpper();
    if (encodings.contains(upper))
        return {kEncoding, {upper}};
    return {kType, {value}};
}

QString decodeText(const QByteArray &bytes, const QString &charset)
{
    if (!charset.isEmpty() && charset.compare(u"UTF-8"_s, Qt::CaseInsensitive) != 0) {
        QStringDecoder decoder(charset.toLatin1().constData());
        // A character set the decoder does not know falls through to UTF-8 instead of failing the
        // line.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Physical lines of the text, with line breaks of any convention removed.
QList<QByteArrayView> physicalLines(QByteArrayView data)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' || data[i] == '\n') {
            lines.append(data.sliced(start, i - start));
            // CRLF counts as one break. Taken as two, it would put an empty line between a soft
            // break and its continuation and cut the value off there.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < data.size())
        lines.append(data.sliced(start));
    return lines;
}

// Whether the line's parameters name quoted-printable as its encoding, the way parseLine
// reads them (ENCODING=QUOTED-PRINTABLE, or the bare word of old cards).
bool isQuotedPrintableLine(const QByteArray &line)
{
    QList<QByteArray> parameters{QByteArray()};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ':')
            break;
        else if (!quoted && c == ';')
            parameters.append(QByteArray());
        else
            parameters.last().append(c);
    }
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray &parameter = parameters[i];
        const qsizetype equals = parameter.indexOf('=');
        const QByteArray name = (equals < 0 ? parameter : parameter.left(equals)).trimmed().toUpper();
        const QByteArray value = equals < 0 ? QByteArray() : parameter.mid(equals + 1).split(',').first().toUpper();
        if ((equals < 0 && name == "QUOTED-PRINTABLE") || (name == "ENCODING" && value == "QUOTED-PRINTABLE"))
            return true;
    }
    return false;
}

// Content lines with folds (and the soft line breaks of quoted-printable values) joined.
QList<QByteArray> logicalLines(QByteArrayView data)
{
    QList<QByteArray> lines;
    bool softBreak = false;
    for (const QByteArrayView physical : physicalLines(data)) {
        // After a soft break the next line is taken whole, as its leading space belongs to the
        // value; a fold loses just its one marker character. "NOTE:ab" followed by a line of two
        // spaces and "cd" gives "NOTE:ab cd".
        if (!lines.isEmpty() && (softBreak || (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')))) {
            lines.last().append(softBreak ? physical : physical.sliced(1));
        } else if (physical.trimmed().isEmpty()) {
            softBreak = false;
            continue;
        } else {
            lines.append(physical.toByteArray());
        }
        QByteArray &last = lines.last();
        // The encoding is checked as well because base64 values may also end in "=". The test runs
        // on the joined line, since a continuation alone does not show the parameters.
        softBreak = last.endsWith('=') && isQuotedPrintableLine(last);
        if (softBreak)
            last.chop(1);
    }
    return lines;
}

// Splits at separators that are neither escaped with a backslash nor inside quotes.
QList<QStringView> splitUnescaped(QStringView value, QChar separator)
{
    // The parts are views into value and share its lifetime. An empty value gives one empty part.
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Skipping the escaped character keeps a\;b in one piece. In a\\;b the second backslash is
        // the one skipped, so the semicolon does separate.
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == separator) {
            parts.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.sliced(start));
    return parts;
}

// Joins the pieces of a long line with CRLF and a space, and ends it with CRLF. A 200-octet ASCII
// line becomes pieces of 75, 74 and 51 octets.
QByteArray fold(const QByteArray &line)
{
    QByteArray folded;
    folded.reserve(line.size() + line.size() / 70 * 3 + 2);
    qsizetype start = 0;
    qsizetype room = kFoldOctets;
    while (line.size() - start > room) {
        // The loop condition guarantees an octet at end. Octets of the form 10xxxxxx continue a
        // character, so the cut moves back to that character's first octet; keeping at least one
        // octet per piece makes the loop advance.
        qsizetype end = start + room;
        // never split a UTF-8 sequence
        while (end > start + 1 && (uchar(line[end]) & 0xC0) == 0x80)
            --end;
        folded.append(line.constData() + start, end - start);
        folded.append("\r\n ");
        start = end;
        // The space that opens a continuation line takes one of its 75 octets.
        room = kFoldOctets - 1;
    }
    folded.append(line.constData() + start, line.size() - start);
    folded.append("\r\n");
    return folded;
}

} // namespace

QStringList VCard::Property::parameterValues(const QString &parameterName) const
{
    QStringList values;
    for (const auto &[key, list] : parameters) {
        if (key.compare(parameterName, Qt::CaseInsensitive) == 0)
            values += list;
    }
    return values;
}

bool VCard::Property::hasParameter(const QString &parameterName) const
{
    for (const auto &parameter : parameters) {
        if (parameter.first.compare(parameterName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool VCard::Property::hasType(const QString &type) const
{
    // Splitting again covers a quoted list: parseLine keeps TYPE="work,voice" as the single value
    // work,voice.
    for (const QString &value : parameterValues(kType)) {
        for (const QStringView part : QStringView(value).split(u',')) {
            if (part.trimmed().compare(type, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

QString VCard::Property::text() const
{
    return unescape(value);
}

QStringList VCard::Property::components() const
{
    // Split before unescaping, or an escaped semicolon would look like a separator: a\;b;c gives
    // "a;b" and "c".
    QStringList result;
    for (const QStringView part : splitUnescaped(value, u';'))
        result.append(unescape(part));
    return result;
}

// Reads the header from left to right with the index i, then decodes the value after the colon.
// Transfer encodings resolved here are removed from the parameters, so these describe the value as
// stored; BASE64 stays, with the value still encoded.
std::optional<VCard::Property> VCard::parseLine(const QByteArray &line, QString *error)
{
    // name and group
    qsizetype i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':')
        ++i;
    if (i == line.size()) {
        setErrorText(error, u"a line without a colon"_s);
        return std::nullopt;
    }
    const QByteArrayView fullName = QByteArrayView(line).first(i);
    Property property;
    const qsizetype dot = fullName.indexOf('.');
    const QByteArrayView group = dot < 0 ? QByteArrayView() : fullName.first(dot);
    const QByteArrayView name = dot < 0 ? fullName : fullName.sliced(dot + 1);
    if ((dot >= 0 && !isName(group)) || !isName(name)) {
        setErrorText(error, u"a property name that is not a name: %1"_s.arg(QString::fromLatin1(fullName.first(qMin<qsizetype>(40, fullName.size())))));
        return std::nullopt;
    }
    property.group = QString::fromLatin1(group);
    property.name = QString::fromLatin1(name).toUpper();

    // parameters, up to the first colon outside quotes
    while (line[i] == ';') {
        // Here i stands on the semicolon before a parameter. Both ways through the body leave it
        // on the next separator: another semicolon, or the colon that ends the loop.
        ++i;
        const qsizetype nameStart = i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':')
            ++i;
        if (i == line.size()) {
            setErrorText(error, u"a line without a colon"_s);
            return std::nullopt;
        }
        const QByteArrayView parameterName = QByteArrayView(line).sliced(nameStart, i - nameStart).trimmed();
        if (!isName(parameterName)) {
            setErrorText(error, u"a parameter name that is not a name"_s);
            return std::nullopt;
        }
        if (line[i] != '=') {
            property.parameters.append(bareParameter(QString::fromLatin1(parameterName)));
            continue;
        }
        ++i;
        QStringList values;
        QByteArray current;
        // Quote marks toggle this flag and are not stored, so TYPE="a,b";PREF=1 gives one value
        // a,b and then a second parameter.
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && (c == ',' || c == ';' || c == ':')) {
                values.append(decodeParameterValue(QString::fromUtf8(current)));
                current.clear();
                if (c != ',')
                    break;
            } else {
                current.append(c);
            }
        }
        if (i == line.size()) {
            setErrorText(error, quoted ? u"an unclosed quote in a parameter"_s : u"a line without a colon"_s);
            return std::nullopt;
        }
        property.parameters.append({QString::fromLatin1(parameterName).toUpper(), values});
    }

    QByteArray raw = line.sliced(i + 1);
    QString charset;
    // Backwards, so that removeAt does not shift entries still to be visited. With several CHARSET
    // parameters the first one in the line therefore wins. The character set is applied after the
    // loop, so it may stand before or after ENCODING.
    for (qsizetype p = property.parameters.size() - 1; p >= 0; --p) {
        const QString &key = property.parameters[p].first;
        const QString first = property.parameters[p].second.value(0).toUpper();
        if (key == kEncoding && first == u"QUOTED-PRINTABLE"_s) {
            raw = decodeQuotedPrintable(raw);
            property.parameters.removeAt(p);
        } else if (key == kEncoding && (first == u"8BIT"_s || first == u"7BIT"_s)) {
            property.parameters.removeAt(p);
        } else if (key == kCharset) {
            charset = property.parameters[p].second.value(0);
            property.parameters.removeAt(p);
        }
    }
    // Decoded line breaks become escapes, so that every value is one line again.
    property.value = decodeText(raw, charset);
    // CRLF goes first, otherwise the pair would become two escapes. A quoted-printable "a=0D=0Ab"
    // is stored as a\nb with a literal backslash, which text() turns back into a line break.
    property.value.replace(u"\r\n"_s, u"\\n"_s).replace(u'\r', u"\\n"_s).replace(u'\n', u"\\n"_s);
    return property;
}

// All or nothing: one malformed line or an unfinished card discards the cards read before it.
std::optional<QList<VCard>> VCard::parse(const QByteArray &data, QString *error)
{
    if (data.size() > kMaxInputBytes) {
        setErrorText(error, u"the data is larger than %1 bytes"_s.arg(kMaxInputBytes));
        return std::nullopt;
    }
    QList<VCard> cards;
    std::optional<VCard> current;
    int lineNumber = 0;
    for (const QByteArray &line : logicalLines(data)) {
        ++lineNumber;
        QString lineError;
        std::optional<Property> property = parseLine(line, &lineError);
        if (!property) {
            setErrorText(error, u"line %1: %2"_s.arg(lineNumber).arg(lineError));
            return std::nullopt;
        }
        const bool isVCardValue = property->value.trimmed().compare(kVCard, Qt::CaseInsensitive) == 0;
        // current holds a card just between BEGIN and END. The branches after the !current test
        // rely on it when they dereference current, so their order matters.
        if (property->name == kBegin) {
            if (current || !isVCardValue) {
                setErrorText(error, u"line %1: an unexpected BEGIN"_s.arg(lineNumber));
                return std::nullopt;
            }
            current = VCard();
        } else if (!current) {
            setErrorText(error, u"line %1: a property outside a card"_s.arg(lineNumber));
            return std::nullopt;
        } else if (property->name == kEnd) {
            if (!isVCardValue) {
                setErrorText(error, u"line %1: an unexpected END"_s.arg(lineNumber));
                return std::nullopt;
            }
            cards.append(*current);
            current.reset();
        } else if (property->name == kVersionProperty) {
            // Without a VERSION line the default of the class remains; a repeated one overwrites
            // the earlier.
            current->version = property->value.trimmed();
        } else {
            current->properties.append(*property);
        }
    }
    if (current) {
        setErrorText(error, u"a card without END"_s);
        return std::nullopt;
    }
    if (cards.isEmpty()) {
        setErrorText(error, u"no card in the data"_s);
        return std::nullopt;
    }
    return cards;
}

// Writes the value as stored, since it is escaped already. A bare parameter read from an old card
// comes out named: TEL;WORK becomes TEL;TYPE=WORK.
QString VCard::lineText(const Property &property)
{
    QString line;
    if (!property.group.isEmpty())
        line = property.group + u'.';
    line += property.name;
    for (const auto &[key, values] : property.parameters) {
        line += u';' + key;
        if (values.isEmpty())
            continue;
        line += u'=';
        for (qsizetype v = 0; v < values.size(); ++v) {
            if (v > 0)
                line += u',';
            line += encodeParameterValue(values[v]);
        }
    }
    return line + u':' + property.value;
}

// Encoding to UTF-8 comes before folding because the limit counts octets. Properties from
// parseLine carry no CHARSET that could contradict this, as it is dropped after decoding.
QByteArray VCard::toByteArray() const
{
    QByteArray out;
    out += fold("BEGIN:VCARD");
    out += fold("VERSION:" + version.toUtf8());
    for (const Property &property : properties)
        out += fold(lineText(property).toUtf8());
    out += fold("END:VCARD");
    return out;
}

QList<VCard::Property> VCard::propertiesNamed(const QString &name) const
{
    QList<Property> found;
    for (const Property &property : properties) {
        if (property.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(property);
    }
    return found;
}

std::optional<VCard::Property> VCard::property(const QString &name) const
{
    for (const Property &property : properties) {
        if (property.name.compare(name, Qt::CaseInsensitive) == 0)
            return property;
    }
    return std::nullopt;
}

// The value is stored unchanged, so the caller escapes it first, with escape() for a text or
// joinComponents() for a structured value. A raw line break would split the content line on
// writing.
void VCard::add(const QString &name, const QString &value, const QList<QPair<QString, QStringList>> &parameters, const QString &group)
{
    properties.append(Property{group, name.toUpper(), parameters, value});
}

// CR, LF and CRLF all become the same \n escape, so text with CRLF comes back from unescape with
// plain LF.
QString VCard::escape(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' || c == u',' || c == u';') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'\r') {
            escaped += u"\\n"_s;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            escaped += u"\\n"_s;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString VCard::unescape(QStringView value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        // Other escaped characters stand for themselves: \, gives a comma and \: a colon.
        text += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
    }
    return text;
}

// Escapes the components but not the separators between them, so components() recovers the list:
// {"a;b", "c"} becomes a\;b;c. An empty list and a list of one empty string both give an empty
// string.
QString VCard::joinComponents(const QStringList &components)
{
    QString joined;
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0)
            joined += u';';
        joined += escape(components[i]);
    }
    return joined;
}
