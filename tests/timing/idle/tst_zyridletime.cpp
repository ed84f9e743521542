#include "JobEventsTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "timing/desktop/IdleSource.h"
#include "timing/idle/TimersRunningSheet.h"
#include "timing/idle/ZYRIdleTime.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Answers the samples from a script: true where the user gave input.
class ScriptedIdleSource : public IdleSource
{
public:
    explicit ScriptedIdleSource(bool *input)
        : m_input(input)
    {
    }
    bool inputSinceLastSample() override { return *m_input; }
    QString name() const override { return u"script"_s; }

private:
    bool *m_input;
};

QString clock(const ZYRIdleTime &idle)
{
    return QString::asprintf("%d:%.2d", idle.hours(), idle.minutes());
}

} // namespace

// The registry with idle watching over a scripted idle source, beside the real in-process
// service of the job event list: a client Smith with the project Website shown.
class TestZYRIdleTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void watching_data();
    void watching();
    void timeLessIdle_data();
    void timeLessIdle();
    void sheetTakesIdleTimeOff_data();
    void sheetTakesIdleTimeOff();
    void sheetWaitsForOpenDialog();
    void watchingFollowsBothKinds();
    void menuItemsAndPushPeriod();

private:
    // Samples once, with or without input.
    void sample(bool input)
    {
        m_input = input;
        m_idle->checkForInput();
    }

    JobEventsTest::Fixture m_fixture;
    std::unique_ptr<QuickTimerList> m_list;
    std::unique_ptr<ZYRIdleTime> m_idle;
    std::optional<ScopedHook<RunningTimerRegistry>> m_registryHook;
    std::unique_ptr<QWidget> m_window;
    bool m_input = true;
};

void TestZYRIdleTime::init()
{
    Defaults::standard().removeObjectForKey(u"onlyAllowOneTimer"_s);
    Defaults::standard().setValue(u"IdleTimeValue"_s, 5);
    QVERIFY(m_fixture.start());
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 400);
    m_list = std::make_unique<QuickTimerList>();
    m_idle = std::make_unique<ZYRIdleTime>(*m_list, std::make_unique<ScriptedIdleSource>(&m_input), true, [this] { return m_window.get(); });
    m_registryHook.emplace(*m_idle);
}

void TestZYRIdleTime::cleanup()
{
    m_idle->stopAllTimers(nullptr);
    m_registryHook.reset();
    m_idle.reset();
    m_list.reset();
    m_window.reset();
    m_fixture.stop();
    Defaults::standard().removeObjectForKey(u"IdleTimeValue"_s);
}

void TestZYRIdleTime::watching_data()
{
    // Steps: "s" a still sample, "i" a sample with input, "m" an idle minute, "0" the
    // threshold set to 0 with "IdleTimeChanged".
    QTest::addColumn<QVariant>("threshold");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<ZYRIdleTime::State>("state");
    QTest::addColumn<QString>("counted");
    using S = ZYRIdleTime::State;
    QTest::newRow("no threshold") << QVariant() << u"smmmmmi"_s << S::Off << u"0:00"_s;
    QTest::newRow("threshold 0") << QVariant(0) << u"smmmmmi"_s << S::Off << u"0:00"_s;
    QTest::newRow("sampling") << QVariant(5) << u"i"_s << S::Sampling << u"0:00"_s;
    QTest::newRow("a still sample counts") << QVariant(5) << u"is"_s << S::Counting << u"0:00"_s;
    QTest::newRow("moved before the threshold") << QVariant(5) << u"smmi"_s << S::Sampling << u"0:00"_s;
    QTest::newRow("counting again") << QVariant(5) << u"smmism"_s << S::Counting << u"0:01"_s;
    QTest::newRow("2.5 minutes not yet") << QVariant(2.5) << u"smm"_s << S::Counting << u"0:02"_s;
    QTest::newRow("2.5 minutes at the third") << QVariant(2.5) << u"smmm"_s << S::Exceeded << u"0:03"_s;
    QTest::newRow("back after the threshold") << QVariant(2.5) << u"smmmssi"_s << S::SheetUp << u"0:03"_s;
    QTest::newRow("no count while the sheet is up") << QVariant(2.5) << u"smmmimmsi"_s << S::SheetUp << u"0:03"_s;
    QTest::newRow("an hour") << QVariant(1) << u"s"_s + QString(60, u'm') << S::Exceeded << u"1:00"_s;
    QTest::newRow("threshold changed to 0") << QVariant(5) << u"smm0"_s << S::Off << u"0:02"_s;
}

