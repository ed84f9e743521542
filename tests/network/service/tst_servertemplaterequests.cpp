/*
 * Sends template requests to the service and compares four results: the shared template list, the
 * templates on disk, the pushes the client received and the answer. Data rows carry each request
 * as a function, which the test runs against a new Session with its own temporary folder and
 * registered client. One table holds requests that take effect, another holds refused ones, after
 * which list, files and pushes must be as before. The last test takes the client's side and sends
 * its requests through a gateway, in-process or over TLS. The shared template list and the data
 * folder key in Defaults are global, so they are set up before the service starts and reset after
 * it stops.
 */
#include "NetPaneTestSupport.h"
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "model/templates/SupportingFiles.h"
#include "network/client/NetClientController.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const QString Me = QStringLiteral("me");

// Keeps the list's order, so comparing the result also checks the templates' positions.
QStringList templateNames(const QList<JUVTemplatePtr> &templates)
{
    QStringList names;
    for (const JUVTemplatePtr &each : templates)
        names.append(each->name());
    return names;
}

// The templates "Blue" and "Green", written to a data folder of their own and served to
// the registered client "me"; with `hidden`, the folder also holds "Hidden", not listed.
struct Session : ServiceClient
{
    explicit Session(bool withHidden = false)
    {
        // Comes first because the templates below write themselves into the data folder this key
        // names. The service starts last, when folder and list are complete.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, root.path());
        JUVTemplateList::resetSharedTemplateList();
        blue = stored(QStringLiteral("Blue"));
        green = stored(QStringLiteral("Green"));
        if (withHidden)
            hidden = stored(QStringLiteral("Hidden"));
        // Fixes the order, Blue at 0 and Green at 1, that the expected lists rely on. Hidden stays
        // out, so it exists as files alone.
        JUVTemplateList::sharedTemplateList().setTemplates({blue, green});
        start(false);
    }

    ~Session()
    {
        // The service stops before its list and folder setting go. The temporary folder is a
        // member, so it is still there while this body runs.
        stop();
        JUVTemplateList::resetSharedTemplateList();
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
    }

    static JUVTemplatePtr stored(const QString &name)
    {
        // Writes the template into the current data folder without adding it to the shared list.
        // It needs no Session, so the last test uses it too.
        JUVTemplatePtr made = JUVTemplate::create();
        made->setName(name);
        // The name is repeated in the text, so Blue gets {\rtf1 Blue}.
        made->setRTFData(QByteArrayLiteral("{\\rtf1 ") + name.toUtf8() + '}');
        made->writeToDisk();
        return made;
    }

    QStringList listed() const { return templateNames(JUVTemplateList::sharedTemplateList().templates()); }

    // The names of the templates the folder holds, in name order.
    static QStringList onDisk()
    {
        // A list of its own does the reading, which leaves the shared list as the request left it.
        JUVTemplateList list;
        list.loadTemplates();
        QStringList names = templateNames(list.templates());
        names.sort();
        return names;
    }

    // Taken before and after a refused request to show that the folder stayed the same.
    QMap<QString, QByteArray> files() const { return fileStamps({root.path()}); }

    // The names of the templates the last push carried: one template or a list.
    QStringList pushedNames() const
    {
        // An empty result means no push, or a push of an empty list. Data that is neither a list
        // nor a template gives "(unreadable)" instead, so a broken push cannot pass for a missing
        // one.
        if (pushes->records.isEmpty())
            return {};
        const QByteArray data = pushes->records.last().arguments.at(0).toByteArray();
        if (const auto list = JUVTemplateList::templatesFromArchive(data))
            return templateNames(*list);
        const auto one = std::dynamic_pointer_cast<JUVTemplate>(KeyedUnarchiver::unarchivedObject(data, {JUVTemplate::ArchiveClassName}));
        return one ? QStringList{one->name()} : QStringList{QStringLiteral("(unreadable)")};
    }

