/*
 * Ties the day timeline and the date and time fields below it to the job event list. Events come
 * in through setJobEvents(), which hands the timed ones to the view and fills the fields from
 * whichever box the view reports as selected. Edits take the other direction: date fields, time
 * controls, Calculate and finished drags all end in send(), which passes one key and value to the
 * list. A press in the view runs in steps: the fields are emptied, a hit box fills them, and the
 * end of the press settles whether they can be edited. The view and the time controls work on
 * copies, so stored events are looked up by identifier when needed.
 */
#include "panes/workday/TimelineController.h"

#include "controls/shared/SharedUndoStack.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventKeys.h"
#include "panes/PanesLogging.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/workday/EndTimeControl.h"
#include "panes/workday/JEView.h"
#include "panes/workday/StartTimeControl.h"
#include "panes/workday/TimelineGeometry.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <tuple>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

namespace {

// A date field without a date shows its minimum as blank.
const QDate BlankDate(1900, 1, 1);

} // namespace

TimelineController::TimelineController(JobEventListController &list, Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_defaults(defaults ? *defaults : Defaults::standard())
    , m_hooks(*this)
    , m_editing(*this)
{
    // The widgets have to exist first, as the next three calls write to them.
    buildView();
    setDayInColumn({});
    setFieldsEditable(false);
    setFieldsBlank();
    // Without a selected row the list gives the timeline nothing to show.
    connect(&m_list, &JobEventListController::selectedJobEventChanged, this, [this](const JobEventGroupSpecPtr &selected) {
        // Only the loss of the selection is handled here; the events of a newly selected row
        // arrive through updateTimeline() or setJobEvents().
        if (!selected)
            setJobEvents({});
    });
    connect(&m_list, &JobEventListController::recalculateBillableHoursRequested, this, [this](const QString &eventId) { calculate(eventId); });
    PaneRegistry::shared().registerPane(Role::Workday, this);
}

TimelineController::~TimelineController()
{
    // The registry lets go of the pane before its widgets die. The time controls hold a pointer to
    // m_editing, which is still alive here because members are destroyed after this body. m_pane
    // is a QPointer, so it is null, and the delete does nothing, if a parent widget has already
    // deleted the pane.
    PaneRegistry::shared().unregisterPane(Role::Workday, this);
    delete m_pane;
}

void TimelineController::buildView()
{
    m_pane = new QWidget;
    m_pane->setObjectName(u"workdayPane"_s);
    auto *layout = new QVBoxLayout(m_pane);
    m_header = new QLabel(m_pane);
    m_header->setObjectName(u"workdayHeader"_s);
    m_header->setAlignment(Qt::AlignCenter);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    layout->addWidget(m_header);
    m_view = new JEView(m_defaults, m_pane);
    layout->addWidget(m_view, 1);

    auto *fields = new QGridLayout;
    m_startTime = new StartTimeControl(m_pane);
    m_endTime = new EndTimeControl(m_pane);
    m_startStepper = new QSpinBox(m_pane);
    m_endStepper = new QSpinBox(m_pane);
    m_startDate = new QDateEdit(m_pane);
    m_endDate = new QDateEdit(m_pane);
    // The casts give both tuples the same type, which the deduced std::array requires.
    const std::array rows{std::tuple{tr("Start:"), m_startDate, static_cast<StartTimeControl *>(m_startTime), m_startStepper, u"start"_s},
                          std::tuple{tr("End:"), m_endDate, static_cast<StartTimeControl *>(m_endTime), m_endStepper, u"end"_s}};
    int row = 0;
    for (const auto &[title, date, control, stepper, name] : rows) {
        date->setObjectName(name + u"DateField"_s);
        date->setCalendarPopup(true);
        date->setMinimumDate(BlankDate);
        // A space rather than an empty text: Qt turns the special value off for an empty one, and
        // the field would then show the minimum date itself.
        date->setSpecialValueText(u" "_s);
        control->setObjectName(name + u"TimeControl"_s);
        control->setMinimumSize(90, 22);
        control->setController(&m_editing);
        control->setStepper(stepper);
        stepper->setObjectName(name + u"Stepper"_s);
        stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        stepper->setMaximumWidth(22 + stepper->fontMetrics().horizontalAdvance(u"00"_s));
        fields->addWidget(new QLabel(title, m_pane), row, 0);
        fields->addWidget(date, row, 1);
        fields->addWidget(control, row, 2);
        fields->addWidget(stepper, row, 3);
        ++row;
    }
    // Each control is the other's next one: Tab in the start's minutes opens the end's hours, and
    // Backtab in the start's hours opens the end's minutes.
    m_startTime->setNextControl(m_endTime);
    m_endTime->setNextControl(m_startTime);
    connect(m_startStepper, &QSpinBox::valueChanged, m_startTime, &StartTimeControl::setValue);
    connect(m_endStepper, &QSpinBox::valueChanged, m_endTime, &StartTimeControl::setValue);
    // editingFinished also comes when the field merely loses focus, so extractDate() has to sort
    // out the cases where the day did not change.
    connect(m_startDate, &QDateEdit::editingFinished, this, [this] { extractDate(0); });
    connect(m_endDate, &QDateEdit::editingFinished, this, [this] { extractDate(1); });
    layout->addLayout(fields);
    m_calculate = new QPushButton(tr("Calculate Time"), m_pane);
    m_calculate->setObjectName(u"calculateButton"_s);
    m_calculate->setToolTip(tr("Sets the time of the selected event from its start and end"));
    connect(m_calculate, &QPushButton::clicked, this, [this] { calculate(); });
    layout->addWidget(m_calculate, 0, Qt::AlignRight);

    connect(m_view, &JEView::pressBegan, this, [this] { populateFields({}); });
    connect(m_view, &JEView::jobEventHit, this, &TimelineController::jobEventHit);
    connect(m_view, &JEView::pressEnded, this, &TimelineController::pressEnded);
    connect(m_view, &JEView::jobEventMoved, this, &TimelineController::jobEventMoved);
}

// --- What is shown ---

void TimelineController::updateTimeline()
{
    const JobEventGroupSpecPtr selected = m_list.selectedJobEvent();
    if (!selected) {
        setJobEvents({});
        return;
    }
    // The selection sets the day whatever its own type; only timed events are then kept. An event
    // belongs to the day it starts on, so one from 23:00 to 01:00 shows on the first day only.
    const QDate day = selected->jobEventStartDate().date();
    QList<JobEventGroupSpecPtr> events;
    for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(m_list.jobEvents())) {
        if (event->jobEventType() == JobEventGroupSpec::TimedType && event->jobEventStartDate().date() == day)
            events.append(event);
    }
    setJobEvents(events);
}

