/*
 * Tests AddressBook against temporary folders of vCard files, mostly by changing a book in memory,
 * saving it, and reading the folder again with a second book. Other programs are played by writing
 * files directly or by another AddressBook on the same folder, and a ChangeLog records what the
 * first book announces about them. File change notices arrive through the event loop, so tests
 * that expect them wait with QTRY_COMPARE. A replacement for fsync lets one test make folder syncs
 * fail. The process-wide singletons are reset before each test.
 */
#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A custom field under this name is accepted only by a book on which registerPersonProperty was
// called with it.
const QString kClientId = u"com.razavozizir.Juvo.clientId"_s;

// The card has no uniqueId yet. addPerson writes one into the card it is given, so tests can use
// ann.uniqueId afterwards.
ContactCard person(const QString &first, const QString &last, const QString &organization = {})
{
    ContactCard card;
    card.firstName = first;
    card.lastName = last;
    card.organization = organization;
    return card;
}

// Text in extra must be whole lines, each ending in CRLF, because END:VCARD follows it directly.
// The uid goes in unescaped, which lets a test pass one that holds an escape sequence. The three
// values are filled in with one arg call, so a percent sign in one of them is not taken for a
// placeholder.
QByteArray cardData(const QString &uid, const QString &last, const QString &extra = {})
{
    return (u"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nN:%2;Ann;;;\r\nFN:Ann %2\r\n%3END:VCARD\r\n"_s).arg(uid, last, extra).toUtf8();
}

// Truncating rewrites an existing file in place instead of replacing it. The data reaches the file
// at the latest when the QFile is destroyed on return, so the caller can read it at once.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// Hidden files such as .me are left out, as QDir::Hidden is not asked for. The order by name lets
// tests compare the result with a sorted list.
QStringList cardFiles(const QString &folder)
{
    return QDir(folder).entryList({u"*.vcf"_s}, QDir::Files, QDir::Name);
}

// Collects the external-change notifications of one book.
struct ChangeLog
{
    // The callback holds this, so a ChangeLog must stay where it was made and must not be copied.
    explicit ChangeLog(const AddressBook &book)
        : observer(AddressBook::kDatabaseChangedExternallyNotification, &book,
                   [this](const Notification &notification) { changes.append(notification.userInfo); })
    {
    }
    QList<QVariantMap> changes;
    // Declared after the list its callback appends to, so it is made last and destroyed first.
    ScopedObserver observer;
};

// The three keys are present even when their lists are empty, as the tests compare whole maps.
// With no update and no deletion, for example, the expected map still holds two empty lists.
QVariantMap change(const QStringList &inserted, const QStringList &updated, const QStringList &deleted)
{
    return {{AddressBook::kInsertedRecordsKey, inserted}, {AddressBook::kUpdatedRecordsKey, updated}, {AddressBook::kDeletedRecordsKey, deleted}};
}

// Set, the sync of every folder fails as a failing disk's would, after the file's rename.
bool g_failFolderSyncs = false;

} // namespace

// The system's own, but for folders while g_failFolderSyncs is set.
extern "C" int fsync(int fd)
{
    // Having C linkage and the system's name, this definition is the one that calls to fsync bind
    // to, including those made while a book is saved.
    struct stat info
    {
    };
    // If fstat fails, the call goes on to the system, which then reports its own error for the
    // descriptor.
    if (g_failFolderSyncs && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    // The system call is made directly, since calling fsync here would only come back to this
    // function.
    return int(::syscall(SYS_fsync, fd));
}

class TestAddressBook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keepsChangesUntilSavedAndReadsThemBack();
    void removingAPersonEndsItsMembershipsAndMeCard();
    void findsGroupsByNameIgnoringCase();
    void customPropertiesMustBeRegistered();
    void exportsAndImportsPeople();
    void namesFilesOnlyAfterSafeUids_data();
    void namesFilesOnlyAfterSafeUids();
    void skipsMalformedAndDuplicateFiles();
    void keepsWhatOtherProgramsStoredInACard();
    void announcesChangesOfOtherPrograms();
    void unsavedChangesWinOverOtherPrograms();
    void savingKeepsWhatOtherProgramsChangedSinceReading();
    void takesItsFolderFromTheUserDefaults();
    void refusesACardTooLargeToReadBack();
    void keepsOneCardWhenAFolderSyncFails();
};

