/*
 * Packs values into one flat byte string and unpacks them again. The writer appends to a body as
 * its methods are called and gathers texts in a separate table; finish() then joins marker, table
 * and body, since the table is complete only at the end yet must be read first. The reader's
 * constructor loads that table, after which its methods walk a cursor through the body and must be
 * called in the order the writer's were. Tagged values, written by value(), describe themselves;
 * everything else depends on that shared order. Both sides keep the first error, so a caller may
 * make many calls and check once.
 */
#include "foundation/plist/PackedValues.h"

#include "foundation/dates/LocalClock.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyListValues.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Magic = QByteArrayLiteral("JPK1");

// A date beyond the stored range is no date a keyed archive reads either.
using PropertyListValues::MaxDateMSecs;

// What a value is, in the byte before it.
enum class Tag : quint8 { Null, False, True, Integer, Unsigned, Real, Text, Bytes, Date, Number, List, Map };

// Stored as a byte by its position, so reordering these changes what existing data means. The sign
// lives here because the mantissa is written unsigned.
enum class DecimalKind : quint8 { Zero, NotANumber, Positive, Negative };

char tagByte(Tag tag)
{
    // The position in the enumeration is the stored byte: Null is 0, Text 6, Map 11. A new tag
    // belongs at the end, or the bytes after it shift.
    return char(tag);
}

quint64 zigzag(qint64 value)
{
    // Folds the sign into the lowest bit so that numbers near zero stay short: 0, -1, 1, -2 become
    // 0, 1, 2, 3. Without it -1 would have all 64 bits set and take ten bytes. The shift is done
    // unsigned because a negative value's high bits are pushed out.
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

qint64 unzigzag(quint64 value)
{
    // The low bit chooses the mask: 3 gives 1 ^ -1, which is -2, and 4 gives 2 ^ 0, which is 2.
    return qint64(value >> 1) ^ -qint64(value & 1);
}

void appendVarint(std::string &out, quint64 value)
{
    // Seven bits go in a byte, so 64 bits need at most ten.
    char buffer[10];
    int n = 0;
    // Lowest bits go first, and a set top bit says another byte follows. 300 becomes 0xAC 0x02:
    // its low seven bits, 0x2C, with the top bit set, then 2.
    while (value >= 0x80) {
        buffer[n++] = char(quint8(value) | 0x80);
        value >>= 7;
    }
    buffer[n++] = char(value);
    out.append(buffer, n);
}

} // namespace

// ---- Writing

PackedWriter::PackedWriter()
{
    m_body.reserve(4096);
}

void PackedWriter::count(quint64 value)
{
    appendVarint(m_body, value);
}

void PackedWriter::integer(qint64 value)
{
    appendVarint(m_body, zigzag(value));
}

