#pragma once

#include <QString>
#include <QUndoCommand>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// "To Do Change": one value of one to-do, sent again with the old value on undo and the
// new one on redo. The edit was sent before the command was pushed, so the first redo
// sends nothing.
class ToDoChangeCommand : public QUndoCommand
{
public:
    // Sends the value for the key without recording anything.
    using Send = std::function<void(const QString &toDoId, const QVariant &value, const QString &key, const QString &projectId)>;

    struct Change
    {
        QString toDoId;
        QString projectId;
        QString key;
        QVariant oldValue;
        QVariant newValue;
    };

    ToDoChangeCommand(Send send, Change change);

    void undo() override;
    void redo() override;

private:
    Send m_send;
    Change m_change;
    bool m_sent = true;
};

// "Add To Do" and "Delete To Do": a to-do put into its project or taken out of it, and the
// other way round on undo. Undo and redo send the same to-do (its stored values, its
// identifier among them) into the project and place it was added to or deleted from.
class ToDoPresenceCommand : public QUndoCommand
{
public:
    struct Place
    {
        QVariantMap values;
        qint64 index = -1;
        QString projectId;
    };
    // Puts the to-do in (true) or takes it out (false).
    using Apply = std::function<void(const Place &place, bool present)>;

    // `adds`: the command stands for an addition; otherwise for a deletion. Either was
    // sent before the command was pushed.
    ToDoPresenceCommand(Apply apply, Place place, bool adds);

    void undo() override;
    void redo() override;

private:
    Apply m_apply;
    Place m_place;
    bool m_adds;
    bool m_sent = true;
};
