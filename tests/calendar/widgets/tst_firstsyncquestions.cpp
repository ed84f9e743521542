/*
 * Runs the question asked at a project's first calendar sync from the switch being turned on to
 * the events on both sides. A test turns sync on in the service's copy of the project, a poller
 * answers the modal window that opens, and the test waits for the finished signal before it
 * compares Juvo's events, the calendar folder, the journal and the number of passes. Answers must
 * be set up before the step that opens a window, because that window blocks in its own event loop.
 * The later tests drive the refresh and reset commands and their alerts in the same way.
 */
#include "../CalendarSyncSupport.h"
#include "../IndependentCalendar.h"
#include "../Khal.h"
#include "tests/shell/ShellTestSupport.h"

#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/sync/FirstSyncChoice.h"
#include "calendar/widgets/CalendarCommands.h"
#include "calendar/widgets/FirstSyncQuestions.h"
#include "calendar/widgets/InitialSyncOptionsController.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "model/projects/ProjectKeys.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using IndependentCalendar::independentRead;

namespace {

// Runs `answer` on the next modal window of its kind once it shows, as the user would
// answer it.
template<typename Window>
class NextModal
{
public:
    // The timer goes on firing inside the event loop of a modal window, which is how an answer
    // gets in while the opening call is still blocked. The connected function holds this object's
    // address, so the object has to stay where it was built until the window is answered.
    explicit NextModal(std::function<void(Window &)> answer)
        : m_answer(std::move(answer))
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *window = qobject_cast<Window *>(QApplication::activeModalWidget());
            // Null when no modal window is open or when it is of another kind; polling goes on
            // until the right one is visible.
            if (!window || !window->isVisible())
                return;
            // Stopped before the answer runs: an answer may wait or grab pictures, which turns the
            // event loop and would otherwise start it a second time. One object therefore answers
            // one window.
            m_poll.stop();
            m_answered = true;
            m_answer(*window);
        });
        m_poll.start();
    }
    bool answered() const { return m_answered; }

private:
    std::function<void(Window &)> m_answer;
    QTimer m_poll;
    bool m_answered = false;
};

// Clicks the alert's button of that title after writing its grabs when named; answers the
// alert's texts.
struct AlertAnswer
{
    // Texts and button titles are copied before the click, as the box may be gone once it is
    // closed. The tests compare these copies afterwards.
    AlertAnswer(const QString &button, const QString &grabName = {})
        : modal([this, button, grabName](QMessageBox &box) {
            title = box.text();
            text = box.informativeText();
            for (QAbstractButton *each : box.buttons())
                buttons.append(each->text());
            if (!grabName.isEmpty())
                grabLightAndDark(box, grabName);
            for (QAbstractButton *each : box.buttons()) {
                if (each->text() == button) {
                    each->click();
                    return;
                }
            }
            // With no button of that title the box is still closed, so the test goes on to its
            // comparisons and does not hang in the alert.
            box.reject();
        })
    {
    }
    // Built before the strings its function fills. That works because the function runs from the
    // event loop, by which time the whole object is complete.
    NextModal<QMessageBox> modal;
    QString title;
    QString text;
    QStringList buttons;
};

