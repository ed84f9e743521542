/*
 * Counts a job's time second by second through a timer the event owns, and keeps a chosen client,
 * project and group with it. startTimer() creates the timer, whose timeouts drive timerFired(),
 * and stopTimer() destroys it; both write to the user log. The choices form a chain: the client
 * decides the possible projects and the project the possible groups, so they are set in that
 * order. m_identifiers mirrors the choices as texts and is what gets archived; after reading,
 * restoreSelectionsFromIdentifiers() has to look the objects up again. Ticks, toggles and renames
 * are announced as updateStatusMenuItem.
 */
#include "timing/quick/QuickTimerEvent.h"

#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/UserLog.h"
#include "network/client/NetClientController.h"
#include "panes/clients/ClientListController.h"
#include "timing/TimingLogging.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

const QString QuickTimerEvent::ArchiveClassName = u"QuickTimerEvent"_s;
const QString QuickTimerEvent::ClientIdentifierKey = u"clientIdentifier"_s;
const QString QuickTimerEvent::ProjectIdentifierKey = u"projectIdentifier"_s;
const QString QuickTimerEvent::JobEventGroupIdentifierKey = u"jobEventGroupIdentifier"_s;

namespace {

const QString UpdateStatusMenuItem = u"updateStatusMenuItem"_s;
const QString IdentifiersKey = u"identifiers"_s;

// Goes by the stored type, not by whether a conversion would work, so the text "5" or a boolean is
// refused although QVariant could turn either into a number.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A whole counter within 0 and the bound; nothing for another type or value.
std::optional<qint64> widgetCounter(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked while the value is still a double, because casting NaN or a number too
    // large for qint64 has no defined result.
    if (!std::isfinite(number) || number < 0 || number > double(QuickTimerEvent::MaxWidgetCounter))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QuickTimerEvent::QuickTimerEvent()
{
    setJobEventName(QCoreApplication::translate("QuickTimerEvent", "Untitled"));
    // Only a first value: startTimer() replaces it as long as the counters are all zero.
    setPrimitiveJobEventStartDate(Clock::current().now());
    updatePossibleClients();
}

QuickTimerEvent::~QuickTimerEvent() = default;

void QuickTimerEvent::registerArchiveClass()
{
    // The archive names and the list's constructor both lead here, so repeated calls must do
    // nothing. The base classes are registered before the class that builds on them.
    static std::once_flag once;
    std::call_once(once, [] {
        JobEventFactory::registerArchiveClasses();
        Archivable::registerClass<QuickTimerEvent>(ArchiveClassName, Archivable::classChain(u"TimedJobEvent"_s));
    });
}

QStringList QuickTimerEvent::archiveClassNames()
{
    registerArchiveClass();
    return QStringList{ArchiveClassName, u"UserLog"_s};
}

// All values are checked before an event is built, so a refused dictionary has no side effects.
// The error pointer is written without a null test and must be valid; it stays untouched on
// success.
std::shared_ptr<QuickTimerEvent> QuickTimerEvent::initWithWidgetDictionary(const QVariantMap &dictionary, QString *error)
{
    // Three outcomes: a missing key gives an empty text, a fitting text is returned, and a wrong
    // type or excess length gives nothing. The check below therefore refuses bad values but not
    // absent ones.
    const auto text = [&](const QString &key, qsizetype bound) -> std::optional<QString> {
        const QVariant value = dictionary.value(key);
        if (!value.isValid())
            return QString();
        if (value.typeId() != QMetaType::QString || value.toString().size() > bound)
            return std::nullopt;
        return value.toString();
    };
    const std::optional<QString> name = text(u"jobEventName"_s, MaxWidgetNameLength);
    const std::optional<QString> notes = text(u"jobEventNotes"_s, MaxWidgetNotesLength);
    if (!name || !notes) {
        *error = u"a name or notes that are no text of a bounded length"_s;
        return nullptr;
    }
    const QVariant rateValue = dictionary.value(u"jobEventRate"_s);
    const double rate = rateValue.isValid() && isNumber(rateValue) ? rateValue.toDouble() : 0;
    // NaN compares false with both bounds, so only the isfinite() test keeps it out. A missing
    // rate has become 0 above and passes.
    if ((rateValue.isValid() && !isNumber(rateValue)) || !std::isfinite(rate) || rate < 0 || rate > MaxWidgetRate) {
        *error = u"a rate that is no number within bounds"_s;
        return nullptr;
    }
    qint64 counters[3] = {};
    const QString counterKeys[3] = {u"hours"_s, u"minutes"_s, u"seconds"_s};
    for (int i = 0; i < 3; ++i) {
        const QVariant value = dictionary.value(counterKeys[i]);
        // A missing counter stays 0, so a widget may send just the minutes.
        if (!value.isValid())
            continue;
        const std::optional<qint64> counter = widgetCounter(value);
        if (!counter) {
            *error = u"%1 that are no whole number from 0 to %2"_s.arg(counterKeys[i]).arg(MaxWidgetCounter);
            return nullptr;
        }
        counters[i] = *counter;
    }
    auto event = std::make_shared<QuickTimerEvent>();
    // Without a name the event keeps the "Untitled" its constructor gave it.
    if (!name->isEmpty())
        event->setJobEventName(*name);
    event->setJobEventNotes(*notes);
    event->setJobEventRate(float(rate));
    // One total, carried from the seconds upward.
    const qint64 seconds = (counters[0] * 60 + counters[1]) * 60 + counters[2];
    // Counters above 59 are carried: 1 hour, 75 minutes and 90 seconds make 8190 seconds, which
    // gives 2 hours, 16 minutes and 30 seconds. With all three at their bound the total is
    // 3,661,000,000, too much for a signed 32-bit number, hence the qint64.
    event->setHours(uint(seconds / 3600));
    event->setMinutes(uint(seconds / 60 % 60));
    event->setSeconds(uint(seconds % 60));
    return event;
}

std::shared_ptr<QuickTimerEvent> QuickTimerEvent::fromPresetDictionary(const QVariantMap &dictionary)
{
    auto event = std::make_shared<QuickTimerEvent>();
    event->loadWithDictionary(dictionary);
    // These four settings must follow the loading, so that they replace whatever the dictionary
    // held for them. Two events made from one preset thus get separate identifiers.
    event->setUniqueIdentifier(generateUniqueId());
    event->setJobEventType(TimedType);
    event->setPrimitiveJobEventStartDate(Clock::current().now());
    event->setTimerRunning(false);
    return event;
}

void QuickTimerEvent::toggleTimer()
{
    // Read before anything is stopped. Otherwise a running event, stopped below along with the
    // others, would look idle and be started again instead of staying off.
    const bool wasRunning = isRunning();
    if (Defaults::standard().boolForKey(u"onlyAllowOneTimer"_s)) {
        // Stops this one too when it runs, through the quick timers of the registry.
        RunningTimerRegistry::current().stopAllTimers(nullptr);
        // Still running here means the registry did not reach this event, so it is stopped
        // directly.
        if (isRunning())
            stopTimer();
        if (!wasRunning)
            startTimer();
    } else if (wasRunning) {
        stopTimer();
    } else {
        startTimer();
    }
    // Posted last, so that an observer reading the event finds the new state.
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void QuickTimerEvent::startTimer()
{
    // A second start would add another log entry and replace the ticking timer.
    if (isRunning())
        return;
    // A fresh event takes the time of its first start; one with time keeps its start.
    if (!jobEventStartDate().isValid() || (hours() == 0 && minutes() == 0 && seconds() == 0))
        setPrimitiveJobEventStartDate(Clock::current().now());
    appendLogEntry(UserLog::initWithTimerStarted());
    setTimerRunning(true);
    m_tick = std::make_unique<QTimer>();
    m_tick->setInterval(1000);
    // The timer is also the context object of the connection, so the link ends with it. As the
    // event owns the timer, the captured pointer is not used after the event is gone.
    QObject::connect(m_tick.get(), &QTimer::timeout, m_tick.get(), [this] { timerFired(); });
    m_tick->start();
    // The base class gets a plain pointer while m_tick keeps ownership; stopTimer() must therefore
    // set it back to null when it destroys the timer.
    setTimer(m_tick.get());
    RunningTimerRegistry::current().startMonitoring();
}

void QuickTimerEvent::stopTimer()
{
    if (!isRunning())
        return;
    m_tick.reset();
    setTimer(nullptr);
    setPrimitiveJobEventEndDate(Clock::current().now());
    if (Defaults::standard().integerForKey(u"autoRound"_s) == 1)
        autoRound();
    setTimerRunning(false);
    appendLogEntry(UserLog::initWithTimerStopped());
    // Comes after the running flag is off, so that a search for running timers no longer finds
    // this one.
    RunningTimerRegistry::current().stopMonitoringUnlessTimersRun();
}

bool QuickTimerEvent::isRunning() const
{
    return timerRunning();
}

void QuickTimerEvent::timerFired()
{
    // A second past 59 carries into the minutes: 4 minutes 59 seconds becomes 5 minutes 0 seconds.
    if (seconds() >= 59) {
        setSeconds(0);
        setMinutes(minutes() + 1);
    } else {
        setSeconds(seconds() + 1);
    }
    // The "tick" entry lets observers tell the regular second from a toggle, rename or new choice,
    // which post the same name without it.
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this, {{u"tick"_s, true}});
}

QString QuickTimerEvent::jobEventTime() const
{
    // The setting is read on each call, so a change shows at the next reading. The decimal form is
    // made from hours and minutes alone.
    if (Defaults::standard().boolForKey(u"showTimeInDecimal"_s))
        return decimalHoursText(qint64(hours()), qint64(minutes()));
    return updatedJobEventTime();
}

void QuickTimerEvent::setJobEventTime(const QString &time)
{
    TimedJobEvent::setJobEventTime(time);
}

void QuickTimerEvent::setJobEventName(const QString &name)
{
    TimedJobEvent::setJobEventName(name);
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

bool QuickTimerEvent::canCommit() const
{
    return m_selectedClient && m_selectedProject;
}

QString QuickTimerEvent::menuItemTitle() const
{
    // The project is tested first, so a client chosen without a project does not show in the
    // title.
    if (!m_selectedProject)
        return jobEventName();
    if (!m_selectedClient)
        return u"%1 (%2)"_s.arg(jobEventName(), m_selectedProject->projectName());
    // Passing all texts in one arg() call replaces the marks in a single pass; a name that itself
    // contains "%2" stays as typed.
    return u"%1 (%2 - %3)"_s.arg(jobEventName(), m_selectedProject->projectName(), m_selectedClient->clientName());
}

// Takes a copy of the list as it is now, or an empty one when there is no client list. The
// selected client is not touched.
void QuickTimerEvent::updatePossibleClients()
{
    const ClientListController *clients = ClientListController::sharedInstance();
    m_possibleClients = clients ? clients->nonGroupClients() : QList<std::shared_ptr<ClientSpec>>();
}

void QuickTimerEvent::updatePossibleProjects()
{
    // Cleared before the early returns, so that no client or an empty answer leaves no projects of
    // an earlier client on offer.
    m_possibleProjects.clear();
    if (!m_selectedClient)
        return;
    const QByteArray data = ConnectionHooks::current().projectsForClient(m_selectedClient->uniqueIdentifier());
    if (data.isEmpty())
        return;
    QString error;
    const std::optional<QVariant> value = KeyedUnarchiver::unarchivedValue(data, &error, ProjectSpec::archiveClassNames());
    // Unreadable data counts as an empty list here and is logged below; entries that are no
    // ProjectSpec are skipped.
    for (const QVariant &item : value.value_or(QVariant()).toList()) {
        if (auto project = std::dynamic_pointer_cast<ProjectSpec>(item.value<ArchivablePtr>()))
            m_possibleProjects.append(project);
    }
    if (!value)
        qCWarning(lcTiming).noquote() << "cannot read the projects of a quick timer's client:" << error;
}

void QuickTimerEvent::updatePossibleJobEventGroups()
{
    m_possibleJobEventGroups.clear();
    if (!m_selectedProject)
        return;
    const QByteArray data = ConnectionHooks::current().jobEventsForProjectWithId(m_selectedProject->uniqueIdentifier());
    for (const auto &event : JobEventSpecFactory::jobEventsWithData(data)) {
        // Only expandable events can serve as a group.
        if (event->expandable())
            m_possibleJobEventGroups.append(event);
    }
}

void QuickTimerEvent::setSelectedClient(const std::shared_ptr<ClientSpec> &client)
{
    // Compares pointers, not identifiers: another object for the same client counts as a new
    // choice and clears the project.
    if (client != m_selectedClient) {
        m_selectedClient = client;
        // Must come before the projects are loaded anew, since the old project belongs to the old
        // client. Clearing a selected project clears its group in turn.
        setSelectedProject(nullptr);
        updatePossibleProjects();
    }
    storeIdentifier(ClientIdentifierKey, client ? client->uniqueIdentifier() : QString());
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void QuickTimerEvent::setSelectedProject(const std::shared_ptr<ProjectSpec> &project)
{
    if (project != m_selectedProject) {
        m_selectedProject = project;
        setSelectedJobEventGroup(nullptr);
        updatePossibleJobEventGroups();
    }
    storeIdentifier(ProjectIdentifierKey, project ? project->uniqueIdentifier() : QString());
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void QuickTimerEvent::selectProjectWithIdentifier(const QString &identifier)
{
    // Searches the possible projects, so those must be loaded first. An unknown identifier leaves
    // the current choice alone.
    if (auto project = objectWithIdentifier(m_possibleProjects, identifier))
        setSelectedProject(project);
}

void QuickTimerEvent::setSelectedJobEventGroup(const std::shared_ptr<JobEventGroupSpec> &group)
{
    m_selectedJobEventGroup = group;
    storeIdentifier(JobEventGroupIdentifierKey, group ? group->uniqueIdentifier() : QString());
}

void QuickTimerEvent::selectJobEventGroupWithIdentifier(const QString &identifier)
{
    if (auto group = objectWithIdentifier(m_possibleJobEventGroups, identifier))
        setSelectedJobEventGroup(group);
}

// Changes the texts only; the selected objects follow when restoreSelectionsFromIdentifiers() is
// called. Other keys, other types and empty texts are dropped, so an entry means that a choice was
// made.
void QuickTimerEvent::setIdentifiers(const QVariantMap &identifiers)
{
    m_identifiers.clear();
    for (const QString &key : {ClientIdentifierKey, ProjectIdentifierKey, JobEventGroupIdentifierKey}) {
        const QVariant value = identifiers.value(key);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            m_identifiers.insert(key, value.toString());
    }
}

void QuickTimerEvent::restoreSelectionsFromIdentifiers()
{
    // The selections below rewrite the identifiers as they go; the stored ones are read first.
    const QVariantMap stored = m_identifiers;
    updatePossibleClients();
    if (auto client = objectWithIdentifier(m_possibleClients, stored.value(ClientIdentifierKey).toString())) {
        // Set directly, because setSelectedClient() would clear the project and remove its
        // identifier. The same holds for the project and its group below.
        m_selectedClient = client;
        updatePossibleProjects();
    }
    if (auto project = objectWithIdentifier(m_possibleProjects, stored.value(ProjectIdentifierKey).toString())) {
        m_selectedProject = project;
        updatePossibleJobEventGroups();
    }
    if (auto group = objectWithIdentifier(m_possibleJobEventGroups, stored.value(JobEventGroupIdentifierKey).toString()))
        m_selectedJobEventGroup = group;
    // All stored identifiers stay, even those that matched nothing, so a later call can still find
    // a client or project that was not loaded this time.
    m_identifiers = stored;
    NotificationCenter::defaultCenter().post(UpdateStatusMenuItem, this);
}

void QuickTimerEvent::updateForChangedProject(const ProjectSpec &project)
{
    // Both the group and the project identifier are read before the selection is cleared, because
    // clearing removes them from m_identifiers.
    const QString group = m_identifiers.value(JobEventGroupIdentifierKey).toString();
    if (m_identifiers.value(ClientIdentifierKey).toString() == project.clientIdentifier()) {
        const QString stored = m_identifiers.value(ProjectIdentifierKey).toString();
        // Clearing first makes the selection below count as a change, which reloads the groups. If
        // the project is no longer among those of the client, the event is left without one.
        setSelectedProject(nullptr);
        updatePossibleProjects();
        selectProjectWithIdentifier(stored);
    }
    if (!group.isEmpty())
        selectJobEventGroupWithIdentifier(group);
}

void QuickTimerEvent::updateForChangedEvent(const JobEventGroupSpec &group)
{
    const auto project = group.projectSpec();
    // Groups without a project or of another project do not concern this event.
    if (!project || m_identifiers.value(ProjectIdentifierKey).toString() != project->uniqueIdentifier())
        return;
    const QString stored = m_identifiers.value(JobEventGroupIdentifierKey).toString();
    updatePossibleJobEventGroups();
    selectJobEventGroupWithIdentifier(stored);
}

QString QuickTimerEvent::archiveClassName() const
{
    return ArchiveClassName;
}

void QuickTimerEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    TimedJobEvent::encodeWithCoder(coder);
    // Only the identifiers are written, not the selected objects or the lists of possible ones.
    coder.encodeValue(m_identifiers, IdentifiersKey);
}

bool QuickTimerEvent::initWithCoder(KeyedUnarchiver &coder)
{
    if (!TimedJobEvent::initWithCoder(coder))
        return false;
    setIdentifiers(coder.decodeValue(IdentifiersKey).toMap());
    // An event saved while running may carry the flag, but no ticking timer exists after reading.
    // With the flag left on, startTimer() would return at once and the event would never count.
    setTimerRunning(false);
    return !coder.hasError();
}

void QuickTimerEvent::storeIdentifier(const QString &key, const QString &identifier)
{
    // An empty identifier removes the entry instead of storing an empty text, the same rule
    // setIdentifiers() keeps.
    if (identifier.isEmpty())
        m_identifiers.remove(key);
    else
        m_identifiers.insert(key, identifier);
}

void QuickTimerEvent::appendLogEntry(const std::shared_ptr<UserLog> &entry)
{
    entry->setUser(NetClientController::userFullName());
    entry->setUserLogDate(Clock::current().now());
    // Added at the end, so entries stand in the order they were made.
    insertInUserLog(entry, userLog().size());
}
