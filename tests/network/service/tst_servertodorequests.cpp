/*
 * Sends the to-do and associated-file requests to a running service that holds two small projects,
 * and then compares what the request left behind: the objects in memory, the project file on disk
 * and the pushes recorded at the client. Each test run builds its own Session, whose constructor
 * fills and saves the projects before it starts the service. The served objects are the very ones
 * the test holds, so their state can be read directly after a request. Objects travel as archived
 * bytes: copyOf makes them, and pushed decodes them with the shared identifier tables closed.
 */
#include "NetTestSupport.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectToDoKeys.h"
#include "transfer/ValueCopies.h"
#include "transfer/projects/ProjectToDoSpec.h"

#include <QtTest>

#include <functional>

namespace {

namespace K = ProjectToDoKeys;

// A fresh identifier is set each time, so two to-dos with the same name still differ in what the
// requests go by.
ProjectToDoPtr makeToDo(const QString &name)
{
    auto toDo = std::make_shared<ProjectToDo>();
    toDo->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    toDo->setName(name);
    return toDo;
}

// Nothing is created at the path set here, and the function leaves it to its caller, or to the
// service, to enter the file in the class-wide table.
AssociatedFilePtr makeFile(const QString &name)
{
    auto file = std::make_shared<AssociatedFile>();
    file->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    file->setFileName(name);
    file->setPath(QStringLiteral("/home/ann/") + name);
    return file;
}

// The project "Site" with the to-dos "Call" and "Mail" and the files "plan.txt" and
// "site.pdf"; the project "Other" with the to-do "Far" and the file "far.txt". All of it
// is on disk and served to the registered client "me".
struct Session : ServiceClient
{
    // The order matters: classes are registered before anything is archived, the projects are
    // filled before they are written, and the service starts last, so that the first request meets
    // the same complete state in memory and on disk.
    Session()
    {
        ProjectToDo::registerArchiveClass();
        // The spec class is needed next to the to-do class because some rows of insertingAToDo
        // send a spec instead of a to-do.
        ProjectToDoSpec::registerArchiveClass();
        AssociatedFile::registerArchiveClass();
        ClientList::sharedInstance().loadClients();
        site = ClientFixture::storedProject(QStringLiteral("Site"));
        other = ClientFixture::storedProject(QStringLiteral("Other"));
        call = makeToDo(QStringLiteral("Call"));
        mail = makeToDo(QStringLiteral("Mail"));
        far = makeToDo(QStringLiteral("Far"));
        site->insertInToDos(call, 0);
        site->insertInToDos(mail, 1);
        other->insertInToDos(far, 0);
        plan = makeFile(QStringLiteral("plan.txt"));
        pdf = makeFile(QStringLiteral("site.pdf"));
        farFile = makeFile(QStringLiteral("far.txt"));
        // Associated files are entered in the class-wide table by hand, and the destructor takes
        // the same three out again, so that one row does not leave its files behind for the next.
        for (const AssociatedFilePtr &file : {plan, pdf, farFile})
            AssociatedFile::addAssociatedFile(file);
        site->insertInAssociatedFiles(plan, 0);
        site->insertInAssociatedFiles(pdf, 1);
        other->insertInAssociatedFiles(farFile, 0);
        site->writeProjectToDisk();
        other->writeProjectToDisk();
        start(false);
    }

    // The service is stopped before the files leave the table, so it is not serving them while
    // they go. A file that a test inserts by itself is not in this list, which is why fileCabinet
    // removes its own.
    ~Session()
    {
        stop();
        for (const AssociatedFilePtr &file : {plan, pdf, farFile})
            AssociatedFile::removeAssociatedFile(file);
    }

    // Every file of the data folder and of the search items, with its content and time.
    QMap<QString, QByteArray> files() const { return fileStamps({data.root(), JUVMDItem::rootSavePath()}); }

