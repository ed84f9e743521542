/*
 * Turns edits made in the outline's cells, the inspectors and the pop-ups into requests to the
 * service. A single value goes through jobEventWithId, which looks up the old value, sends by
 * sendChange and, once the service has taken it, leaves an undo step on the shared stack. A change
 * of type or a chosen preset replaces the whole event through replaceJobEventOnServer and leaves
 * no step. setUpEditing has to run first, since it gives the model its handlers and the outline
 * its delegates and event filter. Pop-ups keep the identifier of the event they opened for,
 * because the selection can move while they are open.
 */
#include "panes/jobevents/JobEventListController.h"

#include "controls/cells/AmountCell.h"
#include "controls/lists/JobEventOutlineView.h"
#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/SentCommand.h"
#include "panes/ZYRPopUpCalendarController.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "panes/jobevents/JobEventListModel.h"
#include "panes/projects/ProjectListController.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

#include <utility>

// The job event list's editing: the one edit operation with its undo, the cells edited in
// place, the inspector's switches, the preset rule of the name column, the change of type,
// and the pop-up inspector, notes and calendar.

using namespace Qt::StringLiterals;
using CellEdit = JobEventEditRules::CellEdit;

// Looked up in m_defaults on each call of shouldEditCell, not kept in a field.
const QString JobEventListController::EditDatesWithCalendarKey = u"editDatesWithCalendar"_s;

namespace {

// These words do triple duty: setCellValue compares them with the model's column identifiers,
// valueForKey reads the old value by them, and the gateway is sent them as the key to change. A
// different spelling in one place would break the match with the others.
const QString EditedNameKey = u"jobEventName"_s;
const QString EditedNotesKey = u"jobEventNotes"_s;
const QString EditedTimeKey = u"jobEventTime"_s;
const QString EditedPaidKey = u"jobEventPaid"_s;
const QString EditedExpandedKey = u"expanded"_s;
// A preset's position past this counts as no preset at all.
constexpr qsizetype LastPresetPosition = 5000;

// The name cell offers the presets' names and takes any other text.
class PresetNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor gets the outline's viewport as its parent, and the view disposes of it when
    // editing ends.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        // Without this, pressing Enter would add the typed text to the box's own list, since an
        // editable combo box inserts by default.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(CustomJobEvents::comboBoxNames());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The text is set, not an index, so that a name that is no preset shows as well.
        static_cast<QComboBox *>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // Only the text is handed on. Whether it names a preset is decided later, in
        // comboBoxDidChangeForItem, so typing a preset's full name has the same effect as picking
        // it from the list.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

// A flat copy for the value controls, which see no live event: what changes in the event
// afterwards does not reach a copy already given out. Hours, minutes and type are narrowed to int,
// and the parent identifier is empty at the top level.
ValueCellRules::Event cellEvent(const JobEventGroupSpec &event)
{
    ValueCellRules::Event cells;
    cells.identifier = event.uniqueIdentifier();
    cells.parentIdentifier = JobEventListController::parentIdOf(event);
    cells.type = int(event.jobEventType());
    cells.hours = int(event.hours());
    cells.minutes = int(event.minutes());
    cells.quantity = double(event.quantity());
    cells.tax1 = event.tax1();
    cells.tax2 = event.tax2();
    cells.markupRate = event.markupRate();
    return cells;
}

} // namespace

// --- Set-up ---

void JobEventListController::connectInspector(JobEventInspectorView *inspector)
{
    // Runs for the list's own inspector and again for every pop-up inspector, so both send their
    // edits by the same paths. Calling it twice for one view would send each edit twice.
    connect(inspector, &JobEventInspectorView::typeChosen, this, [this](int type) { changeType(type); });
    connect(inspector, &JobEventInspectorView::taxableChanged, this, &JobEventListController::changeTaxable);
    connect(inspector, &JobEventInspectorView::markupChanged, this, &JobEventListController::changeMarkup);
    connect(inspector, &JobEventInspectorView::nonBillableChanged, this, &JobEventListController::changeNonBillable);
    // Each button anchors its own picker, so End opens its picker while Start's is shown.
    connect(inspector, &JobEventInspectorView::datePickerRequested, this,
            [this](QPushButton *button, const QString &key) { showDatePicker(button, button->rect(), key); });
    connect(inspector, &JobEventInspectorView::recalculateRequested, this, &JobEventListController::recalculateBillableHours);
    // The raised editor commits every finished edit; only a change is sent.
    connect(inspector, &JobEventInspectorView::notesCommitted, this, [this](const QString &identifier, const QString &notes) {
        // The identifier comes with the signal, so the notes reach the event they were typed for
        // even if another one is selected by now. Notes for an event the list no longer shows are
        // dropped.
        const JobEventGroupSpecPtr edited = jobEventSpecForId(identifier);
        if (edited && edited->jobEventNotes() != notes)
            jobEventWithId(identifier, parentIdOf(*edited), currentProjectId(), notes, EditedNotesKey);
    });
}

