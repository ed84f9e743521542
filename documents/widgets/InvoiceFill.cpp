/*
 * Turns projects of one client and a template into a filled document held in memory. fill() drives
 * the rest: it loads the template into a layout engine, asks the data service for fresh projects,
 * makes an invoice copy of the client from them, gathers the tag values in one map and has the
 * engine replace its tags. That map is also what is handed back as FilledInvoice::info, so what is
 * read from it later matches what went into the text. A step that fails ends the fill with a
 * reason and no document.
 */
#include "documents/widgets/InvoiceFill.h"

#include "documents/layout/JUVDataLayout.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/AccountActivity.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Free functions have no tr() of their own, so the texts are looked up under the fixed context
// "InvoiceFill".
QString trInvoice(const char *text)
{
    return QCoreApplication::translate("InvoiceFill", text);
}

// Adds up one named amount over the projects, in Decimal so that the adding itself brings in no
// binary rounding. A project without a valid value under that name counts as zero, and an empty
// list gives 0.
Decimal projectsSum(const QList<std::shared_ptr<ProjectSpec>> &projects, const QString &operation)
{
    Decimal sum = Decimal::fromInt(0);
    for (const auto &project : projects) {
        const QVariant value = project->invoiceValue(operation);
        if (value.isValid())
            sum = sum + makeDecimalFromNumber(value);
    }
    return sum;
}

} // namespace

namespace InvoiceFill {

std::unique_ptr<JUVDataLayout> dataLayoutFromTemplate(const JUVTemplate &jobTemplate, QString *error)
{
    auto layout = std::make_unique<JUVDataLayout>();
    // The reason is copied out of the engine before returning, because the engine that holds it is
    // destroyed with this scope.
    if (!layout->loadTemplate(jobTemplate)) {
        if (error)
            *error = layout->errorString();
        return nullptr;
    }
    // Has to come before replaceTags(), which is to find the tags in their decoded form.
    if (layout->isHtml())
        layout->convertEncodedCharactersForTags();
    return layout;
}

int daysUntilDue()
{
    const QString key = u"daysUntilInvoiceIsDue"_s;
    const Defaults &defaults = Defaults::standard();
    if (!defaults.hasStoredValue(key))
        return DefaultDaysUntilDue;
    bool number = false;
    const qint64 days = defaults.objectForKey(key).toLongLong(&number);
    // The value is read as 64 bits and narrowed only once it is within range, so a huge number
    // cannot wrap round to a plausible int. 0 and 3650 are kept; -1, 3651 or text that is no
    // number give 14.
    return number && days >= 0 && days <= MaximumDaysUntilDue ? int(days) : DefaultDaysUntilDue;
}

QString nextInvoiceNumber()
{
    // The service's answer counts only when it reads as a whole number; otherwise the stored
    // default is used. That one is returned as it stands, without a check that it is a number.
    if (const std::optional<QVariant> next = NetClientController::sharedInstance().gateway().nextInvoiceNumber()) {
        bool number = false;
        const qint64 value = next->toLongLong(&number);
        if (number)
            return QString::number(value);
    }
    const QString stored = Defaults::standard().stringForKey(u"invoiceNumber"_s);
    return stored.isEmpty() ? u"100"_s : stored;
}

QVariantMap invoiceInfoForClient(const ClientSpec &client, const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    const QString clientIdentifier = client.uniqueIdentifier();
    // The name in the client list wins over the one in the copy passed in, which serves when the
    // list does not know the client.
    const auto registered = ClientListController::clientSpecForId(clientIdentifier);
    const QString clientName = registered ? registered->clientName() : client.clientName();

    // The clock is read once, so today's date and the due date lie exactly `days` apart even when
    // the call runs across midnight: 14 days from 3 March is 17 March.
    const QDateTime now = Clock::current().now();
    const int days = daysUntilDue();
    const QDateTime due = now.addDays(days);
    // A client without a balance counts as owing nothing.
    const Decimal balance = client.balance().value_or(Decimal::fromInt(0));
    const Decimal projectsTotal = projectsSum(projects, u"invoiceTotalEarnings"_s);

    QStringList projectIds;
    QStringList jobEventIds;
    for (const auto &project : projects) {
        projectIds.append(project->uniqueIdentifier());
        for (const auto &jobEvent : project->jobEvents())
            jobEventIds.append(jobEvent->uniqueIdentifier());
    }

    // The keys are read back by name in fill() and in the preview, so a renamed key has to change
    // there too. "invoiceAmount" takes in what the client already owes: a balance of 50 and
    // projects of 200 give 250, while "projectsTotal" stays 200.
    QVariantMap info{
        {u"clientIdentifier"_s, clientIdentifier},
        {u"clientName"_s, clientName},
        {u"invoiceNumber"_s, nextInvoiceNumber()},
        {u"invoiceDueDate"_s, due},
        {u"daysUntilDue"_s, days},
        {u"invoiceLongDueDate"_s, CalendarDate::localizedLongFormatString(due)},
        {u"invoiceShortDueDate"_s, CalendarDate::localizedShortFormatString(due)},
        {u"todaysDateShort"_s, CalendarDate::localizedShortFormatString(now)},
        {u"todaysDateLong"_s, CalendarDate::localizedLongFormatString(now)},
        {u"balance"_s, decimalValue(balance)},
        {u"projectsTotal"_s, decimalValue(projectsTotal)},
        {u"invoiceAmount"_s, decimalValue(balance + projectsTotal)},
        {u"subtotal"_s, decimalValue(projectsSum(projects, u"invoiceAmountAfterDeductions"_s))},
        {u"totalDiscount"_s, decimalValue(projectsSum(projects, u"invoiceDiscountAmount"_s))},
        {u"taxes1"_s, decimalValue(projectsSum(projects, u"invoiceTaxes1"_s))},
        {u"taxes2"_s, decimalValue(projectsSum(projects, u"invoiceTaxes2"_s))},
        {u"projectIds"_s, projectIds},
        {u"jobEventIds"_s, jobEventIds},
    };
    // The map shares ownership of the client, which works only for a client already held by a
    // shared_ptr. For any other one weak_from_this() is empty and the key is left out.
    if (const auto shared = std::const_pointer_cast<ClientSpec>(client.weak_from_this().lock()))
        info.insert(u"clientSpec"_s, QVariant::fromValue(shared));
    return info;
}

std::optional<FilledInvoice> fill(const QList<std::shared_ptr<ProjectSpec>> &projects, const ClientSpec &client,
                                  const std::shared_ptr<JUVTemplate> &jobTemplate, const std::optional<JobEventFilter> &filter, bool estimate, QString *error)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (!jobTemplate)
        return failed(trInvoice("There is no template for this document."));
    FilledInvoice filled;
    filled.jobTemplate = jobTemplate;
    QString reason;
    filled.layout = dataLayoutFromTemplate(*jobTemplate, &reason);
    if (!filled.layout)
        return failed(reason);
    // No answer and an empty list both end the fill, which is what allows last() to be called on
    // the projects further down.
    const auto fresh = NetClientController::sharedInstance().gateway().projectSpecsForInvoiceFromProjects(projects, filter);
    if (!fresh || fresh->isEmpty())
        return failed(trInvoice("The data service sent none of the projects to invoice."));
    filled.projects = *fresh;
    // Only the client is given to the engine below, so its copy has to be built from the fresh
    // projects and not from those passed in.
    filled.client = ClientSpec::clientSpecForInvoiceFromClientSpec(client, filled.projects);
    if (!filled.client)
        return failed(trInvoice("The data service sent no copy of the client to invoice."));

