/*
 * Checks how QuickTimerList holds, undoes, saves, restores and offers its quick timers in a menu.
 * Each test gets a temporary data folder, a new list registered with the running timer registry,
 * and a counter of the notifications that list sends. Results are read as lists of names with a
 * star for a running timer, so order, content and running state are compared in one step. Saved
 * files are also read with libplist, apart from the program's own reader, so a matching mistake in
 * writing and reading would still show.
 */
#include "ShellTestSupport.h"

#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "shell/registry/SubsystemEntries.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <plist/plist.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A running event gets a star after its name, so "Call*" runs and "Call" is stopped.
QStringList names(const QList<QuickTimerEventPtr> &events)
{
    QStringList list;
    for (const QuickTimerEventPtr &event : events)
        list.append(event->jobEventName() + (event->isRunning() ? u"*"_s : QString()));
    return list;
}

QuickTimerEventPtr named(const QString &name)
{
    auto event = std::make_shared<QuickTimerEvent>();
    event->setJobEventName(name);
    return event;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names of the events an independent reader finds in the file.
QStringList namesInFile(const QString &path)
{
    const QByteArray data = contents(path);
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    // A name no test uses, so an unreadable file fails the comparison with a clear text and not as
    // an empty list.
    if (!root)
        return {u"unreadable"_s};
    plist_t objects = plist_dict_get_item(root, "$objects");
    QStringList found;
    // Names come out in the order of the objects array, which the tests compare with the order of
    // the list.
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t item = plist_array_get_item(objects, i);
        plist_t name = plist_get_node_type(item) == PLIST_DICT ? plist_dict_get_item(item, "jobEventName") : nullptr;
        if (!name)
            continue;
        // The name is a reference into the objects.
        uint64_t uid = 0;
        // The dictionary holds only an index; the text itself is the entry at that index in the
        // same array.
        plist_get_uid_val(name, &uid);
        char *text = nullptr;
        plist_get_string_val(plist_array_get_item(objects, uint32_t(uid)), &text);
        found.append(QString::fromUtf8(text));
        std::free(text);
    }
    plist_free(root);
    return found;
}

} // namespace

// The quick timer list on a temporary data folder.
class TestQuickTimerList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void undoableAddAndDelete();
    void file_data();
    void file();
    void autosave();
    void clearedUntilRestored();
    void menu();

private:
    // Optional so that init() can make a new folder for each test and cleanup() can delete it.
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<QuickTimerList> m_list;
    int m_posted = 0;
};

void TestQuickTimerList::init()
{
    m_root.emplace();
    Defaults &defaults = Defaults::standard();
    // The root has to be set before any path below is asked for and before the list is made,
    // because the list reads its file when it is constructed.
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->path());
    for (const QString &key : {u"onlyAllowOneTimer"_s, u"autoRound"_s, CustomJobEvents::SavedPresetsDefault})
        defaults.removeObjectForKey(key);
    // Both the saved presets and the ones held in memory are cleared, or presets from an earlier
    // test could appear in the menu.
    QFile::remove(CustomJobEvents::savePath());
    CustomJobEvents::reset();
    QDir().mkpath(DataFolder::savePath());
    m_list = std::make_unique<QuickTimerList>();
    RunningTimerRegistry::current().setQuickTimers(m_list.get());
    m_posted = 0;
    // Bound to this one list as the sender, so it can only be added once the list exists. Lists
    // that tests make later are not counted.
    NotificationCenter::defaultCenter().addObserver(this, u"updateStatusMenuItem"_s, m_list.get(), [this](const Notification &) { ++m_posted; });
}

void TestQuickTimerList::cleanup()
{
    // The observer goes before the list it watches, and the folder goes last, after the objects
    // that take their paths from it.
    NotificationCenter::defaultCenter().removeObserver(this);
    m_list.reset();
    // The menu test registers an entry that refers to one of its local variables; the reset keeps
    // that entry from outliving the test.
    SubsystemEntries::resetShared();
    CustomJobEvents::reset();
    m_root.reset();
}