// Meant to run once, with the model, the outline and the inspector already in place: a second run
// would double the connections below.
void JobEventListController::setUpEditing()
{
    m_model->setEditHandler([this](const JobEventGroupSpecPtr &event, int column, const QVariant &value) { return setCellValue(event, column, value); });
    // A view does not own the delegates set on it, so each gets the outline as its parent and goes
    // away with it.
    m_outline->setItemDelegateForColumn(JobEventListModel::NameColumn, new PresetNameDelegate(m_outline));
    // A rate or payment is edited as the number it is: never rounded to two places.
    m_outline->setItemDelegateForColumn(JobEventListModel::RateColumn, new AmountCell(m_outline));
    m_outline->setItemDelegateForColumn(JobEventListModel::EarningsColumn, new AmountCell(m_outline));
    m_model->setDragHandlers(
        {[this](const QList<JobEventGroupSpecPtr> &rows) { return dragData(rows); },
         [this](const QMimeData *data, const JobEventGroupSpecPtr &target, int row, bool perform) { return dropJobEvents(data, target, row, perform); }});
    m_outline->setDragEnabled(true);
    m_outline->setAcceptDrops(true);
    m_outline->setDropIndicatorShown(true);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, Qt's views remove the dragged rows from the model
    // themselves. Here dropJobEvents asks the service for the move, so the default action is a
    // copy and the rows stay until the list is read again.
    m_outline->setDefaultDropAction(Qt::CopyAction);
    m_viewport = m_outline->viewport();
    // Mouse events over the rows arrive at the viewport, not at the outline itself, so the filter
    // for double clicks has to sit there.
    m_viewport->installEventFilter(this);
    connect(m_outline, &JobEventOutlineView::cellEditingEnded, this, [this] {
        // Reloads put off while a cell was being edited are done now. The list is emptied before
        // the walk, so a reload that puts an identifier back into it does not change the list
        // being walked.
        for (const QString &identifier : std::exchange(m_reloadsAfterEdit, {}))
            reloadJobEventWithId(identifier);
    });
    connectInspector(m_inspector);
}

NetClientGateway JobEventListController::eventsGateway()
{
    return NetClientController::sharedInstance().gateway();
}

// An event at the top level gives the empty identifier, which is also how requests name the top
// level.
QString JobEventListController::parentIdOf(const JobEventGroupSpec &event)
{
    const JobEventGroupSpecPtr parent = event.parent();
    return parent ? parent->uniqueIdentifier() : QString();
}

bool JobEventListController::Hooks::timerRegistryKnowsJobEvent(const QString &identifier) const
{
    return RunningTimerRegistry::current().jobEventFromAllTimersForId(identifier) != nullptr;
}

// --- The edit operation ---

bool JobEventListController::sendChange(const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value, const QString &key)
{
    // A running timer continues from the time typed.
    if (key == EditedTimeKey) {
        // The timer gets the time before the request goes out. Undo and redo pass through
        // sendChange too, so a running timer also follows a time that is put back.
        if (const TimedJobEventSpecPtr running = RunningTimerRegistry::current().jobEventForId(eventId))
            running->setJobEventTime(value.toString());
    }
    // On a refusal the list is read again, so that it shows what the service holds and not the
    // value it turned down. False tells jobEventWithId to leave no undo step.
    if (!eventsGateway().jobEventWithId(eventId, parentId, projectId, value, key)) {
        jobEventErrorSheet(tr("job event"));
        refreshJobEvents();
        return false;
    }
    NotificationCenter::defaultCenter().post(DockMenuNotification, this);
    selectionDidChange();
    return true;
}

