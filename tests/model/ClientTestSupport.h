#pragma once

#include "foundation/contacts/AddressBook.h"
#include "foundation/dates/Clock.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/richtext/PageSetup.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/accounts/ClientPayments.h"
#include "model/accounts/InvoiceReminder.h"
#include "model/accounts/JUVPayment.h"
#include "model/clients/AllClient.h"
#include "model/clients/Client.h"
#include "model/clients/ClientAddressBook.h"
#include "model/clients/ClientGroup.h"
#include "model/clients/ClientList.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/hooks/DataServiceHooks.h"
#include "model/hooks/GroupRateHooks.h"
#include "model/projects/Project.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

// The moment the client tests run at: 2009-03-11 15:00 in New York.
inline const QDateTime kClientTestNow(QDate(2009, 3, 11), QTime(15, 0), Qt::LocalTime);

// A data folder and an address book of their own, the clock at kClientTestNow and the US
// English locale, for the life of one test; every shared table and list is emptied after.
class ClientFixture
{
public:
    ClientFixture()
        : m_clock(kClientTestNow)
        , m_scopedClock(m_clock)
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root.path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, contactsFolder());
        QDir().mkpath(DataFolder::savePath());
        AddressBook::resetSharedAddressBook();
        Client::registerArchiveClasses();
        ClientGroup::registerArchiveClass();
        JUVPayment::registerArchiveClasses();
    }

    ~ClientFixture()
    {
        ClientList::resetSharedInstance();
        Client::removeAllClients();
        Project::removeAllProjects();
        ArchivedInvoice::removeAllInvoices();
        AddressBook::resetSharedAddressBook();
        PageSetup::resetShared();
        for (const QString &key :
             {QStringLiteral("clientsSortedByName"), QStringLiteral("projectNumbersIncrementSelection"), AddressBook::kDirectoryDefaultsKey})
            Defaults::standard().removeObjectForKey(key);
        ClientList::setUserIsCheckedout(false);
    }

    FixedClock &clock() { return m_clock; }
    QString root() const { return m_root.path(); }
    QString contactsFolder() const { return m_root.filePath(QStringLiteral("Contacts")); }
    AddressBook &book() { return ClientAddressBook::book(); }

    // A person in the address book, optionally a member of the clients group.
    ContactCard addPerson(const QString &first, const QString &last, const QString &organization = {}, bool inGroup = true)
    {
        ContactCard person;
        person.firstName = first;
        person.lastName = last;
        person.organization = organization;
        book().addPerson(person);
        if (inGroup) {
            std::optional<ContactGroup> group = ClientAddressBook::clientsGroup();
            if (!group)
                group = book().addGroup(ClientAddressBook::GroupName);
            book().addMember(group->uniqueId, person.uniqueId);
        }
        return person;
    }

    // A project written to the projects folder and entered into the project table.
    static ProjectPtr storedProject(const QString &name, const QString &clientIdentifier = {})
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(name);
        project->setClientIdentifier(clientIdentifier);
        QDir().mkpath(Project::projectSavePath());
        project->writeProjectToDisk();
        Project::addProject(project);
        return project;
    }

    // A document written to its folder (not yet in the document table).
    template<class T = ArchivedInvoice>
    static std::shared_ptr<T> storedDocument(double amount, const QDateTime &date, const QDateTime &due = {})
    {
        auto document = std::make_shared<T>();
        document->setInvoiceAmount(amount);
        document->setDate(date);
        document->setDueDate(due);
        document->writeToDisk();
        return document;
    }

    static PaymentPtr payment(const QString &amount, const QDateTime &date, const QString &notes = {})
    {
        auto payment = std::make_shared<JUVPayment>();
        payment->setAmount(Decimal::fromString(amount));
        payment->setDateReceived(date);
        payment->setNotes(notes);
        return payment;
    }

private:
    QTemporaryDir m_root;
    FixedClock m_clock;
    ScopedHook<Clock> m_scopedClock;
};

// Records what the stored clients ask of the data service.
struct RecordingDataService : DataServiceHooks
{
    const ScopedHook<DataServiceHooks> installed{*this};
    void refreshClientsOfAllConnectedUsers() const override { ++refreshes; }
    mutable int refreshes = 0;
};

// The shell of the network edition or of the single-user edition.
struct FakeApplication : ApplicationHooks
{
    explicit FakeApplication(bool singleUser)
        : singleUser(singleUser)
    {
    }
    bool singleUserVersion() const override { return singleUser; }
    bool singleUser;
    const ScopedHook<ApplicationHooks> installed{*this};
};
