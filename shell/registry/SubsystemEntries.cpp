/*
 * Holds functions that subsystems register and calls them when the shell asks, so the two sides
 * meet only in these maps and members. Entries can also be bound to actions: each change of an
 * entry passes through validate(), which sets the bound actions enabled or disabled and then emits
 * entriesChanged. Asking for something unregistered gives a plain negative answer, such as false,
 * null or an empty value. Registration and use may come in either order, since lookups happen at
 * the time of the call.
 */
#include "shell/registry/SubsystemEntries.h"

#include "foundation/SharedInstances.h"
#include "transfer/calendar/JUVCalendar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <memory>

namespace {

SharedInstance<SubsystemEntries> &subsystemEntriesSlot()
{
    // constinit makes the compiler insist on constant initialisation, so the slot itself needs no
    // set-up code at run time; the object in it is made by shared().
    static constinit SharedInstance<SubsystemEntries> entries(SharedInstances::Stage::Interface);
    return entries;
}

} // namespace

SubsystemEntries &SubsystemEntries::shared()
{
    auto &slot = subsystemEntriesSlot();
    // Made on first use, and again after resetShared(), then with no registrations and no bound
    // actions.
    if (!slot)
        slot = std::make_unique<SubsystemEntries>();
    return *slot;
}

void SubsystemEntries::resetShared()
{
    subsystemEntriesSlot().reset();
}

void SubsystemEntries::registerEntry(Entry entry, std::function<void()> run)
{
    // A second registration for the same entry replaces the first.
    m_entries.insert(entry, std::move(run));
    validate();
}

void SubsystemEntries::registerMenu(Menu menu, std::function<QMenu *()> make)
{
    m_menus.insert(menu, std::move(make));
    Q_EMIT entriesChanged();
}

void SubsystemEntries::registerText(Text text, std::function<QString()> make)
{
    // No signal here: text() calls the function afresh each time, so whoever shows the text has to
    // ask again to see a change.
    m_texts.insert(text, std::move(make));
}

void SubsystemEntries::registerPicture(Picture picture, std::function<QPixmap()> make)
{
    m_pictures.insert(picture, std::move(make));
}

void SubsystemEntries::registerQuickTimerEventsFiled(std::function<void(const QStringList &)> remove)
{
    m_quickTimerEventsFiled = std::move(remove);
}

bool SubsystemEntries::quickTimerEventsFiled(const QStringList &identifiers) const
{
    if (!m_quickTimerEventsFiled)
        return false;
    // A copy: the list may register anew while it removes.
    const std::function<void(const QStringList &)> remove = m_quickTimerEventsFiled;
    remove(identifiers);
    return true;
}

void SubsystemEntries::registerCalendarImport(CalendarImport import)
{
    m_calendarImport = std::move(import);
}

void SubsystemEntries::registerCalendarLinks(CalendarLinks links)
{
    m_calendarLinks = std::move(links);
    // Commands that need the links follow their availability.
    Q_EMIT entriesChanged();
}

QList<std::shared_ptr<JUVCalendar>> SubsystemEntries::calendarLinks() const
{
    return m_calendarLinks ? m_calendarLinks() : QList<std::shared_ptr<JUVCalendar>>();
}

namespace {

// One body serves both imports: the return type is taken from the import function itself, an
// optional list of events or of to-dos.
template<typename Import, typename Existing>
auto runImport(const Import &import, const QString &calendarIdentifier, const ProjectSpec &project, const Existing &existing, QString *error)
    -> decltype(import(calendarIdentifier, project, existing, error))
{
    // An empty std::function would throw when called, so it is turned into a reason and nullopt;
    // `error` may be null.
    if (!import) {
        if (error)
            *error = QCoreApplication::translate("SubsystemEntries", "Calendar synchronisation is not available.");
        return std::nullopt;
    }
    return import(calendarIdentifier, project, existing, error);
}

} // namespace

