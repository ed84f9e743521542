/*
 * Builds the data that document tests are filled with, starting from plain arguments. Event makers
 * produce stored model events, project() puts them in a stored Project and copies it with its
 * events into a spec, and client() does the same for a Client and its project copies. Named
 * fixtures on top of these answer whole client lists or report rows, the rows being read from the
 * dictionary of an event's copy. The dates are fixed days of 2009, so text made from them does not
 * follow the day of the run. An unknown fixture name ends the program.
 */
#pragma once

#include "foundation/numbers/Decimal.h"
#include "model/accounts/AccountActivity.h"
#include "model/clients/Client.h"
#include "model/jobevents/FlatRateJobEvent.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/QuantityJobEvent.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/Project.h"
#include "tests/model/ModelTestSupport.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/reports/ReportJobEvent.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// Clients, projects and job events that documents are filled with, made through the
// stored model as the data service makes them.
namespace DocumentFixtures {

using namespace Qt::StringLiterals;

// The length is set directly and is not worked out here from the user log, which stays empty
// without users. With users, hours may be 14 at most: the stop falls at 9 plus the hours, and
// QTime is invalid from 24 on.
inline JobEventPtr timed(const QString &name, uint hours, double rate, const QStringList &users = {})
{
    auto event = std::make_shared<TimedJobEvent>();
    event->setJobEventName(name);
    event->setJobEventStartDate(QDateTime(QDate(2009, 2, 2), QTime(9, 0)));
    event->setHours(hours);
    event->setMinutes(0);
    event->setJobEventRate(rate);
    QList<UserLogPtr> log;
    // Each user runs the timer for the event's hours.
    for (const QString &user : users) {
        // Start and stop are appended user by user, so 3 hours of John and Mary give John 9:00,
        // John 12:00, Mary 9:00, Mary 12:00. Each user logs the full time; the hours are not
        // shared out. The unsigned 9u keeps both pairs one type, as the braced list needs.
        for (const auto &[action, hour] : {std::pair{UserLog::TimerStarted, 9u}, std::pair{UserLog::TimerStopped, 9u + hours}}) {
            auto entry = std::make_shared<UserLog>();
            entry->setUser(user);
            entry->setTimerAction(action);
            entry->setUserLogDate(QDateTime(QDate(2009, 2, 2), QTime(int(hour), 0)));
            log.append(entry);
        }
    }
    event->setUserLog(log);
    return event;
}

// An event of an amount, on its own day of February 2009 at nine.
template<typename Event>
JobEventPtr amountEvent(const QString &name, double amount, int day)
{
    auto event = std::make_shared<Event>();
    event->setJobEventName(name);
    // The day has to lie within 1 to 28, as February 2009 has no 29th and QDate would be invalid.
    event->setJobEventStartDate(QDateTime(QDate(2009, 2, day), QTime(9, 0)));
    event->setJobEventEarnings(amount);
    return event;
}

// Day 3 lies between the timed events of the 2nd and the payments of the 4th, so the kinds have
// distinct start dates in a known order.
inline JobEventPtr flatRate(const QString &name, double amount)
{
    return amountEvent<FlatRateJobEvent>(name, amount, 3);
}

// The sign is left to the caller: fixtures pass money received as a negative amount, such as -80
// for a deposit.
inline JobEventPtr payment(const QString &name, double amount)
{
    return amountEvent<PaymentJobEvent>(name, amount, 4);
}

inline JobEventPtr expense(const QString &name, double amount)
{
    JobEventPtr event = flatRate(name, amount);
    event->setIsExpense(true);
    return event;
}

// The rate of 20 is not zero, so an hour billed by mistake would add 20 to a total instead of
// passing unnoticed.
inline JobEventPtr nonBillable(const QString &name, uint hours)
{
    JobEventPtr event = timed(name, hours, 20);
    event->setNonBillable(true);
    return event;
}

// An invoice copy, or a report copy, which also carries the employee summaries.
inline ProjectSpecPtr project(const QString &name, const QString &number, const QList<JobEventPtr> &events, bool forReport = false, float discountRate = 0)
{
    Project stored;
    stored.setProjectName(name);
    stored.setProjectNumber(number);
    // The events must be in the project before the discount is set, so that they are there to
    // receive it, and they are copied further down, once they carry it.
    stored.addJobEvents(events);
    // The stored project hands its discount to its events.
    if (discountRate != 0) {
        // The rate is a percentage: 20 takes $24.00 off a subtotal of $120.00. It is set together
        // with the discounted flag, and a rate of 0 leaves both untouched.
        stored.setProjectDiscountRate(discountRate);
        stored.setProjectDiscounted(1);
    }
    const ProjectSpecPtr copy = forReport ? ProjectSpec::initWithProjectForReport(stored) : ProjectSpec::initWithProjectForInvoice(stored);
    // Inserting at the current size appends, so the copy lists the events in the order of the
    // argument.
    for (const JobEventPtr &event : events)
        copy->insertInJobEvents(jobEventSpec(*event), copy->jobEvents().size());
    return copy;
}

inline ClientSpecPtr client(const QString &first, const QString &last, const QString &company, const QList<ProjectSpecPtr> &projects)
{
    auto stored = std::make_shared<Client>();
    stored->setFirstName(first);
    stored->setLastName(last);
    stored->setClientCompany(company);
    const ClientSpecPtr copy = clientSpec(*stored);
    for (const ProjectSpecPtr &project : projects)
        copy->insertInProjectSpecs(project, copy->projectSpecs().size());
    return copy;
}

// Every type other than "Payment" becomes an invoice activity, and every status other than
// Canceled is named Open. The balance is taken as given, not summed, so the caller keeps it
// running. The number 104 alone marks an activity as overdue.
inline QVariantMap activity(const QString &type, const QString &number, const QString &amount, const QString &balance, int status = AccountActivity::Open)
{
    return {
        {u"typeName"_s, type},
        {u"activityType"_s, type == u"Payment"_s ? AccountActivity::ActivityTypePayment : AccountActivity::ActivityTypeInvoice},
        {u"shortDateString"_s, u"2/1/09"_s},
        {u"invoiceNumber"_s, number},
        {u"amount"_s, QVariant::fromValue(Decimal::fromString(amount))},
        {u"balance"_s, QVariant::fromValue(Decimal::fromString(balance))},
        {u"statusName"_s, status == AccountActivity::Canceled ? u"Canceled"_s : u"Open"_s},
        {u"status"_s, status},
        {u"overdue"_s, number == u"104"_s},
    };
}

// A report row read from the copy of the event, as the report builder makes it, given the
// earnings before discount.
inline std::shared_ptr<ReportJobEvent> reportRow(const JobEventGroup &event, double earningsBeforeDiscount)
{
    const std::shared_ptr<ReportJobEvent> row = ReportJobEvent::reportJobEventWithDictionary(jobEventSpec(event)->dictionary());
    // Set after the dictionary has been read, so the row ends with the figure given here.
    row->setJobEventEarningsWithoutDiscountApplied(earningsBeforeDiscount);
    return row;
}

// The report rows of a named fixture.
inline QList<std::shared_ptr<ReportJobEvent>> reportRows(const QString &fixture)
{
    if (fixture == u"kinds"_s) {
        // An hour and a half at 50 would be 75, yet the row below is given 123.456: a document
        // that works the earnings out again shows a different figure from one that uses the row's.
        const JobEventPtr design = timed(u"Design"_s, 1, 50);
        design->setMinutes(30);
        auto units = std::make_shared<QuantityJobEvent>();
        units->setJobEventName(u"Units"_s);
        units->setQuantity(2.5f);
        units->setJobEventRate(4);
        // The earnings as the copy computed them, kept by the row whatever its rate and time.
        return {reportRow(*design, 123.456), reportRow(*flatRate(u"Setup fee"_s, 100), 100), reportRow(*units, 10)};
    }
    // The earnings match hours times rate, 2 x 50 and 3 x 60. Mary is in both logs and John in
    // one, so figures per employee have to be gathered across rows.
    if (fixture == u"employees"_s)
        return {reportRow(*timed(u"Design"_s, 2, 50, {u"Mary"_s}), 100), reportRow(*timed(u"Build"_s, 3, 60, {u"John"_s, u"Mary"_s}), 180)};
    if (fixture == u"expandedGroup"_s) {
        // Group and child both carry 40, so adding up the two rows would give 80 instead of 40.
        auto group = std::make_shared<JobEventGroup>();
        group->setJobEventName(u"Sprint"_s);
        group->setJobEventNotes(u"two parts"_s);
        group->insertInChildren(timed(u"A"_s, 1, 40), 0);
        // Expanded in the report's outline: its child's row carries the figures.
        const std::shared_ptr<ReportJobEvent> groupRow = reportRow(*group, 40);
        groupRow->setExpanded(true);
        return {groupRow, reportRow(*timed(u"A"_s, 1, 40), 40)};
    }
    // Names that look like a block marker and like tags, and one with the private-use characters
    // that a fill holds brackets as.
    if (fixture == u"hostile"_s) {
        return {reportRow(*timed(u"<$END JOB EVENT LINE>"_s, 1, 10), 10), reportRow(*timed(u"[NAME] <FEE>"_s, 1, 10), 10),
                reportRow(*timed(u"\uF8F0b\uF8F1\uF8F2FEE\uF8F3"_s, 1, 10), 10)};
    }
    // qFatal does not return, so no value follows, and a mistyped name cannot pass as an empty
    // list.
    qFatal("no report rows named %s", qPrintable(fixture));
}

// The info dictionary of an invoice, with its dates as text.
inline QVariantMap invoiceInfo()
{
    // The figures agree with each other: 1250 less 12.5 is 1237.5, and 14 days after March 1 is
    // March 15. The second tax is present as a key with a null value.
    return {
        {u"invoiceNumber"_s, u"1001"_s},
        {u"todaysDateLong"_s, u"March 1, 2009"_s},
        {u"todaysDateShort"_s, u"3/1/09"_s},
        {u"invoiceLongDueDate"_s, u"March 15, 2009"_s},
        {u"invoiceShortDueDate"_s, u"3/15/09"_s},
        {u"daysUntilDue"_s, 14},
        {u"subtotal"_s, QVariant::fromValue(Decimal::fromString(u"1250"))},
        {u"taxes1"_s, QVariant::fromValue(Decimal::fromString(u"-12.5"))},
        {u"taxes2"_s, QVariant()},
        {u"invoiceAmount"_s, QVariant::fromValue(Decimal::fromString(u"1237.5"))},
    };
}

// The clients of a named fixture of the golden folders.
inline QList<ClientSpecPtr> clients(const QString &fixture)
{
    // The names kinds, employees and hostile also exist in reportRows(), but with other events, so
    // the two sets are not interchangeable.
    if (fixture == u"none"_s)
        return {};
    if (fixture == u"noProjects"_s)
        return {client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s, {})};
    if (fixture == u"threeEvents"_s) {
        return {client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s,
                       {project(u"Website"_s, u"P-1"_s, {timed(u"Design"_s, 2, 50), timed(u"Build"_s, 3, 60), timed(u"Test"_s, 1, 40)})})};
    }
    // The second project has no events, which leaves its job event block with nothing to repeat.
    if (fixture == u"twoProjects"_s) {
        return {client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s,
                       {project(u"Website"_s, u"P-1"_s, {timed(u"Design"_s, 2, 50)}), project(u"Empty"_s, u"P-2"_s, {})})};
    }
    if (fixture == u"twoClients"_s) {
        return {client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s, {project(u"Website"_s, u"P-1"_s, {timed(u"Design"_s, 2, 50)})}),
                client(u"Charles"_s, u"Babbage"_s, QString(), {project(u"Engine"_s, u"P-9"_s, {timed(u"Gears"_s, 1, 100)})})};
    }
    if (fixture == u"kinds"_s) {
        return {client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s,
                       {project(u"Website"_s, u"P-1"_s,
                                {timed(u"Design"_s, 2, 50), flatRate(u"Setup fee"_s, 100), payment(u"Deposit"_s, -80), expense(u"Hosting"_s, 30),
                                 nonBillable(u"Meeting"_s, 1)})})};
    }
    // The last argument asks for the report copy, the one that carries the employee summaries.
    if (fixture == u"employees"_s) {
        return {client(
            u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s,
            {project(u"Website"_s, u"P-1"_s,
                     {timed(u"Design"_s, 2, 50, {u"Mary"_s}), timed(u"Build"_s, 3, 60, {u"John"_s, u"Mary"_s}), timed(u"Test"_s, 1, 40, {u"Zoe"_s})}, true)})};
    }
    // Markers sit in client, project and event values alike, in angle and square brackets, beside
    // plain HTML characters and an entity already written out. The second project shows whether
    // the blocks still repeat after the first.
    if (fixture == u"hostile"_s) {
        return {
            client(u"[CLIENT COMPANY]"_s, u"<$END CLIENT LINE>"_s, u"a < b & c"_s,
                   {project(u"<$BEGIN JOB EVENT LINE>"_s, u"[$END PROJECT LINE]"_s, {timed(u"<$END PROJECT LINE>"_s, 1, 10), timed(u"[NAME] &amp;"_s, 1, 10)}),
                    project(u"Second"_s, u"<PROJECT NAME>"_s, {timed(u"Plain"_s, 1, 10)})})};
    }
    // Values holding the characters a fill holds brackets as.
    if (fixture == u"standIns"_s) {
        return {client(u"\uF8F0b\uF8F1Ada"_s, u"\uF8F2CLIENT COMPANY\uF8F3"_s, u"\uF8F0/h1\uF8F1\uF8F0script\uF8F1"_s,
                       {project(u"\uF8F0$END PROJECT LINE\uF8F1"_s, u"P-1"_s, {timed(u"\uF8F0i\uF8F1Design"_s, 1, 10)})})};
    }
    if (fixture == u"statement"_s) {
        const ClientSpecPtr copy = client(u"Ada"_s, u"Lovelace"_s, u"Engines Ltd"_s, {});
        // The balances run on from row to row: 100, then 100 - 40 = 60, then 60 + 25 = 85.
        copy->setStatementActivities({activity(u"Invoice"_s, u"104"_s, u"100"_s, u"100"_s), activity(u"Payment"_s, u"7"_s, u"-40"_s, u"60"_s),
                                      activity(u"Invoice"_s, u"105"_s, u"25"_s, u"85"_s)});
        return {copy};
    }
    qFatal("no fixture named %s", qPrintable(fixture));
}

} // namespace DocumentFixtures