    // The project as its file holds it now, read without touching the served tables.
    static QVariantMap stored(const ProjectPtr &project)
    {
        // The file name is the project's identifier, a dot and the extension; insertingAToDo
        // builds the same path to single out the project file.
        QFile file(QDir(Project::projectSavePath()).filePath(project->uniqueIdentifier() + QLatin1Char('.') + Project::FileExtension));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Content that cannot be parsed gives an empty map, just as a file that cannot be opened
        // does. The comparison with the expected names then fails in the test that asked.
        return PropertyList::fromData(file.readAll()).value_or(QVariant()).toMap();
    }

    // Goes through the entries under list in the order of the file. An entry without the key adds
    // an empty string instead of being skipped, so the result stays as long as the stored list.
    static QStringList storedNames(const ProjectPtr &project, const QString &list, const QString &key)
    {
        QStringList names;
        for (const QVariant &entry : stored(project).value(list).toList())
            names.append(entry.toMap().value(key).toString());
        return names;
    }

    QString siteId() const { return site->uniqueIdentifier(); }

    // Members are destroyed in reverse order, so the fixture with the data folder outlives the
    // projects, to-dos and files declared after it.
    ClientFixture data;
    ProjectPtr site, other;
    ProjectToDoPtr call, mail, far;
    AssociatedFilePtr plan, pdf, farFile;
};

using Request = std::function<bool(Session &)>;

// The names of to-dos or files in their order.
template<typename T>
QStringList namesOf(const QList<std::shared_ptr<T>> &objects, QString (T::*name)() const)
{
    QStringList names;
    for (const std::shared_ptr<T> &object : objects)
        names.append((*object.*name)());
    return names;
}

// The type of the objects is deduced from the list, and the getter is called through its member
// pointer. Comparing names rather than objects makes a wrong order readable in the failure
// message.
QStringList toDoNames(const QList<ProjectToDoPtr> &toDos)
{
    return namesOf(toDos, &ProjectToDo::name);
}

QStringList fileNames(const QList<AssociatedFilePtr> &files)
{
    return namesOf(files, &AssociatedFile::fileName);
}

// A pushed to-do or file, read with the tables closed.
template<typename T>
std::shared_ptr<T> pushed(const QCborValue &data)
{
    // The guard has to be a named object: it then keeps the tables closed until the function
    // returns, which covers the decoding in the next statement.
    const DataManager::ClosedToAdditions closed;
    // The cast gives null if nothing was decoded or the object is of another class, so a caller
    // has to be sure of the type or check the result before using it.
    return std::dynamic_pointer_cast<T>(KeyedUnarchiver::unarchivedObject(data.toByteArray(), {T::ArchiveClassName}));
}

// Gives the archived bytes of the to-do itself, under its own class, and not a spec;
// insertingAToDo uses projectToDoSpec when it wants one.
QByteArray copyOf(const ProjectToDoPtr &toDo)
{
    return KeyedArchiver::archivedData(*toDo);
}

} // namespace

// Lets a Request be stored in a QVariant, as Qt Test does with the values of a row. The macro must
// stand at global scope, outside the unnamed namespace, and before the type is used for a column.
Q_DECLARE_METATYPE(Request)

// The to-do and file cabinet requests: refusals, inserts at the position taken, removals by
// identifier, single-key edits and reads.
class TestServerToDoRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot with the suffix _data first and then runs the slot of the same name
    // once for each row it added. Slots without such a partner run once.
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void insertingAToDo_data();
    void insertingAToDo();
    void removingTakesTheStoredPosition();
    void changingAToDo();
    void sortingIsNotWritten();
    void fileCabinet();
    void reads();
};

