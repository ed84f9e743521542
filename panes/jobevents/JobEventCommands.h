#pragma once

#include <QByteArray>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

#include <functional>

// "Job Event Change": one value of one job event, sent again with the old value on undo and
// the new one on redo. The edit was sent before the command was pushed, so the first redo
// sends nothing.
class JobEventChangeCommand : public QUndoCommand
{
public:
    // Sends the value for the key without recording anything.
    using Send = std::function<void(const QString &eventId, const QString &parentId, const QString &projectId, const QVariant &value, const QString &key)>;

    struct Change
    {
        QString eventId;
        QString parentId;
        QString projectId;
        QString key;
        QVariant oldValue;
        QVariant newValue;
    };

    JobEventChangeCommand(Send send, Change change);

    void undo() override;
    void redo() override;

private:
    Send m_send;
    Change m_change;
    bool m_sent = true;
};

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
