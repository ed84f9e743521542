/*
 * Plays the user who settles sync conflicts, from the first pair shown to the choices reaching a
 * service. The dialog gathers one version per pair and sends the list only on a further click,
 * once all pairs are resolved. A recording service on a directly paired connection unpacks what
 * arrives, and the events' notes tell whose version was taken: "s1" is the server's second event,
 * "l1" this computer's. Delivery and the closed dialog's deletion go through the event loop, so
 * the tests wait for them with QTRY checks and watch the dialog through a QPointer.
 */
#include "../../controls/Gallery.h"

#include "foundation/Hook.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/checkout/CheckoutController.h"
#include "network/widgets/SyncConflictController.h"
#include "network/widgets/SyncConflictOVDataSource.h"
#include "network/widgets/SyncConflictReceiver.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/NetServiceConnection.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The service end of a direct connection that records the choices the dialog sends.
class RecordingGateway
{
public:
    struct Choice
    {
        QStringList notes;
        QString projectId;
        // Stays -1 when the project cannot be unpacked, which no event code used in these tests
        // equals.
        int displayCode = -1;
    };

    RecordingGateway()
        : dispatch(NetServerOps::all)
    {
        // The return value is the service's answer to the client: true once the choice is
        // recorded, false when it is turned away. A refused request is counted but leaves no
        // choice behind.
        dispatch.handle<NetServerOps::replaceEventsOnServer>([this](NetRequestContext &, const QByteArray &events, const QByteArray &project, const QString &) {
            if (refusing) {
                ++refused;
                return false;
            }
            const DataManager::ClosedToAdditions closed;
            Choice choice;
            // If the events cannot be unpacked the list is taken as empty, and anything that is
            // not a job event is skipped. Either way too few notes are recorded, so the comparison
            // in the test fails.
            const std::optional<QVariant> list = KeyedUnarchiver::unarchivedValue(events, nullptr, JobEventFactory::archiveClassNames());
            for (const QVariant &each : list ? list->toList() : QVariantList()) {
                if (auto event = std::dynamic_pointer_cast<JobEventGroup>(each.value<ArchivablePtr>()))
                    choice.notes.append(event->jobEventNotes());
            }
            const auto copy = std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(
                project, JobEventFactory::archiveClassNames() + QStringList{Project::ArchiveClassName, ProjectToDo::ArchiveClassName}));
            if (copy) {
                choice.projectId = copy->uniqueIdentifier();
                choice.displayCode = copy->projectDisplayCode();
            }
            choices.append(choice);
            return true;
        });
        // One end serves requests through the dispatch table, the other is what the gateways send
        // on. Both sides use the same client id, "me".
        auto [clientEnd, serviceEnd] = NetDirectTransport::makePair();
        service = std::make_unique<NetServiceConnection>(std::move(serviceEnd), dispatch);
        service->setClientId(u"me"_s);
        client = std::make_unique<NetClientConnection>(std::move(clientEnd));
    }

    // The connection is looked up at each call and not when the source is made, so resetting the
    // client later gives the dialog a gateway without one. The callable holds this object's
    // address, so the recorder must outlive its use.
    SyncConflictController::GatewaySource source()
    {
        return [this] { return NetClientGateway(client.get(), u"me"_s); };
    }

    // Declared before the service connection that is built with it, and therefore destroyed after
    // it.
    NetServerDispatch dispatch;
    std::unique_ptr<NetServiceConnection> service;
    std::unique_ptr<NetClientConnection> client;
    QList<Choice> choices;
    // The service waits for no choice of this client.
    bool refusing = false;
    int refused = 0;
};

// Records alerts by title and text instead of showing them.
class RecordingAlerts : public UserInterfaceServices
{
public:
    // Title and text are joined into one string so that a single prefix check covers both. The 0
    // answers the alert at once, with nobody there to click.
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &, int) override
    {
        alerts.append(title + u" / "_s + text);
        return 0;
    }
    QStringList alerts;
};

