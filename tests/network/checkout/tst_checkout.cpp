/*
 * Checks how a check-out of a client and its projects is copied, written to disk as a snapshot,
 * read back and moved aside once used. TakenWork sets up the stored objects, checkoutOf builds a
 * Checkout of copies from them, and the snapshot tests follow that Checkout through its two
 * folders. The copies carry the same identifiers as the stored objects, so the tests compare
 * addresses as well, to see which object the process-wide tables hold. Two further tests cover the
 * numbering of moved-aside folders and the rules file with its restricted flag.
 */
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/checkout/Checkout.h"
#include "network/checkout/CheckoutController.h"
#include "network/checkout/CheckoutProject.h"
#include "network/rules/CheckoutRules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A stored client with two stored projects, the first discounted and holding a work and an
// estimate event.
struct TakenWork
{
    TakenWork()
    {
        client = Client::initWithAddressBookRecord(data.addPerson(u"Ada"_s, u"Lane"_s, u"Acme"_s));
        client->setStreet(u"1 Quay"_s);
        client->setCity(u"Leith"_s);
        ClientList::sharedInstance().insertInClients(client, -1);
        Client::addClient(client);
        site = ClientFixture::storedProject(u"Site"_s, client->uniqueIdentifier());
        yard = ClientFixture::storedProject(u"Yard"_s, client->uniqueIdentifier());
        for (const ProjectPtr &project : {site, yard})
            client->insertInProjects(project, client->projects().size());
        work = std::make_shared<JobEvent>();
        work->setJobEventNotes(u"work"_s);
        site->insertInJobEvents(work, 0);
        site->setProjectDiscounted(1);
        site->setProjectDiscountRate(15);
        estimate = std::make_shared<JobEvent>();
        site->insertInEstimateJobEvents(estimate, 0);
        // Site gained its events and discount after storedProject returned it, so it is written
        // again to bring its file level with the object.
        site->writeProjectToDisk();
    }

    // Declared first, so it is built before the constructor body asks it for a person and
    // destroyed after the pointers below.
    ClientFixture data;
    ClientPtr client;
    ProjectPtr site;
    ProjectPtr yard;
    JobEventPtr work;
    JobEventPtr estimate;
};

// Builds the Checkout in memory only; a test that needs the snapshot file calls
// writeCheckoutToDisk itself.
Checkout checkoutOf(const TakenWork &taken)
{
    Checkout checkout;
    checkout.setUser(u"ann"_s);
    const CheckoutClientPtr copy = CheckoutClient::initWithClient(*taken.client);
    // Inserting at the current size puts Site at 0 and Yard at 1. The tests rely on that order
    // when they take projects().first() for Site.
    for (const ProjectPtr &project : {taken.site, taken.yard})
        copy->insertInProjects(CheckoutProject::copyOfProject(*project), copy->projects().size());
    checkout.addCheckoutClient(copy);
    return checkout;
}

// A file that can't be opened gives the same empty result as an empty file, so a comparison proves
// something only against contents that aren't empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies are different objects from their originals, so lists are compared by identifier; the
// order is kept and is compared too.
QStringList identifiers(const QList<ProjectPtr> &projects)
{
    QStringList list;
    for (const ProjectPtr &project : projects)
        list.append(project->uniqueIdentifier());
    return list;
}

} // namespace

// The class has no data members: each test body makes its own fixture, directly or through
// TakenWork, and the _data slots supply the rows for the test of the same name.
class TestCheckout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesLeaveTheStoredObjectsInPlace();
    void snapshotReadsBackWithoutTouchingTheTables();
    void badSnapshotsReadAsNone_data();
    void badSnapshotsReadAsNone();
    void usedSnapshotMovesToOldCheckouts();
    void failedMoveKeepsTheSnapshot_data();
    void failedMoveKeepsTheSnapshot();
    void identifierOfNoStoredFormWritesNothing();
    void movedAsideFoldersAreNumberedWithoutBound_data();
    void movedAsideFoldersAreNumberedWithoutBound();
    void keptRulesCarryTheRestrictedFlag_data();
    void keptRulesCarryTheRestrictedFlag();
};

