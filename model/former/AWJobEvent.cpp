/*
 * Reads and writes a job event of the former product's keyed archives and brings older events up
 * to date. Decoding fills the fields by their archive keys, then applies a single upgrade step
 * chosen by the version it read; that step may go back to the decoder for flags of its own.
 * Encoding writes whatever version number the event holds. The event can also be handed out as a
 * map of preset values, rebuilt from the current fields.
 */
#include "model/former/AWJobEvent.h"

#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/former/FormerCalendarDate.h"
#include "model/former/FormerProductKeys.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace FK = FormerProductKeys;

const QString AWJobEvent::ArchiveClassName = u"AWJobEvent"_s;
const QString AWJobEvent::PresetNameKey = u"Name"_s;
const QString AWJobEvent::PresetRateKey = u"Rate"_s;
const QString AWJobEvent::PresetTaxRateKey = u"TaxRate"_s;
const QString AWJobEvent::PresetTaxRate2Key = u"TaxRate2"_s;
const QString AWJobEvent::PresetJobEventTypeKey = u"JobEventType"_s;
const QString AWJobEvent::PresetTaxableKey = u"Taxable"_s;
const QString AWJobEvent::PresetNotesKey = u"Notes"_s;
const QString AWJobEvent::PresetStartDateKey = u"StartDate"_s;
const QString AWJobEvent::PresetEndDateKey = u"EndDate"_s;

namespace {

const QString JobEventNameKey = u"JobEventName"_s;
const QString FormerDateKey = u"Date"_s;
const QString EndDateKey = u"EndDate"_s;
const QString FormerNotesKey = u"Notes"_s;
const QString ContactKey = u"Contact"_s;
const QString RateKey = u"Rate"_s;
const QString TaxRateKey = u"TaxRate"_s;
const QString TaxRate2Key = u"TaxRate2"_s;
const QString TaxableKey = u"Taxable"_s;
// The encoder and the decoder share this exact spelling; with another one, the flag in archives
// already written would not be found.
const QString HideInInvoiceKey = u"hideInInoice"_s;
const QString HasStartTimeKey = u"HasStartTime"_s;
const QString JobEventTypeKey = u"JobEventType"_s;
// These three are read only by the step from version 4 and are not written again; the job event
// type stands in for them.
const QString FlatRateKey = u"FlatRate"_s;
const QString IsQuantityKey = u"IsQuantity"_s;
const QString TimedEventKey = u"TimedEvent"_s;

// Rebuilds the moment from its local date, hour and minute, so 14:37:52 becomes 14:37:00.
QDateTime toTheMinute(const QDateTime &moment)
{
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute()));
}

} // namespace

AWJobEventPtr AWJobEvent::create()
{
    auto made = std::make_shared<AWJobEvent>();
    made->m_versionNumber = CurrentVersion;
    made->m_eventName = QCoreApplication::translate("AWJobEvent", "Untitled");
    made->m_date = toTheMinute(Clock::current().now());
    made->m_endDate = made->m_date;
    made->m_rate = 50;
    made->m_notes = QString(u""_s);
    made->m_contact = QString(u""_s);
    return made;
}

void AWJobEvent::registerArchiveClass()
{
    Archivable::registerClass<AWJobEvent>(ArchiveClassName);
    FormerCalendarDate::registerArchiveClass();
}

void AWJobEvent::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeInt(m_versionNumber, FK::Version);
    coder.encodeString(m_eventName, JobEventNameKey);
    coder.encodeDate(m_date, FormerDateKey);
    coder.encodeDate(m_endDate, EndDateKey);
    coder.encodeString(m_notes, FormerNotesKey);
    coder.encodeString(m_contact, ContactKey);
    coder.encodeInt(m_minutes, FK::Minutes);
    coder.encodeInt(qint64(m_hours), FK::Hours);
    coder.encodeDouble(m_rate, RateKey);
    coder.encodeDouble(m_earnings, FK::Earnings);
    coder.encodeDouble(m_taxRate, TaxRateKey);
    coder.encodeDouble(m_taxRate2, TaxRate2Key);
    coder.encodeBool(m_taxable, TaxableKey);
    coder.encodeBool(m_hideInInvoice, HideInInvoiceKey);
    coder.encodeInt(m_paid, FK::Paid);
    coder.encodeBool(m_hasStartTime, HasStartTimeKey);
    coder.encodeInt(m_jobEventType, JobEventTypeKey);
}

