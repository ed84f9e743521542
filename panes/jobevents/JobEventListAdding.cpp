/*
 * Each addition or removal of job events becomes a list of places (data, identifier, parent, index
 * and project) that sendPresence carries to the service in one batch. An addition goes through
 * insertInJobEvents, whose command calls back into applyPresence; a removal is sent first, and its
 * command is pushed afterwards with just the places the service took. The add methods differ
 * mainly in how they build the event, whether they adjust its rate, and which parent and index
 * they pick. insertNewJobEvent and createWorkEventsFromEstimateEvents call the gateway directly
 * and push no command. The menu half registers its items in m_actions, and validateCommands
 * enables them from one MenuState snapshot as the menu opens.
 */
#include "panes/jobevents/JobEventListController.h"

#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventCommands.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "shell/exchange/InterAppCommunication.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QSet>

#include <algorithm>

// The job event list's adding and deleting as undoable pairs, the presets added from the
// menus, work made from an estimate, the finance application's transaction, and the job
// event menu with its validation.

using namespace Qt::StringLiterals;

namespace {

// A preset as a new event of its own: a copy with new identifiers and the present moment
// as its dates, its children likewise; the preset itself stays as it is.
JobEventPtr freshFromPreset(const JobEventGroup &preset)
{
    // A copy only travels: it never enters the table of stored events, where its children
    // would hold their identifiers against the service's own.
    const DataManager::ClosedToAdditions closed;
    const JobEventPtr made = JobEventFactory::initWithData(preset.data());
    // Callers must expect null here: insertPreset turns it into an empty identifier, and
    // addCustomJobEventWithName falls back to a plain timed event.
    if (!made)
        return nullptr;
    // One reading of the clock serves the event and its children, so their dates agree exactly.
    const QDateTime now = Clock::current().now();
    made->setUniqueIdentifier(generateUniqueId());
    made->setICalEventType(1);
    made->setJobEventStartAndEndDate(now);
    // One level is enough, since a group is not put inside another group. Children need
    // identifiers of their own too, or adding the same preset twice would give two events the same
    // one.
    for (const JobEventPtr &child : made->children()) {
        child->setUniqueIdentifier(generateUniqueId());
        child->setJobEventStartAndEndDate(now);
    }
    return made;
}

// Where each event stood before a run of removals, from the place each removal's push gave
// at its moment, counted without the events taken out before it.
template<typename Removal>
QHash<QString, qint64> placesBeforeRemovals(const QList<Removal> &removals)
{
    // For each parent, the original places already taken out, kept in ascending order; indexes of
    // different parents have nothing to do with each other.
    QHash<QString, QList<qint64>> takenFrom;
    QHash<QString, qint64> stood;
    for (const Removal &removal : removals) {
        // A push without a usable index is left out of the result, and the caller then keeps the
        // index it already had.
        if (removal.index < 0)
            continue;
        QList<qint64> &earlier = takenFrom[removal.parentId];
        qint64 place = removal.index;
        // Each earlier removal at or before this place shifted it down by one, so it is counted
        // back in. Pushes of 2, 2 and 0 under one parent give 2, then 3 (the 2 already taken moves
        // it up), then 0: the events stood at 2, 3 and 0.
        for (const qint64 taken : std::as_const(earlier)) {
            if (taken > place)
                break;
            ++place;
        }
        // Inserting at the lower bound keeps the list ascending, which the early break in the loop
        // above depends on.
        earlier.insert(std::lower_bound(earlier.begin(), earlier.end(), place), place);
        stood.insert(removal.identifier, place);
    }
    return stood;
}

} // namespace

// --- The undoable pairs ---

JobEventPresenceCommand::Apply JobEventListController::presenceApplier()
{
    // The closure holds the controller by plain pointer, so a command made with it must not be run
    // once the controller is gone.
    return [this](const QList<JobEventPresenceCommand::Place> &places, bool present) { return applyPresence(places, present); };
}

