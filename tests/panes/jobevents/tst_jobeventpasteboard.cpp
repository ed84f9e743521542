/*
 * Drives the job event list through copy, cut, paste, drag and delete, and holds what the list
 * shows against what the in-process service stores. Each test row but those of dropRules() gets a
 * freshly started fixture; a test adds events through it, acts on the list by clipboard or by
 * drop(), and reads the result back from the service. The clipboard, the running timers, the undo
 * stack and the registered subsystem hooks are shared by the process, so tests put back what they
 * set. The batch tests also listen to the client connection, to count the service's answers and to
 * change its mind between two chunks.
 */
#include "JobEventsTestSupport.h"

#include "controls/lists/JobEventOutlineView.h"
#include "foundation/plist/KeyedArchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/projects/Project.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/service/ServerController.h"
#include "network/wire/NetClientConnection.h"
#include "network/wire/NetRequestBatch.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "shell/cabinet/FileCabinetController.h"
#include "shell/cabinet/FileCabinetModel.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/ValueCopies.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QClipboard>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using JobEventsTest::Fixture;
namespace Pb = JobEventPasteboard;

// QtTest keeps the values of a data table by metatype, so types used as columns are declared here,
// ahead of the functions that add and fetch them.
Q_DECLARE_METATYPE(Pb::DropTarget)
Q_DECLARE_METATYPE(QList<Pb::DraggedNode>)

namespace {

// What the clipboard holds when the presets window pastes.
enum class Clipboard { ListsCopy, Text, MalformedArchive };

// Many job events at once, from the list.
enum class Batch { Paste, PasteIntoGroup, QuickTimers, MoveIntoGroup, Delete };

// The calendar journal kept in memory, linked to calendar "C"; it notes how many entries
// it held each time it was saved.
class SavedJournal : public CalendarLinkHooks
{
public:
    // Any identifier but "C" gives null, so only a project linked to "C" finds a calendar. Each
    // call makes a new object, so callers cannot compare calendars by pointer.
    JUVCalendarPtr calendarWithId(const QString &identifier) const override
    {
        return identifier == u"C"_s ? std::make_shared<JUVCalendar>(u"C"_s, u"Work"_s) : nullptr;
    }
    // QHash::value() answers null for an unknown identifier and adds nothing, unlike
    // syncRecordWithIdentifier() below.
    SyncRecordPtr findSyncRecordWithIdentifier(const QString &identifier) const override { return records.value(identifier); }
    SyncRecordPtr syncRecordWithIdentifier(const QString &identifier) const override
    {
        // The record is made on the first request and handed out again later, so an event asked
        // for twice still counts once in records.size().
        if (!records.contains(identifier))
            records.insert(identifier, std::make_shared<SyncRecord>(identifier, SyncRecord::JobEventModify));
        return records.value(identifier);
    }
    // The record is dereferenced, so it must not be null. Removing one that is not held does
    // nothing.
    void removeSyncRecord(const SyncRecordPtr &record) const override { records.remove(record->identifier()); }
    // Notes the running total, not what was added since the last save: eight entries saved and
    // then four more give 8 and 12.
    void writeSyncRecords() const override { saved.append(int(records.size())); }

    // Mutable because the hook methods are const, yet the journal has to change through them.
    mutable QHash<QString, SyncRecordPtr> records;
    mutable QList<int> saved;
};

// Keeps the order of the stored presets; presetsFromCopiedJobEvents() relies on it to find the
// user's own preset first.
QStringList presetNames()
{
    QStringList names;
    for (const JobEventPtr &each : CustomJobEvents::customJobEvents())
        names.append(each->jobEventName());
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Clipboard)
Q_DECLARE_METATYPE(Batch)

// Job events on the pasteboard and dragged within the outline, against the real in-process
// service: the strict encoding, the drop rules, copy, cut and paste through the clipboard,
// and moves that the service carries out whole, keeping identifiers.
class TestJobEventPasteboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Chunks of a few requests: a batch spans chunks with a dozen events, not hundreds.
    void initTestCase() { JobEventRequestBatch::setChunkRequests(Chunk); }
    // The chunk size is a static setting of the request batch, so it is put back to the usual one
    // for whatever runs later in the process.
    void cleanupTestCase() { JobEventRequestBatch::setChunkRequests(NetRequestBatch::ChunkRequests); }
    void init()
    {
        // QtTest calls init() before each data row too, so rows cannot see one another's events. A
        // fixture that fails to start fails the row here, before its body runs.
        if (needsService())
            QVERIFY(m_fixture.start());
    }
    void cleanup()
    {
        if (!needsService())
            return;
        // Timers and the clipboard are not part of the fixture. They are cleared while it is still
        // running, so that neither a timer nor a copied event reaches the next row.
        RunningTimerRegistry::current().stopAllTimers(nullptr);
        QGuiApplication::clipboard()->clear();
        m_fixture.stop();
    }
    void dropRules_data();
    void dropRules();
    void encodingRoundTrip();
    void hostileData_data();
    void hostileData();
    void copyAndPaste();
    void cutStopsTheTimer();
    void movesKeepIdentifiers();
    void foreignDragsMoveNothing();
    void cabinetFilesFollowTheEvent_data();
    void cabinetFilesFollowTheEvent();
    void presetsFromCopiedJobEvents_data();
    void presetsFromCopiedJobEvents();
    void quickTimerDrops_data();
    void quickTimerDrops();
    void manyEventsInOneBatch_data();
    void manyEventsInOneBatch();
    void laterChunkRefused_data();
    void laterChunkRefused();
    void journalSavedOnceAChunk();

private:
    // The drop rules are one pure function, checked without the list and its service.
    static bool needsService() { return qstrcmp(QTest::currentTestFunction(), "dropRules") != 0; }
    JobEventListController &list() { return *m_fixture.list; }
    bool drop(const QMimeData *data, const QString &targetId, int row);
    bool perform(Batch action);
    // The shown project's events as the service holds them, in its order: names, a group's
    // children in brackets.
    QString storedOutline() const;
    // Whether the list shows exactly the events the service holds.
    bool showsWhatIsStored() const;
    // Small enough that addChunkAndMore() fills one and a half chunks with 12 events, which go out
    // as 8 and then 4.
    static constexpr qsizetype Chunk = 8;
    // More events than one chunk carries, "E000" on, at the top level after the group
    // "Stage" holding "Part", the list showing them in the service's order or its reverse;
    // the new events selected.
    QStringList addChunkAndMore(int type, bool reversed = false);
    // How many events the service holds at the top level.
    qsizetype storedCount() const;
    Fixture m_fixture;
};

// Plays the part of the view at the end of a drag: it asks the model whether the drop is allowed
// and only then performs it. The answer is false when either step refuses, so a caller cannot tell
// which one did. As in Qt's models, row -1 means onto the target itself and another row means
// between its children.
bool TestJobEventPasteboard::drop(const QMimeData *data, const QString &targetId, int row)
{
    JobEventListModel *model = list().model();
    // An empty identifier stands for the top level, which is the invalid index. Otherwise the
    // target has to be shown in the list, since its index is looked up from the shown object.
    const QModelIndex parent = targetId.isEmpty() ? QModelIndex() : model->indexOf(Fixture::shown(targetId).get());
    if (!model->canDropMimeData(data, Qt::CopyAction, row, 0, parent))
        return false;
    return model->dropMimeData(data, Qt::CopyAction, row, 0, parent);
}

