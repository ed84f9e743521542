/*
 * Builds invoices, statements, reminders and payments with fixed dates and one shared client
 * identifier, and turns a billing pane's rows back into a string. A test makes activities with the
 * builders, passes them through pushed() to get the type a push carries, and compares shown() with
 * the expected names.
 */
#pragma once

#include "foundation/numbers/Decimal.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"
#include "panes/billing/BillingWindowController.h"

#include <QDateTime>
#include <QStringList>

// Account activities as the service pushes them: copies of the model's documents and
// payments, each named by its notes so that a test can list what a pane shows.
namespace BillingTest {

// Dates here are offsets from this instant, and BillingServiceTest fixes its clock to it, so
// day(-10) is 5 March 2009 whenever the test runs.
inline const QDateTime kNow(QDate(2009, 3, 15), QTime(12, 0));

inline QDateTime day(int offset)
{
    return kNow.addDays(offset);
}

// T may be any type with these setters, such as InvoiceReminder below. Without `due` the due date
// is set to an invalid QDateTime.
template<typename T = ArchivedInvoice>
std::shared_ptr<T> document(const QString &name, const QString &amount, int status = AccountActivity::Open, const QDateTime &date = day(-10),
                            const QDateTime &due = {})
{
    auto made = std::make_shared<T>();
    made->setNotes(name);
    made->setInvoiceAmount(Decimal::fromString(amount).toDouble());
    made->setStatus(status);
    made->setDate(date);
    made->setDueDate(due);
    made->setClientIdentifier(QStringLiteral("client-1"));
    return made;
}

inline std::shared_ptr<JUVPayment> payment(const QString &name, const QString &amount, const QDateTime &date = day(-5))
{
    auto made = std::make_shared<JUVPayment>();
    made->setNotes(name);
    made->setAmount(Decimal::fromString(amount));
    made->setDateReceived(date);
    made->setClientIdentifier(QStringLiteral("client-1"));
    return made;
}

inline std::shared_ptr<InvoiceReminder> reminder(const QString &name, const ArchivedInvoicePtr &of)
{
    auto made = document<InvoiceReminder>(name, QStringLiteral("0"));
    // The link is by identifier, not by pointer, so `of` must not be null but need not outlive the
    // reminder.
    made->setAttachedActivityID(of->uniqueIdentifier());
    return made;
}

inline QList<ArchivablePtr> pushed(const QList<AccountActivityPtr> &activities)
{
    QList<ArchivablePtr> objects;
    for (const AccountActivityPtr &activity : activities)
        objects.append(std::dynamic_pointer_cast<Archivable>(activity));
    // The cast shares the same objects and keeps their order; an activity that is not Archivable
    // would become a null entry.
    return objects;
}

// The names of the rows in table order.
inline QString shown(const BillingWindowController &pane)
{
    QStringList names;
    for (const AccountActivityPtr &activity : pane.arrangedActivities())
        names.append(activity->notes());
    return names.join(u',');
}

} // namespace BillingTest
