/*
 * Checks how edits on job event copies travel: an edit made through a key or a setter should
 * become a request to the service, while the copy itself mostly stays as it was. Each test creates
 * recording hooks and a small project tree, performs the edit, then reads back the recorded
 * requests, interface calls and beeps. Edits that do alter the local objects at once, such as a
 * payment amount or a type change, have tests of their own. Expected log messages are declared
 * ahead of the call that produces them.
 */
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/Project.h"
#include "tests/transfer/RecordingHooks.h"
#include "tests/transfer/SpecTestSupport.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/PaymentJobEventSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kProjectId = u"P-1"_s;

// A project copy holding one group with a timed, a quantity and a payment child.
struct Tree
{
    // Builds plain model objects first, then converts the whole group in one step, so the tests
    // work on copies and not on the stored objects.
    Tree()
    {
        Project stored;
        stored.setUniqueIdentifier(kProjectId);
        // The autofill test expects this 80 in its replacement event, although the preset there
        // carries a rate of 500.
        stored.setProjectRate(80);
        stored.setUseFixedRate(true);
        project = std::make_shared<ProjectSpec>(stored);

        auto storedGroup = std::make_shared<JobEventGroup>();
        auto storedTimed = std::make_shared<TimedJobEvent>();
        storedTimed->setJobEventName(u"call"_s);
        // One hour and thirty minutes is the 5400 seconds that the autofill test looks for.
        storedTimed->setHours(1);
        storedTimed->setMinutes(30);
        storedTimed->setJobEventNotes(u"about the logo"_s);
        storedGroup->insertInChildren(storedTimed, 0);
        storedGroup->insertInChildren(std::make_shared<QuantityJobEvent>(), 1);
        storedGroup->insertInChildren(std::make_shared<PaymentJobEvent>(), 2);
        group = jobEventSpec(*storedGroup);
        // The project is set on the group alone, yet requests from the children are expected to
        // carry its identifier too.
        group->setProjectSpec(project);
        // The indexes follow the insertion order above: 0 is timed, 1 is quantity, 2 is payment.
        // Changing one side without the other would hand the tests the wrong kind of event.
        timed = group->childAtIndex(0);
        units = group->childAtIndex(1);
        payment = group->childAtIndex(2);
    }

    ProjectSpecPtr project;
    JobEventGroupSpecPtr group;
    // The children are held by the general group type, so tests that need a method of the timed or
    // payment copy cast down first.
    JobEventGroupSpecPtr timed;
    JobEventGroupSpecPtr units;
    JobEventGroupSpecPtr payment;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. A new test only has to be added as a slot here.
class TestJobEventEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. The observers added below capture local variables
    // by reference and are never removed by the tests, so a fresh center keeps later notifications
    // from reaching variables that no longer exist.
    void init() { NotificationCenter::resetDefaultCenter(); }

    // Each key reaches its setter, which sends one request and leaves the copy as it is.
    void settersSendOneRequest_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The key in the request can differ from the key used for the edit: the Retainer keys lose
        // their suffix, and time becomes jobEventTime.
        QTest::addColumn<QString>("sentKey");
        // The value as it should go out, including its type, which may differ from the type passed
        // in.
        QTest::addColumn<QVariant>("sentValue");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("announced");
        // The one interface call expected from the edit; an empty string means that none may
        // happen.
        QTest::addColumn<QString>("before");

