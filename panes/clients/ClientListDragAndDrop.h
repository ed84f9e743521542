#pragma once

#include "foundation/plist/Archivable.h"

#include <QObject>
#include <QStringList>

#include <optional>

class ClientListController;
class QMimeData;

// Clients dragged within the client outline: into a group, to another group, or out of
// their group to the top level; projects dragged from the project list onto another
// client, which moves them there; and, in the single-user edition, project files dropped
// on a client. The drag carries copies of the clients under a MIME type
// of our own; a drop reads them with the client copies' classes only and acts only on
// clients the list shows. Each move is a request to the data service.
class ClientListDragAndDrop : public QObject
{
    Q_OBJECT

public:
    static const QString ClientsMimeType;
    // Larger payloads are refused unread.
    static constexpr qsizetype MaximumPayload = 4 * 1024 * 1024;

    explicit ClientListDragAndDrop(ClientListController &list);

    // The clients among the entries (not groups, not All Clients); null when there are
    // none, so nothing is dragged.
    QMimeData *writeItems(const QList<ArchivablePtr> &entries);
    // The identifiers of the client copies the data holds; nothing for data that is not
    // a list of client copies within the bounds.
    static std::optional<QStringList> readClientIdentifiers(const QMimeData &data);
    // Whether the dragged entries may go onto the target (null for the top level): a
    // top-level client only into a group, a member into another group or to the top level.
    static bool validateDrop(const QList<ArchivablePtr> &dragged, const ArchivablePtr &target);
    bool canDrop(const QMimeData &data, const ArchivablePtr &target) const;
    // Project files onto a client, in the single-user edition.
    static bool canDropFiles(const QMimeData &data, const ArchivablePtr &target);
    // Projects the project list shows onto a client that is not theirs: a client, never a
    // group or All Clients.
    static bool canDropProjects(const QMimeData &data, const ArchivablePtr &target);
    // Sends the moves; false when none was sent.
    bool acceptDrop(const QMimeData &data, const ArchivablePtr &target);

private:
    // Moves each project out of its client to the end of the target's, one request a
    // project that the service carries out whole or refuses. Sent only when the user's
    // rules allow both halves; false when none moved.
    bool moveProjects(const QMimeData &data, const ArchivablePtr &target);
    // The dragged clients as the list shows them now, found by identifier.
    QList<ArchivablePtr> draggedEntries(const QMimeData &data) const;

    ClientListController &m_list;
    // The identifiers of the drag that started in this outline; cleared by each drop.
    QStringList m_draggedIdentifiers;
};