bool AWJobEvent::initWithCoder(KeyedUnarchiver &coder)
{
    m_versionNumber = int(coder.decodeInt(FK::Version));
    m_eventName = coder.decodeString(JobEventNameKey);
    m_date = FormerCalendarDate::decodeDate(coder, FormerDateKey);
    m_endDate = FormerCalendarDate::decodeDate(coder, EndDateKey);
    m_notes = coder.decodeString(FormerNotesKey);
    m_contact = coder.decodeString(ContactKey);
    // Clamped while still 64 bits wide, since a stored 3000000000 would not fit the field; it
    // becomes 2147483647.
    m_minutes = qint32(std::clamp<qint64>(coder.decodeInt(FK::Minutes), INT32_MIN, INT32_MAX));
    m_hours = float(coder.decodeInt(FK::Hours));
    m_rate = coder.decodeFloat(RateKey);
    m_earnings = coder.decodeFloat(FK::Earnings);
    m_taxRate = coder.decodeFloat(TaxRateKey);
    m_taxRate2 = coder.decodeFloat(TaxRate2Key);
    m_taxable = coder.decodeBool(TaxableKey);
    m_hideInInvoice = coder.decodeBool(HideInInvoiceKey);
    m_paid = int(coder.decodeInt(FK::Paid));
    m_hasStartTime = coder.decodeBool(HasStartTimeKey);
    m_jobEventType = int(coder.decodeInt(JobEventTypeKey));
    m_timerRunning = false;
    // Runs last because the step overwrites fields decoded above; run earlier, its results would
    // be replaced by the stored values.
    upgradeFromVersion(coder);
    return !coder.hasError();
}

void AWJobEvent::upgradeFromVersion(KeyedUnarchiver &coder)
{
    // One step only, chosen by the version read: the steps do not chain.
    switch (m_versionNumber) {
    case 1:
        m_timedEvent = !m_flatRate;
        m_hideInInvoice = false;
        m_versionNumber = 2;
        break;
    // Builds the end from the start and the stored duration. A start of 22:30 with 3 hours and 45
    // minutes gives hour 25 and minute 75, which lands on 02:15 the next day. Without a valid
    // start the count begins at midnight on 1 January 2001, and a negative sum counts as 0.
    case 2: {
        const QDateTime start = m_date.isValid() ? m_date.toLocalTime() : QDateTime(QDate(2001, 1, 1), QTime(0, 0));
        const qint64 hour = std::max<qint64>(0, qint64(float(start.time().hour()) + m_hours));
        const qint64 minute = std::max<qint64>(0, qint64(start.time().minute()) + m_minutes);
        // An hour past 23 or a minute past 59 rolls into the next hour and day.
        m_endDate = QDateTime(start.date(), QTime(0, 0)).addSecs(hour * 3600 + minute * 60);
        m_hasStartTime = true;
        m_versionNumber = 3;
        break;
    }
    case 3:
        m_paid = 0;
        m_versionNumber = 4;
        break;
    case 4:
        m_flatRate = coder.decodeBool(FlatRateKey);
        m_isQuantity = coder.decodeBool(IsQuantityKey);
        m_timedEvent = coder.decodeBool(TimedEventKey);
        // The first flag set decides, so an event marked both flat rate and quantity gets type 1.
        // With none set, the type decoded from the archive stays.
        if (m_timedEvent)
            m_jobEventType = 0;
        else if (m_flatRate)
            m_jobEventType = 1;
        else if (m_isQuantity)
            m_jobEventType = 2;
        m_versionNumber = 5;
        break;
    default:
        break;
    }
}

AWJobEventPtr AWJobEvent::copy() const
{
    return std::make_shared<AWJobEvent>(*this);
}

// Stores the zero as well as returning it, so a later encoding writes 0 hours too. The flag comes
// from the step from version 4; setJobEventType does not touch it.
float AWJobEvent::hours()
{
    if (m_flatRate)
        m_hours = 0;
    return m_hours;
}

// Goes by the job event type and stores the zero, so the earlier minutes do not come back when the
// type changes again.
int AWJobEvent::minutes()
{
    if (m_jobEventType == 1)
        m_minutes = 0;
    return m_minutes;
}

// Clears the map first, so entries of an earlier call do not linger; null texts and invalid dates
// get no entry.
QVariantMap AWJobEvent::dictionary()
{
    m_dict.clear();
    if (!m_eventName.isNull())
        m_dict.insert(PresetNameKey, m_eventName);
    // The rate is written in the default locale, so 1234.5 reads 1,234.50 in US English, while the
    // tax rates below do not depend on the locale.
    m_dict.insert(PresetRateKey, m_jobEventType == 1 ? u"NA"_s : QLocale().toString(double(m_rate), 'f', 2));
    m_dict.insert(PresetTaxRateKey, QString::number(double(m_taxRate)));
    m_dict.insert(PresetTaxRate2Key, QString::number(double(m_taxRate2)));
    m_dict.insert(PresetJobEventTypeKey, qint64(m_jobEventType));
    m_dict.insert(PresetTaxableKey, m_taxable ? u"YES"_s : u"NO"_s);
    if (!m_notes.isNull())
        m_dict.insert(PresetNotesKey, m_notes);
    if (m_date.isValid())
        m_dict.insert(PresetStartDateKey, m_date);
    if (m_endDate.isValid())
        m_dict.insert(PresetEndDateKey, m_endDate);
    return m_dict;
}
