#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The eight tables that say where a tag's value comes from: each entry pairs a tag in
// its angle form ("<CLIENT NAME>") with the key its value is read under on the table's
// value source. The tables are resources read once; a missing or damaged one gives no
// tags (and a log line), so its tags stay in the document as typed.
namespace TagTables {

enum class Kind { Client, Statement, Project, JobEvent, UserLog, Employee, Activity, MiscInvoice };

struct Entry
{
    QString tag;
    QString key;
    friend bool operator==(const Entry &, const Entry &) = default;
};

const QList<Entry> &table(Kind kind);

// Reads one table file: a dictionary whose top-level key holds an array of entries, each
// with a "keyDict" of one tag and its key. Entries of another shape are skipped.
QList<Entry> readTable(const QString &path, const QString &topLevelKey);

// The text that replaces a tag of the table: amounts (decimal numbers, and for the line
// tables every number) as the locale's currency text without symbol, other numbers of
// the info dictionary as plain decimal text, nothing as the empty text.
QString valueText(Kind kind, const QVariant &value);

// Every tag of every table, in angle form.
QStringList allTags();

} // namespace TagTables
