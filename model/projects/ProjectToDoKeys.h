#pragma once

#include "foundation/plist/KeyedArchiver.h"
#include "model/store/StoredForm.h"

#include <QString>

// The keys of to-dos: stored dictionary and keyed archive keys (the stored to-do's and
// its copy's alike) and the property keys of their change notifications.
namespace ProjectToDoKeys {
inline const QString Name = QStringLiteral("name");
inline const QString Notes = QStringLiteral("notes");
inline const QString DueDate = QStringLiteral("dueDate");
inline const QString AssignedTo = QStringLiteral("assignedTo");
inline const QString Completed = QStringLiteral("completed");
inline const QString Priority = QStringLiteral("priority");
inline const QString HasDueDate = QStringLiteral("hasDueDate");
inline const QString HasAlarm = QStringLiteral("hasAlarm");
inline const QString DaysBeforeDueDate = QStringLiteral("daysBeforeDueDate");
inline const QString UniqueIdentifier = QStringLiteral("uniqueIdentifier");
inline const QString LastModifiedDate = QStringLiteral("lastModifiedDate");
inline const QString CalEventID = QStringLiteral("calEventID");
inline const QString ProjectIdentifier = QStringLiteral("projectIdentifier");
inline const QString ICalLinkType = QStringLiteral("iCalLinkType");

// The sort key the priority column shows its image for.
inline const QString PriorityImage = QStringLiteral("priorityImage");

// Every stored key with the kind of its value.
inline const StoredForm::KeyKind Stored[] = {
    {Name, StoredForm::Kind::String},
    {Notes, StoredForm::Kind::String},
    {DueDate, StoredForm::Kind::Date},
    {AssignedTo, StoredForm::Kind::String},
    {Completed, StoredForm::Kind::Number},
    {Priority, StoredForm::Kind::Number},
    {HasDueDate, StoredForm::Kind::Number},
    {HasAlarm, StoredForm::Kind::Number},
    {DaysBeforeDueDate, StoredForm::Kind::Number},
    {UniqueIdentifier, StoredForm::Kind::String},
    {LastModifiedDate, StoredForm::Kind::Date},
    {CalEventID, StoredForm::Kind::String},
    {ProjectIdentifier, StoredForm::Kind::String},
    {ICalLinkType, StoredForm::Kind::Number},
};

// Archives a to-do or its copy: both write the same keys.
template<typename ToDo>
void encode(KeyedArchiver &coder, const ToDo &toDo)
{
    coder.encodeString(toDo.name(), Name);
    coder.encodeString(toDo.notes(), Notes);
    coder.encodeString(toDo.uniqueIdentifier(), UniqueIdentifier);
    coder.encodeDate(toDo.dueDate(), DueDate);
    coder.encodeString(toDo.assignedTo(), AssignedTo);
    coder.encodeDate(toDo.lastModifiedDate(), LastModifiedDate);
    coder.encodeString(toDo.calEventID(), CalEventID);
    coder.encodeString(toDo.projectIdentifier(), ProjectIdentifier);
    coder.encodeInt(toDo.priority(), Priority);
    coder.encodeInt(toDo.completed(), Completed);
    coder.encodeInt(toDo.hasDueDate(), HasDueDate);
    coder.encodeInt(toDo.hasAlarm(), HasAlarm);
    coder.encodeInt(toDo.daysBeforeDueDate(), DaysBeforeDueDate);
    coder.encodeInt(toDo.iCalLinkType(), ICalLinkType);
}
} // namespace ProjectToDoKeys
