/*
 * Shows one job event in a form of fields and passes the user's changes on. Data comes in through
 * populateFields, which fills or blanks the widgets. Type, switch, date and notes changes leave as
 * signals, while the time, tax and markup controls are given the editing controller directly. The
 * identifier of the event on show is kept so that committed notes go out under the event they were
 * typed for.
 */
#include "panes/jobevents/JobEventInspectorView.h"

#include "controls/editors/MarkupControl.h"
#include "controls/editors/TaxControl.h"
#include "controls/editors/ValueControlControllers.h"
#include "controls/editors/WBTimeControl.h"
#include "controls/editors/ZYRRaisedTextEditor.h"
#include "foundation/numbers/CurrencyText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

JobEventInspectorView::JobEventInspectorView(JobEventEditingController *editing, QWidget *parent)
    : QWidget(parent)
    , m_editing(editing)
{
    setObjectName(u"jobEventInspector"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *form = new QFormLayout;
    m_type = new QComboBox(this);
    // Each title carries its type number as item data. The pop-up is read and set through that
    // data, so the order of the items can change freely.
    const std::pair<QString, int> types[] = {{tr("Timed"), JobEventGroupSpec::TimedType},       {tr("Flat Rate"), JobEventGroupSpec::FlatRateType},
                                             {tr("Quantity"), JobEventGroupSpec::QuantityType}, {tr("Payment"), JobEventGroupSpec::PaymentType},
                                             {tr("Group"), JobEventGroupSpec::GroupType},       {tr("Mileage"), JobEventGroupSpec::MileageType}};
    for (const auto &[title, type] : types)
        m_type->addItem(title, type);
    m_time = new QLabel(this);
    m_taxes = new QLabel(this);
    m_markup = new QLabel(this);
    form->addRow(tr("Type:"), m_type);
    // Both date buttons report through one signal, which passes the button itself and the key of
    // the date it stands for. The key is captured by copy because the click comes long after the
    // constructor has returned.
    const auto dateButton = [this](const QString &name, const QString &key) {
        auto *button = new QPushButton(this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, button, key] { Q_EMIT datePickerRequested(button, key); });
        return button;
    };
    m_startDate = dateButton(u"jobEventStartDateButton"_s, u"jobEventStartDate"_s);
    m_endDate = dateButton(u"jobEventEndDateButton"_s, u"jobEventEndDate"_s);
    m_calculate = new QPushButton(tr("Calculate"), this);
    m_calculate->setObjectName(u"recalculateButton"_s);
    m_calculate->setToolTip(tr("Sets the time of the selected event from its start and end"));
    connect(m_calculate, &QPushButton::clicked, this, &JobEventInspectorView::recalculateRequested);
    form->addRow(tr("Start:"), m_startDate);
    auto *endRow = new QHBoxLayout;
    endRow->addWidget(m_endDate, 1);
    endRow->addWidget(m_calculate);
    form->addRow(tr("End:"), endRow);
    auto *timeRow = new QHBoxLayout;
    m_timeControl = new WBTimeControl(this);
    m_timeControl->setObjectName(u"jobEventTimeControl"_s);
    m_timeControl->setController(editing);
    m_timeControl->setMinimumSize(90, 22);
    m_stepper = new QSpinBox(this);
    m_timeControl->setStepper(m_stepper);
    timeRow->addWidget(m_timeControl);
    timeRow->addWidget(m_stepper);
    form->addRow(tr("Hours:"), timeRow);
    form->addRow(tr("Time:"), m_time);
    layout->addLayout(form);
    auto *rates = new QFormLayout;
    m_taxControl = new TaxControl(this);
    m_taxControl->setObjectName(u"jobEventTaxControl"_s);
    m_taxControl->setController(editing);
    m_taxControl->setMinimumSize(110, 22);
    m_markupControl = new MarkupControl(this);
    m_markupControl->setObjectName(u"jobEventMarkupControl"_s);
    m_markupControl->setController(editing);
    m_markupControl->setMinimumSize(60, 22);
    rates->addRow(tr("Tax rates:"), m_taxControl);
    rates->addRow(tr("Taxes:"), m_taxes);
    rates->addRow(tr("Markup rate:"), m_markupControl);
    rates->addRow(tr("Markup:"), m_markup);
    layout->addLayout(rates);
    auto *switches = new QVBoxLayout;
    m_taxable = new QCheckBox(tr("Taxable"), this);
    m_markupSwitch = new QCheckBox(tr("Markup"), this);
    m_nonBillable = new QCheckBox(tr("Non-billable"), this);
    for (QCheckBox *box : {m_taxable, m_markupSwitch, m_nonBillable})
        switches->addWidget(box);
    switches->addStretch();
    layout->addLayout(switches);
    m_notes = new ZYRRaisedTextEditor(this);
    m_notes->setObjectName(u"jobEventNotes"_s);
    m_notes->setMinimumHeight(56);
    m_notes->setMaximumHeight(88);
    // Notes can run long: a resize must not lose what was typed.
    m_notes->setCommitsOnWindowResize(true);
    layout->addWidget(m_notes, 1);
    // The identifier is read when the commit arrives, not when typing began, so populateFields has
    // to commit pending notes before it changes the identifier. With no event on show the
    // identifier is empty and the commit is dropped.
    connect(m_notes, &ZYRRaisedTextEditor::committed, this, [this](const QVariant &notes) {
        if (!m_shownId.isEmpty())
            Q_EMIT notesCommitted(m_shownId, notes.toString());
    });
    // Only the user's own changes leave: filling the fields sends nothing.
    connect(m_type, &QComboBox::activated, this, [this](int index) { Q_EMIT typeChosen(m_type->itemData(index).toInt()); });
    // Qt emits clicked for the user's action but not for setChecked, just as activated is not
    // emitted for setCurrentIndex. With toggled, populateFields would send each value it shows
    // back as an edit.
    connect(m_taxable, &QCheckBox::clicked, this, &JobEventInspectorView::taxableChanged);
    connect(m_markupSwitch, &QCheckBox::clicked, this, &JobEventInspectorView::markupChanged);
    connect(m_nonBillable, &QCheckBox::clicked, this, &JobEventInspectorView::nonBillableChanged);
    // Starts in the state for no event: blank, disabled and without an identifier.
    populateFields(nullptr);
}

