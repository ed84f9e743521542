// The address book's behaviour on each of its stores: the folder of vCard files and the
// desktop's contacts service, which runs on the private session bus of with-eds.sh.
#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libebook/libebook.h>

using namespace Qt::StringLiterals;

namespace {

// This custom field is not built into the card, so tests that store or search it first call
// registerPersonProperty on the book they use.
const QString kClientId = u"com.razavozizir.Juvo.clientId"_s;
// The two kinds double as row names and as values of the global "store" column, so Store and the
// tests compare against these constants to branch.
const QString kFolder = u"folder"_s;
const QString kDesktop = u"desktop"_s;
// Serves twice: as the bus name whose process is looked up and killed, and, with ".service" added,
// as the name of the file that lets the bus start that process.
const QString kFactoryService = u"org.gnome.evolution.dataserver.AddressBook10"_s;

// Takes the pointer by reference so that g_clear_error can set it back to null. GLib expects a
// null error at the start of the next call, so one variable can serve a whole chain of calls. A
// null error gives an empty text.
QString takeError(GError *&error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

// One store for a test: a fresh folder, or a fresh book of the desktop's service; and
// another program that writes to it directly.
class Store
{
public:
    // A folder store needs nothing beyond its temporary directory; the desktop kind gets a
    // registry, a source and a client. Checks in makeSource return from that method alone, so the
    // three members may stay unset and the destructor copes with that.
    explicit Store(const QString &kind)
        : m_kind(kind)
    {
        if (kind == kDesktop)
            makeSource();
    }
    // Tests declare the Store before the books they open, so the books are destroyed first and the
    // source is removed when no book uses it any more.
    ~Store()
    {
        // The registry is null for a folder store, and the lookup gives null when the source was
        // never committed. In both cases there is nothing to remove. The lookup returns a
        // reference of its own, released below.
        if (ESource *source = m_registry ? e_source_registry_ref_source(m_registry, m_sourceUid.toUtf8().constData()) : nullptr) {
            GError *error = nullptr;
            if (!e_source_remove_sync(source, nullptr, &error))
                qWarning("could not remove the test's address book: %s", qPrintable(takeError(error)));
            g_object_unref(source);
        }
        if (m_client)
            g_object_unref(m_client);
        if (m_registry)
            g_object_unref(m_registry);
    }

    // Builds a new AddressBook at every call, so opening a second one shows what really reached
    // the store, not what the first still holds in memory. For the desktop kind it may return
    // null, after printing the reason.
    std::unique_ptr<AddressBook> open() const
    {
        if (m_kind == kFolder)
            return std::make_unique<AddressBook>(m_folder.path());
        QString error;
        std::unique_ptr<AddressBook> book = AddressBook::desktopAddressBook(m_sourceUid, &error);
        if (!book)
            qWarning("%s", qPrintable(error));
        return book;
    }

    // Another program stores the card, or removes the person.
    void put(const QByteArray &card)
    {
        // The file is named after the card's UID, cut out between "UID:" and the next carriage
        // return: a card holding "UID:0A0A\r\n" goes to 0A0A.vcf. Writing the same UID again
        // truncates and replaces that file, which is how tests make an update.
        if (m_kind == kFolder) {
            const QString uid = QString::fromUtf8(card.mid(card.indexOf("UID:") + 4).split('\r').first());
            QFile file(QDir(m_folder.path()).filePath(uid + u".vcf"_s));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(card);
            return;
        }
        EContact *contact = e_contact_new_from_vcard(card.constData());
        GError *error = nullptr;
        EContact *existing = nullptr;
        // The service has separate calls for adding and modifying, so a lookup by UID decides
        // between them. No error is collected here, because a contact that is not found is the
        // normal case for a new card.
        const bool exists
            = e_book_client_get_contact_sync(m_client, static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_UID)), &existing, nullptr, nullptr);
        // The lookup hands over a reference to the contact it found; just its existence matters,
        // so it is released at once.
        if (existing)
            g_object_unref(existing);
        const bool stored = exists ? e_book_client_modify_contact_sync(m_client, contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, &error)
                                   : e_book_client_add_contact_sync(m_client, contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
        // Released before the check, since QVERIFY2 returns from the method on failure and would
        // skip anything after it.
        g_object_unref(contact);
        QVERIFY2(stored, qPrintable(takeError(error)));
    }
    void remove(const QString &uid)
    {
        // Takes the bare UID, without the ":ABPerson" suffix that the book adds to form its
        // identifiers.
        if (m_kind == kFolder) {
            QVERIFY(QFile::remove(QDir(m_folder.path()).filePath(uid + u".vcf"_s)));
            return;
        }
        GError *error = nullptr;
        QVERIFY2(e_book_client_remove_contact_by_uid_sync(m_client, uid.toUtf8().constData(), E_BOOK_OPERATION_FLAG_NONE, nullptr, &error),
                 qPrintable(takeError(error)));
    }

private:
    // Registers a local address book under a UID of its own and connects a client to it. The steps
    // depend on each other: the source needs its parent, name and backend before the commit, and
    // the client connects to the source that the registry holds after it.
    void makeSource()
    {
        GError *error = nullptr;
        m_registry = e_source_registry_new_sync(nullptr, &error);
        QVERIFY2(m_registry, qPrintable(takeError(error)));
        // Generated anew for each Store, so one test's book cannot be mistaken for another's.
        // open() and the destructor find the source again by this text.
        m_sourceUid = u"juvo-test-"_s + generateUniqueId();
        ESource *source = e_source_new_with_uid(m_sourceUid.toUtf8().constData(), nullptr, &error);
        QVERIFY2(source, qPrintable(takeError(error)));
        e_source_set_parent(source, "local-stub");
        e_source_set_display_name(source, "Test");
        // Asking for the extension creates it when the source has none, and that is what makes the
        // source an address book. The backend name selects where the service keeps the contacts.
        e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK)), "local");
        const bool committed = e_source_registry_commit_source_sync(m_registry, source, nullptr, &error);
        // Dropped before the result is checked, so a failed commit does not leak it. The
        // registry's own instance is fetched by UID next.
        g_object_unref(source);
        QVERIFY2(committed, qPrintable(takeError(error)));
        ESource *registered = e_source_registry_ref_source(m_registry, m_sourceUid.toUtf8().constData());
        QVERIFY(registered);
        // The client does not depend on the local reference to the source afterwards, so that is
        // released before the check. The timeout of -1 asks the call not to wait for the backend
        // to be connected.
        EClient *client = e_book_client_connect_sync(registered, static_cast<guint32>(-1), nullptr, &error);
        g_object_unref(registered);
        QVERIFY2(client, qPrintable(takeError(error)));
        m_client = E_BOOK_CLIENT(client);
    }

    QString m_kind;
    // Created for both kinds of store but used by the folder kind alone. QTemporaryDir deletes it,
    // with the cards in it, when the Store goes.
    QTemporaryDir m_folder;
    QString m_sourceUid;
    ESourceRegistry *m_registry = nullptr;
    EBookClient *m_client = nullptr;
};

