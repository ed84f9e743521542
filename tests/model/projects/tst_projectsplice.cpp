#include "ProjectSaveSupport.h"

#include "foundation/io/SplicedFile.h"
#include "model/jobevents/EventThreads.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/jobevents/UserLog.h"
#include "tests/DiskCutsShort.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimeZone>

#include <cstring>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using FileChange = std::function<QByteArray(const QByteArray &)>;
Q_DECLARE_METATYPE(FileChange)
using NoteChange = std::function<void(QByteArray &)>;
Q_DECLARE_METATYPE(NoteChange)

namespace {

void allEvents(const QList<JobEventPtr> &events, QList<JobEventGroup *> &all)
{
    for (const JobEventPtr &event : events) {
        all.append(event.get());
        allEvents(event->children(), all);
    }
}

quint64 inode(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// The values libplist, an independent reader, finds in the XML: handed back to ours in
// its binary form.
QVariant libplistRead(const QByteArray &xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    if (!root)
        return {};
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    const QByteArray back(binary, qsizetype(length));
    plist_to_bin_free(binary);
    return PropertyList::fromData(back).value_or(QVariant());
}

// The note's header: a magic word and the file's stamp, the lengths of the path and of
// the note after it, and their sum. The note: a version word, the seed, then entries of
// an offset, a length, a hash, a depth with the blanks after the event, and a count of
// descendants.
constexpr qsizetype NoteHeaderSize = 64;
constexpr qsizetype PathLengthAt = 40;
constexpr qsizetype NoteLengthAt = 48;
constexpr qsizetype SumAt = 56;
enum EntryField { Offset, Length, Hash, Depth, Descendants, EntryFields };

qint64 &entryField(QByteArray &note, qsizetype entry, EntryField field)
{
    return reinterpret_cast<qint64 *>(note.data() + 16)[entry * EntryFields + field];
}

// Changes the note kept on the file at path and makes its sum again, as a forger would.
void forgeNote(const QString &path, const NoteChange &change)
{
    SplicedFile::settleNotes();
    QByteArray kept = readFile(notePath(path));
    QVERIFY(kept.size() > NoteHeaderSize);
    quint64 pathLength = 0;
    std::memcpy(&pathLength, kept.constData() + PathLengthAt, sizeof pathLength);
    const QByteArray keptPath = kept.mid(NoteHeaderSize, qsizetype(pathLength));
    QByteArray note = kept.mid(NoteHeaderSize + qsizetype(pathLength));
    QVERIFY(note.size() > 16 && (note.size() - 16) % (EntryFields * 8) == 0);
    change(note);
    const quint64 noteLength = quint64(note.size());
    kept = kept.left(NoteHeaderSize) + keptPath + note;
    std::memcpy(kept.data() + NoteLengthAt, &noteLength, sizeof noteLength);
    constexpr size_t SumSeed = 0x4a55564f4e4f5445;
    const quint64 sum = qHashMulti(SumSeed, qHashBits(keptPath.constData(), size_t(keptPath.size()), 0), qHashBits(note.constData(), size_t(note.size()), 0));
    std::memcpy(kept.data() + SumAt, &sum, sizeof sum);
    writeFile(notePath(path), kept);
}

// The first entry of a group with children.
qsizetype firstGroup(QByteArray &note)
{
    const qsizetype entries = (note.size() - 16) / (EntryFields * 8);
    for (qsizetype i = 0; i < entries; ++i) {
        if (entryField(note, i, Descendants) > 0)
            return i;
    }
    return -1;
}

// The local time zone from now on, as a user moving the computer's clock sets it.
// Small projects take their members in on several threads too while the guard lives.
auto threadedFrom(bool threaded)
{
    if (threaded)
        EventThreads::threadFrom(2);
    return qScopeGuard([] { EventThreads::threadFrom(2000); });
}

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    ::tzset();
}

// The argument that makes the test program the earlier process of a test: it loads the
// project with the id given from the data folder given, and saves it.
constexpr char LoadAndSave[] = "--load-and-save";

int loadAndSave(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    JobEventFactory::registerArchiveClasses();
    Project::registerArchiveClass();
    ProjectToDo::registerArchiveClass();
    AssociatedFile::registerArchiveClass();
    FixedClock clock{Now};
    const ScopedHook<Clock> scopedClock{clock};
    RecordingServices services;
    const ScopedHook<UserInterfaceServices> scopedServices{services};
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, QFile::decodeName(argv[2]));
    const ProjectPtr project = Project::loadProjectWithId(QString::fromUtf8(argv[3]));
    return project && project->writeProjectToDisk() && services.texts.isEmpty() ? 0 : 1;
}

} // namespace