    QTemporaryDir root;
    JUVTemplatePtr blue, green, hidden;
};

// A template's dictionary as a client sends it, with another name.
QByteArray infoOf(const JUVTemplatePtr &item, const QString &name, const QVariantMap &changes = {})
{
    QVariantMap info = item->dictionaryToSendToServer();
    info.insert(QStringLiteral("name"), name);
    // Inserted last, so a change wins over the entry already there: with name set to 5 in changes,
    // the name argument is replaced by the number.
    info.insert(changes);
    return KeyedArchiver::archivedDictionary(info);
}

QByteArray newInfo(const QString &name, const QVariant &identifier)
{
    QVariantMap info{{QStringLiteral("name"), name}, {QStringLiteral("templateType"), 0}, {QStringLiteral("templateFormat"), 0}};
    // An invalid variant leaves the identifier out altogether. Other values go in as they are, so
    // a row can send a path or a word of the wrong form.
    if (identifier.isValid())
        info.insert(QStringLiteral("uniqueIdentifier"), identifier);
    return KeyedArchiver::archivedDictionary(info);
}

// A request; answers the request's answer, or true for requests that answer nothing.
using Request = std::function<bool(Session &)>;

enum class Route { InProcess, Tls };

} // namespace

// Lets the two types travel in test data columns. The macro has to stand at global scope, hence
// after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(Route)

// The template requests: changes written at once and answered to the requester, refusals
// that change nothing, and the reads.
class TestServerTemplateRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the class is registered before a template is archived or
    // read back.
    void initTestCase() { JUVTemplate::registerArchiveClass(); }
    void changes_data();
    void changes();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void readsAndReloads();
    void theClientsLibrary_data();
    void theClientsLibrary();
};

void TestServerTemplateRequests::changes_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("onDisk");
    // The operation name of the one push expected; an empty string means none.
    QTest::addColumn<QString>("push");
    QTest::addColumn<QStringList>("pushed");

    const QString blue = QStringLiteral("Blue");
    const QString green = QStringLiteral("Green");
    const QString teal = QStringLiteral("Teal");
    const QString fresh = QStringLiteral("Fresh");

    // The two expected lists differ in order alone: listed follows the template list, with Fresh
    // at the end, while onDisk is sorted by name, with Fresh between Blue and Green.
    QTest::newRow("insert appends") << Request([=](Session &s) {
        s.server.insertNewTemplate(newInfo(fresh, generateUniqueId()), Me);
        return true;
    }) << QStringList{blue, green, fresh}
                                    << QStringList{blue, fresh, green} << QStringLiteral("insertTemplateWithData:") << QStringList{fresh};
    QTest::newRow("insert without identifier gets one") << Request([=](Session &s) {
        s.server.insertNewTemplate(newInfo(fresh, QVariant()), Me);
        return true;
    }) << QStringList{blue, green, fresh} << QStringList{blue, fresh, green}
                                                        << QStringLiteral("insertTemplateWithData:") << QStringList{fresh};
    // The dictionary's identifier names the template, not the id argument.
    QTest::newRow("replace keeps the position") << Request([=](Session &s) {
        // Blue's id goes with Green's dictionary, so Green at position 1 becomes Teal and Blue
        // stays. A request without an answer counts as false and fails the row.
        return s.server.replaceTemplateWithId(s.blue->uniqueIdentifier(), infoOf(s.green, teal), Me).valueOr(false);
    }) << QStringList{blue, teal} << QStringList{blue, teal}
                                                << QStringLiteral("replaceTemplateWithData:") << QStringList{teal};
    QTest::newRow("delete pushes the rest") << Request([=](Session &s) {
        s.server.deleteTemplateWithInfo(infoOf(s.blue, blue), Me);
        return true;
    }) << QStringList{green} << QStringList{green}
                                            << QStringLiteral("setTemplates:") << QStringList{green};
    QTest::newRow("a value in memory only") << Request([=](Session &s) {
        // Sets one value by its key. The list then says Teal while the folder still says Green,
        // and no push goes out.
        s.server.templateWithId(s.green->uniqueIdentifier(), KeyedArchiver::archivedValue(teal), QStringLiteral("name"), Me);
        return true;
    }) << QStringList{blue, teal} << QStringList{blue, green}
                                            << QString() << QStringList();
}

