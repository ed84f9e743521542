#pragma once

#include <QStringList>

class QMimeData;

// Quick timer events dropped onto a project of the project table (its projects are
// dragged out as DraggedProjects). They travel as a keyed archive under a MIME type of
// our own and are read with the allowed classes only, within a size bound.
namespace ProjectListDragAndDrop {

inline const QString QuickTimerEventsMimeType = QStringLiteral("application/x-juvo-quick-timer-events");
// Larger payloads are refused unread.
inline constexpr qsizetype MaximumPayload = 4 * 1024 * 1024;

// Whether the data may be dropped onto a project: quick timer events, and none of this
// table's own projects.
bool canDropOnProject(const QMimeData &data);
// Files each event in the project, in the group of the parent identifier (none: at the top
// level) from `index` on (-1: appended), and tells the quick timers which events the
// service took: they leave the quick timer list only then. The number filed; 0 for data
// that is not a list of job event copies within the bounds.
int fileQuickTimerEvents(const QMimeData &data, const QString &projectIdentifier, const QString &parentIdentifier = {}, qint64 index = -1);

} // namespace ProjectListDragAndDrop