// Carries out a presence command's places in either direction. It returns true exactly when
// nothing failed and at least one place was taken. Only a single event put in is selected,
// scrolled to and offered for naming; several at once, as when a larger deletion is undone, get no
// selection here.
bool JobEventListController::applyPresence(const QList<JobEventPresenceCommand::Place> &places, bool present)
{
    // Closed before the removal is sent, so that no child window stays open on an event that is
    // about to go.
    if (!present)
        ChildWindows::ofMainWindow().closeChildWindows();
    const PresenceSent sent = sendPresence(places, present);
    if (sent.failed || sent.taken.isEmpty())
        return false;
    if (!present || places.size() != 1)
        return true;
    // The new row takes its place in the order shown.
    sortWithIdentifier(sortColumn());
    // The event is in place even if its row can't be selected, so this still counts as success.
    if (!selectJobEvent(places.first().identifier))
        return true;
    m_outline->scrollTo(m_outline->selectionModel()->currentIndex());
    nameUntitledEvent();
    return true;
}

// Sends the places as one batch, finds out which of them the service really carried out, and
// returns those together with whether anything failed. The two are independent: after a failure,
// taken can still hold places that remain in effect, and removeJobEvents relies on that to keep
// them undoable. The indexes returned for a removal are the service's own where its pushes told
// them, not the ones passed in.
JobEventListController::PresenceSent JobEventListController::sendPresence(const QList<JobEventPresenceCommand::Place> &places, bool present)
{
    using Place = JobEventPresenceCommand::Place;
    PresenceSent sent;
    if (places.isEmpty())
        return sent;
    // Put back in ascending places, each lands where it was.
    const auto byIndex = [](const Place &a, const Place &b) { return a.index < b.index; };
    QList<Place> ordered = places;
    // Stable, because events under different parents can share an index, and those should keep the
    // order they were given in.
    std::stable_sort(ordered.begin(), ordered.end(), byIndex);
    // Needs at least one place, because the batch takes its project from the first; both uses are
    // reached only with a list that isn't empty. All places of one call must therefore belong to
    // the same project.
    const auto batchOf = [](const QList<Place> &each, bool in) {
        JobEventRequestBatch batch(eventsGateway(), each.first().projectId);
        for (const Place &place : each) {
            if (in)
                batch.insert(place.archive, place.parentId, place.index);
            else
                batch.remove(place.identifier, place.parentId, jobEventSpecForId(place.identifier));
        }
        return batch;
    };
    // Whether the list may no longer show what the service holds.
    bool reload = false;
    const auto send = [&] {
        // The list shows its own order: where the events stood among the service's is
        // told by its pushes, so that putting them back puts each where it was.
        QList<RemovalPush> removals;
        // Pushes are gathered only for removals; an insertion already carries the index it is
        // meant to have.
        if (!present)
            m_removalPushes = &removals;
        const JobEventRequestBatch::Answer answer = batchOf(ordered, present).send();
        // The member points at a local list, so it is cleared straight after the send, before that
        // list goes out of scope.
        m_removalPushes = nullptr;
        const QHash<QString, qint64> stood = placesBeforeRemovals(removals);
        // An event whose removal push didn't arrive keeps the index it came with.
        for (Place &place : ordered)
            place.index = stood.value(place.identifier, place.index);
        sent.failed = answer.failed();
        reload = answer.unanswered;
        // Runs parallel to ordered: the batch was filled in that order, so entry i answers for
        // place i.
        QList<bool> taken = answer.taken;
        if (answer.unanswered) {
            // The chunk left unanswered may have been carried out: the service tells which
            // of the events it now holds (it serves this request after that chunk).
            QStringList unsure;
            for (qsizetype i = 0; i < ordered.size(); ++i) {
                if (!taken.at(i))
                    unsure.append(ordered.at(i).identifier);
            }
            // If this request fails as well, the unsure events go on counting as not taken.
            if (const auto held = eventsGateway().jobEventSpecsForJobEventsWithIds(unsure)) {
                QSet<QString> holds;
                for (const JobEventGroupSpecPtr &event : *held)
                    holds.insert(event->uniqueIdentifier());
                // For an insertion, an event the service holds was carried out; for a removal, one
                // it no longer holds was. Comparing with present covers both, and entries already
                // confirmed stay confirmed.
                for (qsizetype i = 0; i < ordered.size(); ++i)
                    taken[i] = taken.at(i) || holds.contains(ordered.at(i).identifier) == present;
            }
        }
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (taken.at(i))
                sent.taken.append(ordered.at(i));
        }
        // Refused whole: what earlier chunks did is taken back, so nothing changes.
        if (!answer.refused || sent.taken.isEmpty())
            return;
        reload = true;
        // Sorted again because the pushes may have rewritten the indexes since the first sort. If
        // the list showed A at 0 and B at 1 while the service had them at 4 and 0, B must now go
        // back before A.
        std::stable_sort(sent.taken.begin(), sent.taken.end(), byIndex);
        const JobEventRequestBatch::Answer back = batchOf(sent.taken, !present).send();
        QList<Place> kept;
        for (qsizetype i = 0; i < sent.taken.size(); ++i) {
            // What couldn't be taken back is still in effect, so it stays in the result as taken.
            if (!back.taken.at(i))
                kept.append(sent.taken.at(i));
        }
        sent.taken = kept;
    };
    // One event's push is shown as it comes; many show in one change of the outline.
    if (ordered.size() == 1)
        send();
    else
        withPushesHeld(send);
    if (reload)
        refreshJobEvents();
    if (sent.failed)
        jobEventErrorSheet(tr("job event"));
    // Asked for after a failure too, since some of the places may be in effect all the same.
    requestProjectRefresh();
    return sent;
}

