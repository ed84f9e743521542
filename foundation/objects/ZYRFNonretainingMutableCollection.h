#pragma once

#include "foundation/objects/ZYRFNonretainingMutableCollectionEnumerator.h"

#include <QSet>

// A set of objects held by identity and not owned. The holder removes an
// object before it goes away; the collection does not notice.
template<typename T>
class ZYRFNonretainingMutableCollection
{
public:
    using const_iterator = typename QSet<T *>::const_iterator;

    ZYRFNonretainingMutableCollection() = default;
    explicit ZYRFNonretainingMutableCollection(qsizetype capacity) { realSet.reserve(capacity); }

    void addObject(T *object)
    {
        if (object)
            realSet.insert(object);
    }
    void removeObject(T *object) { realSet.remove(object); }
    // The object itself when held, else null.
    T *member(T *object) const { return realSet.contains(object) ? object : nullptr; }

    qsizetype count() const { return realSet.size(); }
    ZYRFNonretainingMutableCollectionEnumerator<T> objectEnumerator() const { return ZYRFNonretainingMutableCollectionEnumerator<T>(realSet.values()); }

    const_iterator begin() const { return realSet.cbegin(); }
    const_iterator end() const { return realSet.cend(); }

private:
    QSet<T *> realSet;
};