// Qt Test calls this before each test function and each data row, so that a shared book, an
// observer or a defaults object left by one test does not reach the next.
void TestAddressBook::init()
{
    NotificationCenter::resetDefaultCenter();
    AddressBook::resetSharedAddressBook();
    Defaults::resetStandard();
}

// Follows a person and a group through adding, saving, rereading and removing. Calls that would
// change nothing, or that name an unknown record, must return false.
void TestAddressBook::keepsChangesUntilSavedAndReadsThemBack()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    QVERIFY(!book.hasUnsavedChanges());

    ContactCard ann = person(u"Ann"_s, u"Lee"_s, u"Acme"_s);
    ann.phones = {{u"work"_s, u"555"_s}};
    QVERIFY(book.addPerson(ann));
    QVERIFY(ann.uniqueId.endsWith(u":ABPerson"_s));
    // The suffix alone has nine characters, so this makes sure that a real identifier stands
    // before it.
    QVERIFY(ann.uniqueId.size() > 37);
    // The first call gave ann her uniqueId, which is now taken.
    QVERIFY(!book.addPerson(ann));
    const ContactGroup clients = book.addGroup(u"Juvo Clients"_s);
    QVERIFY(clients.uniqueId.endsWith(u":ABGroup"_s));
    QVERIFY(book.addMember(clients.uniqueId, ann.uniqueId));
    QVERIFY(!book.addMember(clients.uniqueId, ann.uniqueId));
    QVERIFY(!book.addMember(clients.uniqueId, u"missing:ABPerson"_s));
    QVERIFY(book.setMe(ann.uniqueId));
    QVERIFY(!book.setMe(u"missing:ABPerson"_s));

    QVERIFY(book.hasUnsavedChanges());
    // Adding changes memory only: no card file may appear before save().
    QCOMPARE(cardFiles(folder.path()), QStringList());
    QVERIFY(book.save());
    QVERIFY(!book.hasUnsavedChanges());
    // Files are named after the identifier without its type suffix, which is what
    // ContactVCard::uid returns.
    const QString annUid = ContactVCard::uid(ann.uniqueId);
    const QString groupUid = ContactVCard::uid(clients.uniqueId);
    QStringList files{annUid + u".vcf"_s, groupUid + u".vcf"_s};
    // The identifiers are generated, so which of the two files comes first differs from run to
    // run.
    files.sort();
    QCOMPARE(cardFiles(folder.path()), files);

    ann.note = u"changed"_s;
    QVERIFY(book.updatePerson(ann));
    // This card was never added and has no uniqueId, so there is nothing to update.
    QVERIFY(!book.updatePerson(person(u"No"_s, u"Body"_s)));
    QVERIFY(book.save());

    AddressBook reread(folder.path());
    QCOMPARE(reread.personForUniqueId(ann.uniqueId), std::optional<ContactCard>(ann));
    QCOMPARE(reread.groupForUniqueId(clients.uniqueId)->name, u"Juvo Clients"_s);
    QCOMPARE(reread.members(clients.uniqueId), QList<ContactCard>{ann});
    QVERIFY(reread.isMember(clients.uniqueId, ann.uniqueId));
    QCOMPARE(reread.me(), std::optional<ContactCard>(ann));

    QVERIFY(reread.removeMember(clients.uniqueId, ann.uniqueId));
    QVERIFY(!reread.removeMember(clients.uniqueId, ann.uniqueId));
    QVERIFY(reread.removeRecord(clients.uniqueId));
    QVERIFY(!reread.removeRecord(clients.uniqueId));
    QVERIFY(reread.save());
    // Saving after a group was removed must delete its file too, leaving only Ann's.
    QCOMPARE(cardFiles(folder.path()), QStringList{annUid + u".vcf"_s});
}

