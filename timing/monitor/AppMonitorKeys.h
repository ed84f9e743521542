#pragma once

#include <QString>

// The stored keys of the application monitor's nodes and intervals, and the bounds on
// what a file or another process's drag may hold.
namespace AppMonitorKeys {

inline const QString KeyedValues = QStringLiteral("keyedValues");
inline const QString AppName = QStringLiteral("appName");
inline const QString ScaledImage = QStringLiteral("scaledImage");
inline const QString UseLogs = QStringLiteral("useLogs");
inline const QString Children = QStringLiteral("children");
inline const QString Title = QStringLiteral("title");
inline const QString StartDate = QStringLiteral("startDate");
inline const QString EndDate = QStringLiteral("endDate");
inline const QString FormattedTime = QStringLiteral("formattedTime");

// Titles are other programs' text.
constexpr qsizetype MaxTitleLength = 1000;
constexpr qsizetype MaxFormattedTimeLength = 40;
constexpr qint64 MaxStoredHours = 1'000'000;
constexpr qsizetype MaxImageBytes = 1 << 20;

} // namespace AppMonitorKeys
