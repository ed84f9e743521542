#pragma once

#include <QByteArray>
#include <QString>
#include <QUndoCommand>

#include <functional>

// "Add Job Event" and "Delete Job Event": a job event put into its project or taken out of
// it, and the other way round on undo. Undo and redo send the same copy with the same
// identifier again, into the project and place it was added to or deleted from.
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
    // Puts the copy in (true) or takes it out (false).
    using Apply = std::function<void(const Place &place, bool present)>;

    // `adds`: the first redo adds the event; otherwise it deletes it.
    JobEventPresenceCommand(Apply apply, Place place, bool adds);

    void undo() override;
    void redo() override;

private:
    Apply m_apply;
    Place m_place;
    bool m_adds;
};
