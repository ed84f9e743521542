#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUndoCommand>

#include <functional>

// "Add Job Event" and "Delete Job Event": job events put into their project or taken out of
// it, and the other way round on undo. Undo and redo send the same copies with the same
// identifiers again, into the project and places they were added to or deleted from.
class JobEventPresenceCommand : public QUndoCommand
{
public:
    struct Place
    {
        QByteArray archive;
        QString identifier;
        QString parentId;
        qint64 index = -1;
        QString projectId;
    };
    // Puts the copies in (true) or takes them out (false); false when the change did not
    // go through, and the step then leaves the stack.
    using Apply = std::function<bool(const QList<Place> &places, bool present)>;

    // `adds`: the command adds the events; otherwise it deletes them. `done`: the service
    // has carried out the change already, so the first redo sends nothing.
    JobEventPresenceCommand(Apply apply, QList<Place> places, bool adds, bool done = false);

    void undo() override;
    void redo() override;

private:
    Apply m_apply;
    QList<Place> m_places;
    bool m_adds;
    bool m_done;
};