void TestJobEventPasteboard::dropRules_data()
{
    QTest::addColumn<Pb::DropTarget>("target");
    QTest::addColumn<int>("childIndex");
    QTest::addColumn<QList<Pb::DraggedNode>>("dragged");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("retargeted");
    const Pb::DropTarget topLevel;
    // The flags are given by position, so reordering the members of DropTarget would change these
    // rows without an error. group and emptyGroup differ in the third flag alone, event and
    // inDraggedGroup in the fourth alone.
    const Pb::DropTarget group{true, true, true, false};
    const Pb::DropTarget emptyGroup{true, true, false, false};
    const Pb::DropTarget event{true, false, false, false};
    const Pb::DropTarget inDraggedGroup{true, false, false, true};
    // Positional as well: a plain child sets no flag, a top-level node the first, a child of the
    // very target the second, and a top-level group the first and third.
    const Pb::DraggedNode top{true, false, false};
    const Pb::DraggedNode child{false, false, false};
    const Pb::DraggedNode childOfTarget{false, true, false};
    const Pb::DraggedNode topGroup{true, false, true};
    QTest::newRow("top level between top-level rows") << topLevel << 2 << QList{top} << false << 2;
    // A place between a group's children is answered with -1, the group as a whole: index 1 goes
    // in and -1 comes out. The top level and an event keep the index they were given, as 3 stays 3
    // below.
    QTest::newRow("top level between a group's children") << group << 1 << QList{top} << true << -1;
    QTest::newRow("top level onto a group") << group << -1 << QList{top} << false << -1;
    QTest::newRow("child out to the top level") << topLevel << 3 << QList{child} << true << 3;
    QTest::newRow("child into another group") << group << 0 << QList{child} << true << -1;
    QTest::newRow("child back into its group") << group << 0 << QList{childOfTarget} << false << -1;
    QTest::newRow("child onto an event") << event << -1 << QList{child} << false << -1;
    // The same event and the same dragged child as in the row above. Only the index differs: 0 is
    // taken where -1, onto the event itself, is refused.
    QTest::newRow("child between an event's children") << event << 0 << QList{child} << true << 0;
    QTest::newRow("group into a group") << emptyGroup << 0 << QList{topGroup} << false << -1;
    // The target lies inside what is dragged, so accepting would put a group into itself.
    QTest::newRow("into what is dragged") << inDraggedGroup << 0 << QList{child} << false << 0;
    // The first node alone would be accepted, as "child into another group" shows; the second
    // belongs to the target already and brings the whole drag down.
    QTest::newRow("one of two refused: none moves") << group << 0 << QList{child, childOfTarget} << false << -1;
}

void TestJobEventPasteboard::dropRules()
{
    QFETCH(Pb::DropTarget, target);
    QFETCH(int, childIndex);
    QFETCH(QList<Pb::DraggedNode>, dragged);
    QFETCH(bool, accepted);
    QFETCH(int, retargeted);
    const Pb::DropAnswer answer = Pb::validateDrop(target, childIndex, dragged);
    QCOMPARE(answer.accepted, accepted);
    // Compared for refused drops as well, so the table also fixes the index that comes with a
    // refusal: "child back into its group" turns 0 into -1 although nothing is accepted.
    QCOMPARE(answer.childIndex, retargeted);
}

void TestJobEventPasteboard::encodingRoundTrip()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    // A rate that needs double precision. The nearest single-precision value is 100000.0078125,
    // and six significant digits would give 100000, so a narrower encoding fails the comparison
    // below.
    m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 100000.01}}, group);
    const QString timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"hours"_s, 2}});
    // Only the two top-level events are passed. The fee travels inside its group, which is why two
    // entries come back and not three.
    const QList<JobEventGroupSpecPtr> events{m_fixture.stored(group), m_fixture.stored(timed)};
    const auto decoded = Pb::decode(Pb::encode(events));
    QVERIFY(decoded);
    QCOMPARE(decoded->size(), 2);
    QCOMPARE(decoded->at(0)->children().size(), 1);
    QCOMPARE(decoded->at(0)->children().first()->jobEventRate(), 100000.01);
    QCOMPARE(decoded->at(1)->hours(), 2u);
    // No events at all is a valid encoding. decode() must tell an empty list from data it could
    // not read, so the answer is tested and not its size.
    QVERIFY(Pb::decode(Pb::encode({})));
}

void TestJobEventPasteboard::hostileData_data()
{
    QTest::addColumn<QByteArray>("data");
    // Builds the encoding by hand, so that each part can be wrong on its own: a 13-byte marker, a
    // 16-bit version, a 32-bit count, then each entry as a 32-bit length followed by its bytes.
    // The stream version is fixed to keep that layout the same under a later Qt.
    const auto envelope = [](quint16 version, quint32 count, const QList<QByteArray> &entries, const QByteArray &tail = {}) {
        QByteArray data;
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // Written raw because streaming a C string would put a length before it and a terminating
        // zero after it, and the marker would no longer be the first 13 bytes.
        out.writeRawData("JUVOJOBEVENTS", 13);
        out << version << count;
        for (const QByteArray &entry : entries)
            out << entry;
        data.append(tail);
        return data;
    };
    const QByteArray event = jobEventSpec(*JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType))->data();
    const auto project = std::make_shared<ProjectSpec>();
    // A well-formed archive that holds a project. The entry can be unpacked, so it is the kind of
    // object inside that has to be checked.
    const QByteArray notAnEvent = KeyedArchiver::archivedData(*project);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another program's bytes") << QByteArray("bplist00 whatever");
    QTest::newRow("a later version") << envelope(2, 1, {event});
    QTest::newRow("more entries announced than sent") << envelope(1, 3, {event});
    // Announces 4294967280 entries and sends none. A decoder that reserved room by the count would
    // ask for that memory before it noticed the data had ended.
    QTest::newRow("absurd count") << envelope(1, 0xFFFFFFF0u, {});
    // The one entry is complete and valid; a single byte left over is enough to refuse the whole.
    QTest::newRow("trailing bytes") << envelope(1, 1, {event}, QByteArray("x"));
    QTest::newRow("not a job event") << envelope(1, 1, {notAnEvent});
    QTest::newRow("junk entry") << envelope(1, 1, {QByteArray(64, 'z')});
    // Announces one entry but writes none, so that the length appended below becomes the header of
    // that entry. It is one more than allowed, and no bytes follow it.
    QByteArray longer = envelope(1, 1, {});
    QDataStream out(&longer, QIODevice::Append);
    out << quint32(Pb::MaximumEntrySize + 1);
    QTest::newRow("entry longer than allowed") << longer;
}