        QTest::newRow("name") << u"timed"_s << u"jobEventName"_s << QVariant(u"x"_s) << u"jobEventName"_s << QVariant(u"x"_s) << false << false << QString();
        QTest::newRow("notes") << u"timed"_s << u"jobEventNotes"_s << QVariant(u"n"_s) << u"jobEventNotes"_s << QVariant(u"n"_s) << false << false << QString();
        // A negative state goes through unchanged and remains an integer.
        QTest::newRow("paid") << u"timed"_s << u"jobEventPaid"_s << QVariant(-1) << u"jobEventPaid"_s << QVariant(-1) << false << false << QString();
        QTest::newRow("expense") << u"timed"_s << u"isExpense"_s << QVariant(true) << u"isExpense"_s << QVariant(true) << false << false << u"commitPopup"_s;
        QTest::newRow("non-billable") << u"timed"_s << u"nonBillable"_s << QVariant(true) << u"nonBillable"_s << QVariant(true) << false << false
                                      << u"commitPopup"_s;
        QTest::newRow("retainer name") << u"group"_s << u"jobEventNameRetainer"_s << QVariant(u"r"_s) << u"jobEventName"_s << QVariant(u"r"_s) << false << true
                                       << QString();
        QTest::newRow("retainer notes") << u"group"_s << u"jobEventNotesRetainer"_s << QVariant(u"r"_s) << u"jobEventNotes"_s << QVariant(u"r"_s) << false
                                        << true << QString();
        QTest::newRow("retainer paid") << u"group"_s << u"jobEventPaidRetainer"_s << QVariant(1) << u"jobEventPaid"_s << QVariant(1) << false << true
                                       << QString();
        // The integer 250 must leave as a double, so the expected value is written 250.0.
        QTest::newRow("retainer earnings") << u"group"_s << u"jobEventEarningsRetainer"_s << QVariant(250) << u"jobEventEarnings"_s << QVariant(250.0) << false
                                           << true << QString();
        // The edit passes a double, but the request must hold a float; the f suffix matters
        // because types are compared as well as values.
        QTest::newRow("markup rate") << u"timed"_s << u"markupRate"_s << QVariant(12.5) << u"markupRate"_s << QVariant(12.5f) << true << false << QString();
        QTest::newRow("tax 1") << u"timed"_s << u"tax1"_s << QVariant(7.5) << u"tax1"_s << QVariant(7.5f) << true << false << QString();
        QTest::newRow("tax 2") << u"timed"_s << u"tax2"_s << QVariant(2) << u"tax2"_s << QVariant(2.0f) << true << false << QString();
        // Numbers become booleans for the two flags: 1 is sent as true here and 0 as false in the
        // next row.
        QTest::newRow("markup") << u"timed"_s << u"markup"_s << QVariant(1) << u"markup"_s << QVariant(true) << true << false << u"commitEditing"_s;
        QTest::newRow("taxable") << u"timed"_s << u"taxable"_s << QVariant(0) << u"taxable"_s << QVariant(false) << true << false << u"commitEditing"_s;
        QTest::newRow("rate") << u"timed"_s << u"jobEventRate"_s << QVariant(95) << u"jobEventRate"_s << QVariant(95.0) << true << false << QString();
        QTest::newRow("time") << u"timed"_s << u"time"_s << QVariant(u"2:15:00"_s) << u"jobEventTime"_s << QVariant(u"2:15:00"_s) << true << false << QString();
        QTest::newRow("quantity") << u"units"_s << u"quantity"_s << QVariant(3.5) << u"quantity"_s << QVariant(3.5f) << true << false << QString();
        // Text with an offset is turned into a point in time: 10:00 at +0100 is 09:00 UTC.
        QTest::newRow("start date text") << u"units"_s << u"jobEventStartDate"_s << QVariant(u"2026-03-01 10:00:00 +0100"_s) << u"jobEventStartDate"_s
                                         << QVariant(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC)) << false << true << QString();
        // A key without a setter is not refused. It goes out under its own name, with the parent
        // and with an announcement.
        QTest::newRow("undefined key") << u"timed"_s << u"colourLabel"_s << QVariant(u"red"_s) << u"colourLabel"_s << QVariant(u"red"_s) << true << true
                                       << QString();
    }

    void settersSendOneRequest()
    {
        QFETCH(QString, target);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, sentKey);
        QFETCH(QVariant, sentValue);
        QFETCH(bool, withParent);
        QFETCH(bool, announced);
        QFETCH(QString, before);
        RecordingHooks hooks;
        Tree tree;
        // Any target other than group or units selects the timed child.
        const JobEventGroupSpecPtr event = target == u"group"_s ? tree.group : target == u"units"_s ? tree.units : tree.timed;
        // Taken before the edit, so that the last check can show the copy still serialises to the
        // same data.
        const QByteArray unchanged = event->data();
        // Observers of "setValueOnServer" hear of the edit after its request went out.
        qsizetype requestsWhenAnnounced = -1;
        // The counter stays at -1 if no matching notification arrives. A value of 1 means that the
        // request was already recorded when the observer ran; 0 would mean the announcement came
        // first.
        NotificationCenter::defaultCenter().addObserver(ChangeNotifications::PropertyValueChanged, event.get(), [&](const Notification &n) {
            if (n.userInfo.value(ChangeNotifications::KeyPathUserInfoKey) == u"setValueOnServer"_s)
                requestsWhenAnnounced = hooks.connection.requests.size();
        });
        // Declared for this row only, since Qt Test fails a test whose expected message never
        // appears.
        if (key == u"colourLabel"_s)
            QTest::ignoreMessage(QtInfoMsg, "setting value for undefined key colourLabel");

        QVERIFY(event->takeValueForKey(value, key));
        QCOMPARE(hooks.connection.requests.size(), 1);
        // Refers into the recorded list, so no further edit may be made while it is in use.
        const Request &request = hooks.connection.requests.first();
        QCOMPARE(request.operation, u"takeValue"_s);
        QCOMPARE(request.identifier, event->uniqueIdentifier());
        QCOMPARE(request.parent, withParent ? tree.group->uniqueIdentifier() : QString());
        QCOMPARE(request.project, kProjectId);
        QCOMPARE(request.key, sentKey);
        // Comparing values alone is not enough, because QVariant treats numbers of different types
        // as equal: an integer 95 would pass for 95.0.
        QCOMPARE(request.value.metaType(), sentValue.metaType());
        QCOMPARE(request.value, sentValue);
        QCOMPARE(requestsWhenAnnounced, announced ? 1 : -1);
        QCOMPARE(hooks.interface.calls, before.isEmpty() ? QStringList() : QStringList{before});
        QCOMPARE(event->data(), unchanged);
    }

    void startDateTextBecomesACalendarDate()
    {
        RecordingHooks hooks;
        Tree tree;
        bool announced = false;
        NotificationCenter::defaultCenter().addObserver(ChangeNotifications::PropertyValueChanged, tree.group.get(),
                                                        [&](const Notification &) { announced = true; });
        // The Retainer key takes the same path as the plain one and is sent without its suffix.
        QVERIFY(tree.group->takeValueForKey(u"2026-03-01 10:00:00 +0100"_s, u"jobEventStartDateRetainer"_s));
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].key, u"jobEventStartDate"_s);
        const QDateTime sent = hooks.connection.requests[0].value.toDateTime();
        QCOMPARE(sent.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
        QVERIFY(announced);

        // Text that is no date only logs a warning. The count below stays at 1, left over from the
        // first edit, which shows that nothing was sent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not a date for \"jobEventStartDate\""_s));
        tree.group->setJobEventStartDate(u"1 March"_s);
        QCOMPARE(hooks.connection.requests.size(), 1);

        // The end date has no edit of its own: a timed copy sends it after its delay,
        // any other copy takes it like a plain field.
        const QDateTime end(QDate(2026, 3, 1), QTime(11, 0), Qt::LocalTime);
        QVERIFY(tree.timed->takeValueForKey(end, u"jobEventEndDate"_s));
        QVERIFY(std::dynamic_pointer_cast<TimedJobEventSpec>(tree.timed)->hasWaitingDates());
        QVERIFY(tree.units->takeValueForKey(u"2026-03-01 11:00:00 -0500"_s, u"jobEventEndDate"_s));
        QCOMPARE(tree.units->jobEventEndDate(), end);
        // Still only the start date request: the timed copy is holding its end date back, and the
        // quantity copy stored its own locally.
        QCOMPARE(hooks.connection.requests.size(), 1);
    }

    void timeEditReachesTheRunningTimer()
    {
        RecordingHooks hooks;
        Tree tree;
        // A separate object made from the timed copy, so a change to one can be told apart from a
        // change to the other.
        auto running = std::dynamic_pointer_cast<TimedJobEventSpec>(tree.timed->copy());
        hooks.registry.insertInRunningTimers(running, -1);
        // The raw pointer owns nothing; the tree keeps the event alive.
        auto *leaf = dynamic_cast<JobEventSpec *>(tree.timed.get());
        // A null string counts as no time and is sent as 0:00:00. The running timer drops to zero
        // at once, while the copy in the tree keeps its 30 minutes.
        leaf->setTime(QString());
        QCOMPARE(hooks.connection.requests[0].value, QVariant(u"0:00:00"_s));
        QCOMPARE(running->hours(), 0u);
        QCOMPARE(running->minutes(), 0u);
        QCOMPARE(tree.timed->minutes(), 30u);
    }

    void paymentShowsItsNewAmountAtOnce()
    {
        RecordingHooks hooks;
        Tree tree;
        auto *payment = dynamic_cast<PaymentJobEventSpec *>(tree.payment.get());
        QVERIFY(payment);
        // Unlike the setters in the table above, this one also updates the copy immediately, so
        // the getter returns -40 before any answer from the service. Negative amounts are
        // accepted.
        payment->setJobEventEarnings(-40);
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].key, u"jobEventEarnings"_s);
        QCOMPARE(hooks.connection.requests[0].value, QVariant(-40.0));
        QVERIFY(hooks.connection.requests[0].parent.isEmpty());
        QCOMPARE(payment->jobEventEarnings(), -40.0);
    }

    void typeChanges()
    {
        RecordingHooks hooks;
        Tree tree;
        // Choosing the type the event already has must send nothing.
        tree.timed->setJobEventType(JobEventGroupSpec::TimedType);
        QVERIFY(hooks.connection.requests.isEmpty());
        QTest::ignoreMessage(QtInfoMsg, "can't change event type with apple script");
        // The key is accepted, so the call returns true, but it only logs a message and leaves the
        // type alone.
        QVERIFY(tree.timed->takeValueForKey(1, u"scriptJobEventType"_s));
        QVERIFY(hooks.connection.requests.isEmpty());

        tree.timed->setJobEventType(JobEventGroupSpec::FlatRateType);
        QCOMPARE(tree.timed->jobEventType(), uint(JobEventGroupSpec::FlatRateType));
        // Exactly one call is recorded, so the two attempts above did not touch the interface;
        // only the real change commits the editing in progress.
        QCOMPARE(hooks.interface.calls, QStringList{u"commitEditing"_s});
        QCOMPARE(hooks.connection.requests.size(), 1);
        const Request &request = hooks.connection.requests[0];
        QCOMPARE(request.operation, u"replace"_s);
        QCOMPARE(request.key, u"1"_s);
        // A bare type change carries no field values, in contrast to the replacement sent by
        // autofill.
        QVERIFY(request.value.toMap().isEmpty());
        QCOMPARE(request.parent, tree.group->uniqueIdentifier());
        QCOMPARE(request.project, kProjectId);
    }

    void autofillOnlyRenamesWithoutAPreset_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("name");
        // Three ways to end in a plain rename: no preset has the name, the edited event is itself
        // a group, or the preset found is a group.
        QTest::newRow("no preset") << u"timed"_s << u"unknown"_s;
        QTest::newRow("group") << u"group"_s << u"Design"_s;
        QTest::newRow("group preset") << u"timed"_s << u"Bundle"_s;
    }

    void autofillOnlyRenamesWithoutAPreset()
    {
        QFETCH(QString, target);
        QFETCH(QString, name);
        RecordingHooks hooks;
        hooks.interface.presets.insert(u"Design"_s, std::make_shared<FlatRateJobEvent>());
        hooks.interface.presets.insert(u"Bundle"_s, std::make_shared<JobEventGroup>());
        Tree tree;
        const auto event = target == u"group"_s ? tree.group : tree.timed;
        QVERIFY(event->takeValueForKey(name, u"autofillJobEventName"_s));
        // One takeValue request for the name and no replace request shows that the preset was not
        // applied.
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].operation, u"takeValue"_s);
        QCOMPARE(hooks.connection.requests[0].key, u"jobEventName"_s);
        QCOMPARE(hooks.connection.requests[0].value, QVariant(name));
    }

    void autofillTakesThePresetKeepingTimeAndDates()
    {
        RecordingHooks hooks;
        auto preset = std::make_shared<FlatRateJobEvent>();
        preset->setJobEventName(u"Design"_s);
        // Differs from the project rate of 80 on purpose, so the check below can tell which of the
        // two ends up in the replacement.
        preset->setJobEventRate(500);
        hooks.interface.presets.insert(u"Design"_s, preset);
        Tree tree;
        tree.timed->setAutofillJobEventName(u"Design"_s);
        QCOMPARE(hooks.connection.requests.size(), 1);
        const Request &request = hooks.connection.requests[0];
        QCOMPARE(request.operation, u"replace"_s);
        QCOMPARE(request.key, u"1"_s);
        QCOMPARE(request.parent, tree.group->uniqueIdentifier());
        QCOMPARE(request.project, kProjectId);
        const QVariantMap d = request.value.toMap();
        QCOMPARE(d.value(u"jobEventName"_s), QVariant(u"Design"_s));
        // The time comes from the edited event: 1 × 3600 + 30 × 60 = 5400 seconds. Notes and start
        // date are kept from it as well, while the name is the preset's.
        QCOMPARE(d.value(u"timeInterval"_s).toDouble(), 5400.0);
        QCOMPARE(d.value(u"jobEventRate"_s).toDouble(), 80.0);
        QCOMPARE(d.value(u"jobEventNotes"_s), QVariant(u"about the logo"_s));
        QCOMPARE(d.value(u"jobEventStartDate"_s).toDateTime(), tree.timed->jobEventStartDate());
    }

    // Without a project of its own the event is replaced in its parent's project, else
    // in the one the job event list shows.
    void autofillFindsTheProject_data()
    {
        QTest::addColumn<bool>("ownProject");
        QTest::addColumn<bool>("parentProject");
        QTest::addColumn<QString>("sentProject");
        QTest::newRow("own") << true << true << kProjectId;
        QTest::newRow("parent's") << false << true << kProjectId;
        QTest::newRow("the list's current one") << false << false << u"P-shown"_s;
    }

    void autofillFindsTheProject()
    {
        QFETCH(bool, ownProject);
        QFETCH(bool, parentProject);
        QFETCH(QString, sentProject);
        RecordingHooks hooks;
        hooks.interface.presets.insert(u"Design"_s, std::make_shared<FlatRateJobEvent>());
        Project shown;
        shown.setUniqueIdentifier(u"P-shown"_s);
        // Set for all rows, so the first two also show that the list's project is ignored when the
        // event or its parent can supply one.
        hooks.interface.currentProject = std::make_shared<ProjectSpec>(shown);
        Tree tree;
        if (!parentProject)
            tree.group->setProjectSpec(nullptr);
        if (!ownProject)
            tree.timed->setProjectSpec(nullptr);
        // Only the last row reaches the fallback that logs this; expecting the message in the
        // other rows would make them fail.
        if (!parentProject)
            QTest::ignoreMessage(QtInfoMsg, "wow, project id still nil, getting current project from Job Event List Controller");

        tree.timed->setAutofillJobEventName(u"Design"_s);
        QCOMPARE(hooks.connection.requests.size(), 1);
        QCOMPARE(hooks.connection.requests[0].project, sentProject);
    }

    void childrenAreInsertedAndRemovedByTheService()
    {
        RecordingHooks hooks;
        Tree tree;
        const auto added = std::make_shared<TimedJobEventSpec>();
        tree.group->insertInJobEventSpecs(added);
        // The new child learns its parent and project at once, but the group's list still has
        // three entries: inserting and removing only send requests and leave the list to the
        // service.
        QCOMPARE(added->parent(), tree.group);
        QCOMPARE(added->projectSpec(), tree.project);
        QCOMPARE(tree.group->children().size(), 3);
        tree.group->removeInChildren(tree.units);
        QCOMPARE(tree.group->children().size(), 3);

        // The extra parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(hooks.connection.operations(), (QStringList{u"insert"_s, u"remove"_s}));
        const Request &insert = hooks.connection.requests[0];
        // The inserted event travels as serialised data, so it is decoded again before the
        // identifiers are compared.
        QCOMPARE(JobEventSpecFactory::initWithData(insert.value.toByteArray())->uniqueIdentifier(), added->uniqueIdentifier());
        QCOMPARE(insert.parent, tree.group->uniqueIdentifier());
        QCOMPARE(insert.key, u"-1"_s);
        QCOMPARE(insert.project, kProjectId);
        const Request &remove = hooks.connection.requests[1];
        QCOMPARE(remove.identifier, tree.units->uniqueIdentifier());
        QCOMPARE(remove.parent, tree.group->uniqueIdentifier());
        QCOMPARE(remove.key, u"-1"_s);
    }

    void groupsRefuseTimerCommands()
    {
        RecordingHooks hooks;
        Tree tree;
        QTest::ignoreMessage(QtInfoMsg, "can't start timer on job event group");
        // A group has no timer to toggle, so the command ends in a log message and a single beep,
        // with no request.
        tree.group->handleToggleTimer();
        QCOMPARE(hooks.services.beeps, 1);
        QVERIFY(hooks.connection.requests.isEmpty());
    }
};

// Runs the tests with a core application and no GUI. The moc output is included after it because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestJobEventEdits)
#include "tst_jobeventedits.moc"
