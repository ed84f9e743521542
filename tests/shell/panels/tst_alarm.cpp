/*
 * Drives the alarm countdown, the alarm panel and the pop-up calendar without waiting for real
 * time. The countdown is first ticked in a loop as a plain value, then through the panel, where
 * the test itself calls decrement() for each second. The alarm and the calendar controller are
 * shared instances, so cleanup() resets both after each row and takes the stored sound out of the
 * shared defaults. Tests that start the alarm give it a sound player of their own, so a ring ends
 * in a list or nowhere.
 */
#include "ShellTestSupport.h"

#include "controls/pickers/ZYRCalendar.h"
#include "foundation/settings/Defaults.h"
#include "shell/panels/Alarm.h"
#include "shell/panels/AlarmCountdown.h"
#include "shell/panels/CalendarController.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The desktop's beep, counted.
class CountedBeeps : public RecordedAlerts
{
public:
    // Counts instead of sounding. The panel test expects 1 where no sound is stored and 0 where
    // one is.
    void beep() override { ++beeps; }
    int beeps = 0;
};

} // namespace

// The alarm's countdown and panel, and the pop-up calendar.
class TestAlarm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void acceptedTimes_data();
    void acceptedTimes();
    void countdown_data();
    void countdown();
    void panelCountsDownAndRings_data();
    void panelCountsDownAndRings();
    void typedAndPastedFields();
    void closingThePanelStopsTheCountdown();
    void calendarReportsTheChosenDay();
};

// QtTest runs this after each data row, a failed one included, so no row starts with the panel or
// the running countdown of the row before.
void TestAlarm::cleanup()
{
    Alarm::resetSharedInstance();
    CalendarController::resetSharedInstance();
    // The sound is kept in the defaults and not in the alarm, so resetting the instance alone
    // would leave it for the next row.
    Defaults::standard().removeObjectForKey(Alarm::SoundKey);
}

// The rows sit on the edges of the range: 0:01 passes and 0:00 fails, 99:59 passes and 100:00
// fails. Sixty minutes are refused, not carried over into 1:00.
void TestAlarm::acceptedTimes_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0:01") << 0 << 1 << true;
    QTest::newRow("1:00") << 1 << 0 << true;
    QTest::newRow("both zero") << 0 << 0 << false;
    QTest::newRow("negative hours") << -1 << 30 << false;
    // A negative part is refused even where the sum would be positive: 1 hour less 5 minutes would
    // still be 55 minutes.
    QTest::newRow("negative minutes") << 1 << -5 << false;
    QTest::newRow("minutes past the hour") << 0 << 60 << false;
    QTest::newRow("most hours") << 99 << 59 << true;
    QTest::newRow("too many hours") << 100 << 0 << false;
}

void TestAlarm::acceptedTimes()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(bool, accepted);
    QCOMPARE(AlarmCountdown::acceptable(hours, minutes), accepted);
}

// The ticks column is the whole time in seconds, such as 62 * 60 = 3720 for 1:02, and shown holds
// the text after the first tick.
void TestAlarm::countdown_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("ticks");

    QTest::newRow("0:01") << 0 << 1 << QStringList{u"0:00:59"_s} << 60;
    QTest::newRow("1:02") << 1 << 2 << QStringList{u"1:01:59"_s} << 3720;
    QTest::newRow("1:00") << 1 << 0 << QStringList{u"0:59:59"_s} << 3600;
}

void TestAlarm::countdown()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(QStringList, shown);
    QFETCH(int, ticks);
    AlarmCountdown remaining = AlarmCountdown::startingAt(hours, minutes);
    // Minutes are padded to two digits and hours are not, so 1 hour and 2 minutes read 1:02:00
    // before the first tick.
    QCOMPARE(remaining.text(), u"%1:%2:00"_s.arg(hours).arg(minutes, 2, 10, QLatin1Char('0')));
    QStringList texts;
    int count = 0;
    // The cap ends the loop should a countdown never finish. The longest accepted time, 99:59,
    // takes 359,940 ticks and stays below it.
    while (!remaining.finished() && count < 400'000) {
        remaining.tick();
        texts.append(remaining.text());
        ++count;
    }
    QCOMPARE(count, ticks);
    QCOMPARE(texts.first(), shown.first());
    QCOMPARE(texts.last(), u"0:00:00"_s);
    // Each text is one second less than the one before.
    for (int i = 1; i < texts.size(); ++i) {
        // QTime reads hours from 0 to 23 only, so a row of 24 hours or more could not be checked
        // this way.
        const QTime before = QTime::fromString(texts.at(i - 1), u"H:mm:ss"_s);
        const QTime after = QTime::fromString(texts.at(i), u"H:mm:ss"_s);
        QCOMPARE(after.secsTo(before), 1);
    }
    // The borrow from the hour is looked at by itself: after 1:00:00 both the minutes and the
    // seconds have to turn to 59.
    if (hours == 1 && minutes == 2) {
        QVERIFY(texts.contains(u"1:00:00"_s));
        QCOMPARE(texts.at(texts.indexOf(u"1:00:00"_s) + 1), u"0:59:59"_s);
    }
    // A finished countdown stays finished.
    remaining.tick();
    QVERIFY(remaining.finished());
}

void TestAlarm::panelCountsDownAndRings_data()
{
    QTest::addColumn<QString>("sound");
    QTest::addColumn<int>("beeps");

    QTest::newRow("stored sound plays") << u"/usr/share/sounds/freedesktop/stereo/bell.oga"_s << 0;
    QTest::newRow("no sound beeps") << QString() << 1;
}

