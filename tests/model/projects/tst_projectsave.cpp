/*
 * Saves projects, brings them back from disk, from a dictionary or from a keyed archive, and
 * compares both sides, mostly through their whole dictionaries. The helpers before the test class
 * walk stored event lists recursively through "children", first planting values and later counting
 * which events still hold them. Where a slot has a _data partner, the table may carry a function
 * as a column (ProjectChange or Reload), which the slot runs on a project it has built. Warnings a
 * step should log are announced with QTest::ignoreMessage just before that step, and alerts are
 * read back from m_services. Tests that load the same project twice call forgetLoaded in between.
 */
#include "ProjectSaveSupport.h"

#include "foundation/io/SplicedFile.h"
#include "foundation/objects/DataManager.h"
#include "tests/DiskCutsShort.h"

#include <QSize>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The dictionaries with the values added to each one.
QVariantList withEach(const QVariantList &dictionaries, const QVariantMap &values)
{
    QVariantList added;
    for (const QVariant &dictionary : dictionaries) {
        QVariantMap stored = dictionary.toMap();
        // Inserting a whole map replaces keys already present, so on a clash the added value wins
        // over the stored one.
        stored.insert(values);
        added.append(stored);
    }
    return added;
}

// The events with the values added to each one's dictionary and to each of its timer-log
// entries, at any depth; each event also takes those of `foreign` it does not hold, which
// `given` notes by its identifier.
QVariantList withValues(const QVariantList &events, const QVariantMap &values, const QVariantMap &foreign = {}, QHash<QString, QVariantMap> *given = nullptr)
{
    QVariantList added;
    for (const QVariant &event : events) {
        QVariantMap stored = event.toMap();
        // The values go in before `foreign` is compared, so a key found in both counts as held and
        // is not noted as foreign.
        stored.insert(values);
        QVariantMap others;
        for (auto it = foreign.cbegin(); it != foreign.cend(); ++it) {
            if (!stored.contains(it.key()))
                others.insert(it.key(), it.value());
        }
        // Only a log the event already has is extended here. One that comes from `foreign` goes in
        // at the next step exactly as given, so a caller who wants the values in its entries must
        // put them there first, as unknownKeysAreKeptThroughSaves does with its logEntry.
        if (stored.contains(u"userLog"_s))
            stored.insert(u"userLog"_s, withEach(stored.value(u"userLog"_s).toList(), values));
        stored.insert(others);
        // An event that already holds every foreign key is noted with an empty map. takeHolding
        // removes such a note as soon as it meets the identifier, so `given` also tells whether
        // each noted event is still there at all.
        if (given)
            given->insert(stored.value(u"uniqueIdentifier"_s).toString(), others);
        if (stored.contains(u"children"_s))
            stored.insert(u"children"_s, withValues(stored.value(u"children"_s).toList(), values, foreign, given));
        added.append(stored);
    }
    return added;
}

// How many of the dictionaries hold every one of the values.
qsizetype holdingAll(const QVariantList &dictionaries, const QVariantMap &values)
{
    // A missing key reads as an invalid QVariant and so does not match a valid value. With no
    // values at all, all_of is true and every dictionary counts.
    return std::count_if(dictionaries.cbegin(), dictionaries.cend(), [&values](const QVariant &dictionary) {
        const QVariantMap stored = dictionary.toMap();
        return std::all_of(values.keyBegin(), values.keyEnd(), [&](const QString &key) { return stored.value(key) == values.value(key); });
    });
}

// How many timer-log entries the events hold, at any depth, and how many of them hold every
// one of the values.
std::pair<qsizetype, qsizetype> logEntriesHolding(const QVariantList &events, const QVariantMap &values)
{
    // A default-constructed pair of integers starts at zero for both. `first` counts all entries,
    // `second` those holding the values.
    std::pair<qsizetype, qsizetype> counts;
    for (const QVariant &event : events) {
        const QVariantMap stored = event.toMap();
        const QVariantList log = stored.value(u"userLog"_s).toList();
        // An event without children yields an empty list here, which ends the recursion with two
        // zeros.
        const auto below = logEntriesHolding(stored.value(u"children"_s).toList(), values);
        counts.first += log.size() + below.first;
        counts.second += holdingAll(log, values) + below.second;
    }
    return counts;
}

// Takes out of `given` each event that holds what it notes, at any depth.
void takeHolding(const QVariantList &events, QHash<QString, QVariantMap> &given)
{
    for (const QVariant &event : events) {
        const QVariantMap stored = event.toMap();
        const QString identifier = stored.value(u"uniqueIdentifier"_s).toString();
        // The list has one element, so holdingAll answers 1 or 0. Events whose values got lost
        // stay in `given`, where the caller can name them by identifier.
        if (given.contains(identifier) && holdingAll({stored}, given.value(identifier)) == 1)
            given.remove(identifier);
        takeHolding(stored.value(u"children"_s).toList(), given);
    }
}

// How many of the events, at any depth, hold every one of the values.
qsizetype eventsHolding(const QVariantList &events, const QVariantMap &values)
{
    qsizetype holding = 0;
    for (const QVariant &event : events) {
        const QVariantMap stored = event.toMap();
        bool all = true;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            all = all && stored.value(it.key()) == it.value();
        // The children are counted even when the event itself lacks a value, so one loss lowers
        // the result by one and does not hide the events below it.
        holding += (all ? 1 : 0) + eventsHolding(stored.value(u"children"_s).toList(), values);
    }
    return holding;
}

} // namespace

using Reload = std::function<ProjectPtr(const ProjectPtr &saved)>;
// The declaration lets a function travel as a test data column, which QTest keeps in its table by
// metatype. It has to stand outside any namespace, hence the alias is declared here and not among
// the helpers above.
Q_DECLARE_METATYPE(Reload)

class TestProjectSave : public ProjectFixture
{
    Q_OBJECT

    // A flat-rate event with a discount of its own, unlike the project's.
    static JobEventPtr own()
    {
        // The tests give the project 10 percent and this event has 50, so the rate shows whose
        // discount applies after it is placed. The discounted flag is 1 on both sides and cannot
        // tell them apart.
        JobEventPtr event = flat(100, 0, u"Own"_s);
        event->setDiscountRate(50);
        event->setDiscounted(1);
        return event;
    }

private Q_SLOTS:
    void loading_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");

