#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <type_traits>

// Orderings of sort comparisons (-1, 0 or 1), and the tables of a class's comparisons
// that sort descriptors and scripts name ("projectNameAscending:").
namespace Ordering {

template<typename T>
int compare(const T &left, const T &right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

// Ignoring case; a null text orders as an empty one.
inline int compareTexts(const QString &left, const QString &right)
{
    return compare(QString::compare(left, right, Qt::CaseInsensitive), 0);
}

// Minding case, as a picture name is.
inline int compareTextsMindingCase(const QString &left, const QString &right)
{
    return compare(QString::compare(left, right, Qt::CaseSensitive), 0);
}

// Ignoring case; an absent text orders before any present one.
inline int compareTextsAbsentFirst(const QString &left, const QString &right)
{
    if (left.isNull() != right.isNull())
        return left.isNull() ? -1 : 1;
    return compareTexts(left, right);
}

// An absent date orders before any present one.
inline int compareDates(const QDateTime &left, const QDateTime &right)
{
    if (left.isValid() != right.isValid())
        return left.isValid() ? 1 : -1;
    return compare(left, right);
}

// The natural ordering of two values of one type, for the rows of a table.
inline constexpr auto natural = [](const auto &left, const auto &right) { return compare(left, right); };

// A comparison of the receiver with another object.
template<typename Object>
using Comparison = std::function<int(const Object &receiver, const Object &other)>;

// One side's value: through an accessor, or straight from a stored member (a receiver
// that compares its last computed value rather than computing it again).
template<typename Object, typename Read>
decltype(auto) valueOf(const Object &object, Read read)
{
    if constexpr (std::is_member_function_pointer_v<Read>)
        return (object.*read)();
    else
        return (object.*read);
}

// The named comparisons of a class. Each row names a value and how it orders, and makes
// "<stem>Ascending:" and "<stem>Descending:"; an ascending comparison compares the
// other object's value with the receiver's, so that the largest value comes first.
template<typename Object>
class Table
{
public:
    template<typename Mine, typename Theirs, typename Order>
    Table &add(const QString &stem, Mine mine, Theirs theirs, Order order)
    {
        m_named.insert(stem + u"Ascending:",
                       [=](const Object &receiver, const Object &other) { return order(valueOf(other, theirs), valueOf(receiver, mine)); });
        m_named.insert(stem + u"Descending:",
                       [=](const Object &receiver, const Object &other) { return order(valueOf(receiver, mine), valueOf(other, theirs)); });
        return *this;
    }
    template<typename Read, typename Order>
    Table &add(const QString &stem, Read read, Order order)
    {
        return add(stem, read, read, order);
    }
    // A comparison under its whole name, for the few that follow no row.
    Table &add(const QString &name, Comparison<Object> comparison)
    {
        m_named.insert(name, std::move(comparison));
        return *this;
    }

    // The comparison of that name; empty when the class has none.
    Comparison<Object> named(const QString &name) const { return m_named.value(name); }

private:
    QHash<QString, Comparison<Object>> m_named;
};

} // namespace Ordering
