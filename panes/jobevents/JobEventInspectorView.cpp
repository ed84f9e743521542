#include "panes/jobevents/JobEventInspectorView.h"

#include "controls/editors/ValueControlControllers.h"
#include "controls/editors/WBTimeControl.h"
#include "foundation/numbers/CurrencyText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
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
    const std::pair<QString, int> types[] = {{tr("Timed"), JobEventGroupSpec::TimedType},       {tr("Flat Rate"), JobEventGroupSpec::FlatRateType},
                                             {tr("Quantity"), JobEventGroupSpec::QuantityType}, {tr("Payment"), JobEventGroupSpec::PaymentType},
                                             {tr("Group"), JobEventGroupSpec::GroupType},       {tr("Mileage"), JobEventGroupSpec::MileageType}};
    for (const auto &[title, type] : types)
        m_type->addItem(title, type);
    m_time = new QLabel(this);
    m_taxes = new QLabel(this);
    m_markup = new QLabel(this);
    form->addRow(tr("Type:"), m_type);
    form->addRow(tr("Time:"), m_time);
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
    form->addRow(tr("Taxes:"), m_taxes);
    form->addRow(tr("Markup:"), m_markup);
    layout->addLayout(form);
    auto *switches = new QVBoxLayout;
    m_taxable = new QCheckBox(tr("Taxable"), this);
    m_markupSwitch = new QCheckBox(tr("Markup"), this);
    m_nonBillable = new QCheckBox(tr("Non-billable"), this);
    for (QCheckBox *box : {m_taxable, m_markupSwitch, m_nonBillable})
        switches->addWidget(box);
    switches->addStretch();
    layout->addLayout(switches);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(u"jobEventNotes"_s);
    m_notes->setMaximumHeight(72);
    m_notes->installEventFilter(this);
    layout->addWidget(m_notes, 1);
    // Only the user's own changes leave: filling the fields sends nothing.
    connect(m_type, &QComboBox::activated, this, [this](int index) { Q_EMIT typeChosen(m_type->itemData(index).toInt()); });
    connect(m_taxable, &QCheckBox::clicked, this, &JobEventInspectorView::taxableChanged);
    connect(m_markupSwitch, &QCheckBox::clicked, this, &JobEventInspectorView::markupChanged);
    connect(m_nonBillable, &QCheckBox::clicked, this, &JobEventInspectorView::nonBillableChanged);
    populateFields(nullptr);
}

QWidget *JobEventInspectorView::fieldWithTag(int tag) const
{
    switch (tag) {
    case TimeTag:
    case RateTag:
        return m_timeControl;
    case NotesTag:
        return m_notes;
    default:
        return m_type;
    }
}

void JobEventInspectorView::commitEditing()
{
    if (m_hasEvent && m_notes->toPlainText() != m_shownNotes) {
        m_shownNotes = m_notes->toPlainText();
        Q_EMIT notesEdited(m_shownNotes);
    }
}

bool JobEventInspectorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_notes && event->type() == QEvent::FocusOut)
        commitEditing();
    return QWidget::eventFilter(watched, event);
}

void JobEventInspectorView::populateFields(const JobEventGroupSpecPtr &jobEvent)
{
    if (!jobEvent) {
        m_type->setCurrentIndex(-1);
        m_time->clear();
        m_taxes->setText(formattedCurrencyValue(0));
        m_markup->clear();
        for (QCheckBox *box : {m_taxable, m_markupSwitch, m_nonBillable})
            box->setChecked(false);
        m_notes->clear();
        m_shownNotes.clear();
        m_hasEvent = false;
        for (QWidget *field : {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_taxable), static_cast<QWidget *>(m_markupSwitch),
                               static_cast<QWidget *>(m_nonBillable), static_cast<QWidget *>(m_notes), static_cast<QWidget *>(m_stepper)})
            field->setEnabled(false);
        m_timeControl->setCurrentEvent(std::nullopt, true);
        return;
    }
    m_hasEvent = true;
    const bool leafEvent = !jobEvent->expandable();
    for (QWidget *field : {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_nonBillable), static_cast<QWidget *>(m_notes)})
        field->setEnabled(true);
    for (QWidget *field : {static_cast<QWidget *>(m_taxable), static_cast<QWidget *>(m_markupSwitch), static_cast<QWidget *>(m_stepper)})
        field->setEnabled(leafEvent);
    m_timeControl->setCurrentEvent(m_editing ? m_editing->selectedJobEvent() : std::nullopt, false);
    m_type->setCurrentIndex(m_type->findData(int(jobEvent->jobEventType())));
    m_time->setText(jobEvent->jobEventTime());
    m_taxes->setText(formattedCurrencyValue(jobEvent->earningsFromTaxes1() + jobEvent->earningsFromTaxes2()));
    // A group has no taxes or markup of its own.
    const bool leaf = !jobEvent->expandable();
    m_markup->setText(leaf ? formattedCurrencyValue(jobEvent->markupAmount()) : QString());
    m_taxable->setChecked(leaf && jobEvent->taxable() != 0);
    m_markupSwitch->setChecked(leaf && jobEvent->markup() != 0);
    m_nonBillable->setChecked(jobEvent->nonBillable());
    // The notes being typed stay until they are sent.
    if (!m_notes->hasFocus() || m_notes->toPlainText() == m_shownNotes)
        m_notes->setPlainText(jobEvent->jobEventNotes());
    m_shownNotes = jobEvent->jobEventNotes();
}