// The way in for a change of one value that can be undone. The answer tells whether the service
// took the change, not whether an undo step was made: an event found neither in the list nor at
// the service can give true without a step.
bool JobEventListController::jobEventWithId(const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value,
                                            const QString &key)
{
    JobEventGroupSpecPtr entry = jobEventSpecForId(eventId);
    // An event the list no longer shows: the service's copy holds the value to put back.
    if (!entry) {
        const auto fetched = eventsGateway().jobEventSpecsForJobEventsWithIds({eventId});
        entry = fetched && !fetched->isEmpty() ? fetched->first() : nullptr;
    }
    // Read before sending, because afterwards the entry may already hold the new value and undo
    // would then put back the wrong one.
    const QVariant oldValue = entry ? entry->valueForKey(key) : QVariant();
    if (!sendChange(eventId, parentId, projectId, value, key))
        return false;
    // Only a change the service took, whose old value is known, can be undone.
    if (!entry)
        return true;
    // The step calls sendChange and not jobEventWithId, which would push a further step for every
    // undo. The identifiers are captured by value, so undo reaches the same event in the same
    // project whatever is shown by then.
    sharedUndoStack().push(new SentCommand<QVariant>(
        tr("Job Event Change"), [this, eventId, parentId, projectId, key](const QVariant &sent) { sendChange(eventId, parentId, projectId, sent, key); },
        oldValue, value));
    return true;
}

// Replaces the event as a whole under its old identifier, with no undo step. The project is asked
// for again even when the service refused, so the caller must look at the answer to know the
// outcome.
bool JobEventListController::replaceJobEventOnServer(const QString &identifier, uint type, const QVariantMap &dictionary, const QString &parentId,
                                                     const QString &projectId)
{
    const bool replaced = eventsGateway().replaceJobEventOnServerWithId(identifier, type, dictionary, parentId, projectId);
    requestProjectRefresh();
    return replaced;
}

void JobEventListController::requestProjectRefresh()
{
    // The request carries an invalid value and an empty key, so it names nothing to change, and
    // its answer is not looked at. With no project shown, the project list is handed its own
    // current clients again; without a project list nothing happens.
    if (m_currentProject) {
        eventsGateway().projectWithId(currentProjectId(), m_currentProject->clientIdentifier(), QVariant(), QString());
        return;
    }
    if (ProjectListController *projects = ProjectListController::sharedInstance())
        projects->setCurrentClients(projects->currentClients());
}

void JobEventListController::jobEventErrorSheet(const QString &name)
{
    // Only a visible window is brought forward; a hidden one stays hidden and the alert runs all
    // the same.
    if (QWidget *window = m_outline->window(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
        tr("The %1 could not be found and/or modified on the server.  Perhaps it was deleted by another user or is in use by another user.").arg(name));
}

void JobEventListController::sendExpanded(const JobEventGroupSpecPtr &group, bool expanded)
{
    // Kept in the service's memory only: no undo, no sheet, and restricted users may.
    eventsGateway().jobEventWithId(group->uniqueIdentifier(), parentIdOf(*group), currentProjectId(), expanded, EditedExpandedKey);
}

// --- Inspector actions ---

void JobEventListController::changeFlag(const QString &key, bool on)
{
    // Each selected event is its own request and its own undo step, so three events take three
    // undos. A refusal for one does not keep the others from being sent.
    for (const JobEventGroupSpecPtr &event : selectedJobEvents())
        jobEventWithId(event->uniqueIdentifier(), parentIdOf(*event), currentProjectId(), on ? 1 : 0, key);
}

void JobEventListController::changeTaxable(bool on)
{
    changeFlag(u"taxable"_s, on);
}

void JobEventListController::changeMarkup(bool on)
{
    changeFlag(u"markup"_s, on);
}

void JobEventListController::changeNonBillable(bool on)
{
    changeFlag(u"nonBillable"_s, on);
}

void JobEventListController::markAsPaid()
{
    // The next state is worked out from each event's own state, so a mixed selection need not end
    // up with one common state.
    for (const JobEventGroupSpecPtr &event : selectedJobEvents())
        jobEventWithId(event->uniqueIdentifier(), parentIdOf(*event), currentProjectId(), JobEventEditRules::nextPaidState(event->jobEventPaid()),
                       EditedPaidKey);
}

// Replaces every selected event that has another type and is no group. The dictionary sent is
// empty, unlike the filled one a preset sends, so what carries over is left to the service.
void JobEventListController::changeType(int type)
{
    const QList<JobEventGroupSpecPtr> selected = selectedJobEvents();
    if (selected.isEmpty())
        return;
    // Text still being typed in the inspector is sent first, while the event it belongs to still
    // has its old type.
    commitSelectedJobEventEditing();
    for (const JobEventGroupSpecPtr &event : selected) {
        if (int(event->jobEventType()) == type)
            continue;
        // A timer running on another machine ends the whole change, not only this event's. With
        // three events selected and the second one running elsewhere, the first has already been
        // replaced and the third is not looked at.
        if (event->timerRunningOnRemoteMachine()) {
            UserInterfaceServices::current().beep();
            jobEventErrorSheet(tr("job event"));
            return;
        }
        if (auto *timed = dynamic_cast<TimedJobEventSpec *>(event.get()); timed && timed->timerRunning())
            timed->stopTimer(nullptr);
        if (event->expandable())
            continue;
        static const QList<int> kinds = {JobEventGroupSpec::TimedType, JobEventGroupSpec::FlatRateType, JobEventGroupSpec::QuantityType,
                                         JobEventGroupSpec::PaymentType, JobEventGroupSpec::MileageType};
        // GroupType is not among the kinds, so an event cannot be made into a group this way; a
        // type outside the list sends nothing.
        if (kinds.contains(type))
            replaceJobEventOnServer(event->uniqueIdentifier(), uint(type), {}, parentIdOf(*event), currentProjectId());
    }
    selectionDidChange();
}

void JobEventListController::commitSelectedJobEventEditing()
{
    // Commits m_inspector only. Text in a pop-up inspector needs commitPopupEditorEditing.
    m_inspector->commitEditing();
}

void JobEventListController::commitPopupEditorEditing()
{
    if (m_popupView)
        m_popupView->commitEditing();
}

void JobEventListController::runTimerNotSelectedSheet()
{
    if (QWidget *window = m_outline->window(); window && window->isVisible())
        window->raise();
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Timer"),
                                              tr("Please make sure that the job event selected is a timed event before starting the timer, or make "
                                                 "sure another user on the network is not working on the selected job event."));
}