// The notes are what identifies an event after its trip through the archive, so each test gives
// its events different ones.
JobEventPtr conflictEvent(const QString &notes, double rate = 40)
{
    JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    made->setJobEventName(u"Event "_s + notes);
    made->setJobEventNotes(notes);
    made->setJobEventRate(rate);
    // A fixed local time, so that the outline's text can be predicted: 15:00:07 is shown as
    // 3:00:07 in the afternoon.
    made->setLastModifiedDate(QDateTime(QDate(2009, 3, 11), QTime(15, 0, 7), Qt::LocalTime));
    return made;
}

// Three pairs: the server's versions "s0".."s2", this computer's "l0".."l2".
struct Pairs
{
    Pairs()
    {
        // Entries at the same index form one conflict: saved[0] with notes "s0" faces remote[0]
        // with notes "l0".
        for (int i = 0; i < 3; ++i) {
            saved.append(conflictEvent(u"s"_s + QString::number(i)));
            remote.append(conflictEvent(u"l"_s + QString::number(i)));
        }
        project.setProjectName(u"Site"_s);
    }

    QList<JobEventPtr> saved;
    QList<JobEventPtr> remote;
    Project project;
};

// Gives one outline the focus the way the user does: a click on its first row.
void choose(SyncConflictController &dialog, bool local)
{
    QTreeView *outline = local ? dialog.localOutline() : dialog.serverOutline();
    const QRect row = outline->visualRect(outline->model()->index(0, 0));
    // Item views take their mouse events on the viewport, and visualRect() is in viewport
    // coordinates too. Focus matters because the chosen outline decides which version Accept
    // takes.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
}

QString grabName(const QString &state)
{
    return u"syncconflict-"_s + state;
}

} // namespace

class TestSyncConflictController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void choices_data();
    void choices();
    void heading_data();
    void heading();
    void outlineShowsThePair();
    void closingSendsNothing();
    void unanswerableChoicesCloseWithTheReason_data();
    void unanswerableChoicesCloseWithTheReason();
    void pushOpensTheWindowAndReturns();
};

void TestSyncConflictController::initTestCase()
{
    // Fixes the currency and time formats that outlineShowsThePair compares, whatever the
    // machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The recording service unpacks events and projects by their archive class names, so the
    // classes are registered before any test sends some.
    JobEventFactory::registerArchiveClasses();
    Project::registerArchiveClass();
    ProjectToDo::registerArchiveClass();
}

void TestSyncConflictController::choices_data()
{
    // Each step: S or L picks the server's or this computer's version of the pair shown,
    // a trailing * ticks "remaining" first.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("eventCode");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("the server's each time") << QStringList{u"S"_s, u"S"_s, u"S"_s} << 0 << QStringList{u"s0"_s, u"s1"_s, u"s2"_s};
    QTest::newRow("pair by pair") << QStringList{u"L"_s, u"S"_s, u"L"_s} << 1 << QStringList{u"l0"_s, u"s1"_s, u"l2"_s};
    // One step settles everything: l0 is the pair shown, and l1 and l2 follow without being shown.
    QTest::newRow("this computer's for all") << QStringList{u"L*"_s} << 2 << QStringList{u"l0"_s, u"l1"_s, u"l2"_s};
    // L takes l0, then S* takes s1 from the second pair and s2 from the third, which the user
    // never sees.
    QTest::newRow("one, then the server's for the rest") << QStringList{u"L"_s, u"S*"_s} << 0 << QStringList{u"l0"_s, u"s1"_s, u"s2"_s};
    QTest::newRow("two, then this computer's for the rest") << QStringList{u"S"_s, u"S"_s, u"L*"_s} << 1 << QStringList{u"s0"_s, u"s1"_s, u"l2"_s};
}

