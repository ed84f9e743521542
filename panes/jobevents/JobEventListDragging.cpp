#include "panes/jobevents/JobEventListController.h"

#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/SharedUndoStack.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetClientPayloads.h"
#include "panes/PanesLogging.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/cabinet/FileCabinetModel.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QUndoStack>

#include <optional>

// The job event list's pasteboard, drags and drops: copy, cut and paste through the
// clipboard, the outline's own rows moved whole into or out of groups by the service, and
// files of the file cabinet dropped or pasted onto a timed event.

namespace {

// The service's copies of the events, in their order; what it no longer has is left out.
QList<JobEventGroupSpecPtr> freshCopies(const QList<JobEventGroupSpecPtr> &events)
{
    QStringList identifiers;
    for (const JobEventGroupSpecPtr &event : events)
        identifiers.append(event->uniqueIdentifier());
    const auto fetched = JobEventListController::eventsGateway().jobEventSpecsForJobEventsWithIds(identifiers);
    return fetched.value_or(QList<JobEventGroupSpecPtr>());
}

// A child whose group goes along travels inside the group.
QList<JobEventGroupSpecPtr> withoutChildrenOfListed(const QList<JobEventGroupSpecPtr> &events)
{
    QList<JobEventGroupSpecPtr> kept;
    for (const JobEventGroupSpecPtr &event : events) {
        if (!event->parent() || !events.contains(event->parent()))
            kept.append(event);
    }
    return kept;
}

// Where the service holds each event: the children of each parent in its order (the top
// level under the empty identifier) and each event's parent.
struct StoredPlaces
{
    QHash<QString, QStringList> children;
    QHash<QString, QString> parentOf;
};

StoredPlaces storedPlaces(const QList<JobEventGroupSpecPtr> &topLevel)
{
    StoredPlaces places;
    QStringList top;
    for (const JobEventGroupSpecPtr &event : topLevel) {
        top.append(event->uniqueIdentifier());
        places.parentOf.insert(event->uniqueIdentifier(), QString());
        QStringList children;
        for (const JobEventGroupSpecPtr &child : event->children()) {
            children.append(child->uniqueIdentifier());
            places.parentOf.insert(child->uniqueIdentifier(), event->uniqueIdentifier());
        }
        places.children.insert(event->uniqueIdentifier(), children);
    }
    places.children.insert(QString(), top);
    return places;
}

// The moves that take back the taken ones, last first. A move the service takes always
// changes the event's parent, so each event goes back to the place it left, which the
// moves taken before it shifted.
JobEventRequestBatch movesBack(StoredPlaces places, const QStringList &moved, const QString &projectId)
{
    struct Left
    {
        QString identifier;
        QString parentId;
        qint64 index;
    };
    QList<Left> left;
    for (const QString &identifier : moved) {
        const QString parentId = places.parentOf.value(identifier);
        QStringList &siblings = places.children[parentId];
        const qsizetype index = siblings.indexOf(identifier);
        if (index < 0)
            continue;
        siblings.removeAt(index);
        left.append({identifier, parentId, qint64(index)});
    }
    JobEventRequestBatch back(JobEventListController::eventsGateway(), projectId);
    for (auto it = left.crbegin(); it != left.crend(); ++it)
        back.move(it->identifier, it->parentId, it->index);
    return back;
}

// The last file of the file cabinet's data; null for none or for data that does not read.
AssociatedFilePtr lastCabinetFile(const QMimeData *data)
{
    const auto files = NetClientPayloads::objects(data->data(FileCabinetModel::MimeType), {AssociatedFile::ArchiveClassName});
    return files && !files->isEmpty() ? std::dynamic_pointer_cast<AssociatedFile>(files->last()) : nullptr;
}

void stopTimerOf(const JobEventGroupSpecPtr &event)
{
    if (auto *timed = dynamic_cast<TimedJobEventSpec *>(event.get()); timed && timed->timerRunning())
        timed->stopTimer(nullptr);
}

} // namespace

// --- Pasteboard ---

bool JobEventListController::putSelectedEventsOnPboard(bool stopTimers)
{
    const QList<JobEventGroupSpecPtr> selected = withoutChildrenOfListed(selectedJobEvents());
    if (selected.isEmpty())
        return false;
    if (stopTimers) {
        for (const JobEventGroupSpecPtr &event : selected)
            stopTimerOf(event);
    }
    QList<JobEventGroupSpecPtr> copies = freshCopies(selected);
    QString text;
    for (const JobEventGroupSpecPtr &copy : std::as_const(copies)) {
        copy->setTimerRunning(false);
        copy->setCheckedout(false);
        text += copy->tabDelimitedString();
    }
    QGuiApplication::clipboard()->setMimeData(JobEventPasteboard::mimeData(copies, text));
    return true;
}