void TestJobEventPasteboard::hostileData()
{
    QFETCH(QByteArray, data);
    QVERIFY(!Pb::decode(data));
    // Pasting it changes nothing.
    auto *mime = new QMimeData;
    mime->setData(Pb::MimeType, data);
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    // canPaste() goes by the format alone and is true even for the empty row. Reading the contents
    // is left to paste(), which can then tell the user why it failed.
    QVERIFY(list().canPaste());
    // Counted beforehand, so that the check below proves this paste raised exactly one alert,
    // whatever came earlier.
    const qsizetype alerts = m_fixture.alerts.titles.size();
    QVERIFY(!list().paste());
    QCOMPARE(list().countOfJobEvents(), 0);
    // The user is told, not only the log.
    QCOMPARE(m_fixture.alerts.titles.size(), alerts + 1);
    QCOMPARE(m_fixture.alerts.titles.last(), u"Paste"_s);
    QVERIFY(m_fixture.alerts.texts.last().contains(u"cannot be read"_s));
}

void TestJobEventPasteboard::copyAndPaste()
{
    const QString timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventRate"_s, 80.0}, {u"hours"_s, 2}});
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 120.0}, {u"jobEventNotes"_s, u"Yearly"_s}});
    QVERIFY(list().selectJobEvent(timed));
    list().startTimer();
    QVERIFY(RunningTimerRegistry::current().jobEventForId(timed));
    list().outlineView()->selectAll();
    QVERIFY(list().copy());
    // Copy leaves the timer running.
    QVERIFY(RunningTimerRegistry::current().jobEventForId(timed));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat(Pb::MimeType));
    // The plain text has one line for each event, and notes are part of it. Empty parts are
    // skipped, so a newline at the end does not count as a third line.
    const QStringList lines = data->text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(data->text().contains(u"Yearly"_s));

    // Into the other project: new events with new identifiers, no timer, not checked out.
    QVERIFY(m_fixture.choose(m_fixture.second));
    QVERIFY(list().canPaste());
    QVERIFY(list().paste());
    // Waits because the list fills from the service's pushes, which may arrive after paste() has
    // returned.
    QTRY_COMPARE(list().countOfJobEvents(), 2);
    for (const JobEventGroupSpecPtr &event : list().jobEvents()) {
        QVERIFY(event->uniqueIdentifier() != timed && event->uniqueIdentifier() != fee);
        QVERIFY(!event->timerRunning());
        QVERIFY(!event->checkedout());
        QVERIFY(m_fixture.stored(event->uniqueIdentifier()));
    }
    // The originals stay where they were.
    QVERIFY(m_fixture.stored(timed) && m_fixture.stored(fee));
    // Pasted again: two more, again new.
    QVERIFY(list().paste());
    // The second paste reads the same clipboard data again. Had the new identifiers been fixed at
    // copy time, these events would clash with those of the first paste.
    QTRY_COMPARE(list().countOfJobEvents(), 4);
}

void TestJobEventPasteboard::cutStopsTheTimer()
{
    const QString timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"hours"_s, 1}});
    QVERIFY(list().selectJobEvent(timed));
    list().startTimer();
    QVERIFY(list().cut());
    // Checked without waiting: the timer has to be gone when cut() returns, while the list is
    // given time to follow the service.
    QVERIFY(!RunningTimerRegistry::current().jobEventForId(timed));
    QTRY_COMPARE(list().countOfJobEvents(), 0);
    QVERIFY(!m_fixture.stored(timed));
    // Cut is recorded as a plain delete, so its undo step bears the name of one.
    QCOMPARE(sharedUndoStack().undoText(), u"Delete Job Event"_s);
    // Undo brings the event back; the pasteboard keeps its copy.
    sharedUndoStack().undo();
    // Undo restores the event under its old identifier, as it is looked up by that. The request
    // goes through the service, hence the wait.
    QTRY_VERIFY(m_fixture.stored(timed));
    QVERIFY(list().canPaste());
}

void TestJobEventPasteboard::movesKeepIdentifiers()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(2)}});
    const QString child = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {}, group);
    const QString top = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(5)}});
    list().outlineView()->expandAll();

    // A top-level event dropped between the group's children goes into the group, whole.
    std::unique_ptr<QMimeData> data(list().dragData({Fixture::shown(top)}));
    // In the text form the name comes first, with a tab between it and the next column.
    QVERIFY(data->text().startsWith(u"Layout\t"_s));
    // The event is at the top level already, and a move there would change nothing, so the drop is
    // refused. The same data is still good for the next drop.
    QVERIFY(!drop(data.get(), QString(), 0));
    QVERIFY(drop(data.get(), group, 0));
    QTRY_COMPARE(m_fixture.stored(group)->children().size(), 2);
    // Dropped at row 0 and yet last among the children: a place inside a group is taken as the
    // group itself, and the event is put at its end.
    QCOMPARE(m_fixture.stored(group)->children().last()->uniqueIdentifier(), top);
    // Counts top-level events only, so the moved one no longer adds to it although it is still
    // shown inside the group.
    QTRY_COMPARE(list().countOfJobEvents(), 1);
    QCOMPARE(Fixture::shown(top)->parent(), Fixture::shown(group));

    // Out again to the top level.
    data.reset(list().dragData({Fixture::shown(child)}));
    QVERIFY(drop(data.get(), QString(), 0));
    QTRY_COMPARE(list().countOfJobEvents(), 2);
    QVERIFY(!m_fixture.stored(child)->parent());
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    // Neither move left an undo step; moves are not undoable in this list.
    QCOMPARE(sharedUndoStack().count(), 0);

    // A group never goes into a group, and a refused drop moves nothing.
    data.reset(list().dragData({Fixture::shown(group)}));
    // The group is both what is dragged and the target, so this also covers a drop into itself.
    QVERIFY(!drop(data.get(), group, 0));
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
}

void TestJobEventPasteboard::foreignDragsMoveNothing()
{
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {}, group);
    const QString top = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s);
    list().outlineView()->expandAll();
    // An earlier drag of the outline, abandoned; then another program's data of our type.
    std::unique_ptr<QMimeData> abandoned(list().dragData({Fixture::shown(top)}));
    std::unique_ptr<QMimeData> foreign(Pb::mimeData({m_fixture.stored(top)}, u"Layout"_s));
    // movesKeepIdentifiers() makes this same drop of a top-level event into a group and succeeds,
    // so the refusal comes from where the data was made and not from the target. That the event
    // exists in the service, and that a drag of it was begun earlier, does not help.
    QVERIFY(!drop(foreign.get(), group, 0));
    // The third argument marks whose drag the data is. One that does not match the list's own is
    // refused just like data without any.
    std::unique_ptr<QMimeData> forged(Pb::mimeData({m_fixture.stored(top)}, u"Layout"_s, "guessed"));
    QVERIFY(!drop(forged.get(), group, 0));
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    QVERIFY(!m_fixture.stored(top)->parent());
}

