#include "panes/jobevents/JobEventInspectorView.h"

#include "foundation/numbers/CurrencyText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

JobEventInspectorView::JobEventInspectorView(QWidget *parent)
    : QWidget(parent)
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
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(72);
    layout->addWidget(m_notes, 1);
    // Edits go through the list's own edit requests, which this view does not send.
    for (QWidget *field :
         {static_cast<QWidget *>(m_type), static_cast<QWidget *>(m_taxable), static_cast<QWidget *>(m_markupSwitch), static_cast<QWidget *>(m_nonBillable)})
        field->setEnabled(false);
    populateFields(nullptr);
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
        return;
    }
    m_type->setCurrentIndex(m_type->findData(int(jobEvent->jobEventType())));
    m_time->setText(jobEvent->jobEventTime());
    m_taxes->setText(formattedCurrencyValue(jobEvent->earningsFromTaxes1() + jobEvent->earningsFromTaxes2()));
    // A group has no taxes or markup of its own.
    const bool leaf = !jobEvent->expandable();
    m_markup->setText(leaf ? formattedCurrencyValue(jobEvent->markupAmount()) : QString());
    m_taxable->setChecked(leaf && jobEvent->taxable() != 0);
    m_markupSwitch->setChecked(leaf && jobEvent->markup() != 0);
    m_nonBillable->setChecked(jobEvent->nonBillable());
    m_notes->setPlainText(jobEvent->jobEventNotes());
}