void PackedWriter::real(double value)
{
    // Always eight bytes in little-endian order, so the form does not depend on the machine;
    // copying the bits keeps infinities and NaN as they are.
    const quint64 bits = qToLittleEndian(std::bit_cast<quint64>(value));
    m_body.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

void PackedWriter::boolean(bool value)
{
    put(value ? 1 : 0);
}

void PackedWriter::text(const QString &value)
{
    // Must come before the lookup: a null and an empty QString compare equal, so a null one would
    // otherwise share the empty text's number and read back as empty.
    if (value.isNull()) {
        count(0);
        return;
    }
    auto it = m_textNumbers.constFind(value);
    if (it == m_textNumbers.cend()) {
        it = m_textNumbers.insert(value, quint32(m_texts.size()));
        m_texts.push_back(value);
    }
    // Numbers are stored one higher than the table index, since 0 stands for null: the first text
    // in the table is written as 1.
    count(quint64(*it) + 1);
}

void PackedWriter::date(const QDateTime &value)
{
    if (!value.isValid()) {
        boolean(false);
        return;
    }
    boolean(true);
    integer(msecsOf(value));
}

void PackedWriter::decimal(const Decimal &value)
{
    // As a keyed archive holds it: NaN and zero plainly, else its exponent and mantissa.
    const bool special = value.isNaN() || value.isZero();
    // The special cases get a placeholder pair, so an empty optional means only that the number
    // does not fit an archive.
    const auto parts = special ? std::optional(std::pair<int, unsigned __int128>{0, 0}) : KeyedArchiver::archivedDecimal(value);
    if (!parts) {
        fail(u"decimal number %1 is out of range"_s.arg(value.toString()));
        return;
    }
    // A mantissa of zero is written as plain zero too, because the reader refuses a zero mantissa
    // after a sign.
    if (special || parts->second == 0) {
        put(char(value.isNaN() ? DecimalKind::NotANumber : DecimalKind::Zero));
        return;
    }
    put(char(value.isNegative() ? DecimalKind::Negative : DecimalKind::Positive));
    // The mantissa goes as two halves, low first, so a small one spends a single byte on its high
    // half. Mantissa 125 with exponent -1 takes four bytes in all: kind, exponent, low, high.
    integer(parts->first);
    count(quint64(parts->second));
    count(quint64(parts->second >> 64));
}

qint64 PackedWriter::msecsOf(const QDateTime &value)
{
    // A local time's instant comes from the zone's table of offsets wherever its wall clock
    // names one instant: the C library, which Qt asks otherwise, is slow and serves one
    // thread at a time, and a report's answer holds hundreds of thousands of local times.
    if (value.timeSpec() == Qt::LocalTime) {
        LocalClock &clock = LocalClock::ofThisThread();
        // The clock is brought up to date once for each writer, at its first local time, not once
        // for each date.
        if (!m_clockFollowed) {
            clock.update();
            m_clockFollowed = true;
        }
        if (const std::optional<qint64> msecs = clock.instantMSecs(value))
            return *msecs;
    }
    // Comparing two times of one zone and daylight state compares their wall clocks; only
    // a new one is asked for its instant. A report writes each event's dates twice.
    const qint64 wallClock = value.date().toJulianDay() * 86'400'000 + value.time().msecsSinceStartOfDay();
    // Each wall clock has one slot of the 256, and a newcomer simply overwrites what was there.
    // The whole date is compared as well, since different wall clocks can share a slot and the
    // same wall clock in another zone is another instant. An unused slot holds an invalid date and
    // so never matches.
    KnownDate &known = m_knownDates[qHash(wallClock) % m_knownDates.size()];
    if (!known.date.isValid() || known.date != value)
        known = {value, value.toMSecsSinceEpoch()};
    return known.msecs;
}

void PackedWriter::bytes(const QByteArray &value)
{
    count(quint64(value.size()));
    m_body.append(value.constData(), size_t(value.size()));
}

void PackedWriter::value(const QVariant &value)
{
    const int type = value.typeId();
    if (!value.isValid()) {
        put(tagByte(Tag::Null));
    } else if (type == QMetaType::Bool) {
        put(tagByte(value.toBool() ? Tag::True : Tag::False));
    } else if (isNumber(value) && type != QMetaType::Double && type != QMetaType::Float) {
        // Unsigned is used only where a qint64 cannot hold the number: a quint64 of 7 is written
        // as Integer, one of 2^63 as Unsigned. The type is tested too, because a negative signed
        // number also converts to a huge magnitude.
        const bool unsignedType = type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt;
        const quint64 magnitude = value.toULongLong();
        if (unsignedType && magnitude > quint64(std::numeric_limits<qint64>::max())) {
            put(tagByte(Tag::Unsigned));
            count(magnitude);
        } else {
            put(tagByte(Tag::Integer));
            integer(value.toLongLong());
        }
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        put(tagByte(Tag::Real));
        real(value.toDouble());
    } else if (type == QMetaType::QString) {
        put(tagByte(Tag::Text));
        // An archive keeps a null text inside a list or map as the empty one.
        const QString text = value.toString();
        // The text must not be null here: it would be written as number 0, which valueAt() refuses
        // after a Text tag.
        this->text(text.isNull() ? u""_s : text);
    } else if (type == QMetaType::QByteArray) {
        put(tagByte(Tag::Bytes));
        bytes(value.toByteArray());
    } else if (type == QMetaType::QDateTime) {
        const QDateTime when = value.toDateTime();
        // Unlike date(), which writes a flag, an invalid date becomes Null and reads back as an
        // invalid QVariant. It still takes its place in a list, so the count stays right.
        if (!when.isValid()) {
            put(tagByte(Tag::Null));
            return;
        }
        put(tagByte(Tag::Date));
        integer(msecsOf(when));
    } else if (type == qMetaTypeId<Decimal>()) {
        put(tagByte(Tag::Number));
        decimal(value.value<Decimal>());
    } else if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        put(tagByte(Tag::List));
        count(quint64(list.size()));
        for (const QVariant &item : list)
            this->value(item);
    } else if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        // Converting a hash to a map also sorts its keys, the order in which the reader can append
        // them without searching.
        const QVariantMap map = value.toMap();
        put(tagByte(Tag::Map));
        count(quint64(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            text(it.key());
            this->value(it.value());
        }
    } else {
        fail(u"a value of type %1 cannot be packed"_s.arg(QString::fromLatin1(value.typeName())));
    }
}

void PackedWriter::fail(const QString &error)
{
    // Only the first error is kept. Writing may go on after it, even leaving a tag without its
    // content, because finish() then discards the body.
    if (m_error.isEmpty())
        m_error = error;
}