// Builds a raw card without the book's own writer, so that tests can play another program. With
// last "Lee" it gives "N:Lee;Ann;;;" and "FN:Ann Lee". The extra text must be whole lines ending
// in \r\n, as END:VCARD follows it directly. The three-argument arg() replaces in one pass, so a
// percent sign within a value, as in an encoded URL, is left alone.
QByteArray cardData(const QString &uid, const QString &last, const QString &extra = {})
{
    return (u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;Ann;;;\r\nFN:Ann %2\r\n%3END:VCARD\r\n"_s).arg(uid, last, extra).toUtf8();
}

ContactCard person(const QString &first, const QString &last)
{
    ContactCard card;
    card.firstName = first;
    card.lastName = last;
    return card;
}

// A person with every field the book maps.
ContactCard everyField()
{
    // The values are picked to be awkward in a vCard: commas, semicolons and line breaks have a
    // meaning there and must be escaped and restored. The primary phone is the second one, so
    // falling back to the first would show. The BDAY line has no field of its own and must survive
    // as it stands.
    ContactCard card;
    card.firstName = u"Ann"_s;
    card.lastName = u"Lee"_s;
    card.middleName = u"Maria"_s;
    card.title = u"Dr."_s;
    card.suffix = u"Jr."_s;
    card.nickname = u"annie"_s;
    card.organization = u"Lee, Ray & Co; Ltd"_s;
    card.department = u"Sales"_s;
    card.showAsCompany = true;
    card.phones = {{u"work"_s, u"+49 30 1234"_s}, {u"mobile"_s, u"0170 555"_s}};
    card.primaryPhoneIndex = 1;
    card.emails = {{u"work"_s, u"ann@lee.example"_s}, {u"home"_s, u"ann@home.example"_s}};
    card.addresses = {{u"work"_s, u"Hauptstr. 1\nHinterhaus"_s, u"Berlin"_s, u"BE"_s, u"10115"_s, u"Germany"_s, u"de"_s}};
    card.relatedNames = {{u"assistant"_s, u"Bob Ray"_s}};
    card.note = u"first line\nsecond, with comma; and semicolon"_s;
    card.customFields = {{kClientId, u"com.razavozizir.Juvo.client-1"_s}};
    card.imageData = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    card.otherVCardLines = {u"BDAY:1980-02-03"_s};
    return card;
}

// Collects the user info of the external-change notifications posted for one book, in order of
// arrival. The lambda holds this object's address, so a ChangeLog must stay where it was built.
struct ChangeLog
{
    explicit ChangeLog(const AddressBook &book)
        : observer(AddressBook::kDatabaseChangedExternallyNotification, &book,
                   [this](const Notification &notification) { changes.append(notification.userInfo); })
    {
    }
    // Declared before the observer on purpose: members are destroyed in reverse order, so the list
    // still exists while the observer is being torn down.
    QList<QVariantMap> changes;
    ScopedObserver observer;
};

// All three keys are present even when their lists are empty. Tests compare whole maps, so a
// notification has to carry the same three keys, and an identifier under the wrong key fails the
// comparison.
QVariantMap change(const QStringList &inserted, const QStringList &updated, const QStringList &deleted)
{
    return {{AddressBook::kInsertedRecordsKey, inserted}, {AddressBook::kUpdatedRecordsKey, updated}, {AddressBook::kDeletedRecordsKey, deleted}};
}

// What the records of the change name, in order, whatever key they came under.
QStringList records(const QVariantMap &change, const QString &key)
{
    // A key that is missing gives an empty list, so callers need not tell "absent" from "nothing
    // of that kind".
    return change.value(key).toStringList();
}

} // namespace

// The global data makes Qt Test run every test function once per store, folder first, and again
// for each row of the function's own _data method. Tests that make sense for one store skip the
// other. One object serves the whole run, which lets a member carry a result from one store's pass
// to the next.
class TestAddressBookStores : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void initTestCase_data();
    void init();
    void storesEveryFieldOfAPerson();
    void exportsTheSameCardFromEitherStore();
    void keepsGroupsAndTheirMembers();
    void keepsTheUsersOwnCard();
    void importsPeopleFromVCards();
    void announcesChangesOfOtherPrograms();
    void keepsEveryoneWhileTheFolderCannotBeRead_data();
    void keepsEveryoneWhileTheFolderCannotBeRead();
    void keepsTheFieldsEachProgramChanged();
    void keepsWorkingWhenTheServiceGoesAway_data();
    void keepsWorkingWhenTheServiceGoesAway();
    void readsOnlyTheBooksOwnPictures_data();
    void readsOnlyTheBooksOwnPictures();
    void skipsTheServicesContactLists();
    void movesAPersonTheStoreGaveAnotherIdentifier_data();
    void movesAPersonTheStoreGaveAnotherIdentifier();
    void followsAPersonAnotherProgramGaveAnotherIdentifier_data();
    void followsAPersonAnotherProgramGaveAnotherIdentifier();
    void choosesTheSharedBooksStoreOnce_data();
    void choosesTheSharedBooksStoreOnce();

