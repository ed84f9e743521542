#pragma once

#include "foundation/objects/DataManager.h"

#include <QHash>
#include <QList>
#include <QString>

// A class-wide table from identifier to object. It does not own its objects: an object
// enters itself when made and leaves when it goes. Guarded tables take additions only
// while DataManager allows them.
template<class T>
class IdentifierRegistry
{
public:
    enum class Guard { Guarded, Unguarded };

    explicit IdentifierRegistry(Guard guard = Guard::Guarded)
        : m_guard(guard)
    {
    }

    // Enters (or replaces) the object under the identifier; false when additions are
    // closed or the identifier is empty.
    bool add(const QString &identifier, T *object)
    {
        if (identifier.isEmpty() || !object)
            return false;
        if (m_guard == Guard::Guarded && !DataManager::allowAdditionToStaticDictionaries())
            return false;
        m_objects.insert(identifier, object);
        return true;
    }

    // Removes the entry; with an object given, only when the entry is that object, so a
    // copy that never entered cannot remove the original.
    void remove(const QString &identifier, const T *object = nullptr)
    {
        auto it = m_objects.find(identifier);
        if (it != m_objects.end() && (!object || it.value() == object))
            m_objects.erase(it);
    }

    T *find(const QString &identifier) const { return m_objects.value(identifier, nullptr); }
    bool contains(const QString &identifier) const { return m_objects.contains(identifier); }
    qsizetype size() const { return m_objects.size(); }
    QList<T *> objects() const { return m_objects.values(); }
    QList<QString> identifiers() const { return m_objects.keys(); }
    void clear() { m_objects.clear(); }

private:
    QHash<QString, T *> m_objects;
    Guard m_guard;
};