void TestServerTemplateRequests::changes()
{
    QFETCH(Request, request);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, onDisk);
    QFETCH(QString, push);
    QFETCH(QStringList, pushed);
    Session session;
    QVERIFY(session.registered);

    QVERIFY(request(session));
    QCOMPARE(session.listed(), listed);
    QCOMPARE(Session::onDisk(), onDisk);
    // Compares the full list of operations, so a second push fails the row as much as a missing
    // one.
    QCOMPARE(session.pushes->operations(), push.isEmpty() ? QStringList() : QStringList{push});
    QCOMPARE(session.pushedNames(), pushed);
}

void TestServerTemplateRequests::refusalsChangeNothing_data()
{
    QTest::addColumn<Request>("request");

    const auto insert = [](const QVariant &identifier) {
        // Captures the identifier by value, because the request runs later, when the data function
        // and its locals are gone.
        return Request([identifier](Session &s) {
            s.server.insertNewTemplate(newInfo(QStringLiteral("Evil"), identifier), Me);
            return true;
        });
    };
    const auto edit = [](const QVariant &value, const QString &key) {
        return Request([value, key](Session &s) {
            s.server.templateWithId(s.blue->uniqueIdentifier(), KeyedArchiver::archivedValue(value), key, Me);
            return true;
        });
    };

    QTest::newRow("insert a held identifier") << Request([](Session &s) {
        s.server.insertNewTemplate(newInfo(QStringLiteral("Evil"), s.blue->uniqueIdentifier()), Me);
        return true;
    });
    QTest::newRow("insert a path") << insert(QStringLiteral("../../Clients"));
    QTest::newRow("insert a name of no identifier form") << insert(QStringLiteral("evil"));
    // Hidden is absent from the list but its folder is on disk, so looking through the list is not
    // enough to find the clash. An accepted insert would show up in the file comparison.
    QTest::newRow("insert an identifier of a folder not listed") << Request([](Session &s) {
        s.server.insertNewTemplate(newInfo(QStringLiteral("Evil"), s.hidden->uniqueIdentifier()), Me);
        return true;
    });
    QTest::newRow("insert with files outside its folder") << Request([](Session &s) {
        const QByteArray files = SupportingFiles::archive({{QStringLiteral("../../escape.txt"), QByteArrayLiteral("x")}});
        // The template is a new one with an identifier of its own, so the path inside the
        // supporting files is what has to cause the refusal.
        const QVariantMap changes{{QStringLiteral("templateFormat"), 1}, {QStringLiteral("supportingFilesData"), files}};
        s.server.insertNewTemplate(infoOf(JUVTemplate::create(), QStringLiteral("Evil"), changes), Me);
        return true;
    });
    QTest::newRow("replace with a number for a name") << Request([](Session &s) {
        // Inserts answer nothing, so their refusal shows in the unchanged state alone; a replace
        // also has to answer that it was refused. The id argument can be empty because the
        // dictionary names the template.
        return refused(s.server.replaceTemplateWithId(QString(), infoOf(s.green, QStringLiteral("Evil"), {{QStringLiteral("name"), 5}}), Me));
    });
    QTest::newRow("replace with files outside its folder") << Request([](Session &s) {
        const QByteArray files = SupportingFiles::archive({{QStringLiteral("../../escape.txt"), QByteArrayLiteral("x")}});
        const QVariantMap changes{{QStringLiteral("templateFormat"), 1}, {QStringLiteral("supportingFilesData"), files}};
        return refused(s.server.replaceTemplateWithId(QString(), infoOf(s.blue, QStringLiteral("Evil"), changes), Me));
    });
    QTest::newRow("insert junk") << Request([](Session &s) {
        s.server.insertNewTemplate(QByteArrayLiteral("junk"), Me);
        return true;
    });
    QTest::newRow("replace an unknown template") << Request([](Session &s) {
        // The id argument names a listed template and the dictionary an unknown one. The refusal
        // shows that the argument is not used as a fallback.
        return refused(s.server.replaceTemplateWithId(s.blue->uniqueIdentifier(), newInfo(QStringLiteral("Evil"), generateUniqueId()), Me));
    });
    QTest::newRow("replace with no identifier") << Request(
        [](Session &s) { return refused(s.server.replaceTemplateWithId(s.blue->uniqueIdentifier(), newInfo(QStringLiteral("Evil"), QVariant()), Me)); });
    QTest::newRow("delete an unknown template") << Request([](Session &s) {
        s.server.deleteTemplateWithInfo(newInfo(QStringLiteral("Evil"), generateUniqueId()), Me);
        return true;
    });
    // The value is a well-formed identifier, so the refusal comes from the key.
    QTest::newRow("identifier is the folder's name") << edit(generateUniqueId(), QStringLiteral("uniqueIdentifier"));
    QTest::newRow("unknown key") << edit(1, QStringLiteral("folderPath"));
    QTest::newRow("number for a name") << edit(5, QStringLiteral("name"));
}

