/*
 * Checks objects whose properties are read and written by key name through QVariant, and two
 * helpers around them. The sample classes declare their keys with Q_PROPERTY, and the tests write
 * by key and then look at the public members to see what arrived. A write reports by its return
 * value whether it was taken, and a read of an unknown key gives an invalid QVariant. The last two
 * tests cover the ordering of key values and a registry that finds objects by identifier and can
 * be closed to additions for a time.
 */
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/KeyValueObject.h"

#include <QDateTime>
#include <QTest>

using namespace Qt::StringLiterals;

class Sample : public KeyValueObject
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(double rate READ rate WRITE setRate)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(KeyValueObject *child READ child)

public:
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    double rate() const { return m_rate; }
    void setRate(double rate) { m_rate = rate; }
    // The property has no WRITE function, so the key can be read but a write to it must be
    // refused.
    int count() const { return 7; }
    KeyValueObject *child() const { return m_child; }

    QString m_name = u"start"_s;
    double m_rate = 1.5;
    // A plain pointer without ownership; the key path test points it at an object on the stack.
    KeyValueObject *m_child = nullptr;
};

// Nil for the rate resets it; nil for any other number key is refused.
class NilSample : public Sample
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel)

public:
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    int m_level = 4;

protected:
    // Called when nil is written to a number key. Returning true says that the nil has been dealt
    // with, here by setting the rate to -1, and returning false makes the write fail.
    bool setNilValueForKey(const QString &key) override
    {
        if (key != u"rate"_s)
            return false;
        m_rate = -1;
        return true;
    }
};

// A derived class inherits the base's keys and adds its own.
class DerivedSample : public Sample
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(bool flag READ flag WRITE setFlag)

public:
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }
    bool m_flag = false;
};

// The same keys as Sample's, in another order.
class Reordered : public KeyValueObject
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(bool flag READ flag WRITE setFlag)
    Q_PROPERTY(QString name READ name WRITE setName)

public:
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool m_flag = true;
    QString m_name = u"reordered"_s;
};

class TestKeyValueObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAndWritesThroughTheKeyTable()
    {
        DerivedSample object;
        QCOMPARE(object.valueForKey(u"name"_s).toString(), u"start"_s);
        QCOMPARE(object.valueForKey(u"count"_s).toInt(), 7);
        QVERIFY(object.takeValueForKey(u"2.25"_s, u"rate"_s)); // converted to the key's type
        QCOMPARE(object.m_rate, 2.25);
        QVERIFY(object.takeValueForKey(true, u"flag"_s));
        QVERIFY(object.m_flag);
        QVERIFY(object.takeValueForKey(QVariant(), u"name"_s)); // nil empties the value
        QCOMPARE(object.m_name, QString());
        QVERIFY(object.keys().contains(u"flag"_s));
        QVERIFY(object.keys().contains(u"name"_s));
    }

    void refusesWhatItCannotTake()
    {
        Sample object;
        QVERIFY(!object.valueForKey(u"noSuchKey"_s).isValid()); // unknown keys answer nil
        QVERIFY(!object.takeValueForKey(1, u"noSuchKey"_s));
        QVERIFY(!object.takeValueForKey(3, u"count"_s)); // read-only
        QVERIFY(!object.takeValueForKey(QVariant::fromValue(QDateTime::currentDateTime()), u"rate"_s));
        // The refused date must leave the rate at its starting value, not at 0 or some partly
        // converted number.
        QCOMPARE(object.m_rate, 1.5);
    }

    // Lookups are remembered: each class keeps its own, and a key of another class stays
    // unknown.
    void eachClassFindsItsOwnKeys()
    {
        Sample sample;
        Reordered reordered;
        DerivedSample derived;
        // The second round repeats the lookups after all three classes have been asked, so it
        // meets remembered results. Reordered declares flag before name, so a position remembered
        // for Sample would lead to the wrong property there. Failed lookups are repeated too.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(sample.valueForKey(u"name"_s).toString(), u"start"_s);
            QCOMPARE(reordered.valueForKey(u"name"_s).toString(), u"reordered"_s);
            QCOMPARE(reordered.valueForKey(u"flag"_s).toBool(), true);
            QCOMPARE(derived.valueForKey(u"flag"_s).toBool(), false);
            QVERIFY(!sample.valueForKey(u"flag"_s).isValid());
            QVERIFY(!sample.hasKey(u"flag"_s));
            QVERIFY(!sample.takeValueForKey(true, u"flag"_s));
        }
        QVERIFY(reordered.takeValueForKey(u"set"_s, u"name"_s));
        QCOMPARE(reordered.m_name, u"set"_s);
        QCOMPARE(sample.m_name, u"start"_s);
    }

    void nilForNumberKeysGoesToTheHook()
    {
        Sample plain;
        QVERIFY(plain.takeValueForKey(QVariant(), u"rate"_s)); // by default nil reads as 0
        QCOMPARE(plain.m_rate, 0.0);

        NilSample object;
        QVERIFY(object.takeValueForKey(QVariant(), u"rate"_s));
        QCOMPARE(object.m_rate, -1.0);
        // The hook answers false for this key, so the write fails and the level stays at 4 instead
        // of falling back to 0.
        QVERIFY(!object.takeValueForKey(QVariant(), u"level"_s));
        QCOMPARE(object.m_level, 4);
        // The hook would refuse this key, so success shows that it is not asked for texts.
        QVERIFY(object.takeValueForKey(QVariant(), u"name"_s)); // texts still take nil
        QVERIFY(object.m_name.isNull());
    }

    void followsKeyPaths()
    {
        Sample inner;
        inner.m_name = u"inner"_s;
        Sample outer;
        outer.m_child = &inner;
        QCOMPARE(outer.valueForKeyPath(u"child.name"_s).toString(), u"inner"_s);
        // The child is null here, so the path has nothing to go on with and must give an invalid
        // value instead of following the pointer.
        QVERIFY(!Sample().valueForKeyPath(u"child.name"_s).isValid());
    }

    void compareKeyValues_data()
    {
        QTest::addColumn<QVariant>("left");
        QTest::addColumn<QVariant>("right");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers") << QVariant(2) << QVariant(10.5) << -1;
        QTest::newRow("texts ignore case") << QVariant(u"abc"_s) << QVariant(u"ABC"_s) << 0;
        QTest::newRow("texts") << QVariant(u"b"_s) << QVariant(u"A"_s) << 1;
        QTest::newRow("dates") << QVariant(QDateTime(QDate(2009, 3, 1), QTime(0, 0))) << QVariant(QDateTime(QDate(2009, 3, 2), QTime(0, 0))) << -1;
        // Nil sorts before 0 and is not equal to it, even though writing nil to a number key
        // stores 0 by default.
        QTest::newRow("nil first") << QVariant() << QVariant(0) << -1;
        QTest::newRow("booleans") << QVariant(true) << QVariant(false) << 1;
    }

    void compareKeyValues()
    {
        QFETCH(QVariant, left);
        QFETCH(QVariant, right);
        QFETCH(int, expected);
        // The :: is needed to reach the free function, as the slot of the same name hides it.
        QCOMPARE(::compareKeyValues(left, right), expected);
        QCOMPARE(::compareKeyValues(right, left), -expected);
    }

    void registryHonoursTheAdditionGuard()
    {
        IdentifierRegistry<Sample> guarded;
        // This registry ignores the guard, so it accepts an addition while the other one refuses
        // it.
        IdentifierRegistry<Sample> unguarded(IdentifierRegistry<Sample>::Guard::Unguarded);
        Sample a, b;
        {
            // Additions are closed for as long as this object lives. The inner block ends its
            // life, and the check right after it expects additions to be allowed again.
            DataManager::ClosedToAdditions closed;
            QVERIFY(!DataManager::allowAdditionToStaticDictionaries());
            QVERIFY(!guarded.add(u"A"_s, &a));
            QVERIFY(unguarded.add(u"A"_s, &a));
        }
        QVERIFY(DataManager::allowAdditionToStaticDictionaries());
        // The same addition that was refused above now works, so the refusal left nothing behind
        // under this identifier.
        QVERIFY(guarded.add(u"A"_s, &a));
        QCOMPARE(guarded.find(u"A"_s), &a);
        // Removal needs the identifier and the address of the registered object to match. With &b
        // the entry stays, and with &a it goes.
        guarded.remove(u"A"_s, &b); // a copy cannot remove the original
        QCOMPARE(guarded.find(u"A"_s), &a);
        guarded.remove(u"A"_s, &a);
        QCOMPARE(guarded.find(u"A"_s), nullptr);
        // A null identifier is refused even while additions are open.
        QVERIFY(!guarded.add(QString(), &a));
    }
};

QTEST_GUILESS_MAIN(TestKeyValueObject)
#include "tst_keyvalueobject.moc"