// Records the insertion as a command and sends nothing itself; the command does that through
// presenceApplier. An empty parentId means the top level. Without an event or a current project
// nothing is pushed.
void JobEventListController::insertInJobEvents(const JobEventGroupSpecPtr &jobEvent, const QString &parentId, qint64 index)
{
    if (!jobEvent || !m_currentProject)
        return;
    JobEventPresenceCommand::Place place{jobEvent->data(), jobEvent->uniqueIdentifier(), parentId, index, currentProjectId()};
    sharedUndoStack().push(new JobEventPresenceCommand(presenceApplier(), {std::move(place)}, true));
}

// Unlike an insertion, the removal is sent here first and the command is pushed afterwards,
// because only the service's answer tells which events an undo can restore and at which places.
bool JobEventListController::removeJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    if (events.isEmpty() || !m_currentProject)
        return false;
    // The service's own copies go back on undo, with their children and timer logs.
    QStringList identifiers;
    for (const JobEventGroupSpecPtr &event : events)
        identifiers.append(event->uniqueIdentifier());
    QHash<QString, JobEventGroupSpecPtr> stored;
    // If the fetch fails, stored stays empty and the list's own copies are used below.
    if (const auto fetched = eventsGateway().jobEventSpecsForJobEventsWithIds(identifiers)) {
        for (const JobEventGroupSpecPtr &copy : *fetched)
            stored.insert(copy->uniqueIdentifier(), copy);
    }
    QList<JobEventPresenceCommand::Place> places;
    for (const JobEventGroupSpecPtr &event : events) {
        const JobEventGroupSpecPtr parent = event->parent();
        // This is the position in the order the list shows; sendPresence replaces it with the
        // service's own where a push gives one.
        const QList<JobEventGroupSpecPtr> &siblings = parent ? parent->children() : m_jobEvents;
        const JobEventGroupSpecPtr kept = stored.value(event->uniqueIdentifier(), event);
        // Cleared so that an undo doesn't bring the event back with its timer running. When no
        // stored copy was found, this changes the list's own object.
        kept->setTimerRunning(false);
        places.append({kept->data(), event->uniqueIdentifier(), parentIdOf(*event), siblings.indexOf(event), currentProjectId()});
    }
    // Done here as well because this path calls sendPresence directly and so doesn't pass through
    // applyPresence.
    ChildWindows::ofMainWindow().closeChildWindows();
    // Only what the service took can be put back.
    const PresenceSent sent = sendPresence(places, false);
    if (!sent.taken.isEmpty())
        sharedUndoStack().push(new JobEventPresenceCommand(presenceApplier(), sent.taken, false, true));
    // False after a partial failure too, even though the events that did go then have a command on
    // the undo stack.
    return !sent.failed && !sent.taken.isEmpty();
}