private:
    // Exported card by store name, filled by exportsTheSameCardFromEitherStore in one pass and
    // compared in the next.
    QHash<QString, QByteArray> m_exported;
};

// A failure here stops the run before any test function starts. An unset variable reads as an
// empty text and is refused as well.
void TestAddressBookStores::initTestCase()
{
    // Sources are added, cards written and the service killed: never on the user's own.
    if (qEnvironmentVariable("JUVO_PRIVATE_EDS") != u"1"_s)
        QFAIL("run through tests/foundation/with-eds.sh, which gives the service a private home");
}

void TestAddressBookStores::initTestCase_data()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("folder") << kFolder;
    QTest::newRow("desktop") << kDesktop;
}

// Runs before each row of each test, so that observers registered in an earlier row do not hear
// the notifications of this one.
void TestAddressBookStores::init()
{
    NotificationCenter::resetDefaultCenter();
}

// Takes a full card through save and reopening twice: first with everything filled in, then with
// parts removed. The second round matters because a store that merges into the old card could
// easily leave deleted fields behind.
void TestAddressBookStores::storesEveryFieldOfAPerson()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    ContactCard ann = everyField();
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QVERIFY(book);
        QVERIFY(book->registerPersonProperty(kClientId));
        QVERIFY(book->addPerson(ann));
        QVERIFY(book->save());
        QCOMPARE(book->personForUniqueId(ann.uniqueId), std::optional<ContactCard>(ann));
    }
    const std::unique_ptr<AddressBook> reread = place.open();
    QVERIFY(reread->registerPersonProperty(kClientId));
    QCOMPARE(reread->people(), QList<ContactCard>{ann});
    // Asked for with "COM" in capitals while the card holds "com": the value is matched without
    // regard to case.
    QCOMPARE(reread->peopleWithCustomValue(kClientId, u"COM.razavozizir.Juvo.client-1"_s), QList<ContactCard>{ann});
    // Opening and reading must not mark the book as changed, or merely looking at it would lead to
    // a write.
    QVERIFY(!reread->hasUnsavedChanges());

    // With the "work" number gone, "mobile" moves from index 1 to 0, so the primary index has to
    // follow; left at 1 it would point past the end of the list.
    ann.phones.removeFirst();
    ann.primaryPhoneIndex = 0;
    ann.note.clear();
    ann.customFields.clear();
    QVERIFY(reread->updatePerson(ann));
    QVERIFY(reread->save());
    QCOMPARE(place.open()->personForUniqueId(ann.uniqueId), std::optional<ContactCard>(ann));
}

void TestAddressBookStores::exportsTheSameCardFromEitherStore()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    ContactCard ann = everyField();
    // A fixed identifier, because the exported bytes contain the UID. A generated one would differ
    // between the two stores' passes and the final comparison could not hold.
    ann.uniqueId = u"6B29FC40-CA47-1067-B31D-00DD010662DA:ABPerson"_s;
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QVERIFY(book->registerPersonProperty(kClientId));
        QVERIFY(book->addPerson(ann));
        QVERIFY(book->save());
    }
    const std::unique_ptr<AddressBook> reread = place.open();
    QVERIFY(reread->registerPersonProperty(kClientId));
    const std::optional<QByteArray> exported = reread->vCardRepresentation(ann.uniqueId);
    QVERIFY(exported);
    // Reads the export back, so a loss that both stores share is caught too; comparing the two
    // exports alone would not show it.
    QCOMPARE(reread->personFromVCard(*exported), std::optional<ContactCard>(ann));
    m_exported.insert(store, *exported);
    // True in the second pass only, when both stores have left their card. If a single store is
    // run, the comparison does not take place.
    if (m_exported.size() == 2)
        QCOMPARE(m_exported.value(kDesktop), m_exported.value(kFolder));
}

// Works through three generations of the same store, each opened after the one before was saved:
// create, change, then remove a member's person. Each block closes its book, so the next reads
// from the store.
void TestAddressBookStores::keepsGroupsAndTheirMembers()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    QString clients;
    QString friends;
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QVERIFY(book->addPerson(ann) && book->addPerson(bob));
        clients = book->addGroup(u"Juvo Clients"_s).uniqueId;
        friends = book->addGroup(u"Friends"_s).uniqueId;
        QVERIFY(clients.endsWith(u":ABGroup"_s));
        QVERIFY(clients != friends);
        for (const ContactCard &member : {ann, bob})
            QVERIFY(book->addMember(clients, member.uniqueId));
        QVERIFY(book->addMember(friends, bob.uniqueId));
        // Adding a member twice is refused with false and must not leave it in the group twice;
        // the member lists are compared exactly further on.
        QVERIFY(!book->addMember(friends, bob.uniqueId));
        QVERIFY(book->save());
    }
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QCOMPARE(book->groupForUniqueId(clients)->name, u"Juvo Clients"_s);
        // Group names are found without regard to case, while the stored spelling stays as it was
        // given.
        QCOMPARE(book->groupsNamed(u"juvo CLIENTS"_s).size(), 1);
        QCOMPARE(book->members(clients), (QList<ContactCard>{ann, bob}));
        QVERIFY(book->isMember(friends, bob.uniqueId));
        QVERIFY(!book->isMember(friends, ann.uniqueId));
        // Membership and people change apart: a person's edit keeps its groups.
        ContactCard changedBob = bob;
        changedBob.note = u"edited"_s;
        // The person's edit, a membership and a whole group change in one save. Bob's card must
        // not bring back the deleted group, nor lose him his place in the other.
        QVERIFY(book->updatePerson(changedBob));
        QVERIFY(book->removeMember(clients, ann.uniqueId));
        QVERIFY(book->removeRecord(friends));
        QVERIFY(book->save());
    }
    const std::unique_ptr<AddressBook> book = place.open();
    QCOMPARE(book->groupForUniqueId(clients)->memberIds, QStringList{bob.uniqueId});
    QVERIFY(!book->groupForUniqueId(friends));
    QCOMPARE(book->people().size(), 2);
    // Removing a person ends its memberships.
    QVERIFY(book->removeRecord(bob.uniqueId));
    QVERIFY(book->save());
    const std::unique_ptr<AddressBook> reread = place.open();
    QCOMPARE(reread->people(), QList<ContactCard>{ann});
    // Checks the membership alone; whether the emptied group itself is still there is left open.
    QCOMPARE(reread->members(clients), QList<ContactCard>());
}

