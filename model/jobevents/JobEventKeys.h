/*
 * Gives one shared QString for each key text, so that the code writing an entry and the code
 * reading it cannot drift apart in spelling. The constants are inline, so the whole program has
 * one instance of each, and other tables keep references or pointers to them rather than copies.
 * The stored texts are part of the saved form: once one is changed, values saved under the old
 * text no longer match a known key when they are checked. A few texts, such as quantity, taxable
 * and children, serve both stored events and report rows.
 */
#pragma once

#include <QString>

// The keys of job events: stored dictionary and keyed archive keys, property keys of
// the change notifications, report dictionary keys, and the names they post.
namespace JobEventKeys {
// In a stored dictionary this is a list of event dictionaries, which may be non-empty only for the
// group type. In a report dictionary it is the list made from the child rows.
inline const QString Children = QStringLiteral("children");
inline const QString JobEventName = QStringLiteral("jobEventName");
inline const QString JobEventNotes = QStringLiteral("jobEventNotes");
inline const QString JobEventContact = QStringLiteral("jobEventContact");
inline const QString JobEventStartDate = QStringLiteral("jobEventStartDate");
inline const QString JobEventEndDate = QStringLiteral("jobEventEndDate");
inline const QString UniqueIdentifier = QStringLiteral("uniqueIdentifier");
// A stored dictionary without this key is checked as type code 0. A code that names none of the
// known kinds gets the whole dictionary refused.
inline const QString JobEventType = QStringLiteral("jobEventType");
inline const QString Checkedout = QStringLiteral("checkedout");
inline const QString ShareOverNetwork = QStringLiteral("shareOverNetwork");
inline const QString JobEventRate = QStringLiteral("jobEventRate");
inline const QString JobEventEarnings = QStringLiteral("jobEventEarnings");
inline const QString MarkupRate = QStringLiteral("markupRate");
inline const QString NonBillable = QStringLiteral("nonBillable");
inline const QString IsExpense = QStringLiteral("isExpense");
// Saved as one number of seconds, made from the event's hours, minutes and seconds.
inline const QString TimeInterval = QStringLiteral("timeInterval");
inline const QString Quantity = QStringLiteral("quantity");
inline const QString JobEventPaid = QStringLiteral("jobEventPaid");
inline const QString Markup = QStringLiteral("markup");
inline const QString Expanded = QStringLiteral("expanded");
inline const QString LastModifiedDate = QStringLiteral("lastModifiedDate");
inline const QString Discounted = QStringLiteral("discounted");
inline const QString DiscountRate = QStringLiteral("discountRate");
// Holds bytes, the keyed archive of the recurrence objects, whereas the ids beside it are a plain
// list of texts.
inline const QString RecurrencesData = QStringLiteral("recurrencesData");
inline const QString Recurrences = QStringLiteral("recurrences");
inline const QString RecurrenceJobEventIds = QStringLiteral("recurrenceJobEventIds");
inline const QString ICalJobEventType = QStringLiteral("iCalJobEventType");
inline const QString CalEventID = QStringLiteral("calEventID");
inline const QString ICalLinkType = QStringLiteral("iCalLinkType");
// Accepted as a number when a stored dictionary is checked, as are the minutes and seconds. The
// event's own save writes the single TimeInterval sum instead.
inline const QString Hours = QStringLiteral("hours");
inline const QString Minutes = QStringLiteral("minutes");
inline const QString Seconds = QStringLiteral("seconds");
inline const QString JobEventTime = QStringLiteral("jobEventTime");
inline const QString Tax1 = QStringLiteral("tax1");
inline const QString Tax2 = QStringLiteral("tax2");
inline const QString Taxable = QStringLiteral("taxable");
inline const QString UserLog = QStringLiteral("userLog");
inline const QString OccurrenceDate = QStringLiteral("occurrenceDate");
inline const QString NameWithProjectAndClientNames = QStringLiteral("nameWithProjectAndClientNames");

// Timer log entries.
inline const QString UserLogDate = QStringLiteral("userLogDate");
// May be missing from a log entry, but must be text when present. The same holds for the user id.
inline const QString User = QStringLiteral("user");
inline const QString UserId = QStringLiteral("userId");
inline const QString TimerAction = QStringLiteral("timerAction");

// Report dictionaries and the per-user timer log summary.
inline const QString ReportName = QStringLiteral("name");
// Differs from the stored "jobEventEarnings", as "rate" differs from "jobEventRate". A report
// dictionary therefore cannot stand in for a stored event.
inline const QString ReportEarnings = QStringLiteral("earnings");
inline const QString ReportRate = QStringLiteral("rate");
inline const QString ReportTimeAsString = QStringLiteral("timeAsString");
inline const QString ReportTotalTimeValue = QStringLiteral("totalTimeValue");
inline const QString ReportUserLogReportDictionaries = QStringLiteral("userLogReportDictionaries");
inline const QString ReportType = QStringLiteral("type");
inline const QString ReportEarningsInfo = QStringLiteral("earningsInfo");
inline const QString ReportTimeInfo = QStringLiteral("timeInfo");
inline const QString ReportStartDate = QStringLiteral("startDate");
inline const QString ReportEndDate = QStringLiteral("endDate");
inline const QString ReportNotes = QStringLiteral("notes");
inline const QString ReportTotalTimeInterval = QStringLiteral("totalTimeInterval");

// Calendar event dictionaries of calendar synchronisation.
inline const QString ICalStartDate = QStringLiteral("start date");
// Spelled with a space, unlike the report's "endDate", so the two are not interchangeable.
inline const QString ICalEndDate = QStringLiteral("end date");
inline const QString ICalSummary = QStringLiteral("summary");
inline const QString ICalDescription = QStringLiteral("description");
inline const QString ICalRecordIdentifier = QStringLiteral("recordIdentifier");

// Posted when a preset's sharing flag changes, with the administration option's state.
inline const QString UsersUseCustomJobEvents = QStringLiteral("usersUseCustomJobEvents");
inline const QString UsersUseCustomJobEventsState = QStringLiteral("usersUseCustomJobEventsState");

// Image names of the kinds.
inline const QString TimedImage = QStringLiteral("timed_image");
inline const QString FlatRateImage = QStringLiteral("flatrate_image");
inline const QString QuantityImage = QStringLiteral("quantity_image");
inline const QString ExpenseImage = QStringLiteral("expense_image");
} // namespace JobEventKeys