        // The second argument of flat is the paid state. Without a stored "projectStatus" the
        // expected status follows from these events: 1 when both are paid, 0 when one is unbilled.
        // A "projectCompleteStatus" of 1 gives 1 despite the open event, and a stored
        // "projectStatus" is taken over what the events say.
        const QList<JobEventPtr> allPaid{flat(100, 1), flat(50, 1)};
        const QList<JobEventPtr> oneOpen{flat(100, 1), flat(50, 0)};
        QTest::newRow("empty: defaults, no number") << QVariantMap{} << u"Untitled"_s << QString() << 0;
        QTest::newRow("older file, all paid") << QVariantMap{{u"projectName"_s, u"A"_s}, {u"jobEvents"_s, storedEvents(allPaid)}} << u"A"_s << QString() << 1;
        QTest::newRow("older file, one unbilled") << QVariantMap{{u"projectNumber"_s, u"12"_s}, {u"jobEvents"_s, storedEvents(oneOpen)}} << u"Untitled"_s
                                                  << u"12"_s << 0;
        QTest::newRow("older file, completed") << QVariantMap{{u"jobEvents"_s, storedEvents(oneOpen)}, {u"projectCompleteStatus"_s, 1}} << u"Untitled"_s
                                               << QString() << 1;
        QTest::newRow("stored status wins") << QVariantMap{{u"jobEvents"_s, storedEvents(oneOpen)}, {u"projectStatus"_s, 1}} << u"Untitled"_s << QString() << 1;
    }

    void loading()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(int, status);
        // The check of the stored form must accept each of these dictionaries, the empty one
        // included, since the defaults are for missing keys and not for values of a wrong type.
        QVERIFY(Project::storedFormError(stored).isEmpty());
        RecordingClient client;
        const ProjectPtr project = Project::loadWithDictionary(stored);
        QCOMPARE(project->projectName(), name);
        QCOMPARE(project->projectNumber(), number);
        // QCOMPARE holds a null and an empty string equal, so whether the number is missing or
        // merely empty needs a comparison of its own.
        QCOMPARE(project->projectNumber().isNull(), number.isNull());
        QCOMPARE(project->projectStatus(), status);
        // Loading leaves the events' paid states as stored.
        const QVariantList events = stored.value(u"jobEvents"_s).toList();
        for (qsizetype i = 0; i < events.size(); ++i)
            QCOMPARE(project->jobEvents().at(i)->jobEventPaid(), events[i].toMap().value(u"jobEventPaid"_s).toInt());
        // The loading state must be over when the load returns.
        QVERIFY(!Project::projectsAreLoading());
    }

    void loadingKeepsListsDiscountAndStamp()
    {
        // The event is stored with 50 percent and not discounted, the opposite of the project's 10
        // percent and discounted. The checks for 10 and 1 further down can therefore pass only if
        // loading overwrote the event's own values.
        JobEventPtr work = flat(100);
        work->setDiscountRate(50);
        work->setDiscounted(0);
        auto toDo = std::make_shared<ProjectToDo>();
        AssociatedFile file;
        // Some values are here to be ignored or picked from: the earnings of 9999 must not be
        // believed, the two previous balances must yield the last one, 25.5, and "jobEvents2" is a
        // key that resembles a known one and must not disturb the load.
        const QVariantMap stored{
            {u"projectDisplayCode"_s, 1},
            {u"projectDiscountRate"_s, 10.0},
            {u"projectDiscounted"_s, 1},
            {u"jobEvents"_s, storedEvents({work})},
            {u"estimateJobEvents"_s, storedEvents({flat(70), flat(30)})},
            {u"retainerJobEvents"_s, storedEvents({payment(-500)})},
            {u"toDos"_s, QVariantList{toDo->dictionary()}},
            {u"associatedFiles"_s, QVariantList{file.dictionary()}},
            {u"previousBalances"_s, QVariantList{10, 25.5}},
            {u"projectEarnings"_s, 9999.0},
            {u"lastModifiedDate"_s, Stored},
            {u"jobEvents2"_s, 1},
        };
        // An hour passes between the stored date and the load, so a load that stamped the project
        // with the current time would fail the check of lastModifiedDate.
        m_clock.advanceSeconds(3600);
        const ProjectPtr project = Project::loadWithDictionary(stored);
        QCOMPARE(project->projectDisplayCode(), 1);
        QCOMPARE(project->jobEvents().size(), 1);
        QCOMPARE(project->estimateJobEvents().size(), 2);
        QCOMPARE(project->retainerJobEvents().size(), 1);
        QCOMPARE(project->jobEvents().first()->discountRate(), 10.0f);
        QCOMPARE(project->jobEvents().first()->discounted(), 1u);
        QCOMPARE(project->toDos().size(), 1);
        // The lookup by identifier must give the very object in the list, since pointers are
        // compared here.
        QCOMPARE(project->toDoForId(toDo->uniqueIdentifier()), project->toDos().first());
        QCOMPARE(project->associatedFiles().size(), 1);
        QCOMPARE(project->previousBalance(), 25.5);
        QCOMPARE(project->lastModifiedDate(), Stored);
        // Earnings are computed afresh: 100 less 10 percent.
        QCOMPARE(project->projectEarnings(), 90.0);
        QCOMPARE(project->dictionary().value(u"projectEarnings"_s).toDouble(), 90.0);
    }

    void unknownEventTypeIsSkipped()
    {
        // A kept dictionary with an event of this type loads without it. A file with such an event
        // is refused instead, as the row "event of an unknown kind" in
        // badFilesAreReportedAndSkipped_data expects. The amounts 5 and 7 tell which of the two
        // events is left.
        QVariantMap strange = flat(5)->dictionary();
        strange.insert(u"jobEventType"_s, 4);
        const ProjectPtr project = Project::loadWithDictionary({{u"jobEvents"_s, QVariantList{strange, flat(7)->dictionary()}}});
        QCOMPARE(project->jobEvents().size(), 1);
        QCOMPARE(project->jobEvents().first()->jobEventEarnings(), 7.0);
    }

    void fileRoundTrip()
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Website"_s);
        project->setProjectNotes(u"Launch in spring"_s);
        project->setClientIdentifier(IdB);
        project->setSyncWithiCal(true);
        project->setSyncDirection(2);
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        project->insertInToDos(std::make_shared<ProjectToDo>(), 0);
        project->setPreviousBalance(12.5);
        QVERIFY(project->writeProjectToDisk());
        // No title means the save raised no alert.
        QVERIFY(m_services.titles.isEmpty());
        QVERIFY(QFile::exists(filePath(project->uniqueIdentifier())));

        // The clock moves on before the load, so that a date renewed by loading would differ from
        // the one that was saved.
        m_clock.advanceSeconds(500);
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->dictionary(), project->dictionary());
        QCOMPARE(back->lastModifiedDate(), project->lastModifiedDate());
    }

    // A file's load takes its read tree apart event by event as it goes: it must give
    // the project a kept dictionary gives, before and after a save, and leave a
    // dictionary its caller keeps as it was.
    void fileLoadKeepsEveryValue_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<int>("events");

        // An event with a nested value under an unknown key. The project around it has two work
        // events and one retainer event, which makes the 3 expected in its row.
        QVariantMap odd = flat(7, 0, u"Odd"_s)->dictionary();
        odd.insert(u"futureKey"_s, QVariantMap{{u"nested"_s, QVariantList{1, u"two"_s}}});
        QVariantMap unknown{{u"projectName"_s, u"Unknown"_s},
                            {u"jobEvents"_s, QVariantList{odd, flat(9)->dictionary()}},
                            {u"retainerJobEvents"_s, storedEvents({payment(-20)})},
                            {u"jobEvents2"_s, QVariantList{u"kept"_s}}};

        // Every tenth of the 300 is a group, so 30 groups of one parent and two children make 90
        // events and the other 270 are single: 360 in all. The single ones go through the paid
        // states 0, 1 and 2 in turn.
        QList<JobEventPtr> many;
        for (int i = 0; i < 300; ++i)
            many.append(i % 10 == 0 ? invoicedGroup() : flat(i, i % 3, u"Work %1"_s.arg(i)));

        QTest::newRow("every list, groups two deep, a timer log") << mixedProject()->dictionary() << 10;
        QTest::newRow("unknown keys") << unknown << 3;
        QTest::newRow("many events and groups") << QVariantMap{{u"jobEvents"_s, storedEvents(many)}} << 360;
        QTest::newRow("no events") << QVariantMap{{u"projectName"_s, u"Empty"_s}} << 0;
    }

    void fileLoadKeepsEveryValue()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(int, events);
        stored.insert(u"uniqueIdentifier"_s, IdA);
        // The text form is kept to prove that loadWithDictionary leaves its caller's dictionary
        // alone. The comparison two lines down would show a value taken out or changed in any
        // nested list.
        const QByteArray before = PropertyList::toXml(stored);
        const QVariantMap expected = Project::loadWithDictionary(stored)->dictionary();
        QCOMPARE(PropertyList::toXml(stored), before);
        // The file loaded next carries the same identifiers as the dictionary just loaded, so what
        // that load left behind is cleared first.
        forgetLoaded();

        writeStored(IdA + u".juvo"_s, stored);
        ProjectPtr back = Project::loadProjectWithId(IdA);
        QVERIFY(back);
        QCOMPARE(eventCount(*back), events);
        QCOMPARE(back->dictionary(), expected);
        QVERIFY(back->writeProjectToDisk());
        // The dictionary is taken while the project still exists. The pointer is then reset before
        // forgetLoaded, so that this test does not itself keep the old project alive through the
        // next load.
        const QVariantMap saved = back->dictionary();
        QCOMPARE(loadedXml(readFile(filePath(IdA))), PropertyList::toXml(saved));
        back.reset();
        forgetLoaded();

        // The same comparison again, this time starting from what a save wrote and not from a
        // dictionary made by hand. A value that survives the first load but is lost or altered by
        // saving would show here.
        const QVariantMap savedExpected = Project::loadWithDictionary(saved)->dictionary();
        forgetLoaded();
        const ProjectPtr again = Project::loadProjectWithId(IdA);
        QVERIFY(again);
        QCOMPARE(eventCount(*again), events);
        QCOMPARE(again->dictionary(), savedExpected);
    }

    // Keys this version does not read, as a later version writes them, at the project's
    // level and in every event at any depth: kept through loads, edits and saves, in their
    // places among the known keys, and taken unchanged by the saves after.
    void unknownKeysAreKeptThroughSaves_data()
    {
        // Each row edits a different kind of object, or none, because the keys must survive both
        // in the object that changed and in those around it.
        QTest::addColumn<ProjectChange>("edit");
        QTest::newRow("nothing") << ProjectChange([](Project &) {});
        QTest::newRow("an event holding them") << ProjectChange([](Project &project) { eventNamed(project, u"Deep"_s)->setJobEventNotes(u"Edited"_s); });
        QTest::newRow("a group holding them") << ProjectChange([](Project &project) { eventNamed(project, u"Inner"_s)->setJobEventNotes(u"Edited"_s); });
        QTest::newRow("a timer started") << ProjectChange([](Project &project) { project.startTimer(nullptr, u"bob"_s, u"B1"_s); });
        QTest::newRow("the project") << ProjectChange([](Project &project) { project.setProjectNotes(u"Edited"_s); });
        QTest::newRow("a to-do") << ProjectChange([](Project &project) { project.toDos().first()->setName(u"Edited"_s); });
    }

    void unknownKeysAreKeptThroughSaves()
    {
        QFETCH(ProjectChange, edit);
        // A value of every type a property list holds, under keys before and after the known.
        const QVariantMap later{
            {u"aLaterText"_s, u"Café 日本 <&> \"quoted\""_s},
            {u"aLaterData"_s, QByteArray("\0\1\2 bytes", 9)},
            {u"laterInteger"_s, qint64(-9'007'199'254'740'993)},
            {u"laterReal"_s, 2.5},
            {u"laterTrue"_s, true},
            {u"laterFalse"_s, false},
            {u"zLaterDate"_s, QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9), Qt::UTC)},
            {u"zLaterArray"_s, QVariantList{1, u"two"_s, QVariantList{}, QVariantMap{{u"three"_s, 3.0}}}},
            {u"zLaterDictionary"_s, QVariantMap{{u"nested"_s, QVariantMap{{u"deeper"_s, QVariantList{true}}}}, {u"empty"_s, QVariantMap{}}}},
        };
        ProjectPtr project = mixedProject();
        QVERIFY(project->writeProjectToDisk());
        // Identifier, path and count are taken now, since the project is let go before its file is
        // changed.
        const QString id = project->uniqueIdentifier();
        const QString path = filePath(id);
        const qsizetype events = eventCount(*project);
        project.reset();
        forgetLoaded();
        // A read that fails gives an empty map here. The events would then be missing and the
        // later check of logEntries against events would fail.
        QVariantMap stored = PropertyList::readFile(path).value_or(QVariant()).toMap();
        stored.insert(later);
        // Keys this version reads for other kinds of events, which a kind that does not read
        // one keeps as stored: taxes on a group, a timer log and its day on a flat-rate event.
        const QDateTime day(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QVariantMap logEntry{{u"timerAction"_s, 0}, {u"user"_s, u"zed"_s}, {u"userLogDate"_s, day}};
        // The entry gets the values by hand, because withValues adds them only to logs an event
        // already has and not to this one, which arrives by way of `foreign`.
        logEntry.insert(later);
        const QVariantMap foreign{{u"tax1"_s, 7.5}, {u"tax2"_s, 2.25}, {u"taxable"_s, 1}, {u"userLog"_s, QVariantList{logEntry}}, {u"occurrenceDate"_s, day}};
        // Filled across all three lists, keyed by the event's identifier, and emptied again by
        // takeHolding once the saved file is read back.
        QHash<QString, QVariantMap> given;
        for (const QString &list : {u"jobEvents"_s, u"estimateJobEvents"_s, u"retainerJobEvents"_s})
            stored.insert(list, withValues(stored.value(list).toList(), later, foreign, &given));
        ProjectToDo toDo;
        const AssociatedFile file;
        stored.insert(u"toDos"_s, withEach({toDo.dictionary()}, later));
        stored.insert(u"associatedFiles"_s, withEach({file.dictionary()}, later));
        qsizetype logEntries = 0;
        for (const QString &list : {u"jobEvents"_s, u"estimateJobEvents"_s, u"retainerJobEvents"_s})
            logEntries += logEntriesHolding(stored.value(list).toList(), later).first;
        // An event without a log has just received the foreign one with its single entry, so there
        // should be at least as many entries as events. This keeps the comparison after the save
        // from passing on a handful of entries.
        QVERIFY(logEntries >= events);
        QVERIFY(PropertyList::writeFile(path, stored, PropertyList::Format::Xml));

        const ProjectPtr back = Project::loadProjectWithId(id);
        QVERIFY(back);
        m_clock.advanceSeconds(60);
        edit(*back);
        QVERIFY(back->writeProjectToDisk());
        const QByteArray saved = readFile(path);
        // The file must hold what the project in memory answers, so the checks on `written` below
        // speak for both.
        QCOMPARE(loadedXml(saved), PropertyList::toXml(back->dictionary()));
        const QVariantMap written = PropertyList::fromData(saved).value_or(QVariant()).toMap();
        for (auto it = later.cbegin(); it != later.cend(); ++it)
            QCOMPARE(written.value(it.key()), it.value());
        // Three tallies over the saved lists: events that hold the values, log entries that hold
        // them, and the foreign values still unaccounted for.
        qsizetype holding = 0;
        qsizetype entriesHolding = 0;
        for (const QString &list : {u"jobEvents"_s, u"estimateJobEvents"_s, u"retainerJobEvents"_s}) {
            holding += eventsHolding(written.value(list).toList(), later);
            // Only entries holding the values are counted, and compared with the number from
            // before the edit. An entry that the edit itself may add does not hold them and so
            // does not upset the result.
            entriesHolding += logEntriesHolding(written.value(list).toList(), later).second;
            takeHolding(written.value(list).toList(), given);
        }
        QCOMPARE(holding, events);
        QCOMPARE(entriesHolding, logEntries);
        // Whatever is left here is an event that lost a foreign value or vanished; the message
        // lists their identifiers.
        QVERIFY2(given.isEmpty(), qPrintable(given.keys().join(u", "_s)));
        QCOMPARE(holdingAll(written.value(u"toDos"_s).toList(), later), 1);
        QCOMPARE(holdingAll(written.value(u"associatedFiles"_s).toList(), later), 1);

        // Loaded again, saved unchanged: every event is taken from the file as it is.
        forgetLoaded();
        const ProjectPtr again = Project::loadProjectWithId(id);
        QVERIFY(again);
        QCOMPARE(again->dictionary(), written);
        QVERIFY(again->writeProjectToDisk());
        // The count of events taken over from the file must equal the count at any depth, children
        // included, and the file must come out the same byte for byte.
        QCOMPARE(again->takenJobEvents(), events);
        QCOMPARE(readFile(path), saved);
    }

    // Loading gives every work event the project's discount, down to the deepest child,
    // and leaves estimate and retainer events theirs: an event placed in a project takes
    // what loading would give it there, so that no total changes at the next start.
    void placedEventTakesTheDiscountOfItsPlace_data()
    {
        QTest::addColumn<ProjectChange>("place");
        QTest::addColumn<float>("rate");
        QTest::addColumn<uint>("discounted");
        // The first child of one group moves into another.
        const auto move = [](const QString &from, const QString &to) {
            return ProjectChange([=](Project &project) {
                JobEventGroup *source = eventNamed(project, from);
                const JobEventPtr moved = source->children().first();
                source->removeInChildren(moved, 0);
                moved->setJobEventName(u"Own"_s);
                eventNamed(project, to)->insertInChildren(moved, 0);
            });
        };
        QTest::newRow("inserted into a work group") << ProjectChange([](Project &project) { eventNamed(project, u"Work group"_s)->insertInChildren(own(), 0); })
                                                    << 10.0F << 1u;
        QTest::newRow("inserted two groups down") << ProjectChange([](Project &project) {
            // The inner group is placed while still empty and gets its child afterwards, so the
            // discount has to reach an event added below a group that is already in the project.
            const JobEventPtr inner = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
            eventNamed(project, u"Work group"_s)->insertInChildren(inner, 1);
            inner->insertInChildren(own(), 0);
        }) << 10.0F << 1u;
        QTest::newRow("inserted into an estimate group")
            << ProjectChange([](Project &project) { eventNamed(project, u"Estimate group"_s)->insertInChildren(own(), 0); }) << 50.0F << 1u;
        QTest::newRow("moved from an estimate group into a work group") << move(u"Estimate group"_s, u"Work group"_s) << 10.0F << 1u;
        // It keeps what the work group gave it, as loading keeps an estimate event's own.
        QTest::newRow("moved from a work group into an estimate group") << move(u"Work group"_s, u"Estimate group"_s) << 10.0F << 1u;
        QTest::newRow("replacing a work group's child")
            << ProjectChange([](Project &project) { eventNamed(project, u"Work group"_s)->replaceObjectInChildrenAtIndex(0, own()); }) << 10.0F << 1u;
        QTest::newRow("replacing a work event") << ProjectChange([](Project &project) { project.replaceObjectInJobEventsAtIndex(0, own()); }) << 10.0F << 1u;
        QTest::newRow("replacing an estimate event") << ProjectChange([](Project &project) { project.replaceObjectInEstimateJobEventsAtIndex(0, own()); })
                                                     << 50.0F << 1u;
    }

    void placedEventTakesTheDiscountOfItsPlace()
    {
        QFETCH(ProjectChange, place);
        QFETCH(float, rate);
        QFETCH(uint, discounted);
        auto project = std::make_shared<Project>();
        // The discount is set before any event is inserted, so the events of the work list are
        // placed under it from the start.
        project->setProjectDiscountRate(10);
        project->setProjectDiscounted(1);
        const JobEventPtr work = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        work->setJobEventName(u"Work group"_s);
        work->insertInChildren(flat(100, 0, u"Work"_s), 0);
        project->insertInJobEvents(work, 0);
        const JobEventPtr estimate = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        estimate->setJobEventName(u"Estimate group"_s);
        estimate->insertInChildren(flat(70, 0, u"Estimate"_s), 0);
        project->insertInEstimateJobEvents(estimate, 0);
        // A first save puts the project on disk, so the placement is a change to a saved project,
        // and the save after it must carry the change through.
        QVERIFY(project->writeProjectToDisk());

        place(*project);
        // A plain pointer into the project, valid as long as the project keeps the event. Nothing
        // below takes it out.
        const JobEventGroup *placed = eventNamed(*project, u"Own"_s);
        QVERIFY(placed);
        QCOMPARE(placed->discountRate(), rate);
        QCOMPARE(placed->discounted(), discounted);
        QVERIFY(project->writeProjectToDisk());
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(eventNamed(*back, u"Own"_s)->discountRate(), rate);
        // For an event of 100 placed in the work list, 10 percent leaves 90, while its own 50
        // percent would leave 50. Had the placement kept the 50 percent, the earnings would jump
        // from 50 to 90 on this load; the checks on event, project and dictionary exclude that.
        QCOMPARE(eventNamed(*back, u"Own"_s)->jobEventEarnings(), placed->jobEventEarnings());
        QCOMPARE(back->projectEarnings(), project->projectEarnings());
        QCOMPARE(back->dictionary(), project->dictionary());
    }

    void olderFileIsPreferredAndRemovedOnWrite()
    {
        // Both forms of the file exist for one identifier: the bare name is the older form, the
        // one with ".juvo" the current one. The different names tell which was read.
        writeStored(IdA, {{u"projectName"_s, u"Older"_s}, {u"uniqueIdentifier"_s, IdA}});
        writeStored(IdA + u".juvo"_s, {{u"projectName"_s, u"Newer"_s}, {u"uniqueIdentifier"_s, IdA}});
        const ProjectPtr project = Project::projectForId(IdA);
        QVERIFY(project);
        QCOMPARE(project->projectName(), u"Older"_s);
        QVERIFY(project->writeProjectToDisk());
        QVERIFY(!QFile::exists(projectsFolder() + u'/' + IdA));
        // With the bare file gone, this load reads the ".juvo" file. It gives "Older", so the save
        // replaced the newer content with that of the project in memory.
        QCOMPARE(Project::loadProjectWithId(IdA)->projectName(), u"Older"_s);
    }

    void lookupTakesTheRequestedIdentifier()
    {
        // The name of the file and the identifier inside it disagree. The project must answer to
        // the one that was asked for, and the table must list it under that one, or a second
        // lookup would not find it.
        writeStored(IdA + u".juvo"_s, {{u"uniqueIdentifier"_s, IdB}});
        const ProjectPtr project = Project::projectForId(IdA);
        QVERIFY(project);
        QCOMPARE(project->uniqueIdentifier(), IdA);
        QCOMPARE(Project::projectsDict().value(IdA), project);
        QVERIFY(!Project::projectForId(QString()));
        // The identifier inside the file does not make it findable: no file is named after IdB.
        QVERIFY(!Project::projectForId(IdB));
    }

    // A replaced event stays findable in every list, and taking out an object removes
    // only its own entry, never that of another event with the identifier.
    void tableFollowsReplacementsInEveryList_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("work") << int(Project::WorkList);
        QTest::newRow("estimate") << int(Project::EstimateList);
        QTest::newRow("retainer") << int(Project::RetainerList);
    }

    void tableFollowsReplacementsInEveryList()
    {
        QFETCH(int, list);
        auto project = std::make_shared<Project>();
        // The display code names the list to work on. The insertion, the replacement and
        // jobEventsOrEstimateJobEvents below are expected to act on that same list for each of the
        // three codes.
        project->setProjectDisplayCode(list);
        const JobEventPtr old = flat(10);
        project->insertInJobEvents(old, 0);
        const QString id = old->uniqueIdentifier();
        const JobEventPtr replacement = flat(20);
        // For a moment two events share the identifier. When the replacement takes the old event's
        // place, taking the old one out must not remove the entry that by then belongs to the new
        // one.
        replacement->setUniqueIdentifier(id);
        project->replaceObjectInJobEventsAtIndex(0, replacement);
        QCOMPARE(project->jobEventsOrEstimateJobEvents().first(), replacement);
        QCOMPARE(JobEventGroup::jobEventForId(id), replacement.get());
        QCOMPARE(project->jobEventForId(id), replacement.get());

        // A copy with the identifier, held in a group outside the tables, then removed.
        const JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        const JobEventPtr copy = flat(30);
        {
            // While this object lives, the copy can be given the identifier and put into the group
            // without entering the table. The block ends before the removal, so the removal runs
            // with the table open again and could take out the wrong entry; the next check shows
            // that it does not.
            const DataManager::ClosedToAdditions closed;
            copy->setUniqueIdentifier(id);
            group->insertInChildren(copy, 0);
        }
        group->removeInChildren(copy, 0);
        QCOMPARE(JobEventGroup::jobEventForId(id), replacement.get());

        // Now the event that owns the entry is removed, and the entry has to go with it.
        project->removeInJobEvents(replacement, 0);
        QVERIFY(!JobEventGroup::jobEventForId(id));
    }

    void lookupWhileGatedAddsNothing()
    {
        writeStored(IdA + u".juvo"_s, {{u"uniqueIdentifier"_s, IdA}});
        {
            // The file is there, yet a lookup gives nothing and adds nothing while this object
            // lives. Once the block ends the same lookup succeeds, so the refusal leaves no
            // lasting mark.
            DataManager::ClosedToAdditions closed;
            QVERIFY(!Project::projectForId(IdA));
            QVERIFY(Project::projectsDict().isEmpty());
        }
        QVERIFY(Project::projectForId(IdA));
    }

    void badFilesAreReportedAndSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = PropertyList::toXml(QVariantMap{{u"projectName"_s, u"Fine"_s}});
        const auto xml = [](const QVariantMap &map) { return PropertyList::toXml(map); };
        // The first rows fail as a whole: cut off, not a property list, empty, or a list at the
        // top. Those after them are readable but hold a value of the wrong type in one place.
        QTest::newRow("truncated") << good.left(good.size() / 2);
        QTest::newRow("not a property list") << QByteArray("projectName = Fine;\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("array instead of dictionary") << PropertyList::toXml(QVariantList{1, 2});
        QTest::newRow("name is a number") << xml({{u"projectName"_s, 3}});
        QTest::newRow("status is text") << xml({{u"projectStatus"_s, u"open"_s}});
        QTest::newRow("start date is a number") << xml({{u"projectStartDate"_s, 5}});
        QTest::newRow("job events not an array") << xml({{u"jobEvents"_s, u"none"_s}});
        QTest::newRow("job event not a dictionary") << xml({{u"jobEvents"_s, QVariantList{u"x"_s}}});
        QTest::newRow("to-do with text priority") << xml({{u"toDos"_s, QVariantList{QVariantMap{{u"priority"_s, u"high"_s}}}}});
        QTest::newRow("file with array path") << xml({{u"associatedFiles"_s, QVariantList{QVariantMap{{u"path"_s, QVariantList{}}}}}});
        QTest::newRow("previous balance is text") << xml({{u"previousBalances"_s, QVariantList{u"ten"_s}}});
        // Inside job events, what loading would default or skip refuses the file instead,
        // so that the next save cannot write it away.
        const auto event = [&xml](const QVariantMap &values, const QString &list = u"jobEvents"_s) {
            QVariantMap stored{{u"jobEventType"_s, 1}, {u"jobEventName"_s, u"Fee"_s}};
            stored.insert(values);
            return xml({{list, QVariantList{stored}}});
        };
        // An entry with its date. It stands before the one without a date in the row below, so a
        // check that looked only at the first entry would miss the bad one.
        const QVariantMap entry{{u"userLogDate"_s, Stored}, {u"timerAction"_s, 1}};
        QTest::newRow("event name is a number") << event({{u"jobEventName"_s, 3}});
        QTest::newRow("event rate is a date") << event({{u"jobEventRate"_s, Stored}});
        // A double can hold 1e300, but the largest float is about 3.4e38, and discount rates are
        // floats once loaded.
        QTest::newRow("event discount beyond a float") << event({{u"discountRate"_s, 1e300}}, u"estimateJobEvents"_s);
        QTest::newRow("event start date unreadable") << event({{u"jobEventStartDate"_s, u"yesterday"_s}});
        QTest::newRow("event stamp is text") << event({{u"lastModifiedDate"_s, u"today"_s}}, u"retainerJobEvents"_s);
        QTest::newRow("event of an unknown kind") << event({{u"jobEventType"_s, 4}});
        QTest::newRow("children of a leaf") << event({{u"children"_s, QVariantList{QVariantMap{{u"jobEventType"_s, 1}}}}});
        QTest::newRow("child with an array for a number")
            << event({{u"jobEventType"_s, 5}, {u"children"_s, QVariantList{QVariantMap{{u"jobEventType"_s, 1}, {u"hours"_s, QVariantList{}}}}}});
        QTest::newRow("timer log entry without a date")
            << event({{u"jobEventType"_s, 0}, {u"userLog"_s, QVariantList{entry, QVariantMap{{u"timerAction"_s, 0}}}}});
        QTest::newRow("timer log entry is text") << event({{u"jobEventType"_s, 0}, {u"userLog"_s, QVariantList{u"started"_s}}});
        QTest::newRow("recurrence identifiers hold a number") << event({{u"recurrenceJobEventIds"_s, QVariantList{u"A"_s, 7}}});
    }

    void badFilesAreReportedAndSkipped()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(QDir().mkpath(projectsFolder()));
        writeFile(filePath(IdA), bytes);
        // A good file beside the bad one, to show that one refused project does not keep another
        // from loading.
        writeStored(IdB + u".juvo"_s, {{u"projectName"_s, u"Neighbour"_s}});

        // An expected message that does not come fails the test, so this also checks that the
        // warning names the identifier of the refused file.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: dictionary in file 11111111-2222-3333-4444-555555555555 appears to be bad.*"_s));
        QVERIFY(!Project::projectForId(IdA));
        QVERIFY(!Project::projectsDict().contains(IdA));
        // The refused file must stay byte for byte as it was, and again after the second lookup
        // below, so that its content is not lost.
        QCOMPARE(readFile(filePath(IdA)), bytes);
        QCOMPARE(Project::projectForId(IdB)->projectName(), u"Neighbour"_s);
        // The user hears of it, once, with the file named.
        QCOMPARE(m_services.titles, QStringList{u"Could Not Read Project"_s});
        QVERIFY2(m_services.texts.first().contains(filePath(IdA)), qPrintable(m_services.texts.first()));
        // A second lookup is logged again, and so needs its own expected message, but the number
        // of alerts stays at one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: dictionary in file .* appears to be bad.*"_s));
        QVERIFY(!Project::projectForId(IdA));
        QCOMPARE(m_services.titles.size(), 1);
        QCOMPARE(readFile(filePath(IdA)), bytes);
    }

    void identifiersFromOutsideNameNoFile_data()
    {
        QTest::addColumn<QString>("identifier");
        // One name that climbs out of the folder, one absolute path, and one harmless word that is
        // simply not in the form of an identifier. The refusal has to be logged for all three.
        QTest::newRow("parent folder") << u"../Projects/x"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s;
        QTest::newRow("not an identifier") << u"Website"_s;
    }

    void identifiersFromOutsideNameNoFile()
    {
        QFETCH(QString, identifier);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"server: refused to read a project named by .*"_s));
        QVERIFY(!Project::projectForId(identifier));
    }

    // One value the store cannot hold never blocks the save: the rest is written, the
    // value is left to the reader's default, and the log and one alert name it.
    void unstorableValuesSaveWithDefaults_data()
    {
        QTest::addColumn<ProjectChange>("spoil");
        // The place of the value in the stored dictionary, with list positions in brackets,
        // followed by the reason. Both the log and the alert must contain it.
        QTest::addColumn<QString>("named");

        QTest::newRow("to-do without a modification date") << ProjectChange([](Project &project) {
            auto toDo = std::make_shared<ProjectToDo>();
            toDo->setLastModifiedDate(QDateTime());
            project.insertInToDos(toDo, 0);
        }) << u"toDos[0].lastModifiedDate: an invalid date"_s;
        QTest::newRow("previous balance of no stored type")
            << ProjectChange([](Project &project) { project.setPreviousBalance(QVariant(QSize(1, 1))); }) << u"previousBalances[0]: a value of type QSize"_s;
        QTest::newRow("event date beyond the store") << ProjectChange([](Project &project) {
            project.jobEvents().first()->setJobEventStartDate(QDateTime(QDate(5'000'000, 1, 1), QTime(0, 0), Qt::UTC));
        }) << u"jobEvents[0].jobEventStartDate: a date this far"_s;
        // The _s literal takes its length from the compiler, so the text after the NUL is kept and
        // the name has five characters.
        QTest::newRow("name with a NUL") << ProjectChange([](Project &project) { project.setProjectName(u"Go\0od"_s); }) << u"projectName: NUL characters"_s;
        // The first half of a pair without its second; the row below has a second half without its
        // first. Both are joined on as a QChar, because a string literal cannot name half a pair.
        QTest::newRow("notes with a lone surrogate") << ProjectChange([](Project &project) { project.setProjectNotes(u"Go"_s + QChar(0xd83d) + u"od"_s); })
                                                     << u"projectNotes: a lone half of a UTF-16 surrogate pair"_s;
        QTest::newRow("event name with a lone surrogate")
            << ProjectChange([](Project &project) { project.jobEvents().first()->setJobEventName(u"Design"_s + QChar(0xdc00)); })
            << u"jobEvents[0].jobEventName: a lone half of a UTF-16 surrogate pair"_s;
    }

    void unstorableValuesSaveWithDefaults()
    {
        QFETCH(ProjectChange, spoil);
        QFETCH(QString, named);
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Good"_s);
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        // The project is saved once while all its values can be stored, so the spoiled save
        // follows a good one.
        QVERIFY(project->writeProjectToDisk());

        spoil(*project);
        // Goes in at position 1, which leaves the spoiled event at 0 as the messages name it. That
        // this event comes back at the end proves the rest of the project was written.
        project->insertInJobEvents(flat(80, 0, u"Build"_s), 1);
        // The expected text has brackets and dots, which a regular expression would read as
        // syntax, hence the escape.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Project .* was saved with defaults .*"_s + QRegularExpression::escape(named)));
        QVERIFY(project->writeProjectToDisk());
        QCOMPARE(m_services.titles, QStringList{u"Project Saved With Defaults"_s});
        QVERIFY2(m_services.texts.first().contains(named), qPrintable(m_services.texts.first()));

        // The same repair again is logged, not alerted again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Project .* was saved with defaults .*"_s));
        QVERIFY(project->writeProjectToDisk());
        QCOMPARE(m_services.titles.size(), 1);

        Project::removeAllProjects();
        const ProjectPtr back = Project::loadProjectWithId(project->uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->jobEvents().size(), 2);
        QCOMPARE(back->jobEvents().last()->jobEventName(), u"Build"_s);
    }

    void unwritableFolderAlerts()
    {
        QVERIFY(QDir().mkpath(projectsFolder()));
        Project project;
        // A folder where the file should go.
        QVERIFY(QDir().mkpath(filePath(project.uniqueIdentifier())));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s));
        QVERIFY(!project.writeProjectToDisk());
        QCOMPARE(m_services.titles, QStringList{u"Could Not Save Project"_s});
        // A failed save must be shown as critical.
        QCOMPARE(m_services.styles, QList<UserInterfaceServices::AlertStyle>{UserInterfaceServices::AlertStyle::Critical});
        // The file system's refusal, not a guess at permissions.
        QVERIFY2(m_services.texts.first().contains(u"cannot write "_s + filePath(project.uniqueIdentifier())), qPrintable(m_services.texts.first()));
        QVERIFY(!m_services.texts.first().contains(u"permissions"_s));
    }

    // A save the disk cuts short names the cause in the log and the alert, whichever
    // way the file is written.
    void saveCutShortNamesTheCause_data()
    {
        QTest::addColumn<ProjectChange>("change");
        QTest::newRow("first save") << ProjectChange([](Project &) {});
        QTest::newRow("save after a save") << ProjectChange([](Project &project) {
            // A failure here leaves only this function, not the test that called it, though it is
            // still recorded. The 4096 characters added next push the file far past the 64 given
            // to DiskCutsShort below.
            QVERIFY(project.writeProjectToDisk());
            project.jobEvents().first()->setJobEventNotes(QString(4096, u'n'));
        });
        // Written whole, apart from the spliced saves.
        QTest::newRow("save with defaults") << ProjectChange([](Project &project) { project.setProjectName(u"Go\0od"_s); });
    }

    void saveCutShortNamesTheCause()
    {
        QFETCH(ProjectChange, change);
        auto project = std::make_shared<Project>();
        project->insertInJobEvents(flat(120, 0, u"Design"_s), 0);
        change(*project);
        // The system's own text for the error is expected, taken from strerror and not spelled
        // out, since its wording differs between systems.
        const QString cause = QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"Couldn't write project .* to disk.*"_s + QRegularExpression::escape(cause)));
        // Declared outside the block because the result is checked only after `full` is gone, when
        // writing is no longer cut short.
        bool written = true;
        {
            const DiskCutsShort full(64);
            written = project->writeProjectToDisk();
        }
        QVERIFY(!written);
        // The failed save raises this alert and no other, also in the row whose name would
        // otherwise bring up the one about defaults.
        QCOMPARE(m_services.titles, QStringList{u"Could Not Save Project"_s});
        QVERIFY2(m_services.texts.first().contains(filePath(project->uniqueIdentifier()) + u": "_s + cause), qPrintable(m_services.texts.first()));
    }

    // A cleared name is stored, so that it does not load as the default one.
    void clearedNameLoadsCleared()
    {
        Project project;
        // Had the save left the null name out, loading would give "Untitled", as the first row of
        // loading_data expects for a missing name.
        project.setProjectName(QString());
        QVERIFY(project.writeProjectToDisk());
        const ProjectPtr back = Project::loadProjectWithId(project.uniqueIdentifier());
        QVERIFY(back);
        QCOMPARE(back->projectName(), u""_s);
    }

    // The data folder may go while the program runs; the next save makes it again.
    void removedDataFolderComesBack()
    {
        Project project;
        QVERIFY(project.writeProjectToDisk());
        // The project has not changed since the save before, and the next one must write the file
        // all the same, folders included. A save that skipped unchanged projects would fail here.
        QVERIFY(QDir(DataFolder::savePath()).removeRecursively());
        QVERIFY(project.writeProjectToDisk());
        QVERIFY(m_services.titles.isEmpty());
        QVERIFY(QFile::exists(filePath(project.uniqueIdentifier())));
    }

    void deletedProjectMovesAside()
    {
        auto project = std::make_shared<Project>();
        project->setProjectName(u"Gone"_s);
        QVERIFY(project->writeProjectToDisk());
        writeStored(project->uniqueIdentifier(), project->dictionary());
        QVERIFY(JUVMDItem::writeToDiskWithInfo(project->metadataInfo()));
        const QString item = JUVMDItem::itemPath(project->uniqueIdentifier());
        QVERIFY(QFile::exists(item));

        QVERIFY(project->writeProjectToDisk());
        const QString note = notePath(filePath(project->uniqueIdentifier()));
        // The note has to exist at this point, or the check after the deletion that it is gone
        // would prove nothing.
        SplicedFile::settleNotes();
        QVERIFY(QFile::exists(note));

        // The copy is written before the originals are deleted; in this order the project is on
        // disk at every step.
        QVERIFY(project->writeProjectToDeleteDirectory());
        project->deleteFromDisk();
        QVERIFY(!QFile::exists(item));
        QVERIFY(!QFile::exists(note));
        // Lists plain files of any name, but neither folders nor hidden files. The note is
        // therefore checked by its own path above.
        QVERIFY(QDir(projectsFolder()).entryList(QDir::Files).isEmpty());
        const QString deleted = Project::projectDeletePath() + u'/' + project->uniqueIdentifier() + u".juvo"_s;
        QCOMPARE(PropertyList::readFile(deleted).value_or(QVariant()).toMap(), project->dictionary());
        // Written again, the copy in "Deleted" is replaced.
        project->setProjectName(u"Gone again"_s);
        QVERIFY(project->writeProjectToDeleteDirectory());
        QCOMPARE(PropertyList::readFile(deleted).value_or(QVariant()).toMap().value(u"projectName"_s), QVariant(u"Gone again"_s));
    }

    // A group whose children mix unbilled and paid answers -1 and is saved so: every way a
    // saved project comes back gives it as written, its children untouched.
    void mixedGroupLoadsAsSaved_data()
    {
        QTest::addColumn<Reload>("reload");
        // Each of these functions takes what it needs from the saved project, be it identifier,
        // dictionary or archive, before forgetLoaded, and only then loads.
        QTest::newRow("file") << Reload([](const ProjectPtr &saved) {
            const QString id = saved->uniqueIdentifier();
            forgetLoaded();
            return Project::loadProjectWithId(id);
        });
        // Needs `this` for writeStored. The file from the save is still there beside this one, and
        // the load takes the older form, as olderFileIsPreferredAndRemovedOnWrite shows.
        QTest::newRow("older file") << Reload([this](const ProjectPtr &saved) {
            const QString id = saved->uniqueIdentifier();
            writeStored(id, saved->dictionary());
            forgetLoaded();
            return Project::loadProjectWithId(id);
        });
        QTest::newRow("kept dictionary") << Reload([](const ProjectPtr &saved) {
            const QVariantMap dictionary = saved->dictionary();
            forgetLoaded();
            return Project::loadWithDictionary(dictionary);
        });
        QTest::newRow("keyed archive") << Reload([](const ProjectPtr &saved) {
            // The unarchiver is given the class names it may create. The events' classes alone are
            // not enough, since the outermost object is the project.
            QStringList allowed = JobEventFactory::archiveClassNames();
            allowed.append(Project::ArchiveClassName);
            const QByteArray archive = KeyedArchiver::archivedData(*saved);
            forgetLoaded();
            // The cast gives null for an object of another type as well as for a refused archive,
            // and the caller's check catches both.
            return std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(archive, allowed));
        });
    }

    void mixedGroupLoadsAsSaved()
    {
        QFETCH(Reload, reload);
        auto project = std::make_shared<Project>();
        const JobEventPtr outer = invoicedGroup();
        outer->setJobEventName(u"Outer"_s);
        const JobEventPtr inner = invoicedGroup();
        inner->setJobEventName(u"Inner"_s);
        // Goes behind the two children the outer group already has, so the mix is found at two
        // depths.
        outer->insertInChildren(inner, 2);
        project->insertInJobEvents(outer, 0);
        // The counterpart: a group whose single child is paid answers Paid and not the mixed
        // state.
        const JobEventPtr paid = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        paid->setJobEventName(u"Paid"_s);
        paid->insertInChildren(flat(5, JobEventGroup::Paid), 0);
        project->insertInJobEvents(paid, 1);
        // As the list shows them, which stores each group's state.
        QCOMPARE(outer->jobEventPaid(), int(JobEventGroup::Invoiced));
        QCOMPARE(inner->jobEventPaid(), int(JobEventGroup::Invoiced));
        QCOMPARE(paid->jobEventPaid(), int(JobEventGroup::Paid));
        QVERIFY(project->writeProjectToDisk());
        const QVariantMap saved = project->dictionary();
        QCOMPARE(saved.value(u"jobEvents"_s).toList().first().toMap().value(u"jobEventPaid"_s).toInt(), -1);

        const ProjectPtr back = reload(project);
        // The reload only borrows the pointer, so the old project is still alive while the new one
        // loads. It is let go here, before the comparisons.
        project.reset();
        QVERIFY(back);
        QCOMPARE(back->dictionary(), saved);
        QCOMPARE(eventNamed(*back, u"Outer"_s)->jobEventPaid(), int(JobEventGroup::Invoiced));
        // The group's own state must not spread to its children: one is still unbilled and the
        // other still paid, in the order they were saved.
        const QList<JobEventPtr> children = eventNamed(*back, u"Inner"_s)->children();
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.first()->jobEventPaid(), int(JobEventGroup::Unbilled));
        QCOMPARE(children.last()->jobEventPaid(), int(JobEventGroup::Paid));
    }

    void keyedArchiveRoundTrip()
    {
        Project project;
        project.setProjectName(u"Archived"_s);
        project.insertInJobEvents(flat(20), 0);
        const QByteArray data = KeyedArchiver::archivedData(project);
        QStringList allowed = JobEventFactory::archiveClassNames();
        allowed.append(Project::ArchiveClassName);
        const auto back = std::dynamic_pointer_cast<Project>(KeyedUnarchiver::unarchivedObject(data, allowed));
        QVERIFY(back);
        QCOMPARE(back->dictionary(), project.dictionary());

        // A project archive whose dictionary has a value of the wrong type is refused.
        BadProjectArchive bad;
        QString error;
        // A refusal gives a null object and fills in the error text; both are checked, as a caller
        // may rely on either.
        QVERIFY(!KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(bad), allowed, &error));
        QVERIFY(!error.isEmpty());
    }

    void metadataInfo()
    {
        Project project;
        project.setProjectName(u"Website"_s);
        project.setProjectNotes(QString());
        // Two events named "A" and a "B" that is both an event and a group give one keyword each.
        // The child inside the group is not taken, so "Inner" must not appear.
        project.insertInJobEvents(flat(1, 0, u"A"_s), 0);
        project.insertInJobEvents(flat(1, 0, u"A"_s), 1);
        project.insertInJobEvents(flat(1, 0, u"B"_s), 2);
        JobEventPtr group = JobEventFactory::jobEventByType(JobEventGroup::GroupType);
        group->setJobEventName(u"B"_s);
        group->insertInChildren(flat(1, 0, u"Inner"_s), 0);
        project.insertInJobEvents(group, 3);
        const QVariantMap info = project.metadataInfo();
        QCOMPARE(info.value(u"keywords"_s).toStringList(), (QStringList{u"A"_s, u"B"_s}));
        // Empty notes are left out of the map and not stored as an empty text.
        QVERIFY(!info.contains(u"notes"_s));
        QCOMPARE(info.value(u"projectId"_s), QVariant(project.uniqueIdentifier()));
        QCOMPARE(info.value(u"uniqueIdentifier"_s), QVariant(project.uniqueIdentifier()));
        QCOMPARE(info.value(u"itemDescription"_s), QVariant(u"Juvo Project"_s));
        QCOMPARE(info.value(u"dueDate"_s).toDateTime(), project.projectDueDate());
    }
};

// The test class is defined in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included below. Without it the program would not link.
QTEST_MAIN(TestProjectSave)
#include "tst_projectsave.moc"
