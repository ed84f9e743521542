#include "ToDosTestSupport.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/journal/SyncJournal.h"
#include "calendar/links/JUVCalendarList.h"
#include "foundation/calendar/CalendarStore.h"
#include "shell/registry/SubsystemEntries.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using ToDosTest::Fixture;

// The to-do pane's import of a calendar's to-dos through calendar sync's entry, as the
// client program registers it, against the in-process service and the calendar store on
// a temporary folder.
class TestToDoCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void importThroughTheLinkedCalendar();

private:
    ToDoController &pane() { return *m_fixture.pane; }
    // The names of what the service holds of the shown project, sorted.
    QStringList storedNames() const;
    Fixture m_fixture;
};

void TestToDoCalendar::init()
{
    QVERIFY(m_fixture.start());
    Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_fixture.lists.root->filePath(u"Calendars"_s));
    CalendarStore::resetSharedCalendarStore();
}

void TestToDoCalendar::cleanup()
{
    m_fixture.stop();
    SubsystemEntries::resetShared();
    CalendarStore::resetSharedCalendarStore();
    SyncJournal::resetShared();
    JUVCalendarList::resetShared();
    Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
}

QStringList TestToDoCalendar::storedNames() const
{
    QStringList names;
    for (const auto &toDo : m_fixture.stored())
        names.append(toDo->name() + u'|' + toDo->calEventID());
    names.sort();
    return names;
}

void TestToDoCalendar::importThroughTheLinkedCalendar()
{
    CalendarStore &store = CalendarStore::sharedCalendarStore();
    // Two calendars of one title: only the linked one's to-dos come.
    const auto work = store.addCalendar(u"Work"_s);
    const auto other = store.addCalendar(u"Work"_s);
    QVERIFY(work && other);
    const QString name = u"Call \"Acme\"\nend tell"_s;
    for (const auto &[calendar, uid, summary] : {std::tuple{other->identifier, u"t1"_s, name}, std::tuple{other->identifier, u"t2"_s, u"Send"_s},
                                                 std::tuple{work->identifier, u"t3"_s, u"Elsewhere"_s}}) {
        CalendarItem item;
        item.kind = CalendarItem::ToDo;
        item.uid = uid;
        item.summary = summary;
        QVERIFY(store.addItem(calendar, item));
    }

    // A project without a calendar imports nothing.
    pane().importiCalToDos();
    QVERIFY(m_fixture.stored().isEmpty());
    QVERIFY(m_fixture.alerts.titles.isEmpty());

    CalendarJournalHooks journal;
    ScopedHook<CalendarLinkHooks> installed(journal);
    const auto link = std::make_shared<JUVCalendar>(other->identifier, u"Work"_s);
    JUVCalendarList::sharedCalendarList().addCalendar(link);
    pane().currentProject()->setCalendar(link);
    QTRY_VERIFY(pane().currentProject()->calendar());

    // Without calendar sync's entry: told, nothing added.
    pane().importiCalToDos();
    QCOMPARE(m_fixture.alerts.titles, QStringList{u"Error"_s});
    QVERIFY(m_fixture.stored().isEmpty());

    SubsystemEntries::shared().registerCalendarImport({&CalendarFileImport::jobEventsFromCalendar, &CalendarFileImport::toDosFromCalendar});
    pane().importiCalToDos();
    QCOMPARE(storedNames(), (QStringList{name + u"|t1"_s, u"Send|t2"_s}));
    QCOMPARE(pane().allToDos().size(), 2);
    // A second import brings nothing twice.
    pane().importiCalToDos();
    QCOMPARE(storedNames().size(), 2);
    // The import is one undo.
    sharedUndoStack().undo();
    QTRY_VERIFY(m_fixture.stored().isEmpty());

    // The linked calendar gone from the store: told, nothing added.
    QVERIFY(QDir(QDir(store.directory()).filePath(other->identifier)).removeRecursively());
    pane().importiCalToDos();
    QCOMPARE(m_fixture.alerts.titles, (QStringList{u"Error"_s, u"Error"_s}));
    QCOMPARE(m_fixture.alerts.texts.constLast(), u"The calendar could not be found."_s);
    QVERIFY(m_fixture.stored().isEmpty());
}

QTEST_MAIN(TestToDoCalendar)
#include "tst_todocalendar.moc"
