#pragma once

#include <QString>

// The keys of a calendar journal entry, as the journal file stores them.
namespace SyncRecordKeys {

inline const QString Identifier = QStringLiteral("identifier");
inline const QString RecordEntityName = QStringLiteral("recordEntityName");
inline const QString Summary = QStringLiteral("summary");
inline const QString StartDate = QStringLiteral("start date");
inline const QString EndDate = QStringLiteral("end date");
inline const QString Description = QStringLiteral("description");
inline const QString Occurrence = QStringLiteral("occurrence");
inline const QString DueDate = QStringLiteral("due date");
// 0 once the due date was switched off, 1 once on again.
inline const QString HasDueDate = QStringLiteral("has due date");
inline const QString Notes = QStringLiteral("notes");
inline const QString Priority = QStringLiteral("priority");
inline const QString Completed = QStringLiteral("completed");
// A list of calendar identifiers, of which the last is the entry's calendar.
inline const QString Calendar = QStringLiteral("calendar");
inline const QString CalEventID = QStringLiteral("calEventID");
inline const QString ProjectIdentifier = QStringLiteral("projectIdentifier");
// Set on an occurrence whose repeating item is gone, saved again as an item of its own, until
// its job event is linked to that item.
inline const QString Standalone = QStringLiteral("standalone");

// The entity names of job events and to-dos.
inline const QString EventEntity = QStringLiteral("Event");
inline const QString TaskEntity = QStringLiteral("Task");

} // namespace SyncRecordKeys