void TestZYRIdleTime::watching()
{
    QFETCH(QVariant, threshold);
    QFETCH(QString, steps);
    QFETCH(ZYRIdleTime::State, state);
    QFETCH(QString, counted);
    Defaults::standard().setValue(u"IdleTimeValue"_s, threshold);
    if (!threshold.isValid())
        Defaults::standard().removeObjectForKey(u"IdleTimeValue"_s);
    auto timer = std::make_shared<QuickTimerEvent>();
    m_list->insertInQuickTimerEvents(timer);
    timer->startTimer();
    for (const QChar step : steps) {
        if (step == u'm') {
            // The minute timer runs from the first still sample; a late tick may still
            // come while the sheet is up.
            if (m_idle->state() != ZYRIdleTime::State::Off && m_idle->state() != ZYRIdleTime::State::Sampling)
                m_idle->userWasIdle();
        } else if (step == u'0') {
            Defaults::standard().setValue(u"IdleTimeValue"_s, 0);
            NotificationCenter::defaultCenter().post(u"IdleTimeChanged"_s);
        } else {
            sample(step == u'i');
        }
    }
    QCOMPARE(m_idle->state(), state);
    QCOMPARE(clock(*m_idle), counted);
    QCOMPARE(m_idle->sheet() != nullptr, state == ZYRIdleTime::State::SheetUp);
    if (m_idle->sheet())
        QCOMPARE(m_idle->sheet()->findChild<QLabel *>(u"acceptMinutesField"_s)->text(), u"Idle time: "_s + counted);
}

void TestZYRIdleTime::timeLessIdle_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("left");
    // The idle time is 0:30.
    QTest::newRow("borrows an hour") << 2 << 10 << u"1:40"_s;
    QTest::newRow("on the hour") << 2 << 30 << u"2:00"_s;
    QTest::newRow("under an hour left") << 1 << 5 << u"0:35"_s;
    QTest::newRow("all of it") << 0 << 30 << u"0:00"_s;
    QTest::newRow("shorter than the idle time") << 0 << 10 << u"0:00"_s;
}

void TestZYRIdleTime::timeLessIdle()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(QString, left);
    const ZYRIdleTime::Time time = ZYRIdleTime::timeLessIdle({hours, minutes}, {0, 30});
    QCOMPARE(QString::asprintf("%d:%.2d", time.hours, time.minutes), left);
}

void TestZYRIdleTime::sheetTakesIdleTimeOff_data()
{
    QTest::addColumn<bool>("checkJobEvent");
    QTest::addColumn<bool>("checkQuickTimer");
    QTest::newRow("both checked") << true << true;
    QTest::newRow("the quick timer") << false << true;
    QTest::newRow("none checked") << false << false;
}

void TestZYRIdleTime::sheetTakesIdleTimeOff()
{
    QFETCH(bool, checkJobEvent);
    QFETCH(bool, checkQuickTimer);
    Defaults::standard().setValue(u"IdleTimeValue"_s, 1);
    const QString id = m_fixture.add(0, u"Design"_s, {{u"hours"_s, 2}, {u"minutes"_s, 10}});
    QVERIFY(!id.isEmpty());
    std::static_pointer_cast<TimedJobEventSpec>(m_fixture.shown(id))->startTimer(nullptr);
    auto quick = std::make_shared<QuickTimerEvent>();
    quick->setJobEventName(u"Call"_s);
    quick->setJobEventTime(u"0:05:20"_s);
    m_list->insertInQuickTimerEvents(quick);
    quick->startTimer();
    m_window->show();

    sample(false);
    for (int minute = 0; minute < 30; ++minute)
        m_idle->userWasIdle();
    sample(true);
    TimersRunningSheet *sheet = m_idle->sheet();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitFor([sheet] { return sheet->isVisible(); }));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    TimersRunningModel &rows = sheet->model();
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.index(1, TimersRunningModel::Name).data().toString(), u"Call"_s);
    rows.setData(rows.index(0, TimersRunningModel::IsSelected), Qt::Checked, Qt::CheckStateRole);
    rows.setData(rows.index(1, TimersRunningModel::IsSelected), Qt::Checked, Qt::CheckStateRole);
    grabLightAndDark(*sheet, u"timers-running-sheet"_s);
    if (!checkJobEvent)
        rows.setData(rows.index(0, TimersRunningModel::IsSelected), Qt::Unchecked, Qt::CheckStateRole);
    if (!checkQuickTimer)
        rows.setData(rows.index(1, TimersRunningModel::IsSelected), Qt::Unchecked, Qt::CheckStateRole);
    // A tick while the sheet is up keeps the checks.
    quick->timerFired();
    sheet->accept();

    QCOMPARE(quick->minutes(), checkQuickTimer ? 0u : 5u);
    // Its own one-second timer may tick too while the sheet is grabbed on a busy machine.
    QVERIFY2(quick->seconds() >= 21u && quick->seconds() < 50u, qPrintable(QString::number(quick->seconds())));
    const uint minutes = checkJobEvent ? 40 : 10;
    QCOMPARE(m_idle->jobEventForId(id)->minutes(), minutes);
    QVERIFY(QTest::qWaitFor([&] { return m_fixture.stored(id)->minutes() == minutes; }));
    QCOMPARE(m_fixture.stored(id)->hours(), checkJobEvent ? 1u : 2u);
    // The count starts again while the timers run.
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::Sampling);
    QCOMPARE(clock(*m_idle), u"0:00"_s);
}