void TestCheckout::copiesLeaveTheStoredObjectsInPlace()
{
    TakenWork taken;
    const Checkout checkout = checkoutOf(taken);

    const CheckoutClientPtr copy = checkout.checkoutClientForId(taken.client->uniqueIdentifier());
    QVERIFY(copy);
    QVERIFY(copy.get() != taken.client.get());
    QCOMPARE(copy->lastName(), u"Lane"_s);
    QCOMPARE(copy->clientCompany(), u"Acme"_s);
    QCOMPARE(copy->city(), u"Leith"_s);
    QCOMPARE(identifiers(copy->projects()), identifiers({taken.site, taken.yard}));
    QCOMPARE(identifiers(checkout.projects()), identifiers({taken.site, taken.yard}));

    // The stored projects keep their table entries and their client; their events theirs.
    QCOMPARE(Project::projectForId(taken.site->uniqueIdentifier()), taken.site);
    // The delegate is a ProjectDelegate, so the client is cast to that base before the addresses
    // are compared. Making the copy must not have turned the stored project over to the copied
    // client.
    QCOMPARE(taken.site->delegate(), static_cast<ProjectDelegate *>(taken.client.get()));
    // The copied event has the same identifier, so comparing identifiers would pass even if the
    // copy had taken over the table entry. Only the address tells them apart.
    QCOMPARE(JobEventGroup::jobEventForId(taken.work->uniqueIdentifier()), taken.work.get());
    QCOMPARE(taken.client->projects().size(), 2);

    // The copy's events are copies, in the same lists, with their discount.
    const ProjectPtr siteCopy = copy->projects().first();
    QVERIFY(siteCopy.get() != taken.site.get());
    QCOMPARE(siteCopy->delegate(), static_cast<ProjectDelegate *>(copy.get()));
    QCOMPARE(siteCopy->jobEvents().size(), 1);
    QCOMPARE(siteCopy->estimateJobEvents().size(), 1);
    QVERIFY(siteCopy->jobEvents().first().get() != taken.work.get());
    QCOMPARE(siteCopy->jobEvents().first()->uniqueIdentifier(), taken.work->uniqueIdentifier());
    // Compared with the original event's own values, not with the 1 and 15 set on the project, so
    // this holds whatever the event makes of its project's discount.
    QCOMPARE(siteCopy->jobEvents().first()->discountRate(), taken.work->discountRate());
    QCOMPARE(siteCopy->jobEvents().first()->discounted(), taken.work->discounted());
}

void TestCheckout::snapshotReadsBackWithoutTouchingTheTables()
{
    TakenWork taken;
    const Checkout checkout = checkoutOf(taken);
    QVERIFY(checkout.writeCheckoutToDisk());
    QVERIFY(QFileInfo::exists(QDir(Checkout::checkoutDirectory()).filePath(checkout.uniqueIdentifier())));

    const std::optional<Checkout> read = Checkout::loadCheckoutWithId(checkout.uniqueIdentifier());
    // QVERIFY leaves the test on failure, which keeps the dereferences below from touching an
    // empty optional.
    QVERIFY(read);
    QCOMPARE(read->uniqueIdentifier(), checkout.uniqueIdentifier());
    QCOMPARE(read->user(), u"ann"_s);
    QCOMPARE(read->clients().size(), 1);
    QCOMPARE(identifiers(read->projects()), identifiers({taken.site, taken.yard}));
    const ProjectPtr site = read->checkoutClientForId(taken.client->uniqueIdentifier())->projects().first();
    // The project must come back as the check-out's own class; a plain Project would fail this
    // cast.
    QVERIFY(std::dynamic_pointer_cast<CheckoutProject>(site));
    QCOMPARE(site->jobEvents().first()->jobEventNotes(), u"work"_s);
    QCOMPARE(site->estimateJobEvents().first()->uniqueIdentifier(), taken.estimate->uniqueIdentifier());
    // Neither writing nor reading may stamp the event anew.
    QCOMPARE(site->jobEvents().first()->lastModifiedDate(), taken.work->lastModifiedDate());

    // The stored objects are still alive here, so a read that registered its own objects under the
    // same identifiers would show up in these two lookups.
    QCOMPARE(Project::projectForId(taken.site->uniqueIdentifier()), taken.site);
    QCOMPARE(JobEventGroup::jobEventForId(taken.work->uniqueIdentifier()), taken.work.get());
}

void TestCheckout::badSnapshotsReadAsNone_data()
{
    QTest::addColumn<QByteArray>("contents");

    // Empty contents mean that no file is written at all, and for this row no warning is expected
    // either.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a property list") << QByteArray("garbage");
    QTest::newRow("an array") << PropertyList::toXml(QVariantList{1, 2});
    // The top level is a proper dictionary here, so the snapshot can only be turned down for what
    // its clients entry holds.
    QTest::newRow("clients not an archive") << PropertyList::toXml(QVariantMap{{u"clients"_s, QByteArray("x")}});
}

