/*
 * Lets the user pick projects, a template and optionally a date range, and turns them into invoice
 * previews. Clients arrive through openInvoiceControllerForClient or the selection notification;
 * both lead to getProjectsForClients, which fills m_projectSpecs and then the table. Table rows
 * index m_projectSpecs and pop-up positions index m_templateList, so each pair must be refilled
 * together. generateInvoice reads the choices back through these indexes and passes them to
 * QuickInvoice.
 */
#include "documents/widgets/InvoiceBuilder.h"

#include "documents/widgets/QuickInvoice.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/projects/ProjectFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString InvoiceBuilder::StartDateKey = u"startDate"_s;
const QString InvoiceBuilder::EndDateKey = u"endDate"_s;

namespace {

QDate storedDate(const QString &key)
{
    // A missing or unreadable value gives an invalid date, and today stands in for it.
    const QDate date = Defaults::standard().objectForKey(key).toDate();
    return date.isValid() ? date : Clock::current().now().date();
}

} // namespace

InvoiceBuilder::InvoiceBuilder(QWidget *parent)
    : QDialog(parent)
    , m_clientName(new QLabel(this))
    , m_table(new QTableWidget(0, 3, this))
    , m_templates(new QComboBox(this))
    , m_allEvents(new QRadioButton(tr("All invoiceable job events"), this))
    , m_range(new QRadioButton(tr("Job events that started from"), this))
    , m_start(new QDateEdit(this))
    , m_end(new QDateEdit(this))
    , m_generate(new QPushButton(tr("Generate Invoice"), this))
{
    setWindowTitle(tr("Invoice Builder"));
    setWindowModality(Qt::WindowModal);
    m_table->setHorizontalHeaderLabels({tr("Project"), tr("Number"), tr("Client")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_allEvents->setChecked(true);
    for (QDateEdit *field : {m_start, m_end})
        field->setCalendarPopup(true);
    m_start->setDate(storedDate(StartDateKey));
    m_end->setDate(storedDate(EndDateKey));
    // Connected after the first dates are set, so showing today as the fallback stores nothing;
    // only a later change does. The date is stored as the start of its day, and storedDate takes
    // the date part back.
    connect(m_start, &QDateEdit::dateChanged, this, [](QDate date) { Defaults::standard().setValue(StartDateKey, date.startOfDay()); });
    connect(m_end, &QDateEdit::dateChanged, this, [](QDate date) { Defaults::standard().setValue(EndDateKey, date.startOfDay()); });
    m_generate->setEnabled(false);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_generate->setEnabled(m_table->selectionModel()->hasSelection()); });

    auto *range = new QHBoxLayout;
    range->addWidget(m_range);
    range->addWidget(m_start);
    range->addWidget(new QLabel(tr("to"), this));
    range->addWidget(m_end);
    range->addStretch();
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    // The box's accepted signal has no connection: the button's own click runs generateInvoice,
    // which closes the sheet only when projects are selected.
    buttons->addButton(m_generate, QDialogButtonBox::AcceptRole);
    m_generate->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_generate, &QPushButton::clicked, this, [this] { generateInvoice(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_clientName);
    layout->addWidget(m_table, 1);
    auto *form = new QFormLayout;
    form->addRow(tr("Template:"), m_templates);
    layout->addLayout(form);
    layout->addWidget(m_allEvents);
    layout->addLayout(range);
    layout->addWidget(buttons);
    resize(560, 420);

    // The projects follow the client list's selection even while the sheet is closed.
    NotificationCenter::defaultCenter().addObserver(this, ClientListController::ClientSelectionChanged, nullptr, [this](const Notification &notification) {
        // An entry that holds no ClientSpec pointer is left out. If none remains, the sheet keeps
        // the projects it had.
        QList<std::shared_ptr<ClientSpec>> clients;
        for (const QVariant &client : notification.userInfo.value(u"clients"_s).toList())
            if (auto spec = client.value<std::shared_ptr<ClientSpec>>())
                clients.append(spec);
        getProjectsForClients(clients);
    });
}

InvoiceBuilder::~InvoiceBuilder()
{
    // The observer's lambda captures this object, so it must not be called after the destruction.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void InvoiceBuilder::openInvoiceControllerForClient(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    getProjectsForClients(clients);
    refreshInvoiceTemplatePopUp();
    // open() shows the sheet and returns at once, so the projects and templates are loaded before
    // it.
    open();
}

void InvoiceBuilder::getProjectsForClients(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    if (clients.isEmpty())
        return;
    m_clientName->setText(clients.size() == 1 ? clients.first()->clientName() : tr("Multiple Clients Selected"));
    const Defaults &defaults = Defaults::standard();
    // Options the user has stored win; until there are some, the filter's defaults apply.
    const QVariantMap options
        = defaults.hasStoredValue(ProjectFilter::OptionsKey) ? defaults.dictionaryForKey(ProjectFilter::OptionsKey) : ProjectFilter::defaultOptions();
    const ProjectFilter filter(options, defaults, Clock::current().now());
    m_projectSpecs.clear();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const auto &client : clients) {
        // A client whose projects the service did not deliver counts as having none; the other
        // clients' projects are still listed.
        for (const auto &project : gateway.projectSpecsForClientWithId(client->uniqueIdentifier()).value_or(QList<std::shared_ptr<ProjectSpec>>())) {
            if (filter.accepts(*project)) {
                // reloadTable looks up the client's name by this identifier.
                project->setClientIdentifier(client->uniqueIdentifier());
                m_projectSpecs.append(project);
            }
        }
    }
    reloadTable();
}

