#pragma once

#include "model/accounts/AccountActivity.h"

#include <QList>
#include <QString>

#include <memory>

// The transaction file of an accounting program: the invoices of the billing pane, one
// tab-separated line each, paid or not, estimates, statements, reminders and payments
// left out.
class BillingExports
{
public:
    static const QString Header; // "!TRNS" ... "!ENDTRNS\n"
    static const QString Closing; // "ENDTRNS", no line feed after it
    static const QString Missing; // a field without a value

    // The activities exported: invoices alone, in the given order.
    static bool isExported(const AccountActivity &activity);
    // One field: tabs and line breaks become blanks, so the file keeps its lines and
    // columns; "missing" when nothing is left.
    static QString field(const QString &value);
    // The whole file. Each invoice names its billed client (setClientSpec), else the
    // client list's; "missing" when neither knows one.
    static QString IIFText(const QList<AccountActivityPtr> &activities);
};
