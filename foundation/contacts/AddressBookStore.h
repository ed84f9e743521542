#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/contacts/ContactGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One stored record: a person or a group.
struct AddressBookRecord
{
    std::optional<ContactCard> person;
    std::optional<ContactGroup> group;
    QString identifier() const { return person ? person->uniqueId : group->uniqueId; }
    bool operator==(const AddressBookRecord &) const = default;
};

// What other programs changed in a store: records added or changed, identifiers of
// records no longer stored, and the identifier of the user's own card.
struct AddressBookChanges
{
    QList<AddressBookRecord> changed;
    QStringList removed;
    QString me;
};

// Where an address book keeps its records: what AddressBook asks of the folder of vCard
// files and of the desktop's contacts service. Only the address book includes this; the
// book keeps the records in memory and decides what a change means, the store reads and
// writes them. Main thread only.
class AddressBookStore
{
public:
    using Record = AddressBookRecord;
    using Changes = AddressBookChanges;
    using ChangeHandler = std::function<void(const Changes &)>;

    virtual ~AddressBookStore() = default;

    // The folder of a store of files; empty for a service.
    virtual QString directory() const { return {}; }
    // The registered custom properties, which reading a person needs.
    virtual void setCustomProperties(const QStringList &names) = 0;
    // Called with the changes of other programs as they are noticed.
    virtual void setChangeHandler(ChangeHandler handler) = 0;

    // Every record, and the identifier of the user's own card.
    virtual QList<Record> load() = 0;
    virtual QString readMe() const = 0;
    // The record as stored now; nothing when it is not stored or cannot be read.
    virtual std::optional<Record> read(const QString &identifier) const = 0;
    // The identifier of a group made here.
    virtual QString newGroupIdentifier(const QString &name) const = 0;

    // Writes the record, answering it as read back; nothing (with the reason) on failure.
    virtual std::optional<Record> write(const Record &record, QString *error) = 0;
    virtual bool remove(const QString &identifier, QString *error) = 0;
    // An empty identifier clears the user's own card.
    virtual bool writeMe(const QString &identifier, QString *error) = 0;
    // Called after each save.
    virtual void didSave() { }
};
