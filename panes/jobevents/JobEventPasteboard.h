#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QMimeData;

// The job events the list puts on the pasteboard and in its drags: our own type, a
// versioned envelope of archived job event copies that is read only within size bounds and
// with the job event classes alone allowed, beside tab-separated text for other programs.
namespace JobEventPasteboard {

// "application/x-juvo-job-events".
extern const QString MimeType;
// The drag's source: which list and which drag, so that only the outline's own drag moves.
extern const QString SourceMimeType;

constexpr int Version = 1;
// Bounds of what is read: the whole envelope, one copy, and their number.
constexpr qsizetype MaximumSize = 64 * 1024 * 1024;
constexpr qsizetype MaximumEntrySize = 4 * 1024 * 1024;
constexpr quint32 MaximumCount = 100000;

QByteArray encode(const QList<JobEventGroupSpecPtr> &events);
// Nothing for data of another version, beyond the bounds, with trailing bytes, or with one
// copy that is no job event.
std::optional<QList<JobEventGroupSpecPtr>> decode(const QByteArray &data);

// One line of an event: name, start date, time, rate and earnings as money, notes.
QString textLine(const JobEventGroupSpec &event);

// Both forms together, and the drag's source when given.
QMimeData *mimeData(const QList<JobEventGroupSpecPtr> &events, const QString &text, const QByteArray &source = {});

// Whether a drop of job events goes where it is proposed, and where. `targetType` is the
// proposed item's type (none: the top level, taken as a timed event), `childIndex` the
// place among its children (-1: onto the item itself).
struct DraggedNode
{
    bool topLevel = true;
    // The node's group is the proposed item.
    bool parentIsTarget = false;
    bool isGroup = false;
};
struct DropTarget
{
    bool exists = false;
    bool isGroup = false;
    bool hasChildren = false;
    // The proposed item lies inside one of the dragged groups.
    bool insideDraggedGroup = false;
};
struct DropAnswer
{
    bool accepted = false;
    // -1 onto the proposed item (into the group), otherwise the place among its children.
    int childIndex = -1;
    bool operator==(const DropAnswer &) const = default;
};
DropAnswer validateDrop(const DropTarget &target, int childIndex, const QList<DraggedNode> &dragged);

} // namespace JobEventPasteboard