void TestJobEventPasteboard::cabinetFilesFollowTheEvent_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("betweenRows");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("followed");
    const int timed = int(JobEventGroupSpec::TimedType);
    QTest::newRow("dropped onto a timed event") << false << timed << false << true << true;
    QTest::newRow("dropped onto a flat-rate event") << false << int(JobEventGroupSpec::FlatRateType) << false << true << false;
    // The target is still the timed event; row 0 means a place among its children, and only a drop
    // onto the event itself starts following the file.
    QTest::newRow("dropped between rows") << false << timed << true << true << false;
    QTest::newRow("pasted onto the selected timed event") << true << timed << false << true << true;
    // A group has no timer of its own to run, so neither it nor the flat-rate event above follows
    // a file.
    QTest::newRow("pasted onto a selected group") << true << int(JobEventGroupSpec::GroupType) << false << true << false;
    // Another program's data of the cabinet's type, naming a file the cabinet does not list.
    QTest::newRow("dropped file the cabinet does not list") << false << timed << false << false << false;
    QTest::newRow("pasted file the cabinet does not list") << true << timed << false << false << false;
}

// The file cabinet's own drag of two files, onto the job event list: the last file opens
// and the document monitor runs the event's timer while it is in use.
void TestJobEventPasteboard::cabinetFilesFollowTheEvent()
{
    QFETCH(bool, pasted);
    QFETCH(int, type);
    QFETCH(bool, betweenRows);
    QFETCH(bool, listed);
    QFETCH(bool, followed);
    QTemporaryDir folder;
    QStringList paths;
    // The first two files go into the cabinet; the third exists on disk but is never added to it.
    for (const QString &name : {u"notes.txt"_s, u"brief.txt"_s, u"stray.txt"_s}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        paths.append(file.fileName());
    }
    FileCabinetController cabinet;
    cabinet.setCurrentProject(list().currentProject(), true);
    // Taking it off the list leaves "brief.txt" as the last path, the one the final comparison
    // expects to be opened.
    const QString stray = paths.takeLast();
    QCOMPARE(cabinet.addFilesAtPaths(paths), 2);
    QStringList followedBy;
    SubsystemEntries::shared().registerDocumentTracking(
        [&followedBy](const QString &title, const QString &, const QString &event) { followedBy.append(title + u' ' + event); });
    OpenedUrls opened;
    const QString id = m_fixture.add(type, u"Target"_s);
    QVERIFY(!id.isEmpty());
    FileCabinetModel *files = cabinet.model();
    std::unique_ptr<QMimeData> data(files->mimeData({files->index(0, 0), files->index(1, 0)}));
    QVERIFY(data);
    // Setting the same format again replaces the cabinet's own entry, so the data then names only
    // the file the cabinet does not list.
    if (!listed)
        data->setData(FileCabinetModel::MimeType, KeyedArchiver::archivedObjects(QList<AssociatedFilePtr>{AssociatedFile::initWithFilePath(stray)}));
    if (pasted) {
        QVERIFY(list().selectJobEvent(id));
        // Ownership passes to the clipboard, hence release(); data is null from here on.
        QGuiApplication::clipboard()->setMimeData(data.release());
        // The menu item looks at the data's type only; what it names is checked on paste.
        QCOMPARE(list().canPaste(), type == int(JobEventGroupSpec::TimedType));
        QCOMPARE(list().paste(), followed);
    } else {
        QCOMPARE(drop(data.get(), id, betweenRows ? 0 : -1), followed);
    }
    // The callback refers to the local followedBy, so it must be unregistered before this function
    // ends.
    SubsystemEntries::shared().registerDocumentTracking({});
    QGuiApplication::clipboard()->clear();
    // The title comes without the file's suffix, and the callback joins it to the identifier with
    // a space, as in "brief Target-id". "notes.txt" appears in neither list, because only the last
    // of the files is followed.
    QCOMPARE(followedBy, followed ? QStringList{u"brief "_s + id} : QStringList());
    QCOMPARE(opened.urls, followed ? QList<QUrl>{QUrl::fromLocalFile(paths.last())} : QList<QUrl>());
}

void TestJobEventPasteboard::presetsFromCopiedJobEvents_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<Clipboard>("clipboard");
    // Empty when the paste should succeed, otherwise a part of the text the user has to be shown.
    QTest::addColumn<QString>("refusal");
    for (const bool byMenu : {false, true}) {
        const QString how = byMenu ? u"the Edit menu's Paste"_s : u"typed Ctrl+V"_s;
        QTest::addRow("%s: the list's copy", qPrintable(how)) << byMenu << Clipboard::ListsCopy << QString();
        QTest::addRow("%s: text", qPrintable(how)) << byMenu << Clipboard::Text << u"The clipboard holds no job events"_s;
        QTest::addRow("%s: a malformed archive", qPrintable(how)) << byMenu << Clipboard::MalformedArchive << u"cannot be read"_s;
    }
}

