/*
 * Drives the file cabinet pane against the in-process service and real files on disk, checking
 * what the rows, the menus and the service hold after each action. init() builds a fresh folder,
 * service, client, project and pane before every test function and data row, and cleanup() takes
 * them down with the folder last. The helpers find rows by file path, since indexes do not outlive
 * a reload of the model. Many tests set the current project again to compare the pane's list with
 * what the service stored. Alerts and opened files go to recorders, so no test stops at a dialog
 * or starts a program.
 */
#include "../ShellTestSupport.h"

#include "controls/shared/ChildWindows.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/projects/Project.h"
#include "network/client/NetClientGateway.h"
#include "network/client/NetClientPayloads.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/cabinet/FileCabinetModel.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The client the service made, as its push names it.
class NewClients : public ClientListReceiver
{
public:
    // init() waits on this list for the identifier it needs to make projects. The cast passes over
    // null and anything that is not a client, so each entry stands for one real client.
    void insertInClientSpecs(const ArchivablePtr &client, qint64, bool) override
    {
        if (const auto spec = std::dynamic_pointer_cast<ClientSpec>(client))
            identifiers.append(spec->uniqueIdentifier());
    }
    QStringList identifiers;
};

// The job event list as far as the file cabinet asks it: its selected event, and the
// events it adds from presets.
class EventList : public RecordingPane
{
public:
    std::shared_ptr<JobEventGroupSpec> selectedJobEvent() const override { return selected; }
    // Selects the new event before answering its identifier, so a test can compare the identifier
    // that reached the tracking with the one of the selected event.
    QString addCustomJobEventWithName(const QString &name) override
    {
        added.append(name);
        auto event = std::make_shared<TimedJobEventSpec>();
        event->setJobEventName(name);
        selected = event;
        return event->uniqueIdentifier();
    }
    std::shared_ptr<JobEventGroupSpec> selected;
    QStringList added;
};

// One call to the registered document tracking, its arguments in the order they came.
struct Tracked
{
    QString title;
    QString application;
    QString jobEvent;
};

// Makes the parent folders as needed and answers the path, so that a call can stand inside add()
// or a list. An existing file is overwritten. A file that cannot be opened gives an empty path,
// which add() then turns into a failed check.
QString write(const QString &path, const QByteArray &content = "text", QFileDevice::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(content);
    file.close();
    // Set after the writing, so a mode without the write bit, as for tool.sh, does not stand in
    // the way of the content. Empty permissions leave the system's default mode.
    if (permissions)
        file.setPermissions(permissions);
    return path;
}

// Lists one level: the top rows without a parent, or the direct contents of the folder whose index
// is given. The order is that of the rows, which may differ from associatedFiles().
QStringList shownNames(const FileCabinetModel &model, const QModelIndex &parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    return names;
}

} // namespace

// The file cabinet over the real in-process service on a temporary data folder: one client
// with one project, whose files the tests add through the pane.
class TestFileCabinet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before, and cleanup() after, every test function, and once for each row
    // where a function of the same name ending in _data supplies rows.
    void init();
    void cleanup();

    void listAsTheServiceSendsIt();
    void sortOrder_data();
    void sortOrder();
    void noProjectRefusesAdding();
    void missingFileIsRed();
    void expansionKeptAcrossRefresh();
    void refreshReadsOnlyExpandedFoldersAndKeepsTheSelection();
    void addedByDropOrPaste_data();
    void addedByDropOrPaste();
    void ownRowsAreNotAddedAgain();
    void dragOutCarriesEntriesAndUrls();
    void deleteRules_data();
    void deleteRules();
    void refusalIsToldAndReloaded_data();
    void refusalIsToldAndReloaded();
    void openRules_data();
    void openRules();
    void menuOfFilesOpensItsOwnFile();
    void menuOfFilesFollowsEachChange();
    void replacementIsPosted();
    void startTimeFollowsTheEvent();
    void presetsSubmenuAddsAnEvent();
    void inspectorShowsTheSelectedFile();
    void grabs();

private:
    std::shared_ptr<ProjectSpec> makeProject();
    AssociatedFilePtr add(const QString &path);
    QModelIndex rowOf(const QString &path) const;
    void select(const QStringList &paths);

    // Optional, so that each test gets a new empty folder by emplace() and the old one is deleted
    // from disk by reset().
    std::optional<QTemporaryDir> m_root;
    QString m_files;
    RecordedAlerts m_alerts;
    // Refers to m_alerts and is declared after it, so it also goes first when the members are
    // destroyed. The same holds for the pair below.
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    NewClients m_clients;
    std::optional<ScopedHook<ClientListReceiver>> m_clientsHook;
    std::unique_ptr<FileCabinetController> m_cabinet;
    // Checks the model's signals and indexes whenever it changes and reports a mismatch as a
    // failure of the running test. It watches a model that belongs to the pane, so it has to go
    // before the pane.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::shared_ptr<ProjectSpec> m_project;
    QString m_clientId;
};

// The order matters: the folders are set before the address book and the service are asked for,
// the hooks stand before anything is sent, and the client exists before a project is put under it.
void TestFileCabinet::init()
{
    m_root.emplace();
    m_files = m_root->filePath(u"files"_s);
    QDir().mkpath(m_files);
    Defaults &defaults = Defaults::standard();
    // An order left behind by another test would sort the rows, while most tests expect them as
    // the service sends them.
    defaults.removeObjectForKey(FileCabinetController::SortOrderKey);
    defaults.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"data"_s));
    defaults.setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    // Drops a shared address book made earlier, so that the next use starts after the folder was
    // changed.
    AddressBook::resetSharedAddressBook();
    m_alerts = {};
    m_alertsHook.emplace(m_alerts);
    m_clients = {};
    // Has to be in place before the client is made, since the test learns the new client's
    // identifier from the push alone.
    m_clientsHook.emplace(m_clients);
    ServerController::sharedInstance().setupSameMachineService();
    ServerController::sharedInstance().loadClientDataWhenLaunched();
    QVERIFY(NetClientController::sharedInstance().setUpForSameMachine());
    QVERIFY(NetClientController::sharedInstance().gateway().createNewClientWithInfo({{ClientDetailsKeys::LastName, u"Smith"_s}}));
    // Runs the event loop until the push has arrived or the time is up. Exactly one client is
    // expected, so first() below is that client.
    QTRY_COMPARE(m_clients.identifiers.size(), 1);
    m_clientId = m_clients.identifiers.first();
    m_cabinet = std::make_unique<FileCabinetController>();
    m_tester = std::make_unique<QAbstractItemModelTester>(m_cabinet->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_project = makeProject();
    QVERIFY(m_project);
    m_cabinet->setCurrentProject(m_project, true);
}