void TestSyncConflictController::choices()
{
    QFETCH(QStringList, steps);
    QFETCH(int, eventCode);
    QFETCH(QStringList, sent);

    RecordingGateway gateway;
    Pairs pairs;
    // Never deleted here: the dialog deletes itself once closed, and the QPointer turns null when
    // that has happened.
    QPointer<SyncConflictController> dialog = new SyncConflictController(gateway.source());
    dialog->setEventCode(eventCode);
    // Despite its name this returns with the dialog still open, so the test can go on to click in
    // it.
    dialog->runModalForSavedEvents(pairs.saved, pairs.remote, pairs.project);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->infoText(), u"0 of 3 job events resolved"_s);
    QCOMPARE(dialog->acceptButton()->text(), u"Accept"_s);
    // The server's version is the default.
    QCOMPARE(dialog->userSelection(), 0);
    const bool grabbing = QTest::currentDataTag() == QByteArray("pair by pair");
    if (grabbing)
        Gallery::grab(*dialog, grabName(u"first-pair"_s));

    // Counts accepted steps, not resolved events: a step with "remaining" adds one here but may
    // resolve several.
    int shown = 0;
    for (const QString &step : std::as_const(steps)) {
        QCOMPARE(dialog->acceptButton()->text(), u"Accept"_s);
        const bool local = step.startsWith(u'L');
        const bool remaining = step.endsWith(u'*');
        choose(*dialog, local);
        // The click goes near the left edge because a QCheckBox reacts only on its box and label,
        // and the middle of a wide one can be blank.
        if (remaining)
            QTest::mouseClick(dialog->remainingSwitch(), Qt::LeftButton, {}, QPoint(6, dialog->remainingSwitch()->height() / 2));
        // Also checks that the box is unticked on a plain step.
        QCOMPARE(dialog->remainingSwitch()->isChecked(), remaining);
        // Two flags in one number: 1 for this computer's version, 2 for all remaining. S gives 0,
        // L gives 1, S* gives 2 and L* gives 3.
        QCOMPARE(dialog->userSelection(), (local ? 1 : 0) + (remaining ? 2 : 0));
        if (grabbing && shown == 0)
            Gallery::grab(*dialog, grabName(u"local-chosen"_s));
        if (remaining && QTest::currentDataTag() == QByteArray("one, then the server's for the rest"))
            Gallery::grab(*dialog, grabName(u"remaining"_s));
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        ++shown;
        // Holds only while a pair is left to show. After the first plain step the text reads "1 of
        // 3" and the server's outline shows "s1"; the finished state is checked after the loop.
        if (!remaining && shown < 3) {
            QCOMPARE(dialog->infoText(), u"%1 of 3 job events resolved"_s.arg(shown));
            // The next pair is shown.
            const QModelIndex notes = dialog->serverOutline()->model()->index(0, 1);
            QCOMPARE(notes.data().toString(), u"s"_s + QString::number(shown));
        }
    }
    QCOMPARE(dialog->infoText(), u"3 of 3 job events resolved"_s);
    QCOMPARE(dialog->acceptButton()->text(), u"Update Server"_s);
    QCOMPARE(dialog->chosenEvents().size(), 3);
    // Resolving the last pair sends nothing yet: the button now reads "Update Server" and needs
    // one more click.
    QVERIFY(gateway.choices.isEmpty());
    if (grabbing)
        Gallery::grab(*dialog, grabName(u"update-server"_s));

    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    // The request travels through the event loop, so the choice may arrive only after the click
    // has returned.
    QTRY_COMPARE(gateway.choices.size(), 1);
    const RecordingGateway::Choice &choice = gateway.choices.constFirst();
    QCOMPARE(choice.notes, sent);
    QCOMPARE(choice.projectId, pairs.project.uniqueIdentifier());
    // The service replaces in the list of the event kind.
    QCOMPARE(choice.displayCode, eventCode);
    QTRY_VERIFY(dialog.isNull());
}

void TestSyncConflictController::heading_data()
{
    QTest::addColumn<int>("eventCode");
    QTest::addColumn<QString>("kind");

    QTest::newRow("work") << 0 << u"Job Events"_s;
    QTest::newRow("estimate") << 1 << u"Estimate Job Events"_s;
    QTest::newRow("retainer") << 2 << u"Retainer Job Events"_s;
    // A code outside the known kinds falls back to the same heading as code 0.
    QTest::newRow("unknown") << 7 << u"Job Events"_s;
}

