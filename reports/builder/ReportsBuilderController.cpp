/*
 * Runs a report from the builder sheet to the results window. Generating one asks the data service
 * for each chosen client's rows, hands them to the pie source and marks the summary as due. The
 * summary needs a second, fuller request, so it is made only when its tab is in front or when
 * printing or exporting needs it, and its clients are kept for use with another template. Service
 * calls may let other events in, so the report counter and the due flag decide which report a
 * summary belongs to.
 */
#include "reports/builder/ReportsBuilderController.h"

#include "controls/windows/ZYRProgressController.h"
#include "documents/widgets/DocumentDelivery.h"
#include "documents/widgets/JUVPDFView.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/accounts/AccountActivity.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/FileExport.h"
#include "reports/ReportsLogging.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportPieSource.h"
#include "reports/builder/ReportResultsWindow.h"
#include "reports/builder/ReportRows.h"
#include "reports/charts/ZYRPieGraphContainerView.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>

using namespace Qt::StringLiterals;

const QString ReportsBuilderController::CreateReportsRule = u"createReports"_s;

namespace {

using Pie = ReportRows::Pie;
using Level = ReportPieSource::Level;

// False, after the permissions alert, when the user's rules forbid reports.
bool mayCreateReports()
{
    // The rule is a prohibition: reports are allowed as long as it is not set.
    if (!InterfaceHooks::current().permissionRuleIsSet(ReportsBuilderController::CreateReportsRule))
        return true;
    NetClientGateway::runPermissionsAlertPanel();
    return false;
}

// For client and project rows, which are dictionaries; job event rows are summed from their fields
// in totalJobEventTime.
QString totalTime(const QList<QVariantMap> &rows)
{
    return ReportRows::timeText(ReportRows::sum(rows, u"totalTimeValue"_s));
}

QString suggestedPath(const QString &suffix)
{
    return QDir(FileExport::desktopFolder()).filePath(QCoreApplication::translate("ReportsBuilderController", "Report") + u'.' + suffix);
}

} // namespace

