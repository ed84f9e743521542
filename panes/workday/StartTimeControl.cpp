#include "panes/workday/StartTimeControl.h"

#include "model/jobevents/JobEventKeys.h"
#include "panes/workday/TimelineGeometry.h"

StartTimeControl::StartTimeControl(QWidget *parent)
    : WBTimeControl(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

QDateTime StartTimeControl::dateOf(const JobEventGroupSpec &event) const
{
    return event.jobEventStartDate();
}

QString StartTimeControl::dateKey() const
{
    return JobEventKeys::JobEventStartDate;
}

QDateTime StartTimeControl::withTimeOfDay(const QDateTime &date, int hour, int minute)
{
    // The wall-clock time is set, not an interval added, so that a day with a
    // daylight-saving change lands on the time typed.
    return TimelineGeometry::atWallClock(date, date.date(), QTime(hour, minute, date.time().second()));
}

void StartTimeControl::setCurrentJobEvent(const JobEventGroupSpecPtr &event, bool resetStepper)
{
    ++m_eventsShown;
    m_currentDate = event ? dateOf(*event) : QDateTime();
    std::optional<ValueCellRules::Event> shown;
    if (event) {
        const JobEventGroupSpecPtr parent = event->parent();
        shown.emplace();
        shown->identifier = event->uniqueIdentifier();
        shown->parentIdentifier = parent ? parent->uniqueIdentifier() : QString();
        shown->type = int(event->jobEventType());
        shown->hours = m_currentDate.time().hour();
        shown->minutes = m_currentDate.time().minute();
    }
    setCurrentEvent(shown, resetStepper);
}

void StartTimeControl::setValue(int value)
{
    if (m_controller)
        m_currentEvent = m_controller->selectedJobEvent();
    if (selected() == 0)
        setHour(value);
    else if (selected() == 1)
        setMinute(value);
}

void StartTimeControl::sendValue(int cell, int value)
{
    if (!m_controller || !m_currentEvent || !m_currentDate.isValid())
        return;
    const QTime shown = m_currentDate.time();
    const QDateTime date = withTimeOfDay(m_currentDate, cell == 0 ? value : shown.hour(), cell == 1 ? value : shown.minute());
    const ValueCellRules::Event event = *m_currentEvent;
    // A second edit before the pane shows the event again counts from this one, never
    // from the date shown before it; once the pane has shown it, from what was stored.
    const quint64 shownBefore = m_eventsShown;
    if (m_controller->takeValue(event.identifier, event.parentIdentifier, date, dateKey()) && m_eventsShown == shownBefore)
        m_currentDate = date;
}

ValueCellRules::Step StartTimeControl::stepAfterMovement(int cell, std::optional<int> movement) const
{
    if (m_nextControl && movement) {
        const bool forward = *movement == int(TextMovement::Tab) && cell == 1;
        const bool back = *movement == int(TextMovement::Backtab) && cell == 0;
        if (forward || back)
            return {ValueCellRules::Step::NextKeyView, cell};
    }
    return WBTimeControl::stepAfterMovement(cell, movement);
}

void StartTimeControl::moveToNextKeyView(int cell)
{
    if (!m_nextControl) {
        WBTimeControl::moveToNextKeyView(cell);
        return;
    }
    setSelected(-1);
    m_nextControl->setFocus(Qt::TabFocusReason);
    // Tab goes on to the next control's hours, Backtab back to its minutes.
    m_nextControl->editCell(cell == 1 ? 0 : 1);
}
