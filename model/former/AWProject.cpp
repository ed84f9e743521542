/*
 * Reads and writes a project of the former product's keyed archives, together with the job events
 * inside it. Decoding fills the plain fields first, then collects the events, checks the type of
 * each and stores copies; the version is looked at only after that. Numbers held as floats are
 * archived as doubles, and hours and minutes are cut to whole numbers on the way in. A project can
 * also be made from defaults, dated by the current clock.
 */
#include "model/former/AWProject.h"

#include "foundation/dates/Clock.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/former/FormerCalendarDate.h"
#include "model/former/FormerProductKeys.h"

#include <QTime>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace FK = FormerProductKeys;

const QString AWProject::ArchiveClassName = u"AWProject"_s;

namespace {

const QString ProjectNameKey = u"ProjectName"_s;
const QString ClientNameKey = u"ClientName"_s;
const QString ClientIDKey = u"ClientID"_s;
const QString StartDateKey = u"StartDate"_s;
const QString FormerDueDateKey = u"DueDate"_s;
const QString TotalTimeKey = u"TotalTime"_s;
const QString ProjectPathKey = u"ProjectPath"_s;
const QString QuoteKey = u"Quote"_s;
const QString LossKey = u"Loss"_s;
const QString AmountDueKey = u"AmountDue"_s;
const QString FormerBalanceKey = u"Balance"_s;
const QString PaymentReceivedKey = u"PaymentReceived"_s;
const QString CompleteKey = u"Complete"_s;
const QString TaxKey = u"Tax"_s;
const QString FormerInvoiceNumberKey = u"InvoiceNumber"_s;
// This key and the next contain spaces and the word Key as part of the archived text; encoder and
// decoder both depend on it.
const QString DiscountRateKey = u"Discount Rate Key"_s;
const QString DiscountedKey = u"Discounted Key"_s;
const QString SyncedKey = u"Synced"_s;
const QString JobEventsArrayKey = u"JobEventsArray"_s;
const QString FormerProjectSuffix = u".tovak"_s;

// Whole numbers of the float fields, kept within int.
int whole(double value)
{
    // NaN and the infinities have no whole value and become 0.
    if (!std::isfinite(value))
        return 0;
    // Truncates toward zero, 7.9 to 7 and -7.9 to -7, and clamps before the cast, because
    // converting a double outside the range of int is undefined.
    return int(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

AWProjectPtr AWProject::create()
{
    auto made = std::make_shared<AWProject>();
    made->m_versionNumber = CurrentVersion;
    made->m_projectName = u"Untitled Project"_s;
    made->m_clientName = u"Someone"_s;
    made->m_clientId = u" "_s;
    // Converts to local time before taking the date, so the day is the one on the user's calendar
    // even when UTC is already a day ahead or behind.
    const QDateTime today(Clock::current().now().toLocalTime().date(), QTime(0, 0));
    made->m_startDate = today;
    made->m_dueDate = today;
    made->m_totalTime = u"0:00"_s;
    made->m_notes = u"Project Notes"_s;
    made->m_projectURL = u""_s;
    return made;
}

// Archived projects contain job events, so this one call also registers their class and, through
// it, the date class.
void AWProject::registerArchiveClass()
{
    Archivable::registerClass<AWProject>(ArchiveClassName);
    AWJobEvent::registerArchiveClass();
}

// Strips the ending only when the name is asked for; the field and the archive keep it.
// "Site.tovak" gives "Site", while ".tovak" alone and "Site.TOVAK" stay as they are.
QString AWProject::projectName() const
{
    if (m_projectName.endsWith(FormerProjectSuffix) && m_projectName.size() > FormerProjectSuffix.size())
        return m_projectName.chopped(FormerProjectSuffix.size());
    return m_projectName;
}

// Adds the carry to the hours already held: with 1 hour set, 135 minutes make 3 hours and 15
// minutes. Minutes below 60, negative ones included, are stored as given and leave the hours
// alone.
void AWProject::setMinutes(int minutes)
{
    if (minutes >= 60) {
        m_hours += float(minutes / 60);
        minutes %= 60;
    }
    m_minutes = float(minutes);
}

void AWProject::setJobEventsArray(const QList<AWJobEventPtr> &events)
{
    m_jobEventsArray.clear();
    // Null entries are skipped, so the stored list can be shorter than the one passed in.
    for (const AWJobEventPtr &event : events) {
        if (event)
            m_jobEventsArray.append(event->copy());
    }
}

void AWProject::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeInt(m_versionNumber, FK::Version);
    coder.encodeString(m_projectName, ProjectNameKey);
    coder.encodeString(m_clientName, ClientNameKey);
    coder.encodeString(m_clientId, ClientIDKey);
    coder.encodeString(m_notes, FK::ProjectNotes);
    coder.encodeDate(m_startDate, StartDateKey);
    coder.encodeDate(m_dueDate, FormerDueDateKey);
    coder.encodeString(m_totalTime, TotalTimeKey);
    coder.encodeString(m_projectURL, ProjectPathKey);
    coder.encodeDouble(m_quote, QuoteKey);
    coder.encodeDouble(m_earnings, FK::Earnings);
    coder.encodeDouble(m_hours, FK::Hours);
    coder.encodeDouble(m_minutes, FK::Minutes);
    coder.encodeDouble(m_loss, LossKey);
    coder.encodeDouble(m_amountDue, AmountDueKey);
    coder.encodeDouble(m_balance, FormerBalanceKey);
    coder.encodeDouble(m_payReceived, PaymentReceivedKey);
    coder.encodeInt(m_complete, CompleteKey);
    coder.encodeInt(m_paid, FK::Paid);
    coder.encodeDouble(m_tax, TaxKey);
    coder.encodeDouble(m_invoiceNum, FormerInvoiceNumberKey);
    coder.encodeDouble(m_discountRate, DiscountRateKey);
    coder.encodeBool(m_discounted, DiscountedKey);
    coder.encodeBool(m_synced, SyncedKey);
    // An empty list writes no key at all. The copy into base pointers gives the coder the element
    // type it is handed here.
    if (!m_jobEventsArray.isEmpty()) {
        QList<ArchivablePtr> events(m_jobEventsArray.cbegin(), m_jobEventsArray.cend());
        coder.encodeObjectList(events, JobEventsArrayKey);
    }
}

bool AWProject::initWithCoder(KeyedUnarchiver &coder)
{
    m_versionNumber = int(coder.decodeInt(FK::Version));
    m_projectName = coder.decodeString(ProjectNameKey);
    m_clientName = coder.decodeString(ClientNameKey);
    m_clientId = coder.decodeString(ClientIDKey);
    m_notes = coder.decodeString(FK::ProjectNotes);
    m_startDate = FormerCalendarDate::decodeDate(coder, StartDateKey);
    m_dueDate = FormerCalendarDate::decodeDate(coder, FormerDueDateKey);
    m_totalTime = coder.decodeString(TotalTimeKey);
    m_projectURL = coder.decodeString(ProjectPathKey);
    m_quote = coder.decodeFloat(QuoteKey);
    m_earnings = coder.decodeFloat(FK::Earnings);
    // Minutes first, so a carry into the hours is overwritten by the stored hours.
    setMinutes(whole(coder.decodeDouble(FK::Minutes)));
    setHours(whole(coder.decodeDouble(FK::Hours)));
    m_loss = coder.decodeFloat(LossKey);
    m_amountDue = coder.decodeFloat(AmountDueKey);
    m_balance = coder.decodeFloat(FormerBalanceKey);
    m_payReceived = coder.decodeFloat(PaymentReceivedKey);
    m_complete = int(coder.decodeInt(CompleteKey));
    m_paid = int(coder.decodeInt(FK::Paid));
    m_tax = coder.decodeFloat(TaxKey);
    m_invoiceNum = coder.decodeFloat(FormerInvoiceNumberKey);
    m_discountRate = coder.decodeFloat(DiscountRateKey);
    m_discounted = coder.decodeBool(DiscountedKey);
    m_synced = coder.decodeBool(SyncedKey);
    QList<AWJobEventPtr> events;
    for (const ArchivablePtr &object : coder.decodeObjectList(JobEventsArrayKey)) {
        auto event = std::dynamic_pointer_cast<AWJobEvent>(object);
        // One object of another type, or a null one, fails the whole project. The events are
        // gathered in a local list, so the project's own list is not left half filled.
        if (!event) {
            coder.fail(u"former project holds something other than job events"_s);
            return false;
        }
        events.append(event);
    }
    setJobEventsArray(events);
    // Comes after the events are read, so a version 1 archive holding a wrong object still fails
    // instead of just being emptied.
    if (m_versionNumber == 1) {
        m_jobEventsArray.clear();
        m_versionNumber = 2;
    }
    return !coder.hasError();
}
