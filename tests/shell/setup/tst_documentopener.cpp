/*
 * Covers what happens to a path handed to the program, from its kind by extension to the pane,
 * alert or template library that has to deal with it. DocumentOpener::openFile() is the common
 * entry: project files and search items end at the registered client list, templates go to the
 * connected service after a question, and the rest is refused. ProjectOpeningPane, AnsweringAlerts
 * and a registered entry record which way a path went. The last two tests turn to SingleInstance,
 * where a later start passes its files over a local socket to the one already running.
 */
#include "ShellTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/plist/PropertyList.h"
#include "model/projects/Project.h"
#include "network/client/NetClientGateway.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/setup/DocumentOpener.h"
#include "shell/setup/SingleInstance.h"

#include <QLocalSocket>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace Qt::StringLiterals;
using Kind = DocumentOpener::Kind;

// Lets Kind be stored in a QVariant and so be used as a column of the data table. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(DocumentOpener::Kind)

namespace {

// A client list that notes the project files it is asked to open.
class ProjectOpeningPane : public RecordingPane
{
public:
    bool openProjectFile(const QString &path) override
    {
        // The path is noted without looking at the file, and the answer is success, so a false
        // from openFile() in these tests comes from the opener or from a missing pane.
        opened.append(path);
        return true;
    }
    QStringList opened;
};

// A copy of a default template folder under `folder`, optionally with a link inside it.
QString templateCopy(const QString &folder, const QString &name, bool withLink = false)
{
    const QString source = QStringLiteral(JUVO_SOURCE_DIR "/resources/templates/Default_Invoice_Templates/Basic.juvtemplate");
    const QString target = QDir(folder).filePath(name);
    // QFile::copy() doesn't create folders, so the target and the RichText.rtfd inside it are made
    // first in one call.
    QDir().mkpath(target + u"/RichText.rtfd"_s);
    // A failed copy gives an empty path, which callers check before going on; otherwise a
    // half-made template could pass for a refused one.
    for (const QString &file : {u"Attributes"_s, u"RichText.rtfd/TXT.rtf"_s}) {
        if (!QFile::copy(source + u'/' + file, target + u'/' + file))
            return {};
    }
    // The link leads out of the template folder. Its mere presence is what holdsLink() has to
    // find, one level down and not only at the top.
    if (withLink)
        QFile::link(u"/etc/passwd"_s, target + u"/RichText.rtfd/passwd"_s);
    return target;
}

} // namespace

// The documents handed to the program: dispatch by extension, search items naming their
// project only inside "Projects", template folders refused with a link and added only once
// the user agrees; and one running program an edition.
class TestDocumentOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { resetProgramState(); }
    void kinds_data();
    void kinds();
    void searchItems_data();
    void searchItems();
    void projectFilesReachTheClientList();
    void refusedFilesSayWhy_data();
    void refusedFilesSayWhy();
    void templateLinks_data();
    void templateLinks();
    void templatesAddedOnlyOnceAgreed_data();
    void templatesAddedOnlyOnceAgreed();
    void aSecondInstanceHandsOver();
    void requestsOfTheWrongShapeAreDropped();
};

void TestDocumentOpener::kinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Kind>("kind");

    // The kind is decided by the name alone, so the paths in this table are just examples and no
    // files are made for them.
    QTest::newRow("project file") << u"/a/Project.juvo"_s << Kind::ProjectFile;
    QTest::newRow("search item") << u"/a/b.juvomditem"_s << Kind::SearchItem;
    QTest::newRow("template folder") << u"/a/Mine.juvtemplate"_s << Kind::Template;
    // A folder path may arrive with a slash at its end, where the last part of the name is empty.
    // The slash must not turn the template into Kind::Other.
    QTest::newRow("template folder with a slash") << u"/a/Mine.juvtemplate/"_s << Kind::Template;
    QTest::newRow("backup") << u"/a/Mine.juvobackup"_s << Kind::Other;
    QTest::newRow("case counts") << u"/a/Project.JUVO"_s << Kind::Other;
    QTest::newRow("no extension") << u"/a/juvo"_s << Kind::Other;
}

void TestDocumentOpener::kinds()
{
    QFETCH(QString, path);
    QFETCH(Kind, kind);
    QCOMPARE(DocumentOpener::kindOf(path), kind);
}

