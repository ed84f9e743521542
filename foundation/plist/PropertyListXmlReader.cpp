/*
 * Parses XML property-list bytes into a QVariant in one forward pass, with a stack of open
 * containers instead of recursion. document() drives the pass: tag() classifies each element,
 * text() collects a leaf's bytes, leaf() hands them to the converter for its kind, and place()
 * puts the finished value into the innermost open container or makes it the result. The scan
 * position is shared by all these steps, so each must leave it just past what it has read. The
 * first failure is recorded with its position and ends the pass; there is no recovery and no
 * partial result.
 */
#include "foundation/plist/PropertyListXml.h"

#include "foundation/plist/PropertyListValues.h"

#include <QHash>

#include <array>
#include <functional>
#include <map>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <locale.h>

using namespace Qt::StringLiterals;
using namespace PropertyListValues;

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the writer holds the inverse).
qint64 daysFromCivil(qint64 y, int m, int d)
{
    // The year is counted from March, so that a leap day falls at its end: January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down instead;
    // year -1 lands in era -1 and yoe stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March,
    // 31 for April, 306 for January.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives
    // year 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// What the scanner makes of each byte, looked up once per byte on its hot loops.
enum ByteClass : quint8 { Space = 1, Letter = 2, TextStop = 4 };

// Built at compile time. Bytes from 0x80 up have no class, so UTF-8 sequences pass through text
// untouched and end an element name.
constexpr std::array<quint8, 256> byteClasses = [] {
    std::array<quint8, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r'})
        classes[uchar(c)] |= Space;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[size_t(c)] |= Letter;
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[size_t(c)] |= Letter;
    classes[uchar('<')] |= TextStop;
    classes[uchar('&')] |= TextStop;
    return classes;
}();

bool isSpace(char c)
{
    // The cast is needed because plain char may be signed: a byte such as 0xc3 would otherwise
    // index before the table.
    return byteClasses[uchar(c)] & Space;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Encodes one code point in one to four bytes: U+20AC becomes e2 82 ac. It checks nothing, so
// surrogates and values above U+10FFFF must be ruled out first, as reference() does.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

// The 6-bit value of a base64 digit, or -1 for other bytes. The padding sign also gives -1, so
// data() has to handle it before asking.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// A scanner over the bytes that knows the handful of elements a property list has. It
// reads what other writers produce (comments, processing instructions, a DOCTYPE
// without declarations, CDATA, character references, the five predefined entities) and
// refuses everything else, so no entity can expand and no external file is read.

class XmlReader
{
public:
    // Keeps references to the limits and the callback and a view of the bytes, so all three must
    // outlive the reader. The reader serves one run, since its position and result are not reset.
    XmlReader(QByteArrayView data, const PropertyListLimits &limits, const std::function<void(qsizetype)> &consumed)
        : m_begin(data.data())
        , m_reported(data.data())
        , m_consumed(consumed)
        , m_p(data.data())
        , m_end(data.data() + data.size())
        , m_limits(limits)
    {
    }

    std::optional<QVariant> run(QString *error)
    {
        auto value = document();
        // The line is counted from the start of the input here, on failure only, so that the scan
        // itself need not track newlines.
        if (!value && error)
            *error = u"property list is not well-formed XML: %1 (line %2)"_s.arg(m_error).arg(lineAt(m_errorAt));
        return value;
    }

private:
    // Unknown never leaves tag(), which turns it into a failure; callers see only elements of the
    // property list.
    enum class Kind { Dict, Array, Key, String, Integer, Real, Date, Data, True, False, Plist, Unknown };

    struct Tag
    {
        Kind kind = Kind::Unknown;
        bool closing = false;
        bool empty = false; // <name/>
    };

    struct Frame
    {
        // Decides which of the two containers below is in use; the other stays empty.
        bool dict;
        QVariantList list;
        // Filled as a std::map, so keys and values move in and no shared-map checks run
        // per entry; handed to a QVariantMap whole when the dictionary closes.
        std::map<QString, QVariant> map;
        QString key;
        // A flag of its own, because an empty key is valid and so cannot stand for a missing one.
        bool hasKey = false;
        // The keys read so far.
        size_t keys = 0;
    };

    // Keeps the first failure only, so callers can pass one on without overwriting its cause. The
    // position is where the scanner stands: for a bad number or date that is past the closing tag,
    // which text() has already read. Returning nullopt lets it serve every function with an
    // optional result.
    std::nullopt_t fail(const QString &text)
    {
        if (m_error.isEmpty()) {
            m_error = text;
            m_errorAt = m_p;
        }
        return std::nullopt;
    }

    bool failed(const QString &text)
    {
        fail(text);
        return false;
    }

    qint64 lineAt(const char *at) const
    {
        qint64 line = 1;
        for (const char *p = m_begin; p < at && p < m_end; ++p)
            line += *p == '\n';
        return line;
    }

    bool startsWith(std::string_view text) const { return size_t(m_end - m_p) >= text.size() && memcmp(m_p, text.data(), text.size()) == 0; }

    // Skips up to and past the terminator; false when the input ends first.
    bool skipPast(std::string_view terminator)
    {
        // The search starts at the current position, which callers leave on the opening marker or
        // just after it. On failure the position does not move, so the error names the line where
        // the unterminated part began.
        const char *found = std::search(m_p, m_end, terminator.begin(), terminator.end());
        if (found == m_end)
            return false;
        m_p = found + terminator.size();
        return true;
    }

    // Whitespace, comments and processing instructions between elements.
    bool skipMisc()
    {
        for (;;) {
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            // Mostly the next element's tag.
            if (m_end - m_p < 2 || m_p[0] != '<' || (m_p[1] != '!' && m_p[1] != '?'))
                return true;
            if (startsWith("<!--")) {
                if (!skipPast("-->"))
                    return failed(u"unterminated comment"_s);
            } else if (startsWith("<?")) {
                if (!skipPast("?>"))
                    return failed(u"unterminated processing instruction"_s);
            } else {
                // Another "<!" is left for the caller to judge: document() takes a DOCTYPE before
                // the first element and refuses any other declaration.
                return true;
            }
        }
    }

    // By length first: every value has a tag or two, so this is on the reader's hot path.
    static Kind kindOf(std::string_view name)
    {
        // The length and, for four letters, the first letter leave few candidates, but the whole
        // name must still match.
        const auto one = [name](std::string_view text, Kind kind) { return name == text ? kind : Kind::Unknown; };
        switch (name.size()) {
        case 3:
            return one("key", Kind::Key);
        case 4:
            switch (name[0]) {
            case 'd':
                return name == "dict" ? Kind::Dict : name == "date" ? Kind::Date : one("data", Kind::Data);
            case 'r':
                return one("real", Kind::Real);
            case 't':
                return one("true", Kind::True);
            default:
                return Kind::Unknown;
            }
        case 5:
            return name == "array" ? Kind::Array : name == "false" ? Kind::False : one("plist", Kind::Plist);
        case 6:
            return one("string", Kind::String);
        case 7:
            return one("integer", Kind::Integer);
        default:
            return Kind::Unknown;
        }
    }

    // Reads a tag at '<': its kind, whether it closes or is empty; attributes are skipped.
    std::optional<Tag> tag()
    {
        // The position must be on '<'. On success it ends just past '>', so for an element with
        // content the next byte read is the first of its content.
        Tag result;
        ++m_p;
        if (m_p < m_end && *m_p == '/') {
            result.closing = true;
            ++m_p;
        }
        const char *name = m_p;
        while (m_p < m_end && (byteClasses[uchar(*m_p)] & Letter))
            ++m_p;
        const std::string_view text(name, size_t(m_p - name));
        result.kind = kindOf(text);
        if (result.kind == Kind::Unknown)
            return fail(text.empty() ? u"a tag without a name"_s : u"unknown element <%1>"_s.arg(QString::fromUtf8(text.data(), qsizetype(text.size()))));
        // While a quote is open, '>' and '/' are part of the attribute value, so <plist
        // note="a>b"> ends at the second '>'. Only the same quote character closes it.
        char quote = 0;
        while (m_p < m_end) {
            const char c = *m_p++;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                if (result.closing)
                    return fail(u"attributes in a closing tag"_s);
                quote = c;
            } else if (c == '>') {
                return result;
            } else if (c == '/' && m_p < m_end && *m_p == '>' && !result.closing) {
                ++m_p;
                result.empty = true;
                return result;
            } else if (c == '<') {
                // A '<' outside quotes means that this tag was never finished; stopping here keeps
                // it from swallowing the next one.
                break;
            }
        }
        return fail(u"unterminated tag"_s);
    }

    // Decodes the character or entity reference at '&' onto out.
    bool reference(std::string &out)
    {
        // The search for the semicolon covers 12 bytes from the '&', enough for &#x10ffff; with
        // its 10, so a stray '&' in a long text does not cause a scan to the end.
        const char *semicolon = static_cast<const char *>(memchr(m_p, ';', size_t(std::min<qsizetype>(m_end - m_p, 12))));
        if (!semicolon)
            return failed(u"unterminated character reference"_s);
        const std::string_view name(m_p + 1, size_t(semicolon - m_p - 1));
        static const std::pair<std::string_view, char> named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto &[text, c] : named) {
            if (text == name) {
                out += c;
                m_p = semicolon + 1;
                return true;
            }
        }
        if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            quint32 code = 0;
            // from_chars takes no sign for an unsigned number and reports overflow, and the end
            // check catches trailing characters. &#65; and &#x41; both give 'A', while &#x; and
            // &#65a; are refused.
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // Zero and the surrogate range are refused too: neither is a character that XML
            // allows, and appendUtf8() would encode a surrogate into invalid UTF-8.
            if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && code != 0 && code <= 0x10ffff
                && (code < 0xd800 || code > 0xdfff)) {
                appendUtf8(out, char32_t(code));
                m_p = semicolon + 1;
                return true;
            }
            return failed(u"invalid character reference"_s);
        }
        return failed(u"unknown entity &%1;"_s.arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    }

    // The text of a leaf element up to its closing tag. The bytes are either a view into
    // the input (the common case) or m_text when references or CDATA had to be decoded.
    std::optional<std::string_view> text(Kind kind)
    {
        // Called just after the opening tag. The view it returns may point into m_text, which a
        // later call overwrites, so it has to be used up before the next call.
        const char *start = m_p;
        bool decoded = false;
        for (;;) {
            const char *stop = m_p;
            while (stop < m_end && !(byteClasses[uchar(*stop)] & TextStop))
                ++stop;
            // Once decoding has begun, every plain stretch must be copied as well. Before that
            // nothing is copied, and the first reference, CDATA section or comment copies all that
            // came before it at once: "a&amp;b" assigns "a", then adds "&" and "b".
            if (decoded)
                m_text.append(m_p, size_t(stop - m_p));
            m_p = stop;
            if (m_p == m_end)
                return fail(u"the input ends inside an element"_s);
            if (*m_p == '&') {
                if (!decoded) {
                    m_text.assign(start, size_t(m_p - start));
                    decoded = true;
                }
                if (!reference(m_text))
                    return std::nullopt;
                continue;
            }
            if (startsWith("<![CDATA[")) {
                if (!decoded) {
                    m_text.assign(start, size_t(m_p - start));
                    decoded = true;
                }
                m_p += 9;
                const char *cdata = m_p;
                if (!skipPast("]]>"))
                    return fail(u"unterminated CDATA section"_s);
                // skipPast() has moved beyond the three bytes of the terminator, which are not
                // part of the text. The content is taken literally, so an '&' in it starts no
                // reference.
                m_text.append(cdata, size_t(m_p - 3 - cdata));
                continue;
            }
            if (startsWith("<!--")) {
                // A comment adds nothing but splits the text, so a plain view can no longer cover
                // it: "ab<!--x-->cd" reads as "abcd".
                if (!decoded) {
                    m_text.assign(start, size_t(m_p - start));
                    decoded = true;
                }
                if (!skipPast("-->"))
                    return fail(u"unterminated comment"_s);
                continue;
            }
            // Noted before tag() moves the position past the closing tag, as the undecoded view
            // must stop in front of it.
            const char *end = m_p;
            const auto closing = tag();
            if (!closing)
                return std::nullopt;
            if (!closing->closing || closing->kind != kind)
                return fail(u"an element inside a value"_s);
            const std::string_view read = decoded ? std::string_view(m_text) : std::string_view(start, size_t(end - start));
            // Refused as the writer refuses it: read, it could never be written back.
            if (read.find('\0') != std::string_view::npos)
                return fail(u"property list strings cannot contain NUL characters"_s);
            return read;
        }
    }

    // Keys repeat in every dictionary of a kind: one shared copy saves memory and time.
    // Dictionaries of a kind follow one another at a depth with their keys in one order, so
    // the key in the same place of the last dictionary there is the first one tried.
    QString key(std::string_view bytes)
    {
        // Needs an open container, whose entry in m_trails document() made when it pushed the
        // frame.
        std::vector<TrailKey> &trail = m_trails[m_stack.size() - 1];
        const size_t place = m_stack.back().keys++;
        if (place < trail.size() && trail[place].bytes == bytes)
            return trail[place].key;
        // A key that differs from the remembered one replaces it. If the last dictionary began
        // with "id" and "name" and this one begins with "name", place 0 now holds "name", and the
        // next dictionary like this one matches at once.
        const QString key = internedKey(bytes);
        if (place < MaxTrail) {
            if (trail.size() <= place)
                trail.resize(place + 1);
            trail[place].bytes.assign(bytes);
            trail[place].key = key;
        }
        return key;
    }

    QString internedKey(std::string_view bytes)
    {
        // The probe borrows the bytes and avoids an allocation for each lookup. It must not be
        // stored, because the input or m_text behind it may go away; the insertion below makes a
        // real copy.
        const QByteArray probe = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        const auto found = m_keys.constFind(probe);
        if (found != m_keys.cend())
            return found.value();
        QString key = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // The cap bounds the memory that a list of ever-changing keys can take. Keys beyond it are
        // still read, each with its own string.
        if (m_keys.size() < 4096)
            m_keys.insert(QByteArray(bytes.data(), qsizetype(bytes.size())), key);
        return key;
    }

    std::optional<QVariant> integer(std::string_view text)
    {
        text = trimmed(text);
        bool negative = false;
        // The sign is taken off by hand since from_chars accepts none for an unsigned type; it may
        // stand before a hexadecimal number too, so "-0x1F" gives -31.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        quint64 magnitude = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // On overflow from_chars still moves past all the digits, so trailing junk is refused for
        // numbers of any length, and a bare "0x" fails because the parse stops at the x.
        if (text.empty() || end != text.data() + text.size() || ec == std::errc::invalid_argument)
            return fail(u"not an integer"_s);
        // Beyond 64 bits the value saturates, as files written by other tools have always
        // been read.
        if (ec == std::errc::result_out_of_range)
            magnitude = std::numeric_limits<quint64>::max();
        if (negative) {
            // A magnitude of 2^63 or more gives the minimum directly, as qint64 cannot hold it to
            // be negated. For exactly 2^63 that is the true value; anything beyond saturates.
            if (magnitude > quint64(std::numeric_limits<qint64>::max()))
                return QVariant(std::numeric_limits<qint64>::min());
            return QVariant(-qint64(magnitude));
        }
        // Only values above the signed maximum come out as quint64, so callers that look at the
        // type must expect both, as containerValue() does.
        if (magnitude > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(magnitude);
        return QVariant(qint64(magnitude));
    }

    std::optional<QVariant> real(std::string_view text)
    {
        text = trimmed(text);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Out of range still gives the nearest value (infinity or zero) as other readers do.
        if (text.empty() || end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
            return fail(u"not a real number"_s);
        if (ec == std::errc::result_out_of_range) {
            // Subnormals and overflows: the C library rounds them as other readers do.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
            // strtod_l needs a terminated string, which the view is not, hence the copy. The fixed
            // "C" locale keeps '.' the decimal point whatever locale the process uses.
            value = strtod_l(std::string(text).c_str(), nullptr, c);
        }
        return QVariant(value);
    }

    // "2009-03-01T14:05:00Z", with the time, minutes or seconds left out as some writers
    // do, and an optional fraction of a second.
    std::optional<QVariant> date(std::string_view text)
    {
        text = trimmed(text);
        size_t at = 0;
        // Reads exactly the given number of digits and moves on only if all are there.
        const auto number = [&](size_t digits, qint64 &value) {
            if (text.size() - at < digits)
                return false;
            value = 0;
            for (size_t i = 0; i < digits; ++i) {
                const char c = text[at + i];
                if (c < '0' || c > '9')
                    return false;
                value = value * 10 + (c - '0');
            }
            at += digits;
            return true;
        };
        const auto separator = [&](char c) {
            if (at < text.size() && text[at] == c) {
                ++at;
                return true;
            }
            return false;
        };
        // A leading minus marks a negative year. The digits after it are still counted on their
        // own, so at least four are needed.
        const bool bc = separator('-');
        size_t yearDigits = 0;
        while (at + yearDigits < text.size() && text[at + yearDigits] >= '0' && text[at + yearDigits] <= '9' && yearDigits < 10)
            ++yearDigits;
        qint64 year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
        if (yearDigits < 4 || !number(yearDigits, year))
            return fail(u"not a date"_s);
        if (bc)
            year = -year;
        // Each separator opens the next part, and a missing one leaves the remaining parts at
        // their defaults: "2009-03Z" is 2009-03-01 at midnight. A separator without its two digits
        // fails.
        if (separator('-')
            && (!number(2, month)
                || (separator('-')
                    && (!number(2, day)
                        || (separator('T') && (!number(2, hour) || (separator(':') && (!number(2, minute) || (separator(':') && !number(2, second))))))))))
            return fail(u"not a date"_s);
        if (separator('.')) {
            // Hundreds, tens and ones of milliseconds; after three digits the scale is 0, so
            // further ones are accepted but cut off. ".25" gives 250 and ".1239" gives 123.
            qint64 scale = 100;
            size_t digits = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                msec += (text[at] - '0') * scale;
                scale /= 10;
                ++at;
                ++digits;
            }
            if (digits == 0)
                return fail(u"not a date"_s);
        }
        if (!separator('Z') || at != text.size())
            return fail(u"not a date"_s);
        static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The month is checked first because it indexes the table. The table allows 29 days in
        // February, and the last test on the day takes that back outside leap years. A leap
        // second, written as 60, is refused.
        if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59)
            return fail(u"not a date"_s);
        // Ten year digits fit in seconds but not in milliseconds: refuse before scaling.
        const qint64 seconds = daysFromCivil(year, int(month), int(day)) * 86400 + hour * 3600 + minute * 60 + second;
        if (seconds > MaxDateMSecs / 1000 || seconds < -MaxDateMSecs / 1000)
            return fail(u"a date out of range"_s);
        // The fraction counts forward for dates before 1970 as well: 1969-12-31T23:59:59.5Z is -1
        // * 1000 + 500 = -500.
        if (auto when = dateFromMSecs(seconds * 1000 + msec))
            return QVariant(*when);
        return fail(u"a date out of range"_s);
    }

    std::optional<QVariant> data(std::string_view text)
    {
        QByteArray bytes;
        // Four digits make three bytes; the extra three cover a last incomplete group, so the
        // array does not grow while it is filled.
        bytes.reserve(qsizetype(text.size() / 4 * 3 + 3));
        quint32 bits = 0;
        int count = 0;
        int padding = 0;
        for (const char c : text) {
            if (isSpace(c))
                continue;
            if (c == '=') {
                ++padding;
                continue;
            }
            const int value = base64Value(c);
            // Once padding has begun only blanks and more padding may follow.
            if (value < 0 || padding)
                return fail(u"invalid base64 data"_s);
            bits = (bits << 6) | quint32(value);
            // A full group holds 24 bits, written from the top byte down: "TWFu" gives "Man".
            if (++count == 4) {
                bytes.append(char(bits >> 16));
                bytes.append(char(bits >> 8));
                bytes.append(char(bits));
                bits = 0;
                count = 0;
            }
        }
        // One leftover digit carries 6 bits, too few for a byte. Two or three are fine even
        // without padding.
        if (count == 1 || padding > 2)
            return fail(u"invalid base64 data"_s);
        // Two digits hold 12 bits, of which the low 4 are filler: "TQ==" is 1232, and 1232 >> 4 is
        // 77, 'M'. Three hold 18 bits with 2 of filler, which gives two bytes.
        if (count == 2) {
            bytes.append(char(bits >> 4));
        } else if (count == 3) {
            bytes.append(char(bits >> 10));
            bytes.append(char(bits >> 2));
        }
        return QVariant(bytes);
    }

    // An empty element is read like one with empty text: <string/> and <data/> give empty values,
    // while <integer/>, <real/> and <date/> fail in their converters. A boolean may also be
    // written <true></true>, with blanks at most inside.
    std::optional<QVariant> leaf(Kind kind, bool empty)
    {
        if (kind == Kind::True || kind == Kind::False) {
            if (!empty) {
                const auto inner = text(kind);
                if (!inner)
                    return std::nullopt;
                if (!trimmed(*inner).empty())
                    return fail(u"text inside a boolean"_s);
            }
            return QVariant(kind == Kind::True);
        }
        std::string_view inner;
        if (!empty) {
            const auto read = text(kind);
            if (!read)
                return std::nullopt;
            inner = *read;
        }
        switch (kind) {
        case Kind::String:
            return QVariant(QString::fromUtf8(inner.data(), qsizetype(inner.size())));
        case Kind::Integer:
            return integer(inner);
        case Kind::Real:
            return real(inner);
        case Kind::Date:
            return date(inner);
        case Kind::Data:
            return data(inner);
        default:
            break;
        }
        return fail(u"an unexpected element"_s);
    }

    // A dictionary of one CF$UID integer is how XML spells a keyed-archive reference.
    static QVariant containerValue(Frame &frame)
    {
        if (!frame.dict)
            return QVariant(std::move(frame.list));
        if (frame.map.size() == 1 && frame.map.begin()->first == u"CF$UID"_s) {
            const QVariant &uid = frame.map.begin()->second;
            // A negative number cannot be a reference, so such a dictionary stays an ordinary one.
            if (uid.typeId() == QMetaType::LongLong && uid.toLongLong() >= 0)
                return QVariant::fromValue(PlistUid{quint64(uid.toLongLong())});
            if (uid.typeId() == QMetaType::ULongLong)
                return QVariant::fromValue(PlistUid{uid.toULongLong()});
        }
        return QVariant(QVariantMap(std::move(frame.map)));
    }

    // Places a finished value in the open container, or as the result.
    bool place(QVariant &&value)
    {
        // Keys are counted by document() and a container when it is finished, so a dictionary with
        // one integer counts three: key, integer and dictionary.
        if (++m_nodes > m_limits.maxObjects)
            return failed(u"more values than the limit"_s);
        if (m_stack.empty()) {
            if (m_root)
                return failed(u"more than one value at the top"_s);
            m_root = std::move(value);
            return true;
        }
        Frame &top = m_stack.back();
        if (!top.dict) {
            top.list.append(std::move(value));
            return true;
        }
        if (!top.hasKey)
            return failed(u"a dictionary value without a key"_s);
        // A repeated key keeps its last value.
        top.map.insert_or_assign(top.map.cend(), std::move(top.key), std::move(value));
        top.hasKey = false;
        return true;
    }

    std::optional<QVariant> document()
    {
        // A UTF-8 byte order mark is skipped before anything else, as it would otherwise count as
        // text outside a value.
        if (startsWith("\xef\xbb\xbf"))
            m_p += 3;
        if (!skipMisc())
            return std::nullopt;
        if (startsWith("<!DOCTYPE")) {
            const char *close = static_cast<const char *>(memchr(m_p, '>', size_t(m_end - m_p)));
            const char *subset = static_cast<const char *>(memchr(m_p, '[', size_t(m_end - m_p)));
            if (!close)
                return fail(u"unterminated DOCTYPE"_s);
            // A '[' before the first '>' opens an internal subset, where entities could be
            // declared.
            if (subset && subset < close)
                return fail(u"declarations in the DOCTYPE"_s);
            m_p = close + 1;
        }
        bool wrapped = false;
        for (;;) {
            // Reported only between elements, when no view from text() into earlier bytes is in
            // use any more and the values read so far hold their own copies.
            if (m_consumed && m_p - m_reported >= ConsumedStep) {
                m_reported = m_p;
                m_consumed(m_p - m_begin);
            }
            if (!skipMisc())
                return std::nullopt;
            if (m_p == m_end)
                break;
            if (*m_p != '<')
                return fail(m_stack.empty() || m_stack.back().dict ? u"text outside a value"_s : u"text between array items"_s);
            if (startsWith("<!"))
                return fail(u"a declaration inside the property list"_s);
            const auto next = tag();
            if (!next)
                return std::nullopt;
            if (next->kind == Kind::Plist) {
                if (next->closing) {
                    if (!wrapped || !m_stack.empty())
                        return fail(u"a misplaced </plist>"_s);
                    // What follows the list is ignored, as other readers do.
                    wrapped = false;
                    break;
                }
                // The wrapper is optional, but it must come before any value and only once.
                if (wrapped || m_root || !m_stack.empty())
                    return fail(u"a misplaced <plist>"_s);
                if (next->empty)
                    break;
                wrapped = true;
                continue;
            }
            if (next->closing) {
                // The kind is tested as well, since comparing with the frame's flag alone would
                // let </string> close an array.
                if (m_stack.empty() || (next->kind == Kind::Dict) != m_stack.back().dict || (next->kind != Kind::Dict && next->kind != Kind::Array))
                    return fail(u"a closing tag that does not match"_s);
                // The frame leaves the stack before its value is placed, so that place() finds the
                // parent on top.
                Frame done = std::move(m_stack.back());
                m_stack.pop_back();
                if (done.hasKey)
                    return fail(u"a key without a value"_s);
                if (!place(containerValue(done)))
                    return std::nullopt;
                continue;
            }
            if (next->kind == Kind::Key) {
                if (m_stack.empty() || !m_stack.back().dict || m_stack.back().hasKey)
                    return fail(u"a misplaced key"_s);
                std::string_view name;
                if (!next->empty) {
                    const auto read = text(Kind::Key);
                    if (!read)
                        return std::nullopt;
                    name = *read;
                }
                if (++m_nodes > m_limits.maxObjects)
                    return fail(u"more values than the limit"_s);
                m_stack.back().key = key(name);
                m_stack.back().hasKey = true;
                continue;
            }
            if (next->kind == Kind::Dict || next->kind == Kind::Array) {
                const bool dict = next->kind == Kind::Dict;
                if (next->empty) {
                    if (!place(dict ? QVariant(QVariantMap()) : QVariant(QVariantList())))
                        return std::nullopt;
                    continue;
                }
                // Checked before the push, so a limit of 2 allows two open containers and refuses
                // a third. Empty elements such as <array/> are never pushed and do not count.
                if (qsizetype(m_stack.size()) >= m_limits.maxDepth)
                    return fail(u"nested too deeply"_s);
                // place() would also notice this, but only after the whole nested container had
                // been read.
                if (!m_stack.empty() && m_stack.back().dict && !m_stack.back().hasKey)
                    return fail(u"a dictionary value without a key"_s);
                m_stack.push_back(Frame{dict, {}, {}, {}, false, 0});
                // Grows but never shrinks, so the remembered keys outlive their dictionary and
                // serve the next one at that depth. Arrays get an entry too, as the index is the
                // place in the stack.
                if (m_trails.size() < m_stack.size())
                    m_trails.resize(m_stack.size());
                continue;
            }
            auto value = leaf(next->kind, next->empty);
            if (!value || !place(std::move(*value)))
                return std::nullopt;
        }
        if (wrapped)
            return fail(u"the input ends before </plist>"_s);
        if (!m_stack.empty())
            return fail(u"the input ends inside a container"_s);
        if (!m_root)
            return fail(u"no value"_s);
        return std::move(m_root);
    }

    // Input shorter than this brings no report at all.
    static constexpr qsizetype ConsumedStep = 8 * 1024 * 1024;

    const char *m_begin;
    const char *m_reported;
    const std::function<void(qsizetype)> &m_consumed;
    const char *m_p;
    const char *m_end;
    const PropertyListLimits &m_limits;
    std::vector<Frame> m_stack;
    std::optional<QVariant> m_root;
    // Kept between calls of text() so that its memory is reused.
    std::string m_text;
    QHash<QByteArray, QString> m_keys;
    struct TrailKey
    {
        std::string bytes;
        QString key;
    };
    // By depth, the keys of the last dictionary read there, in order.
    std::vector<std::vector<TrailKey>> m_trails;
    // Keys further on in a dictionary go through internedKey() each time, which bounds the memory
    // per depth.
    static constexpr size_t MaxTrail = 256;
    qint64 m_nodes = 0;
    QString m_error;
    const char *m_errorAt = nullptr;
};

} // namespace

namespace PropertyListXml {

std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error, const std::function<void(qsizetype)> &consumed)
{
    return XmlReader(data, limits, consumed).run(error);
}

} // namespace PropertyListXml
