#pragma once

#include "network/client/NetClientReceivers.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class JUVTemplate;

// The client's list of templates as the data service pushes it, kept in the library's
// order, which the user default "invoiceTemplateOrder" stores. The library's window is
// not this class: menus, quick invoices, the invoice builder and statements read their
// templates from here. Installed as the connection's TemplateLibraryReceiver.
class TemplatesWindowController
    : public QObject
    , public TemplateLibraryReceiver
{
    Q_OBJECT

public:
    static const QString MenuChangedNotification; // "invoiceTemplateMenuChanged"
    static const QString TemplateOrderKey; // "invoiceTemplateOrder"
    static const QString ReorderedNotification; // "InvoiceTemplateMenuChanged"

    // What a push did to the list, for the library's window.
    enum class ListChange { WholeList, Inserted, Replaced, Reordered };
    Q_ENUM(ListChange)

    static TemplatesWindowController &sharedTemplatesController();
    static void resetSharedTemplatesController();

    TemplatesWindowController();
    ~TemplatesWindowController() override;

    // Pushed by the service. None empties the list.
    void setTemplates(const std::optional<QList<std::shared_ptr<JUVTemplate>>> &templates) override;
    void insertObjectInTemplatesAtIndex(const std::shared_ptr<JUVTemplate> &jobTemplate, qsizetype index) override;
    QList<std::shared_ptr<JUVTemplate>> templates() const override { return m_templates; }
    void replaceObjectInTemplatesAtIndex(qsizetype index, const std::shared_ptr<JUVTemplate> &jobTemplate) override;

    // Invoices and estimates in list order, and sorted by their place in the library.
    QList<std::shared_ptr<JUVTemplate>> invoiceTemplates() const;
    QList<std::shared_ptr<JUVTemplate>> orderedInvoiceTemplates() const;
    QList<std::shared_ptr<JUVTemplate>> reportTemplates() const;
    QList<std::shared_ptr<JUVTemplate>> orderedReportTemplates() const;
    QList<std::shared_ptr<JUVTemplate>> statementTemplates() const;
    // The invoice template at that place of the library's order; null past its end.
    std::shared_ptr<JUVTemplate> templateAtIndex(qsizetype index) const;
    // The template scripts call current, whatever the library window selects: held by
    // identifier, so a pushed copy replaces it and a removed template is current no more.
    std::shared_ptr<JUVTemplate> currentTemplate() const;
    void setCurrentTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate);

    // Has the service send the whole list again; false without a connection.
    bool refreshTemplates() const;

    // Moves the templates at the list's positions as one block, in their order, to the gap
    // before position `row` (past the end for a row beyond it), renumbers the list and
    // writes its order. Answers the block's new first position; -1 when nothing moved.
    qsizetype moveTemplates(QList<qsizetype> rows, qsizetype row);

Q_SIGNALS:
    // After the list changed; `identifier` names the template inserted or replaced.
    void listChanged(TemplatesWindowController::ListChange change, const QString &identifier);

private:
    void applyStoredOrder();
    void sortByIndex();
    void renumber();
    void writeOrder() const;
    void writeLocalFiles(const std::shared_ptr<JUVTemplate> &jobTemplate) const;
    void announce();

    QList<std::shared_ptr<JUVTemplate>> m_templates;
    QString m_currentTemplateId;
};