// Job events copied from the list become presets in the presets window: a group with its
// child and a timed event with its time, each a preset of its kind, unpaid and without time,
// beside the user's own. Anything else on the clipboard is refused and changes nothing.
void TestJobEventPasteboard::presetsFromCopiedJobEvents()
{
    QFETCH(bool, byMenu);
    QFETCH(Clipboard, clipboard);
    QFETCH(QString, refusal);
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s, {{u"jobEventRate"_s, 100000.01}}, group);
    // Hours and the paid mark are set to values a fresh event does not have, so the checks at the
    // end can see them being cleared while the rate is kept.
    const QString timed = m_fixture.add(JobEventGroupSpec::TimedType, u"Layout"_s, {{u"jobEventRate"_s, 80.0}, {u"hours"_s, 2}, {u"jobEventPaid"_s, 1}});
    list().outlineView()->selectAll();
    QVERIFY(list().copy());
    // Setting text replaces everything on the clipboard, so the list's own format is gone with it.
    // Without this the copy made above would still be pasted.
    if (clipboard == Clipboard::Text) {
        QGuiApplication::clipboard()->setText(u"Layout\t2:00:00\t80.00"_s);
    } else if (clipboard == Clipboard::MalformedArchive) {
        auto *forged = new QMimeData;
        // The marker is right, so the data is taken for job events, but the version that follows
        // reads as 65535 and the decoder has to give up there.
        forged->setData(Pb::MimeType, QByteArray("JUVOJOBEVENTS") + QByteArray(40, '\xff'));
        QGuiApplication::clipboard()->setMimeData(forged);
    }

    CustomJobEventsController presets;
    JobEventPtr own = JobEventFactory::jobEventByType(JobEventGroupSpec::TimedType);
    own->setJobEventName(u"Own"_s);
    // Put in before the paste, so that the paste has something it must leave alone, both in memory
    // and on disk.
    presets.insertInCustomJobEvents(own);
    QDialog *window = presets.window();
    window->resize(560, 320);
    window->show();
    window->activateWindow();
    // Key events and shortcuts reach only the active window, and activation takes a while on some
    // platforms, so typing has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(window));
    presets.tableView()->setFocus();
    const qsizetype alertsBefore = m_fixture.alerts.titles.size();
    if (byMenu) {
        QMenu *edit = window->findChild<QMenuBar *>()->findChild<QMenu *>(u"editMenu"_s);
        QVERIFY(edit);
        const QList<QAction *> items = edit->actions();
        // Found by its text, then checked for the standard shortcut. That way the menu item and
        // the typed keys are known to be the same command before one of them is tried.
        const auto paste = std::find_if(items.cbegin(), items.cend(), [](const QAction *item) { return item->text() == u"Paste"_s; });
        QVERIFY(paste != items.cend());
        QCOMPARE((*paste)->shortcut(), QKeySequence(QKeySequence::Paste));
        (*paste)->trigger();
    } else {
        QTest::keySequence(presets.tableView(), QKeySequence::Paste);
    }

    if (!refusal.isEmpty()) {
        QCOMPARE(m_fixture.alerts.titles.size(), alertsBefore + 1);
        QCOMPARE(m_fixture.alerts.titles.last(), u"Custom Job Events"_s);
        QVERIFY2(m_fixture.alerts.texts.last().contains(refusal), qPrintable(m_fixture.alerts.texts.last()));
        QCOMPARE(presetNames(), QStringList{u"Own"_s});
        // No file at all reads as an empty list, so the size is 0 and not 1 if the user's own
        // preset was never saved.
        QCOMPARE(CustomJobEvents::jobEventDictionariesFromDisk().value_or(QVariantList()).size(), 1);
        window->hide();
        return;
    }
    QCOMPARE(m_fixture.alerts.titles.size(), alertsBefore);
    QStringList names = presetNames();
    // New presets are added after the existing ones, so the user's own is still the first.
    QCOMPARE(names.takeFirst(), u"Own"_s);
    // Sorted because the order among the pasted presets is not part of what is tested.
    names.sort();
    QCOMPARE(names, (QStringList{u"Layout"_s, u"Stage"_s}));
    const QList<JobEventPtr> made = CustomJobEvents::customJobEvents();
    // Skips the user's own preset, which is at the front as checked above.
    for (const JobEventPtr &preset : made.mid(1)) {
        QVERIFY(preset->uniqueIdentifier() != group && preset->uniqueIdentifier() != timed);
        QCOMPARE(preset->jobEventPaid(), int(JobEventGroup::Unbilled));
        if (preset->jobEventName() == u"Stage"_s) {
            QCOMPARE(preset->jobEventType(), int(JobEventGroup::GroupType));
            QCOMPARE(preset->children().size(), 1);
            // The child needs a new identifier as well; a copy that renewed only the group's would
            // fail here.
            QVERIFY(preset->children().first()->uniqueIdentifier() != fee);
            QCOMPARE(preset->children().first()->jobEventRate(), 100000.01);
        } else {
            QCOMPARE(preset->jobEventType(), int(JobEventGroup::TimedType));
            QCOMPARE(preset->jobEventRate(), 80.0);
            QCOMPARE(preset->hours(), 0u);
        }
    }
    // Saved at once; the events in the list are as they were.
    QCOMPARE(CustomJobEvents::jobEventDictionariesFromDisk().value_or(QVariantList()).size(), 3);
    // Making presets must not write into the events they came from: the group keeps its child and
    // the timed event its two hours, which the preset dropped.
    QCOMPARE(m_fixture.stored(group)->children().size(), 1);
    QCOMPARE(m_fixture.stored(timed)->hours(), 2u);
    grabLightAndDark(*window, byMenu ? u"presets-pasted-by-menu"_s : u"presets-pasted"_s);
    window->hide();
}

void TestJobEventPasteboard::quickTimerDrops_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("quickTimers");
    QTest::addColumn<bool>("project");
    // Holds "top" for the top level, or the group's identifier, or nothing when the drop is to be
    // refused; acceptance is derived from it.
    QTest::addColumn<QString>("filedUnder");
    // Where they landed: the project's events as the service holds them.
    QTest::addColumn<QString>("order");
    const QString unchanged = u"Stage[Part],Fee"_s;
    // Row 1 is honoured at the top level: the two events land between the group and the fee, in
    // the order they were dragged.
    QTest::newRow("between top-level rows") << QString() << 1 << true << true << u"top"_s << u"Stage[Part],Call,Visit,Fee"_s;
    QTest::newRow("below the rows") << QString() << -1 << true << true << u"top"_s << u"Stage[Part],Fee,Call,Visit"_s;
    QTest::newRow("onto a group") << u"Stage-id"_s << -1 << true << true << u"Stage-id"_s << u"Stage[Part,Call,Visit],Fee"_s;
    // Row 0 inside the group gives the same outline as a drop onto it, since a place between a
    // group's children is taken as the group and the events go to its end.
    QTest::newRow("between a group's children") << u"Stage-id"_s << 0 << true << true << u"Stage-id"_s << u"Stage[Part,Call,Visit],Fee"_s;
    QTest::newRow("onto an event") << u"Fee-id"_s << -1 << true << true << QString() << unchanged;
    QTest::newRow("no quick timers") << QString() << -1 << false << true << QString() << unchanged;
    QTest::newRow("no project shown") << QString() << -1 << true << false << QString() << unchanged;
}

// Quick timer events dropped on the list are filed in the shown project, at the top level
// or in a group, and leave the quick timers only once the service took them; onto an event
// that holds none, without a project or without the quick timers, nothing happens.
void TestJobEventPasteboard::quickTimerDrops()
{
    QFETCH(QString, target);
    QFETCH(int, row);
    QFETCH(bool, quickTimers);
    QFETCH(bool, project);
    QFETCH(QString, filedUnder);
    QFETCH(QString, order);
    const QString group = m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s);
    m_fixture.add(JobEventGroupSpec::FlatRateType, u"Part"_s, {}, group);
    const QString fee = m_fixture.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
    QVERIFY(!group.isEmpty() && !fee.isEmpty());
    QStringList leftQuickTimers;
    // With no callback registered there is nobody to tell that the events were filed, and the list
    // then refuses the drop. The callback is also how the test learns which events left.
    if (quickTimers)
        SubsystemEntries::shared().registerQuickTimerEventsFiled([&leftQuickTimers](const QStringList &identifiers) { leftQuickTimers += identifiers; });
    QList<JobEventGroupSpecPtr> events;
    QStringList identifiers;
    for (const QString &name : {u"Call"_s, u"Visit"_s}) {
        const JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        made->setJobEventName(name);
        events.append(jobEventSpec(*made));
        // Noted before the drop, because filing has to keep these identifiers and not make new
        // ones as pasting does.
        identifiers.append(events.last()->uniqueIdentifier());
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(ProjectListDragAndDrop::QuickTimerEventsMimeType, JobEventSpecFactory::dataWithJobEvents(events));
    // Done after the events were added, so the project is still in the service and its outline can
    // be compared although the list shows none.
    if (!project)
        list().setCurrentProject(nullptr, true);

    const bool accepted = drop(data.get(), target, row);
    // The callback refers to the local leftQuickTimers. It is removed before the comparisons, as a
    // failing one returns from the function at once.
    SubsystemEntries::shared().registerQuickTimerEventsFiled({});
    QCOMPARE(accepted, !filedUnder.isEmpty());
    // Compared as lists, so the identifiers have to be reported once each and in the order they
    // were dragged.
    QCOMPARE(leftQuickTimers, accepted ? identifiers : QStringList());
    for (const QString &identifier : std::as_const(identifiers)) {
        const JobEventGroupSpecPtr stored = m_fixture.stored(identifier);
        QCOMPARE(stored != nullptr, accepted);
        if (!stored)
            continue;
        const JobEventGroupSpecPtr parent = m_fixture.stored(group);
        const bool inGroup = std::any_of(parent->children().cbegin(), parent->children().cend(),
                                         [&](const JobEventGroupSpecPtr &child) { return child->uniqueIdentifier() == identifier; });
        // For a drop at the top level filedUnder is "top", which is no identifier, so the event
        // must then not be among the group's children.
        QCOMPARE(inGroup, filedUnder == group);
    }
    QCOMPARE(storedOutline(), order);
    // The list follows the service's pushes.
    if (accepted && filedUnder == group)
        QTRY_COMPARE(Fixture::shown(group)->children().size(), 3);
    else if (accepted)
        QTRY_COMPARE(list().countOfJobEvents(), 4);
}

