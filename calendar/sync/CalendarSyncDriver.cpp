#include "calendar/sync/CalendarSyncDriver.h"

#include "calendar/Logging.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "calendar/sync/FirstSyncHolds.h"
#include "calendar/sync/PullCache.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/settings/Defaults.h"
#include "transfer/calendar/SyncRecordKeys.h"

#include <algorithm>
#include <utility>

CalendarSyncDriver::CalendarSyncDriver(GatewaySource gateway, QObject *parent)
    : QObject(parent)
    , m_gateway(std::move(gateway))
    , m_watcher(std::make_unique<CalendarStoreWatcher>(CalendarStore::sharedCalendarStore()))
{
    m_timer.setInterval(kSyncIntervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CalendarSyncDriver::sync);
    m_automatically = Defaults::standard().boolForKey(SyncAutomaticallyKey);
    connect(&Defaults::standard(), &Defaults::valueChanged, this, &CalendarSyncDriver::defaultChanged);
    connect(m_watcher.get(), &CalendarStoreWatcher::itemFilesChanged, this, &CalendarSyncDriver::otherProgramChanged);
    // A calendar that came or went may be one a link names: every calendar is read again.
    connect(m_watcher.get(), &CalendarStoreWatcher::calendarsChanged, this, [this] { otherProgramChanged(QString()); });
    // Changes were lost: any calendar may have changed.
    connect(m_watcher.get(), &CalendarStoreWatcher::changesLost, this, [this] {
        m_changesLost = true;
        otherProgramChanged(QString());
    });
}

void CalendarSyncDriver::sync()
{
    if (!skippedForEditors())
        request(Pass::Full);
}

void CalendarSyncDriver::performInitialSync(const QStringList &letGo)
{
    for (const QString &project : letGo)
        m_letGoAtInitial.insert(project);
    request(Pass::Initial);
}

void CalendarSyncDriver::holdProject(const QString &projectIdentifier)
{
    FirstSyncHolds::shared().hold(projectIdentifier);
}

void CalendarSyncDriver::letGoProject(const QString &projectIdentifier)
{
    FirstSyncHolds::shared().letGo(projectIdentifier);
}

bool CalendarSyncDriver::holdsProject(const QString &projectIdentifier) const
{
    return FirstSyncHolds::shared().holds(projectIdentifier);
}

void CalendarSyncDriver::syncThen(std::function<void()> then)
{
    m_thenAfterNext.append(std::move(then));
    request(Pass::Full);
}

void CalendarSyncDriver::syncChanges()
{
    if (!skippedForEditors())
        request(Pass::Changes);
}

void CalendarSyncDriver::setupSyncTimer()
{
    m_timer.start();
}

bool CalendarSyncDriver::skippedForEditors() const
{
    if (!m_editors.open || !m_editors.open())
        return false;
    qCInfo(lcCalendar) << "child/editor windows open, will try syncing again in 3 minutes";
    return true;
}

void CalendarSyncDriver::defaultChanged(const QString &key)
{
    if (key != SyncAutomaticallyKey)
        return;
    const bool automatically = Defaults::standard().boolForKey(SyncAutomaticallyKey);
    if (std::exchange(m_automatically, automatically) == automatically)
        return;
    if (!automatically) {
        m_timer.stop();
        return;
    }
    setupSyncTimer();
    sync();
}

void CalendarSyncDriver::otherProgramChanged(const QString &calendar, const QStringList &fileNames)
{
    if (calendar.isEmpty())
        m_readAll = true;
    else
        m_changed[calendar] += fileNames;
    // Told during a pass (while it asks a question): the rest of it reads every file.
    if (m_syncing)
        CalendarStore::sharedCalendarStore().setUnchangedCalendars({});
    if (!Defaults::standard().boolForKey(SyncAutomaticallyKey))
        return;
    // The change is the user's, made elsewhere: it is taken in at once.
    if (m_editors.close)
        m_editors.close();
    request(Pass::Changes);
}

bool CalendarSyncDriver::distrustKeptReadsIfChangesPending()
{
    // A push writes back the items it reads: one read from the store's last read would
    // write that older copy over another program's change not yet told.
    if (!m_watcher->changesPending())
        return false;
    CalendarStore::sharedCalendarStore().setUnchangedCalendars({});
    return true;
}

namespace {

// Whether the journal holds entries for the push of to-dos, respectively of job events.
bool journalHolds(bool toDos, const QSet<QString> &held)
{
    const QList<SyncRecordPtr> pending = SyncJournal::shared().syncRecordsForSync();
    return std::any_of(pending.cbegin(), pending.cend(), [toDos, &held](const SyncRecordPtr &record) {
        return (record->changeType() >= SyncRecord::ToDoAdd) == toDos && !held.contains(record->value(SyncRecordKeys::ProjectIdentifier).toString());
    });
}

// The link as each step of a pass sees it: without the projects held then (a question
// of the pass may let one be held).
JUVCalendarPtr withoutHeld(const JUVCalendarPtr &link, const QSet<QString> &held)
{
    const QStringList projects = link->projectIds();
    if (std::none_of(projects.cbegin(), projects.cend(), [&held](const QString &project) { return held.contains(project); }))
        return link;
    auto seen = std::make_shared<JUVCalendar>(*link);
    for (const QString &project : held)
        seen->removeInProjectIdsIdMatching(project);
    return seen;
}

} // namespace