void TestFileCabinet::cleanup()
{
    // The tester goes before the model it watches, and the pane before the service and the shared
    // objects it was built on.
    m_tester.reset();
    m_cabinet.reset();
    m_clientsHook.reset();
    m_alertsHook.reset();
    resetProgramState();
    Client::removeAllClients();
    Project::removeAllProjects();
    AddressBook::resetSharedAddressBook();
    ChildWindows::ofMainWindow().closeChildWindows();
    Defaults::standard().removeObjectForKey(FileCabinetController::SortOrderKey);
    // Last, when the service that kept its data in this folder has been reset.
    m_root.reset();
}

// Makes a further project of the same client each time it is called; tests use a second one as a
// project without files. It answers null on refusal, because QVERIFY returns without a value and
// cannot be used in a function that answers one.
std::shared_ptr<ProjectSpec> TestFileCabinet::makeProject()
{
    auto project = std::make_shared<ProjectSpec>();
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    if (!gateway.insertProjectOnServer(*project, m_clientId, -1))
        return nullptr;
    return project;
}

// Adds one file as the pane does and answers its entry, or null when it was not added, which the
// callers check. The entry is taken from the end of associatedFiles(), where a new file goes
// whatever order the rows are sorted in.
AssociatedFilePtr TestFileCabinet::add(const QString &path)
{
    const qsizetype before = m_cabinet->associatedFiles().size();
    // Both have to agree: the pane says it added one file, and its list grew by exactly one.
    if (m_cabinet->addFilesAtPaths({path}) != 1 || m_cabinet->associatedFiles().size() != before + 1)
        return nullptr;
    return m_cabinet->associatedFiles().last();
}

// Searches level by level and goes into a folder only when the view shows it expanded, so the
// search itself does not read folders that are shut. A file in a collapsed folder therefore has no
// row here: inner/deep.txt is found once both outer and inner are expanded.
QModelIndex TestFileCabinet::rowOf(const QString &path) const
{
    const FileCabinetModel &model = *m_cabinet->model();
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeFirst();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (model.fileAt(index)->path() == path)
                return index;
            if (m_cabinet->outlineView()->isExpanded(index))
                pending.append(index);
        }
    }
    return {};
}

