#pragma once

#include "foundation/numbers/Decimal.h"
#include "model/jobevents/JobEventReportRow.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

class ClientSpec;

// The rows of a report: one a client, one a project and one a top-level job event, as
// dictionaries the pies and the summary read. Sums are Decimals throughout; floats are left
// to the drawing.
namespace ReportRows {

inline constexpr int DefaultSliceLimit = 10;
// The key of a row's colour (a QColor).
inline const QString ColorKey = QStringLiteral("color");
// The key of the colours of "Others"' children, in their order (a QList<QColor>).
inline const QString ChildColorsKey = QStringLiteral("childColors");
// The key of "Others"' children (an OthersChildren): made dictionaries one at a time, as a
// reader opens them.
inline const QString OthersChildrenKey = QStringLiteral("othersChildren");

// The job event rows of a report level, in order: each project's list is shared rather
// than copied, as a report holds many thousand rows.
class JobEventRowLevel
{
public:
    JobEventRowLevel() = default;
    JobEventRowLevel(QList<JobEventReportRow> rows) { append(std::move(rows)); }

    void append(QList<JobEventReportRow> rows);
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const JobEventReportRow &at(qsizetype index) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = JobEventReportRow;
        using difference_type = qsizetype;
        using pointer = const JobEventReportRow *;
        using reference = const JobEventReportRow &;

        const_iterator() = default;
        reference operator*() const { return m_level->m_parts.at(m_part).at(m_row); }
        pointer operator->() const { return &**this; }
        const_iterator &operator++();
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_part == b.m_part && a.m_row == b.m_row; }

    private:
        friend class JobEventRowLevel;
        const_iterator(const JobEventRowLevel *level, qsizetype part)
            : m_level(level)
            , m_part(part)
        {
        }
        const JobEventRowLevel *m_level = nullptr;
        qsizetype m_part = 0;
        qsizetype m_row = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_parts.size()}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

private:
    // No part is empty; each starts at the index beside it.
    QList<QList<JobEventReportRow>> m_parts;
    std::vector<qsizetype> m_starts;
    qsizetype m_size = 0;
};

// The rows under "Others": places in their level, which is shared rather than copied.
struct OthersChildren
{
    JobEventRowLevel level;
    QList<qsizetype> places;

    qsizetype size() const { return places.size(); }
    const JobEventReportRow &at(qsizetype index) const { return level.at(places.at(index)); }
};

enum class Pie { Earnings, Time };

// Seconds as "hours:minutes" (hours not wrapped at a day), seconds dropped.
QString timeText(const Decimal &seconds);

// The rows of each level. Clients and projects come as dictionaries with their "color" from
// a rainbow as long as the level; job event rows as the service sent them, many thousand
// at times: the job event pies make dictionaries of the rows they show, in the colour of
// their place in the level.
QList<QVariantMap> clientRows(const QList<std::shared_ptr<ClientSpec>> &clients);
QList<QVariantMap> projectRows(const QList<std::shared_ptr<ClientSpec>> &clients);
JobEventRowLevel jobEventRows(const QList<std::shared_ptr<ClientSpec>> &clients);
void colourRows(QList<QVariantMap> &rows);

// Rows that agree on name (ignoring case), taxable and type become their first row, which
// carries the sums of earnings, time and (for quantities) quantity and fresh texts; the
// kept rows stay in input order. A group is merged whole; its members are not. `advanced`,
// when given, hears of the rows visited since it last heard, every few thousand and at the end.
QList<JobEventReportRow> consolidate(const JobEventRowLevel &rows, const std::function<void(qsizetype visited)> &advanced = {});

// The top-level rows of a job event pie: those with earnings (earnings pie) or with time
// (time pie), largest first, the rows past the limit gathered under "Others". Row i of the
// level shows rainbow colour i: the rows shown carry it, and "Others" carries its
// children's beside them.
QList<QVariantMap> jobEventPieRows(const JobEventRowLevel &rows, Pie pie, int limit);

// The sum of the key over the rows, or of the rows' earnings or time; absent values count
// as zero.
Decimal sum(const QList<QVariantMap> &rows, const QString &key);
Decimal sum(const JobEventRowLevel &rows, Pie pie);

// What the summary's totals tags read: the sums over the report's clients.
QVariantMap totalsDictionary(const QList<std::shared_ptr<ClientSpec>> &clients);

} // namespace ReportRows