void TimelineController::setJobEvents(const QList<JobEventGroupSpecPtr> &events)
{
    m_jobEvents.clear();
    for (const JobEventGroupSpecPtr &event : events) {
        if (event && event->jobEventType() == JobEventGroupSpec::TimedType)
            m_jobEvents.append(event);
    }
    // The heading takes the day of the first event, so the events passed in should all start on
    // one day.
    setDayInColumn(m_jobEvents.isEmpty() ? QDateTime() : m_jobEvents.first()->jobEventStartDate());
    m_view->setJobEvents(m_jobEvents);
    const JEView::Item *selected = m_view->selectedJobEvent();
    populateFields(selected ? selected->identifier : QString());
    // populateFields() can enable the fields but never disables them, so this call has to follow
    // it to turn them off when no box is selected.
    setFieldsEditable(selected != nullptr);
    if (!selected)
        setFieldsBlank();
}

void TimelineController::setDayInColumn(const QDateTime &day)
{
    m_header->setText(day.isValid() ? QLocale().toString(day.date(), QLocale::LongFormat) : tr("No Timed Event Selected"));
}

// Makes the list's copy of the event the one that extractDate() edits. Without an event it clears
// m_selectedEvent, sets the times to 00:00 and blanks the dates, but leaves the fields enabled or
// disabled as they were.
void TimelineController::populateFields(const QString &identifier)
{
    const JobEventGroupSpecPtr event = identifier.isEmpty() ? nullptr : JobEventListController::jobEventSpecForId(identifier);
    if (event)
        setFieldsEditable(true);
    m_selectedEvent = event;
    m_startTime->setCurrentJobEvent(event, true);
    m_endTime->setCurrentJobEvent(event, true);
    showDate(m_startDate, event ? event->jobEventStartDate() : QDateTime());
    showDate(m_endDate, event ? event->jobEventEndDate() : QDateTime());
}

