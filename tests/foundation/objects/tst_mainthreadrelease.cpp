/*
 * Checks that zyrfReleaseOnMainThread puts off an object's destruction until the main thread's
 * event loop runs, whichever thread gives it up. Tracker hands out shared pointers whose deleter
 * records the destroying thread. The tests give these away, confirm that none has died yet, then
 * let QTRY_COMPARE run the loop until the expected number is gone.
 */
#include "foundation/objects/MainThreadRelease.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Records the thread that destroys each tracked object.
struct Tracker
{
    QMutex mutex;
    QList<QThread *> destroyedOn;

    // The deleter captures this, so the Tracker must outlive the objects it makes. It locks
    // because a release on a worker thread would append concurrently.
    std::shared_ptr<const void> makeObject()
    {
        return std::shared_ptr<int>(new int(0), [this](int *object) {
            delete object;
            const QMutexLocker locker(&mutex);
            destroyedOn.append(QThread::currentThread());
        });
    }
    qsizetype count()
    {
        const QMutexLocker locker(&mutex);
        return destroyedOn.size();
    }
};

} // namespace

class TestMainThreadRelease : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releasesOnMainThread();
    void releaseHandingOnAnotherObject();
};

void TestMainThreadRelease::releasesOnMainThread()
{
    Tracker tracker;
    QList<QThread *> workers;
    for (int i = 0; i < 4; ++i) {
        workers.append(QThread::create([&tracker] {
            for (int j = 0; j < 25; ++j)
                zyrfReleaseOnMainThread(tracker.makeObject());
        }));
        workers.last()->start();
    }
    for (QThread *worker : std::as_const(workers)) {
        QVERIFY(worker->wait());
        delete worker;
    }
    // The main thread has only blocked in wait() so far, which processes no events.
    QCOMPARE(tracker.count(), 0); // nothing released before the main loop runs

    // 4 workers with 25 objects each make 100. QTRY_COMPARE processes events between its tries.
    QTRY_COMPARE(tracker.count(), 100);
    for (QThread *thread : std::as_const(tracker.destroyedOn))
        QCOMPARE(thread, QCoreApplication::instance()->thread());
}

void TestMainThreadRelease::releaseHandingOnAnotherObject()
{
    Tracker tracker;
    std::shared_ptr<const void> inner = tracker.makeObject();
    // The deleter takes over the last reference to inner; mutable lets it move that reference out
    // again.
    auto outer = std::shared_ptr<int>(new int(0), [inner = std::move(inner)](int *object) mutable {
        delete object;
        zyrfReleaseOnMainThread(std::move(inner)); // called while a release pass runs
    });
    zyrfReleaseOnMainThread(std::move(outer));
    QCOMPARE(tracker.count(), 0);
    // Outer is not tracked, so the 1 counts inner alone.
    QTRY_COMPARE(tracker.count(), 1);
}

QTEST_GUILESS_MAIN(TestMainThreadRelease)
#include "tst_mainthreadrelease.moc"
