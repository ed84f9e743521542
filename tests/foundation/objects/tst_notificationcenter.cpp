/*
 * Checks how NotificationCenter picks and calls observers. An observer registers with a name and a
 * sender, either of which may be null to match anything, and post() calls the matching ones before
 * it returns, in the order they registered. The tests cover that matching, the isObserved() query,
 * removal by id, by owner and by scope, and changes made to the list while a delivery runs. Most
 * use a center of their own; the ScopedObserver test shares the default one.
 */
#include "foundation/objects/NotificationCenter.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestNotificationCenter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function, so observers left on the default center by one
    // test can't reach the next.
    void init() { NotificationCenter::resetDefaultCenter(); }

    void deliversByNameAndSenderInRegistrationOrder()
    {
        NotificationCenter center;
        // Senders are told apart by address alone, so plain ints will do.
        int senderA = 0, senderB = 0;
        QStringList calls;
        center.addObserver(u"changed"_s, &senderA, [&](const Notification &) { calls << u"A only"_s; });
        center.addObserver(u"changed"_s, nullptr, [&](const Notification &n) { calls << u"any sender %1"_s.arg(n.userInfo.value(u"key"_s).toString()); });
        center.addObserver(QString(), nullptr, [&](const Notification &n) { calls << u"any name "_s + n.name; });
        center.addObserver(u"other"_s, nullptr, [&](const Notification &) { calls << u"other"_s; });

        center.post(u"changed"_s, &senderA, {{u"key"_s, u"x"_s}});
        // Three of the four observers match; the one for "other" stays silent. The order is that
        // of registration.
        QCOMPARE(calls, QStringList({u"A only"_s, u"any sender x"_s, u"any name changed"_s}));

        calls.clear();
        center.post(u"changed"_s, &senderB);
        // Without user info the %1 becomes empty text, which leaves the trailing space in "any
        // sender ".
        QCOMPARE(calls, QStringList({u"any sender "_s, u"any name changed"_s}));
    }

    // A poster that asks first builds nothing for a post no one would hear, and misses none.
    void isObservedWhereAPostReachesSomeone()
    {
        NotificationCenter center;
        int senderA = 0, senderB = 0;
        int calls = 0;
        const auto count = [&calls](const Notification &) { ++calls; };
        // Posts each of the 6 pairs of two names and three senders, and requires isObserved() to
        // say yes exactly when the post reached the counter. It is run again after changes to the
        // observer list, so an answer remembered from an earlier state would show.
        const auto matches = [&](const char *state) {
            for (const QString &name : {u"changed"_s, u"other"_s}) {
                for (const void *sender : {static_cast<const void *>(&senderA), static_cast<const void *>(&senderB), static_cast<const void *>(nullptr)}) {
                    calls = 0;
                    center.post(name, sender);
                    if (center.isObserved(name, sender) != (calls > 0)) {
                        // Names the failing pair, since QVERIFY outside reports just the call with
                        // its state text.
                        qWarning() << state << name << (sender == &senderA ? "A" : sender == &senderB ? "B" : "none");
                        return false;
                    }
                }
            }
            return true;
        };
        QVERIFY(matches("no observer"));
        const auto onlyA = center.addObserver(u"changed"_s, &senderA, count);
        QVERIFY(matches("one sender"));
        const auto anySender = center.addObserver(u"changed"_s, nullptr, count);
        QVERIFY(matches("one sender and any sender"));
        center.removeObserver(anySender);
        center.removeObserver(onlyA);
        QVERIFY(matches("all removed"));
        const auto everything = center.addObserver(QString(), nullptr, count);
        QVERIFY(matches("every name"));
        center.removeObserver(everything);
        QVERIFY(matches("every name removed"));
    }

    void observerGoesWithItsOwner()
    {
        NotificationCenter center;
        int calls = 0;
        auto *owner = new QObject;
        // Given an owner, the registration ends when that QObject is destroyed. The second post
        // therefore adds nothing to calls, and observerCount() falls to 0 with no explicit
        // removal.
        center.addObserver(owner, u"n"_s, nullptr, [&](const Notification &) { ++calls; });
        center.post(u"n"_s);
        delete owner;
        center.post(u"n"_s);
        QCOMPARE(calls, 1);
        QCOMPARE(center.observerCount(), 0);
    }

    void removeByOwnerNameAndSender()
    {
        NotificationCenter center;
        QObject owner;
        int sender = 0;
        QStringList calls;
        center.addObserver(&owner, u"a"_s, nullptr, [&](const Notification &) { calls << u"a"_s; });
        center.addObserver(&owner, u"b"_s, &sender, [&](const Notification &) { calls << u"b"_s; });
        // Name and sender narrow the removal to "b"; the same owner's "a" stays and still hears
        // its post.
        center.removeObserver(&owner, u"b"_s, &sender);
        center.post(u"a"_s);
        center.post(u"b"_s, &sender);
        QCOMPARE(calls, QStringList{u"a"_s});
        center.removeObserver(&owner);
        QCOMPARE(center.observerCount(), 0);
    }

    // Observers that post, add or remove observers while a delivery runs.
    void reentrantDelivery()
    {
        NotificationCenter center;
        QStringList calls;
        // Declared ahead of the lambda, which captures it by reference and reads it when the post
        // runs, by which time the real id has been assigned.
        NotificationCenter::ObserverId second = 0;
        center.addObserver(u"first"_s, nullptr, [&](const Notification &) {
            calls << u"1"_s;
            center.removeObserver(second); // removed before its turn: must not run
            center.post(u"nested"_s);
            // An observer added during a delivery waits for the next post of that name.
            center.addObserver(u"first"_s, nullptr, [&](const Notification &) { calls << u"late"_s; });
        });
        second = center.addObserver(u"first"_s, nullptr, [&](const Notification &) { calls << u"2"_s; });
        NotificationCenter::ObserverId self = 0;
        self = center.addObserver(u"nested"_s, nullptr, [&](const Notification &) {
            calls << u"nested"_s;
            center.removeObserver(self); // removes itself while it runs
        });

        center.post(u"first"_s);
        // "nested" stands here because the inner post is delivered before the outer callback goes
        // on. "2" was removed before its turn, and "late" was added too late for this pass.
        QCOMPARE(calls, QStringList({u"1"_s, u"nested"_s}));
        calls.clear();
        center.post(u"first"_s);
        // The nested observer removed itself in the first pass, so the inner post now reaches no
        // one. "late" appears once: the second copy, added during this pass, has to wait in turn.
        QCOMPARE(calls, QStringList({u"1"_s, u"late"_s}));
    }

    void scopedObserverUsesTheDefaultCenter()
    {
        int calls = 0;
        {
            ScopedObserver observer(u"n"_s, nullptr, [&](const Notification &) { ++calls; });
            // The registration moves along. At the end of the block both objects are destroyed,
            // and the count of 1 shows that the move neither doubled nor dropped the observer.
            ScopedObserver moved = std::move(observer);
            NotificationCenter::defaultCenter().post(u"n"_s);
        }
        NotificationCenter::defaultCenter().post(u"n"_s);
        QCOMPARE(calls, 1);
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