    QVariantMap info = invoiceInfoForClient(*filled.client, filled.projects);
    info.insert(u"isEstimate"_s, estimate);
    const QString clientName = info.value(u"clientName"_s).toString();
    if (estimate) {
        info.insert(u"headingInfo"_s,
                    trInvoice("Preview your estimate and then use the Delivery Options below to get it to your client.  Click \"Done\" to save this "
                              "estimate in the Juvo database."));
        info.insert(u"title"_s, trInvoice("%1 preview for %2").arg(trInvoice("Estimate"), clientName));
        // An estimate asks for its projects alone, so the client's balance is taken out of the
        // amount again: 200 and not 250 with a balance of 50.
        info.insert(u"invoiceAmount"_s, info.value(u"projectsTotal"_s));
    } else {
        info.insert(u"headingInfo"_s,
                    trInvoice("Preview your invoice and then use the Delivery Options below to get it to your client.  Click \"Done\" to save this "
                              "invoice in the Juvo database."));
        info.insert(u"title"_s, trInvoice("%1 preview for %2").arg(trInvoice("Invoice"), clientName));
    }
    // With projects on different calendars the last one decides. Without a calendar the key is
    // missing, and the preview then selects none.
    if (const auto calendar = filled.projects.last()->calendar())
        info.insert(u"selectedCalendar"_s, calendar->calendarIdentifier());

    // The client and the information have to be in the engine before the tags are replaced from
    // them.
    filled.layout->setClients({filled.client});
    filled.layout->setOtherInfo(info);
    if (!filled.layout->replaceTags())
        return failed(filled.layout->errorString());
    filled.info = info;
    return filled;
}

} // namespace InvoiceFill