// The choice of the user's own card is saved with the book and read back by a new one. An unknown
// identifier is refused and leaves the earlier choice in force, and an empty one withdraws it.
void TestAddressBookStores::keepsTheUsersOwnCard()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QVERIFY(book->addPerson(ann));
        QVERIFY(book->setMe(ann.uniqueId));
        QVERIFY(!book->setMe(u"missing:ABPerson"_s));
        QVERIFY(book->save());
    }
    {
        const std::unique_ptr<AddressBook> book = place.open();
        QCOMPARE(book->me(), std::optional<ContactCard>(ann));
        QVERIFY(book->setMe({}));
        QVERIFY(book->save());
    }
    QCOMPARE(place.open()->me(), std::nullopt);
}

void TestAddressBookStores::importsPeopleFromVCards()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    const std::unique_ptr<AddressBook> book = place.open();
    const QByteArray group = "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:G\r\nEND:VCARD\r\n";
    const QString uid = u"B0B00000-0000-4000-8000-000000000000"_s;
    const QByteArray bob = cardData(uid, u"Ray"_s, u"EMAIL;TYPE=INTERNET,WORK:bob@ray.example\r\n"_s);
    // Two cards go in and one identifier comes out: the group card is passed over without making
    // the import fail. The identifier is the card's UID with ":ABPerson" added.
    QCOMPARE(book->importVCards(bob + group), QStringList{uid + u":ABPerson"_s});
    // The same card again becomes a second person under a new identifier instead of overwriting
    // the first, which is why two people are counted at the end.
    const QStringList again = book->importVCards(bob);
    QCOMPARE(again.size(), 1);
    QVERIFY(again.first() != uid + u":ABPerson"_s); // the UID is taken
    QString error;
    // A card that never ends imports nobody and reports why, and the people imported before it are
    // still there to be saved.
    QCOMPARE(book->importVCards("BEGIN:VCARD\r\n", &error), QStringList());
    QVERIFY(!error.isEmpty());
    QVERIFY(book->save());

    const std::unique_ptr<AddressBook> reread = place.open();
    QCOMPARE(reread->people().size(), 2);
    // The address carries two types, INTERNET and WORK; the label that remains is "work".
    QCOMPARE(reread->personForUniqueId(again.first())->emails, (QList<ContactCard::LabeledValue>{{u"work"_s, u"bob@ray.example"_s}}));
    QCOMPARE(reread->groups(), QList<ContactGroup>());
}

// Numbers the notifications as it goes: 1 for the new card, 2 for its edit, 3 for the category, 4
// for the removal, 5 for the change after the book's own write. A spurious one anywhere shifts the
// count and fails the step after it.
void TestAddressBookStores::announcesChangesOfOtherPrograms()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    const std::unique_ptr<AddressBook> book = place.open();
    // Opened before the book's own save, so that a notification wrongly sent for that save would
    // be in the list.
    ChangeLog log(*book);
    ContactCard own = person(u"Own"_s, u"Card"_s);
    QVERIFY(book->addPerson(own));
    const QString ownGroup = book->addGroup(u"Own"_s).uniqueId;
    QVERIFY(book->addMember(ownGroup, own.uniqueId));
    QVERIFY(book->save());

    // Our own save, which writes the person twice, is not news; another program's new card is.
    const QString uid = u"0A0A0A0A-0000-4000-8000-000000000001"_s;
    const QString identifier = uid + u":ABPerson"_s;
    place.put(cardData(uid, u"Lee"_s));
    // Compares the whole list, not just its last entry, so this also proves that nothing was
    // announced for the book's own save. QTRY keeps the event loop running until the news arrives
    // or the time is up.
    QTRY_COMPARE(log.changes, QList<QVariantMap>{change({identifier}, {}, {})});
    QCOMPARE(book->personForUniqueId(identifier)->lastName, u"Lee"_s);

    place.put(cardData(uid, u"Ray"_s));
    QTRY_COMPARE(log.changes.size(), 2);
    QCOMPARE(log.changes.last(), change({}, {identifier}, {}));
    QCOMPARE(book->personForUniqueId(identifier)->lastName, u"Ray"_s);

    // Put in a category by the other program: a line of the folder's card, a group of the
    // desktop's book.
    place.put(cardData(uid, u"Ray"_s, u"CATEGORIES:Clients\r\n"_s));
    QTRY_COMPARE(log.changes.size(), 3);
    // The desktop announces the new group as inserted and does not list the person as updated; the
    // folder has no group to announce and reports the person.
    if (store == kDesktop) {
        const QList<ContactGroup> clients = book->groupsNamed(u"Clients"_s);
        QCOMPARE(clients.size(), 1);
        QCOMPARE(clients.first().memberIds, QStringList{identifier});
        QCOMPARE(log.changes.last(), change({clients.first().uniqueId}, {}, {}));
    } else {
        QCOMPARE(log.changes.last(), change({}, {identifier}, {}));
    }

    // Gone, and with it the group it alone was in.
    place.remove(uid);
    QTRY_COMPARE(log.changes.size(), 4);
    // On the desktop the person and the group come in one list whose order is not relied on.
    // Taking the person out leaves 1 entry there, the group, and 0 for the folder.
    QStringList deleted = records(log.changes.last(), AddressBook::kDeletedRecordsKey);
    QVERIFY(deleted.removeOne(identifier));
    QCOMPARE(deleted.size(), store == kDesktop ? 1 : 0);
    QCOMPARE(book->people(), QList<ContactCard>{own});
    QVERIFY(!book->hasUnsavedChanges());

    // Another program's change within the second of this book's own write is news all the same.
    ContactCard cy = person(u"Cy"_s, u"Day"_s);
    QVERIFY(book->addPerson(cy));
    QVERIFY(book->save());
    // Uses the UID the book itself gave, so it overwrites the very card just saved. There is no
    // wait in between, which is what makes the two writes hard to tell apart by time.
    place.put(cardData(ContactVCard::uid(cy.uniqueId), u"Ray"_s));
    QTRY_COMPARE(log.changes.size(), 5);
    QCOMPARE(log.changes.last(), change({}, {cy.uniqueId}, {}));
    QCOMPARE(book->personForUniqueId(cy.uniqueId)->lastName, u"Ray"_s);
}

