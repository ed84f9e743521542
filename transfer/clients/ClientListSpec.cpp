/*
 * Keeps the shared list of client copies and announces each insertion and removal. The public
 * calls wrap the change in an undo command when the application has an undo stack and otherwise
 * apply it directly; both ways end in the private insert() and remove(), which alter the list and
 * post the notice. Undo and redo use the same two methods, so observers hear of those changes too.
 */
#include "transfer/clients/ClientListSpec.h"

#include "foundation/SharedInstances.h"
#include "foundation/objects/ChangeNotifications.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/clients/ClientSpec.h"

#include <QUndoCommand>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {
const QString ClientSpecsRelationship = u"clientSpecs"_s;

std::shared_ptr<ClientListSpec> &sharedList()
{
    static constinit SharedInstance<std::shared_ptr<ClientListSpec>> list(SharedInstances::Stage::Copies);
    return list.ensure();
}

} // namespace

// One insertion or removal, undone by its opposite with the same object and index.
class ClientListChange : public QUndoCommand
{
public:
    ClientListChange(const std::shared_ptr<ClientListSpec> &list, const std::shared_ptr<ClientSpec> &client, qsizetype index, bool insertion)
        : m_list(list)
        , m_client(client)
        , m_index(index)
        , m_insertion(insertion)
    {
    }

    void redo() override { apply(m_insertion); }
    void undo() override { apply(!m_insertion); }

private:
    void apply(bool insert)
    {
        const auto list = m_list.lock();
        // The command holds the list weakly, so one still on the undo stack after the list was
        // dropped does nothing.
        if (!list)
            return;
        if (insert)
            list->insert(m_client, m_index);
        else
            list->remove(m_client, m_index);
    }

    std::weak_ptr<ClientListSpec> m_list;
    // Held strongly, so that a removed client lives on for undo to put back.
    std::shared_ptr<ClientSpec> m_client;
    qsizetype m_index;
    bool m_insertion;
};

std::shared_ptr<ClientListSpec> ClientListSpec::sharedInstance()
{
    std::shared_ptr<ClientListSpec> &list = sharedList();
    if (!list)
        list = std::make_shared<ClientListSpec>();
    return list;
}

void ClientListSpec::resetSharedInstance()
{
    sharedList().reset();
}

void ClientListSpec::insertInClientSpecs(const std::shared_ptr<ClientSpec> &client, qsizetype index)
{
    if (!client)
        return;
    if (QUndoStack *stack = InterfaceHooks::current().undoStack())
        stack->push(new ClientListChange(shared_from_this(), client, index, true));
    else
        insert(client, index);
}

void ClientListSpec::removeInClientSpecs(const std::shared_ptr<ClientSpec> &client, qsizetype index)
{
    // Without this test a client that is not listed would leave a command whose undo inserts it.
    if (!client || !m_clientSpecs.contains(client))
        return;
    if (QUndoStack *stack = InterfaceHooks::current().undoStack())
        stack->push(new ClientListChange(shared_from_this(), client, index, false));
    else
        remove(client, index);
}

void ClientListSpec::insert(const std::shared_ptr<ClientSpec> &client, qsizetype index)
{
    if (index < 0 || index > m_clientSpecs.size())
        index = m_clientSpecs.size();
    m_clientSpecs.insert(index, client);
    notifyKeyedRelationshipValueAdded(this, ClientSpecsRelationship, QVariant::fromValue(client), quint32(index));
}

void ClientListSpec::remove(const std::shared_ptr<ClientSpec> &client, qsizetype index)
{
    // The client is found by pointer, not by index. The index only goes into the notice and, on
    // undo, back to insert(), so callers should pass the client's real position.
    if (!m_clientSpecs.removeOne(client))
        return;
    notifyKeyedRelationshipValueRemoved(this, ClientSpecsRelationship, QVariant::fromValue(client), quint32(index));
}