void TestQuickTimerList::undoableAddAndDelete()
{
    const QuickTimerEventPtr call = named(u"Call"_s);
    const QuickTimerEventPtr visit = named(u"Visit"_s);
    // An index of -1 adds at the end; 0 puts the event in front of the others.
    m_list->insertObjectInQuickTimerEventsAtIndex(call, -1);
    m_list->insertObjectInQuickTimerEventsAtIndex(visit, 0);
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"Visit"_s, u"Call"_s}));
    QCOMPARE(m_list->undoStack().undoText(), u"Add Quick Timer Event"_s);
    QCOMPARE(m_posted, 2);

    // A running event leaves stopped, by delete and by undo alike.
    call->startTimer();
    // The time of a running quick timer, here without a tick yet. With none running the text is
    // empty, as checked further down.
    QCOMPARE(m_list->runningQuickTimerTime(), u"0:00:00"_s);
    m_list->removeObjectFromQuickTimerEventsAtIndex(1);
    QVERIFY(!call->isRunning());
    QCOMPARE(m_list->undoStack().undoText(), u"Delete Quick Timer Event"_s);
    m_list->undoStack().undo();
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"Visit"_s, u"Call"_s}));
    visit->startTimer();
    // The delete is already undone, so this step takes back the adding of Visit, the last
    // insertion before it.
    m_list->undoStack().undo();
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"Call"_s}));
    QVERIFY(!visit->isRunning());
    QVERIFY(m_list->runningQuickTimerTime().isEmpty());
    // Two insertions, one delete and two undos. Starting and stopping a timer sends nothing with
    // the list as its sender.
    QCOMPARE(m_posted, 5);

    // Visit has already left the list through undo; naming it again is harmless and Call is still
    // removed.
    m_list->removeQuickTimerEvents({visit, call});
    QVERIFY(m_list->quickTimerEvents().isEmpty());
}

// An empty "stored" means that no file is written. The other rows hold content the list cannot
// use: bytes that are no archive, and a proper archive of objects that are not quick timer events.
void TestQuickTimerList::file_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("read");
    QTest::addColumn<bool>("movedAside");
    QTest::newRow("no file") << QByteArray() << QStringList() << false;
    QTest::newRow("no archive") << QByteArray("not a list of events") << QStringList() << true;
    QuickTimerEvent::registerArchiveClass();
    const JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    QTest::newRow("other job events") << KeyedArchiver::archivedObjects(QList<JobEventPtr>{timed}) << QStringList() << true;
}

void TestQuickTimerList::file()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, read);
    QFETCH(bool, movedAside);
    const QString path = QuickTimerList::pathForSaving();
    if (!stored.isEmpty()) {
        // The inner block closes the file, so its bytes are on disk before the new list reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stored);
    }
    // The list made now reads the file before anything can save over it.
    m_list.reset();
    m_list = std::make_unique<QuickTimerList>();
    QCOMPARE(names(m_list->quickTimerEvents()), read);
    // Content that cannot be used is moved beside the normal path, byte for byte, so the later
    // save does not destroy it.
    QCOMPARE(QFile::exists(path + u".unreadable"_s), movedAside);
    if (movedAside)
        QCOMPARE(contents(path + u".unreadable"_s), stored);

    const QuickTimerEventPtr design = named(u"Design & Build"_s);
    // No such client exists in this test. The identifiers must come back from the file as they
    // are, without being matched to anything.
    design->setIdentifiers({{u"clientIdentifier"_s, u"C-1"_s}});
    m_list->insertObjectInQuickTimerEventsAtIndex(design, -1);
    m_list->insertObjectInQuickTimerEventsAtIndex(named(u"Call"_s), -1);
    // Saved while running, yet the names read back below carry no star: a timer does not go on
    // after loading.
    design->startTimer();
    QVERIFY(m_list->saveQuickList());
    QCOMPARE(namesInFile(path), (QStringList{u"Design & Build"_s, u"Call"_s}));
    m_list.reset();
    QuickTimerList again;
    QCOMPARE(names(again.quickTimerEvents()), (QStringList{u"Design & Build"_s, u"Call"_s}));
    QCOMPARE(again.quickTimerEvents().first()->identifiers(), design->identifiers());
    // Saving and loading again must leave the copy set aside unchanged.
    if (movedAside)
        QCOMPARE(contents(path + u".unreadable"_s), stored);
}

// The autosave writes only while a timer runs. Adding an event does not make it write, so the file
// appears only after the start.
void TestQuickTimerList::autosave()
{
    const QString path = QuickTimerList::pathForSaving();
    const QuickTimerEventPtr call = named(u"Call"_s);
    m_list->insertObjectInQuickTimerEventsAtIndex(call, -1);
    m_list->saveIfNeeded();
    QVERIFY(!QFile::exists(path));
    call->startTimer();
    m_list->saveIfNeeded();
    QCOMPARE(namesInFile(path), QStringList{u"Call"_s});
}

