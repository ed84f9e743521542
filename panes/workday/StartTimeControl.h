#pragma once

#include "controls/editors/WBTimeControl.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

// The hour and minute of the start of the job event selected in the day timeline. Every
// accepted hour or minute is one edit of the whole start date through the controller,
// at that wall-clock time of the same day; the pane then gives the control the event
// again. Tab from the minutes and Backtab from the hours go to the next control.
class StartTimeControl : public WBTimeControl
{
    Q_OBJECT

public:
    explicit StartTimeControl(QWidget *parent = nullptr);

    // The event shown (null: none, 00:00).
    void setCurrentJobEvent(const JobEventGroupSpecPtr &event, bool resetStepper);
    // The date the next edit counts from: the shown one, or the last one sent since.
    QDateTime currentDate() const { return m_currentDate; }
    void setNextControl(StartTimeControl *next) { m_nextControl = next; }
    StartTimeControl *nextControl() const { return m_nextControl; }
    // The stepper's new value for the selected cell, for the timeline's selected event.
    void setValue(int value);

    // The date of the event the control shows, and the key it edits.
    virtual QDateTime dateOf(const JobEventGroupSpec &event) const;
    virtual QString dateKey() const;

    static QDateTime withTimeOfDay(const QDateTime &date, int hour, int minute);

protected:
    // Hours of the day and minutes of the hour.
    double cellLimit(int cell) const override { return cell == 0 ? 23 : 59; }
    void sendValue(int cell, int value) override;
    ValueCellRules::Step stepAfterMovement(int cell, std::optional<int> movement) const override;
    void moveToNextKeyView(int cell) override;

private:
    QDateTime m_currentDate;
    quint64 m_eventsShown = 0;
    StartTimeControl *m_nextControl = nullptr;
};