bool JobEventListController::copy()
{
    return putSelectedEventsOnPboard(false);
}

bool JobEventListController::cut()
{
    if (!putSelectedEventsOnPboard(true))
        return false;
    deleteJobEvent();
    return true;
}

bool JobEventListController::canPaste() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(FileCabinetModel::MimeType)) {
        const JobEventGroupSpecPtr selected = selectedJobEvent();
        return selected && selected->canHaveTimer();
    }
    return data && data->hasFormat(JobEventPasteboard::MimeType);
}

bool JobEventListController::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(FileCabinetModel::MimeType))
        return dropCabinetFiles(data, selectedJobEvent(), -1, true);
    if (!m_currentProject || !data || !data->hasFormat(JobEventPasteboard::MimeType))
        return false;
    const auto copies = JobEventPasteboard::decode(data->data(JobEventPasteboard::MimeType));
    if (!copies) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Paste"),
                                                  tr("The job events on the clipboard cannot be read. Nothing was pasted."), {tr("OK")});
        return false;
    }
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    const QString group = selected && selected->expandable() ? selected->uniqueIdentifier() : QString();
    QList<JobEventPresenceCommand::Place> places;
    for (const JobEventGroupSpecPtr &copy : *copies) {
        // New events: new identifiers for each and for its children.
        copy->setUniqueIdentifier(generateUniqueId());
        for (const JobEventGroupSpecPtr &child : copy->children())
            child->setUniqueIdentifier(generateUniqueId());
        places.append({copy->data(), copy->uniqueIdentifier(), copy->expandable() ? QString() : group, -1, currentProjectId()});
    }
    // One batch, and one undo step for what the service took.
    const PresenceSent sent = sendPresence(places, true);
    if (!sent.taken.isEmpty())
        sharedUndoStack().push(new JobEventPresenceCommand(presenceApplier(), sent.taken, true, true));
    return !sent.failed;
}

// --- Drag and drop ---

QMimeData *JobEventListController::dragData(const QList<JobEventGroupSpecPtr> &rows)
{
    m_draggedNodes = rows;
    m_dragToken = generateUniqueId().toUtf8();
    QList<JobEventGroupSpecPtr> copies = freshCopies(rows);
    QString text;
    for (const JobEventGroupSpecPtr &copy : std::as_const(copies)) {
        copy->setTimerRunning(false);
        text += JobEventPasteboard::textLine(*copy);
    }
    return JobEventPasteboard::mimeData(copies, text, m_dragToken);
}

bool JobEventListController::dropCabinetFiles(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform)
{
    // Onto a timed event itself, never between rows.
    if (!target || !target->canHaveTimer() || row >= 0)
        return false;
    if (!perform)
        return true;
    auto *cabinet = dynamic_cast<FileCabinetController *>(PaneRegistry::shared().pane(PaneRegistry::Role::FileCabinet));
    const AssociatedFilePtr named = lastCabinetFile(data);
    if (!cabinet || !named)
        return false;
    // Any program can offer data of this type: only a file the cabinet lists opens, and
    // as the cabinet has it, never with the path or application the data brings.
    const AssociatedFile *file = cabinet->model()->fileAt(cabinet->model()->indexOfPath(named->path()));
    if (!file) {
        qCInfo(lcPanes) << "a file the file cabinet does not list was not opened";
        return false;
    }
    // The cabinet opens only what it would open itself, and tells why not.
    return cabinet->openFileTrackWithEventID(*file, target->uniqueIdentifier());
}

bool JobEventListController::dropQuickTimerEvents(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform)
{
    // Into a group, or at the top level where proposed; never onto an event that holds
    // none. Without a shown project or the quick timers there is nowhere to file them.
    if (!m_currentProject || (target && !target->expandable()) || !SubsystemEntries::shared().quickTimersAvailable())
        return false;
    if (!perform)
        return true;
    int filed = 0;
    withPushesHeld([&] {
        filed = ProjectListDragAndDrop::fileQuickTimerEvents(*data, currentProjectId(), target ? target->uniqueIdentifier() : QString(), target ? -1 : row);
    });
    requestProjectRefresh();
    return filed > 0;
}