// Opens a newly placed event for naming while it still has the default name. The comparison uses
// the translation from the JobEventGroup context, so it works in the language the interface runs
// in, and changing that text or its context in one place alone would stop it from matching.
void JobEventListController::nameUntitledEvent()
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // Only a row on screen has a place to open at.
    if (!selected || selected->jobEventName() != QCoreApplication::translate("JobEventGroup", "Untitled") || !m_outline->isVisible())
        return;
    // Holding Alt chooses editing in the name cell instead of the pop-up inspector.
    if (!(QApplication::keyboardModifiers() & Qt::AltModifier)) {
        showPopUpInspectorAtPoint(cellPoint(JobEventListModel::NameColumn));
        return;
    }
    const QModelIndex name = m_model->indexOf(selected.get(), JobEventListModel::NameColumn);
    // With the name column hidden there is no cell to edit, so nothing opens.
    if (name.isValid() && !m_outline->isColumnHidden(JobEventListModel::NameColumn))
        editCellInPlace(name, true);
}

// --- Adding ---

bool JobEventListController::addNewJobEvent()
{
    // The identifier is dropped and the result is true even without a project, as the user has had
    // an alert by then.
    addNewJobEventWithId();
    return true;
}

QString JobEventListController::addNewJobEventWithId()
{
    if (!m_currentProject) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Job Event Error"),
                                                  tr("Please select a client's project to add job events to it."));
        return {};
    }
    // A project in the retainer list gets a payment by default; one in any other list gets a timed
    // event.
    return addEventOfThisType(m_currentProject->projectDisplayCode() == ProjectSpec::RetainerList ? JobEventGroupSpec::PaymentType
                                                                                                  : JobEventGroupSpec::TimedType);
}

// Adds a new event of the type, with its rate adjusted, at the end of the selected group or else
// at the end of the top level. The identifier is returned whether or not the service took the
// event, so a caller must look the event up before relying on it.
QString JobEventListController::addEventOfThisType(int type)
{
    if (!m_currentProject)
        return {};
    const JobEventPtr made = JobEventFactory::jobEventByType(type);
    if (!made)
        return {};
    adjustRateOfJobEvent(*made);
    const JobEventGroupSpecPtr spec = jobEventSpec(*made);
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // A new group goes to the top level even while a group is selected, which keeps the nesting
    // one level deep. A selected event that isn't a group also leads to the top level.
    if (selected && selected->expandable() && !spec->expandable()) {
        // Expanded first, so that the new child has a visible row to be selected and named in.
        m_outline->expand(m_model->indexOf(selected.get()));
        insertInJobEvents(spec, selected->uniqueIdentifier(), selected->children().size());
    } else {
        insertInJobEvents(spec, QString(), m_jobEvents.size());
    }
    return spec->uniqueIdentifier();
}

// Adjusts the event it is given in place, so callers pass a fresh copy and not the stored preset.
// A null event gives an empty identifier, which lets them hand over the result of freshFromPreset
// unchecked.
QString JobEventListController::insertPreset(const JobEventPtr &preset, const QString &parentId, qint64 index, bool adjustRate)
{
    if (!preset)
        return {};
    if (adjustRate)
        adjustRateOfJobEvent(*preset);
    const JobEventGroupSpecPtr spec = jobEventSpec(*preset);
    insertInJobEvents(spec, parentId, index);
    requestProjectRefresh();
    return spec->uniqueIdentifier();
}

QString JobEventListController::addNewJobEventFromMenu(int tag)
{
    const QList<JobEventPtr> &presets = CustomJobEvents::customJobEvents();
    // The tag is an index into the presets. One outside their range, negative ones included, adds
    // a plain timed event, which does get its rate adjusted.
    if (tag < 0 || tag >= presets.size())
        return addEventOfThisType(JobEventGroupSpec::TimedType);
    if (!m_currentProject)
        return {};
    // A preset keeps its own rate, whatever the project's.
    const JobEventPtr made = freshFromPreset(*presets.at(tag));
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (made && selected && selected->expandable() && made->jobEventType() != JobEventGroupSpec::GroupType)
        return insertPreset(made, selected->uniqueIdentifier(), selected->children().size(), false);
    return insertPreset(made, QString(), m_jobEvents.size(), false);
}