void TestCheckout::badSnapshotsReadAsNone()
{
    QFETCH(QByteArray, contents);

    ClientFixture data;
    const QString identifier = generateUniqueId();
    if (!contents.isEmpty()) {
        QDir().mkpath(Checkout::checkoutDirectory());
        QVERIFY(PropertyList::writeBytes(QDir(Checkout::checkoutDirectory()).filePath(identifier), contents));
        // This also asserts: QtTest fails the test if an announced message never comes. The
        // warning names the identifier, not the whole path.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(u"server: dictionary in file %1 appears to be bad"_s.arg(identifier)));
    }
    QVERIFY(!Checkout::loadCheckoutWithId(identifier));
}

void TestCheckout::usedSnapshotMovesToOldCheckouts()
{
    TakenWork taken;
    Checkout checkout = checkoutOf(taken);
    QVERIFY(checkout.writeCheckoutToDisk());
    // A used snapshot of an earlier check-out of the same list is replaced.
    QDir().mkpath(Checkout::oldCheckoutDirectory());
    // These bytes are no dictionary with an identifier, so the last comparison can pass only if
    // the new snapshot has replaced them.
    QVERIFY(PropertyList::writeBytes(QDir(Checkout::oldCheckoutDirectory()).filePath(checkout.uniqueIdentifier()), "old"));

    QVERIFY(checkout.moveToOldCheckoutsDirectory());
    QVERIFY(!Checkout::loadCheckoutWithId(checkout.uniqueIdentifier()));
    // Read straight from the folder of old ones, since loadCheckoutWithId no longer finds a
    // snapshot that has been moved.
    const std::optional<QVariant> moved = PropertyList::readFile(QDir(Checkout::oldCheckoutDirectory()).filePath(checkout.uniqueIdentifier()));
    QVERIFY(moved);
    QCOMPARE(moved->toMap().value(u"uniqueIdentifier"_s).toString(), checkout.uniqueIdentifier());
}

void TestCheckout::failedMoveKeepsTheSnapshot_data()
{
    // What stands in the way of the move.
    QTest::addColumn<QString>("obstacle");

    // The test body compares this text and "folder for the snapshot" literally, so they must
    // change together. "snapshot gone" is matched nowhere: it is the case left over when neither
    // of the others applies.
    QTest::newRow("a file where the old ones' folder should be") << u"file for the folder"_s;
    // An older used record of the list waits in the old ones: it goes only once the new
    // one has taken its place.
    QTest::newRow("the snapshot gone, an older one kept") << u"snapshot gone"_s;
    QTest::newRow("a folder in the snapshot's place, an older one kept") << u"folder for the snapshot"_s;
}

void TestCheckout::failedMoveKeepsTheSnapshot()
{
    QFETCH(QString, obstacle);

    TakenWork taken;
    const Checkout checkout = checkoutOf(taken);
    const QString snapshot = QDir(Checkout::checkoutDirectory()).filePath(checkout.uniqueIdentifier());
    const QString older = QDir(Checkout::oldCheckoutDirectory()).filePath(checkout.uniqueIdentifier());
    QVERIFY(checkout.writeCheckoutToDisk());
    // Taken before any obstacle is set up, to show later that the failed move left every byte as
    // it was.
    const QByteArray written = fileBytes(snapshot);
    if (obstacle == u"file for the folder"_s) {
        // A plain file now holds the folder's own path, so nothing can be moved into it.
        QVERIFY(PropertyList::writeBytes(Checkout::oldCheckoutDirectory(), "in the way"));
    } else {
        QVERIFY(QDir().mkpath(Checkout::oldCheckoutDirectory()));
        QVERIFY(PropertyList::writeBytes(older, "older"));
        // With the snapshot gone the move has nothing to put in place. A move that cleared the
        // older record first would lose both.
        QVERIFY(QFile::remove(snapshot));
        // Something exists at the snapshot's path again, but it is a folder, so a mere check for
        // existence would not be enough to tell that the move can't go ahead.
        if (obstacle == u"folder for the snapshot"_s)
            QVERIFY(QDir().mkpath(snapshot));
    }

    QTest::ignoreMessage(QtWarningMsg, "server: couldn't move used checkout to old-checkouts directory, leaving it in place");
    QVERIFY(!checkout.moveToOldCheckoutsDirectory());
    if (obstacle == u"file for the folder"_s) {
        QCOMPARE(fileBytes(snapshot), written);
        const std::optional<Checkout> left = Checkout::loadCheckoutWithId(checkout.uniqueIdentifier());
        QVERIFY(left);
        QCOMPARE(left->uniqueIdentifier(), checkout.uniqueIdentifier());
    } else {
        QCOMPARE(fileBytes(older), QByteArray("older"));
    }
}