// --- Cells ---

bool JobEventListController::setCellValue(const JobEventGroupSpecPtr &jobEvent, int column, const QVariant &value)
{
    const QString key = JobEventListModel::columnIdentifier(column);
    if (key.isEmpty())
        return false;
    // Stored before the value is compared, so the event is remembered even when the edit changes
    // nothing.
    setProjectPreference(SelectedJobEventKey, jobEvent->uniqueIdentifier());
    // A name may stand for a preset and replace the whole event, so it takes its own path. That
    // path answers true for any changed name, whatever the service said; other columns pass on the
    // service's answer.
    if (key == EditedNameKey) {
        if (value.toString() == jobEvent->jobEventName())
            return false;
        comboBoxDidChangeForItem(jobEvent, value.toString());
        return true;
    }
    // An editor closed without a change sends no request and leaves no empty undo step.
    if (jobEvent->valueForKey(key) == value)
        return false;
    return jobEventWithId(jobEvent->uniqueIdentifier(), parentIdOf(*jobEvent), currentProjectId(), value, key);
}

// Text that matches no preset is sent as a plain new name. A match builds a fresh event from the
// preset, lays the old event's own values over it and replaces the old one at the service.
bool JobEventListController::comboBoxDidChangeForItem(const JobEventGroupSpecPtr &jobEvent, const QString &value)
{
    const qsizetype position = CustomJobEvents::comboBoxNames().indexOf(value);
    if (position < 0 || position > LastPresetPosition)
        return jobEventWithId(jobEvent->uniqueIdentifier(), parentIdOf(*jobEvent), currentProjectId(), value, EditedNameKey);
    QList<JobEventPtr> named;
    // The position found among the box's names is used as an index here, so both lists must keep
    // the same order and leave out unnamed presets. With presets A, unnamed and B, the name B is
    // at position 1 in the box and must be at 1 here too.
    for (const JobEventPtr &preset : CustomJobEvents::customJobEvents()) {
        if (!preset->jobEventName().isEmpty())
            named.append(preset);
    }
    if (position >= named.size())
        return true;
    const JobEventPtr preset = named.at(position);
    const JobEventGroupSpecPtr parent = jobEvent->parent();
    if (jobEvent->expandable()) {
        // A group only takes the preset's name.
        return jobEventWithId(jobEvent->uniqueIdentifier(), parentIdOf(*jobEvent), QString(), preset->jobEventName(), EditedNameKey);
    }
    // The timer is stopped before the hours, minutes and seconds are copied below, so they are not
    // taken from a running count.
    const bool wasRunning = jobEvent->timerRunning();
    if (wasRunning)
        jobEvent->stopAllTimers(nullptr);
    uint type = uint(preset->jobEventType());
    // Groups do not nest: an event inside a group keeps its own type when the preset is a group.
    if (parent && type == JobEventGroupSpec::GroupType)
        type = jobEvent->jobEventType();
    // The preset's dictionary supplies the starting values, so the order matters: whatever is set
    // after this line wins over the preset.
    const JobEventPtr fresh = JobEventFactory::jobEventByType(int(type), preset->dictionary());
    fresh->setHours(jobEvent->hours());
    fresh->setMinutes(jobEvent->minutes());
    fresh->setSeconds(jobEvent->seconds());
    // A quantity or mileage event's count is its time.
    fresh->takeValueForKey(jobEvent->quantity(), u"quantity"_s);
    fresh->setPrimitiveJobEventStartDate(jobEvent->jobEventStartDate());
    fresh->setPrimitiveJobEventEndDate(jobEvent->jobEventEndDate());
    if (!jobEvent->jobEventNotes().isEmpty())
        fresh->setJobEventNotes(jobEvent->jobEventNotes());
    // A rate of zero counts as not set. An event at 50 keeps 50 under a preset at 80, while one at
    // 0 takes the 80. Empty notes likewise give way to the preset's.
    if (jobEvent->jobEventRate() != 0)
        fresh->setJobEventRate(jobEvent->jobEventRate());
    // A project's discount replaces the one the preset brings; without a project discount the
    // preset's stays.
    if (m_currentProject && m_currentProject->projectDiscounted() != 0) {
        fresh->setDiscounted(uint(m_currentProject->projectDiscounted()));
        fresh->setDiscountRate(m_currentProject->projectDiscountRate());
    }
    const bool replaced = replaceJobEventOnServer(jobEvent->uniqueIdentifier(), type, fresh->dictionary(), parentIdOf(*jobEvent), currentProjectId());
    if (wasRunning) {
        // The event is looked up again by its identifier, because the replacement may have put a
        // new object in the list. The timer starts again even if the service refused, since it was
        // stopped only for the exchange.
        if (const JobEventGroupSpecPtr shown = jobEventSpecForId(jobEvent->uniqueIdentifier()))
            shown->startTimer(nullptr);
    }
    return replaced;
}

