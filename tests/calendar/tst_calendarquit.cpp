#include "CalendarSyncSupport.h"

#include "calendar/sync/CalendarSyncDriver.h"
#include "network/wire/NetRequestBatch.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

// The program quits in the middle of a calendar pass, as the user may while the pass lets
// the window in: alone in its process, since the program's quit ends the service.
class TestCalendarQuit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pass sends nothing further and ends, the program's loop returns with success, and
    // what the pass did not carry is left for the next one: the events of the batches sent,
    // each once, and no other.
    void aQuitDuringAPassStopsItsRequests()
    {
        CalendarSyncSession session;
        QVERIFY(session.connected);
        const int count = 3 * int(NetRequestBatch::MaxRequests) + 5;
        QFile file(QDir(QDir(session.calendars.path()).filePath(session.calendar)).filePath(u"minutes.ics"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//other//EN\r\nBEGIN:VEVENT\r\nUID:minutes\r\nSUMMARY:Tick\r\n"
                   "DTSTART:20090302T090000Z\r\nDTEND:20090302T090100Z\r\nRRULE:FREQ=MINUTELY;COUNT="
                   + QByteArray::number(count) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        file.close();
        CalendarSyncDriver driver([&session] { return session.gateway(); });

        bool quit = false;
        int batchesAfterQuit = 0;
        const QString batch = netSelector(NetServerOps::applyRequests::selector);
        QObject::connect(session.client->connection(), &NetClientConnection::requestSent,
                         [&](const QString &operation) { batchesAfterQuit += quit && operation == batch; });
        std::function<void()> meanwhile;
        meanwhile = [&] {
            if (CalendarSyncSession::timedEvents(session.site).isEmpty()) {
                QMetaObject::invokeMethod(&driver, meanwhile, Qt::QueuedConnection);
                return;
            }
            quit = true;
            QCoreApplication::exit(0);
        };
        QTimer::singleShot(0, &driver, [&] {
            QMetaObject::invokeMethod(&driver, meanwhile, Qt::QueuedConnection);
            driver.performInitialSync();
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(quit);
        QCOMPARE(driver.passes(), 1);
        QCOMPARE(batchesAfterQuit, 0);
        const QList<JobEventPtr> events = CalendarSyncSession::timedEvents(session.site);
        QVERIFY(!events.isEmpty());
        QVERIFY(events.size() < count);
        const QDateTime first(QDate(2009, 3, 2), QTime(9, 0), QTimeZone::utc());
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(std::dynamic_pointer_cast<TimedJobEvent>(events.at(i))->occurrenceDate(), first.addSecs(60 * i));
    }
};

QTEST_MAIN(TestCalendarQuit)
#include "tst_calendarquit.moc"
