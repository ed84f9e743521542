#pragma once

#include "controls/editors/ValueControlControllers.h"
#include "shell/registry/ShellPane.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QObject>
#include <QPointer>

class Defaults;
class EndTimeControl;
class JEView;
class JobEventListController;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class StartTimeControl;

// The Workday tab of the info pane: the timed job events of the day of the job event
// list's selection in the day timeline, and the selected one's start and end dates and
// times below it. Every change goes out through the job event list's one edit, with its
// undo; the list's pushes then give the tab the stored events again.
class TimelineController
    : public QObject
    , public ShellPane
{
    Q_OBJECT

public:
    // Registers as the Workday pane and follows the list's selection; undone when it
    // dies. `defaults` null: the standard user defaults.
    explicit TimelineController(JobEventListController &list, Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~TimelineController() override;

    // The timed events of the selected event's day from the job event list, the
    // selected one marked; none without a selection.
    void updateTimeline();
    // The events to show: all but the timed ones are left out.
    void setJobEvents(const QList<JobEventGroupSpecPtr> &events);
    // The heading: the day, or "No Timed Event Selected" for an invalid date.
    void setDayInColumn(const QDateTime &day);
    // The fields show the list's copy of the event (empty: none).
    void populateFields(const QString &identifier);
    void setFieldsEditable(bool editable);
    void setFieldsBlank();
    // A date field's day with the time of day of the selected event's date: tag 0 the
    // start, 1 the end.
    void extractDate(int tag);
    // The time of the box of the event (empty: the selected box) from its dates, to its
    // running copy and to the service; false (and a beep) without that box.
    bool calculate(const QString &eventId = {});

    JEView *view() const { return m_view; }
    StartTimeControl *startTimeControl() const { return m_startTime; }
    EndTimeControl *endTimeControl() const { return m_endTime; }
    QDateEdit *startDateField() const { return m_startDate; }
    QDateEdit *endDateField() const { return m_endDate; }
    QLabel *headerTextField() const { return m_header; }

    // ShellPane
    QWidget *paneView() override { return m_pane; }
    const InterfaceHooks *interfaceHooks() const override { return &m_hooks; }

private:
    class Hooks : public InterfaceHooks
    {
    public:
        explicit Hooks(TimelineController &timeline)
            : m_timeline(timeline)
        {
        }
        void updateTimeline() const override { m_timeline.updateTimeline(); }

    private:
        TimelineController &m_timeline;
    };

    // What the time controls ask: the timeline's selected event, and the list's edit.
    class Editing : public JobEventEditingController
    {
    public:
        explicit Editing(TimelineController &timeline)
            : m_timeline(timeline)
        {
        }
        std::optional<ValueCellRules::Event> selectedJobEvent() const override;
        QList<ValueCellRules::Event> selectedJobEvents() const override;
        bool takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key) override;

    private:
        TimelineController &m_timeline;
    };

    void buildView();
    bool send(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key);
    void jobEventHit(const QString &identifier, bool newlySelected);
    void pressEnded(bool hit);
    void jobEventMoved(const QString &identifier, const QString &parentId, const QDateTime &start, const QDateTime &end);
    void showDate(QDateEdit *field, const QDateTime &date);

    JobEventListController &m_list;
    Defaults &m_defaults;
    Hooks m_hooks;
    Editing m_editing;
    QPointer<QWidget> m_pane;
    QLabel *m_header = nullptr;
    JEView *m_view = nullptr;
    StartTimeControl *m_startTime = nullptr;
    EndTimeControl *m_endTime = nullptr;
    QSpinBox *m_startStepper = nullptr;
    QSpinBox *m_endStepper = nullptr;
    QDateEdit *m_startDate = nullptr;
    QDateEdit *m_endDate = nullptr;
    QPushButton *m_calculate = nullptr;
    JobEventGroupSpecPtr m_selectedEvent;
    QList<JobEventGroupSpecPtr> m_jobEvents;
};