void InvoiceBuilder::reloadTable()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_projectSpecs.size()));
    for (int row = 0; row < m_projectSpecs.size(); ++row) {
        const auto &project = m_projectSpecs.at(row);
        const auto client = ClientListController::clientSpecForId(project->clientIdentifier());
        m_table->setItem(row, 0, new QTableWidgetItem(project->projectName()));
        m_table->setItem(row, 1, new QTableWidgetItem(project->projectNumber()));
        m_table->setItem(row, 2, new QTableWidgetItem(client ? client->clientName() : QString()));
    }
    // The rows may now stand for other projects, so the button is set again from the selection
    // left after the refill.
    m_generate->setEnabled(m_table->selectionModel()->hasSelection());
}

void InvoiceBuilder::refreshInvoiceTemplatePopUp()
{
    const QList<std::shared_ptr<JUVTemplate>> templates = TemplatesWindowController::sharedTemplatesController().invoiceTemplates();
    if (templates.isEmpty())
        return;
    // The list and the pop-up change together or, for an empty library, not at all; otherwise a
    // position in the pop-up would pick the wrong template.
    m_templateList = templates;
    m_templates->clear();
    for (const auto &jobTemplate : templates)
        m_templates->addItem(jobTemplate->name());
}

std::shared_ptr<JUVTemplate> InvoiceBuilder::selectedInvoiceTemplate() const
{
    // The index is -1 while the pop-up has no choice. The fallback is made anew on each call and
    // is not added to the list.
    const int index = m_templates->currentIndex();
    if (index >= 0 && index < m_templateList.size())
        return m_templateList.at(index);
    auto fallback = JUVTemplate::create();
    fallback->loadDefaultTemplate();
    return fallback;
}

QList<std::shared_ptr<ProjectSpec>> InvoiceBuilder::selectedProjects() const
{
    QList<std::shared_ptr<ProjectSpec>> selected;
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
        selected.append(m_projectSpecs.at(row.row()));
    // Selected rows need not come in table order: clicking row 4 and then row 1 may give 4, 1.
    // Sorting by the position in m_projectSpecs gives 1, 4 whatever the order of the clicks.
    std::sort(selected.begin(), selected.end(), [this](const auto &a, const auto &b) { return m_projectSpecs.indexOf(a) < m_projectSpecs.indexOf(b); });
    return selected;
}

bool InvoiceBuilder::usesDateRange() const
{
    return m_range->isChecked();
}

// Checks the wanted button instead of unchecking the other: the two share a parent and are
// auto-exclusive, so checking one clears the other.
void InvoiceBuilder::setUsesDateRange(bool range)
{
    (range ? m_range : m_allEvents)->setChecked(true);
}

JobEventFilter InvoiceBuilder::dateRangeFilter() const
{
    JobEventFilter filter;
    // With 1 March to 31 March the filter runs from the start of the 1st to the last millisecond
    // of the 31st, in local time.
    filter.startDate = m_start->date().startOfDay();
    // The whole last day: an event that starts on it is in the range.
    filter.endDate = m_end->date().endOfDay();
    return filter;
}

QList<InvoicePreviewController *> InvoiceBuilder::generateInvoice()
{
    const QList<std::shared_ptr<ProjectSpec>> projects = selectedProjects();
    if (projects.isEmpty())
        return {};
    const auto filter = usesDateRange() ? std::optional<JobEventFilter>(dateRangeFilter()) : std::nullopt;
    // Hides the window-modal sheet before the previews are made. The template is still read
    // afterwards, which works because accept() leaves the dialog's widgets and their choices in
    // place.
    accept();
    return QuickInvoice::displayInvoiceForProjects(projects, selectedInvoiceTemplate(), filter, false);
}