// Replaces the selection by the rows of these paths. A path that rowOf() does not find selects
// nothing and gives no error, so the folder around an inner file has to be expanded first. The
// current index is not moved.
void TestFileCabinet::select(const QStringList &paths)
{
    QItemSelectionModel *selection = m_cabinet->outlineView()->selectionModel();
    selection->clearSelection();
    for (const QString &path : paths)
        selection->select(rowOf(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestFileCabinet::listAsTheServiceSendsIt()
{
    int changes = 0;
    // The lambda holds a reference to the local counter, so the observer is removed again at the
    // end of the function.
    NotificationCenter::defaultCenter().addObserver(this, FileCabinetController::ChangedNotification, m_cabinet.get(),
                                                    [&changes](const Notification &) { ++changes; });
    // The open sheet's three files go in the order chosen, each at the end.
    const QStringList chosen{write(m_files + u"/c.txt"_s), write(m_files + u"/a.txt"_s), write(m_files + u"/b.txt"_s)};
    m_cabinet->openPanelDidEnd(chosen);
    // c, a, b is neither the order of the names nor its reverse, so a list that sorted by itself
    // would fail here.
    QCOMPARE(shownNames(*m_cabinet->model()), (QStringList{u"c.txt"_s, u"a.txt"_s, u"b.txt"_s}));
    QCOMPARE(changes, 3);
    // Another project empties the list; coming back fetches it again from the service, as stored.
    m_cabinet->setCurrentProject(makeProject(), true);
    // The new project has no files, so no row of the first one may stay behind.
    QCOMPARE(m_cabinet->model()->rowCount(), 0);
    QCOMPARE(m_cabinet->outlineView()->emptyMessage(), u"Double Click\nto Add Files"_s);
    m_cabinet->setCurrentProject(nullptr, true);
    QCOMPARE(m_cabinet->outlineView()->emptyMessage(), u"Select Project\nand Double Click\nto Add Files"_s);
    m_cabinet->setCurrentProject(m_project, true);
    QCOMPARE(shownNames(*m_cabinet->model()), (QStringList{u"c.txt"_s, u"a.txt"_s, u"b.txt"_s}));
    // Three files gave three notifications, and the switches to the other project, to none and
    // back gave one each: 3 + 3 = 6.
    QCOMPARE(changes, 6);
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TestFileCabinet::sortOrder_data()
{
    // An invalid value stands for no stored order; the test then does not call sortFiles() at all.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("names");
    // The states of the menu's two checkable items, by name first and by date second.
    QTest::addColumn<QList<bool>>("checks");

    // b is the newest, c the oldest.
    QTest::newRow("as sent") << QVariant() << QStringList{u"b"_s, u"c"_s, u"a"_s} << QList<bool>{false, false};
    QTest::newRow("by name") << QVariant(0) << QStringList{u"a"_s, u"b"_s, u"c"_s} << QList<bool>{true, false};
    QTest::newRow("by date") << QVariant(1) << QStringList{u"b"_s, u"a"_s, u"c"_s} << QList<bool>{false, true};
    // 7 is neither of the two known tags; rows and check mark both have to fall back to the names.
    QTest::newRow("unknown tag sorts by name") << QVariant(7) << QStringList{u"a"_s, u"b"_s, u"c"_s} << QList<bool>{true, false};
}

void TestFileCabinet::sortOrder()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, checks);
    const QDateTime base(QDate(2026, 3, 2), QTime(9, 0));
    // The files are added as b, c, a and dated 11:00, 9:00 and 10:00. That gives b, c, a as sent,
    // a, b, c by name and b, a, c with the newest first: three different results, so no order can
    // pass for another.
    for (const auto &[name, hours] : {std::pair{u"b"_s, 2}, std::pair{u"c"_s, 0}, std::pair{u"a"_s, 1}}) {
        QFile file(write(m_files + u'/' + name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Qt sets a file's time through an open file, hence the opening above. It is done before
        // add(), so the entry is made with the time already in place.
        QVERIFY(file.setFileTime(base.addSecs(hours * 3600), QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(add(file.fileName()));
    }
    // A folder's contents follow the same order.
    write(m_files + u"/folder/z"_s);
    write(m_files + u"/folder/y"_s);
    QVERIFY(add(m_files + u"/folder"_s));
    if (stored.isValid())
        m_cabinet->sortFiles(stored.toInt());
    QStringList top = shownNames(*m_cabinet->model());
    // The folder carries the time of the test run, not one chosen above, so its place among the
    // files is not part of what is compared.
    top.removeAll(u"folder"_s);
    QCOMPARE(top, names);
    // The menu is not opened here; the signal is sent by hand so that it brings its check marks up
    // to date as it would before showing.
    Q_EMIT m_cabinet->actionMenu()->aboutToShow();
    QList<bool> shown;
    for (QAction *item : m_cabinet->actionMenu()->actions()) {
        if (item->isCheckable())
            shown.append(item->isChecked());
    }
    QCOMPARE(shown, checks);
    // The next run starts in the stored order, its check mark matching the rows.
    FileCabinetController next;
    next.setCurrentProject(m_project, true);
    top = shownNames(*next.model());
    top.removeAll(u"folder"_s);
    QCOMPARE(top, names);
    // The folder was added last, so it is the last entry of the service's list wherever its row
    // stands.
    const QModelIndex folder = next.model()->indexOf(next.associatedFiles().last().get());
    // y was written after z, so it comes first both by name and with the newest on top.
    QCOMPARE(shownNames(*next.model(), folder), (QStringList{u"y"_s, u"z"_s}));
}

void TestFileCabinet::noProjectRefusesAdding()
{
    m_cabinet->setCurrentProject(nullptr, true);
    QMimeData data;
    // The file exists, so the missing project is the one reason left for refusing it.
    data.setUrls({QUrl::fromLocalFile(write(m_files + u"/a.txt"_s))});
    QVERIFY(!m_cabinet->model()->canDropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    QVERIFY(!m_cabinet->model()->dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    QCOMPARE(m_cabinet->addFilesAtPaths({m_files + u"/a.txt"_s}), 0);
    QCOMPARE(m_cabinet->associatedFiles().size(), 0);
    QVERIFY(!m_cabinet->canPaste());
    // The refusal is silent: without a project there is nothing to report to the user.
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestFileCabinet::missingFileIsRed()
{
    const QString path = write(m_files + u"/gone.txt"_s);
    QVERIFY(add(path));
    FileCabinetModel *model = m_cabinet->model();
    // No foreground from the model means that the view draws the name in its usual text colour.
    QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(QFile::remove(path));
    // A redraw reads the stored state; the refresh from disk looks again.
    QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    // The file returns under the same path, and the same entry loses its red at the next refresh.
    write(path);
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
}

void TestFileCabinet::expansionKeptAcrossRefresh()
{
    const QString outer = m_files + u"/outer"_s;
    write(outer + u"/inner/deep.txt"_s);
    write(outer + u"/other/x.txt"_s);
    QVERIFY(add(outer));
    FileCabinetOutlineView *outline = m_cabinet->outlineView();
    // From the outside in: rowOf() finds inner only once outer is expanded.
    outline->expand(rowOf(outer));
    outline->expand(rowOf(outer + u"/inner"_s));
    QVERIFY(rowOf(outer + u"/inner/deep.txt"_s).isValid());
    // New files on disk appear at the refresh, removed ones leave no row; the expanded
    // folders stay so by path.
    write(outer + u"/inner/new.txt"_s);
    write(outer + u"/gone.txt"_s);
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    // Seen once before it is deleted, so its absence below shows that the refresh took the row
    // away and not that it never came.
    QVERIFY(rowOf(outer + u"/gone.txt"_s).isValid());
    QVERIFY(QFile::remove(outer + u"/gone.txt"_s));
    QVERIFY(QFile::remove(outer + u"/inner/deep.txt"_s));
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    QVERIFY(outline->isExpanded(rowOf(outer)));
    QVERIFY(outline->isExpanded(rowOf(outer + u"/inner"_s)));
    // Never expanded, so the refresh must not open it along with its neighbour.
    QVERIFY(!outline->isExpanded(rowOf(outer + u"/other"_s)));
    QCOMPARE(shownNames(*m_cabinet->model(), rowOf(outer)), (QStringList{u"inner"_s, u"other"_s}));
    QCOMPARE(shownNames(*m_cabinet->model(), rowOf(outer + u"/inner"_s)), QStringList{u"new.txt"_s});
    // A collapse is kept too, and a file added to the list keeps the others as they were.
    outline->collapse(rowOf(outer + u"/inner"_s));
    QVERIFY(add(write(m_files + u"/later.txt"_s)));
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    QVERIFY(outline->isExpanded(rowOf(outer)));
    QVERIFY(!outline->isExpanded(rowOf(outer + u"/inner"_s)));
}

void TestFileCabinet::refreshReadsOnlyExpandedFoldersAndKeepsTheSelection()
{
    // The tester reads every folder; here only what the view shows may be read.
    m_tester.reset();
    const QString open = m_files + u"/open"_s;
    const QString shut = m_files + u"/shut"_s;
    write(open + u"/a.txt"_s);
    write(shut + u"/b.txt"_s);
    QVERIFY(add(open));
    const AssociatedFilePtr shutEntry = add(shut);
    QVERIFY(shutEntry);
    FileCabinetOutlineView *outline = m_cabinet->outlineView();
    outline->expand(rowOf(open));
    const AssociatedFilePtr openEntry = m_cabinet->associatedFiles().first();
    // Counts the notifications named "children" that each folder posts; a folder that was not read
    // has no entry and counts as 0.
    QMap<const AssociatedFile *, int> read;
    for (const AssociatedFilePtr &entry : {openEntry, shutEntry}) {
        // The bare pointer is both the sender to watch and the key of the count. The pane's list
        // and the two local entries keep the folders alive meanwhile.
        const AssociatedFile *folder = entry.get();
        NotificationCenter::defaultCenter().addObserver(this, u"children"_s, folder, [&read, folder](const Notification &) { ++read[folder]; });
    }
    write(open + u"/new.txt"_s);
    write(shut + u"/new.txt"_s);
    // One row inside the expanded folder and one at the top, so the selection has to be found
    // again on both levels.
    select({open + u"/a.txt"_s, shut});
    // select() leaves the current index alone, so it is set here by itself; NoUpdate keeps the two
    // selected rows as they are.
    outline->selectionModel()->setCurrentIndex(rowOf(shut), QItemSelectionModel::NoUpdate);
    m_cabinet->refreshAssociatedFilesToThoseOnDisk();
    // Removed before the shut folder is expanded further down, so that reading does not count.
    NotificationCenter::defaultCenter().removeObserver(this);
    // How often the open folder is read is left free; that it was read at all is what counts.
    QVERIFY(read.value(openEntry.get()) > 0);
    QCOMPARE(read.value(shutEntry.get()), 0);
    QVERIFY(rowOf(open + u"/new.txt"_s).isValid());
    QStringList selected;
    for (const AssociatedFilePtr &file : m_cabinet->selectedFiles())
        selected.append(file->path());
    QCOMPARE(selected, (QStringList{open + u"/a.txt"_s, shut}));
    QCOMPARE(outline->currentIndex(), rowOf(shut));
    // One walk finds the rows of the paths read so far; the shut folder's files are unread.
    const QHash<QString, QModelIndex> rows = m_cabinet->model()->indexesOfPaths({open + u"/a.txt"_s, shut, shut + u"/b.txt"_s, u"/nowhere"_s});
    // Four paths are asked for and two answered: a path without a row is left out of the hash
    // rather than given an invalid index.
    QCOMPARE(rows, (QHash<QString, QModelIndex>{{open + u"/a.txt"_s, rowOf(open + u"/a.txt"_s)}, {shut, rowOf(shut)}}));
    // The folder left shut is read as it opens, with what the disk holds then.
    outline->expand(rowOf(shut));
    QCOMPARE(shownNames(*m_cabinet->model(), rowOf(shut)), (QStringList{u"b.txt"_s, u"new.txt"_s}));
}

void TestFileCabinet::addedByDropOrPaste_data()
{
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QStringList>("given");
    // The names expected in the list, in order; an empty list means that nothing is taken.
    QTest::addColumn<QStringList>("added");

    const QStringList many{u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s, u"6.txt"_s, u"7.txt"_s, u"8.txt"_s};
    // Six cases for each of the two ways in make twelve rows, so dropping and pasting are held to
    // the same rules.
    for (const bool paste : {false, true}) {
        const char *how = paste ? "paste" : "drop";
        QTest::addRow("%s: one file", how) << paste << QStringList{u"1.txt"_s} << QStringList{u"1.txt"_s};
        QTest::addRow("%s: many files in order", how) << paste << many << many;
        QTest::addRow("%s: a folder", how) << paste << QStringList{u"folder"_s} << QStringList{u"folder"_s};
        QTest::addRow("%s: a link kept as the link", how) << paste << QStringList{u"link.txt"_s} << QStringList{u"link.txt"_s};
        QTest::addRow("%s: missing paths skipped", how) << paste << QStringList{u"nowhere.txt"_s, u"2.txt"_s} << QStringList{u"2.txt"_s};
        QTest::addRow("%s: web addresses ignored", how) << paste << QStringList{u"http://example.org/a.txt"_s} << QStringList();
    }
}

void TestFileCabinet::addedByDropOrPaste()
{
    QFETCH(bool, paste);
    QFETCH(QStringList, given);
    QFETCH(QStringList, added);
    // All the files exist in every row, whatever it gives; nowhere.txt is the one local name that
    // is never made.
    for (int i = 1; i <= 8; ++i)
        write(m_files + u"/%1.txt"_s.arg(i));
    write(m_files + u"/folder/inside.txt"_s);
    // Its row expects the path of link.txt itself in the list, not that of the file it points to.
    QVERIFY(QFile::link(m_files + u"/1.txt"_s, m_files + u"/link.txt"_s));
    QList<QUrl> urls;
    for (const QString &name : std::as_const(given))
        urls.append(name.startsWith(u"http"_s) ? QUrl(name) : QUrl::fromLocalFile(m_files + u'/' + name));
    auto *data = new QMimeData;
    data->setUrls(urls);
    if (paste) {
        // The clipboard takes ownership of the data here, while the drop branch has to delete it.
        QGuiApplication::clipboard()->setMimeData(data);
        // Of these rows, the web address is the one that leaves nothing to paste. Missing paths
        // are sorted out later, in paste().
        QCOMPARE(m_cabinet->canPaste(), !added.isEmpty() || given.first().startsWith(u"nowhere"_s));
        m_cabinet->paste();
    } else {
        FileCabinetModel *model = m_cabinet->model();
        // Anywhere on the outline: on a row, between rows or below them.
        if (model->canDropMimeData(data, Qt::CopyAction, 0, 0, {}))
            model->dropMimeData(data, Qt::CopyAction, -1, -1, {});
        // Deleted before the event loop runs, as after a real drop, so the model must have copied
        // the paths out of it by now.
        delete data;
        // The drop's paths are added once the event loop runs again.
        QCOMPARE(m_cabinet->associatedFiles().size(), 0);
        QCoreApplication::processEvents();
    }
    QStringList paths;
    for (const AssociatedFilePtr &file : m_cabinet->associatedFiles())
        paths.append(file->path());
    QStringList expected;
    for (const QString &name : std::as_const(added))
        expected.append(m_files + u'/' + name);
    QCOMPARE(paths, expected);
    // As stored by the service.
    m_cabinet->setCurrentProject(m_project, true);
    // The service's list is fetched again, so a file that was shown without being stored would be
    // missed here.
    QCOMPARE(m_cabinet->associatedFiles().size(), added.size());
    if (added == QStringList{u"folder"_s})
        QCOMPARE(shownNames(*m_cabinet->model(), m_cabinet->model()->index(0, 0)), QStringList{u"inside.txt"_s});
    QVERIFY(m_alerts.titles.isEmpty());
}

void TestFileCabinet::ownRowsAreNotAddedAgain()
{
    QVERIFY(add(write(m_files + u"/a.txt"_s)));
    // The data of a drag that began on the pane's own row. It carries a plain file URL as well, so
    // a model that looked at the URLs alone would add the file a second time.
    std::unique_ptr<QMimeData> data(m_cabinet->model()->mimeData({m_cabinet->model()->index(0, 0)}));
    QVERIFY(!m_cabinet->model()->canDropMimeData(data.get(), Qt::CopyAction, -1, -1, {}));
    QVERIFY(!m_cabinet->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, {}));
    QCOMPARE(m_cabinet->associatedFiles().size(), 1);
}

void TestFileCabinet::dragOutCarriesEntriesAndUrls()
{
    const AssociatedFilePtr a = add(write(m_files + u"/a.txt"_s));
    const AssociatedFilePtr b = add(write(m_files + u"/b.txt"_s));
    QVERIFY(a && b);
    FileCabinetModel *model = m_cabinet->model();
    // The rows are handed over as 1, 0, so b has to come before a: the data follows the order
    // given and not the order of the rows.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(1, 0), model->index(0, 0)}));
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(b->path()), QUrl::fromLocalFile(a->path())}));
    // The archived entries can be turned back into objects only once their class is registered;
    // the call below also names it as the one class it accepts.
    AssociatedFile::registerArchiveClass();
    const auto objects = NetClientPayloads::objects(data->data(FileCabinetModel::MimeType), {AssociatedFile::ArchiveClassName});
    QVERIFY(objects);
    QCOMPARE(objects->size(), 2);
    QCOMPARE(std::dynamic_pointer_cast<AssociatedFile>(objects->at(0))->uniqueIdentifier(), b->uniqueIdentifier());
    QVERIFY(model->supportedDragActions() & Qt::CopyAction);
    // Moving would have the source give up its file; the pane takes copies of the references and
    // leaves the source as it is.
    QVERIFY(!(model->supportedDropActions() & Qt::MoveAction));
}

void TestFileCabinet::deleteRules_data()
{
    QTest::addColumn<QStringList>("selected");
    // What the service keeps, in the order the files were added, since it is read from
    // associatedFiles() and not from the rows.
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("beeps");

    const QStringList all{u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s, u"folder"_s};
    QTest::newRow("one top-level file") << QStringList{u"2.txt"_s} << QStringList{u"1.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s, u"folder"_s} << 0;
    QTest::newRow("several apart, never the wrong ones")
        << QStringList{u"1.txt"_s, u"3.txt"_s, u"5.txt"_s} << QStringList{u"2.txt"_s, u"4.txt"_s, u"folder"_s} << 0;
    QTest::newRow("a file inside a folder beeps") << QStringList{u"folder/in.txt"_s} << all << 1;
    QTest::newRow("a folder goes whole") << QStringList{u"folder"_s} << QStringList{u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s} << 0;
    // The two rules apply side by side: 4.txt goes, the file in the folder stays, and there is one
    // beep for it.
    QTest::newRow("top-level and inner together") << QStringList{u"4.txt"_s, u"folder/in.txt"_s}
                                                  << QStringList{u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"5.txt"_s, u"folder"_s} << 1;
}

void TestFileCabinet::deleteRules()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, left);
    QFETCH(int, beeps);
    // Takes the place of the recorder from init() for this test, because it counts beeps.
    AnsweringAlerts alerts;
    ScopedHook<UserInterfaceServices> alertsHook(alerts);
    for (const QString &name : {u"1.txt"_s, u"2.txt"_s, u"3.txt"_s, u"4.txt"_s, u"5.txt"_s})
        QVERIFY(add(write(m_files + u'/' + name)));
    write(m_files + u"/folder/in.txt"_s);
    QVERIFY(add(m_files + u"/folder"_s));
    // Sorted by date, the rows stand in another order than the service's list.
    m_cabinet->sortFiles(FileCabinetController::SortByDate);
    // Needed for the rows that select folder/in.txt, which select() would otherwise pass over
    // without a word.
    m_cabinet->outlineView()->expand(rowOf(m_files + u"/folder"_s));
    QStringList paths;
    for (const QString &name : std::as_const(selected))
        paths.append(m_files + u'/' + name);
    select(paths);
    // The key goes to the outline, so the path from key press to removal is covered as well.
    QTest::keyClick(m_cabinet->outlineView(), Qt::Key_Delete);
    QCOMPARE(alerts.beeps, beeps);
    // Deleting asks for no confirmation; an inner file is answered by the beep alone.
    QVERIFY(alerts.titles.isEmpty());
    // What the service kept is what the list shows.
    m_cabinet->setCurrentProject(m_project, true);
    QStringList names;
    for (const AssociatedFilePtr &file : m_cabinet->associatedFiles())
        names.append(file->fileName());
    QCOMPARE(names, left);
    // Files on disk are never touched.
    QVERIFY(QFile::exists(m_files + u"/1.txt"_s));
}

void TestFileCabinet::refusalIsToldAndReloaded_data()
{
    QTest::addColumn<bool>("removing");
    QTest::newRow("removing a file the service no longer has") << true;
    QTest::newRow("adding a file the service has already") << false;
}

void TestFileCabinet::refusalIsToldAndReloaded()
{
    QFETCH(bool, removing);
    // Stands at index 0 and the second file at index 1, the positions used by the calls below.
    const AssociatedFilePtr kept = add(write(m_files + u"/kept.txt"_s));
    const AssociatedFilePtr file = add(write(m_files + u"/a.txt"_s));
    QVERIFY(kept && file);
    if (removing) {
        // Another window of the user took it away; this list did not hear of it.
        FileCabinetReceiver elsewhere;
        // While this hook stands, the push about the removal goes to this receiver and not to the
        // pane. The pane's list thus stays as it was and disagrees with the service.
        ScopedHook<FileCabinetReceiver> away(elsewhere);
        QVERIFY(NetClientController::sharedInstance().gateway().removeAssociatedFile(*file, 1, m_project->uniqueIdentifier()));
    }
    // Two in both cases: in one the pane has not heard of the removal, in the other nothing has
    // changed yet.
    QCOMPARE(m_cabinet->associatedFiles().size(), 2);
    // Index 2 is the end of a list of two, so the insertion is refused for the file being there
    // already and not for its place.
    const bool done = removing ? m_cabinet->removeInAssociatedFiles(file, 1) : m_cabinet->insertInAssociatedFiles(file, 2);
    QVERIFY(!done);
    QCOMPARE(m_alerts.titles, QStringList{u"Server Error"_s});
    // Reloaded: what the service holds.
    QStringList names;
    for (const AssociatedFilePtr &each : m_cabinet->associatedFiles())
        names.append(each->fileName());
    // After a refused removal one file is left, because the service had lost a.txt before. After a
    // refused insertion both are there once, with no second a.txt.
    QCOMPARE(names, removing ? QStringList{u"kept.txt"_s} : (QStringList{u"kept.txt"_s, u"a.txt"_s}));
}

void TestFileCabinet::openRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<FileCabinetController::Openable>("answer");

    using O = FileCabinetController::Openable;
    // Each of the seven kinds is tried directly and through a symbolic link, and the answer has to
    // be the same: the target decides, not the link.
    for (const bool link : {false, true}) {
        const char *how = link ? "link to " : "";
        QTest::addRow("%sregular file", how) << u"regular"_s << link << O::Yes;
        QTest::addRow("%smissing file", how) << u"missing"_s << link << O::Missing;
        QTest::addRow("%sfolder", how) << u"folder"_s << link << O::NotARegularFile;
        QTest::addRow("%sexecutable", how) << u"executable"_s << link << O::Executable;
        QTest::addRow("%sscript executable by others only", how) << u"others"_s << link << O::Executable;
        QTest::addRow("%sdesktop entry", how) << u"desktop"_s << link << O::DesktopEntry;
        QTest::addRow("%sdesktop entry under another name", how) << u"disguised"_s << link << O::DesktopEntry;
    }
}

void TestFileCabinet::openRules()
{
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QFETCH(FileCabinetController::Openable, answer);
    // Running this entry would leave a file named "ran" in the test's folder, which the last check
    // of the test looks for.
    const QString entry = u"[Desktop Entry]\nType=Application\nName=Run\nExec=touch %1/ran\n"_s.arg(m_files);
    QString path = m_files + u"/target-"_s + kind;
    // Read and write bits without any execute bit; the executable kinds add one to it.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // "missing" has no branch: nothing is written, and its link points to a file that does not
    // exist. Where a suffix is added, path += changes the variable too, so the link and the checks
    // use the full name.
    if (kind == u"regular"_s)
        write(path += u".txt"_s);
    else if (kind == u"folder"_s)
        QDir().mkpath(path);
    else if (kind == u"executable"_s)
        write(path += u".sh"_s, "#!/bin/sh\ntouch ran\n", readable | QFileDevice::ExeOwner);
    else if (kind == u"others"_s)
        write(path += u".txt"_s, "#!/bin/sh\n", readable | QFileDevice::ExeOther);
    else if (kind == u"desktop"_s)
        write(path += u".desktop"_s, entry.toUtf8(), readable);
    else if (kind == u"disguised"_s)
        write(path, entry.toUtf8(), readable);
    if (throughLink) {
        // The link's name has no suffix, so a desktop entry behind it cannot be recognised by the
        // name that is opened.
        const QString link = m_files + u"/link-"_s + kind;
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    // The rule is checked by itself first; openFile() then has to act on the same answer.
    QCOMPARE(FileCabinetController::openable(path), answer);
    OpenedUrls opened;
    AssociatedFilePtr file = AssociatedFile::initWithFilePath(path);
    QCOMPARE(m_cabinet->openFile(*file), answer == FileCabinetController::Openable::Yes);
    if (answer == FileCabinetController::Openable::Yes) {
        // The desktop is given the resolved target, so link-regular opens as target-regular.txt.
        // Resolving the path also covers a temporary folder that itself lies behind a link.
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath())});
        QVERIFY(m_alerts.titles.isEmpty());
    } else {
        QVERIFY(opened.urls.isEmpty());
        QCOMPARE(m_alerts.titles, QStringList{u"Couldn't Open File"_s});
    }
    QVERIFY(!QFile::exists(m_files + u"/ran"_s));
}

void TestFileCabinet::replacementIsPosted()
{
    const AssociatedFilePtr a = add(write(m_files + u"/a.txt"_s));
    const AssociatedFilePtr b = add(write(m_files + u"/b.txt"_s));
    QVERIFY(a && b);
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(this, FileCabinetController::ChangedNotification, m_cabinet.get(),
                                                    [&changes](const Notification &) { ++changes; });
    // A push naming a file already listed under another identifier is ignored.
    m_cabinet->replaceAssociatedFileWithId(a->uniqueIdentifier(), b);
    QCOMPARE(changes, 0);
    // Shared pointers are compared, so these have to be the very same entries in the same places.
    QVERIFY(m_cabinet->associatedFiles() == (QList<AssociatedFilePtr>{a, b}));
    // A replacement is posted, so that the files menu is built with the new entry.
    const AssociatedFilePtr c = AssociatedFile::initWithFilePath(write(m_files + u"/c.txt"_s));
    m_cabinet->replaceAssociatedFileWithId(a->uniqueIdentifier(), c);
    QCOMPARE(changes, 1);
    // c takes the place of a at the front and b does not move.
    QVERIFY(m_cabinet->associatedFiles() == (QList<AssociatedFilePtr>{c, b}));
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TestFileCabinet::menuOfFilesOpensItsOwnFile()
{
    // The caller owns the menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> empty(m_cabinet->menuOfFiles());
    QCOMPARE(empty->actions().size(), 1);
    QCOMPARE(empty->actions().first()->text(), u"No Files"_s);
    // The line that stands for an empty list is a notice and cannot be chosen.
    QVERIFY(!empty->actions().first()->isEnabled());
    // Added as b, a, c, so that sorting by name changes the rows and any mix-up with the service's
    // order shows.
    for (const QString &name : {u"b.txt"_s, u"a.txt"_s, u"c.txt"_s})
        QVERIFY(add(write(m_files + u'/' + name)));
    m_cabinet->sortFiles(FileCabinetController::SortByName);
    std::unique_ptr<QMenu> menu(m_cabinet->menuOfFiles());
    QStringList titles;
    for (QAction *item : menu->actions())
        titles.append(item->text());
    // The service's order, whatever the rows show.
    QCOMPARE(titles, (QStringList{u"b.txt"_s, u"a.txt"_s, u"c.txt"_s}));
    select({m_files + u"/a.txt"_s});
    OpenedUrls opened;
    // Item 2 is c.txt while a.txt is selected in the outline: an item has to open the file it
    // names and not the selected one.
    menu->actions().at(2)->trigger();
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(m_files + u"/c.txt"_s)});
}