// Asks the gateway and not the list, and for the fixture's first project whatever the list is
// showing. A change the list made only for itself therefore does not appear here.
QString TestJobEventPasteboard::storedOutline() const
{
    return JobEventsTest::outline(NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_fixture.first));
}

bool TestJobEventPasteboard::showsWhatIsStored() const
{
    // Takes the events with their children and sorts the identifiers, so the comparison is about
    // which events there are and not about their order. The list may sort by date while the
    // service keeps its own order.
    const auto identifiers = [](const QList<JobEventGroupSpecPtr> &events) {
        QStringList all;
        for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(events))
            all.append(event->uniqueIdentifier());
        all.sort();
        return all;
    };
    // The model is checked beside the controller: its top-level rows must be as many as the
    // controller's events, or the outline has missed a change.
    const JobEventListModel *model = m_fixture.list->model();
    return identifiers(m_fixture.list->jobEvents())
        == identifiers(NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_fixture.first))
        && model->rowCount() == m_fixture.list->jobEvents().size();
}

// Runs the command under test and returns whether it reports success. Paste and delete work on the
// selection and clipboard the caller prepared, while the quick timers and the move bring their own
// data.
bool TestJobEventPasteboard::perform(Batch action)
{
    switch (action) {
    case Batch::Paste:
        return list().paste();
    case Batch::PasteIntoGroup:
        // This replaces the selection, so the events have to be on the clipboard before. A group
        // that is not shown ends the action without pasting.
        return list().selectJobEvent(u"Stage-id"_s) && list().paste();
    case Batch::QuickTimers: {
        QList<JobEventGroupSpecPtr> events;
        for (const QString &name : {u"Call"_s, u"Visit"_s, u"Walk"_s}) {
            const JobEventPtr made = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
            made->setJobEventName(name);
            events.append(jobEventSpec(*made));
        }
        QMimeData data;
        data.setData(ProjectListDragAndDrop::QuickTimerEventsMimeType, JobEventSpecFactory::dataWithJobEvents(events));
        // An empty callback is enough to have the drop accepted; quickTimerDrops() shows that it
        // is refused when none is registered.
        SubsystemEntries::shared().registerQuickTimerEventsFiled([](const QStringList &) {});
        const bool dropped = drop(&data, QString(), 1);
        SubsystemEntries::shared().registerQuickTimerEventsFiled({});
        return dropped;
    }
    case Batch::MoveIntoGroup: {
        // Takes the three events by fixed identifiers and not from the selection, so it fits only
        // tests that add A, B and C.
        const std::unique_ptr<QMimeData> data(list().dragData({Fixture::shown(u"A-id"_s), Fixture::shown(u"B-id"_s), Fixture::shown(u"C-id"_s)}));
        return drop(data.get(), u"Stage-id"_s, 0);
    }
    case Batch::Delete:
        return list().deleteJobEvent();
    }
    // Each Batch value returns inside the switch; this line only gives the function an end that
    // returns.
    return false;
}

void TestJobEventPasteboard::manyEventsInOneBatch_data()
{
    QTest::addColumn<Batch>("action");
    QTest::addColumn<QStringList>("selected");
    // The event the service holds checked out, for a restricted user: its batch is refused.
    QTest::addColumn<QString>("checkedOut");
    QTest::addColumn<QString>("after");
    // False for refused batches, and also for moves and filed quick timers, which leave no undo
    // step even when they succeed.
    QTest::addColumn<bool>("undoable");
    const QString before = u"A,B,C,Stage[Part]"_s;
    const QStringList three{u"A"_s, u"B"_s, u"C"_s};
    QTest::newRow("paste") << Batch::Paste << three << QString() << u"A,B,C,Stage[Part],A,B,C"_s << true;
    QTest::newRow("paste into the selected group") << Batch::PasteIntoGroup << three << QString() << u"A,B,C,Stage[Part,A,B,C]"_s << true;
    QTest::newRow("paste into a group checked out") << Batch::PasteIntoGroup << three << u"Stage"_s << before << false;
    QTest::newRow("quick timers dropped between rows") << Batch::QuickTimers << QStringList() << QString() << u"A,Call,Visit,Walk,B,C,Stage[Part]"_s << false;
    QTest::newRow("rows dropped into a group") << Batch::MoveIntoGroup << three << QString() << u"Stage[Part,A,B,C]"_s << false;
    QTest::newRow("rows dropped, one checked out") << Batch::MoveIntoGroup << three << u"B"_s << before << false;
    QTest::newRow("delete") << Batch::Delete << three << QString() << u"Stage[Part]"_s << true;
    // Deleting the group takes "Part" with it. The undo has to bring back the child, and put A and
    // C at their places around B.
    QTest::newRow("delete a group and events around it") << Batch::Delete << QStringList{u"A"_s, u"Stage"_s, u"C"_s} << QString() << u"B"_s << true;
    QTest::newRow("delete, one checked out") << Batch::Delete << three << u"C"_s << before << false;
}

