/*
 * Checks the two holders that keep plain pointers without owning what they point to: a collection
 * that finds its members by address, and a map from copied keys to such pointers. The tests fill
 * the holders with Items living on the stack or in a shared_ptr, then look them up, walk through
 * them and remove them. Results gathered by iteration are compared as a set or sorted, so no
 * iteration order is assumed.
 */
#include "foundation/objects/ZYRFNonretainingMutableCollection.h"
#include "foundation/objects/ZYRFNonretainingMutableMap.h"

#include <QSet>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Equal by value, so that identity and value equality differ.
struct Item
{
    QString name;
    // Compares the names, so two Items at different addresses can be equal.
    bool operator==(const Item &) const = default;
};

} // namespace

class TestNonretainingCollections : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void collectionHoldsByIdentity();
    void collectionEnumeration();
    void collectionDoesNotOwn();
    void mapHoldsValuesAndCopiesKeys();
};

void TestNonretainingCollections::collectionHoldsByIdentity()
{
    Item first{u"same"_s};
    Item twin{u"same"_s};
    ZYRFNonretainingMutableCollection<Item> collection;
    collection.addObject(&first);
    collection.addObject(&first);
    collection.addObject(nullptr);

    // Adding the same pointer twice counts once, and adding null does nothing.
    QCOMPARE(collection.count(), 1);
    QCOMPARE(collection.member(&first), &first);
    // The twin equals first by value but was not added, so a lookup by value would wrongly find
    // it.
    QCOMPARE(collection.member(&twin), nullptr);

    collection.addObject(&twin);
    QCOMPARE(collection.count(), 2);
    collection.removeObject(&first);
    QCOMPARE(collection.member(&first), nullptr);
    QCOMPARE(collection.member(&twin), &twin);
    collection.removeObject(&first); // absent: nothing happens
    QCOMPARE(collection.count(), 1);
}

void TestNonretainingCollections::collectionEnumeration()
{
    Item a{u"a"_s}, b{u"b"_s}, c{u"c"_s};
    ZYRFNonretainingMutableCollection<Item> collection(8);
    for (Item *item : {&a, &b, &c})
        collection.addObject(item);

    QSet<Item *> seen;
    for (Item *item : collection)
        seen.insert(item);
    QCOMPARE(seen, (QSet<Item *>{&a, &b, &c}));

    // The enumerator keeps its position: nextObject takes one of the three, allObjects takes the
    // remaining two, and after that both come back empty-handed.
    auto enumerator = collection.objectEnumerator();
    Item *firstObject = enumerator.nextObject();
    QVERIFY(firstObject);
    const QList<Item *> rest = enumerator.allObjects();
    QCOMPARE(rest.size(), 2);
    QVERIFY(!rest.contains(firstObject));
    QCOMPARE(enumerator.nextObject(), nullptr);
    QVERIFY(enumerator.allObjects().isEmpty());
}

void TestNonretainingCollections::collectionDoesNotOwn()
{
    auto object = std::make_shared<Item>(Item{u"x"_s});
    {
        ZYRFNonretainingMutableCollection<Item> collection;
        collection.addObject(object.get());
        ZYRFNonretainingMutableMap<QString, Item> map;
        map.setObject(object.get(), u"k"_s);
        // Still the one reference held here: both holders were given the raw pointer.
        QCOMPARE(object.use_count(), 1);
    }
    QCOMPARE(object->name, u"x"_s); // still alive after the holders went
}

void TestNonretainingCollections::mapHoldsValuesAndCopiesKeys()
{
    Item a{u"a"_s}, b{u"b"_s};
    ZYRFNonretainingMutableMap<QString, Item> map(4);
    QString key = u"first"_s;
    map.setObject(&a, key);
    key = u"changed"_s; // the map keeps its own copy of the key
    map.setObject(&b, u"second"_s);

    QCOMPARE(map.count(), 2);
    QCOMPARE(map.objectForKey(u"first"_s), &a);
    QCOMPARE(map.objectForKey(u"changed"_s), nullptr);

    // Setting a present key swaps its value and adds no entry; the key list below still has two
    // names.
    map.setObject(&b, u"first"_s); // replaces
    QCOMPARE(map.objectForKey(u"first"_s), &b);

    QStringList keys = map.keyEnumerator();
    keys.sort();
    QCOMPARE(keys, (QStringList{u"first"_s, u"second"_s}));
    QStringList iterated;
    for (const QString &k : map)
        iterated.append(k);
    iterated.sort();
    QCOMPARE(iterated, keys);

    map.removeObjectForKey(u"first"_s);
    // Setting null removes the entry, so with "first" already gone the map ends up empty.
    map.setObject(nullptr, u"second"_s);
    QCOMPARE(map.count(), 0);
}

QTEST_GUILESS_MAIN(TestNonretainingCollections)
#include "tst_nonretainingcollections.moc"