void CalendarSyncDriver::request(Pass pass)
{
    if (m_syncing) {
        // A question of the running pass lets events in: this one waits for its end.
        if (!m_pending || int(pass) > int(*m_pending))
            m_pending = pass;
        return;
    }
    for (std::optional<Pass> next = pass; next; next = std::exchange(m_pending, std::nullopt)) {
        const QList<std::function<void()>> then = std::exchange(m_thenAfterNext, {});
        run(*next);
        for (const std::function<void()> &each : then)
            each();
    }
}

void CalendarSyncDriver::run(Pass pass)
{
    m_syncing = true;
    const PullCache::Pass cachePass;
    if (pass == Pass::Initial) {
        for (const QString &project : std::exchange(m_letGoAtInitial, {}))
            letGoProject(project);
    }
    const QSet<QString> &held = FirstSyncHolds::shared().held();
    const NetClientGateway gateway = m_gateway();
    const bool allowDeletes = pass != Pass::Initial;
    const bool readAll = std::exchange(m_readAll, false) || pass != Pass::Changes;
    const bool changesLost = std::exchange(m_changesLost, false);
    const QHash<QString, QStringList> changed = std::exchange(m_changed, {});
    // Changes of these are told by nothing.
    const QStringList unwatched = m_watcher->unwatchedCalendars();
    const bool told = !m_watcher->changesPending();
    QList<JUVCalendarPtr> links;
    // Read since the watcher began: a pass over what changed need not look at their files
    // again, but for those other programs changed since. A full pass looks at every file,
    // as some changes are told by no watch (network mounts, files linked from elsewhere).
    QSet<QString> unchanged;
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    for (const JUVCalendarPtr &link : JUVCalendarList::sharedCalendarList().calendars()) {
        const QString &calendar = link->calendarIdentifier();
        const auto otherProgram = changed.constFind(calendar);
        const bool watched = !unwatched.contains(calendar);
        if (readAll || otherProgram != changed.cend() || !watched)
            links.append(link);
        if (readAll || !told || !watched || !m_readWhileWatched.contains(calendar))
            continue;
        if (otherProgram == changed.cend() || store.takeInChangedFiles(calendar, *otherProgram))
            unchanged.insert(calendar);
    }
    store.setUnchangedCalendars(unchanged);
    bool eventsSettled = true;
    for (const JUVCalendarPtr &link : std::as_const(links))
        eventsSettled = CalendarPull::refreshJobEventsFromCalendarStore(gateway, *withoutHeld(link, held), allowDeletes) && eventsSettled;
    // Read whole just now while watched: the rest of the pass need not look at their files
    // again, unless another program's change is told meanwhile.
    if (!changesLost) {
        for (const JUVCalendarPtr &link : std::as_const(links)) {
            if (!unwatched.contains(link->calendarIdentifier()))
                unchanged.insert(link->calendarIdentifier());
        }
        store.setUnchangedCalendars(unchanged);
    }
    // The second pull takes what the push linked, what the first could not carry through
    // and what another program changed meanwhile; without any of these it would find
    // nothing. The first one asked about deletions.
    bool pullAgain = distrustKeptReadsIfChangesPending() || !eventsSettled || journalHolds(false, held);
    CalendarPush::refreshCalendarStoreFromJobEvents(gateway, held);
    if (pullAgain) {
        for (const JUVCalendarPtr &link : std::as_const(links))
            CalendarPull::refreshJobEventsFromCalendarStore(gateway, *withoutHeld(link, held), false);
    }
    bool toDosSettled = true;
    for (const JUVCalendarPtr &link : std::as_const(links))
        toDosSettled = CalendarPull::refreshToDosFromCalendarStore(gateway, *withoutHeld(link, held), allowDeletes) && toDosSettled;
    pullAgain = distrustKeptReadsIfChangesPending() || !toDosSettled || journalHolds(true, held);
    CalendarPush::refreshCalendarStoreFromToDos(gateway, held);
    if (pullAgain) {
        for (const JUVCalendarPtr &link : std::as_const(links))
            CalendarPull::refreshToDosFromCalendarStore(gateway, *withoutHeld(link, held), false);
    }
    store.setUnchangedCalendars({});
    for (const JUVCalendarPtr &link : std::as_const(links))
        m_readWhileWatched.insert(link->calendarIdentifier());
    if (!SyncJournal::shared().writeWholeFile())
        qCWarning(lcCalendar) << "could not save the calendar journal after a pass";
    ++m_passes;
    qCInfo(lcCalendar) << "done syncing do clean up";
    m_syncing = false;
    Q_EMIT didFinishPullingData();
}