// Uses two groups, so that clearing only the first membership found would fail. Bob stays in both
// to show that other members are left alone.
void TestAddressBook::removingAPersonEndsItsMembershipsAndMeCard()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    QVERIFY(book.addPerson(ann));
    QVERIFY(book.addPerson(bob));
    const QString first = book.addGroup(u"One"_s).uniqueId;
    const QString second = book.addGroup(u"Two"_s).uniqueId;
    for (const QString &group : {first, second}) {
        QVERIFY(book.addMember(group, ann.uniqueId));
        QVERIFY(book.addMember(group, bob.uniqueId));
    }
    QVERIFY(book.setMe(ann.uniqueId));
    QVERIFY(book.save());

    QVERIFY(book.removeRecord(ann.uniqueId));
    QVERIFY(!book.personForUniqueId(ann.uniqueId));
    // The Me card pointed at Ann, and must be unset in memory at once, before the save.
    QCOMPARE(book.me(), std::nullopt);
    QVERIFY(book.save());

    AddressBook reread(folder.path());
    QCOMPARE(reread.people(), QList<ContactCard>{bob});
    for (const QString &group : {first, second})
        QCOMPARE(reread.groupForUniqueId(group)->memberIds, QStringList{bob.uniqueId});
    QCOMPARE(reread.me(), std::nullopt);
    // Without a Me card, no .me file may stay behind to name a person who is gone.
    QVERIFY(!QFile::exists(folder.filePath(u".me"_s)));
}

void TestAddressBook::findsGroupsByNameIgnoringCase()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    const ContactGroup clients = book.addGroup(u"Juvo Clients"_s);
    // This name begins with the one searched for, so a search by prefix would wrongly find it as
    // well.
    book.addGroup(u"Juvo Clients 2"_s);
    const QList<ContactGroup> found = book.groupsNamed(u"juvo CLIENTS"_s);
    QCOMPARE(found, QList<ContactGroup>{clients});
    QCOMPARE(book.groupsNamed(u"Tovak Clients"_s), QList<ContactGroup>());
}

// A custom field is stored only under a registered name. The test also checks that a field written
// by one book is read back as a field, not as an unknown line, by another.
void TestAddressBook::customPropertiesMustBeRegistered()
{
    QTemporaryDir folder;
    const QString clientId = u"com.razavozizir.Juvo.client-6B29FC40-CA47-1067-B31D-00DD010662DA"_s;
    {
        AddressBook book(folder.path());
        ContactCard ann = person(u"Ann"_s, u"Lee"_s);
        ann.customFields.insert(kClientId, clientId);
        // The expected warning has to be announced before the call that prints it. The test also
        // fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "the person property com.razavozizir.Juvo.clientId is not registered");
        QVERIFY(!book.addPerson(ann));
        QVERIFY(!book.registerPersonProperty(u"ABLabel"_s));
        QVERIFY(book.registerPersonProperty(kClientId));
        // Registering the same name again is allowed, and personProperties() below still lists it
        // once.
        QVERIFY(book.registerPersonProperty(kClientId));
        // The two names differ only in dots and hyphens. As both would end up under one name in
        // the file, the second is refused.
        QVERIFY(!book.registerPersonProperty(u"com-razavozizir-Juvo-clientId"_s)); // same X- name
        QCOMPARE(book.personProperties(), QStringList{kClientId});
        QVERIFY(book.addPerson(ann));
        QVERIFY(book.save());
    }
    // Read before and after the registration alike.
    AddressBook registeredFirst(folder.path());
    QVERIFY(registeredFirst.registerPersonProperty(kClientId));
    QCOMPARE(registeredFirst.people().first().customFields.value(kClientId), clientId);
    // Once its property is registered, the line must not be kept among the unknown ones too, or a
    // save could write it twice.
    QCOMPARE(registeredFirst.people().first().otherVCardLines, QStringList());
    // The stored value has capital letters, so finding it by its lower-case form shows that case
    // is ignored.
    QCOMPARE(registeredFirst.peopleWithCustomValue(kClientId, clientId.toLower()).size(), 1);
    QCOMPARE(registeredFirst.peopleWithCustomValue(kClientId, u"other"_s).size(), 0);
    // Sorting the lines into registered fields is part of reading and must not count as a change
    // to save.
    QVERIFY(!registeredFirst.hasUnsavedChanges());
}