// The option has to be one with a button of its own, such as 0, 1, 2 or 5; for other values
// optionButton gives null. The click on OK or Cancel ends the question.
void chooseAndConfirm(InitialSyncOptionsController &question, int option, bool ok)
{
    question.optionButton(option)->click();
    const auto role = ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
    question.findChild<QDialogButtonBox *>()->button(role)->click();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The session with the driver and the questions as the program has them, alerts as the
// program shows them.
struct FirstSync
{
    // The members depend on their order: the driver asks the session for its gateway, and the
    // questions use the driver and the window. They are destroyed in reverse, so the questions go
    // before what they refer to.
    FirstSync()
        : alerts(services)
        , driver([this] { return session.gateway(); })
        , questions(
              driver, [this] { return session.gateway(); }, [this] { return &window; })
    {
        window.resize(640, 480);
        window.show();
    }

    QString projectId() const { return session.site->uniqueIdentifier(); }
    // The calendar's identifier is also the name of its folder below the root of all calendars.
    QString folder() const { return QDir(session.calendars.path()).filePath(session.calendar); }
    // Turning sync on in this copy is what the tests use to bring up the question.
    std::shared_ptr<ProjectSpec> serviceCopy() const { return session.gateway().projectForProjectWithId(projectId()); }
    // Sets the switch through the gateway in the name of the session's user. The tests use it to
    // have sync off before they turn it on in the service's copy.
    bool setSyncOnService(bool on) const
    {
        return session.gateway().projectWithId(projectId(), session.ann->uniqueIdentifier(), on, ProjectKeys::SyncWithiCal);
    }

    // Reads timed events alone and sorts the names, so a comparison does not depend on the order
    // in which events were made or pulled.
    QStringList juvoEvents() const
    {
        QStringList names;
        for (const JobEventPtr &event : CalendarSyncSession::timedEvents(session.site))
            names.append(event->jobEventName());
        return sorted(names);
    }
    QStringList calendarEvents() const
    {
        QStringList summaries;
        // Reads the folder without going through the code under test, and keeps events only; other
        // kinds of component are skipped.
        for (const QJsonValue &each : independentRead(folder())) {
            if (each.toObject().value(u"kind"_s).toString() == u"VEVENT"_s)
                summaries.append(each.toObject().value(u"SUMMARY"_s).toString());
        }
        return sorted(summaries);
    }
    int journalled() const
    {
        int count = 0;
        for (const SyncRecordPtr &record : SyncJournal::shared().syncRecordsForSync())
            count += record->value(SyncRecordKeys::ProjectIdentifier).toString() == projectId();
        return count;
    }

    CalendarSyncSession session;
    WindowedInterfaceServices services;
    ScopedHook<UserInterfaceServices> alerts;
    CalendarSyncDriver driver;
    QWidget window;
    FirstSyncQuestions questions;
};

} // namespace

// The question of a project's first sync, answered as its user would, with the service in
// process, the calendars in folders, and khal and python3-icalendar as other programs.
class TestFirstSyncQuestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip every test of the class, so a machine without khal gets
    // one clear message.
    void initTestCase() { QVERIFY2(!Khal::executable().isEmpty(), "khal is not installed"); }
    // Runs after each test and each data row, also after a failed one. Permissions and defaults
    // belong to the whole process and would otherwise carry over into the next row.
    void cleanup()
    {
        InterfaceHooks::current().setPermissionSettings({});
        Defaults::standard().removeObjectForKey(CalendarSyncDriver::SyncAutomaticallyKey);
    }

    void dialogFollowsOption_data();
    void dialogFollowsOption();
    void choices_data();
    void choices();
    void cancelAfterTicksLeavesNothing();
    void oneQuestionPerChange_data();
    void oneQuestionPerChange();
    void deletedProjectAsksNothing();
    void forbiddenUserIsRefused();
    void failedStepLeavesSyncOff_data();
    void failedStepLeavesSyncOff();
    void refreshAndResetDeleteNothing_data();
    void refreshAndResetDeleteNothing();
    void refreshCalendars_data();
    void refreshCalendars();
};

void TestFirstSyncQuestions::dialogFollowsOption_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("shownAs");
    QTest::newRow("both ways") << 0 << 0;
    QTest::newRow("to the calendar") << 1 << 1;
    QTest::newRow("from the calendar") << 2 << 2;
    QTest::newRow("none") << 5 << 5;
    // 3 has no button and is set directly: the question keeps it as its option but shows the text
    // and picture of 0.
    QTest::newRow("another value") << 3 << 0;
}