// Each row holds a function that makes one request and says whether the answer was as expected.
// The session does not exist yet while the rows are built, so it comes in as an argument;
// everything else is captured by value because the locals of this function are gone when a row
// runs.
void TestServerToDoRequests::refusalsChangeNothing_data()
{
    QTest::addColumn<Request>("request");
    const QString me = QStringLiteral("me");
    const QString nobody = QStringLiteral("no-such-project");
    // The answer to an edit is not looked at here. The helper returns true, and the row rests on
    // the comparisons in refusalsChangeNothing, which show that nothing was pushed, altered or
    // written.
    const auto edit = [=](Session &s, const ProjectToDoPtr &toDo, const QVariant &value, const QString &key) {
        s.server.toDoWithId(toDo->uniqueIdentifier(), value, key, s.siteId(), me);
        return true;
    };
    const auto editFile = [=](Session &s, const AssociatedFilePtr &file, const QVariant &value, const QString &key) {
        s.server.associatedFileWithId(file->uniqueIdentifier(), value, key, s.siteId(), me);
        return true;
    };

    // The to-do itself is in order and -1 is an index that appends in a known project, so the
    // project identifier alone is the reason for the refusal.
    QTest::newRow("insert into unknown project") << Request(
        [=](Session &s) { return refused(s.server.insertToDo(copyOf(makeToDo(QStringLiteral("New"))), -1, nobody, me)); });
    QTest::newRow("insert junk") << Request([=](Session &s) { return refused(s.server.insertToDo(QByteArray("junk"), -1, s.siteId(), me)); });
    // "Far" is already stored in "Other", so its identifier is taken. The insert into "Site" must
    // neither move it nor put a second object in its place.
    QTest::newRow("insert a copy of a stored to-do") << Request([=](Session &s) { return refused(s.server.insertToDo(copyOf(s.far), 0, s.siteId(), me)); });
    // makeToDo has set an identifier, so it is cleared again here. A to-do without one could not
    // be addressed by the later requests, which go by identifier.
    QTest::newRow("insert a to-do without identifier") << Request([=](Session &s) {
        ProjectToDoPtr toDo = makeToDo(QStringLiteral("New"));
        toDo->setUniqueIdentifier(QString());
        return refused(s.server.insertToDo(copyOf(toDo), 0, s.siteId(), me));
    });
    // The to-do does exist, but in "Other", while the request names "Site". A known identifier is
    // not enough; the to-do has to belong to the named project.
    QTest::newRow("remove another project's to-do") << Request([=](Session &s) { return refused(s.server.removeToDo(copyOf(s.far), 0, s.siteId(), me)); });
    QTest::newRow("remove an unknown to-do") << Request(
        [=](Session &s) { return refused(s.server.removeToDo(copyOf(makeToDo(QStringLiteral("Gone"))), 0, s.siteId(), me)); });
    QTest::newRow("edit another project's to-do") << Request([=](Session &s) { return edit(s, s.far, QStringLiteral("x"), K::Name); });
    QTest::newRow("identifier is the service's") << Request([=](Session &s) { return edit(s, s.call, QStringLiteral("x"), K::UniqueIdentifier); });
    // The value is the identifier of a real project, so it is the key that is refused and not the
    // value.
    QTest::newRow("owner is the service's") << Request([=](Session &s) { return edit(s, s.call, s.other->uniqueIdentifier(), K::ProjectIdentifier); });
    QTest::newRow("text for a due date") << Request([=](Session &s) { return edit(s, s.call, QStringLiteral("soon"), K::DueDate); });
    QTest::newRow("number for a name") << Request([=](Session &s) { return edit(s, s.call, 5, K::Name); });
    // An integer is the right type for this key, and changingAToDo shows that 5 is taken; 12 fails
    // on its range alone.
    QTest::newRow("priority out of range") << Request([=](Session &s) { return edit(s, s.call, 12, K::Priority); });
    // QVariant would convert 3 to true, so this row fails if the service relies on that conversion
    // instead of checking the value.
    QTest::newRow("completed is a flag") << Request([=](Session &s) { return edit(s, s.call, 3, K::Completed); });
    // The file is in the class-wide table already, although it belongs to the other project, so
    // its identifier cannot be inserted a second time.
    QTest::newRow("insert a stored file again") << Request(
        [=](Session &s) { return refused(s.server.insertAssociatedFile(KeyedArchiver::archivedData(*s.farFile), 0, s.siteId(), me)); });
    // The bytes are a sound archive, so the refusal has to come from the class of the object in it
    // and not from damaged data.
    QTest::newRow("insert a to-do as a file") << Request(
        [=](Session &s) { return refused(s.server.insertAssociatedFile(copyOf(makeToDo(QStringLiteral("New"))), 0, s.siteId(), me)); });
    QTest::newRow("remove another project's file") << Request(
        [=](Session &s) { return refused(s.server.removeAssociatedFile(KeyedArchiver::archivedData(*s.farFile), 0, s.siteId(), me)); });
    QTest::newRow("edit another project's file") << Request(
        [=](Session &s) { return editFile(s, s.farFile, QStringLiteral("x"), QStringLiteral("fileName")); });
    QTest::newRow("file identifier is the service's") << Request(
        [=](Session &s) { return editFile(s, s.plan, QStringLiteral("x"), QStringLiteral("uniqueIdentifier")); });
    QTest::newRow("file action that does not exist") << Request([=](Session &s) { return editFile(s, s.plan, 3, QStringLiteral("action")); });
    // What the store could not write is refused before it is answered.
    const QDateTime beyond(QDate(5'000'000, 1, 1), QTime(0, 0), Qt::UTC);
    // An invalid QDateTime stands for the missing date. The to-do is complete otherwise, with the
    // identifier from makeToDo, so the date is the one thing that can fail.
    QTest::newRow("insert a to-do without a modification date") << Request([=](Session &s) {
        ProjectToDoPtr toDo = makeToDo(QStringLiteral("New"));
        toDo->setLastModifiedDate(QDateTime());
        return refused(s.server.insertToDo(KeyedArchiver::archivedData(*toDo), 0, s.siteId(), me));
    });
    // The year 5,000,000 is still a valid date to Qt, so a mere validity check would let it pass;
    // the range of the store has to be checked as well.
    QTest::newRow("due date beyond the store") << Request([=](Session &s) { return edit(s, s.call, beyond, K::DueDate); });
    QTest::newRow("file date beyond the store") << Request([=](Session &s) { return editFile(s, s.plan, beyond, QStringLiteral("modificationDate")); });
    // A QString carries its length and can hold a NUL in the middle, so this name is three
    // characters long and does not end after the "a".
    QTest::newRow("file name holding NUL") << Request(
        [=](Session &s) { return editFile(s, s.plan, QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("fileName")); });
}

