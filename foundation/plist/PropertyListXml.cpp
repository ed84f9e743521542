/*
 * Turns QVariant values, or calls made one item at a time, into the UTF-8 text of an XML property
 * list. Writer's methods pass to XmlOutput, which tracks the open containers and puts tags,
 * indentation and escaped text into Output's growing buffer; write() takes the same path for one
 * whole value. The constructor writes the header, then come the root value and its items, and
 * finish() adds the trailer and hands the bytes over. The first refused item sticks, so later
 * items are refused too and finish() answers nothing. Stretches are only noted, by position and
 * length, and are not in those bytes.
 */
#include "foundation/plist/PropertyListXml.h"

#include "foundation/plist/PropertyListValues.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace Qt::StringLiterals;
using namespace PropertyListValues;

namespace {

// Date of a count of days since 1970-01-01, proleptic Gregorian (the reader holds the inverse).
void civilFromDays(qint64 z, qint64 &y, int &m, int &d)
{
    // Counts from 0000-03-01 instead, so that a leap day ends its year and month lengths follow
    // one formula. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day 306 of that year,
    // month 10 from March, which gives 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so a negative z is first lowered by 146096 to round down: -1
    // falls in era -1, and doe stays within 0 to 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// A byte buffer that grows geometrically and appends without QByteArray's per-call checks.
class Output
{
public:
    // Room for n more bytes; commit() the bytes written there.
    char *space(qsizetype n)
    {
        // m_bytes.size() is the room and m_size the part in use. Growing may move the buffer, so a
        // pointer from here holds only until the next call that makes room.
        if (m_size + n > m_bytes.size())
            m_bytes.resize(std::max<qsizetype>(m_bytes.size() * 2, m_size + n + 4096));
        return m_bytes.data() + m_size;
    }
    void commit(char *end) { m_size = end - m_bytes.data(); }
    void reserve(qsizetype n)
    {
        if (n > m_bytes.size())
            m_bytes.resize(n);
    }

    Output &append(const char *bytes, qsizetype n)
    {
        memcpy(space(n), bytes, size_t(n));
        m_size += n;
        return *this;
    }
    Output &append(std::string_view text) { return append(text.data(), qsizetype(text.size())); }
    Output &append(char c)
    {
        *space(1) = c;
        ++m_size;
        return *this;
    }

    Output &fill(char c, qsizetype n)
    {
        memset(space(n), c, size_t(n));
        m_size += n;
        return *this;
    }

    qsizetype size() const { return m_size; }

    QByteArray take()
    {
        m_bytes.truncate(m_size);
        m_size = 0;
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_size = 0;
};

// The writer's state: the output and the containers open around what comes next.
class XmlOutput
{
public:
    explicit XmlOutput(QString *error)
        : m_error(error)
    {
    }

    void refuseLoneSurrogates() { m_refuseLoneSurrogates = true; }

    bool fail(const QString &text)
    {
        setErrorText(m_error, text);
        return false;
    }

    void indent(int depth)
    {
        for (int i = 0; i < depth; ++i)
            m_out.append('\t');
    }

    // The text as UTF-8 with the markup characters escaped. A carriage return goes as a
    // reference so that XML readers, which turn line ends into \n, keep it.
    bool escaped(const QString &text)
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *end = p + text.size();
        // At most five bytes a UTF-16 unit: "&amp;", or three of UTF-8.
        char *out = m_out.space(text.size() * 5);
        while (p < end) {
            const char16_t c = *p++;
            if (c < 0x80) {
                switch (c) {
                case 0:
                    return fail(u"property list strings cannot contain NUL characters"_s);
                case '&':
                    out = std::copy_n("&amp;", 5, out);
                    break;
                case '<':
                    out = std::copy_n("&lt;", 4, out);
                    break;
                case '>':
                    out = std::copy_n("&gt;", 4, out);
                    break;
                case '\r':
                    out = std::copy_n("&#13;", 5, out);
                    break;
                default:
                    *out++ = char(c);
                }
                continue;
            }
            char32_t code = c;
            // A pair makes one code point: D83D DE00 becomes U+1F600 and goes out as F0 9F 98 80.
            // Testing p < end keeps a high half at the very end of the text from reading past it.
            if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
                code = QChar::surrogateToUcs4(c, *p++);
            else if (QChar::isSurrogate(c) && m_refuseLoneSurrogates)
                return fail(u"property list strings cannot contain a lone half of a UTF-16 surrogate pair"_s);
            else if (QChar::isSurrogate(c))
                code = 0xfffd;
            if (code < 0x800) {
                *out++ = char(0xc0 | (code >> 6));
            } else if (code < 0x10000) {
                *out++ = char(0xe0 | (code >> 12));
                *out++ = char(0x80 | ((code >> 6) & 0x3f));
            } else {
                *out++ = char(0xf0 | (code >> 18));
                *out++ = char(0x80 | ((code >> 12) & 0x3f));
                *out++ = char(0x80 | ((code >> 6) & 0x3f));
            }
            *out++ = char(0x80 | (code & 0x3f));
        }
        // Only now do the bytes count; a refusal above leaves the buffer's size as it was, though
        // leafText() has already written the opening tag.
        m_out.commit(out);
        return true;
    }

    bool leafText(int depth, const char *open, const char *close, const QString &text)
    {
        indent(depth);
        m_out.append(open);
        if (!escaped(text))
            return false;
        m_out.append(close);
        return true;
    }

    void number(int depth, const char *open, const char *close, std::string_view digits)
    {
        indent(depth);
        m_out.append(open);
        m_out.append(digits);
        m_out.append(close);
    }

    template<typename T>
    void integer(int depth, T value)
    {
        // Twenty characters is the most a 64-bit integer takes, as in -9223372036854775808, so
        // to_chars cannot run out of room and its error code is not looked at.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        number(depth, "<integer>", "</integer>\n", std::string_view(digits, size_t(result.ptr - digits)));
    }

    void real(int depth, double value)
    {
        // The shortest text that reads back as the same double.
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        number(depth, "<real>", "</real>\n", std::string_view(digits, size_t(result.ptr - digits)));
    }

    bool date(int depth, const QDateTime &when)
    {
        // storedMSecs() sets the error for an invalid or too distant date, and its range keeps the
        // year to seven digits, so the text fits its 48 bytes.
        const auto msecs = storedMSecs(when, m_error);
        if (!msecs)
            return false;
        // Whole seconds, as XML lists store them.
        const qint64 seconds = *msecs >= 0 ? *msecs / 1000 : -((-*msecs + 999) / 1000);
        // Seconds and days both round down, which keeps the time of day positive before 1970: -1
        // ms is second -1, day -1 and rest 86399, written 1969-12-31T23:59:59Z.
        const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
        const qint64 rest = seconds - days * 86400;
        qint64 year = 0;
        int month = 0;
        int day = 0;
        civilFromDays(days, year, month, day);
        char text[48];
        const int n = std::snprintf(text, sizeof text, "%s%04lld-%02d-%02dT%02d:%02d:%02dZ", year < 0 ? "-" : "",
                                    static_cast<long long>(year < 0 ? -year : year), month, day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
        number(depth, "<date>", "</date>\n", std::string_view(text, size_t(n)));
        return true;
    }

    // <name>, each item, </name>; or <name/> when there are none.
    template<typename Range, typename Item>
    bool container(const Range &range, int depth, std::string_view name, Item item)
    {
        // depth counts the containers around this one, so this one lies at depth + 1. Empty
        // containers are held to the limit too, and nothing of the container is written when it is
        // exceeded.
        if (!depthAllowed(depth + 1, m_error))
            return false;
        indent(depth);
        m_out.append('<').append(name);
        if (range.isEmpty()) {
            m_out.append("/>\n");
            return true;
        }
        m_out.append(">\n");
        for (auto it = range.cbegin(); it != range.cend(); ++it) {
            if (!item(it))
                return false;
        }
        indent(depth);
        m_out.append("</").append(name).append(">\n");
        return true;
    }

    template<typename Map>
    bool dictionary(const Map &map, int depth)
    {
        // A key and its value are both one level in. A map comes out in key order, a hash in
        // whatever order it iterates.
        return container(map, depth, "dict", [&](auto it) { return leafText(depth + 1, "<key>", "</key>\n", it.key()) && add(it.value(), depth + 1); });
    }

    template<typename List>
    bool array(const List &list, int depth)
    {
        return container(list, depth, "array", [&](auto it) { return add(QVariant(*it), depth + 1); });
    }

    // Writes the value at the given depth (the number of containers around it).
    bool add(const QVariant &value, int depth)
    {
        // storedKind() matches the exact type id, so the pointer casts below read the held object
        // in place, without a conversion.
        switch (storedKind(value)) {
        case StoredKind::Uid:
            indent(depth);
            m_out.append("<dict>\n");
            indent(depth + 1);
            m_out.append("<key>CF$UID</key>\n");
            integer(depth + 1, value.value<PlistUid>().value);
            indent(depth);
            m_out.append("</dict>\n");
            // A UID takes up a container level of its own. The check may come after the writing
            // because a false answer makes the writer fail, and finish() then gives no bytes.
            return depthAllowed(depth + 1, m_error);
        case StoredKind::Dictionary:
            return dictionary(*static_cast<const QVariantMap *>(value.constData()), depth);
        case StoredKind::Hash:
            return dictionary(*static_cast<const QVariantHash *>(value.constData()), depth);
        case StoredKind::Array:
            return array(*static_cast<const QVariantList *>(value.constData()), depth);
        case StoredKind::StringList:
            return array(*static_cast<const QStringList *>(value.constData()), depth);
        case StoredKind::String:
            return leafText(depth, "<string>", "</string>\n", *static_cast<const QString *>(value.constData()));
        case StoredKind::Data: {
            const QByteArray base64 = static_cast<const QByteArray *>(value.constData())->toBase64();
            indent(depth);
            m_out.append("<data>").append(base64.constData(), base64.size()).append("</data>\n");
            return true;
        }
        case StoredKind::Bool:
            indent(depth);
            m_out.append(value.toBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case StoredKind::Signed:
            integer(depth, value.toLongLong());
            return true;
        case StoredKind::Unsigned:
            integer(depth, value.toULongLong());
            return true;
        case StoredKind::Real:
            real(depth, value.toDouble());
            return true;
        case StoredKind::Date:
            return date(depth, *static_cast<const QDateTime *>(value.constData()));
        default:
            break;
        }
        return fail(unsupportedTypeError(value));
    }

    // Ends the opening tag of the innermost open container before its first item.
    void openItem()
    {
        // begin() leaves the opening tag unfinished so that end() can turn it into the short empty
        // form. Whatever goes inside has to call this first, or its bytes would land inside the
        // tag.
        if (!m_open.empty() && m_open.back().empty) {
            m_open.back().empty = false;
            m_out.append(">\n");
        }
    }

    bool begin(std::string_view name)
    {
        if (m_failed)
            return false;
        const int depth = int(m_open.size());
        if (!depthAllowed(depth + 1, m_error))
            return failed();
        openItem();
        indent(depth);
        m_out.append('<').append(name);
        // The name is a view, not a copy, so its text has to outlive the container; the callers
        // here pass string literals.
        m_open.push_back({name, true});
        return true;
    }

    bool end(std::string_view name)
    {
        if (m_failed)
            return false;
        // Ends have to mirror begins: endArray() is refused while a dictionary is innermost, and
        // either end when nothing is open.
        if (m_open.empty() || m_open.back().name != name) {
            fail(u"a property-list container was closed that is not open"_s);
            return failed();
        }
        const Open closing = m_open.back();
        m_open.pop_back();
        if (closing.empty) {
            m_out.append("/>\n");
        } else {
            indent(int(m_open.size()));
            m_out.append("</").append(name).append(">\n");
        }
        return true;
    }

    bool item(const QVariant &value)
    {
        if (m_failed)
            return false;
        openItem();
        // failed() returns false, so this both passes the refusal on and makes it stick.
        return add(value, int(m_open.size())) || failed();
    }

    // One item that the callable writes at the depth it is given.
    template<typename Write>
    bool leafItem(Write write)
    {
        if (m_failed)
            return false;
        openItem();
        if constexpr (std::is_void_v<decltype(write(0))>) {
            write(int(m_open.size()));
            return true;
        } else {
            return write(int(m_open.size())) || failed();
        }
    }

    bool keyItem(const QString &key)
    {
        if (m_failed)
            return false;
        // Only the surrounding container is checked; giving each key one value, and no value
        // without a key, is up to the caller.
        if (m_open.empty() || m_open.back().name != "dict") {
            fail(u"a property-list key was written outside a dictionary"_s);
            return failed();
        }
        openItem();
        return leafText(int(m_open.size()), "<key>", "</key>\n", key) || failed();
    }

    void bytes(QByteArrayView bytes)
    {
        if (m_failed)
            return;
        openItem();
        m_out.append(bytes.data(), bytes.size());
    }

    qsizetype size() const { return m_out.size(); }
    void reserve(qsizetype n) { m_out.reserve(n); }
    void append(std::string_view text) { m_out.append(text); }
    void fill(qsizetype n) { m_out.fill(' ', n); }
    int depth() const { return int(m_open.size()); }
    bool hasFailed() const { return m_failed; }
    bool closed() const { return m_open.empty(); }
    QByteArray take() { return m_out.take(); }

private:
    struct Open
    {
        std::string_view name;
        bool empty;
    };

    bool failed()
    {
        m_failed = true;
        return false;
    }

    // Not owned, and written to as late as finish(), so the string has to outlive the writer's
    // use.
    QString *m_error;
    Output m_out;
    std::vector<Open> m_open;
    bool m_failed = false;
    bool m_refuseLoneSurrogates = false;
};

constexpr std::string_view XmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
constexpr std::string_view XmlTrailer = "</plist>\n";

} // namespace

namespace PropertyListXml {

QByteArray write(const QVariant &value, QString *error)
{
    Writer writer(error);
    // The result can be ignored, since finish() gives nothing after a failure and the answer is
    // then an empty array.
    writer.value(value);
    return writer.finish().value_or(QByteArray());
}

struct Writer::Private : XmlOutput
{
    using XmlOutput::XmlOutput;

    // Each holds a position in the writer's own output, then an offset and length in a source the
    // writer never reads.
    std::vector<Stretch> stretches;
    qsizetype stretched = 0;
};

Writer::Writer(QString *error)
    : d(std::make_unique<Private>(error))
{
    d->bytes(QByteArrayView(XmlHeader.data(), qsizetype(XmlHeader.size())));
}

Writer::~Writer() = default;

void Writer::refuseLoneSurrogates()
{
    d->refuseLoneSurrogates();
}

bool Writer::beginDictionary()
{
    return d->begin("dict");
}

bool Writer::endDictionary()
{
    return d->end("dict");
}

bool Writer::beginArray()
{
    return d->begin("array");
}

bool Writer::endArray()
{
    return d->end("array");
}

bool Writer::key(const QString &key)
{
    return d->keyItem(key);
}

bool Writer::value(const QVariant &value)
{
    return d->item(value);
}

bool Writer::string(const QString &text)
{
    return d->leafItem([&](int depth) { return d->leafText(depth, "<string>", "</string>\n", text); });
}

bool Writer::integer(qint64 value)
{
    return d->leafItem([&](int depth) { d->integer(depth, value); });
}

bool Writer::real(double value)
{
    return d->leafItem([&](int depth) { d->real(depth, value); });
}

bool Writer::boolean(bool value)
{
    return d->leafItem([&](int depth) {
        d->indent(depth);
        d->append(value ? "<true/>\n" : "<false/>\n");
    });
}

bool Writer::date(const QDateTime &when)
{
    return d->leafItem([&](int depth) { return d->date(depth, when); });
}

void Writer::appendStretch(qsizetype offset, qsizetype length)
{
    if (d->hasFailed() || length <= 0)
        return;
    // Comes before the position is taken, as finishing the opening tag adds two bytes.
    d->openItem();
    const qsizetype at = d->size();
    std::vector<Stretch> &stretches = d->stretches;
    // A stretch that carries on from the last one, with nothing written between, extends it:
    // offset 100 length 20 and then offset 120 length 5 become offset 100 length 25.
    if (!stretches.empty() && stretches.back().at == at && stretches.back().offset + stretches.back().length == offset)
        stretches.back().length += length;
    else
        stretches.push_back({at, offset, length});
    d->stretched += length;
}

void Writer::pad(qsizetype bytes)
{
    if (d->hasFailed() || bytes <= 0)
        return;
    // The spaces count as content, so a container holding nothing else still gets a separate
    // closing tag.
    d->openItem();
    d->fill(bytes);
}

qsizetype Writer::size() const
{
    // The position in the full text with the stretches in place; the end of a still unfinished
    // opening tag is not counted.
    return d->size() + d->stretched;
}

void Writer::reserve(qsizetype bytes)
{
    d->reserve(bytes);
}

qsizetype Writer::itemStart()
{
    // Finishes the opening tag first, so that the answer is where the next item's indentation
    // begins and not two bytes short. After this the container no longer closes in the short form.
    d->openItem();
    return size();
}

int Writer::depth() const
{
    return d->depth();
}

std::optional<QByteArray> Writer::finish()
{
    if (d->hasFailed())
        return std::nullopt;
    if (!d->closed()) {
        d->fail(u"a property-list container was left open"_s);
        return std::nullopt;
    }
    d->bytes(QByteArrayView(XmlTrailer.data(), qsizetype(XmlTrailer.size())));
    // Moves the buffer out, so the list can be had only once.
    return d->take();
}

const std::vector<Writer::Stretch> &Writer::stretches() const
{
    // Positions count from the first byte of finish()'s result, header included, and leave out the
    // stretches before them.
    return d->stretches;
}

} // namespace PropertyListXml