// Adds a preset, or a plain timed event for tag -1, to the group in question; other tags outside
// the presets add nothing. Unlike addNewJobEventFromMenu, it adjusts the rate of a preset as well.
QString JobEventListController::addNewChildJobEventFromMenu(int tag)
{
    if (!m_currentProject)
        return {};
    const QList<JobEventPtr> &presets = CustomJobEvents::customJobEvents();
    JobEventPtr made;
    if (tag >= 0 && tag < presets.size()) {
        made = freshFromPreset(*presets.at(tag));
    } else if (tag == -1) {
        made = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType);
        if (made)
            made->setJobEventStartAndEndDate(Clock::current().now());
    }
    // A group never goes into a group.
    if (!made || made->jobEventType() == JobEventGroupSpec::GroupType)
        return {};
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // A selected group is the parent itself; for a selected child it is the group around it, so
    // the new event becomes a sibling. With a child of a three-event group selected, it goes in at
    // index 3.
    const JobEventGroupSpecPtr parent = !selected ? nullptr : selected->expandable() ? selected : selected->parent();
    // Without a group to go into, the event is put first at the top level, where the other add
    // methods append.
    if (!parent)
        return insertPreset(made, QString(), 0, true);
    return insertPreset(made, parent->uniqueIdentifier(), parent->children().size(), true);
}

QString JobEventListController::addCustomJobEventWithName(const QString &name)
{
    if (!m_currentProject)
        return {};
    JobEventPtr made;
    if (const JobEventPtr preset = CustomJobEvents::customJobEventMatchingName(name))
        made = freshFromPreset(*preset);
    // Reached when no preset has the name and also when the preset's copy couldn't be made.
    if (!made) {
        made = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType);
        // An empty name leaves the one the factory gave, which nameUntitledEvent may then
        // recognise.
        if (!name.isEmpty())
            made->setJobEventName(name);
        made->setJobEventStartAndEndDate(Clock::current().now());
    }
    return insertPreset(made, QString(), m_jobEvents.size(), true);
}

void JobEventListController::insertNewJobEvent()
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    const JobEventGroupSpecPtr group = !selected ? nullptr : selected->expandable() ? selected : selected->parent();
    if (!group || !m_currentProject) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Insert Job Event Error"),
                                                  tr("Please make sure a group is selected."));
        return;
    }
    // Only the type and the place are sent, with no event data and no command pushed, so this
    // insertion isn't on the undo stack.
    eventsGateway().insertJobEventOnServerAtIndex(JobEventGroupSpec::TimedType, group->children().size(), group->uniqueIdentifier(), currentProjectId());
}

// Applies the defaults in rising precedence: the general default rate, then the project's fixed
// rate. With a default of 50 and a fixed rate of 80 the event ends at 80; with neither in use it
// keeps the rate it came with.
void JobEventListController::adjustRateOfJobEvent(JobEventGroup &jobEvent) const
{
    const QVariantMap defaults = CustomJobEvents::defaultRateInfo();
    if (CustomJobEvents::useDefaultRate())
        jobEvent.setJobEventRate(defaults.value(CustomJobEvents::DefaultRateKey).toDouble());
    if (m_currentProject && m_currentProject->useFixedRate())
        jobEvent.setJobEventRate(double(m_currentProject->projectRate()));
    if (CustomJobEvents::useDefaultTaxRates()) {
        // Only single events take the default taxes; a group fails the cast and is left as it is.
        if (auto *leaf = dynamic_cast<JobEvent *>(&jobEvent)) {
            leaf->setTaxable(1);
            leaf->setTax1(defaults.value(CustomJobEvents::DefaultTaxRate1Key).toFloat());
            leaf->setTax2(defaults.value(CustomJobEvents::DefaultTaxRate2Key).toFloat());
        }
    }
}

// --- Deleting ---