// Answers how a cell is to be edited, but is not a pure question: where the rule points to the
// inspector, it also moves the focus to the rate field of an open pop-up inspector.
JobEventEditRules::CellEdit JobEventListController::shouldEditCell(const QModelIndex &index, bool optionHeld)
{
    const JobEventGroupSpecPtr event = m_model->item(index);
    if (!event)
        return CellEdit::Refuse;
    const CellEdit edit = JobEventEditRules::cellEdit(JobEventListModel::columnIdentifier(index.column()), event->jobEventType(), optionHeld,
                                                      m_defaults.objectForKey(EditDatesWithCalendarKey));
    if (edit == CellEdit::FocusInspector) {
        if (QWidget *field = m_popupView ? m_popupView->fieldWithTag(JobEventInspectorView::RateTag) : nullptr)
            field->setFocus(Qt::OtherFocusReason);
    }
    return edit;
}

void JobEventListController::editCellInPlace(const QModelIndex &index, bool optionHeld)
{
    switch (shouldEditCell(index, optionHeld)) {
    case CellEdit::Edit:
        m_outline->edit(index);
        break;
    case CellEdit::OpenNotes:
        // Only the column is kept for the delayed call, since a model index may be stale after 100
        // ms. The notes then open for whatever event is selected at that moment, so the row has to
        // be selected before this is called.
        QTimer::singleShot(100, this, [this, column = index.column()] { openNotesWindowInColumn(column); });
        break;
    case CellEdit::OpenCalendar:
        openCalendarWindowInColumn(index.column());
        break;
    case CellEdit::FocusInspector:
    case CellEdit::Refuse:
        break;
    }
}

