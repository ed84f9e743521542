#pragma once

#include <QList>
#include <QVariantMap>

class NetClientGateway;

// Calendar changes given as change sets rather than read from the calendar store: lists
// of added, changed and deleted calendar events, repeat rules and calendars, each a record
// dictionary with keys such as "recordIdentifier", "calendarIdentifier", "start date",
// "end date", "summary", "description", "recurrences" and "title". They are spread over
// the calendar links and their synchronised projects through the connection.
namespace CalendarChangeSets {

// Each link's projects take the events of its calendar that start within their dates,
// as job events of the record's identifier with the repeats of their rules.
void processAddedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events);
// Every linked project applies the changes to its job events of the records' identifiers.
void processModifiedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events);
// Once the user agrees, every linked project deletes the job events of the records'
// identifiers and the repeats their rules made.
void processDeletedEvents(const NetClientGateway &gateway, const QList<QVariantMap> &events);
// Registers the rules and applies them as changed rules.
void processAddedRecurrences(const NetClientGateway &gateway, const QList<QVariantMap> &rules);
// Updates (or registers) the rules, then every linked project's job event that owns one
// of them takes its rules and makes its repeats again.
void processModifiedRecurrences(const NetClientGateway &gateway, const QList<QVariantMap> &rules);
// The link of the record's calendar takes its "title" as its name; the links are written.
void modifyCalendarForSyncChange(const QVariantMap &record);
// A link to the record's calendar, named by its "title", unless one exists; the links
// are written.
void addCalendarForSyncChange(const QVariantMap &record);

} // namespace CalendarChangeSets
