/*
 * Sends project requests to a running service and checks what each leaves behind: the model in
 * memory, the files in the data folder and the pushes the requester gets. Every test builds a
 * Session, which stores three clients and three projects on disk before it starts the service, and
 * then calls session.server and reads session.pushes. Tests and service share one process, so the
 * tests hold the service's own objects and can compare them directly; to check a file they must
 * first drop the objects in memory and load again. The last test adds a second client over TLS to
 * see what one user hears of the other's changes.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/JUVMDItem.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetConnectionHooks.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

#include <functional>

namespace {

// The requester's identifier that goes with the calls; the second client of the TLS test sends its
// own.
const QString kMe = QStringLiteral("me");

// Ann with the projects Site and Shop, Bob with Barn, and Cy with none, on disk, served to
// one registered client.
struct Session : ServiceClient
{
    // The service is started last, when the model and the files already agree. The network flag is
    // passed on to start(); only the TLS test sets it, because a second client has to connect
    // there.
    explicit Session(bool network = false)
    {
        // The archive classes are registered before the list is loaded, written or sent, since
        // archives are read back by class.
        ClientSpec::registerArchiveClasses();
        ProjectSpec::registerArchiveClass();
        JobEventFactory::registerArchiveClasses();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee")));
        bob = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Bob"), QStringLiteral("Roe")));
        cy = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Cy"), QStringLiteral("Oak")));
        // Availability matters for what other users hear: the TLS test turns it off for Bob and
        // expects no push about him to reach them.
        for (const ClientPtr &client : {ann, bob, cy}) {
            client->setClientAvailable(true);
            list.insertInClients(client, -1);
        }
        site = addProject(ann, QStringLiteral("Site"));
        shop = addProject(ann, QStringLiteral("Shop"));
        barn = addProject(bob, QStringLiteral("Barn"));
        // The status follows from the projects, so it is worked out once they are all in. Were it
        // stale, the first request that works it out again would find a change and push a
        // clientChanged: the tests do not expect.
        for (const ClientPtr &client : {ann, bob, cy})
            client->updateClientStatus();
        list.writeToDisk();
        data.book().save();

        start(network);
    }

    // Stopped here and not left to the base class: the members, the data folder among them, are
    // destroyed right after this body, and the service must not run on without them.
    ~Session() { stop(); }

    // A client keeps its projects twice, as objects and as identifiers, and both lists get the new
    // one at the end so that their positions agree. The project is given the client's identifier
    // when it is made, which completes the link from the other side.
    static ProjectPtr addProject(const ClientPtr &client, const QString &name)
    {
        ProjectPtr project = ClientFixture::storedProject(name, client->uniqueIdentifier());
        client->insertInProjects(project, client->projects().size());
        client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
        return project;
    }

    // A snapshot of the data folder by path. Tests take one before and one after a request and
    // compare them to show that nothing was written.
    QMap<QString, QByteArray> files() const { return fileStamps({data.root()}); }

    // Each client's project identifiers, the deleted ones after a bar.
    QStringList holdings() const
    {
        QStringList all;
        // Ann starts as the identifiers of Site and Shop with a comma between them and nothing
        // after the bar. Once Shop is deleted, its identifier stands behind the bar instead.
        for (const ClientPtr &client : {ann, bob, cy})
            all.append(client->projectIds().join(u',') + u'|' + client->deletedProjectsIds().join(u','));
        return all;
    }

    static QString projectFile(const ProjectPtr &project)
    {
        return QDir(Project::projectSavePath()).filePath(project->uniqueIdentifier() + u'.' + Project::FileExtension);
    }
    // A deleted project's file is found here under the same name, and no longer at projectFile's
    // path.
    static QString deletedFile(const ProjectPtr &project)
    {
        return QDir(Project::projectDeletePath()).filePath(project->uniqueIdentifier() + u'.' + Project::FileExtension);
    }

    // The first member is destroyed last, so the data folder outlasts the pointers to the clients
    // and projects kept in it.
    ClientFixture data;
    ClientPtr ann;
    ClientPtr bob;
    ClientPtr cy;
    ProjectPtr site;
    ProjectPtr shop;
    ProjectPtr barn;
};

// A request sent in a session; true when it answered NO, no data or nothing.
using Request = std::function<bool(Session &)>;

// Lists of projects travel encrypted with the password of the project role. A payload that cannot
// be opened gives a list with one text in it, not an empty list, so it cannot be taken for a
// client without projects; projectIds shows that text as "?".
QVariantList decryptedProjects(const QCborValue &data)
{
    const std::optional<QVariant> value
        = ZYREncrypt::decryptData(data.toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::Project), ProjectSpec::archiveClassNames());
    return value ? value->toList() : QVariantList{QStringLiteral("no payload")};
}

QStringList projectIds(const QVariantList &specs)
{
    QStringList ids;
    for (const QVariant &spec : specs) {
        const auto project = std::dynamic_pointer_cast<ProjectSpec>(spec.value<ArchivablePtr>());
        ids.append(project ? project->uniqueIdentifier() : QStringLiteral("?"));
    }
    return ids;
}

// A single project is pushed as a plain keyed archive, unlike the encrypted lists. The result is
// null when the archive holds another class, so callers verify it before looking inside where the
// content is in question.
ProjectSpecPtr pushedProject(const QCborValue &data)
{
    return std::dynamic_pointer_cast<ProjectSpec>(KeyedUnarchiver::unarchivedObject(data.toByteArray(), ProjectSpec::archiveClassNames()));
}

// Archives a project copy the way a peer sends one in for an insert. The default name is a marker:
// insertingProjects checks that it does not turn up in the stored project.
QByteArray specWith(const QString &identifier, const QString &clientId, const QString &name = QStringLiteral("From the peer"))
{
    Project project;
    project.setUniqueIdentifier(identifier);
    project.setClientIdentifier(clientId);
    project.setProjectName(name);
    return KeyedArchiver::archivedData(*projectSpec(project));
}

// The archive itself is well formed, so a refusal has to come from the entry inside it and not
// from data that cannot be read, as with the junk filters.
QByteArray filterData(const QString &key, const QVariant &value)
{
    return KeyedArchiver::archivedValue(QVariantMap{{key, value}});
}

} // namespace

// Lets a request be a column of a data table. The macro has to stand at global scope, hence after
// the unnamed namespace.
Q_DECLARE_METATYPE(Request)

// The requests that read and change projects, served from a data folder of their own.
class TestServerProjectRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void insertingProjects_data();
    void insertingProjects();
    void changingAProject_data();
    void changingAProject();
    void removingAProject_data();
    void removingAProject();
    void movingAProjectToAnotherClient();
    void movingAProjectIsOneChange();
    void reads();
    void reportsAndInvoicesUnderAFilter();
    void packedReportAsArchived();
    void numberingAndSorting();
    void networkClientsOverTls();
};

// A row holds a call, not values. The lambdas run later, in refusalsChangeNothing, with a session
// that does not exist yet, so the clients' and projects' identifiers are read from that session,
// and the texts made here are captured by copy because they are gone by then.
void TestServerProjectRequests::refusalsChangeNothing_data()
{
    QTest::addColumn<Request>("request");
    // An identifier in the right form that belongs to no client and no project. The next one is no
    // identifier but a relative path, which would lead out of the projects' folder if it were
    // joined to it the way projectFile does.
    const QString nobody = QStringLiteral("4a0f7c1e-0000-4000-8000-000000000000");
    const QString escape = QStringLiteral("../../clients");
    const QString name = QStringLiteral("projectName");
    const QVariant text(QStringLiteral("New"));

    QTest::newRow("change unknown project") << Request(
        [=](Session &s) { return refused(s.server.projectWithId(nobody, s.ann->uniqueIdentifier(), text, name, kMe)); });
    QTest::newRow("change a path") << Request([=](Session &s) { return refused(s.server.projectWithId(escape, s.ann->uniqueIdentifier(), text, name, kMe)); });
    QTest::newRow("change under another client") << Request(
        [=](Session &s) { return refused(s.server.projectWithId(s.barn->uniqueIdentifier(), s.ann->uniqueIdentifier(), text, name, kMe)); });
    QTest::newRow("change under no client") << Request(
        [=](Session &s) { return refused(s.server.projectWithId(s.site->uniqueIdentifier(), nobody, text, name, kMe)); });
    // Project and client are right in these rows, so the key alone decides. Keys the server keeps
    // for itself and a key that does not exist must be refused alike.
    for (const QString &key : {QStringLiteral("uniqueIdentifier"), QStringLiteral("clientIdentifier"), QStringLiteral("checkedout"),
                               QStringLiteral("projectEarnings"), QStringLiteral("noSuchKey")}) {
        QTest::newRow(qPrintable(QStringLiteral("key %1 is the server's").arg(key))) << Request(
            [=](Session &s) { return refused(s.server.projectWithId(s.site->uniqueIdentifier(), s.ann->uniqueIdentifier(), QVariant(nobody), key, kMe)); });
    }
    // Here the value decides. Values are not converted to fit: 25 as text is no rate and the
    // number 1 is no flag. The type alone is not enough either, as infinity is a double and 7 a
    // whole number, and both are refused. Accepted counterparts, such as display code 1 and status
    // 1, are in changingAProject_data.
    const QList<std::pair<QString, QVariant>> wrongTypes{
        {name, QVariant(5)},
        {QStringLiteral("projectDueDate"), QVariant(QStringLiteral("tomorrow"))},
        {QStringLiteral("projectRate"), QVariant(QStringLiteral("25"))},
        {QStringLiteral("projectRate"), QVariant(qInf())},
        {QStringLiteral("useFixedRate"), QVariant(1)},
        {QStringLiteral("projectStatus"), QVariant(1.5)},
        {QStringLiteral("projectDisplayCode"), QVariant(7)},
    };
    for (const auto &wrong : wrongTypes) {
        const QString key = wrong.first;
        const QVariant value = wrong.second;
        QTest::newRow(qPrintable(QStringLiteral("%1 given %2").arg(key, value.toString())))
            << Request([=](Session &s) { return refused(s.server.projectWithId(s.site->uniqueIdentifier(), s.ann->uniqueIdentifier(), value, key, kMe)); });
    }

    QTest::newRow("remove unknown") << Request([=](Session &s) { return refused(s.server.removeProjectWithId(nobody, s.ann->uniqueIdentifier(), 0, kMe)); });
    QTest::newRow("remove a path") << Request([=](Session &s) { return refused(s.server.removeProjectWithId(escape, s.ann->uniqueIdentifier(), 0, kMe)); });
    QTest::newRow("remove another client's") << Request(
        [=](Session &s) { return refused(s.server.removeProjectWithId(s.barn->uniqueIdentifier(), s.ann->uniqueIdentifier(), 0, kMe)); });
    // An index of -1 asks for the project to be taken out without deletion. That milder mode must
    // check the owner just as the deletion does.
    QTest::newRow("take out another client's") << Request(
        [=](Session &s) { return refused(s.server.removeProjectWithId(s.barn->uniqueIdentifier(), s.ann->uniqueIdentifier(), -1, kMe)); });
    QTest::newRow("remove from no client") << Request(
        [=](Session &s) { return refused(s.server.removeProjectWithId(s.site->uniqueIdentifier(), nobody, 0, kMe)); });

    // Empty data is a valid way to ask for a new project, as insertingProjects shows, so in this
    // row and the next two only the client or the index can be the reason.
    QTest::newRow("insert for no client") << Request([=](Session &s) { return refused(s.server.insertInProjects(QByteArray(), nobody, 0, kMe)); });
    QTest::newRow("insert for All Clients") << Request(
        [=](Session &s) { return refused(s.server.insertInProjects(QByteArray(), ClientSpec::AllClientIdentifier, 0, kMe)); });
    // The index -1 has a meaning of its own and is accepted, so -2 is used here.
    QTest::newRow("insert at a negative index") << Request(
        [=](Session &s) { return refused(s.server.insertInProjects(QByteArray(), s.cy->uniqueIdentifier(), -2, kMe)); });
    QTest::newRow("insert junk") << Request(
        [=](Session &s) { return refused(s.server.insertInProjects(QByteArray("junk"), s.cy->uniqueIdentifier(), 0, kMe)); });
    // The copy names Cy correctly, but its identifier is already Barn's. Accepting it would put a
    // second project in the place of Bob's.
    QTest::newRow("insert over a project") << Request([=](Session &s) {
        return refused(s.server.insertInProjects(specWith(s.barn->uniqueIdentifier(), s.cy->uniqueIdentifier()), s.cy->uniqueIdentifier(), 0, kMe));
    });
    QTest::newRow("insert a path") << Request(
        [=](Session &s) { return refused(s.server.insertInProjects(specWith(escape, s.cy->uniqueIdentifier()), s.cy->uniqueIdentifier(), 0, kMe)); });
    // The client named inside the copy must be the one the request is for; here the copy says Bob
    // and the request Cy.
    QTest::newRow("insert for another client") << Request(
        [=](Session &s) { return refused(s.server.insertInProjects(specWith(nobody, s.bob->uniqueIdentifier()), s.cy->uniqueIdentifier(), 0, kMe)); });

    QTest::newRow("link unknown") << Request([=](Session &s) { return refused(s.server.addProjectID(nobody, s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("link a path") << Request([=](Session &s) { return refused(s.server.addProjectID(escape, s.cy->uniqueIdentifier(), kMe)); });
    // Barn still belongs to Bob at this point. In movingAProjectToAnotherClient the same link is
    // accepted, because Barn has been taken out of Bob before.
    QTest::newRow("link another client's") << Request(
        [=](Session &s) { return refused(s.server.addProjectID(s.barn->uniqueIdentifier(), s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("link to no client") << Request([=](Session &s) { return refused(s.server.addProjectID(s.site->uniqueIdentifier(), nobody, kMe)); });

    // A move checks both clients before the source lets the project go.
    QTest::newRow("move unknown") << Request(
        [=](Session &s) { return refused(s.server.moveProjectWithId(nobody, s.ann->uniqueIdentifier(), s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("move a path") << Request(
        [=](Session &s) { return refused(s.server.moveProjectWithId(escape, s.ann->uniqueIdentifier(), s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("move from a client not its own") << Request(
        [=](Session &s) { return refused(s.server.moveProjectWithId(s.barn->uniqueIdentifier(), s.ann->uniqueIdentifier(), s.cy->uniqueIdentifier(), kMe)); });
    QTest::newRow("move to no client") << Request(
        [=](Session &s) { return refused(s.server.moveProjectWithId(s.site->uniqueIdentifier(), s.ann->uniqueIdentifier(), nobody, kMe)); });
    QTest::newRow("move to All Clients") << Request([=](Session &s) {
        return refused(s.server.moveProjectWithId(s.site->uniqueIdentifier(), s.ann->uniqueIdentifier(), ClientSpec::AllClientIdentifier, kMe));
    });
    // The project and both clients exist, yet there is nothing to move, and the request is refused
    // instead of answered as done.
    QTest::newRow("move to its own client") << Request(
        [=](Session &s) { return refused(s.server.moveProjectWithId(s.site->uniqueIdentifier(), s.ann->uniqueIdentifier(), s.ann->uniqueIdentifier(), kMe)); });

    QTest::newRow("list for no client") << Request([=](Session &s) { return refused(s.server.projectsForClientWithId(nobody, kMe)); });
    QTest::newRow("one project by path") << Request([=](Session &s) { return refused(s.server.projectForProjectWithId(escape, kMe)); });
    // A filter must come as an archive. Text that reads like a condition is not parsed, and the
    // report is refused instead of being given without a filter; the two packed requests have to
    // behave the same.
    QTest::newRow("report under a junk filter") << Request([=](Session &s) {
        return refused(s.server.projectSpecsForReportFromProjectsWithIds(QStringList{s.site->uniqueIdentifier()}, QByteArray("jobEventPaid == 0"), kMe));
    });
    QTest::newRow("packed report under a junk filter") << Request([=](Session &s) {
        return refused(s.server.packedReportFromProjectsWithIds(QStringList{s.site->uniqueIdentifier()}, QByteArray("jobEventPaid == 0"), kMe));
    });
    QTest::newRow("packed report's rows under a junk filter") << Request([=](Session &s) {
        return refused(s.server.packedReportRowsFromProjectsWithIds(QStringList{s.site->uniqueIdentifier()}, QByteArray("jobEventPaid == 0"), kMe));
    });
    // This filter can be read, but its entry is not one the service knows, so it is refused and
    // not ignored.
    QTest::newRow("invoice under an unknown choice") << Request([=](Session &s) {
        return refused(s.server.projectSpecsForInvoiceFromProjectsWithIds(QStringList{s.site->uniqueIdentifier()},
                                                                          filterData(QStringLiteral("predicateFormat"), QStringLiteral("TRUEPREDICATE")), kMe));
    });
    // The archive holds the text "1". The number 1 in the same wrapping is accepted in
    // numberingAndSorting.
    QTest::newRow("numbering by text") << Request(
        [=](Session &s) { return refused(s.server.setProjectNumbersIncrementation(KeyedArchiver::archivedValue(QStringLiteral("1")), kMe)); });
    // The key ends in a colon like the accepted "projectNameDescending:", so its form alone does
    // not let it through.
    QTest::newRow("sort by unknown key") << Request(
        [=](Session &s) { return refused(s.server.sortProjectsWithKey(QStringLiteral("system:"), s.ann->uniqueIdentifier(), kMe)); });
}

void TestServerProjectRequests::refusalsChangeNothing()
{
    QFETCH(Request, request);
    Session session;
    QVERIFY(session.registered);
    // Taken after the service has started, so that whatever the start itself writes is already in
    // the snapshot.
    const QMap<QString, QByteArray> files = session.files();
    const QStringList holdings = session.holdings();
    // The list holds pointers, so the later comparison asks for the same objects in the same
    // order, not merely for equal projects.
    const QList<ProjectPtr> annProjects = session.ann->projects();

    QVERIFY(request(session));
    QCOMPARE(session.holdings(), holdings);
    QCOMPARE(session.ann->projects(), annProjects);
    QCOMPARE(session.site->projectName(), QStringLiteral("Site"));
    QCOMPARE(session.barn->clientIdentifier(), session.bob->uniqueIdentifier());
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.files(), files);
    // The numbering choice lives in the defaults, where the checks on clients and projects above
    // would not show a change.
    QVERIFY(!Defaults::standard().objectForKey(QStringLiteral("projectNumbersIncrementSelection")).isValid());
}

// Cy has no projects, so each insert changes Cy's status and clientChanged: comes first in every
// row. With an index of 0 or more the project itself is pushed as well.
void TestServerProjectRequests::insertingProjects_data()
{
    QTest::addColumn<bool>("withSpec");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QStringList>("pushes");

    const QString changed = QStringLiteral("clientChanged:");
    const QString inserted = QStringLiteral("insertProject:inClientWithId:atIndex:");
    // The requester learns of it through its next project request.
    QTest::newRow("index -1 pushes no project") << false << qint64(-1) << QStringList{changed};
    QTest::newRow("at an index") << false << qint64(0) << QStringList{changed, inserted};
    QTest::newRow("past the end") << false << qint64(40) << QStringList{changed, inserted};
    QTest::newRow("from a copy") << true << qint64(0) << QStringList{changed, inserted};
}

void TestServerProjectRequests::insertingProjects()
{
    QFETCH(bool, withSpec);
    QFETCH(qint64, index);
    QFETCH(QStringList, pushes);
    Session session;
    const QString cyId = session.cy->uniqueIdentifier();
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Without a copy the service picks the identifier itself, which is why the test takes the
    // project from Cy afterwards instead of looking for one it knows.
    QVERIFY(session.server.insertInProjects(withSpec ? specWith(identifier, cyId) : QByteArray(), cyId, index, kMe).valueOr(false));
    QCOMPARE(session.cy->projects().size(), 1);
    const ProjectPtr project = session.cy->projects().first();
    QCOMPARE(session.cy->projectIds(), QStringList{project->uniqueIdentifier()});
    QCOMPARE(project->clientIdentifier(), cyId);
    // Only the identifier is taken from a copy.
    if (withSpec)
        QCOMPARE(project->uniqueIdentifier(), identifier);
    QVERIFY(project->projectName() != QStringLiteral("From the peer"));
    QVERIFY(QFileInfo::exists(Session::projectFile(project)));

    // Cy had no project: its status changed and the requester is told.
    QCOMPARE(session.pushes->operations(), pushes);
    // The first record is clientChanged:, the second the insert. Its index is the one sent: 40
    // comes back as 40, although the project is the only one Cy has.
    if (pushes.size() > 1) {
        const RecordingPushes::Record &push = session.pushes->records.at(1);
        QCOMPARE(pushedProject(push.arguments.at(0))->uniqueIdentifier(), project->uniqueIdentifier());
        QCOMPARE(push.arguments.at(1).toString(), cyId);
        QCOMPARE(push.arguments.at(2).toInteger(), index);
    }

    // The client list was written with it.
    ClientList::resetSharedInstance();
    // The clients in memory have to go along with the list. Otherwise the lookup below could find
    // the old object, and the check would pass without the file having been read.
    Client::removeAllClients();
    QVERIFY(ClientList::sharedInstance().loadClients());
    const auto reloaded = std::dynamic_pointer_cast<Client>(Client::clientForId(cyId));
    QVERIFY(reloaded);
    QCOMPARE(reloaded->projectIds(), QStringList{project->uniqueIdentifier()});
}

// The stored column is the value after the service has fitted it to the key: no value for the
// notes becomes an empty text, and the double 12.5 becomes a float, which holds it exactly. The
// fileWritten column concerns the project's own file only.
void TestServerProjectRequests::changingAProject_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("fileWritten");
    QTest::addColumn<QStringList>("pushes");

    const QString changed = QStringLiteral("projectChanged:inClientWithId:");
    const QString client = QStringLiteral("clientChanged:");
    QTest::newRow("name") << QStringLiteral("projectName") << QVariant(QStringLiteral("Yard")) << QVariant(QStringLiteral("Yard")) << true
                          << QStringList{changed};
    // The search item is written again, the project file is not.
    QTest::newRow("name unchanged") << QStringLiteral("projectName") << QVariant(QStringLiteral("Site")) << QVariant(QStringLiteral("Site")) << false
                                    << QStringList{changed};
    QTest::newRow("nil clears the notes") << QStringLiteral("projectNotes") << QVariant() << QVariant(QString()) << true << QStringList{changed};
    QTest::newRow("discount from a double") << QStringLiteral("projectDiscountRate") << QVariant(12.5) << QVariant(12.5f) << true << QStringList{changed};
    QTest::newRow("display code") << QStringLiteral("projectDisplayCode") << QVariant(1) << QVariant(1) << true << QStringList{changed};
    QTest::newRow("fixed rate") << QStringLiteral("useFixedRate") << QVariant(true) << QVariant(true) << true << QStringList{changed};
    QTest::newRow("status recomputes the client's") << QStringLiteral("projectStatus") << QVariant(1) << QVariant(1) << true << QStringList{client, changed};
    // An empty change: the client's status is worked out again and both copies pushed.
    QTest::newRow("no key") << QString() << QVariant() << QVariant() << false << QStringList{client, changed};
}

void TestServerProjectRequests::changingAProject()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(bool, fileWritten);
    QFETCH(QStringList, pushes);
    Session session;
    const QString file = Session::projectFile(session.site);
    // Removed beforehand, so that finding it later proves that this request wrote it.
    QFile::remove(JUVMDItem::itemPath(session.site->uniqueIdentifier()));
    // Timestamps of a write within the same millisecond would not tell.
    QFile(file).setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    const QDateTime before = QFileInfo(file).lastModified();

    QVERIFY(session.server.projectWithId(session.site->uniqueIdentifier(), session.ann->uniqueIdentifier(), value, key, kMe).valueOr(false));
    if (!key.isEmpty())
        QCOMPARE(session.site->valueForKey(key), stored);
    QCOMPARE(QFileInfo(file).lastModified() != before, fileWritten);
    // Of the keys in the table only the name and the notes lead to a search item being written.
    // The name does so even when it stays the same.
    QCOMPARE(QFileInfo::exists(JUVMDItem::itemPath(session.site->uniqueIdentifier())),
             key == QLatin1String("projectName") || key == QLatin1String("projectNotes"));
    QCOMPARE(session.pushes->operations(), pushes);
    // In every row the project's push comes last, after clientChanged: where there is one.
    const RecordingPushes::Record &last = session.pushes->records.last();
    const ProjectSpecPtr spec = pushedProject(last.arguments.at(0));
    QVERIFY(spec);
    QCOMPARE(spec->uniqueIdentifier(), session.site->uniqueIdentifier());
    if (!key.isEmpty())
        QCOMPARE(spec->valueForKey(key), stored);
    QCOMPARE(last.arguments.at(1).toString(), session.ann->uniqueIdentifier());
    // The projects in memory are dropped first, so that loading has to go to the file. The value
    // found there must be the converted one, as in memory.
    if (fileWritten) {
        Project::removeAllProjects();
        QCOMPARE(Project::loadProjectWithId(session.site->uniqueIdentifier())->valueForKey(key), stored);
    }
}

// Shop is at position 1 of Ann's list, and none of the indexes sent says so. The push must name
// position 1 in every row, because it tells where the project was and does not echo the request.
void TestServerProjectRequests::removingAProject_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<bool>("deleted");

    // The index sent only chooses the mode: the project is found by identifier.
    QTest::newRow("deletion") << qint64(7) << true;
    // Zero deletes like any other index that is not negative. Here it is not Shop's position, so a
    // service that went by position would delete Site.
    QTest::newRow("check-in deletion") << qint64(0) << true;
    QTest::newRow("taken out only") << qint64(-1) << false;
}

void TestServerProjectRequests::removingAProject()
{
    QFETCH(qint64, index);
    QFETCH(bool, deleted);
    Session session;
    const QString identifier = session.shop->uniqueIdentifier();
    const QString annId = session.ann->uniqueIdentifier();
    const QMap<QString, QByteArray> files = session.files();

    QVERIFY(session.server.removeProjectWithId(identifier, annId, index, kMe).valueOr(false));
    QCOMPARE(session.ann->projectIds(), QStringList{session.site->uniqueIdentifier()});
    QCOMPARE(session.ann->deletedProjectsIds(), deleted ? QStringList{identifier} : QStringList());
    QCOMPARE(QFileInfo::exists(Session::projectFile(session.shop)), !deleted);
    QCOMPARE(QFileInfo::exists(Session::deletedFile(session.shop)), deleted);
    // The project lives on without a client in this mode, so its file has to stay as it was.
    if (!deleted) {
        // Only the clients file changed.
        QMap<QString, QByteArray> now = session.files();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            // The clients file is left out because Ann's list in it has lost Shop.
            if (!it.key().endsWith(QLatin1String("/clients")))
                QCOMPARE(now.value(it.key()), it.value());
        }
    }
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("removeProjectWithId:inClientWithId:atIndex:")});
    const QCborArray &arguments = session.pushes->records.first().arguments;
    QCOMPARE(arguments.at(0).toString(), identifier);
    QCOMPARE(arguments.at(1).toString(), annId);
    QCOMPARE(arguments.at(2).toInteger(), 1);

    // The last project going changes the client's status, and the requester hears of it.
    session.pushes->records.clear();
    // Site is now Ann's only project. It is deleted with index 0 whichever mode the row used for
    // Shop, and since Ann is left without projects, clientChanged: comes ahead of the removal.
    QVERIFY(session.server.removeProjectWithId(session.site->uniqueIdentifier(), annId, 0, kMe).valueOr(false));
    QCOMPARE(session.pushes->operations(), (QStringList{QStringLiteral("clientChanged:"), QStringLiteral("removeProjectWithId:inClientWithId:atIndex:")}));
    QCOMPARE(session.pushes->records.last().arguments.at(2).toInteger(), 0);
}

void TestServerProjectRequests::movingAProjectToAnotherClient()
{
    // Taken out of its client, then linked to another.
    Session session;
    const QString identifier = session.barn->uniqueIdentifier();
    // With -1 the project is not deleted, so its file is still there to be linked to Cy. Any other
    // accepted index would move it among the deleted ones.
    QVERIFY(session.server.removeProjectWithId(identifier, session.bob->uniqueIdentifier(), -1, kMe).valueOr(false));
    // Forgets the pushes of the removal, so that the empty list expected below speaks of the
    // linking alone.
    session.pushes->records.clear();
    session.server.addProjectID(identifier, session.cy->uniqueIdentifier(), kMe);

    QCOMPARE(session.cy->projectIds(), QStringList{identifier});
    QVERIFY(session.bob->projectIds().isEmpty());
    QCOMPARE(session.pushes->operations(), QStringList());
    Project::removeAllProjects();
    // The project is read from disk to show that linking also wrote the new client into the
    // project's own file, not just into Cy's list.
    QCOMPARE(Project::loadProjectWithId(identifier)->clientIdentifier(), session.cy->uniqueIdentifier());

    // Linking again changes nothing, so writes nothing.
    const QMap<QString, QByteArray> files = session.files();
    // The identifier is already in Cy's list and must not be added a second time.
    session.server.addProjectID(identifier, session.cy->uniqueIdentifier(), kMe);
    QCOMPARE(session.cy->projectIds(), QStringList{identifier});
    QCOMPARE(session.files(), files);
}

void TestServerProjectRequests::movingAProjectIsOneChange()
{
    Session session;
    const QString barn = session.barn->uniqueIdentifier();
    const QString bob = session.bob->uniqueIdentifier();
    const QString cy = session.cy->uniqueIdentifier();
    // One request in place of the two in the test before. It also tells the sender more: linking
    // alone pushes nothing, while a move pushes the insert as well.
    QVERIFY(session.server.moveProjectWithId(barn, bob, cy, kMe).valueOr(false));

    QVERIFY(session.bob->projectIds().isEmpty());
    QCOMPARE(session.cy->projectIds(), QStringList{barn});
    // Bob's only project went to Cy, who had none: both clients' status changed, and the
    // sender hears the removal, the insert and both.
    QCOMPARE(session.bob->clientStatus(), int(ClientListEntry::NoProjects));
    // Each status is worked out from the projects left after the move, so the two clients have
    // changed places: Bob had open work and Cy had nothing.
    QCOMPARE(session.cy->clientStatus(), int(ClientListEntry::OpenWork));
    const QString changed = QStringLiteral("clientChanged:");
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("removeProjectWithId:inClientWithId:atIndex:"), QStringLiteral("insertProject:inClientWithId:atIndex:"), changed,
                          changed}));
    const QCborArray removal = session.pushes->records.at(0).arguments;
    QCOMPARE(removal.at(0).toString(), barn);
    QCOMPARE(removal.at(1).toString(), bob);
    // Barn was the first of Bob's projects, so the removal names position 0. The insert names 0
    // too, but that is the place in Cy's empty list.
    QCOMPARE(removal.at(2).toInteger(), 0);
    const QCborArray insert = session.pushes->records.at(1).arguments;
    const ProjectSpecPtr inserted = pushedProject(insert.at(0));
    QVERIFY(inserted);
    QCOMPARE(inserted->uniqueIdentifier(), barn);
    // The copy pushed already carries the new client, so the receiver needs no further change to
    // have it right.
    QCOMPARE(inserted->clientIdentifier(), cy);
    QCOMPARE(insert.at(1).toString(), cy);
    QCOMPARE(insert.at(2).toInteger(), 0);
    Project::removeAllProjects();
    QCOMPARE(Project::loadProjectWithId(barn)->clientIdentifier(), cy);

    // Ann's first project goes to the end of Cy's, and Ann, keeping an open one, is not
    // pushed again; her other project keeps its place.
    session.pushes->records.clear();
    const QString site = session.site->uniqueIdentifier();
    // Site is at position 0 of Ann's list, but Cy already holds Barn, so the insert below must say
    // 1. Neither client's status changes this time: Ann still has Shop and Cy had open work
    // before.
    QVERIFY(session.server.moveProjectWithId(site, session.ann->uniqueIdentifier(), cy, kMe).valueOr(false));
    QCOMPARE(session.ann->projectIds(), QStringList{session.shop->uniqueIdentifier()});
    QCOMPARE(session.cy->projectIds(), (QStringList{barn, site}));
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("removeProjectWithId:inClientWithId:atIndex:"), QStringLiteral("insertProject:inClientWithId:atIndex:")}));
    QCOMPARE(session.pushes->records.at(1).arguments.at(2).toInteger(), 1);
}

void TestServerProjectRequests::reads()
{
    Session session;
    const QString site = session.site->uniqueIdentifier();
    const QString shop = session.shop->uniqueIdentifier();

    // This request answers only yes or no. The projects themselves come in a push, encrypted, with
    // the client's identifier as second argument.
    QVERIFY(session.server.projectsForClientWithId(session.ann->uniqueIdentifier(), kMe).valueOr(false));
    // A client with no projects gets an empty list, never a missing payload.
    QVERIFY(session.server.projectsForClientWithId(session.cy->uniqueIdentifier(), kMe).valueOr(false));
    QCOMPARE(session.pushes->operations(), QStringList(2, QStringLiteral("setProjects:forClientWithId:")));
    QCOMPARE(projectIds(decryptedProjects(session.pushes->records.at(0).arguments.at(0))), (QStringList{site, shop}));
    QCOMPARE(session.pushes->records.at(0).arguments.at(1).toString(), session.ann->uniqueIdentifier());
    QCOMPARE(decryptedProjects(session.pushes->records.at(1).arguments.at(0)), QVariantList());

    // The same list as a direct answer. This one is a plain archive, so it is read without a
    // password, and it causes no push.
    const std::optional<QVariant> plain = KeyedUnarchiver::unarchivedValue(
        session.server.arrayOfProjectsForClient(session.ann->uniqueIdentifier(), kMe).valueOr(QByteArray()), nullptr, ProjectSpec::archiveClassNames());
    QVERIFY(plain);
    QCOMPARE(projectIds(plain->toList()), (QStringList{site, shop}));

    // In the order asked, unknown identifiers skipped.
    const QStringList asked{shop, QStringLiteral("4a0f7c1e-0000-4000-8000-000000000000"), site, QStringLiteral("../x")};
    // Shop is asked for first although Ann's list begins with Site, so the result shows that the
    // request's order counts. The unknown identifier and the path leave no gap or marker behind.
    QCOMPARE(projectIds(decryptedProjects(session.server.projectSpecsForProjectsWithIds(asked, kMe).valueOr(QByteArray()))), (QStringList{shop, site}));
    const QByteArray one = session.server.projectForProjectWithId(shop, kMe).valueOr(QByteArray());
    // A single project comes encrypted like the lists, but the payload is the project itself and
    // not a list of one.
    const std::optional<QVariant> single = ZYREncrypt::decryptData(one, ZYREncrypt::password(ZYREncrypt::Role::Project), ProjectSpec::archiveClassNames());
    QVERIFY(single);
    QCOMPARE(std::dynamic_pointer_cast<ProjectSpec>(single->value<ArchivablePtr>())->projectName(), QStringLiteral("Shop"));
    // Still the two pushes of the first two requests: the others gave their data in the answer.
    QCOMPARE(session.pushes->records.size(), 2);
}

void TestServerProjectRequests::reportsAndInvoicesUnderAFilter()
{
    Session session;
    // Site: flat rates of 100 on March 1, 10 on March 2 and 1 on March 3, the last paid.
    const double rates[] = {100, 10, 1};
    // Each rate is a different power of ten, so a total tells which events it holds. All three
    // give 111, those from March 2 on give 11, the unbilled ones 110, and the unbilled ones from
    // March 2 on just 10.
    for (int i = 0; i < 3; ++i) {
        JobEventPtr event = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
        event->setJobEventStartDate(QDateTime(QDate(2009, 3, 1 + i), QTime(9, 0)));
        event->setJobEventRate(rates[i]);
        event->setJobEventPaid(i == 2 ? JobEventGroup::Paid : JobEventGroup::Unbilled);
        session.site->insertInJobEvents(event, i);
    }
    session.site->writeProjectToDisk();
    // The identifier in the middle belongs to nothing and must be skipped, so two totals are
    // expected for three identifiers. Shop has no events and comes out as 0.
    const QStringList ids{session.site->uniqueIdentifier(), QStringLiteral("4a0f7c1e-0000-4000-8000-000000000000"), session.shop->uniqueIdentifier()};
    // Reads the total each copy carries. A payload that cannot be opened ends as a single empty
    // text, which matches none of the expected lists.
    const auto amounts = [](const QByteArray &payload) {
        QStringList amounts;
        for (const QVariant &spec : decryptedProjects(payload)) {
            const auto project = std::dynamic_pointer_cast<ProjectSpec>(spec.value<ArchivablePtr>());
            amounts.append(project ? project->invoiceInfo().value(QStringLiteral("invoiceAmountWithoutTaxes")).value<Decimal>().toString() : QString());
        }
        return amounts;
    };
    // The filter starts at midnight, so the event at nine on March 2 is inside it and the one on
    // March 1 is not.
    JobEventFilter march2on;
    march2on.startDate = QDateTime(QDate(2009, 3, 2), QTime(0, 0));

    QCOMPARE(amounts(session.server.projectSpecsForReportFromProjectsWithIds(ids, QByteArray(), kMe).valueOr(QByteArray())),
             (QStringList{QStringLiteral("111"), QStringLiteral("0")}));
    QCOMPARE(amounts(session.server.projectSpecsForReportFromProjectsWithIds(ids, march2on.data(), kMe).valueOr(QByteArray())),
             (QStringList{QStringLiteral("11"), QStringLiteral("0")}));
    // An invoice takes unbilled events only, under the filter as well.
    QCOMPARE(amounts(session.server.projectSpecsForInvoiceFromProjectsWithIds(ids, march2on.data(), kMe).valueOr(QByteArray())),
             (QStringList{QStringLiteral("10"), QStringLiteral("0")}));
    // Takes the client's projects without a list or a filter: 100 and 10 are unbilled, the paid 1
    // stays out, and Shop follows with 0.
    QCOMPARE(amounts(session.server.projectSpecsForInvoiceForClientWithId(session.ann->uniqueIdentifier(), kMe).valueOr(QByteArray())),
             (QStringList{QStringLiteral("110"), QStringLiteral("0")}));
    // The filter is taken off again.
    QVERIFY(!session.site->invoiceJobEventsPredicate());

    // The client's own gateway sends the filter, and the rows it appends are the filter's too.
    const NetClientGateway gateway(session.connection.get(), kMe);
    // The lambda refers to gateway, and the hook is put in place with this object, so the three
    // are declared in this order and go away in the reverse one. The hook stays in place while the
    // rows are read below.
    const NetConnectionHooks connection([&] { return gateway; });
    const ScopedHook<ConnectionHooks> hooks(connection);
    // Flattens each copy into its total followed by the rates of its rows. Thus 11, 10, 1 reads as
    // a total of 11 with two rows that add up to it.
    const auto rows = [](const std::optional<QList<ProjectSpecPtr>> &specs) {
        QStringList rates;
        for (const ProjectSpecPtr &spec : specs.value_or(QList<ProjectSpecPtr>())) {
            rates.append(spec->invoiceInfo().value(QStringLiteral("invoiceAmountWithoutTaxes")).value<Decimal>().toString());
            for (const JobEventGroupSpecPtr &row : spec->jobEvents())
                rates.append(QString::number(row->jobEventRate()));
        }
        return rates;
    };
    const QList<ProjectSpecPtr> site{projectSpec(*session.site)};
    QCOMPARE(rows(gateway.projectSpecsForReportFromProjects(site, march2on)), (QStringList{QStringLiteral("11"), QStringLiteral("10"), QStringLiteral("1")}));
    // The first 10 is the total and the second the single row: the paid event is missing from
    // both.
    QCOMPARE(rows(gateway.projectSpecsForInvoiceFromProjects(site, march2on)), (QStringList{QStringLiteral("10"), QStringLiteral("10")}));
    QCOMPARE(rows(gateway.projectSpecsForReportFromProjects(site)),
             (QStringList{QStringLiteral("111"), QStringLiteral("100"), QStringLiteral("10"), QStringLiteral("1")}));
    QCOMPARE(session.pushes->operations(), QStringList());
}

// The report builder's packed answer gives the copies and rows that the archived copies and
// the events fetched project by project give, to the byte of their own archives: every kind,
// groups open and closed, billed, unbilled and unbillable events, retainers, under a filter
// and in the user's order. The answer without the events gives the same copies.
void TestServerProjectRequests::packedReportAsArchived()
{
    // One project is filled with many kinds of events and then asked for along both ways, so any
    // field the packed form loses or rounds shows up as a difference in the archives.
    Session session;
    // Builds an event on the given day of March 2009. The day decides whether the filter lets the
    // event through, and the last argument whether it counts as billed; left out, the event is
    // unbilled.
    const auto event = [](int type, const QString &name, int day, double rate, int paid = JobEventGroup::Unbilled) {
        JobEventPtr made = JobEventFactory::jobEventByType(type);
        made->setJobEventName(name);
        made->setJobEventStartDate(QDateTime(QDate(2009, 3, day), QTime(9, 30)));
        made->setJobEventRate(rate);
        made->setJobEventPaid(paid);
        return made;
    };
    // Kept as a timed event, because the minutes are set through that type.
    const auto call = std::dynamic_pointer_cast<TimedJobEvent>(event(JobEventGroup::TimedType, QStringLiteral("Call"), 2, 80));
    call->setMinutes(95);
    // Letters beyond ASCII, a symbol and a line break, to show that the text comes through the
    // packing unchanged.
    call->setJobEventNotes(QStringLiteral("Zoë ☎\nsecond line"));
    call->insertInUserLog(std::make_shared<UserLog>(), 0);
    // Both groups get a Permit from March 1, the day before the filter starts, beside a child that
    // lies inside it. A filtered report therefore has to look into the groups, whether they are
    // open or closed.
    for (const bool expanded : {true, false}) {
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(expanded ? QStringLiteral("Open") : QStringLiteral("Closed"));
        group->insertInChildren(expanded ? JobEventPtr(call) : event(JobEventGroup::TimedType, QStringLiteral("Visit"), 4, 60, JobEventGroup::Paid), -1);
        group->insertInChildren(event(JobEventGroup::FlatRateType, QStringLiteral("Permit"), 1, 75, JobEventGroup::Invoiced), -1);
        group->setExpanded(expanded);
        session.site->insertInJobEvents(group, session.site->jobEvents().size());
    }
    JobEventPtr units = event(JobEventGroup::QuantityType, QStringLiteral("Samples"), 3, 12.5);
    units->setQuantity(2);
    session.site->insertInJobEvents(units, session.site->jobEvents().size());
    JobEventPtr spare = event(JobEventGroup::MileageType, QStringLiteral("Drive"), 5, 0.5);
    // A drive that is not to be charged, so that unbillable events are compared as well.
    spare->setNonBillable(true);
    session.site->insertInJobEvents(spare, session.site->jobEvents().size());
    session.site->insertInJobEvents(event(JobEventGroup::PaymentType, QStringLiteral("Deposit"), 6, 100), session.site->jobEvents().size());
    // Retainers are kept in a list of their own and need entries of their own: one still unbilled
    // and one paid.
    session.site->insertInRetainerJobEvents(event(JobEventGroup::FlatRateType, QStringLiteral("Retainer"), 1, 500), 0);
    session.site->insertInRetainerJobEvents(event(JobEventGroup::FlatRateType, QStringLiteral("Spent"), 1, 50, JobEventGroup::Paid), 1);
    session.site->writeProjectToDisk();

    const NetClientGateway gateway(session.connection.get(), kMe);
    const NetConnectionHooks connection([&] { return gateway; });
    const ScopedHook<ConnectionHooks> hooks(connection);
    // Puts each copy's archive in a list, followed by those of its rows, so that one comparison
    // covers content and order. A missing answer becomes a single "no copy", not an empty list.
    const auto archives = [](const std::optional<QList<ProjectSpecPtr>> &specs) {
        QList<QByteArray> all;
        for (const ProjectSpecPtr &spec : specs.value_or(QList<ProjectSpecPtr>{nullptr})) {
            all.append(spec ? spec->data() : QByteArray("no copy"));
            for (const JobEventGroupSpecPtr &row : spec ? spec->jobEvents() : QList<JobEventGroupSpecPtr>())
                all.append(row->data());
        }
        return all;
    };
    // The projects belong to two clients and are not in the order of the clients. Site comes
    // first, and the check on the number of rows relies on that.
    const QList<ProjectSpecPtr> projects{projectSpec(*session.site), projectSpec(*session.barn), projectSpec(*session.shop)};
    JobEventFilter march2on;
    march2on.startDate = QDateTime(QDate(2009, 3, 2), QTime(0, 0));
    // The user's order: by name, from the end of the alphabet.
    const QVariantList byName{QVariantMap{{QStringLiteral("key"), QStringLiteral("jobEventName")}, {QStringLiteral("ascending"), false}}};
    // Two orders and two filters make four rounds. In each the setting is written or removed
    // before both reports are asked for, so that they are made under the same order.
    for (const QVariant &order : {QVariant(), QVariant(byName)}) {
        if (order.isValid())
            Defaults::standard().setValue(ProjectSpec::JobEventsSortDescriptorsKey, order);
        else
            Defaults::standard().removeObjectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
        for (const std::optional<JobEventFilter> &filter : {std::optional<JobEventFilter>(), std::optional<JobEventFilter>(march2on)}) {
            const std::optional<QList<ProjectSpecPtr>> packed = gateway.packedReportFromProjects(projects, filter);
            // Checked before the comparison, as two missing answers would give equal lists.
            QVERIFY(packed);
            QCOMPARE(packed->size(), 3);
            // Site has five events at the top level: two groups, Samples, Drive and Deposit.
            // Asking for at least that many rows keeps two empty reports from passing as equal.
            QVERIFY(packed->constFirst()->jobEvents().size() >= 5);
            QCOMPARE(archives(packed), archives(gateway.projectSpecsForReportFromProjects(projects, filter)));
            // Without the events the copies are the same, rows and all.
            const auto rowsAlone = gateway.requestPackedReport(projects, filter, NetClientGateway::ReportContent::Rows).take();
            QVERIFY(rowsAlone);
            QCOMPARE(rowsAlone->size(), packed->size());
            for (qsizetype i = 0; i < packed->size(); ++i) {
                // The events themselves are left out of this answer, while the totals and the
                // report dictionaries must still match those of the full one.
                QVERIFY(rowsAlone->at(i)->jobEvents().isEmpty());
                QCOMPARE(rowsAlone->at(i)->uniqueIdentifier(), packed->at(i)->uniqueIdentifier());
                QCOMPARE(rowsAlone->at(i)->invoiceInfo(), packed->at(i)->invoiceInfo());
                QCOMPARE(rowsAlone->at(i)->reportDictionary(), packed->at(i)->reportDictionary());
            }
        }
    }
    // The order is a default shared by the whole process and could otherwise carry over into later
    // tests.
    Defaults::standard().removeObjectForKey(ProjectSpec::JobEventsSortDescriptorsKey);
    // The filter of the last round must not stay on the project, where it would narrow later
    // totals.
    QVERIFY(!session.site->invoiceJobEventsPredicate());
    QCOMPARE(session.pushes->operations(), QStringList());
}

void TestServerProjectRequests::numberingAndSorting()
{
    Session session;
    // A failed request would give "x", so only a real answer without data passes: no choice has
    // been stored yet.
    QVERIFY(session.server.projectNumbersIncremenation().valueOr(QByteArray("x")).isEmpty());
    session.server.setProjectNumbersIncrementation(KeyedArchiver::archivedValue(1), kMe);
    QCOMPARE(KeyedUnarchiver::unarchivedValue(session.server.projectNumbersIncremenation().valueOr(QByteArray())).value_or(QVariant()).toInt(), 1);
    // The choice is read through the request and from the defaults, to show that it was stored and
    // not just echoed.
    QCOMPARE(Defaults::standard().integerForKey(QStringLiteral("projectNumbersIncrementSelection")), 1);

    // Taken after the numbering request, so that the comparison below concerns the sorting alone.
    const QMap<QString, QByteArray> files = session.files();
    const auto names = [&] {
        QStringList names;
        for (const ProjectPtr &project : session.ann->projects())
            names.append(project->projectName());
        return names;
    };
    // The model's name comparisons run the other way round from their names.
    session.server.sortProjectsWithKey(QStringLiteral("projectNameDescending:"), session.ann->uniqueIdentifier(), kMe);
    // Ann's list began as Site, Shop, so it has been turned round. The sorting stays in memory:
    // the files are as before and nobody is told.
    QCOMPARE(names(), (QStringList{QStringLiteral("Shop"), QStringLiteral("Site")}));
    QCOMPARE(session.files(), files);
    QCOMPARE(session.pushes->operations(), QStringList());
}

void TestServerProjectRequests::networkClientsOverTls()
{
    // The flag makes the service listen on the network, next to the session's own client, so that
    // two users are connected at once.
    Session session(true);
    QVERIFY(session.registered);
    QVERIFY2(session.services->listening, qPrintable(session.service().serviceError()));
    const QString remoteId = QStringLiteral("remote");
    RemoteClient remote(*session.services, ServiceFixture::Transport::Tls, remoteId, QStringLiteral("Bob"));
    QVERIFY2(remote.registered, qPrintable(remote.error));
    // Shorthand for the second client. From here on server means its connection and not the
    // session's, which only listens in.
    NetServerProxy &server = remote.server;
    RecordingPushes &remotePushes = *remote.pushes;
    const QString site = session.site->uniqueIdentifier();
    const QString annId = session.ann->uniqueIdentifier();

    // A change reaches the other user too; a wrong type is refused over the wire as well.
    QVERIFY(server.projectWithId(site, annId, QVariant(QStringLiteral("Yard")), QStringLiteral("projectName"), remoteId).valueOr(false));
    QCOMPARE(session.site->projectName(), QStringLiteral("Yard"));
    QCOMPARE(remotePushes.operations(), QStringList{QStringLiteral("projectChanged:inClientWithId:")});
    // A request that fails on the way would yield true, so this and the next check pass only when
    // the service has answered no. Barn is refused because it is Bob's and the request says Ann.
    QVERIFY(!server.projectWithId(site, annId, QVariant(true), QStringLiteral("projectName"), remoteId).valueOr(true));
    QVERIFY(!server.removeProjectWithId(session.barn->uniqueIdentifier(), annId, 0, remoteId).valueOr(true));
    QVERIFY(QFileInfo::exists(Session::projectFile(session.barn)));

    // The encrypted list travels whole.
    remotePushes.records.clear();
    // The remote client asks, and the push with the list goes to it. The session's client is not
    // sent one, as its list of pushes further down shows.
    QVERIFY(server.projectsForClientWithId(annId, remoteId).valueOr(false));
    QCOMPARE(remotePushes.operations(), QStringList{QStringLiteral("setProjects:forClientWithId:")});
    QCOMPARE(projectIds(decryptedProjects(remotePushes.records.first().arguments.at(0))), (QStringList{site, session.shop->uniqueIdentifier()}));

    // Ann keeps Shop, so her status stays the same and no clientChanged: is among the pushes
    // expected below.
    QVERIFY(server.removeProjectWithId(site, annId, 0, remoteId).valueOr(false));
    QVERIFY(!QFileInfo::exists(Session::projectFile(session.site)));
    // The other user hears of the change and the removal, not of what was refused.
    QCOMPARE(session.pushes->operations(),
             (QStringList{QStringLiteral("projectChanged:inClientWithId:"), QStringLiteral("removeProjectWithId:inClientWithId:atIndex:")}));
    // Site was the first of Ann's projects, hence position 0.
    QCOMPARE(session.pushes->records.last().arguments, (QCborArray{site, annId, 0}));

    // Of a client the workgroup does not see, the other user hears nothing: a project moved
    // from it only arrives.
    session.pushes->records.clear();
    // Set directly on the model, not by a request, and after the records were cleared, so what is
    // collected from here on is what the user hears with Bob hidden.
    session.bob->setClientAvailable(false);
    const QString barn = session.barn->uniqueIdentifier();
    const QString bobId = session.bob->uniqueIdentifier();
    const QString cyId = session.cy->uniqueIdentifier();
    // The change is made and answered with yes although Bob is hidden; it is only the push to the
    // other user that must not come.
    QVERIFY(server.projectWithId(barn, bobId, QVariant(QStringLiteral("Loft")), QStringLiteral("projectName"), remoteId).valueOr(false));
    QVERIFY(server.moveProjectWithId(barn, bobId, cyId, remoteId).valueOr(false));
    QStringList told = session.pushes->operations();
    // Cy's status changes with the first project it gets, so clientChanged: may be among the
    // pushes. It is set aside here and looked at in the loop below.
    told.removeAll(QStringLiteral("clientChanged:"));
    QCOMPARE(told, QStringList{QStringLiteral("insertProject:inClientWithId:atIndex:")});
    // Each push must concern Cy, since one about Bob would give away the hidden client. A
    // clientChanged: names its client only inside the encrypted copy, so that has to be opened
    // with the client list's password; the insert carries the client's identifier as second
    // argument.
    for (const RecordingPushes::Record &record : std::as_const(session.pushes->records)) {
        if (record.operation == QStringLiteral("clientChanged:")) {
            const QVariant spec = ZYREncrypt::decryptData(record.arguments.at(0).toByteArray(), ZYREncrypt::password(ZYREncrypt::Role::ClientList),
                                                          ClientSpec::archiveClassNames())
                                      .value_or(QVariant());
            const auto client = std::dynamic_pointer_cast<ClientSpec>(spec.value<ArchivablePtr>());
            // A copy that cannot be opened leaves a null pointer, which must stop the test before
            // it is used.
            QVERIFY(client);
            QCOMPARE(client->uniqueIdentifier(), cyId);
        } else {
            QCOMPARE(record.arguments.at(1).toString(), cyId);
        }
    }
}

// Runs without a window system; the application object drives the sockets of both clients.
QTEST_GUILESS_MAIN(TestServerProjectRequests)
#include "tst_serverprojectrequests.moc"