void TestSyncConflictController::heading()
{
    QFETCH(int, eventCode);
    QFETCH(QString, kind);

    Pairs pairs;
    RecordingGateway gateway;
    SyncConflictController dialog(gateway.source());
    // This dialog lives on the stack, so it must not delete itself when closed.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.setEventCode(eventCode);
    QCOMPARE(dialog.eventCodeString(), kind);
    dialog.runModalForSavedEvents(pairs.saved, pairs.remote, pairs.project);
    QStringList labels;
    // Looks through the text of every label, so the test does not depend on the labels' names or
    // places.
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    QVERIFY(labels.contains(kind));
    QVERIFY(labels.contains(u"Site"_s));
}

void TestSyncConflictController::outlineShowsThePair()
{
    JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->setJobEventName(u"Group"_s);
    {
        const DataManager::ClosedToAdditions closed;
        group->insertInChildren(conflictEvent(u"first"_s, 73.5), 0);
        group->insertInChildren(conflictEvent(u"second"_s), 1);
    }
    Project project;
    RecordingGateway gateway;
    SyncConflictController dialog(gateway.source());
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    // The two sides of a pair need not have the same shape: the server has a group with two
    // children, this computer a single event.
    dialog.runModalForSavedEvents({group}, {conflictEvent(u"mine"_s, 73.5)}, project);

    const QAbstractItemModel *server = dialog.serverOutline()->model();
    QCOMPARE(server->rowCount(), 1);
    const QModelIndex top = server->index(0, 0);
    QCOMPARE(top.data().toString(), u"Group"_s);
    QCOMPARE(server->rowCount(top), 2);
    QCOMPARE(server->index(1, 1, top).data().toString(), u"second"_s);
    // Asked from a cell in column 1, the parent must still be the index in column 0, as comparing
    // model indexes includes the column.
    QCOMPARE(server->parent(server->index(1, 1, top)), top);
    QVERIFY(dialog.serverOutline()->isExpanded(top));

    const QAbstractItemModel *local = dialog.localOutline()->model();
    QCOMPARE(local->rowCount(), 1);
    QCOMPARE(local->rowCount(local->index(0, 0)), 0);
    QStringList headers;
    for (int column = 0; column < local->columnCount(); ++column)
        headers.append(local->headerData(column, Qt::Horizontal).toString());
    // Columns are found by their header text, so reordering them does not break the test.
    const QModelIndex rate = local->index(0, int(headers.indexOf(u"Rate"_s)));
    QCOMPARE(rate.data().toString(), u"$73.50"_s);
    QVERIFY(local->index(0, int(headers.indexOf(u"Last Modified"_s))).data().toString().contains(u"3:00:07"_s));
    QVERIFY(!(local->flags(rate) & Qt::ItemIsEditable));
    Gallery::grab(dialog, grabName(u"group"_s));
}

void TestSyncConflictController::closingSendsNothing()
{
    RecordingGateway gateway;
    Pairs pairs;
    QPointer<SyncConflictController> dialog = new SyncConflictController(gateway.source());
    dialog->runModalForSavedEvents(pairs.saved, pairs.remote, pairs.project);
    // One pair is accepted first, so that there is a choice that closing could wrongly send.
    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    QCOMPARE(dialog->chosenEvents().size(), 1);
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
    // There is no condition to wait for when nothing should happen, so this gives a stray request
    // time to arrive before the check.
    QTest::qWait(50);
    QVERIFY(gateway.choices.isEmpty());
}

void TestSyncConflictController::unanswerableChoicesCloseWithTheReason_data()
{
    QTest::addColumn<QString>("cause");
    // Holds the start of the expected "title / text" string. The row without one expects no alert
    // from the dialog.
    QTest::addColumn<QString>("alert");

    // The check-in's own alert says why; the window closes at once, before any choice.
    QTest::newRow("check-in not taken") << u"failed"_s << QString();
    // The in-process service took the place of the connection the conflicts came over.
    QTest::newRow("connection replaced") << u"replaced"_s << u"Conflicts Not Sent / The choices for “Site” were not sent. The connection"_s;
    QTest::newRow("connection closed") << u"closed"_s << u"Conflicts Not Sent / The choices for “Site” were not sent. The connection"_s;
    QTest::newRow("service waits for none") << u"refused"_s << u"Conflicts Not Sent / The choices for “Site” were not sent. Juvo Server no longer"_s;
}

