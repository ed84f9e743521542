/*
 * Holds the table that translates an operation name into the key under which its value is stored
 * in the invoice information. It is reached through a function, so it exists from the first use
 * on, even during static initialization, and all source files share one instance.
 */
#pragma once

#include <QHash>
#include <QString>

// What the project copy's record and its reporting (ProjectSpec.cpp,
// ProjectSpecReporting.cpp) both use.
namespace ProjectSpecShared {

// Operation name to the key of the invoice information it reads.
inline const QHash<QString, QString> &invoiceInfoKeys()
{
    // Built once by the lambda, then constant, so the returned reference stays valid and can be
    // read without copying.
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> table;
        // These operations read the key of the same name, so one text serves as both key and
        // value.
        for (const char *key : {"retainerJobEventsBalance",
                                "invoiceTotalQuantity",
                                "invoiceTotalTimeInterval",
                                "invoiceSubTotalAndTaxes",
                                "invoiceTaxableAmount",
                                "invoiceAmountAfterDeductions",
                                "invoiceAmountWithoutTaxes",
                                "invoiceTaxes1PlusTaxes2",
                                "invoiceTaxes2",
                                "invoiceTaxes1",
                                "invoiceTotalEarningsWithoutPayments",
                                "invoiceTotalEarnings",
                                "invoiceAmountWithoutTaxesAfterDiscount",
                                "invoiceDiscountAmount",
                                "invoiceNonPaymentsTotal",
                                "invoiceNonFlatRateTotal",
                                "invoiceFlatRateTotal",
                                "invoicePaymentsTotal",
                                "invoiceExpensesTotal",
                                "formattedUserLogReportDictionaries",
                                "jobEventReportDictionaries",
                                "employees"})
            table.insert(QString::fromLatin1(key), QString::fromLatin1(key));
        // Here the stored key is spelled differently, with a small b and no s:
        // "invoiceNonBillablesTotal" reads "invoiceNonbillableTotal". Lookups are case-sensitive,
        // so without these two entries ProjectSpec::invoiceValue would search for the operation's
        // own name.
        table.insert(QStringLiteral("invoiceNonBillablesTotal"), QStringLiteral("invoiceNonbillableTotal"));
        table.insert(QStringLiteral("invoiceNonBillablesTime"), QStringLiteral("invoiceNonbillableTime"));
        return table;
    }();
    return keys;
}

} // namespace ProjectSpecShared
