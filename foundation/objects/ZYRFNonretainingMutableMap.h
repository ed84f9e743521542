#pragma once

#include <QHash>

// A map from copied keys to objects that are not owned. The holder removes an
// object before it goes away; the map does not notice. Enumeration is over the
// keys.
template<typename Key, typename T>
class ZYRFNonretainingMutableMap
{
public:
    ZYRFNonretainingMutableMap() = default;
    explicit ZYRFNonretainingMutableMap(qsizetype capacity) { realDictionary.reserve(capacity); }

    // A null object removes the key.
    void setObject(T *object, const Key &key)
    {
        if (object)
            realDictionary.insert(key, object);
        else
            realDictionary.remove(key);
    }
    // The object under key, or null.
    T *objectForKey(const Key &key) const { return realDictionary.value(key, nullptr); }
    void removeObjectForKey(const Key &key) { realDictionary.remove(key); }

    qsizetype count() const { return realDictionary.size(); }
    QList<Key> keyEnumerator() const { return realDictionary.keys(); }

    typename QHash<Key, T *>::key_iterator begin() const { return realDictionary.keyBegin(); }
    typename QHash<Key, T *>::key_iterator end() const { return realDictionary.keyEnd(); }

private:
    QHash<Key, T *> realDictionary;
};
