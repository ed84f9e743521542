/*
 * Points the inherited time control at a job event's end date, by value and key.
 */
#include "panes/workday/EndTimeControl.h"

#include "model/jobevents/JobEventKeys.h"

QDateTime EndTimeControl::dateOf(const JobEventGroupSpec &event) const
{
    return event.jobEventEndDate();
}

QString EndTimeControl::dateKey() const
{
    return JobEventKeys::JobEventEndDate;
}
