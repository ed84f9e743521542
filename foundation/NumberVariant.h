#pragma once

#include <QMetaType>
#include <QVariant>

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
