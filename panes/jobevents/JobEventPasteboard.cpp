/*
 * Turns job event copies into a byte envelope and back, writes the tab-separated line of an event,
 * and answers where a drop may go. Copying runs through mimeData(), which stores the bytes of
 * encode() beside the caller's text; decode() reads the same layout back and yields either the
 * whole list or nothing. These functions keep no state, so encode() and decode() must change
 * together, with Version raised when the layout does.
 */
#include "panes/jobevents/JobEventPasteboard.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/numbers/CurrencyText.h"
#include "transfer/jobevents/JobEventSpecFactory.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

using namespace Qt::StringLiterals;

namespace JobEventPasteboard {

const QString MimeType = u"application/x-juvo-job-events"_s;
const QString SourceMimeType = u"application/x-juvo-job-events-source"_s;

namespace {
    constexpr char Magic[] = "JUVOJOBEVENTS";
} // namespace

// The layout is the 13 bytes of Magic, a 2-byte version, a 4-byte count, then for each event a
// 4-byte length and its archive. An empty list is thus 19 bytes and decodes to an empty list, not
// to nothing.
QByteArray encode(const QList<JobEventGroupSpecPtr> &events)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // Written raw, without a length prefix or the closing null, so that decode() can compare the
    // first bytes directly.
    out.writeRawData(Magic, int(sizeof(Magic) - 1));
    out << quint16(Version) << quint32(events.size());
    for (const JobEventGroupSpecPtr &event : events)
        out << event->data();
    return data;
}

std::optional<QList<JobEventGroupSpecPtr>> decode(const QByteArray &data)
{
    if (data.size() > MaximumSize || !data.startsWith(QByteArray(Magic)))
        return std::nullopt;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    in.skipRawData(int(sizeof(Magic) - 1));
    quint16 version = 0;
    quint32 count = 0;
    in >> version >> count;
    // Data that ends within the header leaves the stream's status other than Ok, so the two
    // numbers are not used.
    if (in.status() != QDataStream::Ok || version != Version || count > MaximumCount)
        return std::nullopt;
    QList<JobEventGroupSpecPtr> events;
    for (quint32 i = 0; i < count; ++i) {
        // The length is read first, so that no entry past the bounds is ever allocated.
        quint32 length = 0;
        in >> length;
        // 0xFFFFFFFF is how QDataStream marks a null byte array. The length is also held against
        // what remains: 101 with 100 bytes left is refused.
        if (in.status() != QDataStream::Ok || length == 0xFFFFFFFF || qsizetype(length) > MaximumEntrySize
            || qsizetype(length) > data.size() - in.device()->pos())
            return std::nullopt;
        QByteArray entry(qsizetype(length), Qt::Uninitialized);
        if (in.readRawData(entry.data(), int(length)) != int(length))
            return std::nullopt;
        // Only the job event classes are allowed in a copy.
        const JobEventGroupSpecPtr event = JobEventSpecFactory::initWithData(entry);
        if (!event)
            return std::nullopt;
        events.append(event);
    }
    if (!in.atEnd())
        return std::nullopt;
    return events;
}

// The five tabs are written whatever the event holds, so a line without notes still has six
// fields, the last one empty.
QString textLine(const JobEventGroupSpec &event)
{
    QString line = event.jobEventName() + u'\t' + CalendarDate::localizedShortFormatString(event.jobEventStartDate()) + u'\t' + event.jobEventTime() + u'\t'
        + formattedCurrencyValue(event.jobEventRate()) + u'\t' + formattedCurrencyValue(event.jobEventEarnings()) + u'\t';
    if (!event.jobEventNotes().isEmpty())
        line += event.jobEventNotes();
    return line + u'\n';
}

// The result has no parent and belongs to the caller. Without a source the source format is absent
// altogether, not present and empty.
QMimeData *mimeData(const QList<JobEventGroupSpecPtr> &events, const QString &text, const QByteArray &source)
{
    auto *data = new QMimeData;
    data->setData(MimeType, encode(events));
    data->setText(text);
    if (!source.isEmpty())
        data->setData(SourceMimeType, source);
    return data;
}

// The answer starts from the proposed place, and later rules can only turn it down. A childIndex
// of -1 coming in is refused, while -1 going out means into the group: index 2 in a group of
// three, for a child of another group, gives {true, -1}.
DropAnswer validateDrop(const DropTarget &target, int childIndex, const QList<DraggedNode> &dragged)
{
    // Between rows only, never onto an event, and never into what is dragged.
    bool accepted = childIndex >= 0 && !(target.exists && target.insideDraggedGroup);
    // One node that may not go there refuses the whole drag, so a mixed selection is never dropped
    // in part.
    for (const DraggedNode &node : dragged) {
        // A top-level event goes only into a group; nothing goes back where it is.
        if ((node.topLevel && !target.isGroup) || node.parentIsTarget) {
            accepted = false;
            break;
        }
    }
    // A group never goes into a group.
    const bool groupDragged = std::any_of(dragged.cbegin(), dragged.cend(), [](const DraggedNode &node) { return node.isGroup; });
    if (groupDragged && (target.hasChildren || target.isGroup))
        accepted = false;
    // Between a group's children means into the group.
    return {accepted, target.isGroup ? -1 : childIndex};
}

} // namespace JobEventPasteboard