bool JobEventListController::deleteJobEvent()
{
    // A set rule forbids deleting. True here and for the empty selection means the command was
    // dealt with, by an alert or a beep, not that something was deleted.
    if (InterfaceHooks::current().permissionRuleIsSet(u"deleteJobEvents"_s)) {
        NetClientGateway::runPermissionsAlertPanel();
        return true;
    }
    if (selectedJobEvents().isEmpty()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    return deleteJobEventFromKeyDown();
}

// Picks the row to select next, turns the whole request down if a restricted user has a
// checked-out event in it, then stops timers, removes the events and moves the selection. An empty
// selection returns false without a beep, which leaves the response to the caller.
bool JobEventListController::deleteJobEventFromKeyDown()
{
    const QList<JobEventGroupSpecPtr> selected = selectedJobEvents();
    if (selected.isEmpty())
        return false;
    // The row that is selected afterwards: the first deleted one's place, or the one above
    // the last row.
    const JobEventGroupSpecPtr first = selected.first();
    // Among plain rows A, B, C and D, deleting B and C leads to D. Deleting C and D finds nothing
    // below, so the search turns upwards from C and ends at B.
    QModelIndex following = m_outline->indexBelow(m_model->indexOf(selected.last().get()));
    while (following.isValid() && selected.contains(m_model->item(following)))
        following = m_outline->indexBelow(following);
    if (!following.isValid())
        following = m_outline->indexAbove(m_model->indexOf(first.get()));
    while (following.isValid() && selected.contains(m_model->item(following)))
        following = m_outline->indexAbove(following);
    // Kept as an identifier because the removal changes the model, after which the index could no
    // longer be relied on.
    const QString next = following.isValid() ? m_model->item(following)->uniqueIdentifier() : QString();

    // One checked-out event stops the whole deletion. The check comes before any timer is stopped,
    // so a refusal changes nothing.
    if (ClientPermissionsController::restrictedPermission()) {
        for (const JobEventGroupSpecPtr &event : selected) {
            if (event->checkedout()) {
                NetClientGateway::runPermissionsAlertPanel();
                return true;
            }
        }
    }
    QList<JobEventGroupSpecPtr> leaving;
    for (const JobEventGroupSpecPtr &event : selected) {
        // A child whose group goes too leaves with its group.
        const JobEventGroupSpecPtr parent = event->parent();
        // The group's data already carries its children, so sending the child as well would put it
        // back twice on undo. A child whose group the list no longer knows is passed over too.
        if (parent && (selected.contains(parent) || !jobEventSpecForId(parent->uniqueIdentifier())))
            continue;
        // Stopped before removeJobEvents asks the service for its copies, since those are what an
        // undo puts back.
        if (auto *timed = dynamic_cast<TimedJobEventSpec *>(event.get()); timed && timed->timerRunning())
            timed->stopTimer(nullptr);
        leaving.append(event);
    }
    const bool removed = removeJobEvents(leaving);
    if (!next.isEmpty()) {
        // The selection is handed over through the project's preference, so the preference has to
        // be set first. This also happens when the removal failed.
        setProjectPreference(SelectedJobEventKey, next);
        selectLastSelectedJobEvent();
    }
    return removed;
}

// --- Estimates and the finance application ---

bool JobEventListController::canMakeWorkFromEstimate() const
{
    return m_currentProject && m_currentProject->projectDisplayCode() == ProjectSpec::EstimateList;
}

void JobEventListController::createWorkEventsFromEstimateEvents()
{
    if (!m_currentProject)
        return;
    // Taken before the display code changes, so the inserts below still reach this project if the
    // selection moves on.
    const QString projectId = currentProjectId();
    const NetClientGateway gateway = eventsGateway();
    const auto estimate = gateway.estimateJobEventsForProjectWithId(projectId, true);
    // The estimate is read before the project changes lists, so a failed read leaves the project
    // where it was.
    if (!estimate)
        return;
    ProjectListController *projects = ProjectListController::sharedInstance();
    if (projects)
        projects->changeSelectedProjectsToDisplayCode(ProjectSpec::WorkList);
    for (const JobEventGroupSpecPtr &event : *estimate) {
        // The copies get identifiers of their own, children included, so they can't be confused
        // with the estimate's events.
        event->setUniqueIdentifier(generateUniqueId());
        for (const JobEventGroupSpecPtr &child : event->children())
            child->setUniqueIdentifier(generateUniqueId());
        gateway.insertJobEventOnServer(event->data(), QString(), -1, projectId);
    }
    // Comes after the inserts, so that whatever is reloaded for the selection can include the new
    // events.
    if (projects)
        projects->selectionDidChange();
}

bool JobEventListController::makeTransactionInFenro(const QString &accountIdentifier)
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (!selected)
        return false;
    return InterAppCommunication::sharedInstance().addTransaction(selected->notificationDictionary(), accountIdentifier);
}

