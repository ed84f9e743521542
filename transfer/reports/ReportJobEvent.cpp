/*
 * Fills report rows from dictionaries and answers the values a template asks for. The ForInvoice
 * getters share one rule: an expanded row answers null, and any other row passes on its plain
 * value.
 */
#include "transfer/reports/ReportJobEvent.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/objects/DataManager.h"

using namespace Qt::StringLiterals;

std::shared_ptr<ReportJobEvent> ReportJobEvent::reportJobEventWithDictionary(const QVariantMap &dictionary)
{
    // The guard must come before the row is made and lasts until the function returns, so it also
    // covers the loading.
    const DataManager::ClosedToAdditions closed;
    auto row = std::make_shared<ReportJobEvent>();
    row->loadWithDictionary(dictionary);
    return row;
}

void ReportJobEvent::setProjectSpec(const std::shared_ptr<ProjectSpec> &projectSpec)
{
    // Held weakly, so a row does not keep the project copy alive and projectSpec() answers null
    // once it is gone.
    m_projectSpec = projectSpec;
    for (const JobEventPtr &child : std::as_const(m_children)) {
        // Child rows pass it on to their own children in turn; children of another class are
        // skipped.
        if (auto *row = dynamic_cast<ReportJobEvent *>(child.get()))
            row->setProjectSpec(projectSpec);
    }
}

QString ReportJobEvent::jobEventStartDateAsString() const
{
    return CalendarDate::localizedShortFormatString(m_jobEventStartDate);
}

QVariant ReportJobEvent::jobEventStartDateAsStringForInvoice() const
{
    return m_expanded ? QVariant() : valueForKey(u"jobEventStartDateAsString"_s);
}

QVariant ReportJobEvent::jobEventTimeForInvoice() const
{
    return m_expanded ? QVariant() : valueForKey(u"jobEventTime"_s);
}

QVariant ReportJobEvent::jobEventRateForInvoice() const
{
    return m_expanded ? QVariant() : QVariant(jobEventRate());
}

QVariant ReportJobEvent::jobEventEarningsForInvoice() const
{
    return m_expanded ? QVariant() : QVariant(jobEventEarningsWithoutDiscountApplied());
}

QString ReportJobEvent::jobEventTime() const
{
    // The type decides here, so a flat or payment row shows no time even if it was given one.
    if (m_jobEventType == FlatRateType || m_jobEventType == PaymentType) {
        m_jobEventTime = u""_s;
        return m_jobEventTime;
    }
    return TimedJobEvent::jobEventTime();
}

Decimal ReportJobEvent::jobEventQuantity() const
{
    return makeDecimalFromNumber(QVariant(m_quantity));
}
