/*
 * Runs ClientListUpdating over Tovak data built in a temporary folder and checks what ends up
 * under the Juvo names. init() points the shared Defaults at a fresh root, clears the completed
 * flag and opens a new AddressBook, and the helpers then lay down folders, a contact group and a
 * preferences plist. A test makes the former pieces it needs, runs the update for one bundle
 * identifier and looks at the disk, the defaults and the groups. Former data has to be in place
 * before the run, because a completed update does not look for it again.
 */
#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/former/ClientListUpdating.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A file that cannot be opened gives the same empty array as an empty file, so a match with
// non-empty content also proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestClientListUpdating : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AddressBook> m_book;
    QString m_root;
    // Ids in the order makeFormerGroup() added the people. They are compared as a list, so a
    // migration that reorders the members fails.
    QStringList m_formerMembers;

    Defaults &defaults() { return Defaults::standard(); }
    QString preferencesFolder() const { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

    // The templates folder lies beside Tovak, not in it, so the two can be moved or left behind
    // independently. The project sits in a subfolder to show that a move takes the whole tree.
    void makeFormerData()
    {
        writeFile(m_root + u"/Tovak/clients"_s, "former clients");
        writeFile(m_root + u"/Tovak/Projects/P.juvo"_s, "project");
        writeFile(m_root + u"/Tovak Templates/Mine.juvtemplate/Attributes"_s, "attributes");
    }

    void makeFormerGroup(const QString &name)
    {
        const ContactGroup group = m_book->addGroup(name);
        for (const QString &first : {u"Ann"_s, u"Bob"_s}) {
            ContactCard card;
            card.firstName = first;
            QVERIFY(m_book->addPerson(card));
            QVERIFY(m_book->addMember(group.uniqueId, card.uniqueId));
            m_formerMembers.append(card.uniqueId);
        }
        // Without the save the group would exist in m_book alone and not in the contacts folder on
        // disk.
        QVERIFY(m_book->save());
    }

    // The 21 is a marker: init() removes the key from the defaults, so finding 21 there later
    // means that this file was read.
    void writeFormerPreferences(const QString &fileName)
    {
        QVERIFY(PropertyList::writeFile(QDir(preferencesFolder()).filePath(fileName),
                                        QVariantMap{{u"daysUntilInvoiceIsDue"_s, 21}, {u"CustomJobEvents"_s, QVariantList{}}}, PropertyList::Format::Xml));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->path() + u"/root"_s;
        QDir().mkpath(m_root);
        QDir(preferencesFolder()).removeRecursively();
        QDir().mkpath(preferencesFolder());
        Defaults::resetStandard();
        defaults().setValue(DataFolder::RootDirectoryKey, m_root);
        // Defaults::standard() is shared by all tests here, so a completed flag left by an earlier
        // one would turn the next runUpdateCheck() into a no-op.
        defaults().removeObjectForKey(ClientListUpdating::UpdateCompletedKey);
        defaults().removeObjectForKey(u"daysUntilInvoiceIsDue"_s);
        m_book = std::make_unique<AddressBook>(m_dir->path() + u"/contacts"_s);
        m_formerMembers.clear();
    }

    void fullMigrationTakesEverythingOverOnce()
    {
        makeFormerData();
        // Capitals here and "Tovak Clients" in other tests must both match OldGroupName, so the
        // search for the group has to ignore case.
        makeFormerGroup(u"TOVAK CLIENTS"_s);
        writeFormerPreferences(u"com.razavozizir.Tovak.plist"_s);
        ClientListUpdating updating(defaults(), *m_book, ClientListUpdating::SingleUserBundleIdentifier);
        QVERIFY(!updating.updateComplete());
        updating.runUpdateCheck();

        QVERIFY(updating.updateComplete());
        QCOMPARE(defaults().integerForKey(u"daysUntilInvoiceIsDue"_s), 21);
        QCOMPARE(readFile(m_root + u"/Juvo/Projects/P.juvo"_s), QByteArray("project"));
        // The copy under Juvo is not enough: the old folder must be gone, which makes this a move.
        QVERIFY(!QFileInfo::exists(m_root + u"/Tovak"_s));
        QCOMPARE(readFile(m_root + u"/Juvo Templates/Mine.juvtemplate/Attributes"_s), QByteArray("attributes"));
        QVERIFY(m_book->groupsNamed(ClientListUpdating::OldGroupName).isEmpty());
        const auto group = updating.JuvoGroupFromAddressBook();
        QVERIFY(group);
        QCOMPARE(group->memberIds, m_formerMembers);
        // Saved: a fresh book over the same folder sees the same.
        AddressBook reread(m_book->directory());
        QCOMPARE(reread.groupsNamed(u"juvo clients"_s).size(), 1);
        QVERIFY(reread.groupsNamed(ClientListUpdating::OldGroupName).isEmpty());

        // A second start does nothing, even with former data that appeared since.
        QDir().rename(m_root + u"/Juvo"_s, m_root + u"/Elsewhere"_s);
        // With Juvo renamed away, no occupied target could hold back a move of the new Tovak
        // folder, so its staying put shows that the earlier completion does.
        makeFormerData();
        updating.runUpdateCheck();
        QVERIFY(QFileInfo::exists(m_root + u"/Tovak/clients"_s));
        QVERIFY(!QFileInfo::exists(m_root + u"/Juvo"_s));
    }

    void existingFoldersAreNeverOverwritten()
    {
        makeFormerData();
        writeFile(m_root + u"/Juvo/clients"_s, "current clients");
        writeFile(m_root + u"/Juvo Templates/keep"_s, "keep");
        ClientListUpdating updating(defaults(), *m_book, ClientListUpdating::SingleUserBundleIdentifier);
        updating.runUpdateCheck();
        // Folders that could not be moved do not keep the update pending; it counts as complete
        // and the former data stays where it was.
        QVERIFY(updating.updateComplete());
        QCOMPARE(readFile(m_root + u"/Juvo/clients"_s), QByteArray("current clients"));
        QCOMPARE(readFile(m_root + u"/Tovak/clients"_s), QByteArray("former clients"));
        // An existing target is not merged into either: the former template does not appear beside
        // "keep".
        QVERIFY(!QFileInfo::exists(m_root + u"/Juvo Templates/Mine.juvtemplate"_s));
        QVERIFY(QFileInfo::exists(m_root + u"/Tovak Templates/Mine.juvtemplate"_s));
    }

    void nothingFormerIsNothingToMigrate()
    {
        ClientListUpdating updating(defaults(), *m_book, ClientListUpdating::SingleUserBundleIdentifier);
        updating.runUpdateCheck();
        QVERIFY(updating.updateComplete());
        QVERIFY(m_book->groups().isEmpty());
        // The root must stay empty, so the update may not create a Juvo folder when it has nothing
        // to move.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void networkClientTakesOnlyPreferencesAndTemplates()
    {
        makeFormerData();
        makeFormerGroup(u"Tovak Clients"_s);
        writeFormerPreferences(u"com.razavozizir.TovakClient.plist"_s);
        ClientListUpdating updating(defaults(), *m_book, ClientListUpdating::ClientBundleIdentifier);
        updating.runUpdateCheckForClientApp();
        QVERIFY(updating.updateComplete());
        QCOMPARE(defaults().integerForKey(u"daysUntilInvoiceIsDue"_s), 21);
        // The clients folder and the contact group stay under their former names for this edition;
        // only the templates folder is renamed.
        QVERIFY(QFileInfo::exists(m_root + u"/Tovak/clients"_s));
        QVERIFY(!QFileInfo::exists(m_root + u"/Juvo"_s));
        QVERIFY(QFileInfo::exists(m_root + u"/Juvo Templates/Mine.juvtemplate"_s));
        QCOMPARE(m_book->groupsNamed(ClientListUpdating::OldGroupName).size(), 1);
        QVERIFY(!updating.JuvoGroupFromAddressBook());
    }

    void formerPreferencesFile_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("file");
        QTest::newRow("single user") << u"com.razavozizir.Juvo"_s << u"com.razavozizir.Tovak.plist"_s;
        QTest::newRow("client") << u"com.razavozizir.JuvoClient"_s << u"com.razavozizir.TovakClient.plist"_s;
        QTest::newRow("server") << u"com.razavozizir.JuvoServer"_s << u"com.razavozizir.TovakServer.plist"_s;
        // An unknown identifier comes back unchanged, without a .plist ending, and so names a file
        // that normally does not exist.
        QTest::newRow("other") << u"org.example.Other"_s << u"org.example.Other"_s;
    }

    void formerPreferencesFile()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, file);
        QCOMPARE(ClientListUpdating::formerPreferencesFileName(bundle), file);
    }

    void unknownEditionLooksForItsOwnFileAndGoesOn()
    {
        writeFormerPreferences(u"com.razavozizir.Tovak.plist"_s);
        makeFormerData();
        ClientListUpdating updating(defaults(), *m_book, u"org.example.Other"_s);
        // Has to be set up before the run, and the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't update preferences with org.example.Other bundle");
        updating.runUpdateCheck();
        // The Tovak.plist written above is passed over, because the name looked for is derived
        // from the bundle identifier.
        QVERIFY(!defaults().objectForKey(u"daysUntilInvoiceIsDue"_s).isValid());
        QVERIFY(QFileInfo::exists(m_root + u"/Juvo/clients"_s));
        QVERIFY(updating.updateComplete());
    }

    void existingSystemGroupReceivesTheMembers()
    {
        const ContactGroup current = m_book->addGroup(ClientList::addressBookGroupName());
        makeFormerGroup(u"Tovak Clients"_s);
        ClientListUpdating updating(defaults(), *m_book, ClientListUpdating::SingleUserBundleIdentifier);
        // Calls the group step alone, so neither folders nor preferences play a part.
        updating.moveAddressBookGroup();
        // Renaming the former group would leave two groups of this name. One group, with both
        // people found under the id of the current one, shows that the members were moved across.
        QCOMPARE(m_book->groupsNamed(ClientList::addressBookGroupName()).size(), 1);
        QCOMPARE(m_book->members(current.uniqueId).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestClientListUpdating)
#include "tst_clientlistupdating.moc"
