#pragma once

#include <QList>

#include <memory>

class ClientSpec;

// The client connection's one list of client copies. Insertions and removals are undone
// through the application's undo stack when there is one.
class ClientListSpec : public std::enable_shared_from_this<ClientListSpec>
{
public:
    // The one list, made on first use.
    static std::shared_ptr<ClientListSpec> sharedInstance();
    // Tests: drops the shared list; the next sharedInstance() makes a new one.
    static void resetSharedInstance();

    const QList<std::shared_ptr<ClientSpec>> &clientSpecs() const { return m_clientSpecs; }
    // Posts the change of "clientSpecs"; an index past the end appends.
    void insertInClientSpecs(const std::shared_ptr<ClientSpec> &client, qsizetype index);
    // Removes that very object, not an equal one.
    void removeInClientSpecs(const std::shared_ptr<ClientSpec> &client, qsizetype index);

private:
    friend class ClientListChange;
    void insert(const std::shared_ptr<ClientSpec> &client, qsizetype index);
    void remove(const std::shared_ptr<ClientSpec> &client, qsizetype index);

    QList<std::shared_ptr<ClientSpec>> m_clientSpecs;
};
