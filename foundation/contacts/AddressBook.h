#pragma once

#include "foundation/Hook.h"
#include "foundation/contacts/ContactCard.h"
#include "foundation/contacts/ContactGroup.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AddressBookStore;
struct AddressBookChanges;

// Whether the shared book may live in the desktop's contacts service. The client program
// installs its own, which allows it unless existing clients already link to cards of the
// folder; headless runs and the server keep to the folder.
class AddressBookHooks : public Hook<AddressBookHooks>
{
public:
    virtual ~AddressBookHooks() = default;
    virtual bool mayUseDesktopBook() const { return false; }
};

// The address book: people and groups, kept in a store: a folder of vCard files (one card
// a file named by its UID, the layout contact tools on Linux share) or an address book of
// the desktop's contacts service (Evolution Data Server). A record's
// identifier is its UID followed by ":ABPerson" or ":ABGroup". Changes stay in memory
// until save(), which writes each changed record; changes other programs make to the
// store are read in and announced with kDatabaseChangedExternallyNotification. A record
// another program changed since it was read is read again when saved, and only the
// fields changed here are written over it. Main thread only.
class AddressBook : public QObject
{
    Q_OBJECT

public:
    // Posted with this book as object and the identifiers of the records that other
    // programs added, changed and removed, as string lists under the three keys.
    static const QString kDatabaseChangedExternallyNotification;
    static const QString kInsertedRecordsKey;
    static const QString kUpdatedRecordsKey;
    static const QString kDeletedRecordsKey;
    // The user default naming the folder of the shared book; set, it keeps the book there.
    static const QString kDirectoryDefaultsKey;
    // The user default holding the shared book's store, chosen at its first start:
    // kDesktopStore or kFolderStore.
    static const QString kStoreDefaultsKey;
    static const QString kDesktopStore;
    static const QString kFolderStore;

    // The shared book. At the first start its store is the desktop's default address book
    // when AddressBookHooks allows it, no folder is set in the user defaults and the
    // service answers on the session bus; else the folder of the user default, else
    // defaultDirectory(). The choice is stored and logged.
    static AddressBook &sharedAddressBook();
    static void resetSharedAddressBook();
    // "ZYR Software/Contacts" in the user's data folder; beside the data folder rather
    // than inside it, so that backups and moves of the data folder leave it alone.
    static QString defaultDirectory();

    // Reads the folder, making it when it is missing, and watches it. People are version
    // 3.0 cards, groups version 4.0 cards of the kind "group".
    explicit AddressBook(const QString &directory, QObject *parent = nullptr);
    ~AddressBook() override;

    // The address book of the desktop's service with that source UID, else the user's
    // default one; nothing (with the reason) when the service does not answer.
    static std::unique_ptr<AddressBook> desktopAddressBook(const QString &sourceUid = {}, QString *error = nullptr);

    // The folder of the book; empty for the desktop's.
    QString directory() const;

    // People, in the order of their identifiers.
    QList<ContactCard> people() const;
    std::optional<ContactCard> personForUniqueId(const QString &identifier) const;
    // The people whose custom property holds the value, compared ignoring case.
    QList<ContactCard> peopleWithCustomValue(const QString &propertyName, const QString &value) const;
    // Gives a person without identifier a new one. False when the identifier is taken or
    // not a person's, or a custom field is not registered.
    bool addPerson(ContactCard &person);
    // Replaces the person of the same identifier; false when there is none or a custom
    // field is not registered.
    bool updatePerson(const ContactCard &person);

    // Groups, in the order of their identifiers.
    QList<ContactGroup> groups() const;
    std::optional<ContactGroup> groupForUniqueId(const QString &identifier) const;
    // The groups whose name equals the text ignoring case.
    QList<ContactGroup> groupsNamed(const QString &name) const;
    ContactGroup addGroup(const QString &name);
    // The people of the group that exist, in member order.
    QList<ContactCard> members(const QString &groupIdentifier) const;
    bool isMember(const QString &groupIdentifier, const QString &personIdentifier) const;
    // False when the group or person is missing, or nothing changes.
    bool addMember(const QString &groupIdentifier, const QString &personIdentifier);
    bool removeMember(const QString &groupIdentifier, const QString &personIdentifier);

    // Removes a person (and its memberships) or a group; false when there is none.
    bool removeRecord(const QString &identifier);

    // The user's own card.
    std::optional<ContactCard> me() const;
    // An empty identifier clears it; false when there is no such person.
    bool setMe(const QString &personIdentifier);

    // Registers a custom text property of people, stored as an X- property of its own.
    // False when its X- name is one the book uses or another property's.
    bool registerPersonProperty(const QString &name);
    QStringList personProperties() const;

    // The person's card as vCard data.
    std::optional<QByteArray> vCardRepresentation(const QString &personIdentifier) const;
    // The first person of vCard data, not added to the book.
    std::optional<ContactCard> personFromVCard(const QByteArray &data, QString *error = nullptr) const;
    // Adds every person of the data (group cards are left out); a card whose UID the
    // book holds already gets a new one. Answers the new people's identifiers.
    QStringList importVCards(const QByteArray &data, QString *error = nullptr);

    bool hasUnsavedChanges() const;
    // Writes the changed records, removes the removed ones; false (with the reason) when a
    // record could not be written, which then stays unsaved.
    bool save(QString *error = nullptr);

private:
    AddressBook(std::unique_ptr<AddressBookStore> store, QObject *parent);

    void takeChanges(const AddressBookChanges &changes);
    bool customFieldsRegistered(const ContactCard &person) const;
    // Takes in the changes another program stored in the record since it was read,
    // keeping the fields changed here; true when the record changed.
    bool takeStoredChanges(const QString &identifier);
    bool writeRecord(const QString &identifier, QString *error);
    void forget(const QString &identifier);
    qsizetype memberIndex(const ContactGroup &group, const QString &personIdentifier) const;

    std::unique_ptr<AddressBookStore> m_store;
    QMap<QString, ContactCard> m_people;
    QMap<QString, ContactGroup> m_groups;
    QString m_me;
    QStringList m_customProperties;

    // The records as last read or written, which a save compares field by field.
    QHash<QString, ContactCard> m_peopleAsStored;
    QHash<QString, ContactGroup> m_groupsAsStored;
    QSet<QString> m_unsaved; // identifiers whose record must be written
    QSet<QString> m_removed; // identifiers whose stored record must be removed
    bool m_meUnsaved = false;
};
