/*
 * Reads and changes one project to-do for scripts, finding it again by project and identifier at
 * each use. The three setters meet in edit(), which sends the change through the to-do table when
 * that shows the to-do, and otherwise straight to the service with an undo command of its own. A
 * priority is checked before it gets that far.
 */
#include "scripting/ToDoAdaptor.h"

#include "controls/shared/SharedUndoStack.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/client/NetClientController.h"
#include "panes/SentCommand.h"
#include "panes/todos/ToDoController.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptingLogging.h"
#include "shell/registry/PaneRegistry.h"

using namespace Qt::StringLiterals;

ToDoAdaptor::ToDoAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

std::shared_ptr<ProjectToDo> ToDoAdaptor::toDo() const
{
    const auto toDos = NetClientController::sharedInstance().gateway().toDosForProjectWithId(m_object.owner());
    if (toDos) {
        for (const auto &toDo : *toDos) {
            if (toDo->uniqueIdentifier() == m_object.identifier())
                return toDo;
        }
    }
    m_object.gone(u"to-do"_s);
    return nullptr;
}

void ToDoAdaptor::edit(const QString &key, const QVariant &value)
{
    const auto toDo = this->toDo();
    if (!toDo)
        return;
    const QString identifier = toDo->uniqueIdentifier();
    const QString projectId = m_object.owner();
    // Created before either path sends, because the refusal text is read from it after a failed
    // send.
    ScriptCall call;
    // The table's own change where it shows the to-do: its rules, its undo.
    auto *table = dynamic_cast<ToDoController *>(PaneRegistry::shared().pane(PaneRegistry::Role::ToDoList));
    if (table && ToDoController::registeredToDo(identifier)) {
        if (!table->toDoWithId(identifier, value, key, projectId))
            m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the change"_s);
        return;
    }
    const QVariant before = toDo->valueForKey(key);
    // On the direct path an unchanged value sends nothing and leaves no undo step.
    if (before == value)
        return;
    // Captures the strings by value and neither the to-do nor this adaptor, since a command on the
    // undo stack can outlive both. A failure here is just logged: the script's call is over by
    // then.
    const auto send = [identifier, projectId, key](const QVariant &sent) {
        if (!NetClientController::sharedInstance().gateway().toDoWithId(identifier, sent, key, projectId))
            qCWarning(lcScripting).noquote() << "the service did not take" << key << "of to-do" << identifier;
    };
    if (!NetClientController::sharedInstance().gateway().toDoWithId(identifier, value, key, projectId)) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the change"_s);
        return;
    }
    // Pushed after the service has taken the value, so a refused change leaves nothing to undo.
    sharedUndoStack().push(new SentCommand<QVariant>(tr("To Do Change"), send, before, value));
}

QString ToDoAdaptor::uniqueID() const
{
    return m_object.identifier();
}

QString ToDoAdaptor::name() const
{
    const auto toDo = this->toDo();
    return toDo ? toDo->name() : QString();
}

void ToDoAdaptor::setName(const QString &name)
{
    edit(ProjectToDoKeys::Name, name);
}

QString ToDoAdaptor::notes() const
{
    const auto toDo = this->toDo();
    return toDo ? toDo->notes() : QString();
}

void ToDoAdaptor::setNotes(const QString &notes)
{
    edit(ProjectToDoKeys::Notes, notes);
}

int ToDoAdaptor::priority() const
{
    const auto toDo = this->toDo();
    return toDo ? toDo->priority() : 0;
}

// Other numbers are refused, not rounded: 3 gets the error and nothing is sent.
void ToDoAdaptor::setPriority(int priority)
{
    // The table's priorities: none, high, medium and low.
    if (priority != ProjectToDo::NoPriority && priority != ProjectToDo::HighPriority && priority != ProjectToDo::MediumPriority
        && priority != ProjectToDo::LowPriority) {
        m_object.invalid(u"the priority is 0 (none), 1 (high), 5 (medium) or 9 (low), not %1"_s.arg(priority));
        return;
    }
    edit(ProjectToDoKeys::Priority, priority);
}