bool JobEventListController::dropAppUseLogs(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform)
{
    // Onto a timed job event only.
    const SubsystemEntries &entries = SubsystemEntries::shared();
    if (!m_currentProject || !target || row >= 0 || target->expandable() || target->jobEventType() != 0)
        return false;
    const std::optional<qint64> seconds = entries.appUseLogSeconds(*data);
    if (!seconds)
        return false;
    if (!perform)
        return true;
    // The monitor's time adds to the event's; seconds carry into minutes and hours.
    const qint64 total = qint64(target->hours()) * 3600 + qint64(target->minutes()) * 60 + qint64(target->seconds()) + *seconds;
    const QString id = target->uniqueIdentifier();
    bool sent = false;
    withPushesHeld([&] {
        sent = jobEventWithId(id, QString(), currentProjectId(), qlonglong(total / 3600), u"hours"_s)
            && jobEventWithId(id, QString(), currentProjectId(), qlonglong(total % 3600 / 60), u"minutes"_s)
            && jobEventWithId(id, QString(), currentProjectId(), qlonglong(total % 60), u"seconds"_s)
            && jobEventWithId(id, QString(), currentProjectId(), Clock::current().now(), u"jobEventEndDate"_s);
    });
    if (sent)
        entries.takeDroppedAppUseLogs(*data);
    requestProjectRefresh();
    return sent;
}

bool JobEventListController::dropJobEvents(const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform)
{
    if (data->hasFormat(SubsystemEntries::AppUseLogSummaryMimeType) || data->hasFormat(SubsystemEntries::AppUseLogItemsMimeType))
        return dropAppUseLogs(data, target, row, perform);
    if (data->hasFormat(FileCabinetModel::MimeType))
        return dropCabinetFiles(data, target, row, perform);
    if (data->hasFormat(ProjectListDragAndDrop::QuickTimerEventsMimeType))
        return dropQuickTimerEvents(data, target, row, perform);
    // Only the outline's own drag, as it started: another drag of our type moves nothing.
    if (!m_currentProject || m_draggedNodes.isEmpty() || !data->hasFormat(JobEventPasteboard::MimeType)
        || data->data(JobEventPasteboard::SourceMimeType) != m_dragToken)
        return false;
    QList<JobEventGroupSpecPtr> groups;
    QList<JobEventPasteboard::DraggedNode> nodes;
    for (const JobEventGroupSpecPtr &node : std::as_const(m_draggedNodes)) {
        if (node->expandable())
            groups.append(node);
        nodes.append({!node->parent(), target && node->parent() == target, node->expandable()});
    }
    JobEventPasteboard::DropTarget place;
    place.exists = target != nullptr;
    place.isGroup = target && target->expandable();
    place.hasChildren = target && !target->children().isEmpty();
    place.insideDraggedGroup = target && (groups.contains(target) || target->isDescendantOfGroupInArray(groups));
    const JobEventPasteboard::DropAnswer answer = JobEventPasteboard::validateDrop(place, row, nodes);
    if (!answer.accepted || !perform)
        return answer.accepted;
    // Each event moves whole, in the dragged order, all in one batch; a refused one changes
    // nothing.
    const QString parentId = target ? target->uniqueIdentifier() : QString();
    qint64 index = answer.childIndex;
    JobEventRequestBatch moves(eventsGateway(), currentProjectId());
    QStringList moving;
    for (const JobEventGroupSpecPtr &node : withoutChildrenOfListed(m_draggedNodes)) {
        moves.move(node->uniqueIdentifier(), parentId, index);
        moving.append(node->uniqueIdentifier());
        if (index >= 0)
            ++index;
    }
    // Only a batch of more than one chunk can be refused after moves were carried out: the
    // places they leave are read first, to take them back.
    std::optional<StoredPlaces> before;
    if (moves.size() > JobEventRequestBatch::chunkRequests())
        before = storedPlaces(JobEventSpecFactory::jobEventsWithData(eventsGateway().jobEventsForProjectWithId(currentProjectId())));
    JobEventRequestBatch::Answer sent;
    bool reload = false;
    withPushesHeld([&] {
        sent = moves.send();
        reload = sent.unanswered;
        if (!sent.refused || !sent.taken.contains(true))
            return;
        reload = true;
        if (!before)
            return;
        QStringList taken;
        for (qsizetype i = 0; i < moving.size(); ++i) {
            if (sent.taken.at(i))
                taken.append(moving.at(i));
        }
        movesBack(*before, taken, currentProjectId()).send();
    });
    const bool moved = !sent.failed() && !sent.taken.contains(false);
    m_draggedNodes.clear();
    // The places the undo steps name no longer hold.
    sharedUndoStack().clear();
    // The list shows what the service holds, whatever the unanswered chunk did.
    if (reload)
        refreshJobEvents();
    requestProjectRefresh();
    return moved;
}