void TestCheckout::identifierOfNoStoredFormWritesNothing()
{
    ClientFixture data;
    Checkout checkout;
    // Joined to the check-out folder's path, this would lead out of it to an entry named clients
    // beside it.
    checkout.setUniqueIdentifier(u"../clients"_s);
    // A pattern, because only the start of the message is fixed here; the dots are escaped to
    // match literally.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Couldn't write checkout with ID of \\.\\./clients to disk"_s));
    QVERIFY(!checkout.writeCheckoutToDisk());
    QVERIFY(!Checkout::loadCheckoutWithId(u"../clients"_s));
    // QDir also calls a folder that doesn't exist empty, so this holds whether or not the failed
    // write created it.
    QVERIFY(QDir(Checkout::checkoutDirectory()).isEmpty());
}

void TestCheckout::movedAsideFoldersAreNumberedWithoutBound_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("synced");

    QTest::newRow("none taken") << 0 << u"Juvo-Previous"_s << u"Juvo-Synced"_s;
    // The first folder has no number, so two taken are the bare name and the one ending in 1, and
    // the next free suffix is 2.
    QTest::newRow("two taken") << 2 << u"Juvo-Previous2"_s << u"Juvo-Synced2"_s;
    // Taken are the bare name and 1 to 9, so the answer needs a second digit.
    QTest::newRow("ten taken") << 10 << u"Juvo-Previous10"_s << u"Juvo-Synced10"_s;
}

void TestCheckout::movedAsideFoldersAreNumberedWithoutBound()
{
    QFETCH(int, taken);
    QFETCH(QString, previous);
    QFETCH(QString, synced);

    ClientFixture data;
    const QDir root(ClientList::rootDirectory());
    for (int number = 0; number < taken; ++number) {
        // Number 0 stands for the bare name: with taken at 2 the loop makes Juvo-Previous and
        // Juvo-Previous1, and the same for Juvo-Synced.
        const QString suffix = number == 0 ? QString() : QString::number(number);
        QVERIFY(root.mkpath(u"Juvo-Previous"_s + suffix));
        QVERIFY(root.mkpath(u"Juvo-Synced"_s + suffix));
    }
    QCOMPARE(CheckoutController::nextTovakPathName(), root.filePath(previous));
    QCOMPARE(CheckoutController::nextSyncedPathName(), root.filePath(synced));
}

// Supplies a main() with a QCoreApplication, so no display is needed. The test bodies below still
// run, as QtTest finds them through the slots declared in the class.
QTEST_GUILESS_MAIN(TestCheckout)
// The flag read back beside the rules; a file from before the flag was kept is restricted.
void TestCheckout::keptRulesCarryTheRestrictedFlag_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<bool>("restricted");

    QTest::newRow("unrestricted") << QVariantMap{{u"jobEventRate"_s, true}, {u"restrictedPermission"_s, false}} << false;
    QTest::newRow("restricted") << QVariantMap{{u"jobEventRate"_s, true}, {u"restrictedPermission"_s, true}} << true;
    QTest::newRow("file without the flag") << QVariantMap{{u"jobEventRate"_s, true}} << true;
    // The flag is a string here, and the user must count as restricted although the text says no.
    QTest::newRow("flag of another type") << QVariantMap{{u"jobEventRate"_s, true}, {u"restrictedPermission"_s, u"no"_s}} << true;
}

void TestCheckout::keptRulesCarryTheRestrictedFlag()
{
    QFETCH(QVariantMap, stored);
    QFETCH(bool, restricted);
    ClientFixture data;
    // Written directly and not through CheckoutRules::write, so that files lacking the flag or
    // holding one of the wrong type can be tried.
    QVERIFY(PropertyList::writeFile(CheckoutRules::filePath(), stored, PropertyList::Format::Xml));
    const std::optional<CheckoutRules> kept = CheckoutRules::read();
    QVERIFY(kept);
    QCOMPARE(kept->restricted, restricted);
    // The flag is taken out of the rules, leaving one entry of the two in most rows. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    QCOMPARE(kept->rules, (QVariantMap{{u"jobEventRate"_s, true}}));
    // Written back, it reads the same.
    QVERIFY(CheckoutRules::write(*kept));
    // In the rows with a missing or mistyped flag, the value assumed on the first read must
    // survive the rewrite.
    QCOMPARE(CheckoutRules::read()->restricted, restricted);
}

#include "tst_checkout.moc"
