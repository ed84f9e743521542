/*
 * Builds the export as one string: the header, a tab-separated line for each invoice, and the
 * closing line. IIFText picks the invoices and passes each value through field, which keeps a
 * value from breaking the line or column it stands in.
 */
#include "panes/billing/BillingExports.h"

#include "model/accounts/ArchivedInvoice.h"

using namespace Qt::StringLiterals;

// The eight names after "!TRNS" set the order of the values in IIFText's fields array.
const QString BillingExports::Header = u"!TRNS\tTRNSTYPE\tDATE\tACCNT\tNAME\tAMOUNT\tMEMO\tDUEDATE\tPAID\n!ENDTRNS\n"_s;
const QString BillingExports::Closing = u"ENDTRNS"_s;
const QString BillingExports::Missing = u"missing"_s;

bool BillingExports::isExported(const AccountActivity &activity)
{
    return activity.activityType() == AccountActivity::ActivityTypeInvoice;
}

QString BillingExports::field(const QString &value)
{
    QString clean = value;
    for (QChar &c : clean) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            c = u' ';
    }
    // "a\tb" becomes "a b", while "\t\n" is blank after the replacement and becomes "missing". A
    // value with text keeps its outer blanks.
    return clean.trimmed().isEmpty() ? Missing : clean;
}

QString BillingExports::IIFText(const QList<AccountActivityPtr> &activities)
{
    QString text = Header;
    for (const AccountActivityPtr &activity : activities) {
        // The cast gives null for an empty pointer as well as for other kinds of activity, so both
        // are skipped.
        const auto *invoice = dynamic_cast<const ArchivedInvoice *>(activity.get());
        if (!invoice || !isExported(*invoice))
            continue;
        const QString fields[] = {invoice->IIFTrnsType(), invoice->IIFDate(), invoice->IIFAccount(), invoice->IIFClientName(),
                                  invoice->IIFAmount(),   invoice->notes(),   invoice->IIFDueDate(), invoice->IIFPaid()};
        text += u"TRNS\t"_s;
        for (const QString &value : fields) {
            text += field(value);
            // A tab follows the last value too, so each line ends in a tab and a line feed.
            text += u'\t';
        }
        text += u'\n';
    }
    return text + Closing;
}