void TestAddressBook::exportsAndImportsPeople()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    ContactCard ann = person(u"Ann"_s, u"Lee"_s, u"Acme"_s);
    ann.emails = {{u"work"_s, u"ann@acme.example"_s}};
    QVERIFY(book.addPerson(ann));

    const std::optional<QByteArray> exported = book.vCardRepresentation(ann.uniqueId);
    QVERIFY(exported);
    // Reading a card this way returns it with its identifier but adds nothing to the book, which
    // holds just Ann at this point.
    QCOMPARE(book.personFromVCard(*exported), std::optional<ContactCard>(ann));
    QVERIFY(!book.vCardRepresentation(u"missing:ABPerson"_s));
    QString error;
    QVERIFY(!book.personFromVCard("nonsense", &error));
    QVERIFY(!error.isEmpty());

    const QByteArray group = "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:G\r\nEND:VCARD\r\n";
    const QByteArray bob = cardData(u"B0B00000-0000-4000-8000-000000000000"_s, u"Ray"_s);
    const QStringList added = book.importVCards(*exported + group + bob);
    // Three cards go in and two come out: the group card is passed over, so groups() stays empty
    // below.
    QCOMPARE(added.size(), 2);
    // Ann is still in the book, so her imported copy gets a new identifier instead of replacing
    // her.
    QVERIFY(added[0] != ann.uniqueId); // the UID was taken already
    QCOMPARE(added[1], u"B0B00000-0000-4000-8000-000000000000:ABPerson"_s);
    QCOMPARE(book.personForUniqueId(added[0])->emails, ann.emails);
    QCOMPARE(book.people().size(), 3);
    QCOMPARE(book.groups().size(), 0);
    QCOMPARE(book.importVCards("BEGIN:VCARD\r\n", &error), QStringList());
}

// Only a UID that is a plain UUID may become a file name. The others hold path separators, colons
// or an escape, and must get a generated name.
void TestAddressBook::namesFilesOnlyAfterSafeUids_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("namedByUid");

    QTest::newRow("unique identifier") << u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s << true;
    QTest::newRow("climbing out") << u"../../escaped"_s << false;
    QTest::newRow("absolute path") << u"/tmp/escaped"_s << false;
    QTest::newRow("urn") << u"urn:uuid:6B29FC40-CA47-1067-B31D-00DD010662DA"_s << false;
    // In the file this is a backslash and an n, the vCard escape for a line break, so the UID as
    // read would hold a real one.
    QTest::newRow("escaped line break") << u"a\\nb"_s << false;
}

