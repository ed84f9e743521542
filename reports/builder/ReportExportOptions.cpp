/*
 * Lets the user choose between summary text and tab-separated records of selected kinds. The
 * buttons themselves hold the state: setChoice writes them and choice reads them back, while
 * refresh derives from them which boxes and whether OK are enabled.
 */
#include "reports/builder/ReportExportOptions.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ReportExportOptions::ReportExportOptions(QWidget *parent)
    : QDialog(parent)
    , m_summary(new QRadioButton(tr("Summary text"), this))
    , m_records(new QRadioButton(tr("Tab-separated records of:"), this))
    , m_clients(new QCheckBox(tr("Clients"), this))
    , m_projects(new QCheckBox(tr("Projects"), this))
    , m_jobEvents(new QCheckBox(tr("Job events"), this))
{
    setWindowTitle(tr("Export Report Text"));
    setWindowModality(Qt::WindowModal);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Must be set before the first refresh, which writes to m_ok; the member has no initial value.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_records);
    for (QCheckBox *kind : {m_clients, m_projects, m_jobEvents}) {
        layout->addWidget(kind);
        connect(kind, &QCheckBox::toggled, this, [this] { refresh(); });
    }
    layout->addWidget(buttons);
    // Radio buttons with one parent exclude each other, so watching this one also catches a switch
    // to the summary.
    connect(m_records, &QRadioButton::toggled, this, [this] { refresh(); });
    setChoice(Choice());
}

ReportExportOptions::Choice ReportExportOptions::choice() const
{
    return {m_summary->isChecked(), m_clients->isChecked(), m_projects->isChecked(), m_jobEvents->isChecked()};
}

void ReportExportOptions::setChoice(const Choice &choice)
{
    (choice.summary ? m_summary : m_records)->setChecked(true);
    m_clients->setChecked(choice.clients);
    m_projects->setChecked(choice.projects);
    m_jobEvents->setChecked(choice.jobEvents);
    // Needed because setChecked emits no toggled signal for a button already in the wanted state.
    refresh();
}

void ReportExportOptions::refresh()
{
    const bool records = m_records->isChecked();
    for (QCheckBox *kind : {m_clients, m_projects, m_jobEvents})
        kind->setEnabled(records);
    // Records with all three kinds cleared turn OK off; the summary keeps it on whatever the boxes
    // say.
    m_ok->setEnabled(!records || choice().anyRecords());
}