void TimelineController::showDate(QDateEdit *field, const QDateTime &date)
{
    // Showing a date is not an edit, so the field stays silent while it is set.
    const QSignalBlocker blocker(field);
    // QDateEdit ignores an invalid date, so without BlankDate the day of the event shown before
    // would stay in the field.
    field->setDate(date.isValid() ? date.date() : BlankDate);
}

void TimelineController::setFieldsEditable(bool editable)
{
    for (QWidget *field : {static_cast<QWidget *>(m_startDate), static_cast<QWidget *>(m_endDate), static_cast<QWidget *>(m_startTime),
                           static_cast<QWidget *>(m_endTime), static_cast<QWidget *>(m_calculate)})
        field->setEnabled(editable);
    // An open cell edit ends along with the selection of its cell. With no cell selected,
    // StartTimeControl::setValue() takes nothing from the steppers.
    if (!editable) {
        m_startTime->editOff();
        m_endTime->editOff();
        m_startTime->setSelected(-1);
        m_endTime->setSelected(-1);
    }
}

void TimelineController::setFieldsBlank()
{
    showDate(m_startDate, {});
    showDate(m_endDate, {});
}

// --- Edits ---

bool TimelineController::send(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key)
{
    // Without a current project the edit goes out with an empty project identifier. The result
    // matters to callers: a drag stops at the first refused edit, and a time control counts on
    // from its new date only after an accepted one.
    const std::shared_ptr<ProjectSpec> project = m_list.currentProject();
    return m_list.jobEventWithId(eventId, parentId, project ? project->uniqueIdentifier() : QString(), value, key);
}

// Sends one date only, the other is left alone: with a start of 4 March 09:30 and the field set to
// 6 March, the new start is 6 March 09:30. A blank field or an unknown tag sends nothing.
void TimelineController::extractDate(int tag)
{
    QDateEdit *field = tag == 0 ? m_startDate : tag == 1 ? m_endDate : nullptr;
    const JobEventGroupSpecPtr event = m_selectedEvent;
    if (!field || !event || field->date() == BlankDate)
        return;
    // An event without this date has no time of day to keep, and an unchanged day would only add
    // an empty edit.
    const QDateTime shown = tag == 0 ? event->jobEventStartDate() : event->jobEventEndDate();
    if (!shown.isValid() || field->date() == shown.date())
        return;
    // The day changes; the time of day stays on the wall clock, as the time controls
    // keep it across a daylight-saving change.
    const QDateTime date = TimelineGeometry::atWallClock(shown, field->date(), shown.time());
    const JobEventGroupSpecPtr parent = event->parent();
    send(event->uniqueIdentifier(), parent ? parent->uniqueIdentifier() : QString(), date,
         tag == 0 ? JobEventKeys::JobEventStartDate : JobEventKeys::JobEventEndDate);
}

bool TimelineController::calculate(const QString &eventId)
{
    const JEView::Item *item = m_view->selectedJobEvent();
    if (!eventId.isEmpty()) {
        const QList<JEView::Item> &items = m_view->jobEvents();
        // An identifier that is not among the shown boxes gives no item; it does not fall back to
        // the selected box.
        const auto found = std::find_if(items.cbegin(), items.cend(), [&eventId](const JEView::Item &shown) { return shown.identifier == eventId; });
        item = found != items.cend() ? &*found : nullptr;
    }
    if (!item) {
        UserInterfaceServices::current().beep();
        qCWarning(lcPanes) << "nil selected event for workday drawer";
        return false;
    }
    // Copied because `item` points into the view's own list, which setJobEvents() replaces when
    // the list answers an edit.
    const QString identifier = item->identifier, parentId = item->parentIdentifier;
    m_selectedEvent = JobEventListController::jobEventSpecForId(identifier);
    // An end before the start counts as no time.
    qint64 minutes = std::max<qint64>(0, qRound64(item->box.start.secsTo(item->box.end) / 60.0));
    // The span was rounded to whole minutes before this split: 09:00:00 to 10:45:40 is 6340
    // seconds, so 106 minutes, sent as "01:46".
    const qint64 hours = minutes / 60;
    minutes %= 60;
    // A running copy of the event gets the same time as the one sent. The cap keeps a huge span
    // from wrapping in the cast to uint.
    if (const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(identifier)) {
        running->setHours(uint(std::min<qint64>(hours, UINT_MAX)));
        running->setMinutes(int(minutes));
    }
    // Two digits are the least width, not a limit: 100 hours and 5 minutes give "100:05".
    const QString time = u"%1:%2"_s.arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
    return send(identifier, parentId, time, JobEventKeys::JobEventTime);
}