void TestZYRIdleTime::sheetWaitsForOpenDialog()
{
    Defaults::standard().setValue(u"IdleTimeValue"_s, 1);
    auto quick = std::make_shared<QuickTimerEvent>();
    m_list->insertInQuickTimerEvents(quick);
    quick->startTimer();
    m_window->show();
    QMessageBox question(QMessageBox::Question, u"Question"_s, u"Keep going?"_s, QMessageBox::Yes | QMessageBox::No, m_window.get());
    question.open();
    QVERIFY(QTest::qWaitFor([&question] { return question.isVisible(); }));

    sample(false);
    m_idle->userWasIdle();
    sample(true);
    QTest::qWait(600);
    // The question keeps its session; the sheet waits.
    QVERIFY(question.isVisible());
    QVERIFY(!m_idle->sheet()->isVisible());
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::SheetUp);
    question.button(QMessageBox::No)->click();
    QVERIFY(QTest::qWaitFor([this] { return m_idle->sheet()->isVisible(); }));
    m_idle->sheet()->reject();
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::Sampling);
}

void TestZYRIdleTime::watchingFollowsBothKinds()
{
    const QString id = m_fixture.add(0, u"Design"_s);
    QVERIFY(!id.isEmpty());
    const auto jobEvent = std::static_pointer_cast<TimedJobEventSpec>(m_fixture.shown(id));
    jobEvent->startTimer(nullptr);
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::Sampling);
    auto quick = std::make_shared<QuickTimerEvent>();
    m_list->insertInQuickTimerEvents(quick);
    quick->startTimer();
    QCOMPARE(m_idle->allRunningTimers().size(), 2);
    // The last job event stops while a quick timer runs: watching goes on.
    jobEvent->stopTimer(nullptr);
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::Sampling);
    quick->stopTimer();
    QCOMPARE(m_idle->state(), ZYRIdleTime::State::Off);
}

void TestZYRIdleTime::menuItemsAndPushPeriod()
{
    const QString id = m_fixture.add(0, u"R&D"_s);
    QVERIFY(!id.isEmpty());
    std::static_pointer_cast<TimedJobEventSpec>(m_fixture.shown(id))->startTimer(nullptr);
    QObject owner;
    const QList<QAction *> items = m_idle->menuItemsOfRunningTimers(&owner);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0)->text(), u"Other Running Timers:"_s);
    QVERIFY(!items.at(0)->isEnabled());
    QVERIFY(items.at(1)->text().startsWith(u"R&&D"_s));
    items.at(1)->trigger();
    QCOMPARE(m_idle->numberOfTimersRunning(), 0);
    QVERIFY(QTest::qWaitFor([&] { return !m_fixture.stored(id)->timerRunning(); }));

    QCOMPARE(m_idle->updateServerPeriod(), 60);
    QuickTimerList other;
    const ZYRIdleTime network(other, std::make_unique<PointerIdleSource>(), false, {});
    QCOMPARE(network.updateServerPeriod(), 180);
}

QTEST_MAIN(TestZYRIdleTime)
#include "tst_zyridletime.moc"