void TestServerTemplateRequests::refusalsChangeNothing()
{
    QFETCH(Request, request);
    Session session(true);
    QVERIFY(session.registered);
    const QMap<QString, QByteArray> files = session.files();
    // Kept besides the files because a single value can change in memory without touching the
    // disk, as the "a value in memory only" row shows.
    const QVariantMap blue = session.blue->dictionary();

    QVERIFY(request(session));
    QCOMPARE(session.listed(), (QStringList{QStringLiteral("Blue"), QStringLiteral("Green")}));
    QCOMPARE(session.blue->dictionary(), blue);
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.files(), files);
    // This path and the next are where the "../../" names would lead. From a templates folder two
    // levels below the root, "../../Clients" reaches the root itself; from inside a template's own
    // folder, one level deeper, "../../escape.txt" ends in Juvo.
    QVERIFY(!QFileInfo::exists(QDir(session.root.path()).filePath(QStringLiteral("Clients.juvtemplate"))));
    QVERIFY(!QFileInfo::exists(QDir(session.root.path()).filePath(QStringLiteral("Juvo/escape.txt"))));
}

void TestServerTemplateRequests::readsAndReloads()
{
    Session session;
    const QStringList both{QStringLiteral("Blue"), QStringLiteral("Green")};
    // The answer is an archive. A refused or unreadable one becomes an empty list here, which then
    // differs from the two names.
    QCOMPARE(
        templateNames(JUVTemplateList::templatesFromArchive(session.server.templatesForRequestingClient(Me).valueOr({})).value_or(QList<JUVTemplatePtr>())),
        both);

    // This request returns nothing; the templates come back as a push to the requester.
    session.server.refetchTemplatesForRequestingClient(Me);
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("setTemplates:")});
    QCOMPARE(session.pushedNames(), both);

    // A folder put there behind the service's back is listed after a reload, and nothing is pushed.
    Session::stored(QStringLiteral("Added"));
    session.server.reloadTemplatesFromDiskFrom(Me);
    // Sorted because the order after a reload is not part of what is tested.
    QStringList listed = session.listed();
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("Added"), QStringLiteral("Blue"), QStringLiteral("Green")}));
    // The one push is still the one from the refetch above.
    QCOMPARE(session.pushes->operations().size(), 1);
}

void TestServerTemplateRequests::theClientsLibrary_data()
{
    QTest::addColumn<Route>("route");
    QTest::newRow("in-process") << Route::InProcess;
    QTest::newRow("loopback TLS") << Route::Tls;
}

