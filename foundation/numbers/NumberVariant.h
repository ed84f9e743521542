#pragma once

#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <limits>
#include <optional>

// Whether a variant of this type holds a number as stored values and key-value access
// count them: integers of every width, reals and booleans (which stored files and
// archives keep as numbers).
inline bool isNumberType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

inline bool isNumber(const QVariant &value)
{
    return isNumberType(value.metaType());
}

// value.toDouble(), without the general conversion for the types property lists read:
// loading asks it of nearly every stored value.
inline double numberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return *static_cast<const double *>(value.constData());
    case QMetaType::LongLong:
        return double(*static_cast<const qlonglong *>(value.constData()));
    case QMetaType::ULongLong:
        return double(*static_cast<const qulonglong *>(value.constData()));
    case QMetaType::Bool:
        return *static_cast<const bool *>(value.constData()) ? 1.0 : 0.0;
    default:
        return value.toDouble();
    }
}

// The value of an integer type when an int holds it; booleans and reals are not whole
// numbers here.
inline std::optional<int> wholeNumberValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    default:
        return std::nullopt;
    }
}

// The value as a float when a float holds it: nothing for a finite value beyond a float's
// range, which would turn into an infinity that stored forms refuse on the next load.
inline std::optional<float> floatValue(double value)
{
    if (std::isfinite(value) && std::fabs(value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(value);
}
