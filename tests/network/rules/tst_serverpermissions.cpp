/*
 * Checks what a network user's rules and restricted flag do on both sides of a connection.
 * ServerPermissions is called directly to strip hidden figures from outgoing copies, to judge
 * replacements and moves, and to screen work that was checked in after being edited offline. The
 * later tests run a service with connected clients, to see that requests are refused, that edits
 * to the rules are pushed, and that the client keeps what it was told. Rules are maps in which
 * true forbids or hides. The shared managers, preferences and class-wide tables outlive a test, so
 * init() and cleanup() reset the rules and the related preferences around it.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventReportRow.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientController.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/rules/ServerPermissions.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Transport = ServiceFixture::Transport;

namespace {

// The error text of a refused request. Tests compare with it instead of asking for success, so a
// request that fails for another cause does not pass for a refused one.
const QString Refused = u"Restricted Permission"_s;

// A timed event, whose rate is its own (a plain event travels as a group, whose rate is its
// children's).
JobEventPtr storedEvent(Project &project, double rate, const QString &notes, bool checkedout)
{
    const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    event->setJobEventRate(rate);
    // Two hours make the earnings easy to tell from the rate: 73.5 an hour gives 147, the figure
    // the copy tests look for.
    event->setHours(2);
    event->setJobEventNotes(notes);
    event->setCheckedout(checkedout);
    // Inserting at the current size appends, so events stand in the order in which a test stores
    // them.
    project.insertInJobEvents(event, project.jobEvents().size());
    project.addJobEvent(event.get());
    return event;
}

// A user listed in the rules with the ones given.
JUVPermissionUserSettingPtr listedUser(const QString &name, const QVariantMap &rules)
{
    auto user = std::make_shared<JUVPermissionUserSetting>();
    user->setName(name);
    user->setRulesDictionary(rules);
    return user;
}

// The stored client Acme with a checked-out project: timed events at 50 and 60 an hour,
// and a second checked-out project, all in the model's tables.
struct StoredWork
{
    StoredWork()
    {
        client = Client::initWithAddressBookRecord(data.addPerson(u"Ada"_s, u"Lane"_s, u"Acme"_s));
        client->setClientAvailable(true);
        ClientList::sharedInstance().insertInClients(client, -1);
        Client::addClient(client);
        project = ClientFixture::storedProject(u"Site"_s, client->uniqueIdentifier());
        other = ClientFixture::storedProject(u"Yard"_s, client->uniqueIdentifier());
        // Each project is checked out and given to the client as an object, and the ids are set
        // beside them. Both lists matter, since a returned client is compared with this one by
        // project id too.
        for (const ProjectPtr &each : {project, other}) {
            each->setCheckedout(true);
            client->insertInProjects(each, client->projects().size());
        }
        client->setProjectIds({project->uniqueIdentifier(), other->uniqueIdentifier()});
        first = storedEvent(*project, 50, u"as stored"_s, true);
        second = storedEvent(*project, 60, u"second"_s, true);
    }

    // Declared first, so the fixture is built before the objects that use it and destroyed after
    // them.
    ClientFixture data;
    ClientPtr client;
    ProjectPtr project;
    ProjectPtr other;
    JobEventPtr first;
    JobEventPtr second;
};

} // namespace

// Qt Test calls init() and cleanup() around each row and not just around each slot, so a row
// starts without the rules and preferences of the one before.
class TestServerPermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void hiddenFiguresLeaveTheCopies_data();
    void hiddenFiguresLeaveTheCopies();
    void nestedAndStoredCopiesLoseHiddenFigures_data();
    void nestedAndStoredCopiesLoseHiddenFigures();
    void reportRowsLoseWhatTheirDictionariesLose_data();
    void reportRowsLoseWhatTheirDictionariesLose();
    void replacementsAreCheckedKeyByKey_data();
    void replacementsAreCheckedKeyByKey();
    void movesKeepWhatIsBilled_data();
    void movesKeepWhatIsBilled();
    void checkInKeepsWhatTheRulesForbid_data();
    void checkInKeepsWhatTheRulesForbid();
    void checkInKeepsWhatIsBilled_data();
    void checkInKeepsWhatIsBilled();
    void restrictedFlagGuardsCheckedOutEvents_data();
    void restrictedFlagGuardsCheckedOutEvents();
    void restrictionOutlivesTheClientsWord();
    void eitherRuleOfAMoveRefusesIt_data();
    void eitherRuleOfAMoveRefusesIt();
    void rulesGoToEachUserAndFollowEdits();
    void clientTakesTheRulesAndTheFlag();
    void clientStartsFromItsPreferences_data();
    void clientStartsFromItsPreferences();
};

void TestServerPermissions::init()
{
    JUVPermissionsManager::resetSharedPermissionsManager();
    // The copies can be read back only once their classes are known to the archiver, so both
    // families are registered before a test reads one.
    ClientSpec::registerArchiveClasses();
    JobEventSpecFactory::registerArchiveClasses();
}

void TestServerPermissions::cleanup()
{
    JUVPermissionsManager::resetSharedPermissionsManager();
    // Preferences stay until they are removed. A "restrictedPermission" left behind would spoil
    // the row of clientStartsFromItsPreferences() that stands for a client which has never heard
    // from a server.
    Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    Defaults::standard().removeObjectForKey(u"restrictedPermission"_s);
    Defaults::standard().removeObjectForKey(u"permissionSettings"_s);
    InterfaceHooks::current().setPermissionSettings({});
}

// Each set of rules is tried on a plain and on an encrypted payload with the same outcome
// expected. A rule that is present but false must act like a missing one.
void TestServerPermissions::hiddenFiguresLeaveTheCopies_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("rateHidden");
    QTest::addColumn<bool>("earningsHidden");

    for (bool encrypted : {false, true}) {
        const char *how = encrypted ? "encrypted" : "plain";
        QTest::addRow("%s, no rule", how) << QVariantMap() << encrypted << false << false;
        QTest::addRow("%s, rule allows", how) << QVariantMap{{u"jobEventRate"_s, false}} << encrypted << false << false;
        QTest::addRow("%s, jobEventRate", how) << QVariantMap{{u"jobEventRate"_s, true}} << encrypted << true << false;
        QTest::addRow("%s, projectEarnings", how) << QVariantMap{{u"projectEarnings"_s, true}} << encrypted << false << true;
        QTest::addRow("%s, both", how) << QVariantMap{{u"jobEventRate"_s, true}, {u"projectEarnings"_s, true}} << encrypted << true << true;
    }
}

void TestServerPermissions::hiddenFiguresLeaveTheCopies()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, encrypted);
    QFETCH(bool, rateHidden);
    QFETCH(bool, earningsHidden);

    ClientFixture data;
    // The rate 73.5 appears nowhere else in the copies.
    ProjectPtr project = ClientFixture::storedProject(u"Site"_s);
    // 73.5 is exact as a float and as a double, so the project's float and the event's double are
    // both found by the same search.
    project->setProjectRate(73.5f);
    storedEvent(*project, 73.5, u"notes"_s, false);
    // The payload is a list with the project's copy first and the copies of its events after it;
    // the reading below relies on that order.
    QVariantList copies{QVariant::fromValue<ArchivablePtr>(projectSpec(*project))};
    for (const auto &event : jobEventSpecs(*project))
        copies.append(QVariant::fromValue<ArchivablePtr>(event));
    const QByteArray archive = KeyedArchiver::archivedValue(copies);
    const QString password = ZYREncrypt::password(ZYREncrypt::Role::Project);
    // The same password is used again to read the answer, so a payload that came encrypted has to
    // leave encrypted with the project password.
    const QByteArray payload = encrypted ? ZYREncrypt::encryptBytes(archive, password) : archive;

    const QByteArray sent = ServerPermissions::withoutHiddenFigures(payload, ServerPermissions::hiddenKeys(rules));
    // With nothing to hide the payload comes back byte for byte, not taken apart and written
    // again.
    if (!rateHidden && !earningsHidden) {
        QCOMPARE(sent, payload);
        return;
    }
    const std::optional<QByteArray> plain = encrypted ? ZYREncrypt::decryptBytes(sent, password) : std::optional(sent);
    QVERIFY(plain);
    const std::optional<QVariant> tree = PropertyList::fromData(*plain);
    QVERIFY(tree);
    // The whole tree is searched rather than the known fields, so a rate left in an unexpected
    // place is found. When only the earnings are hidden, the rate has to be there still.
    QCOMPARE(holdsNumber(*tree, 73.5), !rateHidden);

    // What is left still reads as the same copies.
    QString error;
    const std::optional<QVariant> read
        = KeyedUnarchiver::unarchivedValue(*plain, &error, ProjectSpec::archiveClassNames() + JobEventSpecFactory::archiveClassNames());
    QVERIFY2(read, qPrintable(error));
    const QVariantList list = read->toList();
    QCOMPARE(list.size(), 2);
    const auto projectCopy = std::dynamic_pointer_cast<ProjectSpec>(list.at(0).value<ArchivablePtr>());
    const auto eventCopy = std::dynamic_pointer_cast<JobEventGroupSpec>(list.at(1).value<ArchivablePtr>());
    QVERIFY(projectCopy && eventCopy);
    QCOMPARE(projectCopy->projectName(), u"Site"_s);
    QCOMPARE(eventCopy->jobEventNotes(), u"notes"_s);
    QCOMPARE(eventCopy->jobEventRate() == 73.5, !rateHidden);
    // 73.5 for 2 hours is 147. The two rules are independent: hiding the rate alone leaves this
    // total in the copy.
    QCOMPARE(projectCopy->projectEarnings() == 147.0, !earningsHidden);
}

// The table needs no expected results, since the test compares the two ways of screening with each
// other.
void TestServerPermissions::reportRowsLoseWhatTheirDictionariesLose_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::newRow("nothing hidden") << QVariantMap();
    QTest::newRow("earnings hidden") << QVariantMap{{u"projectEarnings"_s, true}, {u"jobEventEarnings"_s, true}};
    QTest::newRow("rate hidden") << QVariantMap{{u"jobEventRate"_s, true}};
    QTest::newRow("both hidden") << QVariantMap{{u"jobEventEarnings"_s, true}, {u"jobEventRate"_s, true}};
}

// A report's rows carried apart lose, field by field and in their children and users'
// summaries, what their dictionaries lose on the way to the same reader.
void TestServerPermissions::reportRowsLoseWhatTheirDictionariesLose()
{
    QFETCH(QVariantMap, rules);
    ClientFixture data;
    ProjectPtr project = ClientFixture::storedProject(u"Site"_s);
    const JobEventPtr timed = storedEvent(*project, 73.5, u"notes"_s, false);
    // The factory hands out the base type, while the taxes are set through JobEvent. The cast
    // holds because a timed event is a leaf; it would not for a group.
    auto *leaf = static_cast<JobEvent *>(timed.get());
    leaf->setTaxable(1);
    leaf->setTax1(8);
    const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    fee->setJobEventRate(41.25);
    const JobEventPtr payment = JobEventFactory::jobEventByType(JobEventGroup::PaymentType);
    payment->setJobEventRate(-20);
    // The group's child is a flat fee of 12, so that the screening has something to withhold below
    // the top level.
    const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
    group->insertInChildren(JobEventFactory::jobEventByType(JobEventGroup::FlatRateType), -1);
    group->children().constFirst()->setJobEventRate(12);
    QList<JobEventReportRow> rows;
    for (const JobEventPtr &event : {timed, fee, payment, group})
        rows.append(event->reportRow());
    // A user's timer summary as a timed event with a log makes one.
    rows[0].userLog = QVariantList{QVariantMap{{u"name"_s, u"ada"_s}, {u"rate"_s, QVariant::fromValue(Decimal::fromInt(50))}}};
    // The mask names the fields a row lacks. Filling userLog is not enough: its bit has to be
    // cleared for the row to count as having one.
    rows[0].absent &= ~quint32(JobEventReportRow::UserLog);

    const QSet<QString> keys = ServerPermissions::hiddenKeys(rules);
    // The screening changes the rows in place, so it works on a copy and the untouched rows remain
    // for the comparison.
    QList<JobEventReportRow> screened = rows;
    ServerPermissions::withholdHiddenFigures(screened, keys);
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(screened.at(i).dictionary(), ServerPermissions::withoutHiddenFigures(rows.at(i).dictionary(), keys));
    // Row 1 is the flat fee, whose rate is also its amount, so either key takes the rate away.
    // This check does not depend on the comparison above, which would also pass if both ways
    // withheld nothing.
    QCOMPARE(screened.at(1).has(JobEventReportRow::Rate), !keys.contains(u"jobEventEarnings"_s) && !keys.contains(u"rate"_s));
}

// The figure is searched for in the archive before and after the screening, and hidden tells
// whether it must be gone. The totals of 147 come from 73.5 for 2 hours.
void TestServerPermissions::nestedAndStoredCopiesLoseHiddenFigures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<double>("figure");
    QTest::addColumn<bool>("hidden");

    const QVariantMap earnings{{u"projectEarnings"_s, true}, {u"jobEventEarnings"_s, true}};
    const QVariantMap rate{{u"jobEventRate"_s, true}};
    // The totals of an invoice or report copy sit in its nested figures; an invoice copy
    // carries no job event rows, so no rate, and hiding the rate leaves its totals.
    QTest::newRow("invoice copy, earnings hidden") << u"invoice"_s << earnings << 147.0 << true;
    QTest::newRow("invoice copy, rate hidden, totals kept") << u"invoice"_s << rate << 147.0 << false;
    QTest::newRow("invoice copy, nothing hidden") << u"invoice"_s << QVariantMap() << 147.0 << false;
    QTest::newRow("report copy, earnings hidden") << u"report"_s << earnings << 147.0 << true;
    // Presets and check-out answers travel as the stored events themselves.
    QTest::newRow("stored event, rate hidden") << u"stored"_s << rate << 73.5 << true;
    // For a timed event 73.5 is a price per hour and not an amount earned, so the earnings rule
    // leaves it.
    QTest::newRow("stored event, earnings hidden") << u"stored"_s << earnings << 73.5 << false;
    // A flat fee's rate is its amount, so its earnings.
    QTest::newRow("stored flat fee, earnings hidden") << u"flat fee"_s << QVariantMap{{u"jobEventEarnings"_s, true}} << 41.25 << true;
    QTest::newRow("flat fee copy, earnings hidden") << u"flat fee copy"_s << QVariantMap{{u"jobEventEarnings"_s, true}} << 41.25 << true;
    QTest::newRow("flat fee copy, nothing hidden") << u"flat fee copy"_s << QVariantMap() << 41.25 << false;
    // A plain dictionary (the rules themselves) keeps its keys.
    QTest::newRow("rules dictionary") << u"rules"_s << rate << 0.0 << false;
}

void TestServerPermissions::nestedAndStoredCopiesLoseHiddenFigures()
{
    QFETCH(QString, kind);
    QFETCH(QVariantMap, rules);
    QFETCH(double, figure);
    QFETCH(bool, hidden);

    ClientFixture data;
    ProjectPtr project = ClientFixture::storedProject(u"Site"_s);
    const JobEventPtr event = storedEvent(*project, 73.5, u"notes"_s, false);
    // Taxed, since taxes over a visible tax rate would give back the taxable amount.
    auto *leaf = static_cast<JobEvent *>(event.get());
    leaf->setTaxable(1);
    leaf->setTax1(8);
    // With 147 earned and a second tax of 10 percent, the tax is 14.7. Dividing 14.7 by 10 percent
    // gives 147 again, so the tax amounts have to go together with the earnings.
    leaf->setTax2(10);
    const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    fee->setJobEventRate(41.25);
    QByteArray archive;
    // Each kind is archived in its own shape: one copy as an object, stored events as a list of
    // objects, the rules as a plain value. The screening has to find the figures in all of them.
    if (kind == u"invoice"_s)
        archive = KeyedArchiver::archivedData(*projectSpecForInvoice(*project));
    else if (kind == u"report"_s)
        archive = KeyedArchiver::archivedData(*projectSpecForReport(*project));
    else if (kind == u"stored"_s)
        archive = KeyedArchiver::archivedObjects(QList<JobEventPtr>{event});
    else if (kind == u"flat fee"_s)
        archive = KeyedArchiver::archivedObjects(QList<JobEventPtr>{fee});
    else if (kind == u"flat fee copy"_s)
        archive = KeyedArchiver::archivedData(*jobEventSpec(*fee));
    else
        archive = KeyedArchiver::archivedValue(rules);
    const std::optional<QVariant> before = PropertyList::fromData(archive);
    QVERIFY(before);
    // Makes sure that the figure was there to begin with; without this, its absence afterwards
    // would prove nothing. The rules dictionary holds no figure and is left out.
    if (kind != u"rules"_s)
        QVERIFY(holdsNumber(*before, figure));

    const QByteArray sent = ServerPermissions::withoutHiddenFigures(archive, ServerPermissions::hiddenKeys(rules));
    const std::optional<QVariant> after = PropertyList::fromData(sent);
    QVERIFY(after);
    // The dictionary has a key called "jobEventRate", the very rule in force, but it describes no
    // event. It must come back unchanged, or a user would not learn its own rules.
    if (kind == u"rules"_s) {
        QCOMPARE(sent, archive);
        return;
    }
    QCOMPARE(holdsNumber(*after, figure), !hidden);
    // What is left still reads.
    QString error;
    // The classes of the stored events are needed next to those of the copies, because some rows
    // archive the events themselves.
    const QStringList classes = ProjectSpec::archiveClassNames() + JobEventSpecFactory::archiveClassNames() + JobEventFactory::archiveClassNames();
    QVERIFY2(KeyedUnarchiver::unarchivedValue(sent, &error, classes), qPrintable(error));
    if (kind != u"invoice"_s && kind != u"report"_s)
        return;
    const auto copy = std::dynamic_pointer_cast<ProjectSpec>(KeyedUnarchiver::unarchivedObject(sent, classes, &error));
    QVERIFY2(copy, qPrintable(error));
    // The taxes leave by key and not just by value, so a reader finds no entry for them at all
    // when the earnings are hidden.
    for (const QString &key : {u"invoiceTaxes1"_s, u"invoiceTaxes2"_s, u"invoiceTaxes1PlusTaxes2"_s})
        QCOMPARE(copy->invoiceInfo().contains(key), !hidden);
    if (!hidden)
        QCOMPARE(copy->invoiceInfo().value(u"invoiceTaxes2"_s).value<Decimal>(), Decimal::fromInt(147) / Decimal::fromInt(10));
}

// The change column names one edit that the test makes to an otherwise equal replacement, and
// allowed tells whether the user's rules let it pass.
void TestServerPermissions::replacementsAreCheckedKeyByKey_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("allowed");

    const QVariantMap rate{{u"jobEventRate"_s, true}};
    // A replacement that lacks a stored child deletes it in effect, so the rule against deletion
    // has to refuse it even though no removal was requested.
    const QVariantMap deleting{{u"deleteJobEvents"_s, true}};
    const QVariantMap earnings{{u"jobEventEarnings"_s, true}};
    QTest::newRow("rate, notes changed") << rate << false << u"notes"_s << true;
    QTest::newRow("rate, child's rate changed") << rate << false << u"rate"_s << false;
    QTest::newRow("no rule, child's rate changed") << QVariantMap() << false << u"rate"_s << true;
    // A new child brings a rate of its own, so adding one inside a replacement is refused where
    // changing a rate would be.
    QTest::newRow("rate, child added") << rate << false << u"add"_s << false;
    QTest::newRow("no rule, child added") << QVariantMap() << false << u"add"_s << true;
    QTest::newRow("deleteJobEvents, child dropped") << deleting << false << u"drop"_s << false;
    QTest::newRow("rate, child dropped") << rate << false << u"drop"_s << true;
    // No rule is set here: the flag alone refuses the change, because the stored group is checked
    // out.
    QTest::newRow("restricted, checked out, notes") << QVariantMap() << true << u"notes"_s << false;
    // A timed event's rate is no amount: the earnings rule leaves it to the rate rule.
    QTest::newRow("earnings, child's rate changed") << earnings << false << u"rate"_s << true;
    QTest::newRow("earnings, child's markup changed") << earnings << false << u"markup"_s << false;
    QTest::newRow("no rule, child's markup changed") << QVariantMap() << false << u"markup"_s << true;
    // The number stays the same, but 50 an hour turns into an amount of 50, which the earnings
    // rule covers.
    QTest::newRow("earnings, child became a flat fee") << earnings << false << u"flat fee"_s << false;
    QTest::newRow("earnings, child added") << earnings << false << u"add"_s << true;
    QTest::newRow("earnings, child added with a markup") << earnings << false << u"add with markup"_s << false;
    // An event that is not billed leaves the earnings: its own flag, its group's, or a new
    // group's around billed events.
    QTest::newRow("earnings, child not billed") << earnings << false << u"not billed"_s << false;
    QTest::newRow("rate, child not billed") << rate << false << u"not billed"_s << true;
    QTest::newRow("no rule, child not billed") << QVariantMap() << false << u"not billed"_s << true;
    QTest::newRow("earnings, group not billed") << earnings << false << u"group not billed"_s << false;
    QTest::newRow("earnings, children wrapped in a group not billed") << earnings << false << u"wrapped"_s << false;
    QTest::newRow("no rule, children wrapped in a group not billed") << QVariantMap() << false << u"wrapped"_s << true;
    // Allowed, because a new event that is not billed takes nothing away from the earnings that
    // were there.
    QTest::newRow("earnings, child added not billed") << earnings << false << u"add not billed"_s << true;
}

void TestServerPermissions::replacementsAreCheckedKeyByKey()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, restricted);
    QFETCH(QString, change);
    QFETCH(bool, allowed);

    // A checked-out group of two timed events and the replacement a peer sends for it.
    auto stored = std::make_shared<JobEventGroup>();
    for (double rate : {50.0, 60.0}) {
        const JobEventPtr child = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        child->setJobEventRate(rate);
        // The markup rate is filled in on both sides while the markup is not switched on, so the
        // "markup" edit below changes that switch and nothing else.
        child->setMarkupRate(10);
        stored->insertInChildren(child, stored->children().size());
    }
    stored->setCheckedout(true);
    auto replacement = std::make_shared<JobEventGroup>();
    // Matching identifiers tie the replacement and its children to the stored ones. A child
    // without a match would count as added, and its stored partner as dropped.
    replacement->setUniqueIdentifier(stored->uniqueIdentifier());
    for (const JobEventPtr &child : stored->children()) {
        const JobEventPtr copy = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        copy->setUniqueIdentifier(child->uniqueIdentifier());
        copy->setJobEventRate(child->jobEventRate());
        copy->setMarkupRate(child->markupRate());
        replacement->insertInChildren(copy, replacement->children().size());
    }
    if (change == u"notes"_s)
        replacement->setJobEventNotes(u"changed"_s);
    else if (change == u"rate"_s)
        replacement->children().first()->setJobEventRate(999);
    else if (change == u"add"_s)
        replacement->insertInChildren(JobEventFactory::jobEventByType(JobEventGroup::TimedType), 2);
    else if (change == u"markup"_s)
        replacement->children().first()->setMarkup(1);
    else if (change == u"flat fee"_s) {
        // Identifier and rate are carried over, which leaves the kind as the difference to be
        // judged.
        const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        fee->setUniqueIdentifier(replacement->children().first()->uniqueIdentifier());
        fee->setJobEventRate(replacement->children().first()->jobEventRate());
        replacement->replaceObjectInChildrenAtIndex(0, fee);
    } else if (change == u"add with markup"_s) {
        const JobEventPtr added = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        added->setMarkupRate(10);
        added->setMarkup(1);
        replacement->insertInChildren(added, 2);
    } else if (change == u"drop"_s)
        replacement->removeInChildren(replacement->children().last(), 1);
    else if (change == u"not billed"_s)
        replacement->children().first()->setNonBillable(true);
    else if (change == u"group not billed"_s)
        replacement->setNonBillable(true);
    else if (change == u"wrapped"_s) {
        auto wrapper = std::make_shared<JobEventGroup>();
        // The loop runs over a copy of the list, since it removes children from the original as it
        // goes. Each turn takes the first one, hence position 0.
        for (const JobEventPtr &child : QList<JobEventPtr>(replacement->children())) {
            replacement->removeInChildren(child, 0);
            wrapper->insertInChildren(child, wrapper->children().size());
        }
        // Set on the group alone: its children keep their own flags.
        wrapper->setNonBillable(true);
        // The children's flags are set after the group's, so they end up as billed whatever the
        // group's setter does to them. The refusal then has to come from the flag of the
        // surrounding group.
        for (const JobEventPtr &child : wrapper->children())
            child->setNonBillable(false);
        replacement->insertInChildren(wrapper, 0);
    } else if (change == u"add not billed"_s) {
        const JobEventPtr added = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        added->setNonBillable(true);
        replacement->insertInChildren(added, 2);
    }

    QCOMPARE(ServerPermissions::mayReplaceJobEvent(UserPermissions{rules, restricted}, *stored, *replacement), allowed);
}

// Each row sets one rule, or the flag, and tells which parts of the same offline work survive. In
// "no rule" everything stays as it came back: the first event at 99 with a markup rate of 15, the
// second event deleted, the other project gone.
void TestServerPermissions::checkInKeepsWhatTheRulesForbid_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<double>("firstRate");
    QTest::addColumn<QString>("firstNotes");
    QTest::addColumn<float>("firstMarkupRate");
    QTest::addColumn<bool>("secondBack");
    QTest::addColumn<bool>("newEventKept");
    QTest::addColumn<bool>("newProjectKept");
    QTest::addColumn<bool>("otherProjectBack");
    QTest::addColumn<bool>("newClientKept");
    // The rate and markup rate of the events made offline, which came with 999 and 77; the
    // rate groups give the user 42.
    QTest::addColumn<double>("newRate");
    QTest::addColumn<float>("newMarkupRate");
    // Whether the third event stays the flat fee it became offline.
    QTest::addColumn<bool>("kindKept");
    // Whether the first event and the group stay not billed, as they were made offline.
    QTest::addColumn<bool>("billingKept");

    const QString edited = u"edited offline"_s;
    const QString stored = u"as stored"_s;
    QTest::newRow("no rule") << QVariantMap() << false << 99.0 << edited << 15.0f << false << true << true << false << true << 999.0 << 77.0f << true << true;
    QTest::newRow("jobEventRate") << QVariantMap{{u"jobEventRate"_s, true}} << false << 50.0 << edited << 15.0f << false << true << true << false << true
                                  << 42.0 << 77.0f << true << true;
    // The rate is the user's to choose; the markup, which raises the earnings, is not, nor a
    // flat fee's amount.
    QTest::newRow("jobEventEarnings") << QVariantMap{{u"jobEventEarnings"_s, true}} << false << 99.0 << edited << 0.0f << false << true << true << false << true
                                      << 999.0 << 0.0f << false << false;
    // Differs from the first row in one place: the second event, deleted offline, comes back.
    QTest::newRow("deleteJobEvents") << QVariantMap{{u"deleteJobEvents"_s, true}} << false << 99.0 << edited << 15.0f << true << true << true << false << true
                                     << 999.0 << 77.0f << true << true;
    QTest::newRow("createProjects") << QVariantMap{{u"createProjects"_s, true}} << false << 99.0 << edited << 15.0f << false << true << false << false << true
                                    << 999.0 << 77.0f << true << true;
    // Here the project deleted offline returns to the client, while the deleted event stays away,
    // as that falls under another rule.
    QTest::newRow("deleteProjects") << QVariantMap{{u"deleteProjects"_s, true}} << false << 99.0 << edited << 15.0f << false << true << true << true << true
                                    << 999.0 << 77.0f << true << true;
    QTest::newRow("createClients") << QVariantMap{{u"createClients"_s, true}} << false << 99.0 << edited << 15.0f << false << true << true << false << false
                                   << 999.0 << 77.0f << true << true;
    // The flag takes checked-out events back to their stored state, the deleted one included. What
    // was made offline has no stored state to return to and keeps its 999 and 77.
    QTest::newRow("restricted") << QVariantMap() << true << 50.0 << stored << 0.0f << true << true << true << false << true << 999.0 << 77.0f << false << false;
}

void TestServerPermissions::checkInKeepsWhatTheRulesForbid()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, restricted);
    QFETCH(double, firstRate);
    QFETCH(QString, firstNotes);
    QFETCH(float, firstMarkupRate);
    QFETCH(bool, secondBack);
    QFETCH(bool, newEventKept);
    QFETCH(bool, newProjectKept);
    QFETCH(bool, otherProjectBack);
    QFETCH(bool, newClientKept);
    QFETCH(double, newRate);
    QFETCH(float, newMarkupRate);
    QFETCH(bool, kindKept);
    QFETCH(bool, billingKept);

    StoredWork work;
    // A timed event, as the lists make them.
    const JobEventPtr third = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    // At 70 an hour for 2 hours this event earns 140. Turned into a flat fee of 70 it earns 70,
    // which is how the kind is told apart further down.
    third->setJobEventRate(70);
    third->setHours(2);
    third->setCheckedout(true);
    work.project->insertInJobEvents(third, work.project->jobEvents().size());
    work.project->addJobEvent(third.get());
    // A group with a timed event, made a flat fee in the group offline.
    auto crew = std::make_shared<JobEventGroup>();
    const JobEventPtr nested = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    nested->setJobEventRate(70);
    nested->setHours(2);
    nested->setCheckedout(true);
    crew->insertInChildren(nested, 0);
    crew->setCheckedout(true);
    work.project->insertInJobEvents(crew, work.project->jobEvents().size());
    work.project->addJobEvent(crew.get());
    // A check of the setup: the nested event must be found by its id now, or the same lookups at
    // the end would say nothing about the screening.
    QCOMPARE(JobEventGroup::jobEventForId(nested->uniqueIdentifier()), nested.get());
    // What comes back is read outside the class-wide tables, as the service reads it.
    std::optional<DataManager::ClosedToAdditions> closed;
    // The returned objects share ids with the stored ones, so while they are made they must stay
    // out of the tables, where they would take the places of the originals. An optional holds the
    // guard so that it can be ended in the middle of the function.
    closed.emplace();
    // What comes back: the first event edited, the second deleted, the third made a flat
    // fee, a new event, a new project with an event, the other project deleted, and a new
    // client.
    auto returned = std::make_shared<Client>();
    returned->setUniqueIdentifier(work.client->uniqueIdentifier());
    // The second event keeps a discount of its own; the returned project has another.
    work.second->setDiscountRate(5);
    work.second->setDiscounted(1);
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(work.project->uniqueIdentifier());
    // The project's discount is 20 and switched off, the event's own is 5 and switched on, so a
    // restored event shows which of the two it carries.
    project->setProjectDiscountRate(20);
    project->setProjectDiscounted(0);
    const JobEventPtr first = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    first->setUniqueIdentifier(work.first->uniqueIdentifier());
    first->setJobEventRate(99);
    first->setJobEventNotes(u"edited offline"_s);
    // The stored event has no markup. The rate and the switch are both set here, and a rule that
    // keeps the earnings has to undo both.
    first->setMarkupRate(15);
    first->setMarkup(1);
    first->setCheckedout(true);
    first->setNonBillable(true);
    project->insertInJobEvents(first, 0);
    const JobEventPtr fee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    fee->setUniqueIdentifier(third->uniqueIdentifier());
    fee->setJobEventRate(70);
    fee->setCheckedout(true);
    project->insertInJobEvents(fee, 1);
    // Events made here have new ids and are not marked as checked out, so the screening has
    // nothing stored to compare them with.
    const auto madeOffline = [] {
        const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        event->setJobEventRate(999);
        event->setMarkup(1);
        event->setMarkupRate(77);
        return event;
    };
    const JobEventPtr added = madeOffline();
    // The returned project holds the first event, the fee, this one and later the group, at
    // positions 0 to 3. The second event is missing, and that is how its deletion is told.
    project->insertInJobEvents(added, 2);
    auto newProject = std::make_shared<Project>();
    const JobEventPtr addedToNew = madeOffline();
    newProject->insertInJobEvents(addedToNew, 0);
    // The other project is left out of both the objects and the ids, which stands for a deletion
    // offline.
    returned->setProjects({project, newProject});
    returned->setProjectIds({project->uniqueIdentifier(), newProject->uniqueIdentifier()});
    auto crewBack = std::make_shared<JobEventGroup>();
    crewBack->setUniqueIdentifier(crew->uniqueIdentifier());
    crewBack->setCheckedout(true);
    const JobEventPtr nestedFee = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    nestedFee->setUniqueIdentifier(nested->uniqueIdentifier());
    nestedFee->setJobEventRate(70);
    nestedFee->setCheckedout(true);
    crewBack->insertInChildren(nestedFee, 0);
    // The group alone is made not billed; its event keeps its own flag.
    crewBack->setNonBillable(true);
    // Set after the group's flag, so that the event counts as billed itself and only the group
    // around it does not.
    nestedFee->setNonBillable(false);
    project->insertInJobEvents(crewBack, 3);
    // A client made offline, with a project and an event.
    auto newClient = std::make_shared<Client>();
    auto clientsProject = std::make_shared<Project>();
    const JobEventPtr addedForNewClient = madeOffline();
    clientsProject->insertInJobEvents(addedForNewClient, 0);
    newClient->setProjects({clientsProject});
    newClient->setProjectsIds({clientsProject->uniqueIdentifier()});
    QList<ClientPtr> clients{returned, newClient};
    // The tables are open again before the screening starts, so the stored copies it puts back
    // have to be kept out of them by the screening itself.
    closed.reset();

    // The list of clients is changed in place, and the names of what was refused are returned. The
    // function passed in stands for the rate groups and gives 42 for each project; that rate
    // appears only where the rate rule applies.
    const QStringList refused
        = ServerPermissions::screenCheckIn(UserPermissions{rules, restricted}, clients, [](Project &) { return std::optional<double>(42); });

    QCOMPARE(clients.contains(newClient), newClientKept);
    // The returned event is corrected rather than exchanged, so the pointer taken before the
    // screening still shows the result.
    QCOMPARE(first->jobEventRate(), firstRate);
    QCOMPARE(first->jobEventNotes(), firstNotes);
    QCOMPARE(first->markupRate(), firstMarkupRate);
    QCOMPARE(first->markup(), firstMarkupRate == 0 ? 0u : 1u);
    QStringList events;
    for (const JobEventPtr &event : project->jobEvents())
        events.append(event->uniqueIdentifier());
    QCOMPARE(events.contains(work.second->uniqueIdentifier()), secondBack);
    QCOMPARE(events.contains(added->uniqueIdentifier()), newEventKept);
    QCOMPARE(returned->projects().contains(newProject), newProjectKept);
    QCOMPARE(returned->projectIds().contains(newProject->uniqueIdentifier()), newProjectKept);
    // The restored project is looked for among the ids, not among the project objects.
    QCOMPARE(returned->projectIds().contains(work.other->uniqueIdentifier()), otherProjectBack);
    // A rate the user's copies never carried is put back as stored, which refuses nothing.
    const bool onlyRateHidden = rules == QVariantMap{{u"jobEventRate"_s, true}};
    // Each of the other rows undoes or drops something the user did, so the list must not be empty
    // there.
    QCOMPARE(refused.isEmpty(), (rules.isEmpty() || onlyRateHidden) && !restricted);
    // Made offline, as an insert would be given.
    for (const JobEventPtr &event : {added, addedToNew, addedForNewClient}) {
        // The same treatment is expected in all three places a new event can sit: a stored
        // project, a new project and a new client's project.
        QCOMPARE(event->jobEventRate(), newRate);
        QCOMPARE(event->markupRate(), newMarkupRate);
    }
    QCOMPARE(first->nonBillable(), billingKept);
    QCOMPARE(crewBack->nonBillable(), billingKept);
    // Whether or not the group's flag is taken back, the event inside stays billed, so restoring
    // the group must not hand its flag down.
    QCOMPARE(crewBack->children().constFirst()->nonBillable(), false);
    // A kind taken back is the stored event whole, outside the tables.
    JobEventGroup *kind = project->jobEventForId(third->uniqueIdentifier());
    QVERIFY(kind);
    QCOMPARE(kind->jobEventType(), kindKept ? int(JobEventGroup::FlatRateType) : int(JobEventGroup::TimedType));
    // The amounts follow from the kind: a flat fee earns its 70, while a timed event earns 70
    // times 2 hours, 140.
    QCOMPARE(kind->jobEventEarnings(), kindKept ? 70.0 : 140.0);
    // The event taken back stands at the position of the fee it replaces. It is not the stored
    // object itself, which still belongs to the stored project.
    QCOMPARE(project->jobEvents().at(1).get(), kind);
    QVERIFY(kind != third.get());
    // The stored objects are as they were.
    QCOMPARE(work.first->jobEventRate(), 50.0);
    QCOMPARE(work.first->jobEventNotes(), u"as stored"_s);
    QCOMPARE(work.second->discountRate(), 5.0f);
    QCOMPARE(work.second->discounted(), 1u);
    QCOMPARE(third->jobEventType(), int(JobEventGroup::TimedType));
    QCOMPARE(crewBack->children().constFirst()->jobEventType(), kindKept ? int(JobEventGroup::FlatRateType) : int(JobEventGroup::TimedType));
    // A removal taken back puts the event back with the project's discount, which a load
    // gives every event: never one that a restart would change.
    if (secondBack) {
        // Looked up in the returned project and not in the class-wide table, which keeps pointing
        // at the stored event.
        const JobEventGroup *back = project->jobEventForId(work.second->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->discountRate(), 20.0f);
        QCOMPARE(back->discounted(), 0u);
    }
    // The stored events keep their class-wide entries, also once the returned tree is gone,
    // so the service still finds them.
    QCOMPARE(JobEventGroup::jobEventForId(third->uniqueIdentifier()), third.get());
    QCOMPARE(JobEventGroup::jobEventForId(nested->uniqueIdentifier()), nested.get());
    // Lets go of the returned tree, and with it of the copies that the screening put in. They have
    // the ids of stored events, and their end must not take the stored entries out of the tables.
    // The pointer kind may refer to one of them and must not be used from here on.
    clients.clear();
    returned.reset();
    project.reset();
    crewBack.reset();
    QCOMPARE(JobEventGroup::jobEventForId(third->uniqueIdentifier()), third.get());
    QCOMPARE(JobEventGroup::jobEventForId(nested->uniqueIdentifier()), nested.get());
    // Every stored event stays in its own project.
    for (const JobEventPtr &event : {work.first, work.second, third})
        QCOMPARE(event->project(), static_cast<JobEventOwner *>(work.project.get()));
    QCOMPARE(JobEventGroup::jobEventForId(work.second->uniqueIdentifier()), work.second.get());
}

// The rate rule is included to show that it does not mind where an event stands; only the earnings
// rule sends the moves back.
void TestServerPermissions::checkInKeepsWhatIsBilled_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("movesKept");

    QTest::newRow("no rule") << QVariantMap() << true;
    QTest::newRow("jobEventRate") << QVariantMap{{u"jobEventRate"_s, true}} << true;
    QTest::newRow("jobEventEarnings") << QVariantMap{{u"jobEventEarnings"_s, true}} << false;
}

// Moved offline into a group that is not billed, an event leaves the earnings, and one moved
// out of it enters them: with the earnings kept from the user, both go back where the server
// has them.
void TestServerPermissions::checkInKeepsWhatIsBilled()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, movesKept);

    StoredWork work;
    auto unbilled = std::make_shared<JobEventGroup>();
    const JobEventPtr inside = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    inside->setJobEventRate(70);
    unbilled->insertInChildren(inside, 0);
    // The group alone is not billed; the event in it keeps its own flag.
    unbilled->setNonBillable(true);
    // Given after the group's flag, so that the event is billed by its own flag and left out of
    // the earnings only through its group.
    inside->setNonBillable(false);
    unbilled->setCheckedout(true);
    work.project->insertInJobEvents(unbilled, work.project->jobEvents().size());
    work.project->addJobEvent(unbilled.get());

    std::optional<DataManager::ClosedToAdditions> closed;
    // As in the test before, the copies share ids with stored events and must not enter the tables
    // while they are made.
    closed.emplace();
    // Copies the kind, the id and the rate and nothing else. The missing hours are not reported as
    // changes, so the refusals counted below are the moves alone.
    const auto copyOf = [](const JobEventGroup &stored) {
        const JobEventPtr copy = JobEventFactory::jobEventByType(stored.jobEventType());
        copy->setUniqueIdentifier(stored.uniqueIdentifier());
        copy->setJobEventRate(stored.jobEventRate());
        copy->setCheckedout(true);
        return copy;
    };
    // The first event moved into the group, the one in it moved out to the top, each with a
    // discount of its own.
    auto project = std::make_shared<Project>();
    project->setUniqueIdentifier(work.project->uniqueIdentifier());
    project->setProjectDiscountRate(10);
    project->setProjectDiscounted(1);
    const JobEventPtr first = copyOf(*work.first);
    const JobEventPtr out = copyOf(*inside);
    // The second event stays at the top, the one from the group now stands beside it, and the
    // group follows with the first event inside.
    project->insertInJobEvents(copyOf(*work.second), 0);
    project->insertInJobEvents(out, 1);
    auto group = std::make_shared<JobEventGroup>();
    group->setUniqueIdentifier(unbilled->uniqueIdentifier());
    group->setCheckedout(true);
    group->insertInChildren(first, 0);
    group->setNonBillable(true);
    first->setNonBillable(false);
    project->insertInJobEvents(group, 2);
    // The event has a discount of 5, switched off, and the project one of 10, switched on, so both
    // values show whether the event was put back.
    first->setDiscountRate(5);
    first->setDiscounted(0);
    auto returned = std::make_shared<Client>();
    returned->setUniqueIdentifier(work.client->uniqueIdentifier());
    returned->setProjects({project});
    // The client's other project is missing from what comes back. None of the rows forbids
    // deleting projects, so this adds nothing to the refusals.
    returned->setProjectIds({project->uniqueIdentifier()});
    QList<ClientPtr> clients{returned};
    closed.reset();

    // No function for rates is passed, as nothing new was made offline that would need one.
    const QStringList refused = ServerPermissions::screenCheckIn(UserPermissions{rules, false}, clients);

    // One refusal for each of the two moves, as either of them changes what is billed.
    QCOMPARE(refused.size(), movesKept ? 0 : 2);
    // An event at the top of the list has no parent, so a null pointer here means that it stands
    // directly in the project.
    QCOMPARE(first->parent(), movesKept ? group.get() : nullptr);
    QCOMPARE(out->parent(), movesKept ? nullptr : group.get());
    QCOMPARE(project->jobEvents().contains(first), !movesKept);
    // Put back, it carries the project's discount, as it would after a restart.
    QCOMPARE(first->discountRate(), movesKept ? 5.0f : 10.0f);
    QCOMPARE(first->discounted(), movesKept ? 0u : 1u);
    // Each event stands once, and the stored ones keep their class-wide entries.
    QCOMPARE(project->jobEvents().size(), 3);
    // The counts are the same in both outcomes. With the moves kept, the top holds the second
    // event, the one moved out and the group, with the first event inside; with them undone, the
    // two moved events change places. A higher count would mean that one was put back without
    // being taken from its other place.
    QCOMPARE(group->children().size(), 1);
    QCOMPARE(JobEventGroup::jobEventForId(inside->uniqueIdentifier()), inside.get());
    QCOMPARE(JobEventGroup::jobEventForId(work.first->uniqueIdentifier()), work.first.get());
}

// A refusal needs both the flag and an event that is checked out. The key "expanded" is exempt
// even then.
void TestServerPermissions::restrictedFlagGuardsCheckedOutEvents_data()
{
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<bool>("checkedout");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("refused");

    QTest::newRow("restricted, checked out, notes") << true << true << u"jobEventNotes"_s << true;
    QTest::newRow("restricted, checked out, expanded") << true << true << u"expanded"_s << false;
    QTest::newRow("restricted, not checked out") << true << false << u"jobEventNotes"_s << false;
    QTest::newRow("not restricted, checked out") << false << true << u"jobEventNotes"_s << false;
}

void TestServerPermissions::restrictedFlagGuardsCheckedOutEvents()
{
    QFETCH(bool, restricted);
    QFETCH(bool, checkedout);
    QFETCH(QString, key);
    QFETCH(bool, refused);

    StoredWork work;
    work.first->setCheckedout(checkedout);
    ServiceFixture services;
    QVERIFY(services.listening);
    std::unique_ptr<NetClientConnection> ann = services.connect(Transport::Tls);
    QVERIFY(ann);
    // Attached before the registration, so that the first push to this client is not missed.
    RecordingPushes pushes(ann->pushes());
    NetServerProxy server(ann.get());
    QVERIFY(server.registerConnectedClient(registrationData(u"ann"_s, u"Ann"_s)).valueOr(false));
    services.service.setRestrictedPermissions(restricted, u"ann"_s);
    // The push arrives through the event loop, so the test waits for it. It must also be the only
    // one so far.
    QTRY_COMPARE(pushes.operations(), QStringList{u"setRestrictedPermission:"_s});
    QCOMPARE(pushes.records.first().arguments, QCborArray{restricted});

    // Only the refusal is compared, so it does not matter whether the value "x" suits the key in
    // the rows that let the change through.
    const auto changed = server.jobEventWithId(work.first->uniqueIdentifier(), QString(), work.project->uniqueIdentifier(), QVariant(u"x"_s), key, u"ann"_s);
    QCOMPARE(changed.error() == Refused, refused);
    const auto removed = server.removeInJobEvents(work.first->uniqueIdentifier(), qint64(0), QString(), work.project->uniqueIdentifier(), u"ann"_s);
    // A removal has no key, so the exemption of "expanded" does not help it: that row refuses the
    // removal while it allows the change.
    QCOMPARE(removed.error() == Refused, restricted && checkedout);
    const QByteArray calendarChange = KeyedArchiver::archivedDictionary({{u"summary"_s, u"Renamed"_s}});
    const auto synced = server.processChanges(calendarChange, work.first->uniqueIdentifier(), work.project->uniqueIdentifier(), u"ann"_s);
    // In the rows where the removal went through, the service may no longer find the event and can
    // answer with another error. That is not a refusal, and so it passes.
    QCOMPARE(synced.error() == Refused, restricted && checkedout);
    // The handlers that find the event themselves ask the same question.
    NetRequestContext context{services.service.proxyForClient(u"ann"_s).connection(), 0};
    // The event may have left the project by now, but StoredWork still holds it, so the reference
    // is valid.
    QCOMPARE(!services.service.mayChangeJobEvent(context, *work.first, key), refused);
}

void TestServerPermissions::movesKeepWhatIsBilled_data()
{
    QTest::addColumn<QVariantMap>("rules");
    // Where the event stands and where it goes: "billed" or "not billed" a group, "top" the
    // top of the list.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("into");
    QTest::addColumn<bool>("allowed");

    // What counts is whether the event is billed before and after the move, its group's flag
    // included. A move between two groups of the same kind changes nothing and is allowed, even
    // between groups that are not billed.
    const QVariantMap earnings{{u"jobEventEarnings"_s, true}};
    QTest::newRow("earnings, into a group not billed") << earnings << u"billed"_s << u"not billed"_s << false;
    QTest::newRow("earnings, from the top into a group not billed") << earnings << u"top"_s << u"not billed"_s << false;
    QTest::newRow("earnings, out of a group not billed") << earnings << u"not billed"_s << u"top"_s << false;
    QTest::newRow("earnings, between billed groups") << earnings << u"billed"_s << u"billed"_s << true;
    QTest::newRow("earnings, between groups not billed") << earnings << u"not billed"_s << u"not billed"_s << true;
    QTest::newRow("earnings, out of a billed group") << earnings << u"billed"_s << u"top"_s << true;
    QTest::newRow("rate, into a group not billed") << QVariantMap{{u"jobEventRate"_s, true}} << u"billed"_s << u"not billed"_s << true;
    QTest::newRow("no rule, into a group not billed") << QVariantMap() << u"billed"_s << u"not billed"_s << true;
}

void TestServerPermissions::movesKeepWhatIsBilled()
{
    QFETCH(QVariantMap, rules);
    QFETCH(QString, from);
    QFETCH(QString, into);
    QFETCH(bool, allowed);

    const auto group = [](const QString &kind) {
        auto made = std::make_shared<JobEventGroup>();
        made->setNonBillable(kind == u"not billed"_s);
        return made;
    };
    const JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    // A null pointer stands for the top of the list, here as the event's place and below as the
    // target of the move.
    const JobEventPtr holder = from == u"top"_s ? nullptr : group(from);
    if (holder)
        holder->insertInChildren(event, 0);
    // The event's own flag stays as it was: billed.
    event->setNonBillable(false);
    const JobEventPtr target = into == u"top"_s ? nullptr : group(into);
    // The move is only judged and not carried out, so the event stays where it was.
    QCOMPARE(ServerPermissions::mayMoveJobEvent(UserPermissions{rules, false}, *event, target.get()), allowed);
}

void TestServerPermissions::eitherRuleOfAMoveRefusesIt_data()
{
    QTest::addColumn<QVariantMap>("rules");
    QTest::addColumn<bool>("refused");

    QTest::newRow("no rule") << QVariantMap() << false;
    QTest::newRow("deleteProjects") << QVariantMap{{u"deleteProjects"_s, true}} << true;
    QTest::newRow("createProjects") << QVariantMap{{u"createProjects"_s, true}} << true;
    // Editing is a rule of its own, and a move is not an edit of the project, so this rule lets it
    // pass.
    QTest::newRow("editProjects") << QVariantMap{{u"editProjects"_s, true}} << false;
}

// A move takes a project out of its client, as a deletion does, and adds it to another:
// the rule of either half refuses it.
void TestServerPermissions::eitherRuleOfAMoveRefusesIt()
{
    QFETCH(QVariantMap, rules);
    QFETCH(bool, refused);

    UserPermissions user;
    user.rules = rules;
    // No service is needed: the request is encoded as a client would send it, and the rules are
    // applied to the selector and the arguments alone.
    const QCborArray arguments = netEncodeArguments<NetServerOps::moveProjectWithId>(u"p"_s, u"a"_s, u"b"_s, u"me"_s);
    const std::optional<QString> refusal = ServerPermissions::refusal(user, netSelector(NetServerOps::moveProjectWithId::selector), arguments);
    QCOMPARE(refusal.has_value(), refused);
}

// The service has to remember the restriction by user and not by connection, because the second
// registration brings a new client id and has only the name in common with the first.
void TestServerPermissions::restrictionOutlivesTheClientsWord()
{
    StoredWork work;
    ServiceFixture services;
    QVERIFY(services.listening);
    std::unique_ptr<NetClientConnection> ann = services.connect(Transport::Tls);
    QVERIFY(ann && NetServerProxy(ann.get()).registerConnectedClient(registrationData(u"ann"_s, u"Ann"_s)).valueOr(false));
    services.service.setRestrictedPermissions(true, u"ann"_s);
    ann.reset();
    // The service notices the lost connection through the event loop. Waiting here makes sure that
    // the second registration is a return and not a second client beside the first.
    QTRY_VERIFY(!services.service.queryConnectedClient(u"ann"_s));

    // The same user again, with a settings file that says it is not restricted.
    std::unique_ptr<NetClientConnection> again = services.connect(Transport::Tls);
    NetServerProxy server(again.get());
    QVERIFY(again && server.registerConnectedClient(registrationData(u"ann-again"_s, u"Ann"_s)).valueOr(false));
    // Asked of the service directly, before a request shows the same thing from the client's side.
    QVERIFY(services.service.permissionsFor(u"ann-again"_s).restricted);
    const auto changed = server.jobEventWithId(work.first->uniqueIdentifier(), QString(), work.project->uniqueIdentifier(), QVariant(u"x"_s),
                                               u"jobEventNotes"_s, u"ann-again"_s);
    QCOMPARE(changed.error(), Refused);
}

void TestServerPermissions::rulesGoToEachUserAndFollowEdits()
{
    ClientFixture data;
    // The pointer is kept because the manager lists this very object, so the edit made further
    // down is an edit of the rules in force.
    const JUVPermissionUserSettingPtr annRules = listedUser(u"Ann"_s, {{u"createClients"_s, true}});
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({annRules, listedUser(u"Bob"_s, {})});
    // Cy is not in the rules and gets no password of his own. He can still log in, since the list
    // is not set to admit listed users only.
    QVERIFY(giveOwnPasswords({u"Ann"_s, u"Bob"_s}));
    ServiceFixture services;
    QVERIFY(services.listening);
    // The recorder is declared after the connection it listens to, so it is destroyed first, while
    // the connection still exists.
    struct User
    {
        QString id;
        QString name;
        std::unique_ptr<NetClientConnection> connection;
        std::unique_ptr<RecordingPushes> pushes;
    };
    User users[] = {{u"ann"_s, u"Ann"_s, {}, {}}, {u"bob"_s, u"Bob"_s, {}, {}}, {u"cy"_s, u"Cy"_s, {}, {}}};
    for (User &user : users) {
        user.connection = services.connect(Transport::Tls);
        QVERIFY(user.connection);
        user.pushes = std::make_unique<RecordingPushes>(user.connection->pushes());
        QVERIFY(NetServerProxy(user.connection.get()).registerConnectedClient(loginData(user.id, user.name)).valueOr(false));
    }
    // An answer that cannot be read becomes an empty map and looks like a user without rules, so
    // the checks on Ann compare with rules that are not empty.
    auto rulesOf = [](const QByteArray &data) { return KeyedUnarchiver::unarchivedValue(data).value_or(QVariant()).toMap(); };

    // Naming another client's id still answers the asker's own rules.
    NetServerProxy ann(users[0].connection.get());
    QCOMPARE(rulesOf(ann.permissionSettingsForConnectedUserId(u"bob"_s).valueOr(QByteArray())), annRules->rulesDictionary());
    QCOMPARE(rulesOf(NetServerProxy(users[2].connection.get()).permissionSettingsForConnectedUserId(u"cy"_s).valueOr(QByteArray())), QVariantMap());
    // The client "none" does not exist, so the request may well fail, but not as refused. The last
    // line sends it again under the new rule and expects the refusal, which shows that the rules
    // are applied before the client is looked up.
    QVERIFY(ann.removeClientWithId(u"none"_s, qint64(0), u"ann"_s).error() != Refused);

    // The administrator tightens Ann's rules: every user hears its own, and the next
    // request already follows them.
    annRules->setRule(u"deleteClients"_s, true);
    const QVariantMap expected{{u"createClients"_s, true}, {u"deleteClients"_s, true}};
    // Bob and Cy have to get a push as well, with their own empty rules in it. Sending Ann's to
    // everyone would tell them what she is forbidden.
    for (User &user : users) {
        QTRY_VERIFY(user.pushes->operations().contains(u"setPermissionSettingsData:"_s));
        const QByteArray sent = user.pushes->records.last().arguments.first().toByteArray();
        QCOMPARE(rulesOf(sent), user.name == u"Ann"_s ? expected : QVariantMap());
    }
    QCOMPARE(ann.removeClientWithId(u"none"_s, qint64(0), u"ann"_s).error(), Refused);
}

void TestServerPermissions::clientTakesTheRulesAndTheFlag()
{
    ClientFixture data;
    // False makes this a network client; a single-user application is not restricted, as the last
    // test of this file shows.
    FakeApplication network(false);
    const JUVPermissionUserSettingPtr annRules = listedUser(u"Ann"_s, {{u"displayBalance"_s, true}});
    JUVPermissionsManager::sharedPermissionsManager().setPermissionUserSettings({annRules});
    QVERIFY(giveOwnPasswords({u"Ann"_s}));
    ServiceFixture services;
    QVERIFY(services.listening);
    NetClientController client(u"Ann"_s);
    // Takes the place of a dialog, which a test without a user could not answer.
    client.setPasswordPrompt([] { return std::optional<QString>(passwordOf(u"Ann"_s)); });
    QVERIFY(client.createConnectionWithPort(services.service.currentPort().toUShort(), u"127.0.0.1"_s));

    // The rules have to be in place when this call returns, so the checks below do not wait. The
    // later edit arrives as a push, and there the test has to.
    client.getPermissionsSettingsFromServer();
    QCOMPARE(InterfaceHooks::current().permissionSettings(), annRules->rulesDictionary());
    // Kept for the time the copy is checked out.
    QCOMPARE(Defaults::standard().dictionaryForKey(u"permissionSettings"_s), annRules->rulesDictionary());

    annRules->setRule(u"clientBilling"_s, true);
    QTRY_COMPARE(InterfaceHooks::current().permissionSettings().value(u"clientBilling"_s), QVariant(true));

    // A client that never heard from a server starts restricted.
    QVERIFY(client.restrictedPermission());
    // The service sends the flag and the client stores it in its preferences as well, where the
    // next start finds it. Both directions are tried, so neither result can be a value left over
    // from before.
    services.service.setRestrictedPermissions(false, client.clientId());
    QTRY_VERIFY(!client.restrictedPermission());
    QVERIFY(!Defaults::standard().boolForKey(u"restrictedPermission"_s));
    services.service.setRestrictedPermissions(true, client.clientId());
    QTRY_VERIFY(ClientPermissionsController::restrictedPermission());
    QVERIFY(Defaults::standard().boolForKey(u"restrictedPermission"_s));

    // While checked out the rules come from what was kept, whatever the server says.
    ClientList::setUserIsCheckedout(true);
    annRules->setRulesDictionary({});
    // Waits until the empty rules have arrived, because a push handled later could overwrite the
    // preference set on the next line.
    QTRY_COMPARE(InterfaceHooks::current().permissionSettings(), QVariantMap());
    // This rule exists nowhere on the server, so finding it after the next request shows that the
    // answer came from the preferences.
    Defaults::standard().setValue(u"permissionSettings"_s, QVariantMap{{u"createReports"_s, true}});
    client.getPermissionsSettingsFromServer();
    QCOMPARE(InterfaceHooks::current().permissionSettings(), (QVariantMap{{u"createReports"_s, true}}));
    client.disconnectFromServer();
}

// An invalid variant stands for a preference that was never written, which is not the same as a
// stored no: on a network the first means restricted, the second does not. A single user is not
// restricted even with a stored yes.
void TestServerPermissions::clientStartsFromItsPreferences_data()
{
    QTest::addColumn<bool>("singleUser");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("restricted");

    QTest::newRow("single user, stored yes") << true << QVariant(true) << false;
    QTest::newRow("network, never heard from a server") << false << QVariant() << true;
    QTest::newRow("network, stored no") << false << QVariant(false) << false;
    QTest::newRow("network, stored yes") << false << QVariant(true) << true;
}

void TestServerPermissions::clientStartsFromItsPreferences()
{
    QFETCH(bool, singleUser);
    QFETCH(QVariant, stored);
    QFETCH(bool, restricted);

    // Comes before the preferences are loaded, since the kind of application decides whether the
    // stored flag counts.
    FakeApplication application(singleUser);
    if (stored.isValid())
        Defaults::standard().setValue(u"restrictedPermission"_s, stored);
    ClientPermissionsController::loadPermissionsFromPreferences();
    QCOMPARE(ClientPermissionsController::restrictedPermission(), restricted);
    // The registration tells the service the flag the client starts with.
    NetClientController client(u"Ann"_s);
    // Read from the dictionary that describes the client to the service, so the flag shown here
    // and the one sent along cannot differ unnoticed.
    QCOMPARE(client.clientDictionary().value(u"restrictedPermission"_s).toBool(), restricted);
}

QTEST_GUILESS_MAIN(TestServerPermissions)
#include "tst_serverpermissions.moc"