void TestAddressBook::namesFilesOnlyAfterSafeUids()
{
    QFETCH(QString, uid);
    QFETCH(bool, namedByUid);

    QTemporaryDir folder;
    AddressBook book(folder.path());
    const QStringList added = book.importVCards(cardData(uid, u"Lee"_s));
    QCOMPARE(added.size(), 1);
    QVERIFY(book.save());

    const QStringList files = cardFiles(folder.path());
    QCOMPARE(files.size(), 1);
    // Static, so the expression is built once for all rows. It accepts upper-case digits only.
    static const QRegularExpression uuidFileName(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.vcf$"_s);
    QVERIFY2(uuidFileName.match(files.first()).hasMatch(), qPrintable(files.first()));
    // Since the name has the form of a UUID in each row, this tells the UID's own name from a
    // generated one.
    QCOMPARE(files.first() == uid + u".vcf"_s, namedByUid);
    // Hidden entries are listed too, so a leftover temporary file would fail the test as well as a
    // missing card.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), files);

    AddressBook reread(folder.path());
    // The identifier comes from the UID inside the card, so it survives even when the file has
    // another name.
    QCOMPARE(reread.people().first().uniqueId, added.first());
}

// One folder holds a good card, a broken one, a second card with the first one's UID, a card
// without UID and a file that is no card. The broken and the doubled one are skipped with a
// warning, the text file without one.
void TestAddressBook::skipsMalformedAndDuplicateFiles()
{
    QTemporaryDir folder;
    const QString uid = u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s;
    writeFile(folder.filePath(u"a.vcf"_s), cardData(uid, u"Lee"_s));
    writeFile(folder.filePath(u"b.vcf"_s), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Broken\r\n");
    // Files are taken in the order of their names, so a.vcf keeps the UID and this copy is the one
    // skipped.
    writeFile(folder.filePath(u"c.vcf"_s), cardData(uid, u"Copy"_s));
    writeFile(folder.filePath(u"d.vcf"_s), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane\r\nEND:VCARD\r\n");
    writeFile(folder.filePath(u"notes.txt"_s), "not a card");

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^skipping the malformed vCard file .*b\\.vcf: a card without END$"_s));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^skipping the vCard file .*c\\.vcf: its UID is that of .*a\\.vcf$"_s));
    AddressBook book(folder.path());
    const QList<ContactCard> people = book.people();
    QCOMPARE(people.size(), 2);
    QCOMPARE(book.personForUniqueId(uid + u":ABPerson"_s)->lastName, u"Lee"_s);

    // A card without UID keeps one made from its file name, and is saved with it.
    QVERIFY(QFile::remove(folder.filePath(u"b.vcf"_s)));
    // With both faulty files gone, the second book has nothing to warn about.
    QVERIFY(QFile::remove(folder.filePath(u"c.vcf"_s)));
    AddressBook again(folder.path());
    const QList<ContactCard> peopleAgain = again.people();
    // Equal lists mean that Jane got the same identifier from the name d.vcf both times. A random
    // one would differ with every reading.
    QCOMPARE(peopleAgain, people);
    ContactCard jane = *std::find_if(people.cbegin(), people.cend(), [](const ContactCard &p) { return p.lastName == u"Doe"_s; });
    QVERIFY(jane.uniqueId.size() > 37);
    jane.note = u"seen"_s;
    QVERIFY(book.updatePerson(jane));
    QVERIFY(book.save());
    // The card goes back to the file it was read from, not to a new one named after its
    // identifier.
    QVERIFY(QFile::exists(folder.filePath(u"d.vcf"_s)));
    QCOMPARE(AddressBook(folder.path()).personForUniqueId(jane.uniqueId), std::optional<ContactCard>(jane));
}

void TestAddressBook::keepsWhatOtherProgramsStoredInACard()
{
    QTemporaryDir folder;
    const QString uid = u"6B29FC40-CA47-1067-B31D-00DD010662DA"_s;
    // The test never touches these two lines through ContactCard, so they can reach the new file
    // only if the book carries them along.
    writeFile(folder.filePath(uid + u".vcf"_s), cardData(uid, u"Lee"_s, u"BDAY:1980-02-03\r\nitem1.URL:https://example.org\r\n"_s));
    AddressBook book(folder.path());
    ContactCard ann = *book.personForUniqueId(uid + u":ABPerson"_s);
    ann.lastName = u"Lee-Ray"_s;
    QVERIFY(book.updatePerson(ann));
    QVERIFY(book.save());

    QFile file(folder.filePath(uid + u".vcf"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The line breaks on both sides make sure that this is a whole line and not part of another.
    QVERIFY(written.contains("\r\nN:Lee-Ray;Ann;;;\r\n"));
    QVERIFY(written.contains("\r\nBDAY:1980-02-03\r\n"));
    QVERIFY(written.contains("\r\nitem1.URL:https://example.org\r\n"));
}

void TestAddressBook::announcesChangesOfOtherPrograms()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    ChangeLog log(book);
    ContactCard own = person(u"Own"_s, u"Card"_s);
    QVERIFY(book.addPerson(own));
    QVERIFY(book.save());

    // Our own save is not news; another program's new card is.
    const QString uid = u"0A0A0A0A-0000-4000-8000-000000000001"_s;
    const QString identifier = uid + u":ABPerson"_s;
    const QString path = folder.filePath(uid + u".vcf"_s);
    writeFile(path, cardData(uid, u"Lee"_s));
    // The list must hold exactly this one change, so a notification about the book's own save
    // above would fail here.
    QTRY_COMPARE(log.changes, QList<QVariantMap>{change({identifier}, {}, {})});
    QCOMPARE(book.personForUniqueId(identifier)->lastName, u"Lee"_s);

    // Rewritten in place, then the same text again, which changes nothing.
    writeFile(path, cardData(uid, u"Ray"_s));
    QTRY_COMPARE(log.changes.size(), 2);
    QCOMPARE(log.changes.last(), change({}, {identifier}, {}));
    QCOMPARE(book.personForUniqueId(identifier)->lastName, u"Ray"_s);
    writeFile(path, cardData(uid, u"Ray"_s));
    // Gives a wrong notification time to arrive. It would become the third in the list, and the
    // comparison after the rename would then see it instead of the expected one.
    QTest::qWait(600);

    // Replaced by another card, the way programs that write atomically do.
    const QString otherUid = u"0A0A0A0A-0000-4000-8000-000000000002"_s;
    writeFile(folder.filePath(u".tmp"_s), cardData(otherUid, u"Moe"_s));
    // The file keeps its name but now holds another UID. The book goes by the UID, so it reports
    // one record inserted and one deleted, not an update.
    QCOMPARE(std::rename(QFile::encodeName(folder.filePath(u".tmp"_s)).constData(), QFile::encodeName(path).constData()), 0);
    QTRY_COMPARE(log.changes.size(), 3);
    QCOMPARE(log.changes.last(), change({otherUid + u":ABPerson"_s}, {}, {identifier}));

    QVERIFY(QFile::remove(path));
    QTRY_COMPARE(log.changes.size(), 4);
    QCOMPARE(log.changes.last(), change({}, {}, {otherUid + u":ABPerson"_s}));
    QCOMPARE(book.people(), QList<ContactCard>{own});
    QVERIFY(!book.hasUnsavedChanges());
}

// Both books change the same field of the same person, and the one with the unsaved change keeps
// its own value, first in memory and then on disk.
void TestAddressBook::unsavedChangesWinOverOtherPrograms()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    AddressBook other(folder.path());
    ChangeLog log(book);
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    QVERIFY(other.addPerson(ann));
    QVERIFY(other.save());
    // Waits until book has taken Ann in from the folder, as updatePerson below refuses a person it
    // does not know.
    QTRY_COMPARE(log.changes.size(), 1);

    ContactCard mine = ann;
    mine.note = u"mine"_s;
    QVERIFY(book.updatePerson(mine));
    ContactCard theirs = ann;
    theirs.note = u"theirs"_s;
    QVERIFY(other.updatePerson(theirs));
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    QVERIFY(other.addPerson(bob));
    QVERIFY(other.save());

    QTRY_COMPARE(log.changes.size(), 2);
    // Only Bob is announced: Ann's new text on disk did not change what this book shows.
    QCOMPARE(log.changes.last(), change({bob.uniqueId}, {}, {}));
    QCOMPARE(book.personForUniqueId(ann.uniqueId)->note, u"mine"_s);
    QVERIFY(book.save());
    QCOMPARE(AddressBook(folder.path()).personForUniqueId(ann.uniqueId)->note, u"mine"_s);
}

// Another program rewrote the files before this book noticed (no event loop ran): a save
// takes in its changes and writes only the fields changed here over them.
void TestAddressBook::savingKeepsWhatOtherProgramsChangedSinceReading()
{
    // Three versions of Ann are compared: the one first stored, the one the other book wrote, and
    // the one changed here.
    QTemporaryDir folder;
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    ann.note = u"first"_s;
    ann.phones = {{u"work"_s, u"555-0100"_s}};
    ann.customFields = {{kClientId, u"C-1"_s}};
    ContactCard bob = person(u"Bob"_s, u"Ray"_s);
    ContactCard cy = person(u"Cy"_s, u"Orr"_s);
    QString groupId;
    {
        AddressBook setUp(folder.path());
        // Needed before adding Ann, as a card with an unregistered custom field is refused.
        QVERIFY(setUp.registerPersonProperty(kClientId));
        QVERIFY(setUp.addPerson(ann) && setUp.addPerson(bob) && setUp.addPerson(cy));
        groupId = setUp.addGroup(u"Clients"_s).uniqueId;
        QVERIFY(setUp.addMember(groupId, ann.uniqueId));
        QVERIFY(setUp.save());
    }

    AddressBook book(folder.path());
    QVERIFY(book.registerPersonProperty(kClientId));
    ChangeLog log(book);
    {
        AddressBook other(folder.path());
        QVERIFY(other.registerPersonProperty(kClientId));
        ContactCard theirs = *other.personForUniqueId(ann.uniqueId);
        theirs.note = u"theirs"_s;
        theirs.phones.append({u"home"_s, u"555-0199"_s});
        theirs.organization = u"Lee & Co"_s;
        QVERIFY(other.updatePerson(theirs));
        QVERIFY(other.addMember(groupId, bob.uniqueId));
        QVERIFY(other.save());
    }

    ContactCard mine = *book.personForUniqueId(ann.uniqueId);
    mine.lastName = u"Lee-Ray"_s;
    mine.organization = u"Ann Lee Design"_s;
    // A field removed here must stay removed, although the file written by the other book still
    // has it.
    mine.customFields.clear();
    QVERIFY(book.updatePerson(mine));
    // The group started with Ann, and the other book added Bob. Adding Cy and removing Ann here
    // must be applied to that newer list, which gives Bob and Cy.
    QVERIFY(book.addMember(groupId, cy.uniqueId));
    QVERIFY(book.removeMember(groupId, ann.uniqueId));
    QVERIFY(book.save());

    const AddressBook reread(folder.path());
    const ContactCard saved = *reread.personForUniqueId(ann.uniqueId);
    QCOMPARE(saved.lastName, u"Lee-Ray"_s);
    QCOMPARE(saved.organization, u"Ann Lee Design"_s); // both changed it: this program's wins
    QCOMPARE(saved.note, u"theirs"_s);
    // The phones were not changed here, so the number added by the other book stays.
    QCOMPARE(saved.phones.size(), 2);
    QVERIFY(!saved.customFields.contains(kClientId));
    // The removed value must not come back as an unknown line either.
    QVERIFY(!saved.otherVCardLines.join(u'\n').contains(u"C-1"_s));
    QCOMPARE(reread.groupForUniqueId(groupId)->memberIds, (QStringList{bob.uniqueId, cy.uniqueId}));
    // The book holds what it wrote, and says which records took in changes.
    QCOMPARE(*book.personForUniqueId(ann.uniqueId), saved);
    QVERIFY(!log.changes.isEmpty());
    // The two records are Ann's card and the group, the ones both books had changed.
    QCOMPARE(log.changes.last().value(AddressBook::kUpdatedRecordsKey).toStringList().size(), 2);
}

void TestAddressBook::takesItsFolderFromTheUserDefaults()
{
    QCOMPARE(AddressBook::defaultDirectory(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/ZYR Software/Contacts"_s);
    QCOMPARE(AddressBook::sharedAddressBook().directory(), AddressBook::defaultDirectory());
    // The folder has to exist once the shared book has been asked for.
    QVERIFY(QDir(AddressBook::defaultDirectory()).exists());

    QTemporaryDir folder;
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, folder.filePath(u"Elsewhere"_s));
    // The setting is meant for a newly made shared book, so the one made above is dropped first.
    AddressBook::resetSharedAddressBook();
    QCOMPARE(AddressBook::sharedAddressBook().directory(), folder.filePath(u"Elsewhere"_s));
    Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
}

// The reader skips a card over its limit: one written would be gone after a restart.
void TestAddressBook::refusesACardTooLargeToReadBack()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    QVERIFY(book.addPerson(ann));
    QVERIFY(book.save());
    const QStringList files = cardFiles(folder.path());
    // Keeps the file's bytes from before the failed save. value(0) gives an empty string if there
    // is no file, where an index would stop the program.
    const QByteArray stored = [&] {
        QFile file(folder.filePath(files.value(0)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    ContactCard large = ann;
    // These are 16,777,216 bytes before any encoding, and base64 text is a third longer.
    large.imageData = QByteArray(16 * 1024 * 1024, 'x');
    // The size is not checked here: the update is accepted in memory, and only save() refuses it.
    QVERIFY(book.updatePerson(large));
    QString error;
    QVERIFY(!book.save(&error));
    QVERIFY2(error.contains(u"larger than"_s), qPrintable(error));
    QVERIFY(book.hasUnsavedChanges());

    QCOMPARE(cardFiles(folder.path()), files);
    QFile file(folder.filePath(files.value(0)));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The refused save must leave the earlier card as it was, byte for byte.
    QCOMPARE(file.readAll(), stored);
    QCOMPARE(AddressBook(folder.path()).personForUniqueId(ann.uniqueId), std::optional<ContactCard>(ann));
}

// A folder sync failing after the rename fails the save, but the new card's file is the
// person's: the next save writes it again, never a second card with the same UID.
void TestAddressBook::keepsOneCardWhenAFolderSyncFails()
{
    QTemporaryDir folder;
    AddressBook book(folder.path());
    ContactCard ann = person(u"Ann"_s, u"Lee"_s);
    QVERIFY(book.addPerson(ann));
    // The flag is set around this one save only.
    g_failFolderSyncs = true;
    QString error;
    const bool saved = book.save(&error);
    // Cleared before the checks, since a failing QVERIFY leaves the function at once and would
    // leave the flag set for later tests.
    g_failFolderSyncs = false;
    QVERIFY(!saved);
    QVERIFY2(error.contains(u"synced"_s), qPrintable(error));
    // The rename had already happened when the sync failed, so the card is there although save()
    // returned false.
    QCOMPARE(cardFiles(folder.path()).size(), 1);

    QVERIFY(book.save());
    QCOMPARE(cardFiles(folder.path()).size(), 1);
    AddressBook reread(folder.path());
    QCOMPARE(reread.people().size(), 1);
    QCOMPARE(reread.personForUniqueId(ann.uniqueId), std::optional<ContactCard>(ann));
}

// The QCoreApplication made here also provides the event loop that QTRY_COMPARE and qWait run to
// let file changes arrive.
QTEST_GUILESS_MAIN(TestAddressBook)
#include "tst_addressbook.moc"
