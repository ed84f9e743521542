#pragma once

#include <QString>

#include <memory>
#include <type_traits>

// A new identifier: the 36-character upper-case text of a random universally unique
// identifier, groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by hyphens.
QString generateUniqueId();
// The foundation library's name for the same operation.
inline QString zyrfGenerateUniqueId()
{
    return generateUniqueId();
}

namespace IdentifierLookupDetail {
template<class E>
const auto &element(const E &e)
{
    if constexpr (std::is_pointer_v<E>)
        return *e;
    else if constexpr (requires {
                           e.get();
                           *e;
                       })
        return *e;
    else
        return e;
}
} // namespace IdentifierLookupDetail

// Lookups by identifier walk from index 0 and stop at the first element whose
// uniqueIdentifier() equals the argument exactly. A null text matches nothing; the
// not-found index is -1.
template<class Container>
qsizetype indexOfObjectWithIdentifier(const Container &objects, const QString &identifier)
{
    if (identifier.isNull())
        return -1;
    qsizetype index = 0;
    for (const auto &object : objects) {
        if (IdentifierLookupDetail::element(object).uniqueIdentifier() == identifier)
            return index;
        ++index;
    }
    return -1;
}

// The first element with that identifier, or a default-constructed element (null).
template<class Container>
auto objectWithIdentifier(const Container &objects, const QString &identifier) -> std::remove_cvref_t<decltype(*std::begin(objects))>
{
    const qsizetype index = indexOfObjectWithIdentifier(objects, identifier);
    if (index < 0)
        return {};
    return *std::next(std::begin(objects), index);
}

// The same walk by the elements' own equality with the argument.
template<class Container, class Value>
qsizetype indexOfObjectMatchingIdentifier(const Container &objects, const Value &value)
{
    qsizetype index = 0;
    for (const auto &object : objects) {
        if (object == value)
            return index;
        ++index;
    }
    return -1;
}

template<class Container, class Value>
auto objectMatchingIdentifier(const Container &objects, const Value &value) -> std::remove_cvref_t<decltype(*std::begin(objects))>
{
    const qsizetype index = indexOfObjectMatchingIdentifier(objects, value);
    if (index < 0)
        return {};
    return *std::next(std::begin(objects), index);
}
