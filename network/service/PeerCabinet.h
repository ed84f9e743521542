#pragma once

#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectToDo.h"

#include <QByteArray>
#include <QVariant>

// What peers send for a project's cabinet, read as the data service reads it: with the
// class-wide tables closed, so that a copy carrying a stored object's identifier cannot
// take that object's place in them.
namespace PeerCabinet {

// A model to-do from the archive of a to-do or of its copy; nothing for anything else.
ProjectToDoPtr toDo(const QByteArray &data);
// A file of the cabinet from its archive; nothing for anything else.
AssociatedFilePtr file(const QByteArray &data);
// Whether the store can write the value in one of a project's lists (to-dos, files), this
// many containers further in; what it could not write is refused, with a log line,
// before it is answered.
bool storableInList(const QVariant &value, int further = 0);

} // namespace PeerCabinet