void TestFileCabinet::menuOfFilesFollowsEachChange()
{
    // One menu is kept for the whole test and made while the list is still empty; each later check
    // reads this same menu.
    std::unique_ptr<QMenu> menu(m_cabinet->menuOfFiles());
    // Reads the actions anew at every call, so it gives the state after the latest change.
    const auto titles = [&menu] {
        QStringList shown;
        for (QAction *item : menu->actions())
            shown.append(item->text());
        return shown;
    };
    const AssociatedFilePtr a = add(write(m_files + u"/a.txt"_s));
    const AssociatedFilePtr b = add(write(m_files + u"/b.txt"_s));
    QVERIFY(a && b);
    QCOMPARE(titles(), (QStringList{u"a.txt"_s, u"b.txt"_s}));
    // Items of files the change left alone stay the same items.
    QAction *first = menu->actions().first();
    // Index 1 puts c between a and b, so the menu has to insert in the middle and not just append.
    m_cabinet->addAssociatedFile(AssociatedFile::initWithFilePath(write(m_files + u"/c.txt"_s)), 1);
    QCOMPARE(titles(), (QStringList{u"a.txt"_s, u"c.txt"_s, u"b.txt"_s}));
    QCOMPARE(menu->actions().first(), first);
    const AssociatedFilePtr d = AssociatedFile::initWithFilePath(write(m_files + u"/d.txt"_s));
    // d replaces b, so the last item has to change both its title and the file it opens, as the
    // trigger below confirms.
    m_cabinet->replaceAssociatedFileWithId(b->uniqueIdentifier(), d);
    QCOMPARE(titles(), (QStringList{u"a.txt"_s, u"c.txt"_s, u"d.txt"_s}));
    OpenedUrls opened;
    menu->actions().last()->trigger();
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(d->path())});
    select({a->path()});
    QTest::keyClick(m_cabinet->outlineView(), Qt::Key_Delete);
    QCOMPARE(titles(), (QStringList{u"c.txt"_s, u"d.txt"_s}));
    // Another project is another list.
    m_cabinet->setCurrentProject(makeProject(), true);
    QCOMPARE(titles(), QStringList{u"No Files"_s});
    QVERIFY(!menu->actions().first()->isEnabled());
    // Goes to the second project, which is current by now; the notice has to give way to a real
    // item that can be chosen.
    QVERIFY(add(write(m_files + u"/e.txt"_s)));
    QCOMPARE(titles(), QStringList{u"e.txt"_s});
    QVERIFY(menu->actions().first()->isEnabled());
}

