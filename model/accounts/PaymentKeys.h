#pragma once

#include <QString>
#include <QStringList>

// The keys of payments and their allocations: stored dictionary keys (the stored
// payment's and its copy's archive alike) and the statement and transaction keys.
namespace PaymentKeys {
inline const QString Dictionary = QStringLiteral("dictionary");
inline const QString Notes = QStringLiteral("notes");
inline const QString Amount = QStringLiteral("amount");
inline const QString RemainingAmount = QStringLiteral("remainingAmount");
inline const QString UniqueIdentifier = QStringLiteral("uniqueIdentifier");
inline const QString DateReceived = QStringLiteral("dateReceived");
inline const QString Balance = QStringLiteral("balance");
inline const QString ActivityType = QStringLiteral("activityType");
inline const QString ClientIdentifier = QStringLiteral("clientIdentifier");
inline const QString PaymentAllocations = QStringLiteral("paymentAllocations");

// An allocation's own keys beside Amount and UniqueIdentifier.
inline const QString InvoiceIdentifier = QStringLiteral("invoiceIdentifier");
inline const QString Date = QStringLiteral("date");

// What a statement shows of a payment.
inline const QStringList StatementInfo{
    QStringLiteral("typeName"),
    ActivityType,
    QStringLiteral("taxes1"),
    QStringLiteral("taxes2"),
    Amount,
    Notes,
    QStringLiteral("shortDateString"),
    Balance,
    Date,
    QStringLiteral("invoiceNumber"),
    QStringLiteral("status"),
};
} // namespace PaymentKeys
