#pragma once

#include "network/client/NetClientGateway.h"
#include "reports/builder/ReportBuilderSheet.h"
#include "reports/builder/ReportExportOptions.h"
#include "reports/builder/ReportResultsWindow.h"
#include "reports/builder/ReportRows.h"
#include "reports/builder/ReportSummary.h"
#include "transfer/jobevents/JobEventFilter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class ClientSpec;
class JUVTemplate;
class QPdfDocument;
class QPrinter;
class ReportPieSource;

// The report builder: the sheet in which the user checks clients and projects and sets the
// range and options, and the window of the report it makes: six pies and a summary filled
// from a report template, printed and exported. It works on copies the data service sends,
// never on the stored model. Only a user the "createReports" rule leaves free opens it or
// makes a report.
class ReportsBuilderController : public QObject
{
    Q_OBJECT

public:
    static const QString CreateReportsRule; // "createReports"

    // The sheet opens over the window.
    explicit ReportsBuilderController(QWidget *window, QObject *parent = nullptr);
    ~ReportsBuilderController() override;

    // Opens the sheet over copies of the clients; false, after the permissions alert, when
    // the user may not make reports.
    bool openReportBuilderForClients(const QList<std::shared_ptr<ClientSpec>> &clients);

    // Makes the report of the checked projects, shows it and closes the sheet; false when
    // nothing is checked or the user may not make reports.
    bool generateReport();
    // Makes the report again from the service with the sheet's checks and options.
    void processClientsForTextReport();
    // Fresh copies of the checked clients from the service, each holding its checked
    // projects with their report rows (within the range when one is set) and its account's
    // statement activities; a client the service does not send is left out. The projects
    // hold their job events only when asked: the summary alone lists them, and the pies of
    // many thousand events come far sooner without them.
    QList<std::shared_ptr<ClientSpec>> reportClients(NetClientGateway::ReportContent content = NetClientGateway::ReportContent::Rows) const;
    // The report of those clients: their rows, the pies' rows and the totals' input.
    void setClientsForReport(const QList<std::shared_ptr<ClientSpec>> &clients);
    // Whether like job events are merged; a change rebuilds a report already made.
    bool consolidates() const { return m_consolidate; }
    void setConsolidates(bool consolidate);

    const QList<std::shared_ptr<ClientSpec>> &clientsForReport() const { return m_clientsForReport; }
    const QList<QVariantMap> &clientReportValues() const;
    const QList<QVariantMap> &projectReportValues() const;
    const ReportRows::JobEventRowLevel &jobEventReportValues() const;
    QString totalClientTime() const;
    QString totalProjectTime() const;
    QString totalJobEventTime() const;

    // The library's report templates, the pop-up's items before "Show Templates...".
    QList<std::shared_ptr<JUVTemplate>> reportTemplates() const { return m_reportTemplates; }
    // The template the pop-up shows; null for the default report template.
    std::shared_ptr<JUVTemplate> currentTemplate() const;
    void refreshReportTemplatePopUp();
    // The report's summary, made now when the report's is still to be made.
    const ReportSummary &summary();
    QPdfDocument *summaryDocument();

    // The summary's pages on the printer; false without a summary.
    bool printSummary(QPrinter &printer);
    // The text of the choice: the summary's, or the records of the kinds chosen.
    QString exportText(const ReportExportOptions::Choice &choice);
    // Asks for the file and writes it, ".txt" or ".pdf" added when the name lacks it; false
    // when nothing was written (a failure is told).
    bool exportTextToFile(const ReportExportOptions::Choice &choice);
    bool exportPDF();

    ReportBuilderSheet *sheet() const { return m_sheet; }
    ReportResultsWindow *resultsWindow() const { return m_results; }
    ReportPieSource *pieSource() const { return m_pies; }

private:
    // What a report is made of: copies of the checked clients, and the range when one is set.
    struct Scope
    {
        QList<std::shared_ptr<ClientSpec>> clients;
        std::optional<JobEventFilter> range;
    };
    Scope sheetScope() const;
    // The scope is the caller's copy: over the network the waits for the service let the
    // window in, which may make another report meanwhile.
    QList<std::shared_ptr<ClientSpec>> reportClients(Scope scope, NetClientGateway::ReportContent content) const;
    // The clients of the report on show again, with their job events; nothing unless the
    // service sent every one.
    std::optional<QList<std::shared_ptr<ClientSpec>>> summaryClients() const;
    void openTextReport();
    // Makes the summary of the report on show if it is still to be made.
    void makeSummaryIfDue();
    void templatePopUpChanged(int index);
    void reloadPies();
    void print();
    void exportTextWithOptions();
    void refreshSummaryButtons();

    QPointer<ReportBuilderSheet> m_sheet;
    QPointer<ReportResultsWindow> m_results;
    ReportPieSource *m_pies;
    QList<std::shared_ptr<ClientSpec>> m_clientsForReport;
    Scope m_scope;
    // Reports made so far: a summary asked for while a newer one came is of the newer.
    quint64 m_reportsMade = 0;
    std::optional<QList<std::shared_ptr<ClientSpec>>> m_summaryClients;
    QList<std::shared_ptr<JUVTemplate>> m_reportTemplates;
    QString m_currentTemplateId;
    ReportSummary m_summary;
    // The summary of many thousand events takes far longer than the pies: a report's is
    // made when it is first shown, printed or exported.
    bool m_summaryDue = false;
    std::unique_ptr<QPdfDocument> m_summaryDocument;
    ReportExportOptions::Choice m_exportChoice;
    bool m_consolidate = false;
    bool m_refreshingPopUp = false;
};
