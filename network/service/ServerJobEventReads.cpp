// The requests that read job events: whole lists, the work, retainer and estimate events,
// the export rows and the logs of who ran a timer.

#include "network/service/JobEventRequests.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/service/ServerRequestLookups.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventExportRow.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"

namespace {

// Works down the whole tree: each call handles its children before it sets its own state, so a
// group and all its descendants end up unbilled. An event without children just sets itself.
void markUnbilled(JobEventGroup &event)
{
    for (const JobEventPtr &child : event.children())
        markUnbilled(*child);
    event.setJobEventPaid(JobEventGroup::Unbilled);
}

// Unbilled copies of the events, for an estimate turned into an invoice; the stored events
// keep their paid state, and the copies stay out of the class-wide tables.
QList<JobEventGroupSpecPtr> openSpecs(const QList<JobEventPtr> &events)
{
    // Held until the function returns, so it covers the making of the specs as well as of the
    // copies. Being declared before `copies`, it is also released after that list is destroyed.
    const DataManager::ClosedToAdditions closed;
    QList<JobEventPtr> copies;
    for (const JobEventPtr &event : events) {
        // Copying through the event's data keeps `markUnbilled` off the stored object. An event
        // whose data yields no copy is left out, so the result can be shorter than the input.
        if (const JobEventPtr copy = JobEventFactory::initWithData(event->data())) {
            markUnbilled(*copy);
            copies.append(copy);
        }
    }
    return jobEventSpecsForJobEvents(copies);
}

} // namespace

// The list travels as a push to the requester's callback proxy, tied to this request; the return
// value only says whether the project was found.
bool JobEventRequests::requestJobEventsForProject(const NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    if (!found)
        return false;
    m_service.requester(context).answering(context).setJobEvents(JobEventSpecFactory::dataWithJobEvents(jobEventSpecs(*found)), projectId);
    return true;
}

// The copies are moved into the closure because over the network it runs on an encoding thread,
// after this call has returned. Callers must pass value copies, never stored events.
QByteArray JobEventRequests::encoded(NetRequestContext &context, QList<JobEventGroupSpecPtr> copies)
{
    return m_service.encodedAnswer(context, [copies = std::move(copies)] { return JobEventSpecFactory::dataWithJobEvents(copies); });
}

QByteArray JobEventRequests::jobEventsForProject(NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    return found ? encoded(context, jobEventSpecs(*found)) : QByteArray();
}

QByteArray JobEventRequests::workJobEventsForProject(NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    if (!found)
        return {};
    // The project's display code selects the list that `jobEventSpecs` copies, so it is switched
    // for the copying alone and put back before encoding. Nothing may return between the two
    // settings, or the stored project would stay on the work list.
    const int code = found->projectDisplayCode();
    found->setProjectDisplayCode(Project::WorkList);
    QList<JobEventGroupSpecPtr> copies = jobEventSpecs(*found);
    found->setProjectDisplayCode(code);
    return encoded(context, std::move(copies));
}

QByteArray JobEventRequests::jobEventExportRowsForProject(NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    if (!found)
        return {};
    // The copies are taken now, while the rows are worked out inside the closure, since they
    // depend on which figures this reader may see.
    return m_service.encodedAnswer(context, [copies = jobEventSpecs(*found)](const QSet<QString> &hidden) {
        if (hidden.isEmpty())
            return JobEventExportRow::dataWithRows(JobEventExportRow::rowsForJobEvents(copies));
        // The figures from the copies as this reader gets them, a hidden rate or earnings
        // counting as none wherever the others are worked out from it.
        const QByteArray seen = ServerPermissions::withoutHiddenFigures(JobEventSpecFactory::dataWithJobEvents(copies), hidden);
        // The stripped archive is decoded back into events, so the rows are computed from what is
        // left.
        return JobEventExportRow::dataWithRows(JobEventExportRow::rowsForJobEvents(JobEventSpecFactory::jobEventsWithData(seen)));
    });
}

QByteArray JobEventRequests::retainerJobEventsForProject(NetRequestContext &context, const QString &projectId)
{
    const ProjectPtr found = requestedProject(projectId);
    return found ? encoded(context, jobEventSpecsForJobEvents(found->retainerJobEvents())) : QByteArray();
}

QByteArray JobEventRequests::estimateJobEventsForProject(NetRequestContext &context, const QString &projectId, bool open)
{
    const ProjectPtr found = requestedProject(projectId);
    if (!found)
        return {};
    // This refers to the project's own list, so both branches below copy it before `encoded` hands
    // anything to another thread.
    const QList<JobEventPtr> &events = found->estimateJobEvents();
    return encoded(context, open ? openSpecs(events) : jobEventSpecsForJobEvents(events));
}

// Identifiers that match no event are skipped: three with the second unknown give two specs, in
// the order asked, so position does not tell which event is which.
QByteArray JobEventRequests::jobEventData(const QStringList &identifiers)
{
    QList<JobEventGroupSpecPtr> specs;
    for (const QString &identifier : identifiers) {
        if (const JobEventGroup *found = event(identifier, {}))
            specs.append(jobEventSpec(*found));
    }
    return JobEventSpecFactory::dataWithJobEvents(specs);
}

bool JobEventRequests::userLogForJobEvent(const NetRequestContext &context, const QString &eventId, const QString &projectId)
{
    const JobEventGroup *found = event(eventId, projectId);
    if (!found)
        return false;
    QByteArray data;
    if (const auto *timed = dynamic_cast<const TimedJobEvent *>(found)) {
        data = KeyedArchiver::archivedObjects(userLogSpecs(*timed));
    } else {
        // An event that is not timed has no log, yet the requester is still sent an archived null
        // and the call returns true; false is kept for an event not found.
        data = KeyedArchiver::archivedValue(QVariant());
    }
    m_service.requester(context).answering(context).setUserLog(data, eventId, projectId);
    return true;
}