// Time and rate share one control, so both tags lead to it. A tag without a case of its own gets
// the type pop-up, so the result is always one of the view's widgets.
QWidget *JobEventInspectorView::fieldWithTag(int tag) const
{
    switch (tag) {
    case TimeTag:
    case RateTag:
        return m_timeControl;
    case NotesTag:
        return m_notes;
    case StartDateTag:
        return m_startDate;
    case EndDateTag:
        return m_endDate;
    default:
        return m_type;
    }
}

// Commits the notes alone; the time, tax and markup controls are not touched here.
void JobEventInspectorView::commitEditing()
{
    m_notes->commitEditing();
}

// Null blanks and disables the form. Otherwise the order matters: pending notes are committed, the
// identifier moves to the new event, and then the fields are enabled and filled. Calling it again
// for the same event refreshes the values without forcing a notes commit.
void JobEventInspectorView::populateFields(const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent) {
        m_type->setCurrentIndex(-1);
        m_time->clear();
        m_taxes->setText(formattedCurrencyValue(0));
        m_markup->clear();
        for (QCheckBox *box : {m_taxable, m_markupSwitch, m_nonBillable})
            box->setChecked(false);
        m_notes->editOff();
        m_notes->setValue(QString());
        // Cleared after the notes editor has been reset, so that a commit raised by the reset
        // would still carry the old event's identifier.
        m_shownId.clear();
        for (QWidget *field : fields())
            field->setEnabled(false);
        for (QPushButton *button : {m_startDate, m_endDate})
            button->setText(QString());
        for (WBTimeControl *control : valueControls())
            control->setCurrentEvent(std::nullopt, true);
        return;
    }
    // Notes typed for the event shown so far are its own: they are committed before
    // another event takes the fields.
    if (jobEvent->uniqueIdentifier() != m_shownId)
        m_notes->commitEditing();
    // Must follow the commit above, or the previous event's notes would be sent under this event's
    // identifier.
    m_shownId = jobEvent->uniqueIdentifier();
    const bool leafEvent = !jobEvent->expandable();
    // Everything is enabled first and then narrowed below, which also undoes what an earlier group
    // or an empty selection had disabled.
    for (QWidget *field : fields())
        field->setEnabled(true);
    // A group's rates and switches are its children's.
    for (QWidget *field : {static_cast<QWidget *>(m_taxable), static_cast<QWidget *>(m_markupSwitch), static_cast<QWidget *>(m_stepper),
                           static_cast<QWidget *>(m_taxControl), static_cast<QWidget *>(m_markupControl)})
        field->setEnabled(leafEvent);
    // Only a timed event's time comes from its start and end.
    m_calculate->setEnabled(jobEvent->jobEventType() == JobEventGroupSpec::TimedType);
    // The value controls show the controller's selected event, not the argument, so the
    // controller's selection has to be up to date before this call. Without a controller they
    // receive no event.
    const std::optional<ValueCellRules::Event> cells = m_editing ? m_editing->selectedJobEvent() : std::nullopt;
    for (WBTimeControl *control : valueControls())
        control->setCurrentEvent(cells, false);
    m_startDate->setText(QLocale().toString(jobEvent->jobEventStartDate(), QLocale::ShortFormat));
    m_endDate->setText(QLocale().toString(jobEvent->jobEventEndDate(), QLocale::ShortFormat));
    // A type missing from the pop-up gives -1 from findData, which leaves it without a selection.
    m_type->setCurrentIndex(m_type->findData(int(jobEvent->jobEventType())));
    m_time->setText(jobEvent->jobEventTime());
    m_taxes->setText(formattedCurrencyValue(jobEvent->earningsFromTaxes1() + jobEvent->earningsFromTaxes2()));
    // A group has no taxes or markup of its own.
    const bool leaf = !jobEvent->expandable();
    m_markup->setText(leaf ? formattedCurrencyValue(jobEvent->markupAmount()) : QString());
    // The taxable and markup values are numbers, and anything other than zero checks the box. For
    // a group both boxes are cleared whatever it holds.
    m_taxable->setChecked(leaf && jobEvent->taxable() != 0);
    m_markupSwitch->setChecked(leaf && jobEvent->markup() != 0);
    // Unlike the two switches above, this one shows a group's value too and stays enabled for it.
    m_nonBillable->setChecked(jobEvent->nonBillable());
    // An edit of this event's notes in progress keeps its typing; it commits over this value.
    m_notes->setValue(jobEvent->jobEventNotes());
}

// The widgets that populateFields switches on and off together; one left out keeps its enabled
// state when no event is shown. The time control is not among them: it is only told that there is
// no event.
QList<QWidget *> JobEventInspectorView::fields() const
{
    return {m_type, m_taxable, m_markupSwitch, m_nonBillable, m_notes, m_stepper, m_taxControl, m_markupControl, m_startDate, m_endDate, m_calculate};
}

// The tax and markup controls are listed as time controls, so both must derive from WBTimeControl.
// A control in this list receives the current event on every populateFields call.
QList<WBTimeControl *> JobEventInspectorView::valueControls() const
{
    return {m_timeControl, m_taxControl, m_markupControl};
}
