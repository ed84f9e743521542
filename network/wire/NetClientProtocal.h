/*
 * Lists the pushes as rows of a macro that takes another macro, X, and applies it to each row; the
 * list yields code only where it is expanded, as at the end for NetClientOps. A row gives the C++
 * name, the selector, the access, the handler's return type and then the argument types in order.
 * The selector has one colon for each argument, so "setJobEvents:forProjectSpecWithId:" goes with
 * Data and Id, and "requestAllClients" with none. Notes between rows must be block comments: a
 * line comment ending in a backslash would swallow the rows after it.
 */
#pragma once

#include "network/wire/NetOperation.h"

// Every push the data service sends to a connected client, declared once as the requests
// are (NetServerProtocal.h). Pushes are one-way: the service never waits for the client's
// answer; where the service answers a request with a push's answer, the client takes its
// own handler's result. The liveness ping is a frame of its own, not a push.
#define JUVO_NET_CLIENT_OPERATIONS(X)                                                                                                                          \
    /* Clients */                                                                                                                                              \
    X(setClients, "setClients:", Open, bool, Data)                                                                                                             \
    X(clientChanged, "clientChanged:", Open, bool, Data)                                                                                                       \
    X(replaceClientWithId, "replaceClientWithId:withClient:", Open, bool, Id, Data)                                                                            \
    X(insertInClientSpecs, "insertInClientSpecs:atIndex:", Open, bool, Data, Int)                                                                              \
    X(removeInClientSpecsClientWithId, "removeInClientSpecsClientWithId:atIndex:", Open, bool, Id, Int)                                                        \
    X(setArchivedInvoices, "setArchivedInvoices:forClientWithId:", Open, bool, Data, Id)                                                                       \
    X(requestAllClients, "requestAllClients", Open, bool)                                                                                                      \
    /* Projects */                                                                                                                                             \
    X(setProjects, "setProjects:forClientWithId:", Open, bool, Data, Id)                                                                                       \
    X(insertProject, "insertProject:inClientWithId:atIndex:", Open, bool, Data, Id, Int)                                                                       \
    X(removeProjectWithId, "removeProjectWithId:inClientWithId:atIndex:", Open, bool, Id, Id, Int)                                                             \
    X(projectChanged, "projectChanged:inClientWithId:", Open, bool, Data, Id)                                                                                  \
    /* Job events */                                                                                                                                           \
    X(replaceJobEventWithId, "replaceJobEventWithId:inParentWithId:atIndex:withNewEvent:", Open, bool, Id, Id, Int, Data)                                      \
    X(insertInJobEvents, "insertInJobEvents:inParentWithId:atIndex:inProjectWithId:", Open, bool, Data, Id, Int, Id)                                           \
    /* One insert of a batch that more inserts follow. */                                                                                                      \
    X(insertInJobEventsMoreComing, "insertInJobEvents:inParentWithId:atIndex:inProjectWithId:moreComing:", Open, bool, Data, Id, Int, Id, bool)                \
    X(removeInJobEvents, "removeInJobEvents:inParentWithId:atIndex:inProjectWithId:", Open, bool, Id, Id, Int, Id)                                             \
    X(setJobEvents, "setJobEvents:forProjectSpecWithId:", Open, bool, Data, Id)                                                                                \
    X(toggleTimerOnEvent, "toggleTimerOnEvent:", Open, void, Data)                                                                                             \
    X(setUserLog, "setUserLog:forJobEventWithId:forProjectWithId:", Open, bool, Data, Id, Id)                                                                  \
    X(showConflictingEvents, "showConflictingEvents:forSavedEvents:forProject:withEventCode:", Open, qint64, Data, Data, Data, Int)                            \
    X(keepServerObject, "keepServerObject:comparedTo:", Open, qint64, Data, Data)                                                                              \
    /* To-dos */                                                                                                                                               \
    X(insertToDo, "insertToDo:atIndex:", Open, void, Data, Int)                                                                                                \
    X(removeToDo, "removeToDo:atIndex:", Open, void, Data, Int)                                                                                                \
    X(replaceToDoWithId, "replaceToDoWithId:withToDo:", Open, void, Id, Data)                                                                                  \
    X(setUsesServerToDoItems, "setUsesServerToDoItems:", Open, void, bool)                                                                                     \
    /* Associated files */                                                                                                                                     \
    X(insertAssociatedFile, "insertAssociatedFile:atIndex:inProjectWithId:", Open, void, Data, Int, Id)                                                        \
    X(removeAssociatedFile, "removeAssociatedFile:atIndex:", Open, void, Data, Int)                                                                            \
    X(replaceAssociatedFileWithId, "replaceAssociatedFileWithId:withFile:", Open, void, Id, Data)                                                              \
    /* Account activities */                                                                                                                                   \
    X(setAccountActivities, "setAccountActivities:", Open, void, Data)                                                                                         \
    X(insertAccountActivity, "insertAccountActivity:withClientId:", Open, void, Data, Id)                                                                      \
    X(replaceAccountActivityWithData, "replaceAccountActivityWithData:", Open, void, Data)                                                                     \
    X(replaceAccountActivitiesWithData, "replaceAccountActivitiesWithData:", Open, void, Data)                                                                 \
    X(replaceArchivedInvoiceWithId, "replaceArchivedInvoiceWithId:inClientWithId:withArchivedInvoice:", Open, void, Id, Id, Data)                              \
    X(removeArchivedInvoiceWithId, "removeArchivedInvoiceWithId:isEstimate:", Open, void, Id, bool)                                                            \
    /* Templates */                                                                                                                                            \
    X(setTemplates, "setTemplates:", Open, void, Data)                                                                                                         \
    X(insertTemplateWithData, "insertTemplateWithData:", Open, void, Data)                                                                                     \
    X(replaceTemplateWithData, "replaceTemplateWithData:", Open, void, Data)                                                                                   \
    /* Workgroup options and permissions */                                                                                                                    \
    X(setPermissionSettingsData, "setPermissionSettingsData:", Open, void, Data)                                                                               \
    X(setRestrictedPermission, "setRestrictedPermission:", Open, void, bool)                                                                                   \
    X(setUsesServerJobEvents, "setUsesServerJobEvents:archivedCustomJobEvents:", Open, void, bool, Data)

// Expands the rows into NetClientOps, whose table NetClientConnection passes to its push
// dispatcher. Both ends must agree on a row's selector, argument order and types: a push that does
// not fit is refused, logged and reported through pushRefused, and the connection stays open. The
// return type matters when a push carries the id of a waiting request, because the handler's
// result then becomes that call's result. C++ names must differ from row to row, which is why the
// batch form of insertInJobEvents has a name of its own although its selector differs only by the
// added "moreComing:".
JUVO_NET_DECLARE_OPERATIONS(NetClientOps, JUVO_NET_CLIENT_OPERATIONS)