// Emptying the list for a restore blocks saving until restoreQuickTimers() has read the file
// again. Otherwise the empty list would overwrite the events still waiting on disk.
void TestQuickTimerList::clearedUntilRestored()
{
    const QString path = QuickTimerList::pathForSaving();
    const QuickTimerEventPtr call = named(u"Call"_s);
    m_list->insertObjectInQuickTimerEventsAtIndex(call, -1);
    m_list->insertObjectInQuickTimerEventsAtIndex(named(u"Visit"_s), -1);
    QVERIFY(m_list->saveQuickList());
    // Emptied for a restore that has not finished: a save at quit leaves the file alone.
    m_list->clearQuickTimers();
    QVERIFY(!m_list->saveQuickList());
    QCOMPARE(namesInFile(path), (QStringList{u"Call"_s, u"Visit"_s}));
    m_list->restoreQuickTimers();
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"Call"_s, u"Visit"_s}));
    // Saving works again once the restore is done.
    QVERIFY(m_list->saveQuickList());

    // Filed events leave; identifiers the list does not hold change nothing.
    m_list->removeFiledEvents({m_list->quickTimerEvents().first()->uniqueIdentifier(), u"unknown"_s});
    QCOMPARE(names(m_list->quickTimerEvents()), QStringList{u"Visit"_s});
}

// Builds the menu from a list with one running timer, checks its items, then triggers them by
// position: 1 makes an untitled event, 2 opens the presets, 5 is the existing timer.
void TestQuickTimerList::menu()
{
    const JobEventPtr preset = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    preset->setJobEventName(u"Design & Build"_s);
    preset->setJobEventRate(80);
    // Only the timed preset may show up in the submenu; the flat rate one is left out, hence the
    // single action expected there.
    CustomJobEvents::setCustomJobEvents({JobEventFactory::jobEventByType(JobEventGroup::FlatRateType), preset});
    const QuickTimerEventPtr call = named(u"R&D call"_s);
    m_list->insertObjectInQuickTimerEventsAtIndex(call, -1);
    call->startTimer();
    auto *other = new QAction(u"Other timer"_s);

    // The caller owns the returned menu, so it is held in a smart pointer.
    std::unique_ptr<QMenu> menu(m_list->menuOfQuickEvents({other}));
    QStringList titles;
    // A disabled item is marked "(off)" and one with an icon gets a star; the icon marks the
    // running timer.
    for (QAction *item : menu->actions())
        titles.append(item->isSeparator() ? u"-"_s
                                          : item->text() + (item->isEnabled() ? QString() : u" (off)"_s) + (item->icon().isNull() ? QString() : u" *"_s));
    // Qt takes a single ampersand in an action's text as a shortcut mark, so names are shown with
    // it doubled: "R&D call" becomes "R&&D call". The last item is off because nothing is
    // registered yet to open the window.
    QCOMPARE(titles,
             (QStringList{u"Make New and Start Timer On: (off)"_s, u"Untitled"_s, u"Custom Event"_s, u"-"_s, u"Toggle Timer On: (off)"_s, u"R&&D call *"_s,
                          u"-"_s, u"Other timer"_s, u"-"_s, u"Show Quick Timer Events (off)"_s}));
    QMenu *custom = menu->actions().at(2)->menu();
    QCOMPARE(custom->actions().size(), 1);
    QCOMPARE(custom->actions().first()->text(), u"Design && Build"_s);

    // With the one-timer rule, a timer made from the menu stops the running one.
    Defaults::standard().setValue(u"onlyAllowOneTimer"_s, true);
    custom->actions().first()->trigger();
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"R&D call"_s, u"Design & Build*"_s}));
    QCOMPARE(m_list->quickTimerEvents().last()->jobEventRate(), 80.0);
    // The new event takes the preset's name and rate but has an identifier of its own, so one
    // preset can be used for many events.
    QVERIFY(m_list->quickTimerEvents().last()->uniqueIdentifier() != preset->uniqueIdentifier());
    menu->actions().at(1)->trigger();
    QCOMPARE(names(m_list->quickTimerEvents()), (QStringList{u"R&D call"_s, u"Design & Build"_s, u"Untitled*"_s}));
    // The menu was built before two more events joined the list, but this item still acts on the
    // event it was made for. Starting that one stops Untitled under the rule.
    menu->actions().at(5)->trigger();
    QCOMPARE(names(m_list->runningTimers()), QStringList{u"R&D call*"_s});

    bool opened = false;
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::OpenQuickTimerWindow, [&opened] { opened = true; });
    // Built again after the entry is registered; the last item is now enabled and calls the entry.
    menu.reset(m_list->menuOfQuickEvents({}));
    QAction *window = menu->actions().last();
    QVERIFY(window->isEnabled());
    window->trigger();
    QVERIFY(opened);
    // The callback draws the menu anew each time it is called, so the menu has to stay alive until
    // this returns.
    grabLightAndDark([&menu] { return menu->grab().toImage(); }, u"quicktimers-menu"_s);
}

QTEST_MAIN(TestQuickTimerList)
#include "tst_quicktimerlist.moc"