void TestAlarm::panelCountsDownAndRings()
{
    QFETCH(QString, sound);
    QFETCH(int, beeps);
    CountedBeeps services;
    // Declared after services, so the hook is gone before the object it points the program to.
    ScopedHook<UserInterfaceServices> installed(services);
    if (!sound.isEmpty())
        Defaults::standard().setValue(Alarm::SoundKey, sound);
    Alarm &alarm = Alarm::sharedInstance();
    QStringList played;
    alarm.setSoundPlayer([&](const QString &path) { played.append(path); });
    alarm.openAlarmPanel();
    QVERIFY(alarm.isPanelOpen());
    alarm.minutesField()->setValue(1);
    alarm.startStopButton()->click();
    QVERIFY(alarm.isCounting());
    QVERIFY(!alarm.hoursField()->isEnabled());
    grabLightAndDark(*alarm.panel(), u"alarm-counting"_s);
    // One minute makes 60 ticks: this one, whose text is checked, and 59 in the loop, the last of
    // which rings.
    alarm.decrement();
    QCOMPARE(alarm.timeField()->text(), u"0:00:59"_s);
    for (int i = 1; i < 60; ++i)
        alarm.decrement();
    // The end of the countdown puts the panel back to idle without a click: the toggle is up and
    // the hours can be set again.
    QVERIFY(!alarm.isCounting());
    QVERIFY(!alarm.startStopButton()->isChecked());
    QVERIFY(alarm.hoursField()->isEnabled());
    QCOMPARE(alarm.timeField()->text(), u"0:00:00"_s);
    // A ring uses one way or the other: the player gets the stored path once and nothing beeps, or
    // the player is not called and one beep is counted.
    QCOMPARE(played, sound.isEmpty() ? QStringList() : QStringList{sound});
    QCOMPARE(services.beeps, beeps);
    grabLightAndDark(*alarm.panel(), u"alarm-idle"_s);
}

// Tries a negative value by two ways into a spin box: key presses, and an insert() on its line
// edit, which stands for a paste.
void TestAlarm::typedAndPastedFields()
{
    Alarm &alarm = Alarm::sharedInstance();
    alarm.setSoundPlayer([](const QString &) {});
    alarm.openAlarmPanel();
    // A minus typed or pasted never reaches the countdown: the fields hold 0 or more.
    alarm.hoursField()->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(alarm.hoursField(), u"-3"_s);
    alarm.hoursField()->interpretText();
    QVERIFY(alarm.hoursField()->value() >= 0);
    alarm.minutesField()->findChild<QLineEdit *>()->selectAll();
    alarm.minutesField()->findChild<QLineEdit *>()->insert(u"-20"_s);
    alarm.minutesField()->interpretText();
    QVERIFY(alarm.minutesField()->value() >= 0);
    // Both zero: the toggle does nothing.
    alarm.hoursField()->setValue(0);
    alarm.minutesField()->setValue(0);
    alarm.startStopButton()->click();
    QVERIFY(!alarm.isCounting());
    // A click flips a checkable button by itself, so the alarm has to take the check back when it
    // refuses 0:00.
    QVERIFY(!alarm.startStopButton()->isChecked());
}

void TestAlarm::closingThePanelStopsTheCountdown()
{
    Alarm &alarm = Alarm::sharedInstance();
    alarm.setSoundPlayer([](const QString &) {});
    alarm.openAlarmPanel();
    alarm.hoursField()->setValue(2);
    alarm.startStopButton()->click();
    QVERIFY(alarm.isCounting());
    alarm.panel()->close();
    // The countdown is looked at only after one more tick, so closing itself or the tick that
    // follows may be what ends it.
    alarm.decrement();
    QVERIFY(!alarm.isCounting());
    // A fresh panel, idle.
    alarm.openAlarmPanel();
    QCOMPARE(alarm.hoursField()->value(), 0);
    QVERIFY(alarm.hoursField()->isEnabled());
    // The stop toggle stops a running countdown.
    alarm.minutesField()->setValue(5);
    alarm.startStopButton()->click();
    alarm.startStopButton()->click();
    QVERIFY(!alarm.isCounting());
}

void TestAlarm::calendarReportsTheChosenDay()
{
    CalendarController &controller = CalendarController::sharedInstance();
    QCOMPARE(&CalendarController::sharedInstance(), &controller);
    QList<QPair<QDateTime, QString>> chosen;
    controller.setDelegate([&](const QDateTime &date, const QString &identifier) { chosen.append({date, identifier}); });
    controller.setKeyIdentifier(u"jobEventStartDate"_s);
    controller.setSelectedDay(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    // The key set on the controller has to reach the calendar inside it.
    QCOMPARE(controller.calendar()->keyIdentifier(), u"jobEventStartDate"_s);
    // The signal is emitted by hand in place of a mouse click. An invalid QTime beside a valid
    // date makes QDateTime take midnight, and only the day is compared below.
    Q_EMIT controller.calendar()->calendarMatrixDidChangeToDate(controller.calendar(), QDateTime(QDate(2026, 3, 5), QTime()), u"jobEventStartDate"_s);
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first.date(), QDate(2026, 3, 5));
    QCOMPARE(chosen.first().second, u"jobEventStartDate"_s);
    controller.window()->adjustSize();
    grabLightAndDark(*controller.window(), u"calendar-popup"_s);
}

QTEST_MAIN(TestAlarm)
#include "tst_alarm.moc"