bool JobEventListController::showInvoicesForSelectedEvents()
{
    ChildWindows::ofMainWindow().closeChildWindows();
    const QList<JobEventGroupSpecPtr> selected = selectedJobEvents();
    if (selected.isEmpty() || !m_currentProject)
        return false;
    // An invoice qualifies when it bills at least one of the selected events. The filter borrows
    // the selection by reference, so it must have finished running before this method returns.
    return ClientListController::showInvoicesOfClient(
        m_currentProject->clientIdentifier(),
        [&selected](const ArchivedInvoice &invoice) {
            const QStringList billed = invoice.jobEventIDs();
            return std::any_of(selected.cbegin(), selected.cend(),
                               [&billed](const JobEventGroupSpecPtr &event) { return billed.contains(event->uniqueIdentifier()); });
        },
        tr("We couldn't find an invoice for the job event.  The invoice was probably deleted."));
}

// --- The job event menu ---

bool JobEventListController::validateMenuItem(Action action, const MenuState &state)
{
    // Decides from the given state alone and reads no member, so all items of one opening can be
    // judged on the same snapshot.
    switch (action) {
    case Action::AddJobEvent:
    case Action::AddJobEventGroup:
    case Action::AddFromPreset:
    case Action::AddChildFromPreset:
        return state.hasProject;
    case Action::RoundTime:
        return state.timedSelected;
    case Action::EditJobEvent:
    case Action::DeleteJobEvent:
    case Action::StartTimer:
    case Action::MarkAsPaid:
    case Action::ChangeType:
    case Action::MakeTransaction:
        return state.selectedRows > 0;
    case Action::MakeCalendarItem:
    case Action::ImportCalendar:
        return state.hasProject;
    case Action::MarkForCalendar:
        return state.timedSelected && state.hasProject;
    case Action::CreateWorkFromEstimate:
        // Tests only that the project isn't in the work list already, so lists other than the
        // estimates pass as well.
        return state.displayCode != ProjectSpec::WorkList && state.hasJobEvents && state.hasProject && !state.billingTabSelected;
    case Action::StopAllTimers:
        return true;
    case Action::ShowInvoices:
        return state.selectedPaid;
    }
    return true;
}

JobEventListController::MenuState JobEventListController::menuState() const
{
    MenuState state;
    state.hasProject = m_currentProject != nullptr;
    state.displayCode = m_currentProject ? m_currentProject->projectDisplayCode() : 0;
    state.selectedRows = selectedItemCount();
    state.hasJobEvents = !m_jobEvents.isEmpty();
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // Judged on the one event selectedJobEvent gives, while selectedRows counts the whole
    // selection.
    state.timedSelected = selected && selected->jobEventType() == JobEventGroupSpec::TimedType;
    state.selectedPaid = selected && selected->jobEventPaid() != 0;
    // The billing tab is in front when the outline's window shows and the outline does not.
    state.billingTabSelected = m_view && m_view->window()->isVisible() && !m_view->isVisible();
    return state;
}

