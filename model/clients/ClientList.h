#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/contacts/ContactGroup.h"
#include "foundation/objects/NotificationCenter.h"
#include "model/clients/ClientListEntry.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class AllClient;
class JobEventGroup;
class QUndoStack;

// The one list of clients of the data service: the All Clients row first, then clients
// and client groups in display order. It keeps the clients file "clients" in the data
// folder (the records, the global project and invoice counters, the data version and the
// check-out flag) and keeps the clients in step with their people in the address book,
// at start and whenever another program changes the book.
//
// A clients file that cannot be read whole, or that a newer program wrote, is refused:
// the list then holds All Clients alone, the file is never overwritten and the address
// book is left alone (fileError() tells why). Main thread of the data service only.
class ClientList
{
    Q_DECLARE_TR_FUNCTIONS(ClientList)

public:
    static const QString FileName;
    // The last project number of a new client or list.
    static const QString StartingProjectNumber;
    static const QString UserIsCheckedoutStatusChangedNotification;
    static const QString RealClientsKey;
    // The newest data version this program reads.
    static constexpr quint32 HighestVersionNumber = 5;

    static ClientList &sharedInstance();
    // Tests: drops the shared list; the next sharedInstance() makes a new one.
    static void resetSharedInstance();

    ClientList();
    ~ClientList();
    ClientList(const ClientList &) = delete;
    ClientList &operator=(const ClientList &) = delete;

    // The class-wide check-out flag; setting it always posts its notification.
    static bool userIsCheckedout();
    static void setUserIsCheckedout(bool checkedout);
    // The clients file's check-out flag; false when the file, the key or a readable
    // file is missing. Changes nothing.
    static bool checkoutFromDisk();

    static QString rootDirectory();
    static QString savePath();
    static QString filePath();
    static QString addressBookGroupName();

    // --- The clients file ---

    // Reads the clients file into the list. A missing file gives All Clients alone and
    // data version 2. False (with the reason) when the file was refused.
    bool loadClients(QString *error = nullptr);
    bool loadClientsAndSyncWithAddresssBook(QString *error = nullptr);
    // The file's dictionary; sets the global counter to "100" when it is unset.
    QVariantMap dictionary();
    // Writes the clients file atomically; false (and logged) when it was not written. A
    // list that would write what its last write left there touches nothing.
    bool writeToDisk(QString *error = nullptr);
    // Both false (and logged) when the clients file or the address book was not written.
    bool writeToDiskAndSaveAddressBookDataIfNecessary();
    bool saveAddressBookIfNecessary();
    // Why the clients file was refused; empty when it was read or missing.
    QString fileError() const { return m_fileError; }

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString lastProjectNumber() const { return m_lastProjectNumber; }
    void setLastProjectNumber(const QString &number) { m_lastProjectNumber = number; }
    quint32 versionNumber() const { return m_versionNumber; }
    void setVersionNumber(quint32 version) { m_versionNumber = version; }
    // An invalid value when unset.
    QVariant lastInvoiceNumber() const { return m_lastInvoiceNumber; }
    void setLastInvoiceNumber(const QVariant &number) { m_lastInvoiceNumber = number; }
    bool needToSaveAddressBook() const { return m_needToSaveAddressBook; }
    void setNeedToSaveAddressBook(bool need) { m_needToSaveAddressBook = need; }

    // --- Entries ---
    const QList<ClientEntryPtr> &clients() const { return m_clients; }
    int numberOfClients() const { return int(m_clients.size()); }
    // An index of -1 (or past the end) appends.
    void insertInClients(const ClientEntryPtr &entry, qsizetype index);
    void removeInClients(const ClientEntryPtr &entry, qsizetype index);
    void removeObjectInClients(const ClientEntryPtr &entry);
    // Sorts with the row comparison of that name, then puts All Clients first again.
    void sortClientsWithKey(const QString &name);
    std::shared_ptr<AllClient> allClient() const;
    ClientEntryPtr clientWithId(const QString &identifier) const;
    QList<ClientEntryPtr> clientsExceptAllClient() const;
    // The entries without All Clients, then the members of every group.
    QList<ClientEntryPtr> clientsAndChildrenClients() const;
    QList<ClientEntryPtr> flatClientList() const { return clientsAndChildrenClients(); }
    // Every client of the list and of its groups, in list order.
    QList<ClientPtr> realClients() const;
    void refreshClientInstances();

    // --- Lookups across the list ---
    QList<ProjectPtr> allProjects();
    // Nothing when no entry has the identifier.
    std::optional<QList<ProjectPtr>> projectsForClientId(const QString &identifier) const;
    // The projects behind projectsSpecsForClientId; nothing when no entry has the identifier.
    std::optional<QList<ProjectPtr>> specProjectsForClientId(const QString &identifier) const;
    ProjectPtr projectWithId(const QString &identifier) const;
    JobEventGroup *jobEventWithId(const QString &identifier) const;
    // The job events of the loaded project; nothing (logged with the name) when none.
    std::optional<QList<JobEventPtr>> jobEventsForProject(const QString &identifier, const QString &projectName) const;
    QList<AccountActivityPtr> activitiesForClientsWithIds(const QStringList &identifiers) const;
    QUndoStack *undoManager() const;

    // --- Address book ---
    // The clients group, made (and the book saved) when missing; nothing when the book
    // cannot keep one.
    std::optional<ContactGroup> addressBookClientsGroup();
    // The person of the identifier (longer than 36 characters), else the last person
    // whose client-id property holds it.
    std::optional<ContactCard> recordForIdentifier(const QString &identifier) const;
    ClientPtr clientMatchingRecord(const ContactCard &person) const;
    void updateClientMatchingRecord(const ContactCard &person);
    void synchronizeWithAddressBook();
    void checkLocalClientsForABPresence();
    void addStrandedClientsToAddressBookGroup();
    void doSyncWithAddressBookSequence();
    void addressBookChangedExternally(const Notification &notification);
    static bool clientMatchesAttributesOfABRecord(const Client &client, const ContactCard &person);
    static bool clientExistsInTovakGroup(const ContactCard &person);
    bool clientExistsForABRecord(const ContactCard &person) const;
    void addClientToAddressBookGroup(const Client &client, const ContactGroup &group);
    void addClientToAddressBookGroupNamed(const Client &client, const QString &name);
    void removeFromAddressBookGroup(const Client *client);
    bool clientExistsInAddressBook(const Client &client) const;

    // Backup and restore of the clients' people.
    QVariantList clientsBackupInfo() const;
    void removeAllClientsFromAddressBook();
    void replaceABPeopleWithBackupedInfo(const QVariantList &backup);

    // --- Matching clients ---
    static bool clientMatchesAttributesOfClient(const Client &client, const Client &other);
    ClientPtr clientMatchingClient(const Client &client) const;

private:
    // The clients of the list and its groups, without All Clients and groups.
    QList<ClientPtr> addressBookClients() const;
    void postRealClientsChanged();

    QList<ClientEntryPtr> m_clients;
    QString m_uniqueIdentifier;
    QString m_lastProjectNumber;
    quint32 m_versionNumber = 0;
    QVariant m_lastInvoiceNumber;
    bool m_needToSaveAddressBook = false;
    QString m_fileError;
    // The clients file as this list last wrote it (its path and the SHA-256 of its bytes),
    // so that a write that would change nothing is left out; no path when unknown.
    QString m_writtenPath;
    QByteArray m_writtenDigest;
    ScopedObserver m_addressBookObserver;
};