void TestServerToDoRequests::refusalsChangeNothing()
{
    QFETCH(Request, request);
    Session session;
    // Checked before anything else, because requests from a client that is not registered could
    // leave everything unchanged for the wrong reason.
    QVERIFY(session.registered);
    // The snapshots are taken once the session is complete and before the request, so the writes
    // of the setup do not count as changes.
    const QMap<QString, QByteArray> files = session.files();
    const QVariantMap site = session.site->dictionary();
    const QVariantMap other = session.other->dictionary();

    QVERIFY(request(session));
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.site->dictionary(), site);
    QCOMPARE(session.other->dictionary(), other);
    // "Far" and its file are what the rows about another project aim at. The lookup has to give
    // the same object and not an equal one that took over the identifier, which the dictionaries
    // above would not show.
    QCOMPARE(ProjectToDo::projectToDoWithId(session.far->uniqueIdentifier()), session.far.get());
    QCOMPARE(AssociatedFile::associatedFileForId(session.farFile->uniqueIdentifier()), session.farFile);
    // The stamps hold the time as well as the content, so writing a file again with the same
    // content fails here too.
    QCOMPARE(session.files(), files);
}

void TestServerToDoRequests::insertingAToDo_data()
{
    // The index is what the client sends, and the position is what the push has to report. "Site"
    // starts with two to-dos, so a new one can land at 0, 1 or 2; both -1 and 9 become 2.
    QTest::addColumn<bool>("asCopy");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QStringList>("order");

    const QStringList first{QStringLiteral("New"), QStringLiteral("Call"), QStringLiteral("Mail")};
    const QStringList middle{QStringLiteral("Call"), QStringLiteral("New"), QStringLiteral("Mail")};
    const QStringList last{QStringLiteral("Call"), QStringLiteral("Mail"), QStringLiteral("New")};
    QTest::newRow("to-do at the front") << false << qint64(0) << qint64(0) << first;
    QTest::newRow("copy in the middle") << true << qint64(1) << qint64(1) << middle;
    QTest::newRow("no index appends") << false << qint64(-1) << qint64(2) << last;
    QTest::newRow("index past the end appends") << true << qint64(9) << qint64(2) << last;
    // This is the largest signed 32-bit number, so adding one to it in 32 bits would overflow. It
    // has to end at 2 like any other index past the end.
    QTest::newRow("the not-found mark appends") << false << qint64(2147483647) << qint64(2) << last;
}