QByteArray PackedWriter::finish(QString *error)
{
    if (hasError()) {
        if (error)
            *error = m_error;
        return {};
    }
    // Layout: marker, number of texts, each text as its UTF-8 byte length and bytes, then the
    // body.
    std::string table(Magic.constData(), size_t(Magic.size()));
    appendVarint(table, m_texts.size());
    for (const QString &text : m_texts) {
        const QByteArray utf8 = text.toUtf8();
        appendVarint(table, quint64(utf8.size()));
        table.append(utf8.constData(), size_t(utf8.size()));
    }
    QByteArray out(qsizetype(table.size() + m_body.size()), Qt::Uninitialized);
    std::memcpy(out.data(), table.data(), table.size());
    std::memcpy(out.data() + table.size(), m_body.data(), m_body.size());
    return out;
}

// ---- Reading

PackedReader::PackedReader(const QByteArray &data)
    : m_data(data)
    , m_at(m_data.constData())
    , m_end(m_data.constData() + m_data.size())
{
    // The cursor points into m_data, which is kept as a member so that the bytes outlive the
    // constructor call.
    if (!m_data.startsWith(Magic)) {
        fail(u"not a packed answer"_s);
        return;
    }
    m_at += Magic.size();
    const quint64 texts = count();
    if (hasError())
        return;
    // count() has checked that each text has at least its length byte left in the input, so this
    // reservation is bounded by the input's size.
    m_texts.reserve(size_t(texts));
    for (quint64 i = 0; i < texts && !hasError(); ++i) {
        // Passing 0 skips the check in count(), so that an overlong text gets the more exact error
        // below.
        const quint64 length = count(0);
        if (hasError())
            return;
        if (length > quint64(m_end - m_at)) {
            fail(u"a text runs past the end"_s);
            return;
        }
        m_texts.push_back(QString::fromUtf8(m_at, qsizetype(length)));
        m_at += length;
    }
}

// A failed reader stands at the end, so that a byte left is a byte to read.
std::optional<quint8> PackedReader::byte()
{
    if (m_at != m_end)
        return quint8(*m_at++);
    if (!hasError())
        fail(u"the answer ends early"_s);
    return std::nullopt;
}

std::optional<quint64> PackedReader::varint()
{
    // Most numbers are below 128: a byte of their own.
    if (m_at != m_end && !(quint8(*m_at) & 0x80))
        return quint8(*m_at++);
    quint64 value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        const std::optional<quint8> next = byte();
        if (!next)
            return std::nullopt;
        // The tenth byte holds the top bit alone.
        if (shift == 63 && *next > 1)
            break;
        value |= quint64(*next & 0x7f) << shift;
        if (!(*next & 0x80))
            return value;
    }
    fail(u"a number is too long"_s);
    return std::nullopt;
}

quint64 PackedReader::count(qsizetype minimumBytes)
{
    const quint64 value = varint().value_or(0);
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 10 bytes
    // left and two bytes an item, 5 passes and 6 fails. The answer after a failure is 0, so loops
    // over it do not run.
    if (minimumBytes > 0 && value > quint64(m_end - m_at) / quint64(minimumBytes))
        fail(u"a count of %1 is more than the answer holds"_s.arg(value));
    return hasError() ? 0 : value;
}

qint64 PackedReader::integer()
{
    return unzigzag(varint().value_or(0));
}

double PackedReader::real()
{
    if (hasError())
        return 0;
    // Compared by distance, before the cursor moves; memcpy is used because the eight bytes may
    // lie at any alignment.
    if (m_end - m_at < qsizetype(sizeof(quint64))) {
        fail(u"the answer ends early"_s);
        return 0;
    }
    quint64 bits;
    std::memcpy(&bits, m_at, sizeof bits);
    m_at += sizeof bits;
    return std::bit_cast<double>(qFromLittleEndian(bits));
}

float PackedReader::single()
{
    const double value = real();
    // Infinities and NaN pass, as a float has them too; only finite numbers that would not fit are
    // refused.
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max())) {
        fail(u"a number is beyond a float's range"_s);
        return 0;
    }
    return float(value);
}

bool PackedReader::boolean()
{
    // A byte other than 0 or 1 is refused rather than taken as true, which helps to show a reader
    // out of step with its writer.
    const std::optional<quint8> value = byte();
    if (value && *value > 1)
        fail(u"a flag is neither true nor false"_s);
    return value.value_or(0) == 1 && !hasError();
}

QString PackedReader::text()
{
    const quint64 number = varint().value_or(0);
    if (hasError() || number == 0)
        return {};
    if (number > m_texts.size()) {
        fail(u"a text number is out of range"_s);
        return {};
    }
    return m_texts[size_t(number - 1)];
}