// With true the user's own card is the one being rewritten; with false it is the other, untouched
// one.
void TestAddressBookStores::keepsEveryoneWhileTheFolderCannotBeRead_data()
{
    QTest::addColumn<bool>("mine");
    QTest::newRow("another person's card") << false;
    QTest::newRow("the user's own card") << true;
}

// Another program rewrites a card while this process has no descriptor free: neither the
// folder nor the file naming the user's own card can be read, and nobody leaves the book
// for that, nor does the user's own card.
void TestAddressBookStores::keepsEveryoneWhileTheFolderCannotBeRead()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(bool, mine);
    // The other store's cards are read by the service, a different process that this limit does
    // not reach.
    if (store != kFolder)
        QSKIP("only the folder is read by this process");
    Store place(store);
    const std::unique_ptr<AddressBook> book = place.open();
    ChangeLog log(*book);
    ContactCard own = person(u"Own"_s, u"Card"_s);
    QVERIFY(book->addPerson(own));
    QVERIFY(book->save());

    rlimit limits{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limits), 0);
    // The lowest descriptor free: below it, every one is taken.
    const int lowest = ::dup(0);
    // dup returns the lowest free number, and it is closed again straight away, so that number is
    // free but known.
    QVERIFY(lowest >= 0);
    ::close(lowest);
    rlimit none = limits;
    // The limit is one above the highest number allowed. If the lowest free one is 12, a limit of
    // 12 permits 0 to 11, which are all in use, so opening anything fails. Only the soft limit is
    // lowered; the hard one stays, so the process may raise it again.
    none.rlim_cur = rlim_t(lowest);
    // The book has looked at the folder's files once.
    const QString uid = u"0A0A0A0A-0000-4000-8000-000000000002"_s;
    const QString lee = uid + u":ABPerson"_s;
    place.put(cardData(uid, u"Lee"_s));
    // Waiting here makes sure the first card has been noticed before the rewrite, so that the
    // later look at the folder has known files to compare with.
    QTRY_COMPARE(log.changes.size(), 1);
    const QString me = mine ? lee : own.uniqueId;
    QVERIFY(book->setMe(me));
    QVERIFY(book->save());
    // Written while descriptors are still to be had, as the test itself needs one. The book does
    // not react yet, because its event loop does not run before the wait below.
    place.put(cardData(uid, u"Ray"_s));
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &none), 0);
    // The folder's change is looked at while no descriptor is free.
    QTest::qWait(1'000);
    // Restored before the checks, so that these and the later tests can open files again.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limits), 0);

    // Whether the rewrite was announced is left open. What must not appear in any notification is
    // a deletion, since a folder that cannot be read is not an empty folder.
    for (const QVariantMap &news : std::as_const(log.changes))
        QCOMPARE(records(news, AddressBook::kDeletedRecordsKey), QStringList());
    QVERIFY(book->personForUniqueId(own.uniqueId));
    QVERIFY(book->personForUniqueId(lee));
    QVERIFY(book->me());
    QCOMPARE(book->me()->uniqueId, me);
}

// Two books change different fields of the same card, and the later save must merge field by
// field. Last name from one side, note and phones from the other: all three have to be in the
// stored card.
void TestAddressBookStores::keepsTheFieldsEachProgramChanged()
{
    QFETCH_GLOBAL(QString, store);
    Store place(store);
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    ann.note = u"first"_s;
    {
        const std::unique_ptr<AddressBook> setUp = place.open();
        QVERIFY(setUp->addPerson(ann));
        QVERIFY(setUp->save());
    }
    // Both are opened before either changes anything, so they start from the same card with the
    // note "first".
    const std::unique_ptr<AddressBook> mine = place.open();
    const std::unique_ptr<AddressBook> theirs = place.open();
    ContactCard theirCard = *theirs->personForUniqueId(ann.uniqueId);
    theirCard.note = u"theirs"_s;
    theirCard.phones = {{u"home"_s, u"555-0199"_s}};
    QVERIFY(theirs->updatePerson(theirCard));
    QVERIFY(theirs->save());

    // Saved before this book heard of the other's change.
    ContactCard myCard = *mine->personForUniqueId(ann.uniqueId);
    // This copy still has the old note and no phone. Written back whole, it would undo the other
    // book's save; only the last name differs from what this book had read.
    myCard.lastName = u"Lee-Ray"_s;
    QVERIFY(mine->updatePerson(myCard));
    QVERIFY(mine->save());

    const ContactCard saved = *place.open()->personForUniqueId(ann.uniqueId);
    QCOMPARE(saved.lastName, u"Lee-Ray"_s);
    QCOMPARE(saved.note, u"theirs"_s);
    QCOMPARE(saved.phones, theirCard.phones);
    // The book that saved must also show the merged card, not its own version, or its next edit
    // would start from stale fields.
    QCOMPARE(*mine->personForUniqueId(ann.uniqueId), saved);
}

// Covers a short gap, where the next call brings the service back, and a lasting one, where saves
// fail until the test allows a restart.
void TestAddressBookStores::keepsWorkingWhenTheServiceGoesAway_data()
{
    QTest::addColumn<bool>("startedAgain");
    QTest::newRow("started again by the bus") << true;
    QTest::newRow("not started again") << false;
}