void TestDocumentOpener::searchItems_data()
{
    // A QVariant column, so that a row can also write a property list whose root is no dictionary,
    // or a value of the wrong type.
    QTest::addColumn<QVariant>("content");
    QTest::addColumn<QString>("project");

    const QString identifier = u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"_s;
    QTest::newRow("a stored identifier") << QVariant(QVariantMap{{u"projectId"_s, identifier}}) << identifier + u".juvo"_s;
    // Joined to the projects folder as it stands, this value would lead two levels up and out of
    // it. Only the form of an identifier, as in the first row, is accepted.
    QTest::newRow("a path out of the folder") << QVariant(QVariantMap{{u"projectId"_s, u"../../.ssh/id_rsa"_s}}) << QString();
    QTest::newRow("a bare name that is no identifier") << QVariant(QVariantMap{{u"projectId"_s, u"Clients"_s}}) << QString();
    QTest::newRow("no identifier") << QVariant(QVariantMap{{u"projectName"_s, u"Lost"_s}}) << QString();
    // The number 7 is not to be converted to the text "7" and looked up.
    QTest::newRow("an identifier of the wrong type") << QVariant(QVariantMap{{u"projectId"_s, 7}}) << QString();
    QTest::newRow("no dictionary") << QVariant(QVariantList{identifier}) << QString();
}

void TestDocumentOpener::searchItems()
{
    QFETCH(QVariant, content);
    QFETCH(QString, project);
    ClientFixture data;
    // The item lies elsewhere; the project is the data folder's.
    QTemporaryDir elsewhere;
    const QString item = elsewhere.filePath(u"Found.juvomditem"_s);
    QVERIFY(PropertyList::writeFile(item, content, PropertyList::Format::Xml));
    const std::optional<QString> found = DocumentOpener::projectFileForSearchItem(item);
    // An empty `project` in the table stands for no result, and value_or() turns a missing one
    // into the same empty string, so one comparison serves both outcomes.
    QCOMPARE(found.value_or(QString()), project.isEmpty() ? QString() : QDir(Project::projectSavePath()).filePath(project));

    ProjectOpeningPane clients;
    ScopedPane registered(PaneRegistry::Role::ClientList, clients);
    QCOMPARE(DocumentOpener::openFile(item), !project.isEmpty());
    // Reading *found is allowed here: for a row with a project the earlier comparison has already
    // failed and left the test unless `found` holds the path.
    QCOMPARE(clients.opened, project.isEmpty() ? QStringList() : QStringList{*found});
}

void TestDocumentOpener::projectFilesReachTheClientList()
{
    QTemporaryDir folder;
    const QString project = folder.filePath(u"Project.juvo"_s);
    QFile file(project);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Without a client list nothing opens it.
    QVERIFY(!DocumentOpener::openFile(project));
    ProjectOpeningPane clients;
    ScopedPane registered(PaneRegistry::Role::ClientList, clients);
    QVERIFY(DocumentOpener::openFile(project));
    // The client list is registered by now and would say yes, so these two refusals are made
    // before it is asked. The comparison below confirms it by finding only the first path.
    QVERIFY(!DocumentOpener::openFile(folder.filePath(u"Missing.juvo"_s)));
    QVERIFY(!DocumentOpener::openFile(folder.filePath(u"Mine.juvobackup"_s)));
    QCOMPARE(clients.opened, QStringList{project});
}

void TestDocumentOpener::refusedFilesSayWhy_data()
{
    QTest::addColumn<QString>("name");
    // Only the beginning of the alert's text; the check uses startsWith(), so more may follow.
    QTest::addColumn<QString>("why");

    QTest::newRow("a project file gone") << u"Missing.juvo"_s << u"\"Missing.juvo\" could not be opened. There is no such file"_s;
    QTest::newRow("a folder named as a project") << u"Folder.juvo"_s << u"\"Folder.juvo\" could not be opened. It is a folder"_s;
    QTest::newRow("a search item gone") << u"Gone.juvomditem"_s << u"\"Gone.juvomditem\" could not be opened. There is no such file"_s;
    QTest::newRow("a search item naming nothing") << u"Empty.juvomditem"_s << u"\"Empty.juvomditem\" could not be opened. It names no project"_s;
    QTest::newRow("a backup") << u"Mine.juvobackup"_s << u"\"Mine.juvobackup\" could not be opened. Juvo opens project files"_s;
    QTest::newRow("a picture") << u"photo.png"_s << u"\"photo.png\" could not be opened. Juvo opens project files"_s;
}