std::optional<QList<std::shared_ptr<TimedJobEvent>>> SubsystemEntries::importCalendarJobEvents(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                                               const QList<std::shared_ptr<JobEventGroupSpec>> &existing,
                                                                                               QString *error) const
{
    return runImport(m_calendarImport.jobEvents, calendarIdentifier, project, existing, error);
}

std::optional<QList<std::shared_ptr<ProjectToDo>>> SubsystemEntries::importCalendarToDos(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                                         const QList<std::shared_ptr<ProjectToDoSpec>> &existing,
                                                                                         QString *error) const
{
    return runImport(m_calendarImport.toDos, calendarIdentifier, project, existing, error);
}

void SubsystemEntries::registerDocumentServices(DocumentServices services)
{
    // Replaces the whole set: a member left empty in `services` becomes unavailable even if an
    // earlier registration had filled it.
    m_documentServices = std::move(services);
    Q_EMIT entriesChanged();
}

void SubsystemEntries::registerDocumentTracking(DocumentTracking track)
{
    m_documentTracking = std::move(track);
    Q_EMIT entriesChanged();
}

const QString SubsystemEntries::AppUseLogSummaryMimeType = QStringLiteral("application/x-juvo-app-use-log-summary");
const QString SubsystemEntries::AppUseLogItemsMimeType = QStringLiteral("application/x-juvo-app-use-log-items");

std::optional<qint64> SubsystemEntries::appUseLogSeconds(const QMimeData &data) const
{
    return m_appUseLogDrop.seconds ? m_appUseLogDrop.seconds(data) : std::nullopt;
}

void SubsystemEntries::takeDroppedAppUseLogs(const QMimeData &data) const
{
    if (m_appUseLogDrop.take) {
        // Called through a copy, so that the function stays alive should it register a new drop
        // while it runs.
        const auto take = m_appUseLogDrop.take;
        take(data);
    }
}

bool SubsystemEntries::trackDocument(const QString &title, const QString &applicationName, const QString &jobEventIdentifier) const
{
    if (!m_documentTracking)
        return false;
    const DocumentTracking track = m_documentTracking;
    track(title, applicationName, jobEventIdentifier);
    return true;
}

void SubsystemEntries::unregister(Entry entry)
{
    m_entries.remove(entry);
    validate();
}

void SubsystemEntries::unregister(Menu menu)
{
    m_menus.remove(menu);
    Q_EMIT entriesChanged();
}

bool SubsystemEntries::run(Entry entry) const
{
    const auto found = m_entries.constFind(entry);
    // True means only that a function was called; the entry has no way to report a failure of its
    // own.
    if (found == m_entries.cend())
        return false;
    // A copy: the entry may unregister itself while it runs.
    const std::function<void()> call = *found;
    call();
    return true;
}

QMenu *SubsystemEntries::makeMenu(Menu menu) const
{
    const auto found = m_menus.constFind(menu);
    // Called in place, not through a copy as in run(), so the function must not replace or remove
    // its own registration while it runs.
    return found == m_menus.cend() ? nullptr : (*found)();
}

QString SubsystemEntries::text(Text text) const
{
    const auto found = m_texts.constFind(text);
    return found == m_texts.cend() ? QString() : (*found)();
}

QPixmap SubsystemEntries::picture(Picture picture) const
{
    const auto found = m_pictures.constFind(picture);
    return found == m_pictures.cend() ? QPixmap() : (*found)();
}

void SubsystemEntries::bind(QAction *action, Entry entry)
{
    m_bound.append({action, entry});
    // The lambda keeps the entry, not its function, so a trigger runs whatever is registered at
    // that moment and an action may be bound before its subsystem registers.
    connect(action, &QAction::triggered, this, [this, entry] { run(entry); });
    action->setEnabled(available(entry));
}

void SubsystemEntries::validate()
{
    // The QPointer of a destroyed action turns null; these pairs must go before the loop, which
    // uses each action unchecked.
    m_bound.removeIf([](const auto &bound) { return bound.first.isNull(); });
    for (const auto &[action, entry] : std::as_const(m_bound))
        action->setEnabled(available(entry));
    // Emitted last, so that listeners find the bound actions already up to date.
    Q_EMIT entriesChanged();
}