void JobEventListController::buildCommands()
{
    m_menu->addSeparator();
    // Registers the item for validateCommands and hands it back, so that a shortcut can be set in
    // the same statement.
    const auto command = [this](Action action, QAction *item) {
        m_actions.insert(action, item);
        return item;
    };
    command(Action::AddJobEvent, m_menu->addAction(tr("Add Job Event"), this, [this] {
        addNewJobEventWithId();
    }))->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    command(Action::AddJobEventGroup, m_menu->addAction(tr("Add Job Event Group"), this, [this] { addEventOfThisType(JobEventGroupSpec::GroupType); }));
    QMenu *fromPreset = CustomJobEventsController::customEventsMenu(m_presetMenus, m_menu);
    fromPreset->setTitle(tr("Add From Preset"));
    command(Action::AddFromPreset, m_menu->addMenu(fromPreset));
    QMenu *child = CustomJobEventsController::customChildEventsMenu(m_presetMenus, m_menu);
    child->setTitle(tr("Add Child Job Event"));
    command(Action::AddChildFromPreset, m_menu->addMenu(child));
    command(Action::EditJobEvent, m_menu->addAction(tr("Get Info"), this, [this] { getInfo(); }))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    command(Action::DeleteJobEvent, m_menu->addAction(tr("Delete Job Event"), this, [this] { deleteJobEvent(); }));
    m_menu->addSeparator();
    command(Action::StartTimer, m_menu->addAction(tr("Start/Stop Timer"), this, [this] { startTimer(); }))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    command(Action::StopAllTimers, m_menu->addAction(tr("Stop All Timers"), this, [this] { stopAllTimers(); }));
    QMenu *rounding = m_menu->addMenu(tr("Round Time"));
    command(Action::RoundTime, rounding->menuAction());
    // Zero stands for no rounding. The step is also stored as the item's data, so an item can be
    // matched to its step without reading its title.
    for (const int step : {0, 1, 5, 6, 10, 15, 30, 60}) {
        QAction *item = rounding->addAction(step == 0 ? tr("No Rounding") : tr("%n Minute(s)", nullptr, step), this, [this, step] { roundTime(step); });
        item->setData(step);
    }
    m_menu->addSeparator();
    command(Action::ShowInvoices, m_menu->addAction(tr("Show Invoice"), this, [this] { showInvoicesForSelectedEvents(); }));
    command(Action::MarkAsPaid, m_menu->addAction(tr("Mark as Paid"), this, [this] { markAsPaid(); }));
    QMenu *types = m_menu->addMenu(tr("Change Type"));
    command(Action::ChangeType, types->menuAction());
    const std::pair<QString, int> kinds[] = {{tr("Timed"), JobEventGroupSpec::TimedType},
                                             {tr("Flat Rate"), JobEventGroupSpec::FlatRateType},
                                             {tr("Quantity"), JobEventGroupSpec::QuantityType},
                                             {tr("Payment"), JobEventGroupSpec::PaymentType},
                                             {tr("Mileage"), JobEventGroupSpec::MileageType}};
    // The init capture gives each closure its own copy of the type, which it needs long after the
    // loop has ended.
    for (const auto &[title, type] : kinds)
        types->addAction(title, this, [this, type = type] { changeType(type); });
    command(Action::CreateWorkFromEstimate, m_menu->addAction(tr("Create Work from Estimate"), this, [this] { createWorkEventsFromEstimateEvents(); }));
    buildCalendarCommands();
    // The presets menus follow the presets.
    NotificationCenter::defaultCenter().addObserver(this, CustomJobEventsController::ChangedNotification, nullptr, [this](const Notification &) {
        for (const Action action : {Action::AddFromPreset, Action::AddChildFromPreset}) {
            QAction *item = m_actions.value(action);
            QMenu *fresh = action == Action::AddFromPreset ? CustomJobEventsController::customEventsMenu(m_presetMenus, m_menu)
                                                           : CustomJobEventsController::customChildEventsMenu(m_presetMenus, m_menu);
            fresh->setTitle(item->text());
            // The item belongs to the menu it opens: the new menu's item takes its place.
            m_menu->insertMenu(item, fresh);
            // The map must point at the new item before the old one goes, because validateCommands
            // dereferences every action in it. The old item was still needed until here to mark
            // the place for the new menu.
            m_actions.insert(action, fresh->menuAction());
            m_menu->removeAction(item);
            // Deleting the old menu destroys its item as well, so this has to be the last use of
            // it.
            delete item->menu();
        }
    });
    connect(m_menu, &QMenu::aboutToShow, this, &JobEventListController::validateCommands);
}

void JobEventListController::validateCommands()
{
    const MenuState state = menuState();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it)
        it.value()->setEnabled(validateMenuItem(it.key(), state));
    // Relies on buildCommands having registered ShowInvoices. Without a project the display code
    // is 0.
    m_actions.value(Action::ShowInvoices)->setText(state.displayCode == ProjectSpec::EstimateList ? tr("Show Estimate") : tr("Show Invoice"));
}