void TestServerToDoRequests::insertingAToDo()
{
    QFETCH(bool, asCopy);
    QFETCH(qint64, index);
    QFETCH(qint64, position);
    QFETCH(QStringList, order);
    Session session;
    const QMap<QString, QByteArray> before = session.files();

    ProjectToDoPtr toDo = makeToDo(QStringLiteral("New"));
    // The to-do arrives with "Other" as its owner. The service has to replace that with the
    // project named in the request, which is checked below on both the pushed and the stored
    // to-do.
    toDo->setProjectIdentifier(session.other->uniqueIdentifier());
    // The service takes either class but keeps a ProjectToDo. Reading the push as ProjectToDo
    // further down is what shows that a spec was not simply passed on.
    const QByteArray data = asCopy ? KeyedArchiver::archivedData(*projectToDoSpec(*toDo)) : copyOf(toDo);
    session.server.insertToDo(data, index, session.siteId(), QStringLiteral("me"));

    QCOMPARE(toDoNames(session.site->toDos()), order);
    QCOMPARE(Session::storedNames(session.site, QStringLiteral("toDos"), K::Name), order);
    // The requester gets the stored to-do (never the copy) and the position it took.
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("insertToDo:atIndex:")});
    // A record is sure to exist here, because the comparison above ends the test if there was no
    // push.
    const auto &arguments = session.pushes->records.first().arguments;
    QCOMPARE(arguments.at(1).toInteger(), position);
    const ProjectToDoPtr sent = pushed<ProjectToDo>(arguments.at(0));
    QVERIFY(sent);
    QCOMPARE(sent->name(), QStringLiteral("New"));
    QCOMPARE(sent->projectIdentifier(), session.siteId());
    // The identifier made by the client is kept, so the to-do can be looked up under it.
    const ProjectToDo *stored = ProjectToDo::projectToDoWithId(toDo->uniqueIdentifier());
    QVERIFY(stored);
    QCOMPARE(stored->projectIdentifier(), session.siteId());

    // Only the project file changed: the search items are left alone.
    QMap<QString, QByteArray> after = session.files();
    // The path must match a key of the snapshots exactly. If it did not, both lookups below would
    // give empty arrays, and the check that they differ would fail.
    const QString projectFile = QDir(Project::projectSavePath()).filePath(session.siteId() + QLatin1Char('.') + Project::FileExtension);
    // Reads the new stamp and drops the entry in one step. With the same key removed from the
    // earlier snapshot, what remains on both sides is the files that must not change.
    QVERIFY(after.take(projectFile) != before.value(projectFile));
    QMap<QString, QByteArray> others = before;
    others.remove(projectFile);
    QCOMPARE(after, others);
}

