#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/contacts/ContactGroup.h"
#include "foundation/io/FileIdentity.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

// The address book: people and groups kept as a folder of vCard files, one card a file
// named by its UID ("<uid>.vcf"), the layout contact tools on Linux share. People are
// version 3.0 cards, groups version 4.0 cards of the kind "group". A record's identifier
// is its UID followed by ":ABPerson" or ":ABGroup". Changes stay in memory until save(),
// which writes each changed card atomically; changes other programs make to the folder
// are read in and announced with kDatabaseChangedExternallyNotification. A card another
// program changed since it was read is read again when saved, and only the fields
// changed here are written over it. Main thread only.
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
    // The user default naming the folder of the shared book.
    static const QString kDirectoryDefaultsKey;

    // The book in the folder of the user default, else defaultDirectory().
    static AddressBook &sharedAddressBook();
    static void resetSharedAddressBook();
    // "ZYR Software/Contacts" in the user's data folder; beside the data folder rather
    // than inside it, so that backups and moves of the data folder leave it alone.
    static QString defaultDirectory();

    // Reads the folder, making it when it is missing, and watches it.
    explicit AddressBook(const QString &directory, QObject *parent = nullptr);
    ~AddressBook() override;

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
    // Writes the changed records, removes the files of removed ones; false (with the
    // reason) when a file could not be written, whose record then stays unsaved.
    bool save(QString *error = nullptr);

private:
    using FileState = FileStamp;
    struct FileRecord
    {
        std::optional<ContactCard> person;
        std::optional<ContactGroup> group;
        QString identifier() const;
    };

    std::optional<FileRecord> readFile(const QString &path) const;
    void load();
    void checkForExternalChanges();
    void watchFiles();
    bool customFieldsRegistered(const ContactCard &person) const;
    QString newFilePath(const QString &identifier) const;
    bool writeRecord(const QString &identifier, QString *error);
    // Takes in the changes another program made to the record's file since it was read,
    // keeping the fields changed here; true when the record changed.
    bool takeChangesFromDisk(const QString &identifier, const QString &path);
    QString mePath() const;
    QString readMe() const;
    void forget(const QString &identifier);
    qsizetype memberIndex(const ContactGroup &group, const QString &personIdentifier) const;

    QString m_directory;
    QMap<QString, ContactCard> m_people;
    QMap<QString, ContactGroup> m_groups;
    QString m_me;
    QStringList m_customProperties;

    QHash<QString, QString> m_pathOfRecord; // identifier to file
    QHash<QString, QString> m_recordOfPath; // file to identifier
    QHash<QString, FileState> m_fileStates; // file to its state when last read or written
    QHash<QString, FileRecord> m_asOnDisk; // identifier to its record as last read or written
    QSet<QString> m_unsaved; // identifiers whose file must be written
    QStringList m_filesToRemove;
    bool m_meUnsaved = false;

    QFileSystemWatcher m_watcher;
    QTimer m_settle; // lets a burst of file events settle before the folder is read
};
