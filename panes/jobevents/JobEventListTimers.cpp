#include "panes/jobevents/JobEventListController.h"

#include "controls/lists/ClientsOutlineView.h"
#include "controls/lists/JobEventOutlineView.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/JobEventListModel.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QObject>

// The job event list's timers: starting and stopping on the user's command, stopping all,
// the rounding of selected times by hand, and the service's toggle push.

using namespace Qt::StringLiterals;

const QString JobEventListController::RoundTimeSelectionKey = u"roundTimeSelection"_s;

namespace {

// The tag of a sender that takes another user's running timer over.
constexpr int ForceTimerTag = 13;

} // namespace

void JobEventListController::timerChanged(const JobEventGroupSpecPtr &jobEvent)
{
    reloadItem(jobEvent);
    if (dynamic_cast<const TimedJobEventSpec *>(jobEvent.get()))
        Q_EMIT selectedTimedJobEventChanged(jobEvent, m_currentProject);
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    // The client list's timer marks follow.
    if (ClientListController *clients = ClientListController::sharedInstance())
        clients->outlineView()->viewport()->update();
}

void JobEventListController::startTimer(QObject *sender)
{
    // A cell being edited ends first.
    if (m_outline->isEditingCell())
        m_outline->setFocus(Qt::OtherFocusReason);
    JobEventGroupSpecPtr event = selectedJobEvent();
    if (event) {
        event->startTimer(sender);
        timerChanged(event);
        return;
    }
    // The event the add made, found by its identifier wherever the rows put it.
    const QString identifier = addNewJobEventWithId();
    event = identifier.isEmpty() ? nullptr : jobEventSpecForId(identifier);
    if (!event)
        return;
    const bool force = sender && sender->property("tag").toInt() == ForceTimerTag;
    if (!dynamic_cast<TimedJobEventSpec *>(event.get())
        || !NetClientController::sharedInstance().gateway().canChangeTimerForEventWithId(identifier, currentProjectId(), force)) {
        runTimerNotSelectedSheet();
        return;
    }
    event->startTimer(sender);
    timerChanged(event);
}

void JobEventListController::startTimer(const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent)
        return;
    jobEvent->startTimer(nullptr);
    timerChanged(jobEvent);
}

void JobEventListController::stopAllTimers()
{
    // Listed first: stopping takes each out of the registry.
    const QList<TimedJobEventSpecPtr> running = RunningTimerRegistry::current().runningTimers();
    for (const TimedJobEventSpecPtr &timer : running)
        timer->stopTimer(nullptr);
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
}

void JobEventListController::roundTime(int step)
{
    m_defaults.setValue(RoundTimeSelectionKey, step);
    if (step > 0) {
        for (const JobEventGroupSpecPtr &event : selectedJobEvents()) {
            if (event->jobEventType() != JobEventGroupSpec::TimedType)
                continue;
            const JobEventEditRules::Time rounded = JobEventEditRules::roundedTime(int(event->hours()), int(event->minutes()), step);
            jobEventWithId(event->uniqueIdentifier(), parentIdOf(*event), currentProjectId(), JobEventEditRules::timeText(rounded), u"jobEventTime"_s);
        }
    }
    selectionDidChange();
}
