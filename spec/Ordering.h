#pragma once

#include <QDateTime>
#include <QString>

// The orderings of the copies' sort comparisons: -1, 0 or 1.
namespace Ordering {

template<typename T>
int compare(const T &left, const T &right)
{
    return left < right ? -1 : (right < left ? 1 : 0);
}

// Ignoring case; an absent text orders before any present one.
inline int compareTexts(const QString &left, const QString &right)
{
    if (left.isNull() != right.isNull())
        return left.isNull() ? -1 : 1;
    return compare(QString::compare(left, right, Qt::CaseInsensitive), 0);
}

// An absent date orders before any present one.
inline int compareDates(const QDateTime &left, const QDateTime &right)
{
    if (left.isValid() != right.isValid())
        return left.isValid() ? 1 : -1;
    return compare(left, right);
}

} // namespace Ordering