void TestServerToDoRequests::removingTakesTheStoredPosition()
{
    Session session;
    // The index sent names "Call"; the to-do sent is "Mail", and "Mail" goes.
    session.server.removeToDo(copyOf(session.mail), 0, session.siteId(), QStringLiteral("me"));

    QCOMPARE(toDoNames(session.site->toDos()), QStringList{QStringLiteral("Call")});
    QCOMPARE(Session::storedNames(session.site, QStringLiteral("toDos"), K::Name), QStringList{QStringLiteral("Call")});
    // The session still holds "Mail", so the object is alive; the empty lookup shows that the
    // service took it out of the table.
    QVERIFY(!ProjectToDo::projectToDoWithId(session.mail->uniqueIdentifier()));
    QCOMPARE(session.pushes->operations(), QStringList{QStringLiteral("removeToDo:atIndex:")});
    // "Mail" stood at 1 behind "Call". A client that follows the push by index would drop the
    // wrong to-do if the 0 it sent came back.
    QCOMPARE(session.pushes->records.first().arguments.at(1).toInteger(), 1);
    QCOMPARE(pushed<ProjectToDo>(session.pushes->records.first().arguments.at(0))->uniqueIdentifier(), session.mail->uniqueIdentifier());
}

void TestServerToDoRequests::changingAToDo()
{
    Session session;
    const QDateTime due(QDate(2009, 4, 1), QTime(9, 0));
    session.server.toDoWithId(session.call->uniqueIdentifier(), due, K::DueDate, session.siteId(), QStringLiteral("me"));
    session.server.toDoWithId(session.call->uniqueIdentifier(), 5, K::Priority, session.siteId(), QStringLiteral("me"));
    session.server.toDoWithId(session.call->uniqueIdentifier(), QStringLiteral("Call back"), K::Name, session.siteId(), QStringLiteral("me"));

    QCOMPARE(session.call->dueDate(), due);
    // The 5 sent above is the value of MediumPriority.
    QCOMPARE(session.call->priority(), int(ProjectToDo::MediumPriority));
    // The name was the last of the three edits, so finding it in the file shows that later edits
    // are written as well as the first.
    QCOMPARE(Session::storedNames(session.site, QStringLiteral("toDos"), K::Name), (QStringList{QStringLiteral("Call back"), QStringLiteral("Mail")}));
    // One push for each edit, and each carries the whole to-do rather than the changed key.
    QCOMPARE(session.pushes->operations(), QStringList(3, QStringLiteral("replaceToDoWithId:withToDo:")));
    const auto &last = session.pushes->records.last().arguments;
    QCOMPARE(last.at(0).toString(), session.call->uniqueIdentifier());
    QCOMPARE(pushed<ProjectToDo>(last.at(1))->name(), QStringLiteral("Call back"));
}

void TestServerToDoRequests::sortingIsNotWritten()
{
    Session session;
    const QMap<QString, QByteArray> files = session.files();
    session.server.sortProjectToDosWithKey(QStringLiteral("nameAscending:"), session.siteId(), QStringLiteral("me"));

    // The expected order differs from the starting one, "Call" before "Mail"; otherwise a request
    // that did nothing would pass. The new order lives in memory only, and the client gets no push
    // about it.
    QCOMPARE(toDoNames(session.site->toDos()), (QStringList{QStringLiteral("Mail"), QStringLiteral("Call")}));
    QCOMPARE(session.pushes->operations(), QStringList());
    QCOMPARE(session.files(), files);
}

