#pragma once

#include <QList>

// Walks a snapshot of the objects of a non-retaining collection.
template<typename T>
class ZYRFNonretainingMutableCollectionEnumerator
{
public:
    explicit ZYRFNonretainingMutableCollectionEnumerator(QList<T *> objects)
        : internalEnumerator(std::move(objects))
    {
    }

    // The next object, or null at the end.
    T *nextObject() { return m_next < internalEnumerator.size() ? internalEnumerator.at(m_next++) : nullptr; }

    // The objects not enumerated yet; the enumerator is at its end afterwards.
    QList<T *> allObjects()
    {
        QList<T *> rest = internalEnumerator.mid(m_next);
        m_next = internalEnumerator.size();
        return rest;
    }

private:
    QList<T *> internalEnumerator;
    qsizetype m_next = 0;
};