// Pasting, dropping and deleting many job events send one request of the project's changes,
// and the list shows its pushes in one change of the outline; a batch the service refuses
// in part is refused whole, shows the "Server Error" sheet and changes nothing. Paste and
// delete are one undo step each, undone and redone as one batch again.
void TestJobEventPasteboard::manyEventsInOneBatch()
{
    QFETCH(Batch, action);
    QFETCH(QStringList, selected);
    QFETCH(QString, checkedOut);
    QFETCH(QString, after);
    QFETCH(bool, undoable);
    // The start dates follow the names, with the group on the fourth day, so that the list shows
    // the events in the order in which the service holds them.
    for (const auto &[name, day] : {std::pair{u"A"_s, 1}, std::pair{u"B"_s, 2}, std::pair{u"C"_s, 3}})
        QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, name, {{u"jobEventStartDate"_s, JobEventsTest::at(day)}}).isEmpty());
    QVERIFY(!m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(4)}}).isEmpty());
    QVERIFY(!m_fixture.add(JobEventGroupSpec::FlatRateType, u"Part"_s, {}, u"Stage-id"_s).isEmpty());
    const QString before = storedOutline();
    QCOMPARE(before, u"A,B,C,Stage[Part]"_s);
    list().outlineView()->expandAll();
    // Collected into one selection first, so the outline changes its selection once and does not
    // pass through partial ones.
    QItemSelection rows;
    for (const QString &name : std::as_const(selected)) {
        const QModelIndex index = list().model()->indexOf(Fixture::shown(name + u"-id"_s).get());
        rows.select(index, index);
    }
    list().outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (action == Batch::Paste || action == Batch::PasteIntoGroup)
        QVERIFY(list().copy());
    const QString client = NetClientController::sharedInstance().clientId();
    // A failed check returns from the function at once, so the restriction is lifted by a guard
    // and not by a last line. It refers to client, which is declared before it and so outlives it.
    const auto unrestricted = qScopeGuard([&client] {
        ServerController::sharedInstance().setRestrictedPermissions(false, client);
        Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    });
    if (!checkedOut.isEmpty()) {
        // Only the service knows: the list's copy lets the request go.
        ServerController::sharedInstance().setRestrictedPermissions(true, client);
        // The permission reaches the client as a message from the service, so the test waits until
        // the client knows of it.
        QTRY_VERIFY(ClientPermissionsController::restrictedPermission());
        // Set on the service's own object and without a request. The list therefore still believes
        // the event is free, sends its batch, and it is the service that refuses.
        JobEventGroup::jobEventForId(checkedOut + u"-id"_s)->setCheckedout(true);
    }
    QStringList answered;
    int resets = 0;
    int rowChanges = 0;
    // Goes before what its connections count.
    QObject watching;
    QObject::connect(NetClientController::sharedInstance().gateway().server().connection(), &NetClientConnection::frameRead, &watching,
                     [&answered](bool isReply, const QString &operation, const QCborArray &) {
                         if (isReply)
                             answered.append(operation);
                     });
    QObject::connect(list().model(), &QAbstractItemModel::modelReset, &watching, [&resets] { ++resets; });
    QObject::connect(list().model(), &QAbstractItemModel::rowsInserted, &watching, [&rowChanges] { ++rowChanges; });
    QObject::connect(list().model(), &QAbstractItemModel::rowsRemoved, &watching, [&rowChanges] { ++rowChanges; });
    // Checks one command and resets the counters for the next. It holds when one batch request was
    // answered, no single insert, remove or move was, and the model changed by the expected number
    // of resets without any row signal. Three events fit in a chunk of eight, so a second request
    // would mean they were split up.
    const auto oneBatch = [&answered, &resets, &rowChanges](int outlineChanges) {
        // Replies to other requests, such as the reads made by storedOutline(), are noted too but
        // count neither for nor against.
        const bool single = std::any_of(answered.cbegin(), answered.cend(), [](const QString &operation) {
            return operation.startsWith(u"insertJobEventOnServer:"_s) || operation.startsWith(u"removeInJobEvents:"_s)
                || operation.startsWith(u"moveJobEventWithId:"_s);
        });
        const bool taken = answered.count(u"applyRequests:inProjectWithId:from:"_s) == 1 && !single && resets == outlineChanges && rowChanges == 0;
        answered.clear();
        resets = 0;
        rowChanges = 0;
        return taken;
    };

    const bool refused = !checkedOut.isEmpty();
    QCOMPARE(perform(action), !refused);
    QCOMPARE(storedOutline(), after);
    // Compared without waiting, here and after undo and redo: the list has to be up to date when
    // the command returns.
    QVERIFY(showsWhatIsStored());
    // A refused batch must not touch the outline at all, so no reset is expected for it.
    QVERIFY(oneBatch(refused ? 0 : 1));
    // A move refused by the service is a drop refused; the others tell why.
    QCOMPARE(m_fixture.alerts.titles, refused && action != Batch::MoveIntoGroup ? QStringList{u"Server Error"_s} : QStringList());
    QCOMPARE(sharedUndoStack().count(), undoable ? 1 : 0);
    if (!undoable)
        return;
    // Taken after the first run, children included, to be held against the identifiers after redo.
    QStringList identifiers;
    for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(list().jobEvents()))
        identifiers.append(event->uniqueIdentifier());
    identifiers.sort();
    // One step puts everything back where it was, and one step does it again.
    sharedUndoStack().undo();
    QCOMPARE(storedOutline(), before);
    QVERIFY(showsWhatIsStored());
    QVERIFY(oneBatch(1));
    sharedUndoStack().redo();
    QCOMPARE(storedOutline(), after);
    QVERIFY(showsWhatIsStored());
    QVERIFY(oneBatch(1));
    QStringList again;
    for (const JobEventGroupSpecPtr &event : JobEventGroupSpec::flattenChildrenEventsInEvents(list().jobEvents()))
        again.append(event->uniqueIdentifier());
    again.sort();
    // Redo has to restore the same identifiers. If a repeated paste made new ones, the outline of
    // names would look right and this would still fail.
    QCOMPARE(again, identifiers);
}

// Sets up the batches that span chunks and returns the identifiers of the new events in order of
// insertion. An empty list means that some step failed, which callers must check before they use
// it.
QStringList TestJobEventPasteboard::addChunkAndMore(int type, bool reversed)
{
    // 8 + 8 / 2 = 12, a full chunk and a half one, so there is always a second chunk, and its size
    // differs from the first.
    const int count = int(Chunk + Chunk / 2);
    if (m_fixture.add(JobEventGroupSpec::GroupType, u"Stage"_s, {{u"jobEventStartDate"_s, JobEventsTest::at(1)}}).isEmpty()
        || m_fixture.add(JobEventGroupSpec::FlatRateType, u"Part"_s, {}, u"Stage-id"_s).isEmpty())
        return {};
    // Sent as one batch, which is quicker than one request each.
    JobEventRequestBatch batch(NetClientController::sharedInstance().gateway(), m_fixture.first);
    QStringList identifiers;
    for (int i = 0; i < count; ++i) {
        const JobEventPtr made = JobEventFactory::jobEventByType(type);
        // Padded to three digits, so the names sort as the numbers do; the eighth event is "E007"
        // with the identifier "E007-id".
        made->setJobEventName(u"E%1"_s.arg(i, 3, 10, QLatin1Char('0')));
        made->setUniqueIdentifier(made->jobEventName() + u"-id"_s);
        // One minute apart, and all later than the group's date. Reversed, E011 starts eleven
        // minutes before E000 and is shown first, while the service still holds the events as they
        // were inserted.
        made->setJobEventStartDate(JobEventsTest::at(10).addSecs((reversed ? -60 : 60) * i));
        batch.insert(jobEventSpec(*made)->data(), QString(), -1);
        identifiers.append(made->uniqueIdentifier());
    }
    // The answers come one for each request, so this compares their number as well as their
    // values: 12 times true.
    if (batch.send().taken != QList<bool>(count, true))
        return {};
    // Shown afresh, in the list's order.
    list().refreshJobEvents();
    // The group counts as one top-level event and "Part" as none, so 12 events make 13.
    if (!QTest::qWaitFor([&] { return list().countOfJobEvents() == count + 1; }))
        return {};
    QItemSelection rows;
    for (const QString &identifier : std::as_const(identifiers)) {
        const QModelIndex index = list().model()->indexOf(Fixture::shown(identifier).get());
        rows.select(index, index);
    }
    list().outlineView()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Confirms the selection really took hold, since the tests paste, move or delete exactly what
    // is selected.
    return list().selectedJobEvents().size() == count ? identifiers : QStringList();
}

