#pragma once

#include "foundation/numbers/Decimal.h"
#include "model/jobevents/JobEventGroup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class Project;

// The totals of one project for an invoice or a report: which job events each takes,
// their sums, discount, taxes, times and per-employee summaries, and the two information
// dictionaries the data service builds the project's value object from.
//
// Totals are exact decimal sums of the events' values (doubles as their shortest text,
// single-precision values likewise); only the invoice discount and the invoice first tax
// (when taxes are not summed per event) are rounded, plain to 2 places. A total asked for
// alone takes its events afresh, through the project's invoice filter when it is set; an
// information dictionary takes each list once and builds every total from it.
class ProjectReporting
{
public:
    // The user defaults that choose how taxes are summed.
    static inline const QString SumEachEventTaxKey = QStringLiteral("sumEachEventTax");
    static inline const QString CompoundTaxesKey = QStringLiteral("compoundTaxes");
    // The report information's entry of its rows' dictionaries.
    static inline const QString RowDictionariesKey = QStringLiteral("jobEventReportDictionaries");

    explicit ProjectReporting(Project &project);

    // --- Event lists ---
    // The work (or estimate) list with every group that has children given as its
    // children; deeper groups stay as they are.
    QList<JobEventPtr> jobEventsWithoutChildren() const;
    QList<JobEventPtr> jobEventsForInvoice() const;
    // The work list, billed and paid events included, whatever list the project shows.
    QList<JobEventPtr> jobEventsForReport() const;
    QList<JobEventPtr> retainerEventsForInvoice() const;
    QList<JobEventPtr> jobEventsAndRetainerEventsForInvoice() const;

    // --- Invoice totals ---
    Decimal invoiceAmountWithoutTaxes() const;
    Decimal invoiceFlatRateTotal() const;
    Decimal invoiceNonFlatRateTotal() const;
    Decimal invoicePaymentsTotal() const;
    Decimal invoiceNonPaymentsTotal() const;
    Decimal invoiceTotalEarningsWithoutPayments() const;
    Decimal invoiceExpensesTotal() const;
    Decimal invoiceDeductionsTotal() const;
    Decimal invoiceNonBillablesTotal() const;
    Decimal invoiceMileage() const;
    Decimal invoiceDiscountAmount() const;
    Decimal invoiceTaxableAmount() const;
    Decimal invoiceTaxes1() const;
    Decimal invoiceTaxes2() const;
    Decimal invoiceTaxes1PlusTaxes2() const;
    Decimal invoiceAmountBeforeTaxesAndBeforeDeductions() const;
    Decimal invoiceAmountWithoutTaxesAfterDiscount() const;
    Decimal invoiceAmountAfterDeductions() const;
    Decimal invoiceSubTotalAndTaxes() const;
    Decimal invoiceSubTotalAndTaxesAmountAfterDiscount() const;
    Decimal invoiceTotalEarnings() const;
    Decimal invoiceRetainerBalance() const;
    // The quantities with their fractions.
    double invoiceTotalQuantity() const;
    // Seconds.
    double invoiceTotalTimeInterval() const;
    QString invoiceTotalTime() const;
    QString invoiceNonBillablesTime() const;
    QStringList invoiceEmployees() const;

    // --- Report totals ---
    Decimal reportAmountWithoutTaxes() const;
    Decimal reportFlatRateTotal() const;
    Decimal reportNonFlatRateTotal() const;
    Decimal reportPaymentsTotal() const;
    Decimal reportNonPaymentsTotal() const;
    Decimal reportTotalEarningsWithoutPayments() const;
    Decimal reportExpensesTotal() const;
    Decimal reportNonBillablesTotal() const;
    Decimal reportDiscountAmount() const;
    Decimal reportTaxableAmount() const;
    Decimal reportTaxes1() const;
    Decimal reportTaxes2() const;
    Decimal reportTaxes1PlusTaxes2() const;
    Decimal reportAmountWithoutTaxesAfterDiscount() const;
    Decimal reportSubTotalAndTaxes() const;
    Decimal reportTotalEarnings() const;
    Decimal reportRetainerBalance() const;
    double reportTotalQuantity() const;
    double reportTotalTimeInterval() const;
    QString reportTotalTime() const;
    QString reportNonBillablesTime() const;
    QStringList reportEmployees() const;
    QList<JobEventReportRow> reportRows() const;
    // The timer-log summaries of the report's events, one group a user ("name"), by name.
    QVariantList userLogReportDictionaries() const;
    // The same with each user's average rate, time text and cost.
    QVariantList formattedUserLogReportDictionaries() const;

    // --- Information dictionaries (new on every call) ---
    QVariantMap currentInvoiceInfo() const;
    QVariantMap currentReportInfo() const;
    // The report's information without its rows' dictionaries: the rows are put in `rows`.
    QVariantMap currentReportInfoApart(QList<JobEventReportRow> &rows) const;
    static QVariantList dictionariesOf(const QList<JobEventReportRow> &rows);

private:
    using Filter = std::function<bool(const JobEventGroup &)>;
    using EventList = QList<JobEventPtr>;

    // The lists an information dictionary is being built from, each taken at its first use:
    // the filter then runs once a list rather than once a total.
    struct TakenLists
    {
        std::optional<EventList> withoutChildren;
        std::optional<EventList> forInvoice;
        std::optional<EventList> forReport;
    };
    class Taking;
    // The list kept in `slot` while a dictionary is being built, else `take()` afresh.
    EventList taken(std::optional<EventList> TakenLists::*slot, const std::function<EventList()> &take) const;

    // The users' summaries, plain and formatted, of the events' report rows.
    static QVariantList userLogSummaries(const QList<JobEventReportRow> &rows);
    static QVariantList formattedUserLogSummaries(const QList<JobEventReportRow> &rows);

    QList<JobEventPtr> filtered(const QList<JobEventPtr> &events, const Filter &filter) const;
    QList<JobEventPtr> filteredByProject(const QList<JobEventPtr> &events) const;
    QList<JobEventPtr> nonBillables(bool report) const;
    // The discount rate (a fraction) when the project applies one.
    std::optional<Decimal> discountRate() const;
    Decimal taxableAmount(const QList<JobEventPtr> &events) const;
    Decimal firstTax(const QList<JobEventPtr> &events, bool rounded) const;
    Decimal secondTax(const QList<JobEventPtr> &events) const;
    // An event's earnings before the discount, less the project's discount.
    Decimal taxBase(const JobEventGroup &event) const;
    Decimal roundedForProject(const Decimal &amount) const;

    Project &m_project;
    mutable std::optional<TakenLists> m_taken;
};
