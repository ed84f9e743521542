#pragma once

#include <QString>

// The keys of the transaction dictionaries that payments, job events and projects hand
// to the bank feed.
namespace TransactionKeys {
inline const QString Amount = QStringLiteral("DNtransactionAmount");
inline const QString Name = QStringLiteral("DNTransactionName");
inline const QString Memo = QStringLiteral("DNtransactionMemo");
inline const QString Date = QStringLiteral("DNtransactionDate");
} // namespace TransactionKeys