qsizetype TestJobEventPasteboard::storedCount() const
{
    return NetClientController::sharedInstance().gateway().jobEventSpecsForProjectWithId(m_fixture.first).size();
}

void TestJobEventPasteboard::laterChunkRefused_data()
{
    QTest::addColumn<Batch>("action");
    // The list shows the events in the reverse of the service's order.
    QTest::addColumn<bool>("reversed");
    QTest::newRow("paste into a group") << Batch::PasteIntoGroup << false;
    QTest::newRow("delete") << Batch::Delete << false;
    QTest::newRow("rows dropped into a group") << Batch::MoveIntoGroup << false;
    QTest::newRow("rows dropped into a group, shown in reverse") << Batch::MoveIntoGroup << true;
}

// A batch of more than one chunk whose second chunk the service refuses changes nothing:
// what the first did is taken back, moves to the very places they left whatever the
// order shown; the list shows what the service holds, no undo step is recorded, and the
// command tells that it failed.
void TestJobEventPasteboard::laterChunkRefused()
{
    QFETCH(Batch, action);
    QFETCH(bool, reversed);
    const QStringList identifiers = addChunkAndMore(JobEventGroupSpec::FlatRateType, reversed);
    QVERIFY(!identifiers.isEmpty());
    const QString before = storedOutline();
    if (action == Batch::PasteIntoGroup)
        QVERIFY(list().copy());
    // The group, with the earliest date, is at 0, so the first of the new events is at 1. This
    // proves that the list is in fact reversed before the test relies on it.
    QCOMPARE(list().jobEvents().at(1)->uniqueIdentifier(), reversed ? identifiers.last() : identifiers.first());
    QCOMPARE(sharedUndoStack().count(), 0);

    // The second chunk is refused once the first is answered; the service takes requests
    // again after: the events moved or deleted, or the group pasted into, checked out for
    // a restricted user.
    const QString client = NetClientController::sharedInstance().clientId();
    // A paste is refused by the state of the group it goes into, and a move or delete by that of
    // the events themselves.
    const QStringList guarded = action == Batch::PasteIntoGroup ? QStringList{u"Stage-id"_s} : identifiers;
    // Turns the refusal on and off as a whole: the restriction on the user and the checked-out
    // mark on each guarded event. Either alone is not what the service refuses.
    const auto guard = [&guarded, &client](bool on) {
        ServerController::sharedInstance().setRestrictedPermissions(on, client);
        for (const QString &identifier : guarded) {
            // By the time this runs the first chunk may have been carried out, and events it
            // deleted can no longer be looked up.
            if (JobEventGroup *stored = JobEventGroup::jobEventForId(identifier))
                stored->setCheckedout(on);
        }
    };
    // Lifts the refusal even when a check fails halfway and returns, so the next row starts with
    // an unrestricted user.
    const auto unguarded = qScopeGuard([&] {
        guard(false);
        Defaults::standard().removeObjectForKey(u"restrictedConnectedUsers"_s);
    });
    int batches = 0;
    QObject watching;
    // Only replies to batch requests are counted, as the test for the operation stands before the
    // increment. The first reply gives 1 and turns the refusal on, the second gives 2 and turns it
    // off, so the request that takes the first chunk back is accepted. The third gives 3 and
    // changes nothing.
    QObject::connect(NetClientController::sharedInstance().gateway().server().connection(), &NetClientConnection::frameRead, &watching,
                     [&](bool isReply, const QString &operation, const QCborArray &) {
                         if (isReply && operation == u"applyRequests:inProjectWithId:from:"_s && ++batches <= 2)
                             guard(batches == 1);
                     });

    bool done = false;
    // Drags the whole selection here, since perform() would drag A, B and C, which this test does
    // not add.
    if (action == Batch::MoveIntoGroup) {
        const std::unique_ptr<QMimeData> data(list().dragData(list().selectedJobEvents()));
        done = drop(data.get(), u"Stage-id"_s, 0);
    } else {
        done = perform(action);
    }
    QVERIFY(!done);
    // The first chunk, the refused second one, and one more request that undoes the first.
    QCOMPARE(batches, 3);
    // The outline has the names in order, so moved events that came back in other places would be
    // noticed even where none is lost.
    QCOMPARE(storedOutline(), before);
    QVERIFY(showsWhatIsStored());
    QCOMPARE(sharedUndoStack().count(), 0);
    QCOMPARE(m_fixture.alerts.titles, action == Batch::MoveIntoGroup ? QStringList() : QStringList{u"Server Error"_s});
}

// Pasting into a project synchronised with a calendar journals each new timed event, the
// journal saved once a chunk as its answer comes, never once an event: a stop after the
// first chunk keeps its entries.
void TestJobEventPasteboard::journalSavedOnceAChunk()
{
    const QStringList identifiers = addChunkAndMore(JobEventGroupSpec::TimedType);
    QVERIFY(!identifiers.isEmpty());
    // Copied before the project is linked to a calendar, so that the paste alone runs with the
    // link in place.
    QVERIFY(list().copy());
    const ProjectPtr project = Project::projectForId(m_fixture.first);
    QVERIFY(project);
    // Linked only after the first events were added; otherwise the journal would have to account
    // for those too.
    project->setSyncWithiCal(true);
    project->setCalendarIdentifier(u"C"_s);
    SavedJournal journal;
    // Puts the journal in place of the usual hooks for the rest of the scope. It is declared after
    // the journal and so is gone before it.
    const ScopedHook<CalendarLinkHooks> journalled(journal);
    // Leaves one plain event selected instead of all twelve. It is not a group, so the copies go
    // to the top level, where the next check counts them.
    QVERIFY(list().selectJobEvent(identifiers.first()));

    QVERIFY(list().paste());
    // Twelve originals, twelve copies and the group: 2 * 12 + 1 = 25.
    QCOMPARE(storedCount(), 2 * identifiers.size() + 1);
    QCOMPARE(journal.records.size(), identifiers.size());
    // The total at each save: 8 after the first chunk and 12 after the second. One save for each
    // event would give twelve numbers, and a single one at the end just 12.
    QCOMPARE(journal.saved, (QList<int>{int(Chunk), int(identifiers.size())}));
}

// The test class is declared in this source file and not in a header, so the code moc makes for
// its slots has to be included after it.
QTEST_MAIN(TestJobEventPasteboard)
#include "tst_jobeventpasteboard.moc"