void TestFileCabinet::startTimeFollowsTheEvent()
{
    // Two dots in the name, so that the title tells whether just the last suffix is cut off:
    // "report.final" is expected below.
    const AssociatedFilePtr file = add(write(m_files + u"/report.final.txt"_s));
    QVERIFY(file);
    select({file->path()});
    EventList events;
    ScopedPane pane(PaneRegistry::Role::JobEventList, events);
    OpenedUrls opened;
    // No event selected: told, nothing opened.
    QVERIFY(!m_cabinet->startTimeOnSelectedEvent());
    QCOMPARE(m_alerts.titles, QStringList{u"No Event Selected"_s});
    events.selected = std::make_shared<TimedJobEventSpec>();
    // Without an application monitor the command is disabled and does nothing.
    Q_EMIT m_cabinet->actionMenu()->aboutToShow();
    // The pointer is used again after the next aboutToShow, so the menu updates this item and does
    // not build a new one.
    QAction *startTime = m_cabinet->actionMenu()->actions().at(2);
    QVERIFY(!startTime->isEnabled());
    QVERIFY(!m_cabinet->startTimeOnSelectedEvent());
    QVERIFY(opened.urls.isEmpty());
    QList<Tracked> tracked;
    // The callback refers to the local list; cleanup() resets the registry that holds it before
    // another test can run.
    SubsystemEntries::shared().registerDocumentTracking([&tracked](const QString &title, const QString &application, const QString &jobEvent) {
        tracked.append({title, application, jobEvent});
    });
    Q_EMIT m_cabinet->actionMenu()->aboutToShow();
    QVERIFY(startTime->isEnabled());
    startTime->trigger();
    QCOMPARE(tracked.size(), 1);
    QCOMPARE(tracked.first().title, u"report.final"_s);
    QCOMPARE(tracked.first().jobEvent, events.selected->uniqueIdentifier());
    // One start opens the file once and tracks it once.
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(file->path())});
    // A file that may not be opened is not tracked either.
    const AssociatedFilePtr program = add(write(m_files + u"/tool.sh"_s, "#!/bin/sh\n", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(program);
    QVERIFY(!m_cabinet->openFileTrackWithEventID(*program, events.selected->uniqueIdentifier()));
    // Still the one entry from before: the refusal comes ahead of the tracking, so no time runs on
    // a file that was not opened.
    QCOMPARE(tracked.size(), 1);
}

void TestFileCabinet::presetsSubmenuAddsAnEvent()
{
    const AssociatedFilePtr file = add(write(m_files + u"/notes.txt"_s));
    QVERIFY(file);
    select({file->path()});
    EventList events;
    ScopedPane pane(PaneRegistry::Role::JobEventList, events);
    OpenedUrls opened;
    QList<Tracked> tracked;
    SubsystemEntries::shared().registerDocumentTracking([&tracked](const QString &title, const QString &application, const QString &jobEvent) {
        tracked.append({title, application, jobEvent});
    });
    // Item 1 of the action menu carries the presets as its submenu; startTimeFollowsTheEvent()
    // relies on item 2 in the same way.
    QCOMPARE(m_cabinet->actionMenu()->actions().at(1)->menu()->objectName(), u"fileCabinetPresetsMenu"_s);
    // The pane asks the event list for an event of this name, then opens the selected file and
    // tracks it under the identifier it got back.
    QVERIFY(m_cabinet->addCustomEventAndTime(u"Writing"_s));
    QCOMPARE(events.added, QStringList{u"Writing"_s});
    QCOMPARE(tracked.size(), 1);
    QCOMPARE(tracked.first().jobEvent, events.selected->uniqueIdentifier());
    QCOMPARE(opened.urls.size(), 1);
}

// The pop-up inspector names the selected file and opens it; it opens again after it was
// closed, since the pop-up window that held it is gone by then.
void TestFileCabinet::inspectorShowsTheSelectedFile()
{
    QWidget *view = m_cabinet->paneView();
    view->resize(260, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const AssociatedFilePtr first = add(write(m_files + u"/Proposal.txt"_s));
    const AssociatedFilePtr second = add(write(m_files + u"/Budget.txt"_s));
    QVERIFY(first && second);
    // Searched among all widgets at each call, because the inspector moves between the pane and
    // its pop-up window. It answers null when there is none yet.
    const auto inspector = [] {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (widget->objectName() == u"fileCabinetInspector"_s)
                return widget;
        }
        // The cast gives both returns of the lambda the same type, which a bare nullptr would not.
        return static_cast<QWidget *>(nullptr);
    };
    // Nothing selected: nothing shown.
    m_cabinet->outlineView()->selectionModel()->clearSelection();
    QVERIFY(m_cabinet->getInfo());
    // Before its first use the inspector may not exist or may merely be hidden; both count as not
    // shown.
    QVERIFY(!inspector() || !inspector()->isVisible());
    for (const AssociatedFilePtr &file : {first, second}) {
        select({file->path()});
        QVERIFY(m_cabinet->getInfo());
        QWidget *shown = inspector();
        QVERIFY(shown);
        // The pop-up may take a few turns of the event loop to appear.
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->findChild<QLabel *>(u"inspectorFileName"_s)->text(), file->fileName());
        QCOMPARE(shown->findChild<QLabel *>(u"inspectorPath"_s)->text(), file->path());
        // The date is that of the run, so the check goes no further than that there is one.
        QVERIFY(!shown->findChild<QLabel *>(u"inspectorModificationDate"_s)->text().isEmpty());
        if (file == first)
            grabLightAndDark(*shown->window(), u"filecabinet-inspector"_s);
        OpenedUrls opened;
        shown->findChild<QPushButton *>(u"inspectorOpen"_s)->click();
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(file->path())});
        m_cabinet->closePopupInspector();
        // The closed pop-up goes at once, handing the inspector back to the pane.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!inspector()->isVisible());
        // The inspector belongs to the pane's window again and was not deleted along with the
        // pop-up, so the second round can show it anew.
        QCOMPARE(inspector()->window(), view);
    }
    view->hide();
}

