/*
 * Builds the begin and end markers of repeated template blocks and finds the stretch of a text
 * they enclose. A kind leads through its block name to a pair of angle markers; the search derives
 * their square forms as well and settles on one form before it measures. The text is only read,
 * and no state is kept.
 */
#include "documents/tags/LineBlocks.h"

#include "documents/tags/FillText.h"
#include "foundation/text/TagReplacement.h"

#include <array>

using namespace Qt::StringLiterals;

namespace LineBlocks {

namespace {

    // In the order of Kind.
    constexpr std::array<const char *, 11> BlockNames{
        "CLIENT", "PROJECT", "JOB EVENT", "FLAT RATE", "PAYMENT", "EXPENSE", "NONBILLABLE", "EMPL.", "EMPL. LOG", "ACCOUNT ACTIVITY", "OVERDUE INVOICES",
    };

    QString marker(const char *word, Kind kind)
    {
        return u"<$%1 %2 LINE>"_s.arg(QLatin1StringView(word), QLatin1StringView(BlockNames[size_t(kind)]));
    }

    std::optional<Range> rangeOfForm(const FillText &text, const QString &begin, const QString &end)
    {
        const qsizetype start = text.indexOf(begin);
        if (start < 0)
            return std::nullopt;
        // Searched from the start of the text, so a first end marker lying wholly before the begin
        // marker gives nothing, even if another follows. With begin at 10 and an 18-character end
        // marker at 40, the length is 40 + 18 - 10 = 48.
        const qsizetype last = text.indexOf(end);
        if (last < 0 || last + end.size() <= start)
            return std::nullopt;
        return Range{start, last + end.size() - start};
    }

} // namespace

QString beginMarker(Kind kind)
{
    return marker("BEGIN", kind);
}

QString endMarker(Kind kind)
{
    return marker("END", kind);
}

QStringList allMarkers()
{
    QStringList markers;
    for (size_t i = 0; i < BlockNames.size(); ++i)
        markers << beginMarker(Kind(i)) << endMarker(Kind(i));
    return markers;
}

qsizetype longestLineTemplate(Kind kind)
{
    switch (kind) {
    case Kind::Client:
    case Kind::Project:
    case Kind::AccountActivity:
    case Kind::OverdueInvoices:
        return 100'000;
    default:
        return std::numeric_limits<qsizetype>::max();
    }
}

qsizetype longestCut(Kind kind)
{
    // The limit is inclusive: 4,999,999 characters is the longest cut.
    return kind == Kind::EmployeeLog ? std::numeric_limits<qsizetype>::max() : 5'000'000 - 1;
}

std::optional<Range> rangeBetween(const FillText &text, const QString &beginMarker, const QString &endMarker)
{
    const QString squareBegin = TagReplacement::otherForm(beginMarker);
    const QString squareEnd = TagReplacement::otherForm(endMarker);
    const qsizetype begin = text.indexOf(squareBegin);
    const qsizetype end = begin < 0 ? -1 : text.indexOf(squareEnd);
    // Two square markers settle the form: if they stand in the wrong order, the angle ones are not
    // tried.
    if (begin >= 0 && end >= 0)
        return rangeOfForm(text, squareBegin, squareEnd);
    return rangeOfForm(text, beginMarker, endMarker);
}

std::optional<Range> find(const FillText &text, Kind kind)
{
    return rangeBetween(text, beginMarker(kind), endMarker(kind));
}

} // namespace LineBlocks
