#include "SpecTestSupport.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/DataManager.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/reports/ReportJobEvent.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestReportJobEvent : public QObject
{
    Q_OBJECT

private:
    TestClock m_time;

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void logEntryCopies_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("endText");
        QTest::addColumn<QString>("image");
        QTest::newRow("start") << 1 << u"3/1/09"_s << QString() << u"TimerForTable"_s;
        QTest::newRow("stop") << 0 << QString() << u"3/1/09"_s << u"StoppedTimerSmall"_s;
    }

    void logEntryCopies()
    {
        QFETCH(int, action);
        QFETCH(QString, startText);
        QFETCH(QString, endText);
        QFETCH(QString, image);
        UserLog entry;
        entry.setTimerAction(action);
        entry.setUser(u"ann"_s);
        entry.setUserId(u"connection-7"_s);
        const auto copy = userLogSpec(entry);
        QCOMPARE(copy->user(), u"ann"_s);
        QCOMPARE(copy->userLogDate(), kNow);
        QCOMPARE(copy->timerAction(), action);
        QCOMPARE(copy->startDateAsString(), startText);
        QCOMPARE(copy->endDateAsString(), endText);
        QCOMPARE(copy->startDateAsString().isNull(), startText.isNull());
        QCOMPARE(copy->timerActionImage(), image);

        const QByteArray data = copy->data();
        const auto decoded = UserLogSpec::initWithData(data);
        QVERIFY(decoded);
        QCOMPARE(decoded->data(), data);
        QVERIFY(!decoded->dictionary().contains(u"userId"_s)); // the copy carries no connection
        QCOMPARE(decoded->dictionary(), (QVariantMap{{u"user"_s, u"ann"_s}, {u"userLogDate"_s, kNow}, {u"timerAction"_s, qint64(action)}}));
    }

    void logEntryWithoutUser()
    {
        const auto decoded = UserLogSpec::initWithData(FakeArchive(u"UserLogSpec"_s, {{u"timerAction"_s, 1}}).data());
        QVERIFY(decoded);
        QVERIFY(decoded->user().isNull());
        QCOMPARE(decoded->dictionary().keys(), (QStringList{u"timerAction"_s, u"userLogDate"_s}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"cannot read a timer log copy:.*"_s));
        QVERIFY(!UserLogSpec::initWithData(FakeArchive(u"UserLogSpec"_s, {{u"user"_s, 3}}).data()));
    }

    void rowKeepsTheAmountsItWasGiven()
    {
        QVariantMap dictionary{
            {u"jobEventType"_s, 0}, {u"jobEventRate"_s, 50.0}, {u"hours"_s, 3}, {u"jobEventEarnings"_s, 123.456}, {u"uniqueIdentifier"_s, u"R-1"_s}};
        const auto row = ReportJobEvent::reportJobEventWithDictionary(dictionary);
        QCOMPARE(row->jobEventEarnings(), 123.456);
        row->setJobEventEarningsWithoutDiscountApplied(130.0);
        QCOMPARE(row->jobEventEarningsWithoutDiscountApplied(), 130.0);
        QCOMPARE(row->jobEventRate(), 50.0);
        QCOMPARE(row->uniqueIdentifier(), u"R-1"_s);
    }

    void rowTimeTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("quantity");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("time");
        QTest::newRow("flat rate") << 1 << 0.0f << 30 << QString();
        QTest::newRow("payment") << 3 << 0.0f << 30 << QString();
        QTest::newRow("quantity") << 2 << 2.5f << 0 << u"(2.5) 00:00"_s;
        QTest::newRow("timed, minutes carried") << 0 << 0.0f << 95 << u"01:35"_s;
        QTest::newRow("group") << 5 << 0.0f << 20 << u"00:20"_s;
    }

    void rowTimeTexts()
    {
        QFETCH(int, type);
        QFETCH(float, quantity);
        QFETCH(int, minutes);
        QFETCH(QString, time);
        const auto row = ReportJobEvent::reportJobEventWithDictionary({{u"jobEventType"_s, type}, {u"quantity"_s, quantity}, {u"minutes"_s, minutes}});
        QCOMPARE(row->jobEventType(), type);
        QCOMPARE(row->jobEventTime(), time.isNull() ? u""_s : time);
        QCOMPARE(row->jobEventQuantity(), Decimal::fromString(QString::number(quantity)));
        QCOMPARE(row->jobEventTimeForInvoice().toString(), row->jobEventTime());
        QCOMPARE(row->jobEventStartDateAsStringForInvoice().toString(), u"3/1/09"_s);
    }

    void expandedRowLeavesTheTextsToItsChildren()
    {
        const auto row = ReportJobEvent::reportJobEventWithDictionary({{u"jobEventType"_s, 5}, {u"expanded"_s, true}});
        QVERIFY(!row->jobEventStartDateAsStringForInvoice().isValid());
        QVERIFY(!row->jobEventTimeForInvoice().isValid());
        QCOMPARE(row->jobEventStartDateAsString(), u"3/1/09"_s);
    }

    void groupRowsStayOutOfTheClassWideTable()
    {
        auto stored = std::make_shared<JobEventGroup>();
        auto child = std::make_shared<TimedJobEvent>();
        child->setMinutes(20);
        stored->insertInChildren(child, 0);
        JobEventGroup::addJobEvent(stored.get());
        QCOMPARE(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child.get());

        const auto row = ReportJobEvent::reportJobEventWithDictionary(jobEventSpec(*stored)->dictionary());
        QCOMPARE(row->children().size(), 1);
        QCOMPARE(row->childAtIndex(0)->uniqueIdentifier(), child->uniqueIdentifier());
        // The stored events are still the ones found by identifier.
        QCOMPARE(JobEventGroup::jobEventForId(child->uniqueIdentifier()), child.get());
        QCOMPARE(JobEventGroup::jobEventForId(stored->uniqueIdentifier()), stored.get());
        QVERIFY(DataManager::allowAdditionToStaticDictionaries());
    }
};

QTEST_GUILESS_MAIN(TestReportJobEvent)
#include "tst_reportjobevent.moc"
