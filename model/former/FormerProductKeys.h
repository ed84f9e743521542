#pragma once

#include <QString>

// The keys that the former product's archived projects and job events share.
namespace FormerProductKeys {
// The unkeyed version number: the archiver's first sequential value.
inline const QString Version = QStringLiteral("$0");
inline const QString Hours = QStringLiteral("Hours");
inline const QString Minutes = QStringLiteral("Minutes");
inline const QString Earnings = QStringLiteral("Earnings");
inline const QString Paid = QStringLiteral("Paid");
inline const QString ProjectNotes = QStringLiteral("ProjectNotes");
} // namespace FormerProductKeys
