#pragma once

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <utility>

// An undoable edit the pane sent to the service before pushing the command: undo sends the
// value from before, and each redo but the first (the one the push runs) the value after.
template<typename Value>
class SentCommand : public QUndoCommand
{
public:
    using Send = std::function<void(const Value &value)>;

    SentCommand(const QString &text, Send send, Value before, Value after)
        : QUndoCommand(text)
        , m_send(std::move(send))
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }

    void undo() override { m_send(m_before); }
    void redo() override
    {
        if (!std::exchange(m_pushed, false))
            m_send(m_after);
    }

private:
    Send m_send;
    Value m_before;
    Value m_after;
    bool m_pushed = true;
};