void TestAddressBookStores::keepsWorkingWhenTheServiceGoesAway()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(bool, startedAgain);
    if (store != kDesktop)
        QSKIP("only a service goes away");
    Store place(store);
    const std::unique_ptr<AddressBook> book = place.open();
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    QVERIFY(book->addPerson(ann));
    QVERIFY(book->save());

    // Stop the book's service, which this bus started for the test; without its file the bus
    // cannot start it again.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString file = qEnvironmentVariable("JUVO_EDS_SERVICES") + u'/' + kFactoryService + u".service"_s;
    // The bus reads its service files again when told to, so renaming one takes effect after this
    // call. The result is true if the bus answered with a reply and not an error.
    const auto reload = [&bus] {
        return bus.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"ReloadConfig"_s))
                   .type()
            == QDBusMessage::ReplyMessage;
    };
    // Done before the kill: while the file is in place, the next call to the service could start
    // it again.
    if (!startedAgain) {
        QVERIFY(QFile::rename(file, file + u".off"_s));
        QVERIFY(reload());
    }
    const uint factory = bus.interface()->servicePid(kFactoryService).value();
    // Must hold before the kill below, since kill with process number 0 would signal the test's
    // own process group.
    QVERIFY(factory > 0);
    // SIGKILL gives the service no chance to say goodbye, so the book meets a crash and not an
    // orderly exit.
    QCOMPARE(::kill(static_cast<pid_t>(factory), SIGKILL), 0);

    // Reads answer from what was read; a change is kept until the service is back.
    QCOMPARE(book->people(), QList<ContactCard>{ann});
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    QVERIFY(book->addPerson(bob));
    ann.note = u"while away"_s;
    QVERIFY(book->updatePerson(ann));
    if (!startedAgain) {
        // The bus notices the death a little later; waiting for the name to vanish ensures that
        // the failing saves really meet no service.
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(kFactoryService).value());
        // Tried twice, so that a failed save is shown to keep the pending changes and to be
        // repeatable, not just to fail well the first time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Past the book's next attempt to reach the service.
            QTest::qWait(3000);
            QString error;
            QVERIFY(!book->save(&error));
            QVERIFY2(error.contains(u"desktop"_s), qPrintable(error));
            QVERIFY(book->hasUnsavedChanges());
            QCOMPARE(book->personForUniqueId(ann.uniqueId)->note, u"while away"_s);
            QCOMPARE(book->personForUniqueId(bob.uniqueId), std::optional<ContactCard>(bob));
        }
        QVERIFY(QFile::rename(file + u".off"_s, file));
        QVERIFY(reload());
    }
    // Polled, because the first saves may still fail while the service starts or the book has yet
    // to reconnect. Each failure has to leave the changes pending, or a later success would have
    // nothing to store.
    QTRY_VERIFY_WITH_TIMEOUT(book->save(), 20000);
    QVERIFY(!book->hasUnsavedChanges());

    const std::unique_ptr<AddressBook> reread = place.open();
    // Two people and not three: the repeated saves must not have added Bob more than once.
    QCOMPARE(reread->people().size(), 2);
    QCOMPARE(reread->personForUniqueId(ann.uniqueId)->note, u"while away"_s);
    QCOMPARE(reread->personForUniqueId(bob.uniqueId), std::optional<ContactCard>(bob));
}

// "kind" tells the test what to put behind the picture's address, and "read" whether the bytes may
// turn up in the card. For links it is the place they lead to that decides, not where the link
// lies.
void TestAddressBookStores::readsOnlyTheBooksOwnPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("file of the book") << u"file"_s << true;
    QTest::newRow("link to the book's file") << u"link"_s << true;
    QTest::newRow("file elsewhere") << u"elsewhere"_s << false;
    QTest::newRow("link to a file elsewhere") << u"link elsewhere"_s << false;
    QTest::newRow("pipe in the book's folder") << u"pipe"_s << false;
    QTest::newRow("device") << u"device"_s << false;
}

void TestAddressBookStores::readsOnlyTheBooksOwnPictures()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(QString, kind);
    QFETCH(bool, read);
    if (store != kDesktop)
        QSKIP("only the service links pictures");
    const QString folder = QString::fromLocal8Bit(g_get_user_data_dir()) + u"/evolution/addressbook/juvo-pictures"_s;
    QVERIFY(QDir().mkpath(folder));
    QTemporaryDir elsewhere;
    const QByteArray picture = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const QString own = folder + u"/ann.png"_s;
    const QString foreign = elsewhere.filePath(u"id_rsa"_s);
    // Both files hold the same bytes, so the outcome depends on the location alone and not on the
    // content.
    for (const QString &path : {own, foreign}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(picture);
    }
    QString target;
    if (kind == u"file"_s) {
        target = own;
    } else if (kind == u"elsewhere"_s) {
        target = foreign;
    } else if (kind.startsWith(u"link"_s)) {
        // Links and pipes get a generated name, since creating one fails if the name exists from
        // an earlier row.
        target = folder + u"/link-"_s + generateUniqueId();
        QVERIFY(QFile::link(kind == u"link"_s ? own : foreign, target));
    } else if (kind == u"pipe"_s) {
        target = folder + u"/pipe-"_s + generateUniqueId();
        // Opening a pipe to read normally waits for a writer, and there is none here. A book that
        // tried would hang, not merely return a wrong picture.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else {
        // This device delivers zeros without end, so reading it to the end would never finish.
        target = u"/dev/zero"_s;
    }

    Store place(store);
    const QString uid = generateUniqueId();
    place.put(cardData(uid, u"Lee"_s, u"PHOTO;VALUE=uri:%1\r\n"_s.arg(QUrl::fromLocalFile(target).toString())));
    const std::unique_ptr<AddressBook> book = place.open();
    const std::optional<ContactCard> ann = book->personForUniqueId(uid + ContactVCard::kPersonSuffix);
    // The person is there in every row; a picture that is refused leaves the image empty but does
    // not cost the card.
    QVERIFY(ann);
    QCOMPARE(ann->imageData, read ? picture : QByteArray());
    // Removes the links and pipes made above, and leaves out the two regular files and the device,
    // which must not be touched.
    if (kind != u"device"_s && target != own && target != foreign)
        QVERIFY(QFile::remove(target));
}

