/*
 * Lists the requests to the data service in one macro table and expands it at the end into a
 * struct per row and an array of selectors with their access. A sender names the struct, and
 * netEncodeArguments checks its arguments against the signature at compile time; NetDispatch is
 * built from the array and finds the handler by selector. A row with no handler answers that it is
 * not supported. Arguments travel by position, so changing their order or types changes the wire
 * format. A bool row returns false as an ordinary result, while a void row reports a handler's
 * refusal as an error.
 */
#pragma once

#include "network/wire/NetOperation.h"

// Every request a client can send to the data service, declared once: the C++ name, the
// name on the wire, who may send it, the answer and the arguments in order. Client stubs
// (NetServerProxy), the service's dispatch and the tests' recording fakes come from this
// list. Types: Id a text (identifier, key or path; null for none), Data a keyed, plain or
// encrypted archive (null for none), Value a loose value, Ids a list of identifiers.
// The requester id that most requests end with is kept, but the service takes the
// requester from the connection. Open requests are served before registration too.
#define JUVO_NET_SERVER_OPERATIONS(X)                                                                                                                          \
    /* Registration and connected clients */                                                                                                                   \
    X(registerConnectedClient, "registerConnectedClient:withInfoData:", Open, bool, Data)                                                                      \
    X(unregisterConnectedClientWithId, "unregisterConnectedClientWithId:", Registered, bool, Id)                                                               \
    X(queryConnectedClient, "queryConnectedClient:", Registered, bool, Id)                                                                                     \
    X(passwordRequiredForConnection, "passwordRequiredForConnection", Open, bool)                                                                              \
    X(validConnection, "validConnection", Open, bool)                                                                                                          \
    X(addresses, "addresses", Registered, Ids)                                                                                                                 \
    X(serverName, "serverName", Open, Id)                                                                                                                      \
    X(machineIdentifier, "machineIdentifier", Registered, Id)                                                                                                  \
    X(runUpdateToJuvo3, "runUpdateToJuvo3", Registered, bool)                                                                                                  \
    /* Clients and client groups */                                                                                                                            \
    X(allClientsFrom, "allClientsFrom:", Registered, Data, Id)                                                                                                 \
    X(allClientsForClient, "allClientsForClient:", Registered, bool, Id)                                                                                       \
    X(clientSpecForId, "clientSpecForId:from:", Registered, Data, Id, Id)                                                                                      \
    X(clientSpecsForAllAddressBookPeopleFromRequestingClient, "clientSpecsForAllAddressBookPeopleFromRequestingClient:", Registered, Data, Id)                 \
    X(addressBookClientForClientId, "addressBookClientForClientId:", Registered, Data, Id)                                                                     \
    X(createNewClientWithData, "createNewClientWithData:from:", Registered, void, Data, Id)                                                                    \
    X(insertInClients, "insertInClients:atIndex:from:", Registered, bool, Data, Int, Id)                                                                       \
    X(insertClientGroupData, "insertClientGroupData:from:", Registered, void, Data, Id)                                                                        \
    X(addABPeopleWithIds, "addABPeopleWithIds:from:", Registered, void, Data, Id)                                                                              \
    X(clientWithId, "clientWithId:takeValue:forKey:from:", Registered, bool, Id, Value, Id, Id)                                                                \
    X(removeClientWithId, "removeClientWithId:atIndex:from:", Registered, bool, Id, Int, Id)                                                                   \
    X(moveClient, "moveClient:toClientGroup:index:from:", Registered, void, Data, Data, Int, Id)                                                               \
    X(mergeClientsWithIds, "mergeClientsWithIds:intoClientWithId:from:", Registered, void, Ids, Id, Id)                                                        \
    X(sortClientsWithKey, "sortClientsWithKey:from:", Registered, void, Id, Id)                                                                                \
    /* Projects */                                                                                                                                             \
    X(projectsForClientWithId, "projectsForClientWithId:from:", Registered, bool, Id, Id)                                                                      \
    X(arrayOfProjectsForClient, "arrayOfProjectsForClient:from:", Registered, Data, Id, Id)                                                                    \
    X(projectSpecsForProjectsWithIds, "projectSpecsForProjectsWithIds:from:", Registered, Data, Ids, Id)                                                       \
    X(projectForProjectWithId, "projectForProjectWithId:from:", Registered, Data, Id, Id)                                                                      \
    X(projectSpecsForReportFromProjectsWithIds, "projectSpecsForReportFromProjectsWithIds:jobEventsPredicateData:from:", Registered, Data, Ids, Data, Id)      \
    X(projectSpecsForInvoiceFromProjectsWithIds, "projectSpecsForInvoiceFromProjectsWithIds:jobEventsPredicateData:from:", Registered, Data, Ids, Data, Id)    \
    /* The report builder's copies and the events their rows come from, packed (ReportAnswer) */                                                               \
    X(packedReportFromProjectsWithIds, "packedReportFromProjectsWithIds:jobEventsPredicateData:from:", Registered, Data, Ids, Data, Id)                        \
    /* The same copies alone, without the events: the pies need only the copies' rows */                                                                       \
    X(packedReportRowsFromProjectsWithIds, "packedReportRowsFromProjectsWithIds:jobEventsPredicateData:from:", Registered, Data, Ids, Data, Id)                \
    X(projectSpecsForInvoiceForClientWithId, "projectSpecsForInvoiceForClientWithId:from:", Registered, Data, Id, Id)                                          \
    X(projectNumbersIncremenation, "projectNumbersIncremenation", Registered, Data)                                                                            \
    X(insertInProjects, "insertInProjects:inClientWithId:atIndex:from:", Registered, bool, Data, Id, Int, Id)                                                  \
    X(addProjectID, "addProjectID:inClientWithId:from:", Registered, void, Id, Id, Id)                                                                         \
    X(projectWithId, "projectWithId:inClientWithId:takeValue:forKey:from:", Registered, bool, Id, Id, Value, Id, Id)                                           \
    X(removeProjectWithId, "removeProjectWithId:inClientWithId:atIndex:from:", Registered, bool, Id, Id, Int, Id)                                              \
    /* Out of one client and into another as one change */                                                                                                     \
    X(moveProjectWithId, "moveProjectWithId:fromClientWithId:toClientWithId:from:", Registered, bool, Id, Id, Id, Id)                                          \
    X(sortProjectsWithKey, "sortProjectsWithKey:inClientWithId:from:", Registered, void, Id, Id, Id)                                                           \
    X(setProjectNumbersIncrementation, "setProjectNumbersIncrementation:from:", Registered, void, Data, Id)                                                    \
    /* Job events */                                                                                                                                           \
    X(requestJobEventsForProjectWithId, "requestJobEventsForProjectWithId:from:", Registered, bool, Id, Id)                                                    \
    X(jobEventsForProjectWithId, "jobEventsForProjectWithId:", Registered, Data, Id)                                                                           \
    X(workJobEventsForProject, "workJobEventsForProject:", Registered, Data, Id)                                                                               \
    /* What an export writes of each event (JobEventExportRow), under the reader's rules */                                                                    \
    X(jobEventExportRowsForProjectWithId, "jobEventExportRowsForProjectWithId:", Registered, Data, Id)                                                         \
    X(retainerJobEventsForProjectWithId, "retainerJobEventsForProjectWithId:", Registered, Data, Id)                                                           \
    X(estimateJobEventsForProjectWithId, "estimateJobEventsForProjectWithId:markOpen:", Registered, Data, Id, bool)                                            \
    X(jobEventDataForJobEventsWithIds, "jobEventDataForJobEventsWithIds:from:", Registered, Data, Ids, Id)                                                     \
    X(userLogForJobEvent, "userLogForJobEvent:forProject:from:", Registered, bool, Id, Id, Id)                                                                 \
    X(canChangeTimerForEventWithId, "canChangeTimerForEventWithId:inProjectWithId:from:force:", Registered, bool, Id, Id, Id, bool)                            \
    X(insertJobEventOnServer, "insertJobEventOnServer:inParentWithId:atIndex:inProjectWithId:from:", Registered, bool, Data, Id, Int, Id, Id)                  \
    X(insertInJobEvents, "insertInJobEvents:atIndex:inParentWithId:inProjectWithId:from:", Registered, bool, Int, Int, Id, Id, Id)                             \
    X(insertJobEventOfTypeOnServer, "insertJobEventOfTypeOnServer:withDictionary:inParentWithId:inProjectWithId:from:", Registered, bool, Int, Value, Id, Id,  \
      Id)                                                                                                                                                      \
    X(replaceJobEventWithId, "replaceJobEventWithId:withJobEventOfType:orDictionary:inParentWithId:inProjectSpecWithId:from:", Registered, bool, Id, Int,      \
      Value, Id, Id, Id)                                                                                                                                       \
    X(removeInJobEvents, "removeInJobEvents:atIndex:inParentWithId:inProjectWithId:from:", Registered, bool, Id, Int, Id, Id, Id)                              \
    X(moveJobEventWithId, "moveJobEventWithId:toParentWithId:atIndex:inProjectWithId:from:", Registered, bool, Id, Id, Int, Id, Id)                            \
    X(jobEventWithId, "jobEventWithId:parentWithId:inProjectWithId:takeValue:forKey:from:", Registered, bool, Id, Id, Id, Value, Id, Id)                       \
    X(processChanges, "processChanges:forJobEventWithId:inProjectWithId:from:", Registered, bool, Data, Id, Id, Id)                                            \
    /* Every timed event of a project linked to no calendar item, with one write: refused whole where one may not be changed */                                \
    X(disassociateJobEventsInProjectWithId, "disassociateJobEventsInProjectWithId:from:", Registered, void, Id, Id)                                            \
    /* Events linked to their calendar items (a UID each), with one write: a list of whether each was; refused whole as one link would be */                   \
    X(linkJobEventsWithIds, "linkJobEventsWithIds:toCalendarItems:inProjectWithId:from:", Registered, Value, Ids, Ids, Id, Id)                                 \
    /* A project's requests carried out as one (NetRequestBatch): a list of whether each was taken */                                                          \
    X(applyRequests, "applyRequests:inProjectWithId:from:", Registered, Value, Data, Id, Id)                                                                   \
    X(insertRetainerJobEventOnServer, "insertRetainerJobEventOnServer:inParentWithId:atIndex:inProjectWithId:from:", Registered, void, Data, Id, Int, Id, Id)  \
    X(removeInRetainerJobEvents, "removeInRetainerJobEvents:atIndex:inParentWithId:inProjectWithId:from:", Registered, void, Id, Int, Id, Id, Id)              \
    X(sortJobEventsWithKey, "sortJobEventsWithKey:inProjectWithId:from:", Registered, void, Id, Id, Id)                                                        \
    X(updateTimeForJobEvents, "updateTimeForJobEvents:from:", Registered, void, Data, Id)                                                                      \
    X(startTimeOnJobEventWithId, "startTimeOnJobEventWithId:inProjectWithId:from:", Registered, void, Id, Id, Id)                                              \
    X(stopAllTimersForClientWithId, "stopAllTimersForClientWithId:from:", Registered, void, Id, Id)                                                            \
    X(startTimerOnClientWithId, "startTimerOnClientWithId:from:", Registered, void, Id, Id)                                                                    \
    X(addUserLog, "addUserLog:toJobEvent:from:", Registered, bool, Data, Data, Id)                                                                             \
    X(insertInInvoices, "insertInInvoices:inClientSpec:from:", Registered, bool, Data, Data, Id)                                                               \
    /* To-dos and associated files */                                                                                                                          \
    X(toDosForProjectWithId, "toDosForProjectWithId:", Registered, Data, Id)                                                                                   \
    X(insertToDo, "insertToDo:atIndex:inProjectWithId:from:", Registered, void, Data, Int, Id, Id)                                                             \
    X(removeToDo, "removeToDo:atIndex:inProjectWithId:from:", Registered, void, Data, Int, Id, Id)                                                             \
    X(toDoWithId, "toDoWithId:takeValue:forKey:inProjectWithId:from:", Registered, void, Id, Value, Id, Id, Id)                                                \
    X(sortProjectToDosWithKey, "sortProjectToDosWithKey:inProjectWithId:from:", Registered, void, Id, Id, Id)                                                  \
    X(associatedFilesForProjectWithId, "associatedFilesForProjectWithId:", Registered, Data, Id)                                                               \
    X(insertAssociatedFile, "insertAssociatedFile:atIndex:inProjectWithId:from:", Registered, void, Data, Int, Id, Id)                                         \
    X(removeAssociatedFile, "removeAssociatedFile:atIndex:inProjectWithId:from:", Registered, void, Data, Int, Id, Id)                                         \
    X(associatedFileWithId, "associatedFileWithId:takeValue:forKey:inProjectWithId:from:", Registered, void, Id, Value, Id, Id, Id)                            \
    /* Account activities and archived documents */                                                                                                            \
    X(accountActivitiesForClientWithId, "accountActivitiesForClientWithId:", Registered, Data, Id)                                                             \
    X(accountActivitiesForClientsWithIdData, "accountActivitiesForClientsWithIdData:from:", Registered, void, Data, Id)                                        \
    X(beginFetchForAccountActivitiesForClientWithId, "beginFetchForAccountActivitiesForClientWithId:from:", Registered, void, Id, Id)                          \
    X(invoiceDataForArchivedInvoiceWithId, "invoiceDataForArchivedInvoiceWithId:from:", Registered, Data, Id, Id)                                              \
    X(archivedInvoicesAndEstimatesForClientWithId, "archivedInvoicesAndEstimatesForClientWithId:from:", Registered, Data, Id, Id)                              \
    X(nextInvoiceNumberData, "nextInvoiceNumberData", Registered, Data)                                                                                        \
    X(setNextInvoiceNumberData, "setNextInvoiceNumberData:from:", Registered, void, Data, Id)                                                                  \
    X(insertNewPayment, "insertNewPayment:inClientWithId:from:", Registered, void, Data, Id, Id)                                                               \
    X(accountActivityWithId, "accountActivityWithId:takeValue:forKey:inClientWithId:from:", Registered, void, Id, Value, Id, Id, Id)                           \
    X(replaceAccountActivityWithId, "replaceAccountActivityWithId:withAccountActivityInfo:inClientWithId:from:", Registered, void, Id, Data, Id, Id)           \
    X(deleteActivityWithInfo, "deleteActivityWithInfo:inClientWithId:from:", Registered, void, Data, Id, Id)                                                   \
    X(setArchivedInvoice, "setArchivedInvoice:forClientWithId:requestingClient:", Registered, void, Data, Id, Id)                                              \
    X(setArchivedEstimate, "setArchivedEstimate:forClientWithId:requestingClient:", Registered, void, Data, Id, Id)                                            \
    X(setArchivedStatement, "setArchivedStatement:forClientWithId:requestingClient:", Registered, void, Data, Id, Id)                                          \
    X(setInvoiceReminder, "setInvoiceReminder:forClientWithId:requestingClient:", Registered, void, Data, Id, Id)                                              \
    X(archivedInvoiceWithId, "archivedInvoiceWithId:inClientWithId:takeValue:forKey:from:", Registered, void, Id, Id, Value, Id, Id)                           \
    X(commitArchivedDocument, "commitArchivedDocument:forClientWithId:fillStamps:from:", Registered, void, Data, Id, Data, Id)                                 \
    X(removeArchivedInvoiceOnServerWithId, "removeArchivedInvoiceOnServerWithId:forClientWithId:isEstimate:from:", Registered, bool, Id, Id, bool, Id)         \
    /* Templates, preference values and workgroup options */                                                                                                   \
    X(templatesForRequestingClient, "templatesForRequestingClient:", Registered, Data, Id)                                                                     \
    X(refetchTemplatesForRequestingClient, "refetchTemplatesForRequestingClient:", Registered, void, Id)                                                       \
    X(reloadTemplatesFromDiskFrom, "reloadTemplatesFromDiskFrom:", Registered, void, Id)                                                                       \
    X(insertNewTemplate, "insertNewTemplate:from:", Registered, void, Data, Id)                                                                                \
    X(replaceTemplateWithId, "replaceTemplateWithId:withTemplateInfo:from:", Registered, bool, Id, Data, Id)                                                   \
    X(deleteTemplateWithInfo, "deleteTemplateWithInfo:from:", Registered, void, Data, Id)                                                                      \
    X(templateWithId, "templateWithId:takeValue:forKey:from:", Registered, void, Id, Data, Id, Id)                                                             \
    X(preferencesValueForKey, "preferencesValueForKey:from:", Registered, Value, Id, Id)                                                                       \
    X(setPreferencesValue, "setPreferencesValue:forKey:from:", Registered, void, Value, Id, Id)                                                                \
    X(usersUseServerToDoItems, "usersUseServerToDoItems", Registered, bool)                                                                                    \
    X(usersUseCustomJobEvents, "usersUseCustomJobEvents", Registered, bool)                                                                                    \
    X(serverCustomJobEvents, "serverCustomJobEvents", Registered, Data)                                                                                        \
    X(permissionSettingsForConnectedUserId, "permissionSettingsForConnectedUserId:", Registered, Data, Id)                                                     \
    /* Backup and restore */                                                                                                                                   \
    X(backupFilesToPath, "backupFilesToPath:from:", Registered, void, Id, Id)                                                                                  \
    X(restoreWithFileAtPath, "restoreWithFileAtPath:restoreABPeople:from:", Registered, void, Id, bool, Id)                                                    \
    /* Check-out and check-in */                                                                                                                               \
    X(checkoutClients, "checkoutClients:withProjects:withId:from:", Registered, Data, Data, Data, Id, Id)                                                      \
    X(syncClients, "syncClients:withProjects:withId:from:", Registered, qint64, Data, Data, Id, Id)                                                            \
    X(replaceEventsOnServer, "replaceEventsOnServer:inProject:from:", Registered, void, Data, Data, Id)                                                        \
    X(keepServerObject, "keepServerObject:comparedTo:from:", Registered, qint64, Data, Data, Id)

// The serverName row, for example, becomes NetServerOps::serverName with the signature Id(), the
// selector "serverName" and Open access, plus one entry in NetServerOps::all. The namespace pulls
// in NetTypes, which lets rows write Id or Data unqualified. C++ names must differ because each
// becomes a struct here, and selectors must differ because NetDispatch keys its entries by them: a
// second row with the same selector would replace the first without a compile error. Notes between
// rows have to be block comments, since the continued lines are joined first and a line comment
// would swallow the rows after it.
JUVO_NET_DECLARE_OPERATIONS(NetServerOps, JUVO_NET_SERVER_OPERATIONS)