// Produces pictures of the empty and the filled pane in both palettes; the checks cover just the
// adding of the files.
void TestFileCabinet::grabs()
{
    QWidget *view = m_cabinet->paneView();
    view->resize(260, 300);
    view->show();
    grabLightAndDark(*view, u"filecabinet-empty"_s);
    for (const QString &name : {u"Proposal.txt"_s, u"Budget.txt"_s})
        QVERIFY(add(write(m_files + u'/' + name)));
    write(m_files + u"/Drafts/First.txt"_s);
    write(m_files + u"/Drafts/Second.txt"_s);
    QVERIFY(add(m_files + u"/Drafts"_s));
    const QString gone = write(m_files + u"/Gone.txt"_s);
    QVERIFY(add(gone));
    QFile::remove(gone);
    // Expanded and with one row selected, so the picture shows nested rows and the highlight as
    // well.
    m_cabinet->outlineView()->expand(rowOf(m_files + u"/Drafts"_s));
    select({m_files + u"/Budget.txt"_s});
    grabLightAndDark(*view, u"filecabinet-files"_s);
    view->hide();
}

// Supplies main() with an application object and runs the private slots. QtTest finds them through
// the meta-object, which the include below brings in because the class is declared in a source
// file.
QTEST_MAIN(TestFileCabinet)
#include "tst_filecabinet.moc"
