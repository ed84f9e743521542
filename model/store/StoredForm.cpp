/*
 * Checks a stored dictionary against a table of keys and kinds before its values are used.
 * typeError() asks hasKind() about each key that is present and stops at the first misfit, while
 * unknownValues() collects what the table does not name.
 */
#include "model/store/StoredForm.h"

#include "foundation/numbers/NumberVariant.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace StoredForm {

bool hasKind(const QVariant &value, Kind kind)
{
    switch (kind) {
    case Kind::String:
        return value.typeId() == QMetaType::QString;
    case Kind::Number:
        return isNumber(value);
    case Kind::Date:
        return value.typeId() == QMetaType::QDateTime;
    case Kind::Data:
        return value.typeId() == QMetaType::QByteArray;
    case Kind::Array:
        return value.typeId() == QMetaType::QVariantList;
    case Kind::Dictionary:
        return value.typeId() == QMetaType::QVariantMap;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

QString typeError(const QVariantMap &values, std::initializer_list<KeyKind> table)
{
    return typeError(values, std::span<const KeyKind>(table.begin(), table.size()));
}

QString typeError(const QVariantMap &values, std::span<const KeyKind> table)
{
    // Goes in table order, so with several misfits the earliest table entry is the one named.
    for (const KeyKind &entry : table) {
        const auto it = values.constFind(entry.key);
        if (it != values.cend() && !hasKind(*it, entry.kind))
            return entry.key + u" has the wrong type "_s + QString::fromLatin1(it->typeName());
    }
    return {};
}

QVariantMap unknownValues(const QVariantMap &values, std::span<const KeyKind> table)
{
    QVariantMap unknown;
    // The walk is in ascending key order, so the hint at the end is right for each insertion.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (std::none_of(table.begin(), table.end(), [&it](const KeyKind &known) { return known.key == it.key(); }))
            unknown.insert(unknown.cend(), it.key(), it.value());
    }
    return unknown;
}

} // namespace StoredForm