// --- The view's gestures ---

void TimelineController::jobEventHit(const QString &identifier, bool newlySelected)
{
    // Needed for a box that was already selected too, since the start of the press emptied the
    // fields.
    populateFields(identifier);
    // The row follows the box; the list then gives the timeline its events again.
    if (newlySelected)
        m_list.selectJobEvent(identifier);
}

void TimelineController::pressEnded(bool hit)
{
    // Comes after jobEventHit(), so it has the last word on whether the fields are enabled. A miss
    // does not change the list's selection here.
    setFieldsEditable(hit);
    if (!hit)
        setFieldsBlank();
}

void TimelineController::jobEventMoved(const QString &identifier, const QString &parentId, const QDateTime &start, const QDateTime &end)
{
    const JobEventGroupSpecPtr stored = JobEventListController::jobEventSpecForId(identifier);
    const JobEventGroupSpecPtr parent = stored ? stored->parent() : nullptr;
    // The stored event's parent wins, even when it has none; the identifier from the view's copy
    // serves only when the event is not found.
    const QString parentIdentifier = stored ? (parent ? parent->uniqueIdentifier() : QString()) : parentId;
    // The stored event keeps its start when given one after its end, so a move past the
    // stored end sends the new end first.
    const bool endFirst = stored && stored->jobEventEndDate().isValid() && start > stored->jobEventEndDate();
    const std::array edits{std::pair{JobEventKeys::JobEventStartDate, start}, std::pair{JobEventKeys::JobEventEndDate, end}};
    // One drag, one undo.
    sharedUndoStack().beginMacro(tr("Job Event Change"));
    // With 09:00 to 10:00 stored and a drag to 11:00 to 12:00, the end goes out first, then the
    // start. A drag back to 07:00 to 08:00 sends the start first, so the end never falls before
    // it. If the first edit is refused, the second is not sent.
    for (int i = 0; i < 2; ++i) {
        const auto &[key, date] = edits.at(endFirst ? 1 - i : i);
        if (!send(identifier, parentIdentifier, date, key))
            break;
    }
    // Reached after a refused edit as well, since the break leaves only the loop; a macro left
    // open would draw later edits into this undo step.
    sharedUndoStack().endMacro();
}

// --- What the time controls ask ---

std::optional<ValueCellRules::Event> TimelineController::Editing::selectedJobEvent() const
{
    const JEView::Item *item = m_timeline.m_view->selectedJobEvent();
    if (!item)
        return std::nullopt;
    const JobEventGroupSpecPtr event = JobEventListController::jobEventSpecForId(item->identifier);
    ValueCellRules::Event selected;
    selected.identifier = item->identifier;
    selected.parentIdentifier = item->parentIdentifier;
    // The view is given timed events only, so that type holds even when the list no longer finds
    // the event.
    selected.type = event ? int(event->jobEventType()) : int(JobEventGroupSpec::TimedType);
    // The time is that of the box's start, also when the end control is the one asking.
    selected.hours = item->box.start.time().hour();
    selected.minutes = item->box.start.time().minute();
    return selected;
}

QList<ValueCellRules::Event> TimelineController::Editing::selectedJobEvents() const
{
    const std::optional<ValueCellRules::Event> selected = selectedJobEvent();
    return selected ? QList<ValueCellRules::Event>{*selected} : QList<ValueCellRules::Event>{};
}

bool TimelineController::Editing::takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key)
{
    return m_timeline.send(eventId, parentId, value, key);
}