void TestSyncConflictController::unanswerableChoicesCloseWithTheReason()
{
    QFETCH(QString, cause);
    QFETCH(QString, alert);

    RecordingAlerts alerts;
    const ScopedHook<UserInterfaceServices> installed(alerts);
    auto server = std::make_unique<RecordingGateway>();
    RecordingGateway local;
    // Names the recorder that the dialog's source uses. Pointing it elsewhere later imitates a
    // connection that was replaced while the window was open.
    RecordingGateway *current = server.get();
    Pairs pairs;
    // The lambda reads "current" at each call and captures it by reference, so the dialog must be
    // gone before these locals are. Both branches below wait for that.
    QPointer<SyncConflictController> dialog = new SyncConflictController([&] { return current->source()(); });
    dialog->runModalForSavedEvents(pairs.saved, pairs.remote, pairs.project);
    // Settles all three pairs with this computer's versions, so that the next click on the button
    // would send them.
    choose(*dialog, true);
    QTest::mouseClick(dialog->remainingSwitch(), Qt::LeftButton, {}, QPoint(6, dialog->remainingSwitch()->height() / 2));
    QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    QCOMPARE(dialog->acceptButton()->text(), u"Update Server"_s);

    // Here the notification alone closes the dialog; "Update Server" is never clicked.
    if (cause == u"failed"_s) {
        NotificationCenter::defaultCenter().post(CheckoutController::CheckInFailedNotification, nullptr,
                                                 {{CheckoutController::CheckInFailureReasonKey, u"Juvo Server did not answer."_s}});
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(alerts.alerts.isEmpty());
    } else {
        if (cause == u"refused"_s) {
            server->refusing = true;
        } else {
            // Both remaining causes switch to the other recorder. They differ in whether the first
            // connection still exists when the choices are sent.
            if (cause == u"closed"_s)
                server->client.reset();
            current = &local;
        }
        // Every failed sending must log this warning, with the project's name "Site" in it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^client: conflicts of Site not sent: "_s));
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(alerts.alerts.size(), 1);
        QVERIFY2(alerts.alerts.first().startsWith(alert), qPrintable(alerts.alerts.first()));
    }
    // Nothing reached the local copy, nor was taken as answered.
    QVERIFY(local.choices.isEmpty());
    QCOMPARE(local.refused, 0);
    QVERIFY(server->choices.isEmpty());
    // Only the refusing service ever sees the request. In the other rows the dialog gives up
    // without sending it on either connection.
    QCOMPARE(server->refused, cause == u"refused"_s ? 1 : 0);
}

void TestSyncConflictController::pushOpensTheWindowAndReturns()
{
    Pairs pairs;
    SyncConflictReceiver receiver;
    const ScopedHook<ShellReceiver> installed(receiver);
    // The receiver takes lists of the general archivable type, so the events are copied over as
    // shared pointers; the objects stay the same.
    const QList<ArchivablePtr> saved(pairs.saved.cbegin(), pairs.saved.cend());
    const QList<ArchivablePtr> remote(pairs.remote.cbegin(), pairs.remote.cend());
    auto project = std::make_shared<Project>();
    project->setProjectName(u"Pushed"_s);
    // The push is answered while the user has not decided yet.
    QCOMPARE(ShellReceiver::current().runConflictDialog(1, saved, remote, project), qint64(0));
    QPointer<SyncConflictController> dialog;
    // The receiver returns a number and not the dialog, so the window is searched for among the
    // visible top-level ones.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *shown = qobject_cast<SyncConflictController *>(widget); shown && shown->isVisible())
            dialog = shown;
    }
    QVERIFY(dialog);
    // The 1 passed with the push has to reach the dialog as its event code, which also decides its
    // heading.
    QCOMPARE(dialog->eventCode(), 1);
    QCOMPARE(dialog->infoText(), u"0 of 3 job events resolved"_s);
    QCOMPARE(dialog->serverOutline()->model()->index(0, 1).data().toString(), u"s0"_s);
    QCOMPARE(dialog->localOutline()->model()->index(0, 1).data().toString(), u"l0"_s);
    dialog->close();
    QTRY_VERIFY(dialog.isNull());
}

QTEST_MAIN(TestSyncConflictController)
#include "tst_syncconflictcontroller.moc"
