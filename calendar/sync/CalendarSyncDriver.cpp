#include "calendar/sync/CalendarSyncDriver.h"

#include "calendar/Logging.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarPull.h"
#include "calendar/sync/CalendarPush.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/settings/Defaults.h"

CalendarSyncDriver::CalendarSyncDriver(GatewaySource gateway, QObject *parent)
    : QObject(parent)
    , m_gateway(std::move(gateway))
    , m_watcher(std::make_unique<CalendarStoreWatcher>(CalendarStore::sharedCalendarStore()))
{
    m_timer.setInterval(kSyncIntervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CalendarSyncDriver::sync);
    connect(m_watcher.get(), &CalendarStoreWatcher::itemFilesChanged, this, [this](const QString &calendar) { otherProgramChanged(calendar); });
    // A calendar that came or went may be one a link names: every calendar is read again.
    connect(m_watcher.get(), &CalendarStoreWatcher::calendarsChanged, this, [this] { otherProgramChanged(QString()); });
    // Changes were lost: any calendar may have changed.
    connect(m_watcher.get(), &CalendarStoreWatcher::changesLost, this, [this] { otherProgramChanged(QString()); });
}

void CalendarSyncDriver::sync()
{
    request(Pass::Full);
}

void CalendarSyncDriver::performInitialSync()
{
    request(Pass::Initial);
}

void CalendarSyncDriver::syncChanges()
{
    request(Pass::Changes);
}

void CalendarSyncDriver::setupSyncTimer()
{
    m_timer.start();
}

void CalendarSyncDriver::otherProgramChanged(const QString &calendar)
{
    if (calendar.isEmpty())
        m_readAll = true;
    else
        m_changed.insert(calendar);
    if (Defaults::standard().boolForKey(SyncAutomaticallyKey))
        syncChanges();
}

void CalendarSyncDriver::request(Pass pass)
{
    if (m_syncing) {
        // A question of the running pass lets events in: this one waits for its end.
        if (!m_pending || int(pass) > int(*m_pending))
            m_pending = pass;
        return;
    }
    for (std::optional<Pass> next = pass; next; next = std::exchange(m_pending, std::nullopt))
        run(*next);
}

void CalendarSyncDriver::run(Pass pass)
{
    m_syncing = true;
    const NetClientGateway gateway = m_gateway();
    const bool allowDeletes = pass != Pass::Initial;
    const bool readAll = pass != Pass::Changes || m_readAll;
    const QSet<QString> changed = std::exchange(m_changed, {});
    m_readAll = false;
    // Changes of these are told by nothing.
    const QStringList unwatched = readAll ? QStringList() : m_watcher->unwatchedCalendars();
    QList<JUVCalendarPtr> links;
    for (const JUVCalendarPtr &link : JUVCalendarList::sharedCalendarList().calendars()) {
        if (readAll || changed.contains(link->calendarIdentifier()) || unwatched.contains(link->calendarIdentifier()))
            links.append(link);
    }
    for (const JUVCalendarPtr &link : std::as_const(links))
        CalendarPull::refreshJobEventsFromCalendarStore(gateway, *link, allowDeletes);
    CalendarPush::refreshCalendarStoreFromJobEvents(gateway);
    // The second pull takes what the push linked; the first one asked about deletions.
    for (const JUVCalendarPtr &link : std::as_const(links))
        CalendarPull::refreshJobEventsFromCalendarStore(gateway, *link, false);
    for (const JUVCalendarPtr &link : std::as_const(links))
        CalendarPull::refreshToDosFromCalendarStore(gateway, *link, allowDeletes);
    CalendarPush::refreshCalendarStoreFromToDos(gateway);
    for (const JUVCalendarPtr &link : std::as_const(links))
        CalendarPull::refreshToDosFromCalendarStore(gateway, *link, false);
    if (!SyncJournal::shared().writeToDisk())
        qCWarning(lcCalendar) << "could not save the calendar journal after a pass";
    ++m_passes;
    qCInfo(lcCalendar) << "done syncing do clean up";
    m_syncing = false;
    Q_EMIT didFinishPullingData();
}