void JobEventListController::renameSelectedJobEvent()
{
    // Needs exactly one selected event; with none or several it beeps. The option flag is passed
    // as held, just as a double click does.
    const JobEventGroupSpecPtr selected = selectedJobEvents().size() == 1 ? selectedJobEvent() : nullptr;
    const QModelIndex name = selected ? m_model->indexOf(selected.get(), JobEventListModel::NameColumn) : QModelIndex();
    if (!name.isValid()) {
        UserInterfaceServices::current().beep();
        return;
    }
    m_outline->setFocus(Qt::ShortcutFocusReason);
    editCellInPlace(name, true);
}

bool JobEventListController::eventFilter(QObject *watched, QEvent *event)
{
    // Checked by type first: the viewport reports events while the outline dies.
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_viewport.data()) {
        const auto *click = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_outline->indexAt(click->position().toPoint());
        // A double click on a name edits it, as in the desktop's other lists; with Alt, any
        // cell (window managers may take Alt with a click for moving the window).
        if ((click->modifiers() & Qt::AltModifier) || (index.isValid() && index.column() == JobEventListModel::NameColumn)) {
            // The row is selected first because the notes and calendar pop-ups work on the
            // selection, not on the index. An Alt double click on empty space is swallowed without
            // an edit.
            if (index.isValid()) {
                m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                editCellInPlace(index, true);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Pop-ups ---

QPoint JobEventListController::cellPoint(int column) const
{
    // Gives the top left corner of the selected event's cell in window coordinates, or the null
    // point when nothing is selected or the event has no row.
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    const QModelIndex index = selected ? m_model->indexOf(selected.get(), column) : QModelIndex();
    if (!index.isValid())
        return {};
    return m_outline->viewport()->mapTo(m_outline->window(), m_outline->visualRect(index).topLeft());
}

// The point is in window coordinates, as cellPoint gives it. False means only that nothing is
// selected; true is also the answer when a restricted user is shown the permissions alert in place
// of the inspector.
bool JobEventListController::showPopUpInspectorAtPoint(const QPoint &point)
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (!selected)
        return false;
    if (ClientPermissionsController::restrictedPermission() && selected->checkedout()) {
        NetClientGateway::runPermissionsAlertPanel();
        return true;
    }
    Q_EMIT customJobEventNamesChanged();
    // The field of the column under the point, in the selected row.
    const QModelIndex cell = m_outline->indexAt(m_outline->viewport()->mapFrom(m_outline->window(), point));
    const bool onSelectedRow = cell.isValid() && m_model->item(cell) == selected;
    // A point outside the selected row passes an empty identifier, so the rule picks the field
    // without a column to go by.
    const int tag = JobEventEditRules::editablePropertyTagForIdentifier(onSelectedRow ? JobEventListModel::columnIdentifier(cell.column()) : QString());
    // Older pop-ups go before m_popupView and m_popup are set to the new ones.
    ChildWindows::ofMainWindow().closeChildWindows();
    auto *view = new JobEventInspectorView(&m_editing);
    view->populateFields(selected);
    connectInspector(view);
    // The pop-up follows the selection: it is filled again for each newly selected event while it
    // is open.
    connect(this, &JobEventListController::selectedJobEventChanged, view, &JobEventInspectorView::populateFields);
    m_popupView = view;
    m_popup = ArrowPopupWindow::popUpInspector(view, point, m_outline->window());
    view->fieldWithTag(tag)->setFocus(Qt::PopupFocusReason);
    return true;
}

bool JobEventListController::getInfo()
{
    if (!selectedJobEvent()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    return showPopUpInspectorAtPoint(cellPoint(JobEventListModel::NameColumn));
}

void JobEventListController::closePopupInspector()
{
    // The edits are committed while the view still exists. The closing waits for the event loop,
    // so a click or key handler inside the pop-up can finish before its window goes.
    commitPopupEditorEditing();
    QTimer::singleShot(0, this, [] { ChildWindows::ofMainWindow().closeChildWindows(); });
}

void JobEventListController::openNotesWindowInColumn(int column)
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    const QModelIndex index = selected ? m_model->indexOf(selected.get(), column) : QModelIndex();
    if (!index.isValid())
        return;
    const QRect cell = m_outline->visualRect(index);
    const int width = cell.width();
    // The narrower the column, the taller the pop-up, down to a floor of 75: a width of 100 gives
    // 120, 250 gives 75, and 300 would give 60 but stays at 75.
    const int height = qRound(qMax(75.0, 150.0 - 0.3 * width));
    const QPoint origin = m_outline->viewport()->mapToGlobal(cell.topLeft());
    // Whose notes they are, for when the pop-up closes.
    auto *editor = new QObject(this);
    editor->setProperty("eventId", selected->uniqueIdentifier());
    editor->setProperty("parentId", parentIdOf(*selected));
    m_outline->setFocus(Qt::OtherFocusReason);
    ZYRPopUpTextView *view = ZYRPopUpTextView::open(m_outline->window(), QRect(origin, QSize(width, height)), selected->jobEventNotes(), this, editor);
    // The helper object lives as long as the text view, so closeNotesWindow can still read both
    // identifiers from it.
    connect(view, &QObject::destroyed, editor, &QObject::deleteLater);
}

void JobEventListController::closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor)
{
    if (textView && editor) {
        const QString eventId = editor->property("eventId").toString();
        const JobEventGroupSpecPtr event = jobEventSpecForId(eventId);
        // The notes go to the event the pop-up was opened for, whatever is selected now. Unchanged
        // text, or an event gone from the list, sends nothing.
        if (event && event->jobEventNotes() != textView->toPlainText())
            jobEventWithId(eventId, editor->property("parentId").toString(), currentProjectId(), textView->toPlainText(), EditedNotesKey);
    }
    ChildWindows::ofMainWindow().closeChildWindows();
    // A text view embedded in the outline's own window must not close it, for that would close the
    // whole window.
    if (textView && textView->window() != m_outline->window())
        textView->window()->close();
    m_outline->setFocus(Qt::OtherFocusReason);
}

bool JobEventListController::closeNotesWindow()
{
    ChildWindows::ofMainWindow().closeChildWindows();
    return true;
}

void JobEventListController::openCalendarWindowInColumn(int column)
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    const QModelIndex index = selected ? m_model->indexOf(selected.get(), column) : QModelIndex();
    if (!index.isValid())
        return;
    showDatePicker(m_outline->viewport(), m_outline->visualRect(index), JobEventListModel::columnIdentifier(column));
}

