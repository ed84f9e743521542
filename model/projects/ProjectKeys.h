/*
 * Names the keys under which a project's values are stored, archived with its copy and written to
 * its search item, and pairs the stored ones with the kind of their value. The pairing table is
 * built from the strings above it, so they must stay defined before it: inline variables are
 * initialized in the order they are written. The texts are part of data already written, so a
 * changed literal no longer finds values saved under the old text. A new stored key takes both a
 * constant and a row in the table.
 */
#pragma once

#include "model/store/StoredForm.h"

#include <QString>

// The keys of projects: stored dictionary keys, the project copy's archive keys and the
// property keys of their change notifications.
namespace ProjectKeys {
// From here to PreviousBalances the constants stand in the same order as the rows of Stored, which
// makes a missing row easy to spot.
inline const QString ProjectName = QStringLiteral("projectName");
inline const QString ProjectNumber = QStringLiteral("projectNumber");
inline const QString ProjectNotes = QStringLiteral("projectNotes");
inline const QString UniqueIdentifier = QStringLiteral("uniqueIdentifier");
inline const QString ProjectStartDate = QStringLiteral("projectStartDate");
inline const QString ProjectDueDate = QStringLiteral("projectDueDate");
inline const QString CalendarName = QStringLiteral("calendarName");
inline const QString ClientIdentifier = QStringLiteral("clientIdentifier");
inline const QString GroupRateIdentifier = QStringLiteral("groupRateIdentifier");
inline const QString CalendarIdentifier = QStringLiteral("calendarIdentifier");
inline const QString ProjectStatus = QStringLiteral("projectStatus");
inline const QString SyncDirection = QStringLiteral("syncDirection");
inline const QString ProjectEstimate = QStringLiteral("projectEstimate");
// Stored as a number; the reporting compares it with the project's list codes to choose between
// work list and estimate list.
inline const QString ProjectDisplayCode = QStringLiteral("projectDisplayCode");
// A percentage, not a fraction: the reporting divides it by 100, so 15 means a factor of 0.15.
inline const QString ProjectDiscountRate = QStringLiteral("projectDiscountRate");
inline const QString ProjectRate = QStringLiteral("projectRate");
inline const QString UseFixedRate = QStringLiteral("useFixedRate");
// Kept as a number: 0 turns the discount off whatever rate is stored, and other values turn it on.
inline const QString ProjectDiscounted = QStringLiteral("projectDiscounted");
inline const QString Synced = QStringLiteral("synced");
inline const QString SyncWithiCal = QStringLiteral("syncWithiCal");
inline const QString LastModifiedDate = QStringLiteral("lastModifiedDate");
// Has a row in Stored, unlike the worked-out time and balance further down.
inline const QString ProjectEarnings = QStringLiteral("projectEarnings");
inline const QString ProjectCompleteStatus = QStringLiteral("projectCompleteStatus");
inline const QString JobEvents = QStringLiteral("jobEvents");
inline const QString EstimateJobEvents = QStringLiteral("estimateJobEvents");
inline const QString RetainerJobEvents = QStringLiteral("retainerJobEvents");
inline const QString AssociatedFiles = QStringLiteral("associatedFiles");
inline const QString ToDos = QStringLiteral("toDos");
inline const QString PreviousBalances = QStringLiteral("previousBalances");
// This key and the next have no row in Stored, so the table gives no kind for them.
inline const QString ProjectInvoiced = QStringLiteral("projectInvoiced");
inline const QString Dictionary = QStringLiteral("dictionary");

// Values a project works out, which its copy carries and its lists sort by.
inline const QString ProjectPaidStatus = QStringLiteral("projectPaidStatus");
inline const QString ProjectTime = QStringLiteral("projectTime");
inline const QString ProjectBalance = QStringLiteral("projectBalance");
// The rate itself; what is stored is GroupRateIdentifier, a string.
inline const QString GroupRate = QStringLiteral("groupRate");

// The project copy's archive beside the stored keys.
inline const QString ClientName = QStringLiteral("clientName");
inline const QString Hours = QStringLiteral("hours");
inline const QString Minutes = QStringLiteral("minutes");
inline const QString Quantity = QStringLiteral("quantity");
// Differs by one letter from PreviousBalances, the stored array, so a slip between the two still
// compiles.
inline const QString PreviousBalance = QStringLiteral("previousBalance");
inline const QString RetainerBalance = QStringLiteral("retainerBalance");
inline const QString UnInvoicedRetainerTotal = QStringLiteral("unInvoicedRetainerTotal");
inline const QString InvoicedRetainerTotal = QStringLiteral("invoicedRetainerTotal");
inline const QString InvoiceInfo = QStringLiteral("invoiceInfo");
inline const QString TimerRunning = QStringLiteral("timerRunning");
inline const QString EstimateSelected = QStringLiteral("estimateSelected");
inline const QString IncludeInAnalysis = QStringLiteral("includeInAnalysis");

// Every stored key with the kind of its value.
inline const StoredForm::KeyKind Stored[] = {
    {ProjectName, StoredForm::Kind::String},
    {ProjectNumber, StoredForm::Kind::String},
    {ProjectNotes, StoredForm::Kind::String},
    {UniqueIdentifier, StoredForm::Kind::String},
    {ProjectStartDate, StoredForm::Kind::Date},
    {ProjectDueDate, StoredForm::Kind::Date},
    {CalendarName, StoredForm::Kind::String},
    {ClientIdentifier, StoredForm::Kind::String},
    {GroupRateIdentifier, StoredForm::Kind::String},
    {CalendarIdentifier, StoredForm::Kind::String},
    {ProjectStatus, StoredForm::Kind::Number},
    {SyncDirection, StoredForm::Kind::Number},
    {ProjectEstimate, StoredForm::Kind::Number},
    {ProjectDisplayCode, StoredForm::Kind::Number},
    {ProjectDiscountRate, StoredForm::Kind::Number},
    {ProjectRate, StoredForm::Kind::Number},
    {UseFixedRate, StoredForm::Kind::Number},
    {ProjectDiscounted, StoredForm::Kind::Number},
    {Synced, StoredForm::Kind::Number},
    {SyncWithiCal, StoredForm::Kind::Number},
    {LastModifiedDate, StoredForm::Kind::Date},
    {ProjectEarnings, StoredForm::Kind::Number},
    {ProjectCompleteStatus, StoredForm::Kind::Number},
    {JobEvents, StoredForm::Kind::Array},
    {EstimateJobEvents, StoredForm::Kind::Array},
    {RetainerJobEvents, StoredForm::Kind::Array},
    {AssociatedFiles, StoredForm::Kind::Array},
    {ToDos, StoredForm::Kind::Array},
    {PreviousBalances, StoredForm::Kind::Array},
};

// The search item file written beside each project.
inline const QString ItemKeywords = QStringLiteral("keywords");
// The item's keys are separate from the project's: its name is under "name", not "projectName",
// and its due date under "dueDate", not "projectDueDate". The two sets can't be swapped.
inline const QString ItemProjectId = QStringLiteral("projectId");
inline const QString ItemName = QStringLiteral("name");
inline const QString ItemNotes = QStringLiteral("notes");
inline const QString ItemDescription = QStringLiteral("itemDescription");
inline const QString ItemDueDate = QStringLiteral("dueDate");
} // namespace ProjectKeys