void TestAddressBookStores::skipsTheServicesContactLists()
{
    QFETCH_GLOBAL(QString, store);
    if (store != kDesktop)
        QSKIP("only the service keeps contact lists");
    Store place(store);
    const QString list = generateUniqueId();
    // The list is a card like the others, with a UID and a name, and differs by its
    // X-EVOLUTION-LIST line. Nothing else would keep it from being read as a person called Team.
    place.put(cardData(list, u"Team"_s, u"X-EVOLUTION-LIST:TRUE\r\nEMAIL;X-EVOLUTION-DEST-CONTACT-UID=x:bob@ray.example\r\n"_s));
    const QString ann = generateUniqueId();
    place.put(cardData(ann, u"Lee"_s));
    const std::unique_ptr<AddressBook> book = place.open();
    QCOMPARE(book->people().size(), 1);
    QCOMPARE(book->people().first().uniqueId, ann + ContactVCard::kPersonSuffix);
    QVERIFY(!book->personForUniqueId(list + ContactVCard::kPersonSuffix));
}

// The third row trims to the UID that Bob already has in the test below, so the two texts must be
// kept in step.
void TestAddressBookStores::movesAPersonTheStoreGaveAnotherIdentifier_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("storedUid"); // empty: one the store makes

    // Both stores read a UID without its blanks; one left empty or taken is made anew.
    QTest::newRow("spaces around the UID") << u"  0C0C0C0C-0000-4000-8000-000000000001  "_s << u"0C0C0C0C-0000-4000-8000-000000000001"_s;
    QTest::newRow("a UID of spaces only") << u"   "_s << QString();
    QTest::newRow("spaces around a UID that is taken") << u" B0B00000-0000-4000-8000-00000000000B "_s << QString();
}

// Follows one person whose identifier changes during save. Everything that referred to the old one
// must move along: the group membership, the user's own card, the book in memory and the store.
void TestAddressBookStores::movesAPersonTheStoreGaveAnotherIdentifier()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(QString, uid);
    QFETCH(QString, storedUid);
    Store place(store);
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    bob.uniqueId = u"B0B00000-0000-4000-8000-00000000000B:ABPerson"_s;
    QString clients;
    {
        const std::unique_ptr<AddressBook> setUp = place.open();
        QVERIFY(setUp->addPerson(bob));
        clients = setUp->addGroup(u"Clients"_s).uniqueId;
        QVERIFY(setUp->addMember(clients, bob.uniqueId));
        QVERIFY(setUp->save());
    }

    // A person whose identifier came from elsewhere (a backup, another program's card), put
    // in a group that is stored already and made the user's own.
    const std::unique_ptr<AddressBook> book = place.open();
    ChangeLog log(*book);
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    ann.uniqueId = uid + ContactVCard::kPersonSuffix;
    QVERIFY(book->addPerson(ann));
    // The identifier in use until the save; the group and the user's own card are set with it, so
    // both hold a reference that the save has to replace.
    const QString given = ann.uniqueId;
    QVERIFY(book->addMember(clients, given));
    QVERIFY(book->setMe(given));
    QVERIFY(book->save());

    const QList<ContactCard> people = book->people();
    QCOMPARE(people.size(), 2);
    // There are exactly two people and Bob's identifier is known, so the one that is not his is
    // the new one, whichever order they come in.
    const QString stored = people.first().uniqueId == bob.uniqueId ? people.last().uniqueId : people.first().uniqueId;
    if (storedUid.isEmpty())
        QVERIFY(!ContactVCard::uid(stored).trimmed().isEmpty() && stored != bob.uniqueId);
    else
        QCOMPARE(stored, storedUid + ContactVCard::kPersonSuffix);
    // The save itself has to announce the move, as there is no waiting here: the stored identifier
    // as inserted and the given one as deleted, in a single notification. Without it, a listener
    // would keep an identifier that no longer leads anywhere.
    QCOMPARE(log.changes, QList<QVariantMap>{change({stored}, {}, {given})});
    // Checks one book from all sides and is used on the live book and on a reopened one. A failing
    // check inside a lambda returns from the lambda alone, hence the test for a failure after each
    // call.
    const auto everywhere = [&](const AddressBook &seen) {
        QCOMPARE(seen.people().size(), 2);
        const std::optional<ContactCard> found = seen.personForUniqueId(stored);
        QVERIFY(found);
        QCOMPARE(found->lastName, u"Lee"_s);
        QVERIFY(seen.isMember(clients, stored));
        QVERIFY(seen.isMember(clients, bob.uniqueId));
        QCOMPARE(seen.groupForUniqueId(clients)->memberIds.size(), 2);
        QCOMPARE(seen.me().value_or(ContactCard()).uniqueId, stored);
    };
    everywhere(*book);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!book->hasUnsavedChanges());

    // Saved again under the identifier it was given, not added a second time.
    ContactCard edited = *book->personForUniqueId(stored);
    edited.note = u"again"_s;
    QVERIFY(book->updatePerson(edited));
    QVERIFY(book->save());
    const std::unique_ptr<AddressBook> reread = place.open();
    everywhere(*reread);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(reread->personForUniqueId(stored)->note, u"again"_s);
}

// Without a local change the group simply follows the service; with one, the book has to join its
// own unsaved member with the other program's new card.
void TestAddressBookStores::followsAPersonAnotherProgramGaveAnotherIdentifier_data()
{
    QTest::addColumn<bool>("groupChangedHere");
    QTest::newRow("group unchanged here") << false;
    QTest::newRow("member added here") << true;
}