// A file handed to the program that it cannot open is refused with an alert saying why,
// and no pane is asked to open it.
void TestDocumentOpener::refusedFilesSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QString, why);
    QTemporaryDir folder;
    // The same set of files is laid out for every row, and the row picks one by name. Missing.juvo
    // and Gone.juvomditem are left out on purpose, so that they fail for being absent.
    QDir(folder.path()).mkdir(u"Folder.juvo"_s);
    // A readable dictionary without a projectId, so the refusal is about its content and not about
    // a file that can't be read.
    QVERIFY(PropertyList::writeFile(folder.filePath(u"Empty.juvomditem"_s), QVariantMap{{u"projectName"_s, u"Lost"_s}}, PropertyList::Format::Xml));
    for (const QString &plain : {u"Mine.juvobackup"_s, u"photo.png"_s}) {
        QFile file(folder.filePath(plain));
        // Opening for writing creates the file empty, which is enough because these two are
        // refused for their kind.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // With a client list present the refusal can't be blamed on a missing pane, and an empty
    // `opened` shows that it wasn't asked.
    ProjectOpeningPane clients;
    ScopedPane registered(PaneRegistry::Role::ClientList, clients);
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> hook(alerts);
    QVERIFY(!DocumentOpener::openFile(folder.filePath(name)));
    QCOMPARE(alerts.titles, QStringList{u"File Not Opened"_s});
    // The title check above has already left the test if no alert came, so first() has something
    // to return. On a mismatch the actual text is printed.
    QVERIFY2(alerts.texts.first().startsWith(why), qPrintable(alerts.texts.first()));
    QCOMPARE(clients.opened, QStringList());
}

void TestDocumentOpener::templateLinks_data()
{
    QTest::addColumn<bool>("linkInside");
    QTest::addColumn<bool>("folderIsLink");
    QTest::addColumn<bool>("holdsLink");

    QTest::newRow("plain") << false << false << false;
    QTest::newRow("a link inside") << true << false << true;
    QTest::newRow("the folder a link") << false << true << true;
}

void TestDocumentOpener::templateLinks()
{
    QFETCH(bool, linkInside);
    QFETCH(bool, folderIsLink);
    QFETCH(bool, holdsLink);
    QTemporaryDir folder;
    QString path = templateCopy(folder.path(), u"Mine.juvtemplate"_s, linkInside);
    QVERIFY(!path.isEmpty());
    if (folderIsLink) {
        const QString link = folder.filePath(u"Linked.juvtemplate"_s);
        // The content is a plain copy here and only the folder's own entry is a link, so looking
        // through the files inside would find nothing.
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    QCOMPARE(DocumentOpener::holdsLink(path), holdsLink);
    // With a slash at the end the system resolves a link to the folder behind it, so a check of
    // the path as given would see an ordinary folder. The answer has to be the same in both forms.
    QCOMPARE(DocumentOpener::holdsLink(path + u'/'), holdsLink);
    if (holdsLink) {
        // Refused before anything is asked.
        AnsweringAlerts alerts;
        // The user would agree if asked, so the refusal can't come from a declined question. The
        // single title below shows that no question was put.
        alerts.answer = 1;
        ScopedHook<UserInterfaceServices> recording(alerts);
        QVERIFY(!DocumentOpener::openFile(path));
        QCOMPARE(alerts.titles, QStringList{u"Template Not Added"_s});
    }
}

void TestDocumentOpener::templatesAddedOnlyOnceAgreed_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("added");

    QTest::newRow("agreed") << true << 1 << QStringList{u"Add Template?"_s} << true;
    QTest::newRow("declined") << true << 0 << QStringList{u"Add Template?"_s} << false;
    // The answer is 1 here too, yet without a connection the refusal comes first and the question
    // is not asked.
    QTest::newRow("not connected") << false << 1 << QStringList{u"Template Not Added"_s} << false;
}

