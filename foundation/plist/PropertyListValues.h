#pragma once

#include "foundation/Error.h"
#include "foundation/plist/PropertyList.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

// What the XML and binary codecs share: the date epoch and range, and the checks a value
// passes before either writer stores it, so that nothing is written the reader refuses.
namespace PropertyListValues {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 EpochOffset = 978307200;
// Milliseconds either side of the Unix epoch that a stored date may lie (about three
// million years), far inside what QDateTime and a double hold exactly.
constexpr qint64 MaxDateMSecs = 100'000'000'000'000'000;

// A UTC date from milliseconds since the Unix epoch, or nothing outside the stored range.
inline std::optional<QDateTime> dateFromMSecs(qint64 msecs)
{
    if (msecs > MaxDateMSecs || msecs < -MaxDateMSecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// A UTC date from seconds since the property-list epoch, to the millisecond.
inline std::optional<QDateTime> dateFromSeconds(double seconds)
{
    const double msecs = std::round((seconds + double(EpochOffset)) * 1000.0);
    if (!std::isfinite(msecs) || std::fabs(msecs) > double(MaxDateMSecs))
        return std::nullopt;
    return dateFromMSecs(qint64(msecs));
}

// False (with the error set) when a container at this depth (the outermost is 1) would be
// nested deeper than the reader accepts by default.
inline bool depthAllowed(int depth, QString *error)
{
    if (depth <= PropertyListLimits().maxDepth)
        return true;
    setErrorText(error, QStringLiteral("value is nested too deeply to be read back as a property list"));
    return false;
}

// The milliseconds a date is stored with, or nothing (with the error set) when it cannot be.
inline std::optional<qint64> storedMSecs(const QDateTime &when, QString *error)
{
    if (!when.isValid()) {
        setErrorText(error, QStringLiteral("an invalid date cannot be stored in a property list"));
        return std::nullopt;
    }
    const qint64 msecs = when.toMSecsSinceEpoch();
    if (msecs > MaxDateMSecs || msecs < -MaxDateMSecs) {
        setErrorText(error, QStringLiteral("a date this far from today cannot be stored in a property list"));
        return std::nullopt;
    }
    return msecs;
}

// How a variant is stored; the writers handle exactly these.
enum class StoredKind { Dictionary, Hash, Array, StringList, String, Data, Bool, Signed, Unsigned, Real, Date, Uid, Unsupported };

inline StoredKind storedKind(const QVariant &value)
{
    const int type = value.typeId();
    if (type == qMetaTypeId<PlistUid>())
        return StoredKind::Uid;
    switch (type) {
    case QMetaType::QVariantMap:
        return StoredKind::Dictionary;
    case QMetaType::QVariantHash:
        return StoredKind::Hash;
    case QMetaType::QVariantList:
        return StoredKind::Array;
    case QMetaType::QStringList:
        return StoredKind::StringList;
    case QMetaType::QString:
        return StoredKind::String;
    case QMetaType::QByteArray:
        return StoredKind::Data;
    case QMetaType::Bool:
        return StoredKind::Bool;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return StoredKind::Signed;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return StoredKind::Unsigned;
    case QMetaType::Float:
    case QMetaType::Double:
        return StoredKind::Real;
    case QMetaType::QDateTime:
        return StoredKind::Date;
    default:
        return StoredKind::Unsupported;
    }
}

// True when the writers write both values as the same bytes: values of the same type that
// are equal, reals to the bit (0 and -0 are written apart). Hashes never are, as their
// order of writing may differ.
inline bool writtenAlike(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (storedKind(a)) {
    case StoredKind::Dictionary: {
        const auto &left = *static_cast<const QVariantMap *>(a.constData());
        const auto &right = *static_cast<const QVariantMap *>(b.constData());
        if (left.size() != right.size())
            return false;
        for (auto l = left.cbegin(), r = right.cbegin(); l != left.cend(); ++l, ++r) {
            if (l.key() != r.key() || !writtenAlike(l.value(), r.value()))
                return false;
        }
        return true;
    }
    case StoredKind::Array: {
        const auto &left = *static_cast<const QVariantList *>(a.constData());
        const auto &right = *static_cast<const QVariantList *>(b.constData());
        return std::equal(left.cbegin(), left.cend(), right.cbegin(), right.cend(), writtenAlike);
    }
    case StoredKind::Real:
        return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    case StoredKind::Hash:
    case StoredKind::Unsupported:
        return false;
    default:
        return a == b;
    }
}

inline QString unsupportedTypeError(const QVariant &value)
{
    return QStringLiteral("a value of type %1 cannot be stored in a property list")
        .arg(value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null"));
}

} // namespace PropertyListValues