// The client's own requests and pushes, through the shared service as the client meets it.
void TestServerTemplateRequests::theClientsLibrary()
{
    QFETCH(Route, route);
    ClientFixture data;
    JUVTemplateList::resetSharedTemplateList();
    // Also when a check fails: the shared service and list go before the data folder does.
    struct SharedReset
    {
        // Works because reset is declared after data and locals are destroyed in reverse order.
        // The client and the panes are declared later still, so they are gone before the service
        // is reset.
        ~SharedReset()
        {
            ServerController::resetSharedInstance();
            JUVTemplateList::resetSharedTemplateList();
        }
    } reset;
    const JUVTemplatePtr blue = Session::stored(QStringLiteral("Blue"));
    RecordingPanes panes;
    const ScopedPanes installed(panes);
    panes.shownTemplates = {blue};
    ServerController &service = ServerController::sharedInstance();
    service.setupSameMachineService();
    const quint16 base = freeBasePort();
    // The order matters: the service must be listening on a real port before its certificate can
    // be trusted there. A base port of 0 means none was found and stops the chain.
    QVERIFY(base != 0 && service.createAndSetUpServiceOnPort(base) && trustServiceAt(service.currentPort().toUShort()));
    auto client = std::make_unique<NetClientController>(QStringLiteral("Ann"));
    // Both routes reach the same shared service; the port and the loopback address matter for the
    // TLS one.
    QVERIFY(route == Route::InProcess ? client->setUpForSameMachine()
                                      : client->createConnectionWithPort(service.currentPort().toUShort(), QStringLiteral("127.0.0.1")));
    const NetClientGateway gateway = client->gateway();

    QCOMPARE(templateNames(gateway.templates().value_or(QList<JUVTemplatePtr>())), QStringList{QStringLiteral("Blue")});
    const JUVTemplatePtr fresh = JUVTemplate::create();
    fresh->setName(QStringLiteral("Fresh"));
    gateway.insertNewTemplate(fresh->dictionaryToSendToServer());
    QVariantMap navy = blue->dictionaryToSendToServer();
    // Changes the name but keeps Blue's identifier, so the template called Navy is still found
    // under the identifier of blue in the checks below.
    navy.insert(QStringLiteral("name"), QStringLiteral("Navy"));
    QVERIFY(gateway.replaceTemplateWithId(blue->uniqueIdentifier(), navy));
    gateway.deleteTemplateWithInfo(fresh->dictionaryToSendToServer());

    QStringList templateCalls;
    // Filters the recorded calls anew each time it runs and keeps the result outside, so the
    // comparison below sees the latest state.
    const auto gather = [&] {
        templateCalls = panes.calls.filter(QStringLiteral("templates."));
        return templateCalls.size() >= 3;
    };
    // Pushes can arrive after the requests have returned, so this keeps the event loop going until
    // three template calls are in or the time is up.
    QTRY_VERIFY(gather());
    QCOMPARE(templateCalls,
             (QStringList{QStringLiteral("templates.insertObjectInTemplatesAtIndex(%1,0)").arg(fresh->uniqueIdentifier()),
                          QStringLiteral("templates.replaceObjectInTemplatesAtIndex(0,%1)").arg(blue->uniqueIdentifier()),
                          QStringLiteral("templates.setTemplates(%1)").arg(blue->uniqueIdentifier())}));
    // Insert, replace and delete leave one template. Service and client share this process, so the
    // list looked at here is the one the service changed.
    QCOMPARE(templateNames(JUVTemplateList::sharedTemplateList().templates()), QStringList{QStringLiteral("Navy")});
    QCOMPARE(Session::onDisk(), QStringList{QStringLiteral("Navy")});
}

QTEST_GUILESS_MAIN(TestServerTemplateRequests)
#include "tst_servertemplaterequests.moc"