void TestAddressBookStores::followsAPersonAnotherProgramGaveAnotherIdentifier()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(bool, groupChangedHere);
    if (store != kDesktop)
        QSKIP("the folder's groups keep their members in cards of their own");
    Store place(store);
    const QString before = generateUniqueId();
    const QString after = generateUniqueId();
    // The category line is what makes the group here: the book shows "Clients" with this person as
    // its member, though no group was ever added.
    place.put(cardData(before, u"Lee"_s, u"CATEGORIES:Clients\r\n"_s));
    const std::unique_ptr<AddressBook> book = place.open();
    const QList<ContactGroup> found = book->groupsNamed(u"Clients"_s);
    QCOMPARE(found.size(), 1);
    const QString clients = found.first().uniqueId;
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    // Left unsaved on purpose, so that the other program's change arrives while the group has a
    // pending edit. That edit was made on a member list still naming the old identifier.
    if (groupChangedHere) {
        QVERIFY(book->addPerson(bob));
        QVERIFY(book->addMember(clients, bob.uniqueId));
    }

    // Another program stores Ann again under a UID of its own.
    place.remove(before);
    place.put(cardData(after, u"Lee"_s, u"CATEGORIES:Clients\r\n"_s));
    const QString ann = after + ContactVCard::kPersonSuffix;
    // The service may announce the new card before the removal.
    QTRY_VERIFY(book->personForUniqueId(ann) && !book->personForUniqueId(before + ContactVCard::kPersonSuffix));
    if (!groupChangedHere) {
        // The group may settle after the people do, so this is polled as well. Following another
        // program's change must not count as a change of this book.
        QTRY_COMPARE(book->groupForUniqueId(clients)->memberIds, QStringList{ann});
        QVERIFY(!book->hasUnsavedChanges());
    }
    QVERIFY(book->save());

    const std::unique_ptr<AddressBook> reread = place.open();
    // The old identifier must be gone and Bob must remain: two members if he was added here, one
    // if not. The order counts, with Ann first.
    const QStringList members = groupChangedHere ? QStringList{ann, bob.uniqueId} : QStringList{ann};
    QCOMPARE(reread->people().size(), members.size());
    QCOMPARE(reread->groupForUniqueId(clients)->memberIds, members);
    // The book that saved and the store must agree, so that the next save does not start from a
    // different member list.
    QCOMPARE(book->groupForUniqueId(clients)->memberIds, members);
}

// The program that may use the desktop's book.
class DesktopContacts : public AddressBookHooks
{
public:
    // Installed through a ScopedHook in the test below; the plain AddressBookHooks takes its place
    // in the rows for a program that may not use the desktop's book.
    bool mayUseDesktopBook() const override { return true; }
};

// "chosen" is what the defaults should record. The empty value stands for nothing recorded, as
// when the program may not use the desktop or a folder is set explicitly. Cards already in the
// folder win over the desktop, so that they do not drop out of sight.
void TestAddressBookStores::choosesTheSharedBooksStoreOnce_data()
{
    QTest::addColumn<bool>("mayUseDesktop");
    QTest::addColumn<bool>("folderSet");
    QTest::addColumn<bool>("folderHoldsCards");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("client program") << true << false << false << AddressBook::kDesktopStore;
    QTest::newRow("server or headless") << false << false << false << QString();
    QTest::newRow("folder in the user defaults") << true << true << false << QString();
    QTest::newRow("cards in the folder already") << true << false << true << AddressBook::kFolderStore;
}

// Sets up the conditions, asks for the shared book, then turns the folder's state around and asks
// again. The second answer must equal the first.
void TestAddressBookStores::choosesTheSharedBooksStoreOnce()
{
    QFETCH_GLOBAL(QString, store);
    QFETCH(bool, mayUseDesktop);
    QFETCH(bool, folderSet);
    QFETCH(bool, folderHoldsCards);
    QFETCH(QString, chosen);
    if (store != kDesktop)
        QSKIP("the choice is made once, beside the service");

    Defaults::resetStandard();
    AddressBook::resetSharedAddressBook();
    Defaults &defaults = Defaults::standard();
    // Both keys are cleared first, since a choice left by an earlier row would decide this one.
    defaults.removeObjectForKey(AddressBook::kStoreDefaultsKey);
    defaults.removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
    QTemporaryDir folder;
    const QString cardFolder = folderSet ? folder.path() : AddressBook::defaultDirectory();
    if (folderSet)
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, folder.path());
    QVERIFY(QDir().mkpath(cardFolder));
    const QString card = QDir(cardFolder).filePath(u"6B29FC40-CA47-1067-B31D-00DD010662DA.vcf"_s);
    if (folderHoldsCards) {
        QFile file(card);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cardData(u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s, u"Lee"_s));
    }
    // Both hook objects are declared before the ScopedHook that refers to one of them, so they
    // outlive it.
    DesktopContacts desktop;
    AddressBookHooks plain;
    const ScopedHook<AddressBookHooks> hooks(mayUseDesktop ? static_cast<AddressBookHooks &>(desktop) : plain);

    const bool onDesktop = chosen == AddressBook::kDesktopStore;
    // A book on the desktop has no directory, so an empty one tells the two stores apart.
    QCOMPARE(AddressBook::sharedAddressBook().directory(), onDesktop ? QString() : cardFolder);
    QCOMPARE(defaults.stringForKey(AddressBook::kStoreDefaultsKey), chosen);
    // Chosen once: cards that later appear in the folder, or go, change nothing.
    AddressBook::resetSharedAddressBook();
    // Reverses what the choice was based on: cards vanish where there were some and appear where
    // there were none. Without the recorded choice, the new shared book could decide differently.
    if (folderHoldsCards) {
        QVERIFY(QFile::remove(card));
    } else {
        QFile file(card);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cardData(u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s, u"Lee"_s));
    }
    QCOMPARE(AddressBook::sharedAddressBook().directory(), onDesktop ? QString() : cardFolder);
    // The result is ignored because the card is already gone in the row that removed it above. The
    // rest clears the shared book and both keys, so that later rows start without a choice.
    QFile::remove(card);
    AddressBook::resetSharedAddressBook();
    defaults.removeObjectForKey(AddressBook::kStoreDefaultsKey);
    defaults.removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
}

// Supplies a main with a QCoreApplication, so the tests run without a display but still have the
// event loop on which the waiting checks depend.
QTEST_GUILESS_MAIN(TestAddressBookStores)
#include "tst_addressbookstores.moc"
