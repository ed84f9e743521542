#pragma once

#include "transfer/jobevents/JobEventFilter.h"

#include <QDialog>
#include <QList>

#include <memory>

class ClientSpec;
class InvoicePreviewController;
class JUVTemplate;
class ProjectSpec;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The sheet for invoices the quick invoice does not cover: the projects of the clients
// selected in the client list (under the project list's filters), a template, and all
// invoiceable events or only those that started within a date range. It follows the client
// list's selection even while closed. Projects of several clients make one invoice a client.
class InvoiceBuilder : public QDialog
{
    Q_OBJECT

public:
    static const QString StartDateKey; // "startDate"
    static const QString EndDateKey; // "endDate"

    explicit InvoiceBuilder(QWidget *parent = nullptr);
    ~InvoiceBuilder() override;

    // Shows the sheet for the clients, with the library's invoice templates.
    void openInvoiceControllerForClient(const QList<std::shared_ptr<ClientSpec>> &clients);
    // The projects of the clients the service sends, under the project list's filters; an
    // empty list changes nothing.
    void getProjectsForClients(const QList<std::shared_ptr<ClientSpec>> &clients);
    // The library's invoice templates; an empty library leaves the pop-up as it was.
    void refreshInvoiceTemplatePopUp();
    // The chosen template; the default template when none is chosen.
    std::shared_ptr<JUVTemplate> selectedInvoiceTemplate() const;
    QList<std::shared_ptr<ProjectSpec>> selectedProjects() const;
    QList<std::shared_ptr<ProjectSpec>> projectSpecs() const { return m_projectSpecs; }
    // Whether only the events of the date range go on the invoice.
    bool usesDateRange() const;
    void setUsesDateRange(bool range);
    // The events that started on the range's first day up to the end of its last day.
    JobEventFilter dateRangeFilter() const;

    // Makes the invoices of the selected projects and closes the sheet: the previews shown.
    QList<InvoicePreviewController *> generateInvoice();

    QLabel *clientNameLabel() const { return m_clientName; }
    QTableWidget *projectTable() const { return m_table; }
    QComboBox *templatePopUp() const { return m_templates; }
    QDateEdit *startDateField() const { return m_start; }
    QDateEdit *endDateField() const { return m_end; }
    QPushButton *generateButton() const { return m_generate; }

private:
    void reloadTable();

    QLabel *m_clientName;
    QTableWidget *m_table;
    QComboBox *m_templates;
    QRadioButton *m_allEvents;
    QRadioButton *m_range;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QPushButton *m_generate;
    QList<std::shared_ptr<ProjectSpec>> m_projectSpecs;
    QList<std::shared_ptr<JUVTemplate>> m_templateList;
};
