/*
 * Turns bytes sent by a peer into to-do or file objects, and tells whether a value can be stored
 * in a project's list. Both decoders go through peerObject(), which names the accepted classes to
 * the unarchiver, and they yield null for empty data or an object of another class.
 */
#include "network/service/PeerCabinet.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/store/StoredValues.h"
#include "network/NetLogging.h"
#include "transfer/ValueCopies.h"
#include "transfer/projects/ProjectToDoSpec.h"

namespace PeerCabinet {

namespace {

    ArchivablePtr peerObject(const QByteArray &data, const QStringList &classes)
    {
        if (data.isEmpty())
            return nullptr;
        const DataManager::ClosedToAdditions closed;
        return KeyedUnarchiver::unarchivedObject(data, classes);
    }

} // namespace

// Two archived forms are accepted: a spec is turned into a to-do, and a to-do is returned as
// decoded.
ProjectToDoPtr toDo(const QByteArray &data)
{
    const ArchivablePtr object = peerObject(data, {ProjectToDo::ArchiveClassName, ProjectToDoSpec::ArchiveClassName});
    if (const auto copy = std::dynamic_pointer_cast<ProjectToDoSpec>(object))
        return projectToDoWithProjectToDoSpec(*copy);
    return std::dynamic_pointer_cast<ProjectToDo>(object);
}

AssociatedFilePtr file(const QByteArray &data)
{
    return std::dynamic_pointer_cast<AssociatedFile>(peerObject(data, {AssociatedFile::ArchiveClassName}));
}

// `further` counts the levels around the value beyond the usual two: with 1, the check allows for
// 3.
bool storableInList(const QVariant &value, int further)
{
    // Around an element of a project's list: the file's dictionary and the list.
    const QString error = StoredValues::storeError(value, 2 + further);
    if (error.isEmpty())
        return true;
    qCInfo(lcNetServer).noquote() << "server: refused a value the store could not write:" << error;
    return false;
}

} // namespace PeerCabinet