void TestFirstSyncQuestions::dialogFollowsOption()
{
    QFETCH(int, option);
    QFETCH(int, shownAs);
    InitialSyncOptionsController question(u"Site"_s);
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    // Until the user chooses, the question stands on no events, the option with the value 5.
    QCOMPARE(question.syncOption(), int(FirstSyncChoice::NoEvents));
    QCOMPARE(question.shownDescription(), InitialSyncOptionsController::syncDirectionDescription(5));
    QVERIFY(question.findChild<QLabel *>(u"initialSyncHeading"_s)->text().contains(u"\"Site\""_s));
    if (QAbstractButton *button = question.optionButton(option))
        button->click();
    else
        question.setSyncOption(option);
    // The option comes back exactly as given, while text and picture follow shownAs; in the last
    // row these are 3 and 0.
    QCOMPARE(question.syncOption(), option);
    QCOMPARE(question.shownDescription(), InitialSyncOptionsController::syncDirectionDescription(shownAs));
    QVERIFY(!question.shownDescription().contains(u"iCal"_s));
    QCOMPARE(question.pictureLabel()->pixmap().toImage(), InitialSyncOptionsController::syncDirectionImage(shownAs, question.palette()).toImage());
    // The four pictures differ from one another.
    QSet<QByteArray> pictures;
    for (int each : InitialSyncOptionsController::options()) {
        const QImage image = InitialSyncOptionsController::syncDirectionImage(each, question.palette()).toImage();
        // Copies the pixels, since the image is gone at the end of each turn. Equal pictures would
        // fall together in the set and leave fewer than four.
        pictures.insert(QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(pictures.size(), 4);
    grabLightAndDark(question, u"initial-sync-option-%1"_s.arg(option));
}

void TestFirstSyncQuestions::choices_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("events");
    QTest::addColumn<bool>("items");
    // What Juvo and the calendar hold after the first pass and after one more pass.
    QTest::addColumn<QStringList>("juvoFirst");
    QTest::addColumn<QStringList>("calendarFirst");
    QTest::addColumn<QStringList>("juvoAfter");
    QTest::addColumn<QStringList>("calendarAfter");
    QTest::addColumn<int>("direction");
    // Four options, each with and without an event in Juvo and an item in the calendar, make 16
    // rows.
    for (const int option : {0, 1, 2, 5}) {
        for (const bool events : {false, true}) {
            for (const bool items : {false, true}) {
                const QStringList juvo = events ? QStringList{u"Drawings"_s} : QStringList();
                const QStringList calendar = items ? QStringList{u"Meeting"_s} : QStringList();
                const QStringList both = sorted(juvo + calendar);
                const QString name = u"option %1, %2 events, %3 items"_s.arg(option).arg(events ? u"with"_s : u"no"_s, items ? u"with"_s : u"no"_s);
                auto row = [&](const QStringList &juvoFirst, const QStringList &calendarFirst, const QStringList &juvoAfter, const QStringList &calendarAfter,
                               int direction) {
                    QTest::newRow(qPrintable(name)) << option << events << items << juvoFirst << calendarFirst << juvoAfter << calendarAfter << direction;
                };
                switch (option) {
                // Both sides get everything in the first pass, so the second has nothing left to
                // do and the lists stay the same.
                case 0:
                    row(both, both, both, both, 0);
                    break;
                case 1:
                    // The project is not pulled.
                    row(juvo, both, juvo, both, 1);
                    break;
                case 2:
                    // Nothing is sent.
                    row(both, calendar, both, calendar, 2);
                    break;
                // With both present, Juvo starts with Drawings and the calendar with Meeting. The
                // next pass brings Meeting into Juvo, but Drawings is not sent because it has not
                // changed since. The stored direction is 0, as for both ways.
                default:
                    // No pass now; from the next one on it syncs both ways, sending only
                    // what changes from then on.
                    row(juvo, calendar, both, calendar, 0);
                    break;
                }
            }
        }
    }
}

// Prepares both sides while sync is off, turns it on, answers the question with the row's option,
// and compares after the first pass and after one more. The second comparison shows whether the
// choice lasts beyond the moment it was made.
void TestFirstSyncQuestions::choices()
{
    QFETCH(int, option);
    QFETCH(bool, events);
    QFETCH(bool, items);
    QFETCH(QStringList, juvoFirst);
    QFETCH(QStringList, calendarFirst);
    QFETCH(QStringList, juvoAfter);
    QFETCH(QStringList, calendarAfter);
    QFETCH(int, direction);
    FirstSync sync;
    QVERIFY(sync.session.connected);
    // Sync goes off before the events are made, so turning it on below meets a project that
    // already has content on either side.
    QVERIFY(sync.setSyncOnService(false));
    const Khal khal(sync.folder());
    if (events)
        QVERIFY(!sync.session.addJobEvent(sync.session.site, u"Drawings"_s, QDateTime(QDate(2009, 3, 10), QTime(14, 15), QTimeZone::utc()), 90).isEmpty());
    if (items)
        QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-12"_s, u"09:00"_s, u"10:00"_s, u"Meeting"_s}).has_value());

    // No option has this value, so the comparison below also fails if the question was never
    // answered.
    int startedAt = -1;
    const NextModal<InitialSyncOptionsController> answer([&](InitialSyncOptionsController &question) {
        startedAt = question.syncOption();
        chooseAndConfirm(question, option, true);
    });
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    sync.serviceCopy()->setSyncWithiCal(true);
    // Waiting here turns the event loop, in which the question opens and its answer runs; the
    // setter alone does not wait for them.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    QCOMPARE(startedAt, int(FirstSyncChoice::NoEvents));
    QCOMPARE(finished.first(), (QVariantList{sync.projectId(), true}));
    // While a question is open the driver holds the project back from its passes; a completed
    // answer has to release it.
    QVERIFY(!sync.driver.holdsProject(sync.projectId()));
    // For no events the choice itself runs no pass; each of the other options runs exactly one.
    QCOMPARE(sync.driver.passes(), option == FirstSyncChoice::NoEvents ? 0 : 1);
    QCOMPARE(sync.juvoEvents(), juvoFirst);
    QCOMPARE(sync.calendarEvents(), calendarFirst);
    // Also holds for no events: Drawings does not wait in the journal, which is why the next pass
    // does not send it.
    QCOMPARE(sync.journalled(), 0);
    const std::shared_ptr<ProjectSpec> stored = sync.serviceCopy();
    QVERIFY(stored->syncWithiCal());
    QCOMPARE(stored->syncDirection(), direction);

    sync.driver.sync();
    QCOMPARE(sync.juvoEvents(), juvoAfter);
    QCOMPARE(sync.calendarEvents(), calendarAfter);
    QCOMPARE(sync.journalled(), 0);
    // khal lists each of the calendar's events once.
    const QString listed = khal.run({u"list"_s, u"2009-03-01"_s, u"2009-04-01"_s}).value_or(QString());
    for (const QString &summary : {u"Drawings"_s, u"Meeting"_s})
        QCOMPARE(listed.count(summary), int(calendarAfter.count(summary)));
}

// Passes that run while the question is open must leave the project alone, and cancelling must
// leave it as if sync had never been turned on.
void TestFirstSyncQuestions::cancelAfterTicksLeavesNothing()
{
    FirstSync sync;
    QVERIFY(sync.setSyncOnService(false));
    const Khal khal(sync.folder());
    QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-12"_s, u"09:00"_s, u"10:00"_s, u"Meeting"_s}).has_value());
    Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, true);
    QStringList whileAsked;
    int passesWhileAsked = 0;
    const NextModal<InitialSyncOptionsController> answer([&](InitialSyncOptionsController &question) {
        // The timer's tick, another program's change and the toolbar while the user reads.
        sync.driver.sync();
        QVERIFY(khal.run({u"new"_s, u"-a"_s, u"work"_s, u"2009-03-13"_s, u"09:00"_s, u"10:00"_s, u"Review"_s}).has_value());
        // Gives the change just made by khal time to be noticed and acted on before the toolbar's
        // sync follows.
        QTest::qWait(300);
        sync.driver.syncChanges();
        // Recorded inside the answer, while the question is still open; afterwards the project may
        // be treated differently.
        passesWhileAsked = sync.driver.passes();
        whileAsked = sync.juvoEvents();
        grabLightAndDark(question, u"initial-sync-question"_s);
        chooseAndConfirm(question, FirstSyncChoice::BothWays, false);
    });
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    sync.serviceCopy()->setSyncWithiCal(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    // Automatic sync goes off again before the checks, so the pass started below is the one that
    // counts.
    Defaults::standard().setValue(CalendarSyncDriver::SyncAutomaticallyKey, false);
    // The two direct calls make at least two passes, and automatic ones may add to them. The empty
    // list on the next line therefore means that passes ran and skipped the project.
    QVERIFY(passesWhileAsked >= 2);
    QCOMPARE(whileAsked, QStringList());
    QCOMPARE(finished.first(), (QVariantList{sync.projectId(), false}));
    QVERIFY(!sync.serviceCopy()->syncWithiCal());
    QVERIFY(!sync.driver.holdsProject(sync.projectId()));
    // With the project released but its switch off, one more pass still pulls nothing, and both of
    // khal's items remain in the folder.
    sync.driver.sync();
    QCOMPARE(sync.juvoEvents(), QStringList());
    QCOMPARE(sync.calendarEvents(), (QStringList{u"Meeting"_s, u"Review"_s}));
}

void TestFirstSyncQuestions::oneQuestionPerChange_data()
{
    QTest::addColumn<bool>("linkAndSwitch");
    QTest::newRow("link and switch together") << true;
    QTest::newRow("switch twice within the delay") << false;
}

// Several announcements close together must end in a single question, whether they come from two
// settings or from the same one twice.
void TestFirstSyncQuestions::oneQuestionPerChange()
{
    QFETCH(bool, linkAndSwitch);
    FirstSync sync;
    QSignalSpy shown(&sync.questions, &FirstSyncQuestions::questionShown);
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    // Answers the first question only; a second one would stay open and be counted by the spy.
    const NextModal<InitialSyncOptionsController> answer(
        [](InitialSyncOptionsController &question) { chooseAndConfirm(question, FirstSyncChoice::NoEvents, true); });
    const std::shared_ptr<ProjectSpec> copy = sync.serviceCopy();
    if (linkAndSwitch) {
        // The project syncs already: the new link and the switch each announce a change.
        copy->setCalendar(JUVCalendarList::sharedCalendarList().calendars().first());
        copy->setSyncWithiCal(true);
    } else {
        copy->setSyncWithiCal(true);
        // Lets the first announcement be handled but stays within the delay before the question,
        // so the second has to join it.
        QTest::qWait(300);
        copy->setSyncWithiCal(true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    // Waits on after the first answer, because a second question would come late and the counts
    // would otherwise be checked too early.
    QTest::qWait(1'200);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(finished.size(), 1);
}

void TestFirstSyncQuestions::deletedProjectAsksNothing()
{
    FirstSync sync;
    QSignalSpy shown(&sync.questions, &FirstSyncQuestions::questionShown);
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    sync.serviceCopy()->setSyncWithiCal(true);
    // The project is removed before the event loop runs again, so the question is already due when
    // its project no longer exists.
    QVERIFY(sync.session.gateway().removeProjectWithIdOnServer(sync.projectId(), sync.session.ann->uniqueIdentifier(), 0));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    // The signal comes even though nothing was asked, with false for sync not set up, and the
    // driver must not go on holding a project that is gone.
    QCOMPARE(finished.first(), (QVariantList{sync.projectId(), false}));
    QCOMPARE(shown.size(), 0);
    QVERIFY(!sync.driver.holdsProject(sync.projectId()));
}

void TestFirstSyncQuestions::forbiddenUserIsRefused()
{
    FirstSync sync;
    QVERIFY(sync.setSyncOnService(false));
    // Set to true, this rule forbids the user to edit projects. cleanup() clears it again for the
    // next test.
    InterfaceHooks::current().setPermissionSettings({{FirstSyncQuestions::EditProjectsRule, true}});
    QSignalSpy shown(&sync.questions, &FirstSyncQuestions::questionShown);
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    const AlertAnswer alert(u"OK"_s);
    sync.serviceCopy()->setSyncWithiCal(true);
    // The alert is answered during this wait. After the refusal the signal still comes, and the
    // question itself is never shown.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    QVERIFY(alert.modal.answered());
    QCOMPARE(alert.title, u"Restricted Permission"_s);
    QCOMPARE(shown.size(), 0);
}

void TestFirstSyncQuestions::failedStepLeavesSyncOff_data()
{
    QTest::addColumn<bool>("calendarGoes");
    QTest::addColumn<QString>("step");
    QTest::newRow("the calendar gone") << true << u"finding the project's calendar"_s;
    // The project goes meanwhile: the service refuses its direction, and its switch.
    QTest::newRow("refused by the service") << false << u"setting the direction of sync"_s;
}

void TestFirstSyncQuestions::failedStepLeavesSyncOff()
{
    QFETCH(bool, calendarGoes);
    QFETCH(QString, step);
    FirstSync sync;
    QVERIFY(sync.setSyncOnService(false));
    QVERIFY(!sync.session.addJobEvent(sync.session.site, u"Drawings"_s, QDateTime(QDate(2009, 3, 10), QTime(14, 15), QTimeZone::utc())).isEmpty());
    // Takes away the calendar or the project while the question is open, immediately before OK, so
    // that the setup fails on a step after the user has agreed.
    const NextModal<InitialSyncOptionsController> answer([&](InitialSyncOptionsController &question) {
        if (calendarGoes)
            QVERIFY(QDir(sync.folder()).removeRecursively());
        else
            QVERIFY(sync.session.gateway().removeProjectWithIdOnServer(sync.projectId(), sync.session.ann->uniqueIdentifier(), 0));
        chooseAndConfirm(question, FirstSyncChoice::BothWays, true);
    });
    std::unique_ptr<AlertAnswer> alert;
    // Created in the first turn of the event loop, which is the wait below, and so before the
    // question is answered. It is held by pointer because its function refers to the object's own
    // address.
    QTimer::singleShot(
        0, [&alert, calendarGoes] { alert = std::make_unique<AlertAnswer>(u"OK"_s, calendarGoes ? u"initial-sync-failed"_s : u"initial-sync-failed-held"_s); });
    QSignalSpy finished(&sync.questions, &FirstSyncQuestions::finished);
    sync.serviceCopy()->setSyncWithiCal(true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20'000);
    QCOMPARE(finished.first(), (QVariantList{sync.projectId(), false}));
    QVERIFY(alert && alert->modal.answered());
    QCOMPARE(alert->title, u"Calendar Sync Is Off"_s);
    // The alert has to name both the project and the step that failed, since the user sees nothing
    // else of the cause.
    QVERIFY2(alert->text.contains(u"\"Site\""_s) && alert->text.contains(step), qPrintable(alert->text));
    QCOMPARE(sync.journalled(), 0);
    // A failed step stops before any pass, so neither side has received events and nothing waits
    // in the journal.
    QCOMPARE(sync.driver.passes(), 0);
    if (calendarGoes) {
        QVERIFY(!sync.serviceCopy()->syncWithiCal());
        QVERIFY(!sync.driver.holdsProject(sync.projectId()));
    } else {
        // Sync could not be switched off: passes keep leaving the project alone.
        QVERIFY(sync.driver.holdsProject(sync.projectId()));
    }
}

void TestFirstSyncQuestions::refreshAndResetDeleteNothing_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("button");
    QTest::newRow("refresh") << false << u"OK"_s;
    QTest::newRow("refresh cancelled") << false << u"Cancel"_s;
    QTest::newRow("reset") << true << u"OK"_s;
    QTest::newRow("reset cancelled") << true << u"Cancel"_s;
}

// Sets up one event whose item another program removed and one edit that has not been synced, then
// runs either command. Confirmed, it makes one pass; cancelled, it makes none; and in each case
// Juvo keeps both events.
void TestFirstSyncQuestions::refreshAndResetDeleteNothing()
{
    QFETCH(bool, reset);
    QFETCH(QString, button);
    FirstSync sync;
    const Khal khal(sync.folder());
    QVERIFY(!sync.session.addJobEvent(sync.session.site, u"Drawings"_s, QDateTime(QDate(2009, 3, 10), QTime(14, 15), QTimeZone::utc())).isEmpty());
    const QString kept = sync.session.addJobEvent(sync.session.site, u"Survey"_s, QDateTime(QDate(2009, 3, 11), QTime(8, 0), QTimeZone::utc()));
    sync.driver.sync();
    QCOMPARE(sync.calendarEvents(), (QStringList{u"Drawings"_s, u"Survey"_s}));
    QVERIFY(khal.run({u"list"_s, u"2009-03-10"_s, u"2009-03-11"_s}).value_or(QString()).contains(u"Drawings"_s));
    // Another program removes an item; a change waits in the journal.
    for (const QString &name : QDir(sync.folder()).entryList({u"*.ics"_s})) {
        QFile item(QDir(sync.folder()).filePath(name));
        QVERIFY(item.open(QIODevice::ReadOnly));
        // The item is found by its content, as the test does not know the file names.
        // QFile::remove closes the file before it deletes it.
        if (item.readAll().contains("Drawings"))
            QVERIFY(item.remove());
    }
    QCOMPARE(sync.calendarEvents(), QStringList{u"Survey"_s});
    // Changes the second event after the pass, which leaves exactly one entry waiting in the
    // journal.
    QVERIFY(sync.session.editJobEvent(sync.session.site, kept, u"Site survey"_s, JobEventKeys::JobEventName));
    QCOMPARE(sync.journalled(), 1);

    const int passes = sync.driver.passes();
    const AlertAnswer alert(button, button == u"OK"_s ? (reset ? u"reset-from-calendar"_s : u"refresh-events-from-calendar"_s) : QString());
    // Posted to the event loop because the command blocks in its alert; called directly, it would
    // return only after the alert had closed. The expression in brackets picks one of two
    // functions and then calls it.
    QTimer::singleShot(0, [&] { (reset ? CalendarCommands::refreshSync : CalendarCommands::pullEvents)(sync.driver); });
    QTRY_VERIFY_WITH_TIMEOUT(alert.modal.answered(), 10'000);
    // An answered alert may still be closing; waiting until no modal window is left keeps the
    // checks from running too early.
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(alert.title, reset ? u"Reset from Calendar?"_s : u"Refresh Events from Calendar?"_s);
    QCOMPARE(sorted(alert.buttons), (QStringList{u"Cancel"_s, u"OK"_s}));
    QVERIFY(!alert.text.contains(u"iCal"_s));
    const bool ran = button == u"OK"_s;
    // Counted from the passes made before the command, since the setup has already synced once.
    QCOMPARE(sync.driver.passes(), passes + (ran ? 1 : 0));
    // Nothing deleted: the event whose item went stays.
    QCOMPARE(sync.juvoEvents().size(), 2);
    QVERIFY(sync.juvoEvents().contains(u"Drawings"_s));
    // The change waiting in the journal is carried, or dropped by the reset; the item
    // another program removed is not made again.
    QCOMPARE(sync.journalled(), ran ? 0 : 1);
    // Only the number is compared: the remaining item can carry the old or the new title,
    // depending on the row.
    QCOMPARE(sync.calendarEvents().size(), 1);
    QVERIFY(!sync.calendarEvents().contains(u"Drawings"_s));
}

void TestFirstSyncQuestions::refreshCalendars_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("passes");
    // Refreshing finds the new folder and makes 2 links in both variants, but only the first also
    // runs a pass. Cancelling leaves the 1 link that was there.
    QTest::newRow("sync and refresh") << u"Sync and Refresh Calendars"_s << 2 << 1;
    QTest::newRow("just refresh") << u"Just Refresh Calendars"_s << 2 << 0;
    QTest::newRow("cancel") << u"Cancel"_s << 1 << 0;
}

void TestFirstSyncQuestions::refreshCalendars()
{
    QFETCH(QString, button);
    QFETCH(int, links);
    QFETCH(int, passes);
    FirstSync sync;
    // A calendar folder another program made.
    const QDir root(sync.session.calendars.path());
    QVERIFY(root.mkpath(u"home"_s));
    // The folder is listed under the name in this file, so "home" on disk is expected as "Home"
    // among the links.
    QFile title(root.filePath(u"home/displayname"_s));
    QVERIFY(title.open(QIODevice::WriteOnly));
    title.write("Home");
    // Closed explicitly so that the name is on disk when the command reads the folder.
    title.close();
    const AlertAnswer alert(button, button == u"Cancel"_s ? u"refresh-calendars"_s : QString());
    QTimer::singleShot(0, [&] { CalendarCommands::pullCalendars(sync.driver); });
    QTRY_VERIFY_WITH_TIMEOUT(alert.modal.answered(), 10'000);
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(alert.title, u"Refresh Calendars"_s);
    QCOMPARE(sorted(alert.buttons), (QStringList{u"Cancel"_s, u"Just Refresh Calendars"_s, u"Sync and Refresh Calendars"_s}));
    // The driver is new in this test and has made no pass before the command, so the total can be
    // compared directly.
    QCOMPARE(sync.driver.passes(), passes);
    QStringList names;
    for (const JUVCalendarPtr &link : JUVCalendarList::sharedCalendarList().calendars())
        names.append(link->calendarName());
    QCOMPARE(names.size(), links);
    QVERIFY(names.contains(u"Work"_s));
    // Home must be there exactly when two links are expected and absent when the user cancelled.
    QCOMPARE(names.contains(u"Home"_s), links == 2);
    // The project keeps its calendar.
    QCOMPARE(JUVCalendarList::sharedCalendarList().calendarWithId(sync.session.calendar)->projectIds(), QStringList{sync.projectId()});
}

// These tests open real windows and therefore need the full application, unlike tests that can run
// without a GUI.
QTEST_MAIN(TestFirstSyncQuestions)
#include "tst_firstsyncquestions.moc"