QDateTime PackedReader::date()
{
    if (!boolean())
        return {};
    const qint64 msecs = integer();
    if (hasError())
        return {};
    if (msecs > MaxDateMSecs || msecs < -MaxDateMSecs) {
        fail(u"a date is out of range"_s);
        return {};
    }
    // Plain UTC needs no allocation a date, as a zone does: a report holds hundreds of
    // thousands of them.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

Decimal PackedReader::decimal()
{
    // An unknown byte matches no case and reaches the failure after the switch. A missing byte
    // becomes Zero here, which is why the error is checked first.
    const auto kind = DecimalKind(byte().value_or(0));
    if (hasError())
        return {};
    switch (kind) {
    case DecimalKind::Zero:
        return {};
    case DecimalKind::NotANumber:
        return Decimal::notANumber();
    case DecimalKind::Positive:
    case DecimalKind::Negative: {
        const qint64 exponent = integer();
        const quint64 low = varint().value_or(0);
        const quint64 high = varint().value_or(0);
        if (hasError())
            return {};
        const unsigned __int128 mantissa = (static_cast<unsigned __int128>(high) << 64) | low;
        // The clamp keeps the conversion to int from wrapping: 2^32 would become 0. The range
        // check below uses the exponent as read, so a clamped one is still refused.
        const Decimal value = Decimal::fromParts(kind == DecimalKind::Negative, low, high, int(std::clamp<qint64>(exponent, -1000, 1000)));
        // Only what a writer can write: an archive's exponent, a nonzero mantissa.
        if (exponent < -128 || exponent > 127 || mantissa == 0 || value.isNaN()) {
            fail(u"a decimal number is malformed"_s);
            return {};
        }
        return value;
    }
    }
    fail(u"a decimal number is malformed"_s);
    return {};
}

QByteArray PackedReader::bytes()
{
    const quint64 length = count();
    if (hasError())
        return {};
    QByteArray value(m_at, qsizetype(length));
    m_at += length;
    return value;
}

QVariant PackedReader::value()
{
    // A failure deep inside may leave partly filled containers on the way up; the whole value is
    // dropped then.
    QVariant value = valueAt(0);
    return hasError() ? QVariant() : value;
}

QVariant PackedReader::valueAt(int depth)
{
    const std::optional<quint8> tag = byte();
    if (!tag)
        return {};
    switch (Tag(*tag)) {
    case Tag::Null:
        return {};
    case Tag::False:
        return false;
    case Tag::True:
        return true;
    case Tag::Integer:
        return integer();
    case Tag::Unsigned: {
        // A number that fits a qint64 is refused here because the writer gives it the Integer tag,
        // so each integer has one accepted tag.
        const quint64 value = varint().value_or(0);
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            fail(u"an unsigned number within the signed range"_s);
        return hasError() ? QVariant() : QVariant(value);
    }
    case Tag::Real:
        return real();
    case Tag::Text: {
        const QString text = this->text();
        if (text.isNull())
            fail(u"a text value without its text"_s);
        return text;
    }
    case Tag::Bytes:
        return bytes();
    case Tag::Date: {
        const qint64 msecs = integer();
        if (msecs > MaxDateMSecs || msecs < -MaxDateMSecs)
            fail(u"a date is out of range"_s);
        if (hasError())
            return {};
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    }
    case Tag::Number:
        return QVariant::fromValue(decimal());
    case Tag::List:
    case Tag::Map:
        break;
    default:
        fail(u"unknown value tag %1"_s.arg(*tag));
        return {};
    }
    // The outermost value is at depth 0, so 64 containers may nest and the next one fails. This
    // bounds the recursion, since each level can cost as little as two bytes of input.
    if (depth >= MaxDepth) {
        fail(u"values nest too deeply"_s);
        return {};
    }
    // Every item takes a byte at least; a map's entry two.
    const bool list = Tag(*tag) == Tag::List;
    // A map's entry needs at least a byte for its key's number and one for its value's tag.
    const quint64 size = count(list ? 1 : 2);
    if (list) {
        QVariantList list;
        list.reserve(qsizetype(size));
        for (quint64 i = 0; i < size && !hasError(); ++i)
            list.append(valueAt(depth + 1));
        return hasError() ? QVariant() : QVariant(list);
    }
    QVariantMap map;
    for (quint64 i = 0; i < size && !hasError(); ++i) {
        // Keys that come out of order still land in their sorted places, and a repeated key keeps
        // its last value.
        const QString key = text();
        if (key.isNull())
            fail(u"a map key without its text"_s);
        // A writer's keys come in order: each goes after the last without a search.
        map.insert(map.cend(), key, valueAt(depth + 1));
    }
    return hasError() ? QVariant() : QVariant(map);
}

void PackedReader::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error;
    // Moving to the end makes later reads find no bytes, so they stop without checking for an
    // error themselves. It also means that an exhausted cursor alone does not prove success, hence
    // the error test in atEnd().
    m_at = m_end;
}
