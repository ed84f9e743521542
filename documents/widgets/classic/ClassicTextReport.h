#pragma once

#include "documents/widgets/classic/ClassicInvoiceWindow.h"

#include <functional>

// The classic text report: one portion for each client, one for each of its projects and
// one line for each of their events, each from a snippet of the classic report template,
// with sums per project, per client and over all clients. Clients are inserted each above
// the one before, and a client's projects likewise, each followed by its lines. It is
// delivered as the invoice is, and never stored on the data service: closing offers to
// save it as RTF.
class ClassicTextReport : public ClassicInvoiceWindow
{
    Q_OBJECT

public:
    struct ReportClient
    {
        std::shared_ptr<ClientSpec> client;
        // The client's projects, each holding the events the report lists.
        QList<std::shared_ptr<ProjectSpec>> projects;
    };

    static QVariantMap shippedTemplate();
    // The report of the client list's selected clients, their projects and events as the
    // data service reports them; null, after an alert, when none is selected.
    static ClassicTextReport *openForSelectedClients();

    explicit ClassicTextReport(const QVariantMap &templateDictionary = shippedTemplate());

    // Builds the whole report.
    void setClients(const QList<ReportClient> &clients);

protected:
    bool shouldClose() override;
    QString mailLabel() const override;
    QString documentKind() const override;

private:
    struct Sums
    {
        Decimal earnings = Decimal::fromInt(0);
        Decimal tax1 = Decimal::fromInt(0);
        Decimal tax2 = Decimal::fromInt(0);
        qint64 hours = 0;
        qint64 minutes = 0;
        Sums &operator+=(const Sums &other);
        QString time() const;
    };
    // Cuts the three blocks out; the insertion points are where they were, after all cuts.
    void removeUnwantedStrings();
    Sums projectSums(const ProjectSpec &project) const;
    qsizetype insertSnippet(const QString &key, qsizetype position, const std::function<void(QTextDocument &)> &fill);

    qsizetype m_clientInsertionPoint = -1;
    qsizetype m_projectInsertionPoint = -1;
    qsizetype m_jobEventInsertionPoint = -1;
};