void JobEventListController::showDatePicker(QWidget *view, const QRect &frame, const QString &key)
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    if (!selected)
        return;
    const QString eventId = selected->uniqueIdentifier();
    const QString parentId = parentIdOf(*selected);
    const QString projectId = currentProjectId();
    // The picker edits the event it opened for, even when the selection or the project moves on.
    ZYRPopUpCalendarController::sharedPopUpCalendarController().showDatePickerOnView(
        view, frame,
        [eventId, key] {
            // The event is looked up each time the picker asks, so it gets the present value; an
            // event no longer shown gives an invalid date.
            const JobEventGroupSpecPtr shown = jobEventSpecForId(eventId);
            return shown ? shown->valueForKey(key).toDateTime() : QDateTime();
        },
        [this, eventId, parentId, projectId, key](const QDateTime &date) { jobEventWithId(eventId, parentId, projectId, date, key); });
}

void JobEventListController::recalculateBillableHours()
{
    const JobEventGroupSpecPtr selected = selectedJobEvent();
    // Only a timed event has a start and end to count.
    if (!selected || selected->jobEventType() != JobEventGroupSpec::TimedType) {
        UserInterfaceServices::current().beep();
        return;
    }
    // Dates still being typed are sent before the signal, so the count starts from them.
    commitSelectedJobEventEditing();
    Q_EMIT recalculateBillableHoursRequested(selected->uniqueIdentifier());
}

// --- The kit's value controls ---

std::optional<ValueCellRules::Event> JobEventListController::Editing::selectedJobEvent() const
{
    const JobEventGroupSpecPtr selected = m_list.selectedJobEvent();
    if (!selected)
        return std::nullopt;
    // A copy made at the moment of asking; without a selection the control gets no value at all.
    return cellEvent(*selected);
}

QList<ValueCellRules::Event> JobEventListController::Editing::selectedJobEvents() const
{
    QList<ValueCellRules::Event> events;
    for (const JobEventGroupSpecPtr &event : m_list.selectedJobEvents())
        events.append(cellEvent(*event));
    return events;
}

bool JobEventListController::Editing::takeValue(const QString &eventId, const QString &parentId, const QVariant &value, const QString &key)
{
    // Goes through the list's own edit operation, so a value set in a control gets the same undo
    // step and error sheet as one typed in a cell. The project is the one shown at the time of the
    // call.
    return m_list.jobEventWithId(eventId, parentId, m_list.currentProjectId(), value, key);
}