void TestDocumentOpener::templatesAddedOnlyOnceAgreed()
{
    QFETCH(bool, connected);
    QFETCH(int, answer);
    QFETCH(QStringList, titles);
    QFETCH(bool, added);
    ClientFixture data;
    QTemporaryDir folder;
    const QString path = templateCopy(folder.path(), u"Mine.juvtemplate"_s);
    QVERIFY(!path.isEmpty());
    AnsweringAlerts alerts;
    // The option is true for a network client. The connected rows pass false and call start(),
    // which connects the single-user edition; the other row leaves the network client unstarted.
    AppController controller(AppController::Options{!connected});
    ScopedHook<UserInterfaceServices> recording(alerts);
    if (connected) {
        controller.start();
        // start() returns before the connection stands, so the event loop has to run until it
        // does.
        QTRY_VERIFY(NetClientController::sharedInstance().isConnected());
    }
    const auto count = [] {
        const auto templates = NetClientController::sharedInstance().gateway().templates();
        // -1 marks a request without an answer, apart from 0 for an empty list.
        return templates ? templates->size() : -1;
    };
    // The number of templates beforehand is not assumed, only the difference is checked. Without a
    // connection the gateway isn't asked at all.
    const qsizetype before = connected ? count() : 0;
    // The template library's window, once it registers, comes forward with the template.
    QAction *templatesItem = controller.menus()->toolbarAction(u"templatesToolbarItemIdentifier"_s);
    // The toolbar item depends on an entry being registered for the window, so it is invalid now
    // and valid right after registerEntry().
    QVERIFY(!controller.menus()->validateToolbarItem(templatesItem));
    int shown = 0;
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::ShowTemplates, [&shown] { ++shown; });
    QVERIFY(controller.menus()->validateToolbarItem(templatesItem));
    alerts.answer = answer;
    QCOMPARE(DocumentOpener::openFile(path), added);
    QCOMPARE(alerts.titles, titles);
    QCOMPARE(shown, added ? 1 : 0);
    // Asks the service again instead of relying on the result of openFile(): an agreed template
    // raises the number by one, a declined one leaves it as it was.
    if (connected)
        QCOMPARE(count(), before + (added ? 1 : 0));
}

void TestDocumentOpener::aSecondInstanceHandsOver()
{
    SingleInstance first(u"test"_s);
    QCOMPARE(first.start({}), SingleInstance::Role::First);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    QSignalSpy opened(&first, &SingleInstance::filesOpened);
    // Names with a line break or a percent sign come through whole.
    const QStringList files = {u"/a/Project.juvo"_s, u"/a/odd\nname 100%.juvomditem"_s};
    std::optional<SingleInstance::Role> role;
    // The later start blocks while it waits for the answer; the first serves on this thread.
    std::thread later([&role, &files] {
        SingleInstance second(u"test"_s);
        role = second.start(files);
    });
    // The wait runs this thread's event loop, in which the first instance answers. Calling join()
    // straight away would block that loop, and the later start would wait for an answer that can't
    // come.
    QTRY_VERIFY_WITH_TIMEOUT(role.has_value(), 20'000);
    later.join();
    QCOMPARE(*role, SingleInstance::Role::HandedOver);
    // A hand-over with files gives both signals, once each: one to come forward and one with the
    // complete list.
    QCOMPARE(reopened.size(), 1);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toStringList(), files);
    // Another edition runs on its own.
    SingleInstance other(u"other"_s);
    // The first instance is still running at this point, so it is the different edition name that
    // lets this one start as first too.
    QCOMPARE(other.start({}), SingleInstance::Role::First);
}

void TestDocumentOpener::requestsOfTheWrongShapeAreDropped()
{
    SingleInstance first(u"test"_s);
    QCOMPARE(first.start({}), SingleInstance::Role::First);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // Three ways to be wrong: a foreign protocol, nothing but line breaks, and 2 << 20 = 2,097,152
    // bytes without a single line break, where waiting for the end of a line would only pile up
    // data.
    for (const QByteArray &request : {QByteArray("GET / HTTP/1.0\n\n"), QByteArray("\n\n"), QByteArray(2 << 20, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(u"test"_s));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        socket.flush();
        // The server lives on this thread, so it reads the request only while this wait runs the
        // event loop. The socket becoming unconnected shows that the instance hung up by itself;
        // the test doesn't close it.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 20'000);
    }
    QCOMPARE(reopened.size(), 0);
}

QTEST_MAIN(TestDocumentOpener)
#include "tst_documentopener.moc"