// The steps build on one another: the positions expected for the removal depend on the insert
// before it. Pushes pile up in the record list, so each step looks at the last one.
void TestServerToDoRequests::fileCabinet()
{
    Session session;
    const QString me = QStringLiteral("me");
    const QString list = QStringLiteral("associatedFiles");
    const QString name = QStringLiteral("fileName");

    // An index past the end is clamped to the end, and the push says where it went.
    const AssociatedFilePtr notes = makeFile(QStringLiteral("notes.md"));
    session.server.insertAssociatedFile(KeyedArchiver::archivedData(*notes), 7, session.siteId(), me);
    const QStringList three{QStringLiteral("plan.txt"), QStringLiteral("site.pdf"), QStringLiteral("notes.md")};
    QCOMPARE(fileNames(session.site->associatedFiles()), three);
    QCOMPARE(Session::storedNames(session.site, list, name), three);
    // The test did not enter the new file in the table, so finding it there shows that the insert
    // did.
    QVERIFY(AssociatedFile::associatedFileForId(notes->uniqueIdentifier()));
    QCOMPARE(session.pushes->records.last().operation, QStringLiteral("insertAssociatedFile:atIndex:inProjectWithId:"));
    // Two files were there before, so the 7 sent becomes 2.
    QCOMPARE(session.pushes->records.last().arguments.at(1).toInteger(), 2);
    QCOMPARE(session.pushes->records.last().arguments.at(2).toString(), session.siteId());

    // A single key, with the stored file pushed back.
    session.server.associatedFileWithId(session.pdf->uniqueIdentifier(), QStringLiteral("Review"), QStringLiteral("nameOfJobEvent"), session.siteId(), me);
    QCOMPARE(session.pdf->nameOfJobEvent(), QStringLiteral("Review"));
    QCOMPARE(session.pushes->records.last().operation, QStringLiteral("replaceAssociatedFileWithId:withFile:"));
    QCOMPARE(pushed<AssociatedFile>(session.pushes->records.last().arguments.at(1))->nameOfJobEvent(), QStringLiteral("Review"));

    // Removal by identifier: the index 0 that names "plan.txt" is not used.
    session.server.removeAssociatedFile(KeyedArchiver::archivedData(*session.pdf), 0, session.siteId(), me);
    const QStringList two{QStringLiteral("plan.txt"), QStringLiteral("notes.md")};
    QCOMPARE(fileNames(session.site->associatedFiles()), two);
    QCOMPARE(Session::storedNames(session.site, list, name), two);
    QVERIFY(!AssociatedFile::associatedFileForId(session.pdf->uniqueIdentifier()));
    QCOMPARE(session.pushes->records.last().operation, QStringLiteral("removeAssociatedFile:atIndex:"));
    // "site.pdf" stood at 1, between "plan.txt" and "notes.md".
    QCOMPARE(session.pushes->records.last().arguments.at(1).toInteger(), 1);
    // The session's destructor knows only its own three files, so this one has to leave the
    // class-wide table here.
    AssociatedFile::removeAssociatedFile(notes);
}

void TestServerToDoRequests::reads()
{
    Session session;
    // These answers are archived lists, so pushed, which expects a single object, does not fit.
    // The tables are closed in the same way, and data that cannot be read gives an empty list.
    const auto unarchived = [](const QByteArray &data, const QString &className) {
        const DataManager::ClosedToAdditions closed;
        return KeyedUnarchiver::unarchivedValue(data, nullptr, {className}).value_or(QVariant()).toList();
    };
    const QVariantList toDos = unarchived(session.server.toDosForProjectWithId(session.siteId()).valueOr(QByteArray()), ProjectToDo::ArchiveClassName);
    QCOMPARE(toDos.size(), 2);
    // The index is within range because a wrong size has already ended the test in the comparison
    // above.
    QCOMPARE(std::dynamic_pointer_cast<ProjectToDo>(toDos.at(1).value<ArchivablePtr>())->name(), QStringLiteral("Mail"));
    const QVariantList files
        = unarchived(session.server.associatedFilesForProjectWithId(session.other->uniqueIdentifier()).valueOr(QByteArray()), AssociatedFile::ArchiveClassName);
    QCOMPARE(files.size(), 1);
    QCOMPARE(std::dynamic_pointer_cast<AssociatedFile>(files.at(0).value<ArchivablePtr>())->fileName(), QStringLiteral("far.txt"));
    // An unknown project has to be refused. An empty list would look like a project without
    // to-dos.
    QVERIFY(refused(session.server.toDosForProjectWithId(QStringLiteral("no-such-project"))));
    QVERIFY(refused(session.server.associatedFilesForProjectWithId(QStringLiteral("no-such-project"))));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestServerToDoRequests)
#include "tst_servertodorequests.moc"
