#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ProjectSpec;
class QMimeData;

// Projects dragged out of the project table: copies of them as a keyed archive under a
// MIME type of our own, read back with the project copies' classes only, within a size
// bound. The project table writes them; the client outline takes them.
namespace DraggedProjects {

inline const QString MimeType = QStringLiteral("application/x-juvo-projects");
// Larger payloads are refused unread.
inline constexpr qsizetype MaximumPayload = 4 * 1024 * 1024;

// The copies in the order given; null for none.
QMimeData *write(const QList<std::shared_ptr<ProjectSpec>> &projects);
// The project copies the data holds, each with an identifier; nothing for data that is
// not a list of project copies within the bounds.
std::optional<QList<std::shared_ptr<ProjectSpec>>> read(const QMimeData &data);

} // namespace DraggedProjects