ReportsBuilderController::ReportsBuilderController(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_sheet(new ReportBuilderSheet(window))
    , m_results(new ReportResultsWindow)
    , m_pies(new ReportPieSource(this))
{
    // Listed in the order of PieIndex, since entry i describes the pie that the window made at
    // index i.
    const std::array<std::pair<Level, Pie>, ReportResultsWindow::PieCount> kinds{{{Level::Clients, Pie::Earnings},
                                                                                  {Level::Clients, Pie::Time},
                                                                                  {Level::Projects, Pie::Earnings},
                                                                                  {Level::Projects, Pie::Time},
                                                                                  {Level::JobEvents, Pie::Earnings},
                                                                                  {Level::JobEvents, Pie::Time}}};
    for (int i = 0; i < ReportResultsWindow::PieCount; ++i)
        m_pies->addView(m_results->pie(i), kinds.at(std::size_t(i)).first, kinds.at(std::size_t(i)).second);

    connect(m_sheet, &ReportBuilderSheet::generateRequested, this, [this] { generateReport(); });
    connect(m_sheet, &ReportBuilderSheet::consolidateChanged, this, &ReportsBuilderController::setConsolidates);
    connect(m_results->consolidateBox(), &QCheckBox::toggled, this, &ReportsBuilderController::setConsolidates);
    // The stored limits go into the fields before valueChanged is connected, so that filling them
    // neither stores the limits again nor reloads a pie.
    m_results->earningsSlicesField()->setValue(m_pies->sliceLimit(Pie::Earnings));
    m_results->timeSlicesField()->setValue(m_pies->sliceLimit(Pie::Time));
    connect(m_results->earningsSlicesField(), &QSpinBox::valueChanged, this, [this](int limit) { m_pies->setSliceLimit(Pie::Earnings, limit); });
    connect(m_results->timeSlicesField(), &QSpinBox::valueChanged, this, [this](int limit) { m_pies->setSliceLimit(Pie::Time, limit); });
    // QComboBox emits activated only for a choice by the user, not when code sets the index.
    connect(m_results->templatePopUp(), &QComboBox::activated, this, &ReportsBuilderController::templatePopUpChanged);
    connect(m_results->printButton(), &QPushButton::clicked, this, &ReportsBuilderController::print);
    connect(m_results->exportTextButton(), &QPushButton::clicked, this, &ReportsBuilderController::exportTextWithOptions);
    connect(m_results->exportPDFButton(), &QPushButton::clicked, this, &ReportsBuilderController::exportPDF);
    connect(m_results->tabs(), &QTabWidget::currentChanged, this, &ReportsBuilderController::makeSummaryIfDue);
    // There is neither a summary nor a client yet, so this starts with printing and both exports
    // disabled.
    refreshSummaryButtons();
    NotificationCenter::defaultCenter().addObserver(this, TemplatesWindowController::MenuChangedNotification, nullptr,
                                                    [this](const Notification &) { refreshReportTemplatePopUp(); });
}

ReportsBuilderController::~ReportsBuilderController()
{
    // The observer goes first, because its callback uses the results window deleted next.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The window was made without a parent, so it is deleted here. This happens before the members
    // are destroyed, so the summary document still exists when the window's destructor takes it
    // out of the view.
    delete m_results.data();
    delete m_sheet.data();
}

// Prepares and opens the sheet; no report is requested until the sheet asks for one. False means
// that the user may not make reports, and then nothing has been changed.
bool ReportsBuilderController::openReportBuilderForClients(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    if (!mayCreateReports())
        return false;
    // The last report until the next one, drawn at once.
    for (int i = 0; i < ReportResultsWindow::PieCount; ++i)
        m_results->pie(i)->reloadDataNoAnimation();
    QList<std::shared_ptr<ClientSpec>> copies;
    for (const auto &client : clients) {
        // The sheet gets copies in place of the caller's objects. A null client, or one that
        // yields no copy, is left out.
        if (auto copy = client ? client->copy() : nullptr)
            copies.append(copy);
    }
    m_sheet->setClients(copies);
    refreshReportTemplatePopUp();
    m_sheet->open();
    return true;
}

bool ReportsBuilderController::generateReport()
{
    // The sheet is asked first, so the permissions alert does not come up for a sheet that could
    // not make a report anyway.
    if (!m_sheet->canMakeReport() || !mayCreateReports())
        return false;
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.startAnimation();
    processClientsForTextReport();
    progress.hide();
    m_results->show();
    m_results->raise();
    m_results->activateWindow();
    m_sheet->reject();
    return true;
}

// Makes the report for the sheet's present choices and replaces the one on show. The caller hides
// the progress window afterwards.
void ReportsBuilderController::processClientsForTextReport()
{
    Scope scope = sheetScope();
    const QList<std::shared_ptr<ClientSpec>> clients = reportClients(scope, NetClientGateway::ReportContent::Rows);
    // Kept so that a later summary asks for the same clients and dates even if the sheet has been
    // set differently since. It is stored only once the answers are in, beside the clients they
    // belong to.
    m_scope = std::move(scope);
    setClientsForReport(clients);
    // Tells an openTextReport that is waiting for its answers that they belong to an older report.
    ++m_reportsMade;
    // The kept clients with job events are the previous report's and must not fill the new
    // summary.
    m_summaryClients.reset();
    m_summaryDue = true;
    // Makes the summary at once if its tab is in front; otherwise the due flag waits for the tab
    // change or for an export.
    makeSummaryIfDue();
    reloadPies();
}

ReportsBuilderController::Scope ReportsBuilderController::sheetScope() const
{
    Scope scope{m_sheet->includedClients(), {}};
    // The range stays unset without a restriction, so a request without dates differs from one
    // with dates.
    if (m_sheet->restrictsByDate()) {
        scope.range.emplace();
        scope.range->startDate = m_sheet->startDate();
        scope.range->endDate = m_sheet->endDate();
    }
    return scope;
}

QList<std::shared_ptr<ClientSpec>> ReportsBuilderController::reportClients(NetClientGateway::ReportContent content) const
{
    return reportClients(sheetScope(), content);
}

// Keeps one request ahead of the answer being read. For clients A, B and C it requests A, requests
// B and reads A, requests C and reads B, then reads C after the loop. The result keeps the order
// of the scope but lacks any client whose answer failed.
QList<std::shared_ptr<ClientSpec>> ReportsBuilderController::reportClients(Scope scope, NetClientGateway::ReportContent content) const
{
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.setMaxValue(double(scope.clients.size()));
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QList<std::shared_ptr<ClientSpec>> reported;
    // A client's answer is read while the service makes the next one's.
    const auto finish = [&](const std::shared_ptr<ClientSpec> &client, NetClientGateway::PendingReport &pending) {
        const auto fresh = pending.take();
        auto report = fresh ? ClientSpec::clientSpecForInvoiceFromClientSpec(*client, *fresh) : nullptr;
        // Counted before the check, so that the bar also reaches its end when a client fails.
        progress.incrementBy(1.0);
        if (!report) {
            qCWarning(lcReports).noquote() << "the data service sent no report of the client" << client->uniqueIdentifier();
            return;
        }
        QList<QVariantMap> activities;
        // The account activities come from a call of their own. If it fails they count as none,
        // and the client still stays in the report.
        for (const ArchivablePtr &object : gateway.accountActivitiesForClientWithId(client->uniqueIdentifier()).value_or(QList<ArchivablePtr>())) {
            if (const auto activity = std::dynamic_pointer_cast<AccountActivity>(object))
                activities.append(activity->statementInfo());
        }
        report->setStatementActivities(activities);
        reported.append(report);
    };
    std::shared_ptr<ClientSpec> previous;
    NetClientGateway::PendingReport pending;
    for (const auto &client : scope.clients) {
        QList<std::shared_ptr<ProjectSpec>> projects;
        for (const auto &project : client->projectSpecs()) {
            // Only the value 1 includes a project. A client with no such project is still asked
            // for, with an empty list.
            if (project->includeInAnalysis() == 1)
                projects.append(project);
        }
        NetClientGateway::PendingReport next = gateway.requestPackedReport(projects, scope.range, content);
        if (previous)
            finish(previous, pending);
        // The client moves on together with its pending answer, so that finish always pairs the
        // two.
        previous = client;
        pending = std::move(next);
    }
    // The last request has no successor to trigger its reading; with an empty scope there is
    // nothing to read.
    if (previous)
        finish(previous, pending);
    return reported;
}

// Derives all three row levels from the clients and gives them to the pie source together. The
// pies are not redrawn here; processClientsForTextReport does that at the end.
void ReportsBuilderController::setClientsForReport(const QList<std::shared_ptr<ClientSpec>> &clients)
{
    m_clientsForReport = clients;
    ReportRows::JobEventRowLevel jobEvents = ReportRows::jobEventRows(m_clientsForReport);
    if (m_consolidate) {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        // From waiting for the service the progress window changes to a bar counted in job event
        // rows. The steps that consolidate reports add up to this maximum.
        progress.stopAnimation();
        progress.setMaxValue(double(jobEvents.size()));
        QElapsedTimer running;
        running.start();
        bool told = false;
        // The merged list comes back as a level with a single part, so row indexes, and with them
        // the colours, now follow the merged order.
        jobEvents = ReportRows::consolidate(jobEvents, [&](qsizetype visited) {
            // A quick merge is over before a message could be read.
            if (!told && running.elapsed() >= 200) {
                progress.setMessage(tr("Processing job events..."));
                told = true;
            }
            progress.incrementBy(double(visited));
        });
    }
    // The job event rows stay as they are: the pies colour the few they show.
    m_pies->setRows(ReportRows::clientRows(m_clientsForReport), ReportRows::projectRows(m_clientsForReport), jobEvents);
}

const QList<QVariantMap> &ReportsBuilderController::clientReportValues() const
{
    return m_pies->rows(Level::Clients);
}

const QList<QVariantMap> &ReportsBuilderController::projectReportValues() const
{
    return m_pies->rows(Level::Projects);
}

const ReportRows::JobEventRowLevel &ReportsBuilderController::jobEventReportValues() const
{
    return m_pies->jobEventRows();
}

QString ReportsBuilderController::totalClientTime() const
{
    return totalTime(clientReportValues());
}

QString ReportsBuilderController::totalProjectTime() const
{
    return totalTime(projectReportValues());
}

// Sums the whole level, including the rows a pie gathers under "Others". Consolidating does not
// change the result, as a merged row carries the time of all its members.
QString ReportsBuilderController::totalJobEventTime() const
{
    return ReportRows::timeText(ReportRows::sum(jobEventReportValues(), Pie::Time));
}

// Both check boxes lead here and are set from here. The value is stored before the boxes are set,
// so the signal from the other box finds it unchanged and returns, which ends the round trip.
void ReportsBuilderController::setConsolidates(bool consolidate)
{
    if (consolidate == m_consolidate)
        return;
    m_consolidate = consolidate;
    m_sheet->setConsolidates(consolidate);
    m_results->consolidateBox()->setChecked(consolidate);
    // A report on show is made again from the service.
    if (m_results->isVisible() && m_sheet->canMakeReport() && mayCreateReports()) {
        // Merged rows cannot be split again, so switching back also needs the rows anew.
        processClientsForTextReport();
        ZYRProgressController::sharedInstance().hide();
    }
}

void ReportsBuilderController::reloadPies()
{
    for (int i = 0; i < ReportResultsWindow::PieCount; ++i)
        m_results->pie(i)->reloadData();
}

// Null when the chosen identifier is not in the list. ReportSummary::make then fills the default
// template, and the pop-up shows its first entry.
std::shared_ptr<JUVTemplate> ReportsBuilderController::currentTemplate() const
{
    for (const auto &jobTemplate : m_reportTemplates) {
        if (jobTemplate->uniqueIdentifier() == m_currentTemplateId)
            return jobTemplate;
    }
    return nullptr;
}

void ReportsBuilderController::refreshReportTemplatePopUp()
{
    TemplatesWindowController &library = TemplatesWindowController::sharedTemplatesController();
    m_reportTemplates = library.orderedReportTemplates();
    // The choice is kept by identifier; a template gone leaves the first one chosen.
    if (!currentTemplate())
        m_currentTemplateId = m_reportTemplates.isEmpty() ? QString() : m_reportTemplates.first()->uniqueIdentifier();
    QComboBox *popUp = m_results->templatePopUp();
    // While this is set templatePopUpChanged returns at once, so rebuilding the list cannot be
    // taken for a choice.
    m_refreshingPopUp = true;
    popUp->clear();
    if (m_reportTemplates.isEmpty())
        popUp->addItem(tr("Default Report Template"));
    for (const auto &jobTemplate : std::as_const(m_reportTemplates))
        popUp->addItem(jobTemplate->name());
    // Templates come first so that an item's index is its index in m_reportTemplates, and the
    // library entry stays last. Two templates take 0 and 1, the separator 2 and the library entry
    // 3; templatePopUpChanged relies on both rules.
    popUp->insertSeparator(popUp->count());
    popUp->addItem(tr("Show Templates..."));
    const auto current = currentTemplate();
    popUp->setCurrentIndex(current ? int(m_reportTemplates.indexOf(current)) : 0);
    m_refreshingPopUp = false;
}

// Handles the three kinds of entry: the last opens the library, a template becomes the current
// one, and the default entry of an empty list only makes the summary again.
void ReportsBuilderController::templatePopUpChanged(int index)
{
    if (m_refreshingPopUp)
        return;
    QComboBox *popUp = m_results->templatePopUp();
    if (index == popUp->count() - 1) {
        // Not a template: the library opens and the pop-up shows the choice again.
        const auto current = currentTemplate();
        popUp->setCurrentIndex(current ? int(m_reportTemplates.indexOf(current)) : 0);
        SubsystemEntries::shared().run(SubsystemEntries::Entry::ShowTemplates);
        return;
    }
    if (index >= 0 && index < m_reportTemplates.size()) {
        // Choosing the current template again does nothing while its summary stands; after a
        // failure it serves as another try.
        if (m_reportTemplates.at(index)->uniqueIdentifier() == m_currentTemplateId && !m_summary.isEmpty())
            return;
        m_currentTemplateId = m_reportTemplates.at(index)->uniqueIdentifier();
    }
    // Without a report there is nothing to fill; the choice is kept for the next one.
    if (!m_clientsForReport.isEmpty())
        openTextReport();
}

// Called after each new report and on each tab change. Both conditions matter: a finished summary
// is not made again when its tab returns, and a due one costs nothing while the charts are in
// front.
void ReportsBuilderController::makeSummaryIfDue()
{
    if (m_summaryDue && m_results->tabs()->currentWidget()->objectName() == ReportResultsWindow::SummaryTabIdentifier)
        openTextReport();
}

// Asks again for the clients of the report on show, this time with their job events. It gives no
// value unless the same clients come back in the same order.
std::optional<QList<std::shared_ptr<ClientSpec>>> ReportsBuilderController::summaryClients() const
{
    QList<std::shared_ptr<ClientSpec>> clients = reportClients(m_scope, NetClientGateway::ReportContent::RowsAndJobEvents);
    // A summary that silently missed a client of the pies would be a wrong report.
    const auto identifiers = [](const QList<std::shared_ptr<ClientSpec>> &list) {
        QStringList names;
        for (const auto &client : list)
            names.append(client->uniqueIdentifier());
        return names;
    };
    if (identifiers(clients) != identifiers(m_clientsForReport))
        return std::nullopt;
    return clients;
}

// The way to the summary for printing and exporting: it makes a due one first. The reference is to
// the member, so its contents change when the next summary is made.
const ReportSummary &ReportsBuilderController::summary()
{
    if (m_summaryDue)
        openTextReport();
    return m_summary;
}

QPdfDocument *ReportsBuilderController::summaryDocument()
{
    // Called for its effect: making a due summary also replaces the document returned here.
    summary();
    return m_summaryDocument.get();
}

// Makes the summary with the current template and puts it on show, or shows the reason why there
// is none. Everything that displays it, from the view to the buttons, is brought up to date here,
// so m_summary should not be set elsewhere.
void ReportsBuilderController::openTextReport()
{
    // Cleared before the wait, so that a tab change during it does not start the same summary a
    // second time.
    m_summaryDue = false;
    // A summary of many pages takes a while: the progress window says so, as Generate's.
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.startAnimation();
    // The events are asked for once, for the report on show: another template uses them
    // again. Over the network another report may be made while they are asked for: the
    // summary is of the last one.
    while (!m_summaryClients) {
        // If the counter was 3 when asking and is 4 when the answer comes, the answer is dropped
        // and the loop asks again with the new scope. The loop also ends if a summary made
        // meanwhile has filled m_summaryClients.
        const quint64 asked = m_reportsMade;
        std::optional<QList<std::shared_ptr<ClientSpec>>> clients = summaryClients();
        if (asked == m_reportsMade) {
            // This may store no value, when a client was missing; leaving the loop with that is
            // the failure handled below.
            m_summaryClients = std::move(clients);
            break;
        }
    }
    // This summary is the newest report's, whichever asked for it.
    m_summaryDue = false;
    if (m_summaryClients) {
        m_summary = ReportSummary::make(currentTemplate(), *m_summaryClients);
    } else {
        m_summary = {};
        m_summary.error = tr("The summary cannot be made: the data service did not send every client of the report. Generate the report again.");
        // The next need of it asks the service again.
        m_summaryDue = true;
    }
    progress.hide();
    JUVPDFView *view = m_results->pdfView();
    // The view has to let go of the old document first, because the next line destroys it.
    view->setDocument(nullptr);
    m_summaryDocument = std::make_unique<QPdfDocument>();
    if (!m_summary.isEmpty()) {
        // The document reads from the buffer, so the buffer is made its child and lives as long as
        // it does. The data must be set before opening, since QBuffer refuses it afterwards.
        auto *buffer = new QBuffer(m_summaryDocument.get());
        buffer->setData(m_summary.pdf);
        buffer->open(QIODevice::ReadOnly);
        m_summaryDocument->load(buffer);
    }
    // After a failure this is a document without pages, so the previous report's summary does not
    // stay on show.
    view->setDocument(m_summaryDocument.get());
    m_results->summaryError()->setText(m_summary.error);
    m_results->summaryError()->setVisible(!m_summary.error.isEmpty());
    refreshSummaryButtons();
}

void ReportsBuilderController::refreshSummaryButtons()
{
    const bool summary = !m_summary.isEmpty();
    m_results->printButton()->setEnabled(summary);
    m_results->exportPDFButton()->setEnabled(summary);
    // Records can be exported without a summary, so this button needs only the clients.
    m_results->exportTextButton()->setEnabled(!m_clientsForReport.isEmpty());
}

bool ReportsBuilderController::printSummary(QPrinter &printer)
{
    // The order counts: summary() may replace the document, so it has to run before the document
    // is looked at.
    return !summary().isEmpty() && m_summaryDocument && DocumentDelivery::printPages(*m_summaryDocument, printer);
}

void ReportsBuilderController::print()
{
    // Makes a due summary before the dialog opens, so the user is not asked for a printer when
    // there is nothing to print.
    if (summary().isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_results);
    if (dialog.exec() == QDialog::Accepted)
        printSummary(printer);
}

// The summary wins over the records. Otherwise the highest chosen level leads and the lower ones
// are nested in it: projects with job events but without clients write each project with its
// events. With nothing chosen the text is empty.
QString ReportsBuilderController::exportText(const ReportExportOptions::Choice &choice)
{
    if (choice.summary)
        return summary().text;
    QString text;
    for (const auto &client : m_clientsForReport) {
        if (choice.clients)
            text += client->tabSeparatedStringByIncludingProjects(choice.projects, choice.jobEvents);
        else if (choice.projects)
            text += client->projectsTabSeparatedStringByIncludingJobEvents(choice.jobEvents);
        else if (choice.jobEvents)
            text += client->jobEventsTabSeparatedString();
    }
    return text;
}

bool ReportsBuilderController::exportTextToFile(const ReportExportOptions::Choice &choice)
{
    // Refuses before the file dialog when no record type is chosen, or below when there is no
    // summary to write.
    if (!choice.summary && !choice.anyRecords())
        return false;
    if (choice.summary && summary().isEmpty())
        return false;
    return FileExport::exportData(m_results, tr("Export Report Text"), suggestedPath(u"txt"_s), u"txt"_s, exportText(choice).toUtf8());
}

void ReportsBuilderController::exportTextWithOptions()
{
    ReportExportOptions options(m_results);
    // The last accepted choice is restored first, so that the check for a missing summary below
    // can still override it.
    options.setChoice(m_exportChoice);
    // Without a summary only the records can be written.
    const bool summaryMade = !summary().isEmpty();
    options.summaryButton()->setEnabled(summaryMade);
    if (!summaryMade)
        options.recordsButton()->setChecked(true);
    // Cancelling leaves the remembered choice as it was.
    if (options.exec() != QDialog::Accepted)
        return;
    m_exportChoice = options.choice();
    exportTextToFile(m_exportChoice);
}

bool ReportsBuilderController::exportPDF()
{
    if (summary().isEmpty())
        return false;
    // Brings the exported pages into view behind the file dialog. The tab change does not make the
    // summary again, as the check above has already done so if it was due.
    m_results->showSummaryTab();
    return FileExport::exportData(m_results, tr("Export Report PDF"), suggestedPath(u"pdf"_s), u"pdf"_s, m_summary.pdf);
}
