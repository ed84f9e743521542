#pragma once

#include <QSet>
#include <QString>

class NetClientGateway;

// Carries the journal's pending entries into the calendar store: new items for added job
// events and to-dos, their values for changed ones, removal for deleted ones, additions
// and changes before deletions. A new item's UID is journalled before the item is saved
// and sent to the data service only after, so that a pass broken anywhere saves the same
// item again rather than a second one. The items a step writes are made durable with one
// sync before any is linked or its entry removed. An entry that could not be carried stays
// for the next pass. Main thread only; the shared journal, links and store.
namespace CalendarPush {

// The entries of the held projects stay as they are.
void refreshCalendarStoreFromJobEvents(const NetClientGateway &gateway, const QSet<QString> &heldProjects = {});
void refreshCalendarStoreFromToDos(const NetClientGateway &gateway, const QSet<QString> &heldProjects = {});

} // namespace CalendarPush