// Saves after the first: what they take from the last file and its note, and what they write.
class TestProjectSplice : public ProjectFixture
{
    Q_OBJECT

private Q_SLOTS:
    // A save after a save writes again only the events that changed: whichever way a
    // change is made, the file must be what writing the whole project afresh gives. Each
    // change is made once to the project that wrote the file, and to the project loaded
    // from it: once before the event loop took in its events, so that the first save takes
    // in every event itself, and once after.
    void everyChangeReachesTheSavedFile_data()
    {
        QTest::addColumn<ProjectChange>("change");
        QTest::addColumn<bool>("changesFile");
        QTest::addColumn<bool>("afterLoad");
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<bool>("takenIn");
        struct Rows
        {
            const char *name;
            ProjectChange change;
            Rows &operator<<(const ProjectChange &made)
            {
                change = made;
                return *this;
            }
            void operator<<(bool changesFile) const
            {
                QTest::newRow(name) << change << changesFile << false << false << false;
                QTest::addRow("%s, after a load", name) << change << changesFile << true << false << false;
                QTest::addRow("%s, after a load taken in", name) << change << changesFile << true << false << true;
                QTest::addRow("%s, threaded", name) << change << changesFile << false << true << false;
                QTest::addRow("%s, after a load, threaded", name) << change << changesFile << true << true << false;
            }
        };
        const auto row = [](const char *name) { return Rows{name, {}}; };
        const auto named = [](const QString &name, std::function<void(JobEventGroup &)> change) {
            return ProjectChange([=](Project &project) { change(*eventNamed(project, name)); });
        };
        row("tracked setter") << named(u"Design"_s, [](JobEventGroup &e) { e.setJobEventName(u"Redesign"_s); }) << true;
        row("untracked setter") << named(u"Design"_s, [](JobEventGroup &e) { e.setMarkupRate(12.5); }) << true;
        row("key-value coding") << named(u"Design"_s, [](JobEventGroup &e) { QVERIFY(e.takeValueForKey(u"Late"_s, u"jobEventNotes"_s)); }) << true;
        row("plain values") << named(u"Design"_s, [](JobEventGroup &e) { e.storePlainValues({.rate = 90, .earnings = 90}); }) << true;
        row("child of a group") << named(u"Child"_s, [](JobEventGroup &e) { e.setJobEventRate(99); }) << true;
        // The first of two groups inside a group is written afresh after the second's
        // children were hashed.
        row("child of the first of two inner groups") << ProjectChange([](Project &project) {
            JobEventGroup *group = eventNamed(project, u"Group"_s);
            for (const QString &name : {u"Inner"_s, u"Later"_s}) {
                JobEventPtr inner = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
                inner->setJobEventName(name);
                inner->insertInChildren(flat(3, 0, name + u" child"_s), 0);
                group->insertInChildren(inner, group->children().size());
            }
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Inner child"_s)->setJobEventRate(4);
        }) << true;
        row("sum read into a group") << ProjectChange([](Project &project) {
            eventNamed(project, u"Child"_s)->storePlainValues({.rate = 70, .earnings = 70});
            // Reading the rate stores the sum of the children's rates in the group.
            QCOMPARE(eventNamed(project, u"Group"_s)->jobEventRate(), 40.0);
        }) << true;
        row("timer started") << ProjectChange([](Project &project) { project.startTimer(nullptr, u"ann"_s, u"A1"_s); }) << true;
        row("timer started and stopped") << ProjectChange([](Project &project) {
            project.startTimer(nullptr, u"ann"_s, u"A1"_s);
            project.startTimer(nullptr, u"ann"_s, u"A1"_s);
        }) << true;
        row("timer log edited in place") << ProjectChange([](Project &project) { timedEvent(project)->userLog().first()->setUser(u"bob"_s); }) << true;
        // A stored dictionary leaves out a user that is no text at all, but keeps an empty one.
        row("timer log user emptied, then taken out") << ProjectChange([](Project &project) {
            timedEvent(project)->userLog().first()->setUser(u""_s);
            QVERIFY(project.writeProjectToDisk());
            timedEvent(project)->userLog().first()->setUser(QString());
        }) << true;
        row("timer log id emptied, then taken out") << ProjectChange([](Project &project) {
            timedEvent(project)->userLog().last()->setUserId(u""_s);
            QVERIFY(project.writeProjectToDisk());
            timedEvent(project)->userLog().last()->setUserId(QString());
        }) << true;
        row("timer log id taken out") << ProjectChange([](Project &project) { timedEvent(project)->userLog().last()->setUserId(QString()); }) << true;
        row("timer log date moved") << ProjectChange([](Project &project) {
            const UserLogPtr entry = timedEvent(project)->userLog().last();
            entry->setUserLogDate(entry->userLogDate().addSecs(1));
        }) << true;
        // A log entry is not read back without its date: the save takes it out and says so.
        const auto logDateSpoilt = [this](const QDateTime &date, const QString &named) {
            return ProjectChange([=, this](Project &project) {
                const QList<UserLogPtr> log = timedEvent(project)->userLog();
                log.last()->setUserLogDate(date);
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(u"Project .* was saved with defaults .*jobEvents\\[2\\]\\.userLog\\[1\\]\\.userLogDate: "_s
                                                        + QRegularExpression::escape(named) + u".*entry taken out"_s));
                QVERIFY(project.writeProjectToDisk());
                QCOMPARE(m_services.titles, QStringList{u"Project Saved With Defaults"_s});
                QCOMPARE(timedEvent(project)->userLog(), log.first(1));
            });
        };
        row("timer log date made invalid") << logDateSpoilt(QDateTime(), u"an invalid date"_s) << true;
        row("timer log date beyond the store") << logDateSpoilt(QDateTime(QDate(5'000'000, 1, 1), QTime(0, 0), Qt::UTC), u"a date this far"_s) << true;
        // Found as deep as it lies, in a group's child whose members the save takes in
        // along with the group's.
        row("timer log date made invalid in a group") << ProjectChange([this](Project &project) {
            auto timed = std::make_shared<TimedJobEvent>();
            timed->setJobEventName(u"Inner timed"_s);
            for (int i = 0; i < 2; ++i) {
                const UserLogPtr entry = UserLog::initWithTimerStopped();
                entry->setUserLogDate(QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0), Qt::UTC));
                timed->insertInUserLog(entry, i);
            }
            eventNamed(project, u"Group"_s)->insertInChildren(timed, 2);
            QVERIFY(project.writeProjectToDisk());
            timed->userLog().last()->setUserLogDate(QDateTime());
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(u"Project .* was saved with defaults .*jobEvents\\[1\\]\\.children\\[2\\]\\.userLog\\[1\\]\\.userLogDate: "
                                                    u"an invalid date.*entry taken out"_s));
            QVERIFY(project.writeProjectToDisk());
            QCOMPARE(m_services.titles, QStringList{u"Project Saved With Defaults"_s});
            QCOMPARE(timed->userLog().size(), 1);
        }) << true;
        row("event inserted first") << ProjectChange([](Project &project) { project.insertInJobEvents(flat(5, 0, u"New"_s), 0); }) << true;
        row("event removed") << ProjectChange([](Project &project) { project.removeInJobEvents(project.jobEvents().first(), 0); }) << true;
        // The same values, but one container deeper.
        row("event moved into a group") << ProjectChange([](Project &project) {
            const JobEventPtr design = project.jobEvents().first();
            project.removeInJobEvents(design, 0);
            eventNamed(project, u"Group"_s)->insertInChildren(design, 0);
        }) << true;
        row("group emptied") << ProjectChange([](Project &project) {
            JobEventGroup *group = eventNamed(project, u"Group"_s);
            while (!group->children().isEmpty())
                group->removeInChildren(group->children().last(), group->children().size() - 1);
        }) << true;
        // Earnings round to the currency step of the locale each save finds.
        row("locale changed") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setJobEventRate(10.03);
            QVERIFY(project.writeProjectToDisk());
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
            QCOMPARE(eventNamed(project, u"Design"_s)->jobEventEarnings(), 10.05);
        }) << true;
        // The zone changed between saves: the instants, and so the bytes, stay.
        row("time zone changed") << ProjectChange([](Project &) { setZone("Europe/Berlin"); }) << true;
        // The end date moved from the first pass of an hour the clock goes through twice
        // to the second, an hour later, held in local time or, as an import may hold it,
        // at the offset of its time. Where both passes are standard time (Moscow's last
        // change) they differ in neither wall clock nor daylight flag.
        const auto repeatedHour = [](const QByteArray &zone, const QDateTime &firstPass, bool atOffset) {
            return ProjectChange([=](Project &project) {
                setZone(zone);
                const auto held = [&](const QDateTime &instant) {
                    return atOffset ? instant.toOffsetFromUtc(QTimeZone(zone).offsetFromUtc(instant)) : instant.toLocalTime();
                };
                const QDateTime first = held(firstPass);
                const QDateTime second = held(firstPass.addSecs(3600));
                QCOMPARE(first.time(), second.time());
                eventNamed(project, u"Design"_s)->setJobEventEndDate(first);
                QVERIFY(project.writeProjectToDisk());
                eventNamed(project, u"Design"_s)->setJobEventEndDate(second);
                QCOMPARE(eventNamed(project, u"Design"_s)->jobEventEndDate().toMSecsSinceEpoch(), second.toMSecsSinceEpoch());
            });
        };
        const QDateTime newYork(QDate(2009, 11, 1), QTime(5, 30), Qt::UTC);
        const QDateTime moscow(QDate(2014, 10, 25), QTime(21, 30), Qt::UTC);
        row("repeated hour's second pass") << repeatedHour("America/New_York", newYork, false) << true;
        row("repeated hour's second pass at its offset") << repeatedHour("America/New_York", newYork, true) << true;
        row("repeated standard hour's second pass at its offset") << repeatedHour("Europe/Moscow", moscow, true) << true;
        row("local date an hour later") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setJobEventEndDate(QDateTime(QDate(2020, 6, 1), QTime(9, 0), Qt::LocalTime));
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setJobEventEndDate(QDateTime(QDate(2020, 6, 1), QTime(10, 0), Qt::LocalTime));
        }) << true;
        row("events sorted") << ProjectChange([](Project &project) { project.sortEstimateJobEventsOrJobEventsWithKey(u"jobEventNameAscending:"_s); }) << true;
        row("estimate event") << named(u"Estimate"_s, [](JobEventGroup &e) { e.setJobEventRate(300); }) << true;
        row("retainer event") << ProjectChange([](Project &project) { project.retainerJobEvents().first()->setJobEventPaid(JobEventGroup::Paid); }) << true;
        row("project discount") << ProjectChange([](Project &project) {
            project.setProjectDiscounted(1);
            project.setProjectDiscountRate(10);
        }) << true;
        row("zero becomes minus zero") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setMarkupRate(0.0F);
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setMarkupRate(-0.0F);
        }) << true;
        // Untracked, so that no stamp moves on.
        row("changed and changed back") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setMarkupRate(5);
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setMarkupRate(0);
        }) << false;
        // The last file changed outside between the saves: nothing of it is taken.
        const auto outside = [](std::function<void(const QString &path, const QByteArray &changed)> change) {
            return ProjectChange([=](Project &project) {
                const QString path = Project::projectSavePath() + u'/' + project.uniqueIdentifier() + u".juvo"_s;
                // As long as before, and naming no event the project has.
                change(path, readFile(path).replace("Design", "Dezign"));
                eventNamed(project, u"Retainer"_s)->setJobEventPaid(JobEventGroup::Paid);
            });
        };
        row("file rewritten outside, times set back") << outside([](const QString &path, const QByteArray &changed) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(changed), changed.size());
            file.close();
            const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }) << true;
        row("file replaced outside") << outside([](const QString &path, const QByteArray &changed) {
            writeFile(path + u".new"_s, changed);
            QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()) == 0);
        }) << true;
        row("file removed outside") << outside([](const QString &path, const QByteArray &) { QVERIFY(QFile::remove(path)); }) << true;
        row("after a repaired save") << ProjectChange([](Project &project) {
            eventNamed(project, u"Design"_s)->setJobEventNotes(u"bad\u0000"_s);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Project .* was saved with defaults .*jobEventNotes: NUL.*"_s));
            QVERIFY(project.writeProjectToDisk());
            eventNamed(project, u"Design"_s)->setJobEventNotes(u"Good"_s);
        }) << true;
    }

    void everyChangeReachesTheSavedFile()
    {
        QFETCH(ProjectChange, change);
        QFETCH(bool, changesFile);
        QFETCH(bool, afterLoad);
        QFETCH(bool, threaded);
        QFETCH(bool, takenIn);
        const auto threadsBack = threadedFrom(threaded);
        const auto zoneBack = qScopeGuard([set = qEnvironmentVariableIsSet("TZ"), zone = qgetenv("TZ")] {
            if (set)
                setZone(zone);
            else
                qunsetenv("TZ");
            ::tzset();
        });
        const auto localeBack = qScopeGuard([locale = QLocale()] { QLocale::setDefault(locale); });
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Website"_s);
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(u"Group"_s);
        group->insertInChildren(flat(10, 0, u"Child"_s), 0);
        group->insertInChildren(flat(10, 0, u"Sibling"_s), 1);
        project->insertInJobEvents(group, 1);
        project->insertInEstimateJobEvents(flat(200, 0, u"Estimate"_s), 0);
        project->insertInRetainerJobEvents(payment(50), 0);
        project->retainerJobEvents().first()->setJobEventName(u"Retainer"_s);
        JobEventPtr timed = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
        timed->setJobEventName(u"Timed"_s);
        project->insertInJobEvents(timed, 2);
        project->startTimer(nullptr, u"ann"_s, u"A1"_s);
        project->startTimer(nullptr, u"ann"_s, u"A1"_s);
        QVERIFY(!timedEvent(*project)->userLog().isEmpty());
        QVERIFY(project->writeProjectToDisk());
        const QString path = filePath(project->uniqueIdentifier());
        const QByteArray first = readFile(path);
        if (afterLoad) {
            const QString id = project->uniqueIdentifier();
            project.reset();
            forgetLoaded();
            project = Project::loadProjectWithId(id);
            QVERIFY(project);
            if (takenIn)
                QTRY_VERIFY(!project->takingInLoaded());
        }

        m_clock.advanceSeconds(90);
        change(*project);
        QVERIFY(project->writeProjectToDisk());
        const QByteArray saved = readFile(path);
        QCOMPARE(loadedXml(saved), PropertyList::toXml(project->dictionary()));
        QCOMPARE(loadedXml(saved) != loadedXml(first), changesFile);
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->dictionary(), PropertyList::fromData(saved)->toMap());
    }

    // A save makes an event's values again only when the members they are made of take
    // in otherwise: so every stored value, changed or taken out, must change what is taken in.
    void everyStoredValueChangesTheMembersTaken_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("group") << int(JobEventGroup::GroupType);
        QTest::newRow("flat rate") << int(JobEventGroup::FlatRateType);
        QTest::newRow("quantity") << int(JobEventGroup::QuantityType);
        QTest::newRow("mileage") << int(JobEventGroup::MileageType);
        QTest::newRow("payment") << int(JobEventGroup::PaymentType);
        QTest::newRow("timed") << int(JobEventGroup::TimedType);
    }

    void everyStoredValueChangesTheMembersTaken()
    {
        QFETCH(int, type);
        namespace K = JobEventKeys;
        const JobEventPtr sample = JobEventFactory::jobEventByType(type);
        sample->setJobEventName(u"Name"_s);
        sample->setJobEventNotes(u"Notes"_s);
        sample->setJobEventContact(u"Contact"_s);
        sample->setCalEventID(u"Calendar item"_s);
        sample->setJobEventStartDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
        sample->setJobEventEndDate(QDateTime(QDate(2024, 3, 1), QTime(11, 30), Qt::UTC));
        sample->setRecurrenceJobEventIds({u"R1"_s});
        sample->setMarkupRate(5);
        sample->setJobEventRate(40);
        if (auto *timed = dynamic_cast<TimedJobEvent *>(sample.get())) {
            timed->startTimer(nullptr, u"ann"_s, u"A1"_s);
            timed->setOccurrenceDate(QDateTime(QDate(2024, 3, 8), QTime(9, 0), Qt::UTC));
        }
        QVariantMap stored = sample->dictionary();
        stored.remove(K::Children);
        // A key of a later version, kept as read, also in each timer-log entry; and the keys
        // of other kinds that this kind does not read, which it keeps as stored too.
        const QVariantMap later{{u"laterKey"_s, u"Later"_s}};
        stored.insert(later);
        const QDateTime day(QDate(2024, 3, 4), QTime(5, 6), Qt::UTC);
        const QVariantMap foreign{{K::Tax1, 7.5},
                                  {K::Tax2, 2.25},
                                  {K::Taxable, qint64(1)},
                                  {K::UserLog, QVariantList{QVariantMap{{K::TimerAction, qint64(0)}, {K::UserLogDate, day}}}},
                                  {K::OccurrenceDate, day}};
        for (auto it = foreign.cbegin(); it != foreign.cend(); ++it) {
            if (!stored.contains(it.key()))
                stored.insert(it.key(), it.value());
        }
        QVariantList log = stored.value(K::UserLog).toList();
        for (QVariant &entry : log) {
            QVariantMap values = entry.toMap();
            values.insert(later);
            entry = values;
        }
        stored.insert(K::UserLog, log);
        const auto membersOf = [type](const QVariantMap &dictionary) {
            const JobEventPtr event = JobEventFactory::jobEventByType(type);
            event->loadWithDictionary(dictionary);
            StoredState state(7);
            event->storedOwnState(state);
            return std::make_pair(event->dictionary(), state.value());
        };
        const auto [sampleValues, sampleMembers] = membersOf(stored);
        QVERIFY(sampleMembers);
        const auto changed = [](const QString &key, const QVariant &value) -> QVariant {
            switch (value.typeId()) {
            case QMetaType::Bool:
                return !value.toBool();
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                return value.toLongLong() + 1;
            case QMetaType::Double:
            case QMetaType::Float:
                return value.toDouble() + 1.5;
            case QMetaType::QString:
                return QString(value.toString() + u'x');
            case QMetaType::QDateTime:
                return value.toDateTime().addSecs(3600);
            case QMetaType::QStringList:
                return value.toStringList() << u"R2"_s;
            case QMetaType::QVariantList: {
                QVariantList log = value.toList();
                if (key != K::UserLog || log.isEmpty())
                    return {};
                QVariantMap entry = log.first().toMap();
                entry.insert(K::User, u"bob"_s);
                log.first() = entry;
                return log;
            }
            default:
                return {};
            }
        };
        int checked = 0;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            QVariantMap taken = stored;
            taken.remove(it.key());
            QVariantMap other = stored;
            other.insert(it.key(), changed(it.key(), it.value()));
            QList<QVariantMap> variants{taken, other};
            if (it.key() == K::UserLog) {
                QVariantMap entry = log.first().toMap();
                entry.insert(u"laterKey"_s, u"Changed"_s);
                QVariantList keptChanged = log;
                keptChanged.first() = entry;
                variants.append(stored);
                variants.last().insert(K::UserLog, keptChanged);
            }
            for (const QVariantMap &variant : std::as_const(variants)) {
                const auto [values, members] = membersOf(variant);
                if (values == sampleValues)
                    continue;
                QVERIFY2(members != sampleMembers, qPrintable(it.key()));
                ++checked;
            }
        }
        QVERIFY2(checked >= 25, qPrintable(QString::number(checked)));
    }

    // A save the file system cuts short leaves the last file as it was; once it can write
    // again, the next save writes every value, those a spliced save would have taken too.
    void saveCutShortLeavesTheLastFile()
    {
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString path = filePath(project->uniqueIdentifier());
        const QByteArray before = readFile(path);
        eventNamed(*project, u"Deep"_s)->setJobEventNotes(QString(before.size(), u'n'));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s));
        bool written = true;
        {
            const DiskCutsShort full(rlim_t(before.size() / 2));
            written = project->writeProjectToDisk();
        }
        QVERIFY(!written);
        QCOMPARE(m_services.titles, QStringList{u"Could Not Save Project"_s});
        QCOMPARE(readFile(path), before);
        QCOMPARE(QDir(projectsFolder()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});

        eventNamed(*project, u"Plain"_s)->setJobEventRate(130);
        QVERIFY(project->writeProjectToDisk());
        const QByteArray saved = readFile(path);
        QCOMPARE(loadedXml(saved), PropertyList::toXml(project->dictionary()));
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->dictionary(), project->dictionary());
    }

    // A save in place that the file size limit stops before the file changes fails whole,
    // and a restart loads the project as it was; stopped among its pieces, the alert says
    // the save is finished at the next start, and the restart's load finishes it.
    void stoppedSaveInPlaceAfterARestart_data()
    {
        QTest::addColumn<bool>("touched");
        QTest::newRow("before the file changes") << false;
        QTest::newRow("among the pieces") << true;
    }

    void stoppedSaveInPlaceAfterARestart()
    {
        QFETCH(bool, touched);
        ProjectPtr project = mixedProject();
        // Room between the estimate event, early in the file, and the work event after the
        // long notes: the limit falls there.
        eventNamed(*project, u"Plain"_s)->setJobEventNotes(QString(20000, u'n'));
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        const QByteArray before = readFile(path);
        const qsizetype estimateAt = before.indexOf("<string>Estimate</string>");
        const qsizetype timedAt = before.indexOf("<string>Timed</string>");
        QVERIFY2(estimateAt > 0 && estimateAt < 4000 && timedAt > 20000, qPrintable(u"estimate at %1, timed at %2"_s.arg(estimateAt).arg(timedAt)));
        const quint64 first = inode(path);
        m_clock.advanceSeconds(60);
        eventNamed(*project, u"Estimate"_s)->setJobEventRate(33);
        eventNamed(*project, u"Timed"_s)->setJobEventName(u"Timer"_s);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s));
        bool written = true;
        {
            const DiskCutsShort cut(rlim_t(touched ? timedAt - 100 : 64));
            written = project->writeProjectToDisk();
        }
        QVERIFY(!written);
        QCOMPARE(m_services.titles, QStringList{u"Could Not Save Project"_s});
        QVERIFY2(m_services.texts.first().contains(u"will be finished the next time Juvo starts"_s) == touched, qPrintable(m_services.texts.first()));
        QCOMPARE(inode(path), first);
        if (!touched)
            QCOMPARE(readFile(path), before);

        project.reset();
        forgetLoaded();
        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QCOMPARE(eventNamed(*back, u"Estimate"_s)->jobEventRate(), touched ? 33.0 : 200.0);
        QVERIFY(eventNamed(*back, touched ? u"Timer"_s : u"Timed"_s));
    }

    // The first save after a load takes every event from the file when it is as the last
    // save wrote it, and none when it is not; whatever the file, it writes what a fresh
    // save writes, and a save after one change takes all but the changed event's line.
    void firstSaveAfterALoadTakesOnlyAFileAsWritten_data()
    {
        QTest::addColumn<FileChange>("alter");
        QTest::addColumn<bool>("asWritten");
        QTest::newRow("as saved") << FileChange([](const QByteArray &bytes) { return bytes; }) << true;
        QTest::newRow("value before the events") << FileChange([](const QByteArray &bytes) {
            const qsizetype at = bytes.indexOf("<dict>") + 6;
            return QByteArray(bytes).insert(at, "\n\t<key>AAA</key>\n\t<string>dropped on loading</string>");
        }) << false;
        QTest::newRow("character reference") << FileChange([](const QByteArray &bytes) {
            return QByteArray(bytes).replace("<string>Plain</string>", "<string>Pl&#97;in</string>");
        }) << false;
        QTest::newRow("unknown key in an event") << FileChange([](const QByteArray &bytes) {
            return QByteArray(bytes).replace("<string>Deep</string>", "<string>Deep</string><key>zUnknown</key><true/>");
        }) << false;
        QTest::newRow("number written longer") << FileChange([](const QByteArray &bytes) {
            return QByteArray(bytes).replace("<real>7.25</real>", "<real>7.250</real>");
        }) << false;
        QTest::newRow("indented otherwise") << FileChange([](const QByteArray &bytes) { return QByteArray(bytes).replace('\t', "  "); }) << false;
        QTest::newRow("binary") << FileChange([](const QByteArray &bytes) { return PropertyList::toBinary(*PropertyList::fromData(bytes)); }) << false;
    }

    void firstSaveAfterALoadTakesOnlyAFileAsWritten()
    {
        QFETCH(FileChange, alter);
        QFETCH(bool, asWritten);
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        if (!asWritten)
            writeFile(path, alter(readFile(path)));
        project.reset();
        forgetLoaded();

        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        // Unchanged, then with one event changed and one added.
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(back->dictionary()));
        QCOMPARE(back->takenJobEvents(), asWritten ? eventCount(*back) : 0);
        m_clock.advanceSeconds(60);
        JobEventGroup *deep = eventNamed(*back, u"Deep"_s);
        deep->setJobEventNotes(u"Edited"_s);
        back->insertInJobEvents(flat(1, 0, u"Added"_s), 1);
        QVERIFY(back->writeProjectToDisk());
        const QByteArray saved = readFile(path);
        QCOMPARE(loadedXml(saved), PropertyList::toXml(back->dictionary()));
        qsizetype rewritten = 1;
        for (const JobEventGroup *event = deep; event; event = event->parent())
            ++rewritten;
        QCOMPARE(back->takenJobEvents(), eventCount(*back) - rewritten);
        forgetLoaded();
        const ProjectPtr again = Project::loadProjectWithId(id);
        QVERIFY(again);
        QCOMPARE(again->dictionary(), PropertyList::fromData(saved)->toMap());
        QVERIFY(again->writeProjectToDisk());
        QCOMPARE(again->takenJobEvents(), eventCount(*again));
        QCOMPARE(readFile(path), saved);
    }

    // The load takes nothing in for the next save: the save right after it makes and hashes
    // every event's values itself, and must still find each as the file holds it and write
    // the very bytes the last save left, whether that save wrote the file whole or in place.
    void saveRightAfterALoadWritesTheSameBytes_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<bool>("savedInPlace");
        QTest::newRow("written whole") << false << false;
        QTest::newRow("written whole, threaded") << true << false;
        QTest::newRow("written in place") << false << true;
        QTest::newRow("written in place, threaded") << true << true;
    }

    void saveRightAfterALoadWritesTheSameBytes()
    {
        QFETCH(bool, threaded);
        QFETCH(bool, savedInPlace);
        const auto threadsBack = threadedFrom(threaded);
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        if (savedInPlace) {
            const quint64 before = inode(path);
            m_clock.advanceSeconds(60);
            eventNamed(*project, u"Deep"_s)->setJobEventNotes(u"Edited"_s);
            QVERIFY(project->writeProjectToDisk());
            QCOMPARE(inode(path), before);
        }
        const QByteArray saved = readFile(path);
        project.reset();
        forgetLoaded();

        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QList<JobEventGroup *> all;
        allEvents(back->jobEvents(), all);
        allEvents(back->estimateJobEvents(), all);
        allEvents(back->retainerJobEvents(), all);
        for (const JobEventGroup *event : std::as_const(all))
            QCOMPARE(event->savedState().seed, quint64(0));
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(readFile(path), saved);
        QCOMPARE(back->takenJobEvents(), eventCount(*back));
    }

    // After a load the event loop takes in the events for the first save between other
    // work, top-level event by event. Taken in whole, the save writes the very bytes the
    // last save left; a change between slices, to an event taken in or one still waiting,
    // or to the lists the take-in walks, must reach the file as a fresh encode writes it.
    void takeInBetweenOtherWork_data()
    {
        // Slices taken in before the change (all, through the event loop, for -1), and
        // whether the rest are taken in before the save or left to it.
        QTest::addColumn<int>("slicesBefore");
        QTest::addColumn<ProjectChange>("change");
        QTest::addColumn<bool>("restTakenIn");
        const auto named = [](const QString &name, std::function<void(JobEventGroup &)> change) {
            return ProjectChange([=](Project &project) { change(*eventNamed(project, name)); });
        };
        // Through the event loop, with nothing changed.
        QTest::newRow("taken in while idle") << -1 << ProjectChange() << true;
        QTest::newRow("taken in slice by slice") << 0 << ProjectChange() << true;
        // Plain, then the group, then Old, Café, Timed, Estimate and Retainer.
        QTest::newRow("taken-in event changed") << 2 << named(u"Plain"_s, [](JobEventGroup &e) { e.setJobEventNotes(u"Later"_s); }) << true;
        QTest::newRow("taken-in group's deep child changed") << 2 << named(u"Deep"_s, [](JobEventGroup &e) { e.setJobEventRate(7); }) << true;
        QTest::newRow("waiting event changed") << 2 << named(u"Old"_s, [](JobEventGroup &e) { e.setMarkupRate(3); }) << true;
        QTest::newRow("waiting list's event changed") << 5 << ProjectChange([](Project &project) {
            project.retainerJobEvents().first()->setJobEventPaid(JobEventGroup::Paid);
        }) << true;
        QTest::newRow("event inserted before the take-in")
            << 3 << ProjectChange([](Project &project) { project.insertInJobEvents(flat(5, 0, u"New"_s), 0); }) << true;
        QTest::newRow("event removed before the take-in")
            << 3 << ProjectChange([](Project &project) { project.removeInJobEvents(project.jobEvents().first(), 0); }) << true;
        QTest::newRow("timer started") << 4 << ProjectChange([](Project &project) { project.startTimer(nullptr, u"ann"_s, u"A1"_s); }) << true;
        QTest::newRow("taken-in event changed, the rest left to the save") << 1 << named(u"Plain"_s, [](JobEventGroup &e) { e.setJobEventRate(60); }) << false;
    }

    void takeInBetweenOtherWork()
    {
        QFETCH(int, slicesBefore);
        QFETCH(ProjectChange, change);
        QFETCH(bool, restTakenIn);
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        const QByteArray saved = readFile(path);
        project.reset();
        forgetLoaded();

        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QVERIFY(back->takingInLoaded());
        if (slicesBefore < 0) {
            QTRY_VERIFY(!back->takingInLoaded());
        } else {
            for (int slice = 0; slice < slicesBefore; ++slice)
                QVERIFY(!back->takeInLoaded(QDeadlineTimer(0)));
            if (change) {
                m_clock.advanceSeconds(60);
                change(*back);
            }
            while (restTakenIn && !back->takeInLoaded(QDeadlineTimer(0))) { }
            QCOMPARE(back->takingInLoaded(), !restTakenIn);
        }
        if (!change) {
            QList<JobEventGroup *> all;
            allEvents(back->jobEvents(), all);
            allEvents(back->estimateJobEvents(), all);
            allEvents(back->retainerJobEvents(), all);
            for (const JobEventGroup *event : std::as_const(all))
                QVERIFY(event->savedState().seed != 0);
        }
        QVERIFY(back->writeProjectToDisk());
        QVERIFY(!back->takingInLoaded());
        const QByteArray written = readFile(path);
        if (!change) {
            QCOMPARE(written, saved);
            QCOMPARE(back->takenJobEvents(), eventCount(*back));
            return;
        }
        QVERIFY(loadedXml(written) != loadedXml(saved));
        QCOMPARE(loadedXml(written), PropertyList::toXml(back->dictionary()));
        const ProjectPtr again = Project::loadProjectWithId(id);
        QVERIFY(again);
        QCOMPARE(again->dictionary(), PropertyList::fromData(written)->toMap());
    }

    // The note another process kept is taken: its sum and the hashes of the events in it
    // come out alike in each process, whatever seed Qt picks for the process's own hashes.
    void noteFromAnEarlierProcessIsTaken()
    {
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        project.reset();
        forgetLoaded();

        QProcess earlier;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"QT_HASH_SEED"_s);
        earlier.setProcessEnvironment(environment);
        earlier.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(LoadAndSave), m_root->path(), id});
        QVERIFY(earlier.waitForFinished(120'000));
        QVERIFY2(earlier.exitStatus() == QProcess::NormalExit && earlier.exitCode() == 0, earlier.readAllStandardError().constData());

        QVERIFY(SplicedFile().recall(path));
        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        m_clock.advanceSeconds(60);
        eventNamed(*back, u"Plain"_s)->setJobEventNotes(u"Edited"_s);
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(back->dictionary()));
        QCOMPARE(back->takenJobEvents(), eventCount(*back) - 1);
    }

    // A note whose entries do not nest as a file's events do, or that another build wrote,
    // is refused whole: taken, a group would carry wrong places for its children.
    void unsoundNoteIsRefused_data()
    {
        QTest::addColumn<NoteChange>("forge");
        QTest::addColumn<bool>("taken");
        QTest::newRow("sum made again only") << NoteChange([](QByteArray &) {}) << true;
        QTest::newRow("other version") << NoteChange([](QByteArray &note) { note[0] = char(note[0] ^ 1); }) << false;
        QTest::newRow("child past its group's end") << NoteChange([](QByteArray &note) {
            const qsizetype group = firstGroup(note);
            QVERIFY(group >= 0);
            entryField(note, group + 1, Length) = entryField(note, group, Offset) + entryField(note, group, Length) - entryField(note, group + 1, Offset) + 1;
        }) << false;
        QTest::newRow("child no deeper than its group") << NoteChange([](QByteArray &note) {
            const qsizetype group = firstGroup(note);
            QVERIFY(group >= 0);
            entryField(note, group + 1, Depth) = entryField(note, group, Depth);
        }) << false;
        QTest::newRow("offsets not rising") << NoteChange([](QByteArray &note) {
            const qsizetype last = (note.size() - 16) / (EntryFields * 8) - 1;
            entryField(note, last, Offset) = entryField(note, last - 1, Offset);
        }) << false;
    }

    void unsoundNoteIsRefused()
    {
        QFETCH(NoteChange, forge);
        QFETCH(bool, taken);
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        forgeNote(path, forge);
        project.reset();
        forgetLoaded();

        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(back->takenJobEvents(), taken ? eventCount(*back) : 0);
        QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(back->dictionary()));
        // The next save, after a change inside the group, still writes the file as it is.
        m_clock.advanceSeconds(60);
        eventNamed(*back, u"Deep"_s)->setJobEventNotes(u"Edited"_s);
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(back->dictionary()));
    }

    // Random projects saved, loaded and edited one event at a time: each save after the
    // load, taking what it can from the loaded file, is byte for byte a fresh save.
    void splicedSavesAfterALoadAreFreshSaves_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("threaded");
        for (const quint32 seed : {1U, 2U, 3U, 5U, 8U, 13U}) {
            QTest::addRow("seed %u", seed) << seed << false;
            QTest::addRow("seed %u, threaded", seed) << seed << true;
        }
    }

    void splicedSavesAfterALoadAreFreshSaves()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, threaded);
        const auto threadsBack = threadedFrom(threaded);
        QRandomGenerator random(seed);
        const QStringList names = {u"Design"_s, u"Réunion"_s, u"設計"_s, u"a<b & c>"_s, u""_s, u"𝄞 score"_s};
        const auto randomDate
            = [&random] { return QDateTime(QDate(1900 + random.bounded(1100), 1, 1), QTime(0, 0), Qt::UTC).addSecs(random.bounded(31'000'000)); };
        const auto randomEvent = [&] {
            static const int kinds[]
                = {JobEventGroup::FlatRateType, JobEventGroup::TimedType, JobEventGroup::QuantityType, JobEventGroup::MileageType, JobEventGroup::PaymentType};
            JobEventPtr event = JobEventFactory::jobEventByType(kinds[random.bounded(5)]);
            event->setJobEventName(names[random.bounded(names.size())]);
            event->setJobEventRate(random.bounded(100000) / 100.0);
            if (random.bounded(2))
                event->setJobEventStartDate(randomDate());
            return event;
        };
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Random"_s);
        for (int i = 0; i < 40; ++i) {
            JobEventPtr event = randomEvent();
            if (random.bounded(4) == 0) {
                event = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
                for (int c = random.bounded(1, 5); c > 0; --c)
                    event->insertInChildren(randomEvent(), 0);
            }
            if (random.bounded(8) == 0)
                project->insertInEstimateJobEvents(event, 0);
            else
                project->insertInJobEvents(event, project->jobEvents().size());
        }
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        project.reset();
        forgetLoaded();
        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(back->takenJobEvents(), eventCount(*back));

        int inPlace = 0;
        for (int round = 0; round < 12; ++round) {
            QList<JobEventGroup *> all;
            allEvents(back->jobEvents(), all);
            allEvents(back->estimateJobEvents(), all);
            JobEventGroup *event = all[random.bounded(all.size())];
            switch (random.bounded(5)) {
            case 0:
                event->setJobEventNotes(names[random.bounded(names.size())]);
                break;
            case 1:
                event->setJobEventRate(random.bounded(1000) / 10.0);
                break;
            case 2:
                event->setJobEventEndDate(randomDate());
                break;
            case 3:
                back->insertInJobEvents(randomEvent(), random.bounded(back->jobEvents().size() + 1));
                break;
            default:
                if (!back->jobEvents().isEmpty()) {
                    const qsizetype at = random.bounded(back->jobEvents().size());
                    back->removeInJobEvents(back->jobEvents().at(at), at);
                }
                break;
            }
            const quint64 before = inode(filePath(id));
            QVERIFY(back->writeProjectToDisk());
            inPlace += inode(filePath(id)) == before;
            QCOMPARE(loadedXml(readFile(filePath(id))), PropertyList::toXml(back->dictionary()));
        }
        // Most edits fit where the event lay; additions and most removals do not.
        QVERIFY2(inPlace >= 3, qPrintable(QString::number(inPlace)));
        const QByteArray saved = readFile(filePath(id));
        QCOMPARE(libplistRead(saved), PropertyList::fromData(saved).value_or(QVariant()));
    }

    // A save whose changes fit where the last file's bytes lie writes them in place; one
    // that does not writes a new file. Either way the file, read by us or by libplist, a
    // later process's load, and that process's next save in place, give the model.
    void inPlaceSaveLoadsAsTheModel_data()
    {
        QTest::addColumn<ProjectChange>("edit");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("nothing but the save's date") << ProjectChange([](Project &) {}) << true;
        QTest::newRow("note changed") << ProjectChange([](Project &project) { eventNamed(project, u"Plain"_s)->setJobEventNotes(u"Changed a little"_s); })
                                      << true;
        QTest::newRow("note far beyond its room") << ProjectChange([](Project &project) {
            eventNamed(project, u"Plain"_s)->setJobEventNotes(QString(3000, u'n'));
        }) << false;
        QTest::newRow("child of a group") << ProjectChange([](Project &project) { eventNamed(project, u"Deep"_s)->setJobEventNotes(u"Deeper"_s); }) << true;
        QTest::newRow("group's own value") << ProjectChange([](Project &project) { eventNamed(project, u"Group"_s)->setJobEventName(u"Grouped"_s); }) << true;
        QTest::newRow("project's own values") << ProjectChange([](Project &project) {
            project.setProjectName(u"Mixed and renamed"_s);
            project.setCalendarName(u"Work calendar"_s);
        }) << true;
        QTest::newRow("estimate event") << ProjectChange([](Project &project) { eventNamed(project, u"Estimate"_s)->setJobEventRate(33); }) << true;
        QTest::newRow("event removed") << ProjectChange([](Project &project) { project.removeInJobEvents(project.jobEvents().at(0), 0); }) << true;
        QTest::newRow("event added") << ProjectChange([](Project &project) { project.insertInJobEvents(flat(5, 0, u"Added"_s), 1); }) << false;
        QTest::newRow("event moved") << ProjectChange([](Project &project) {
            const JobEventPtr last = project.jobEvents().last();
            project.removeInJobEvents(last, project.jobEvents().size() - 1);
            project.insertInJobEvents(last, 0);
        }) << false;
        // Its bytes and the group's head fit where they and the blanks before lay.
        QTest::newRow("event moved into the group after it") << ProjectChange([](Project &project) {
            const JobEventPtr moved = project.jobEvents().at(0);
            project.removeInJobEvents(moved, 0);
            project.jobEvents().at(0)->insertInChildren(moved, 0);
        }) << true;
    }

    void inPlaceSaveLoadsAsTheModel()
    {
        QFETCH(ProjectChange, edit);
        QFETCH(bool, inPlace);
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        const quint64 first = inode(path);
        m_clock.advanceSeconds(60);
        edit(*project);
        QVERIFY(project->writeProjectToDisk());
        QCOMPARE(inode(path) == first, inPlace);
        const QByteArray saved = readFile(path);
        QCOMPARE(loadedXml(saved), PropertyList::toXml(project->dictionary()));
        QCOMPARE(libplistRead(saved), PropertyList::fromData(saved).value_or(QVariant()));
        const QVariantMap model = project->dictionary();
        project.reset();
        forgetLoaded();

        // The note kept where the events lie and the stamp after the save in place.
        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        QCOMPARE(back->dictionary(), model);
        const quint64 loaded = inode(path);
        m_clock.advanceSeconds(60);
        eventNamed(*back, u"Child"_s)->setJobEventNotes(u"After the load"_s);
        QVERIFY(back->writeProjectToDisk());
        QCOMPARE(inode(path), loaded);
        QCOMPARE(back->takenJobEvents(), eventCount(*back) - 2);
        QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(back->dictionary()));
    }

    // An event that outgrows its room is written whole once with more room, and its later
    // growth, as a timer log's, goes in place.
    void outgrownEventGetsMoreRoom()
    {
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        const QString path = filePath(project->uniqueIdentifier());
        JobEventGroup *plain = eventNamed(*project, u"Plain"_s);
        int inPlace = 0;
        QString notes;
        for (int save = 0; save < 12; ++save) {
            notes += u"Another line of notes.\n"_s;
            plain->setJobEventNotes(notes);
            const quint64 before = inode(path);
            QVERIFY(project->writeProjectToDisk());
            inPlace += inode(path) == before;
            QCOMPARE(loadedXml(readFile(path)), PropertyList::toXml(project->dictionary()));
        }
        QVERIFY2(inPlace >= 8, qPrintable(QString::number(inPlace)));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], LoadAndSave) == 0)
        return loadAndSave(argc, argv);
    QTEST_MAIN_SETUP()
    TestProjectSplice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_projectsplice.moc"
