/*
 * Exercises the presets controller with real defaults, a presets file on disk and the real table
 * model, while alerts are recorded instead of shown. The presets live in static state of
 * CustomJobEvents that outlasts any one controller, so init() clears that state, the file and the
 * defaults before it builds a new controller, and cleanup() takes things down in the opposite
 * order. Tests act through the controller, its model or its window and then compare two readings:
 * presetNames() gives the list in use, fileNames() what was saved. The two match for the user's
 * own presets and part on purpose while a server's presets are in use.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/former/FormerProductData.h"
#include "model/former/FormerProductImport.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/ClientPermissionsController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "panes/jobevents/PresetsTableModel.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Makes an event that belongs to no list yet; it becomes a preset only once it is handed to the
// controller. An empty name is allowed and is used by menus() to get a preset the menus leave out.
JobEventPtr preset(const QString &name, int type = JobEventGroup::TimedType, double rate = 0)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(name);
    event->setJobEventRate(rate);
    return event;
}

// Names in list order, whoever provided the presets, so a moved preset shows as a changed string
// such as "B,C,A,D,E". A preset without a name would show as an empty piece between two commas.
QString presetNames()
{
    QStringList names;
    for (const JobEventPtr &each : CustomJobEvents::customJobEvents())
        names.append(each->jobEventName());
    return names.join(u',');
}

// Reads the file anew on each call, so a change made in memory but not yet saved shows up as a
// difference. A file that cannot be read gives an empty list, the same result as a file without
// presets.
QStringList fileNames()
{
    QStringList names;
    for (const QVariant &each : CustomJobEvents::jobEventDictionariesFromDisk().value_or(QVariantList()))
        names.append(each.toMap().value(u"jobEventName"_s).toString());
    return names;
}

// "title tag enabled" for every item, separators as "-".
QStringList menuText(const QMenu &menu)
{
    QStringList items;
    for (const QAction *action : menu.actions()) {
        // An item without data is written as "none", which keeps it apart from an item whose tag
        // is -1: "Edit... none on" against "Untitled -1 on".
        if (action->isSeparator())
            items.append(u"-"_s);
        else
            items.append(
                u"%1 %2 %3"_s.arg(action->text(), action->data().isValid() ? action->data().toString() : u"none"_s, action->isEnabled() ? u"on"_s : u"off"_s));
    }
    return items;
}

// Takes the place of the pane behind a menu and writes each choice down as text, so that one list
// comparison proves which method was called, with which tag and in which order.
class RecordingTarget : public PresetMenuTarget
{
public:
    void addNewJobEvent() override { calls.append(u"add"_s); }
    void addNewJobEventGroup() override { calls.append(u"group"_s); }
    void addNewJobEventFromMenu(int tag) override { calls.append(u"preset %1"_s.arg(tag)); }
    void addNewChildJobEventFromMenu(int tag) override { calls.append(u"child %1"_s.arg(tag)); }
    QStringList calls;
};

} // namespace

// The presets controller: its menus, moving presets, the server's presets read-only and
// kept at a check-out, the window's fields, and the former product's presets, with PNG
// grabs of the window.
class TestCustomJobEventsController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each of its data rows. The old file and defaults must be
    // gone before the controller is built, because building it reads the presets and creates the
    // file if there is none.
    void init()
    {
        Defaults &defaults = Defaults::standard();
        // A failed check leaves its test at once and skips whatever that test would have put back.
        // Clearing the keys here, and not only at the end of the tests that set them, keeps one
        // failure from changing the next test's permissions or presets.
        for (const QString &key : {CustomJobEvents::SavedPresetsDefault, CustomJobEvents::ServerPresetsDefault, CustomJobEvents::DefaultRateInfoDefault,
                                   u"restrictedPermission"_s, u"permissionSettings"_s})
            defaults.removeObjectForKey(key);
        QFile::remove(CustomJobEvents::savePath());
        ClientList::setUserIsCheckedout(false);
        CustomJobEvents::reset();
        m_alerts = {};
        // In place before the controller exists and until after it is gone, so an alert raised at
        // any point of its life lands in m_alerts and no dialog waits for an answer.
        m_alertsHook.emplace(m_alerts);
        m_presets = std::make_unique<CustomJobEventsController>();
        // Checks the model's signals against its rows throughout the test. An insertion, move or
        // reset announced wrongly fails the test that caused it, even where that test looks only
        // at the names.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_presets->tableModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // The tester goes first because it watches a model that belongs to the controller. The alerts
    // hook goes after the controller, and the static presets are reset when nobody is left to use
    // them.
    void cleanup()
    {
        m_tester.reset();
        m_presets.reset();
        m_alertsHook.reset();
        CustomJobEvents::reset();
        // The registry handed out the controller by its role, so it starts afresh along with the
        // next controller.
        PaneRegistry::resetShared();
        ClientList::setUserIsCheckedout(false);
    }

    void registersAndAnswersByName()
    {
        // Nothing in init() registers the controller. Building it is enough to make it both the
        // pane for the Presets role and the current receiver.
        QVERIFY(PaneRegistry::shared().pane(PaneRegistry::Role::Presets) == m_presets.get());
        QVERIFY(&PresetsReceiver::current() == m_presets.get());
        // A first start leaves an empty presets file.
        QVERIFY(QFile::exists(CustomJobEvents::savePath()));
        m_presets->insertInCustomJobEvents(preset(u"Design"_s));
        m_presets->insertInCustomJobEvents(preset(u"Design"_s, JobEventGroup::FlatRateType));
        // Names need not be unique. The timed Design went in first and the flat rate one second,
        // and the lookup by name answers with the second.
        QCOMPARE(m_presets->interfaceHooks()->jobEventPresetMatchingName(u"Design"_s)->jobEventType(), int(JobEventGroup::FlatRateType));
        // A name that no preset has gives a null pointer, which callers must check for.
        QVERIFY(!m_presets->interfaceHooks()->jobEventPresetMatchingName(u"Other"_s));
        // Both presets of the same name are on file without any explicit save: each insertion is
        // written at once.
        QCOMPARE(fileNames(), (QStringList{u"Design"_s, u"Design"_s}));
    }

    // The expected texts are in the form menuText() makes. The timed column belongs to a menu that
    // lists timed presets alone and, unlike the other two, has neither a placeholder nor an edit
    // item, so without presets it is empty.
    void menus_data()
    {
        QTest::addColumn<bool>("withPresets");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QStringList>("timed");
        // A tag is the preset's place in the presets list, not in the menu. In the second row
        // Design, a nameless preset, Phase and Parts stand at 0 to 3, so Phase keeps tag 2 and
        // Parts tag 3 although nothing is shown for 1. The tag -1 names no preset.
        QTest::newRow("no presets") << false
                                    << QStringList{u"Add Job Event -1 on"_s, u"Add Job Event Group -1 on"_s, u"-"_s, u"No Custom Job Events none off"_s, u"-"_s,
                                                   u"Edit... none on"_s}
                                    << QStringList{u"Untitled -1 on"_s, u"-"_s, u"No Custom Job Events none off"_s, u"-"_s, u"Edit... none on"_s}
                                    << QStringList{};
        // Presets without a name are left out; a group is no child of a group.
        QTest::newRow("presets")
            << true << QStringList{u"Add Job Event -1 on"_s, u"Add Job Event Group -1 on"_s, u"-"_s, u"Design 0 on"_s, u"Phase 2 on"_s, u"Parts 3 on"_s, u"-"_s,
                                   u"Edit... none on"_s}
            << QStringList{u"Untitled -1 on"_s, u"-"_s, u"Design 0 on"_s, u"Phase 2 off"_s, u"Parts 3 on"_s, u"-"_s, u"Edit... none on"_s}
            << QStringList{u"Design 0 on"_s};
    }

    void menus()
    {
        QFETCH(bool, withPresets);
        QFETCH(QStringList, events);
        QFETCH(QStringList, children);
        QFETCH(QStringList, timed);
        if (withPresets) {
            for (const JobEventPtr &each :
                 {preset(u"Design"_s), preset(QString()), preset(u"Phase"_s, JobEventGroup::GroupType), preset(u"Parts"_s, JobEventGroup::QuantityType)})
                m_presets->insertInCustomJobEvents(each);
        }
        // Declared before the menus and therefore destroyed after them. The menus report to this
        // very object when an item is triggered, so it must outlive them.
        RecordingTarget target;
        std::unique_ptr<QMenu> eventsMenu(CustomJobEventsController::customEventsMenu(target));
        std::unique_ptr<QMenu> childMenu(CustomJobEventsController::customChildEventsMenu(target));
        QList<int> chosen;
        // This menu reports to a function instead of a target, which is why its choices are
        // collected in a list of their own.
        std::unique_ptr<QMenu> timedMenu(CustomJobEventsController::customTimedEventsMenu([&chosen](int tag) { chosen.append(tag); }));
        QCOMPARE(menuText(*eventsMenu), events);
        QCOMPARE(menuText(*childMenu), children);
        QCOMPARE(menuText(*timedMenu), timed);
        eventsMenu->actions().at(0)->trigger();
        eventsMenu->actions().at(1)->trigger();
        childMenu->actions().at(0)->trigger();
        if (withPresets) {
            // Separators count as actions. In the events menu the two Add items and a separator
            // take 0 to 2, Design, Phase and Parts 3 to 5, so action 5 is Parts and reports tag 3.
            // In the child menu Untitled and a separator come first, which puts Parts at 4.
            eventsMenu->actions().at(5)->trigger();
            childMenu->actions().at(4)->trigger();
            timedMenu->actions().at(0)->trigger();
            QCOMPARE(target.calls, (QStringList{u"add"_s, u"group"_s, u"child -1"_s, u"preset 3"_s, u"child 3"_s}));
            QCOMPARE(chosen, QList<int>{0});
        }
    }

    // The above column is a row number in the list as it stands before the move: the dragged
    // presets land above the preset that has that row at the time. Five presets A to E have rows 0
    // to 4.
    void moving_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("above");
        QTest::addColumn<QString>("order");
        QTest::newRow("two to the top") << QList<int>{1, 2} << 0 << u"B,C,A,D,E"_s;
        // Picked as C, then A, they still land as A, C: the list's order counts, not the order of
        // picking. Row 5 is one past the last row and so means the end.
        QTest::newRow("picked out of order") << QList<int>{2, 0} << 5 << u"B,D,E,A,C"_s;
        // A drop that names no row, given as -1, also goes to the end.
        QTest::newRow("to the end") << QList<int>{0, 3} << -1 << u"B,C,E,A,D"_s;
        // The row dropped above, 2, is itself being dragged. With B and C taken out, A, D and E
        // remain; one undragged row stood above the drop, so the two go back in after A and
        // nothing changes.
        QTest::newRow("onto their own place") << QList<int>{1, 2} << 2 << u"A,B,C,D,E"_s;
        QTest::newRow("the last above the second") << QList<int>{4} << 1 << u"A,E,B,C,D"_s;
    }

    void moving()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, above);
        QFETCH(QString, order);
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
            m_presets->insertInCustomJobEvents(preset(name));
        // Through the table's drop, as the window's drag ends.
        PresetsTableModel *model = m_presets->tableModel();
        // The indexes are passed on in the order of the data row, so that the rows picked out of
        // order really reach the model that way.
        QModelIndexList indexes;
        for (int row : std::as_const(rows))
            indexes.append(model->index(row, PresetsTableModel::NameColumn));
        // mimeData() hands a new object to its caller, who has to delete it. In a real drag the
        // drag object would do that.
        std::unique_ptr<QMimeData> dragged(model->mimeData(indexes));
        // Asked before the drop, as a view does. The answer and the drop have to agree, or a drag
        // would show a place it cannot use.
        QVERIFY(model->canDropMimeData(dragged.get(), Qt::MoveAction, above, 0, {}));
        model->dropMimeData(dragged.get(), Qt::MoveAction, above, 0, {});
        QCOMPARE(presetNames(), order);
        QCOMPARE(fileNames().join(u','), order);
    }

    void foreignDragsAreRefused()
    {
        m_presets->insertInCustomJobEvents(preset(u"A"_s));
        m_presets->insertInCustomJobEvents(preset(u"B"_s));
        PresetsTableModel *model = m_presets->tableModel();
        std::unique_ptr<QMimeData> own(model->mimeData({model->index(1, 0)}));
        // Onto a row rather than between rows.
        QVERIFY(!model->canDropMimeData(own.get(), Qt::MoveAction, -1, -1, model->index(0, 0)));
        // From another table: another window's drag or one made up by another program.
        PresetsTableModel other;
        std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0, 0)}));
        QVERIFY(!model->canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
        QMimeData forged;
        // The length is given because the first byte is zero: without it the array would be taken
        // as a string that ends there and would be empty. The format name is the right one, so the
        // refusal has to come from the contents. dropMimeData() is called directly to show that it
        // checks for itself and does not count on canDropMimeData().
        forged.setData(PresetsTableModel::RowsMimeType, QByteArray("\x00\x00\x00\x01", 4));
        QVERIFY(!model->dropMimeData(&forged, Qt::MoveAction, 0, 0, {}));
        QCOMPARE(presetNames(), u"A,B"_s);
    }

    // Follows one controller through the user's own presets, the server's, a check-out that keeps
    // the server's, the return to the user's own and a restored file. The steps build on each
    // other and cannot be reordered.
    void serverPresetsAreReadOnlyAndKeptApart()
    {
        m_presets->insertInCustomJobEvents(preset(u"Mine"_s));
        int changes = 0;
        // Counts announcements from here on, after the user's own preset was inserted. The
        // returned token is what removes the observer at the end, as the callback writes to a
        // local of this function.
        const auto observer = NotificationCenter::defaultCenter().addObserver(CustomJobEventsController::ChangedNotification, nullptr,
                                                                              [&changes](const Notification &) { ++changes; });
        QSignalSpy canEdit(m_presets.get(), &CustomJobEventsController::canEditChanged);
        m_presets->setUsesServerJobEvents(true);
        m_presets->setServerCustomJobEvents({preset(u"Theirs"_s, JobEventGroup::TimedType, 75)});
        // Turning the server's presets on and handing them over are two calls, but whether the
        // user may edit changes once, and the list below is announced once as well.
        QCOMPARE(canEdit.size(), 1);
        QVERIFY(!m_presets->okToModify());
        QCOMPARE(presetNames(), u"Theirs"_s);
        QCOMPARE(changes, 1);

        // Every change is refused with the restrictions alert.
        m_presets->addJobEvent();
        // With a single preset this move would change nothing even if it were allowed. It is
        // refused all the same, with an alert of its own, since the permission is asked for first.
        m_presets->movePresets({0}, -1);
        m_presets->createJobEventFromTable({std::make_shared<JobEventGroupSpec>()});
        QCOMPARE(m_alerts.titles, (QStringList{u"Custom Job Events"_s, u"Custom Job Events"_s, u"Custom Job Events"_s}));
        QCOMPARE(presetNames(), u"Theirs"_s);
        m_presets->saveCustomJobEvents();
        // Saving while the server's presets are in use leaves the user's file alone. Were the list
        // in use written out, Theirs would replace Mine on disk for good.
        QCOMPARE(fileNames(), QStringList{u"Mine"_s});

        // Default rates apply only to presets the user may edit.
        m_presets->setDefaultRateInfo({{CustomJobEvents::UseDefaultRateKey, true}, {CustomJobEvents::UseDefaultTaxRatesKey, true}});
        // The settings were stored as true, but both answers are false as long as the presets are
        // read-only. The stored values are not lost: useDefaultRate() is true again below, once
        // the user's own presets are back.
        QVERIFY(!m_presets->useDefaultRate());
        QVERIFY(!m_presets->useDefaultTaxRates());

        // Kept at the check-out, still in use by the checked-out copy.
        NotificationCenter::defaultCenter().post(CheckoutController::WillCheckoutNotification);
        // The order matters. The first notice comes while the server's presets are still there to
        // be kept; after it the state changes, the server's settings are emptied, and only then is
        // the new state announced.
        ClientList::setUserIsCheckedout(true);
        m_presets->setUsesServerJobEvents(false);
        m_presets->setServerCustomJobEvents({});
        NotificationCenter::defaultCenter().post(ClientList::UserIsCheckedoutStatusChangedNotification);
        QCOMPARE(presetNames(), u"Theirs"_s);
        // The whole event was kept and not just its name: the rate of 75 came with it.
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventRate(), 75.0);

        // Back from the check-out with a server that provides none: the user's own again.
        ClientList::setUserIsCheckedout(false);
        // Posted after the state was set, because those who listen look up the state when the
        // notice reaches them.
        NotificationCenter::defaultCenter().post(ClientList::UserIsCheckedoutStatusChangedNotification);
        QCOMPARE(presetNames(), u"Mine"_s);
        QVERIFY(m_presets->okToModify());
        QVERIFY(m_presets->useDefaultRate());

        // A restore brings another presets file: read at once.
        QVERIFY(PropertyList::writeFile(CustomJobEvents::savePath(),
                                        QVariantMap{{u"globalEvents"_s, QVariantList{preset(u"Restored"_s)->customJobEventDictionary()}}},
                                        PropertyList::Format::Xml));
        // The file was written past the controller, so only the notice below can make it read
        // again. The count is taken here because the steps of the check-out may have announced
        // changes too.
        const int before = changes;
        NotificationCenter::defaultCenter().post(u"RestoreDidFinish"_s);
        QCOMPARE(presetNames(), u"Restored"_s);
        QCOMPARE(m_presets->tableModel()->rowCount(), 1);
        QCOMPARE(changes, before + 1);
        NotificationCenter::defaultCenter().removeObserver(observer);
    }

    // A restricted permission alone still lets the user edit presets. Only together with a
    // check-out does it lock them, and a refused addition then gives the same alert title as with
    // a server's presets.
    void restrictedAndCheckedOut()
    {
        ClientPermissionsController::setRestrictedPermission(true);
        QVERIFY(m_presets->okToModify());
        ClientList::setUserIsCheckedout(true);
        QVERIFY(!m_presets->okToModify());
        m_presets->addJobEvent();
        QCOMPARE(m_alerts.titles, QStringList{u"Custom Job Events"_s});
        ClientPermissionsController::setRestrictedPermission(false);
    }

    void presetsFromJobEvents()
    {
        // The event has everything a preset keeps, its type, name and rate, and one thing it must
        // drop: being paid. createJobEventFromTable() gets a copy made by jobEventSpec(), in the
        // form in which the job event list holds its events.
        const JobEventPtr stored = preset(u"Cables"_s, JobEventGroup::QuantityType, 2.5);
        stored->setJobEventPaid(JobEventGroup::Paid);
        m_presets->createJobEventFromTable({jobEventSpec(*stored)});
        QCOMPARE(presetNames(), u"Cables"_s);
        const JobEventPtr made = CustomJobEvents::customJobEvents().first();
        QCOMPARE(made->jobEventType(), int(JobEventGroup::QuantityType));
        QCOMPARE(made->jobEventPaid(), int(JobEventGroup::Unbilled));
        QCOMPARE(made->jobEventRate(), 2.5);
        QCOMPARE(fileNames(), QStringList{u"Cables"_s});
    }

    // The clipboard is any program's: read within the copies' bounds and classes, and saved
    // once however many copies it holds.
    void pastingJobEvents()
    {
        // The group comes first and has a child, the fee is marked as paid. The checks below rely
        // on these places: 0 for what happens to children, 1 for what happens to the billing
        // state.
        const JobEventPtr phase = preset(u"Phase"_s, JobEventGroup::GroupType);
        phase->insertInChildren(preset(u"Sketch"_s, JobEventGroup::TimedType, 60), 0);
        const JobEventPtr fee = preset(u"Fee"_s, JobEventGroup::FlatRateType, 200);
        fee->setJobEventPaid(JobEventGroup::Paid);
        QList<JobEventGroupSpecPtr> copies{jobEventSpec(*phase), jobEventSpec(*fee)};
        // Together with the group and the fee this makes 202 copies in one paste. A save or an
        // announcement for each copy would show as 202 changes instead of the single one expected.
        for (int i = 0; i < 200; ++i)
            copies.append(jobEventSpec(*preset(u"Many %1"_s.arg(i))));
        QGuiApplication::clipboard()->setMimeData(JobEventPasteboard::mimeData(copies, u"text"_s));
        int announced = 0;
        // Registered under this test object, so the removal right after the paste needs no token.
        NotificationCenter::defaultCenter().addObserver(this, CustomJobEventsController::ChangedNotification, nullptr,
                                                        [&announced](const Notification &) { ++announced; });
        QVERIFY(m_presets->paste());
        NotificationCenter::defaultCenter().removeObserver(this);
        QCOMPARE(announced, 1);
        QCOMPARE(CustomJobEvents::customJobEvents().size(), 202);
        const JobEventPtr pasted = CustomJobEvents::customJobEvents().at(0);
        QCOMPARE(pasted->jobEventName(), u"Phase"_s);
        QCOMPARE(pasted->children().size(), 1);
        QCOMPARE(pasted->children().first()->jobEventRate(), 60.0);
        // New identifiers, none of a stored event's.
        QVERIFY(pasted->uniqueIdentifier() != phase->uniqueIdentifier());
        // The fee was copied as paid. As a preset it is unbilled, since nothing has been charged
        // for an event made from it.
        QCOMPARE(CustomJobEvents::customJobEvents().at(1)->jobEventPaid(), int(JobEventGroup::Unbilled));
        QCOMPARE(fileNames().size(), 202);
        QVERIFY(m_alerts.titles.isEmpty());

        // Bytes that are no copies, another program's text, and nothing add no preset.
        auto *hostile = new QMimeData;
        // The clipboard takes over the object, so it is made with new and not deleted here. It has
        // the right format name but contents that cannot be read as copies.
        hostile->setData(JobEventPasteboard::MimeType, QByteArray("JUVOJOBEVENTS") + QByteArray(64, 'z'));
        QGuiApplication::clipboard()->setMimeData(hostile);
        QVERIFY(!m_presets->paste());
        QGuiApplication::clipboard()->setText(u"Phase"_s);
        QVERIFY(!m_presets->paste());
        // Each paste that adds nothing is reported once, and the 202 presets from before remain.
        QCOMPARE(m_alerts.titles, (QStringList{u"Custom Job Events"_s, u"Custom Job Events"_s}));
        QCOMPARE(CustomJobEvents::customJobEvents().size(), 202);

        // Presets the server provides refuse the paste with the restrictions alert.
        QGuiApplication::clipboard()->setMimeData(JobEventPasteboard::mimeData({jobEventSpec(*fee)}, u"text"_s));
        // The clipboard holds a valid copy this time, so only the read-only state can stop the
        // paste.
        m_presets->setUsesServerJobEvents(true);
        QVERIFY(!m_presets->paste());
        // The title is the same as for contents that cannot be read. Only the text tells the two
        // refusals apart.
        QVERIFY(m_alerts.texts.last().contains(u"provided by your system administrator"_s));
        m_presets->setUsesServerJobEvents(false);
    }

    // Six states at three depths give 18 rows, each with a single state set, so a failing row
    // names what was carried over and how deep it was.
    void presetsForgetTheirProject_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("depth");
        // Indexed by depth: 0 copies the event itself, 1 the group around it, 2 a group around
        // that group.
        const char *const levels[] = {"the event", "a group's child", "a child of a group's group"};
        for (const QString &state : {u"checked out"_s, u"running"_s, u"logged"_s, u"timed"_s, u"paid"_s, u"calendar linked"_s}) {
            for (int depth = 0; depth < 3; ++depth)
                QTest::addRow("%s: %s", levels[depth], qPrintable(state)) << state << depth;
        }
    }

    // Whatever the copied event was in its project, and at whatever level below the copy,
    // its preset is a fresh event of its kind: new identifiers everywhere, no check-out,
    // timer, log, time, billing or calendar link, with its name and rate kept.
    void presetsForgetTheirProject()
    {
        QFETCH(QString, state);
        QFETCH(int, depth);
        // The event that gets the state is a timed one whatever the row, because the user log and
        // the occurrence date are reached through TimedJobEvent.
        const auto leaf = std::dynamic_pointer_cast<TimedJobEvent>(preset(u"Layout"_s, JobEventGroup::TimedType, 80));
        QVERIFY(leaf);
        JobEventPtr top = leaf;
        // Wraps the event from the inside out. For depth 2, Stage 0 holds Layout and Stage 1 holds
        // Stage 0, and top ends as Stage 1. For depth 0 the loop does not run and top is the event
        // itself.
        for (int level = 0; level < depth; ++level) {
            JobEventPtr group = preset(u"Stage %1"_s.arg(level), JobEventGroup::GroupType);
            group->insertInChildren(top, 0);
            top = group;
        }
        if (state == u"checked out"_s) {
            leaf->setCheckedout(true);
        } else if (state == u"running"_s) {
            // A running timer is two things, an open log entry and the flag, and the preset must
            // have neither.
            leaf->insertInUserLog(UserLog::initWithTimerStarted(), 0);
            leaf->setTimerRunning(true);
            // A group answers for the events below it. Seen as true here, the answer of false for
            // the made group further down shows that the timer inside was dropped.
            QVERIFY(top->timerRunning());
        } else if (state == u"logged"_s) {
            // A start followed by a stop: the timer no longer runs, but the log has entries that
            // must not reach the preset.
            leaf->insertInUserLog(UserLog::initWithTimerStarted(), 0);
            leaf->insertInUserLog(UserLog::initWithTimerStopped(), 1);
        } else if (state == u"timed"_s) {
            // Three hours, five minutes and nine seconds. Each part differs from zero, so each of
            // the three checks on the preset can fail by itself.
            leaf->setJobEventTime(u"3:05:09"_s);
        } else if (state == u"paid"_s) {
            leaf->setJobEventPaid(JobEventGroup::Paid);
        } else {
            // The link type 2 and event type 0 are chosen to differ from what a preset should
            // have, 0 and 1, so a value carried over cannot pass for a fresh one.
            leaf->setCalEventID(u"calendar-item-7"_s);
            leaf->setICalLinkType(2);
            leaf->setICalEventType(0);
            leaf->setRecurrenceJobEventIds({u"occurrence-1"_s});
            leaf->setOccurrenceDate(QDateTime(QDate(2021, 3, 4), QTime(9, 0), Qt::UTC));
        }
        // Collects the identifiers of all levels by following the first child, which is enough
        // because each group here holds one event. For depth 2 the set has three.
        QSet<QString> before{top->uniqueIdentifier()};
        for (JobEventPtr level = top; !level->children().isEmpty();) {
            level = level->children().first();
            before.insert(level->uniqueIdentifier());
        }

        m_presets->createJobEventFromTable({jobEventSpec(*top)});
        QCOMPARE(CustomJobEvents::customJobEvents().size(), 1);
        JobEventPtr made = CustomJobEvents::customJobEvents().first();
        QSet<QString> identifiers;
        // Has no end condition of its own. It leaves after checking the level that equals depth,
        // so the innermost event gets the same checks as the groups, and made is that event
        // afterwards.
        for (int level = 0;; ++level) {
            // Compared with the identifiers of all levels, so one that merely moved to another
            // level is found too.
            QVERIFY2(!before.contains(made->uniqueIdentifier()), qPrintable(u"level %1 kept its identifier"_s.arg(level)));
            identifiers.insert(made->uniqueIdentifier());
            QVERIFY(!made->checkedout());
            QVERIFY(!made->timerRunning());
            QCOMPARE(made->jobEventPaid(), int(JobEventGroup::Unbilled));
            QCOMPARE(made->hours(), 0u);
            QCOMPARE(made->minutes(), 0u);
            QCOMPARE(made->seconds(), 0u);
            QCOMPARE(made->calEventID(), QString());
            QCOMPARE(made->iCalLinkType(), 0);
            QCOMPARE(made->iCalEventType(), 1);
            QVERIFY(made->recurrenceJobEventIds().isEmpty());
            if (level == depth)
                break;
            QCOMPARE(made->jobEventType(), int(JobEventGroup::GroupType));
            QCOMPARE(made->children().size(), 1);
            made = made->children().first();
        }
        // One distinct identifier for each level, so the copies do not share one among themselves
        // either.
        QCOMPARE(identifiers.size(), depth + 1);
        const auto timed = std::dynamic_pointer_cast<TimedJobEvent>(made);
        QVERIFY(timed);
        QCOMPARE(timed->jobEventName(), u"Layout"_s);
        QCOMPARE(timed->jobEventRate(), 80.0);
        QVERIFY(timed->userLog().isEmpty());
        QVERIFY(!timed->occurrenceDate().isValid());
        // The project's event is as it was.
        QCOMPARE(leaf->checkedout(), state == u"checked out"_s);
    }

    void windowFields()
    {
        m_presets->insertInCustomJobEvents(preset(u"Design"_s, JobEventGroup::TimedType, 0.125));
        m_presets->insertInCustomJobEvents(preset(u"Parts"_s, JobEventGroup::QuantityType, 2.5));
        QDialog *window = m_presets->window();
        // Found by object name, so renaming the field in the window leaves these pointers null.
        auto *name = window->findChild<QLineEdit *>(u"name"_s);
        auto *rate = window->findChild<QLineEdit *>(u"rate"_s);
        QTableView *table = m_presets->tableView();

        table->selectRow(1);
        // The decimals shown depend on the type: three for a quantity, two for a timed event. The
        // second row is selected first, so the field has to change its format along with the
        // selection.
        QCOMPARE(rate->text(), QLocale().toString(2.5, 'f', 3));
        table->selectRow(0);
        QCOMPARE(rate->text(), QLocale().toString(0.125, 'f', 2));
        // A rename leaves a rate finer than the field shows as it was.
        name->setText(u"Design work"_s);
        // setText() does not emit textEdited, which stands for typing alone. The signal is sent by
        // hand so that the window takes the text as the user's.
        Q_EMIT name->textEdited(name->text());
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventName(), u"Design work"_s);
        // Two decimals cannot show 0.125. Had the rename also read the rate field back, the rate
        // would now be the rounded value.
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventRate(), 0.125);
        // A typed rate is taken exactly.
        rate->setText(u"100000.01"_s);
        Q_EMIT rate->textEdited(rate->text());
        // A single precision number cannot hold this rate: near 100000 its steps are about 0.008,
        // and the nearest is 100000.0078. The value has to stay a double all the way.
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventRate(), 100000.01);
        window->accept();
        // Drops the presets in memory and reads them from disk, so the checks below see what
        // closing the window saved.
        CustomJobEvents::reset();
        CustomJobEvents::reloadJobEvents();
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventRate(), 100000.01);
        QCOMPARE(presetNames(), u"Design work,Parts"_s);

        // The rule that guards rates keeps the window shut.
        InterfaceHooks::current().setPermissionSettings({{u"jobEventRate"_s, true}});
        // Hidden first, so that a window still not visible after the call means that opening was
        // refused.
        window->hide();
        m_presets->openCustomJobEvents();
        QVERIFY(!window->isVisible());
        // The hooks are shared by the whole process, so the rule is lifted again here.
        InterfaceHooks::current().setPermissionSettings({});
    }

    void deletingAndChangingType()
    {
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s})
            m_presets->insertInCustomJobEvents(preset(name, JobEventGroup::TimedType, 12.5));
        m_presets->window();
        QTableView *table = m_presets->tableView();
        table->selectRow(0);
        // Adds row 2 to the selection without clearing row 0, which leaves a gap at row 1. Both
        // changes below have to act on the selected rows alone and pass over B.
        table->selectionModel()->select(m_presets->tableModel()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_presets->changeType(JobEventGroup::MileageType);
        QCOMPARE(CustomJobEvents::customJobEvents().at(0)->jobEventType(), int(JobEventGroup::MileageType));
        QCOMPARE(CustomJobEvents::customJobEvents().at(2)->jobEventType(), int(JobEventGroup::MileageType));
        // The change of type keeps the rate of 12.5.
        QCOMPARE(CustomJobEvents::customJobEvents().at(0)->jobEventRate(), 12.5);
        QCOMPARE(CustomJobEvents::customJobEvents().at(1)->jobEventType(), int(JobEventGroup::TimedType));
        // Deletes the same two rows, so the selection has survived the change of type. Taking A
        // out moves C from row 2 to row 1; a deletion that went on with the old numbers would miss
        // it.
        m_presets->deleteJobEvent();
        QCOMPARE(presetNames(), u"B"_s);
        QCOMPARE(fileNames(), QStringList{u"B"_s});
    }

    void formerPresetsImportedOnce()
    {
        Defaults &defaults = Defaults::standard();
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
        // The former product's entry has its rate as text under keys of its own, so the import has
        // to translate it and cannot take it over as it is.
        defaults.setValue(FormerProductData::CustomJobEventsKey, QVariantList{QVariantMap{{u"Name"_s, u"Consulting"_s}, {u"Rate"_s, u"90.00"_s}}});
        QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 1);
        // The source entry is still there. What stops a second import is the mark left by the
        // first, which is why both marks are cleared at the start.
        QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 0);
        QCOMPARE(presetNames(), u"Consulting"_s);
        QCOMPARE(fileNames(), QStringList{u"Consulting"_s});
        // init() does not know these keys, so the test takes them out itself.
        for (const QString &key :
             {FormerProductImport::ImportedCustomJobEventsCompleteKey, FormerProductImport::ImportedCustomJobEventsKey, FormerProductData::CustomJobEventsKey})
            defaults.removeObjectForKey(key);
    }

    // Checks nothing by itself and leaves pictures to look at: a timed preset, a group and the
    // server's presets, each in light and dark.
    void gallery()
    {
        m_presets->insertInCustomJobEvents(preset(u"Design"_s, JobEventGroup::TimedType, 85));
        m_presets->insertInCustomJobEvents(preset(u"Phase"_s, JobEventGroup::GroupType));
        m_presets->insertInCustomJobEvents(preset(u"Parts"_s, JobEventGroup::QuantityType, 2.5));
        QDialog *window = m_presets->window();
        // A fixed size keeps the pictures comparable between runs.
        window->resize(560, 320);
        window->show();
        m_presets->tableView()->selectRow(0);
        grabLightAndDark(*window, u"presets-timed"_s);
        m_presets->tableView()->selectRow(1);
        grabLightAndDark(*window, u"presets-group"_s);
        m_presets->setUsesServerJobEvents(true);
        m_presets->setServerCustomJobEvents({preset(u"Server rate"_s, JobEventGroup::TimedType, 120)});
        // The list was exchanged, so a row is selected again to have the fields filled in the
        // picture.
        m_presets->tableView()->selectRow(0);
        grabLightAndDark(*window, u"presets-from-server"_s);
        window->hide();
    }

private:
    // The order of these members matters when the object goes away: they are destroyed from the
    // last to the first, so the tester goes before the controller, and the controller before the
    // hook and the alerts it writes to.
    AnsweringAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    std::unique_ptr<CustomJobEventsController> m_presets;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

QTEST_MAIN(TestCustomJobEventsController)
#include "tst_customjobeventscontroller.moc"
