/*
 * Decodes archives of the former product from fixture files, imports them into current projects
 * and job events, and compares the results with known values. FormerProductData turns bytes into
 * AWProject and AWJobEvent objects, and FormerProductImport turns those into Project and JobEvent
 * objects and hands them to the installed FormerImportHooks. Most import tests install
 * RecordingHooks, which keeps what it is given or refuses it on demand; one lets the import file
 * into the real ClientList instead. The preset tests share Defaults::standard() and clear its
 * import keys before they start, since progress left there would change their counts.
 */
#include "ClientTestSupport.h"

#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/former/FormerProductData.h"
#include "model/former/FormerProductImport.h"
#include "model/jobevents/JobEvent.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Fixtures are found through the JUVO_TEST_DATA environment variable; without it the path is
// relative to the working directory.
QString fixture(const QString &name)
{
    return QDir(qEnvironmentVariable("JUVO_TEST_DATA")).filePath(u"former/"_s + name);
}

QByteArray fixtureData(const QString &name)
{
    QFile file(fixture(name));
    // Aborts the whole program, because this is also called while data rows are built and an empty
    // array would pass for an unreadable archive.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll();
}

// Expected times all fall in March 2006, so local(14, 9, 0) is 14 March at 09:00. A QDateTime
// built without a zone is in local time.
QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2006, 3, day), QTime(hour, minute));
}

// Records what the import files under which client.
class RecordingHooks : public FormerImportHooks
{
public:
    // The hook methods are const, so whatever they record has to be mutable.
    mutable QList<std::pair<QString, ProjectPtr>> filed;
    mutable QList<JobEventPtr> presets;
    mutable int clientsFileWrites = 0;

    bool insertProjectInClient(const ProjectPtr &project, const QString &client) const override
    {
        // Stands for a client that cannot take the project. The import must leave such a project
        // out of its count.
        if (client == u"CLIENT-2"_s)
            return false;
        filed.append({client, project});
        return true;
    }
    void writeClientsFile() const override { ++clientsFileWrites; }
    // Returning false means the preset was not kept, so the import has to hold it back for a later
    // run. Refused presets are not recorded.
    bool insertInCustomJobEvents(const JobEventPtr &preset) const override
    {
        if (refusePresets || preset->jobEventName() == refusedName)
            return false;
        presets.append(preset);
        return true;
    }
    // Tests change this and refusedName while the hooks are installed, to let a store refuse on
    // one run and accept on the next.
    bool refusePresets = false;
    QString refusedName;
};

QStringList names(const QList<JobEventPtr> &events)
{
    QStringList result;
    for (const JobEventPtr &event : events)
        result.append(event->jobEventName());
    return result;
}

} // namespace

class TestFormerProduct : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the decoded former objects themselves, before any conversion. The events in the
    // fixture cover all three kinds: timed (0), flat (1) and quantity (2).
    void dataFileDecodesAndUpgrades()
    {
        QString error;
        const auto projects = FormerProductData::readDataFile(fixture(u"Tovak Data"_s), &error);
        QVERIFY2(projects, qPrintable(error));
        QCOMPARE(projects->size(), 3);

        const AWProjectPtr garden = projects->at(0);
        QCOMPARE(garden->projectName(), u"Garden"_s);
        QCOMPARE(garden->clientId(), u"CLIENT-1"_s);
        QCOMPARE(garden->startDate(), local(1, 9, 0));
        // Minutes are read first and carry, but the stored hours then overwrite.
        QCOMPARE(garden->hours(), 3);
        QCOMPARE(garden->minutes(), 20);
        // A float here; the import later turns it into the text 1042 without decimals.
        QCOMPARE(garden->invoiceNumber(), 1042.0f);
        QCOMPARE(garden->jobEventsArray().size(), 3);

        const AWJobEventPtr timed = garden->jobEventsArray().at(0);
        QCOMPARE(timed->eventName(), u"Design"_s);
        QCOMPARE(timed->date(), local(14, 9, 0));
        QCOMPARE(timed->hours(), 2.0f);
        QCOMPARE(timed->minutes(), 30);
        QCOMPARE(timed->taxRate(), 8.25f);
        QVERIFY(!timed->timerRunning());

        const AWJobEventPtr flat = garden->jobEventsArray().at(1);
        QCOMPARE(flat->versionNumber(), 5);
        QCOMPARE(flat->jobEventType(), 1);
        // A flat event ends up with no time at all, neither minutes nor hours.
        QCOMPARE(flat->minutes(), 0);
        QCOMPARE(flat->hours(), 0.0f);

        const AWJobEventPtr prints = garden->jobEventsArray().at(2);
        QCOMPARE(prints->date(), local(16, 8, 0)); // an archived calendar date
        QCOMPARE(prints->jobEventType(), 2);
        QCOMPARE(prints->paid(), 1);

        // Only the lower-case ending .tovak is dropped from a name, so this one keeps its
        // capitals.
        QCOMPARE(projects->at(1)->projectName(), u"Fence.TOVAK"_s);
        QCOMPARE(projects->at(1)->versionNumber(), 2);
        QVERIFY(projects->at(1)->jobEventsArray().isEmpty());
        QVERIFY(!projects->at(2)->synced());
    }

    void projectFileDecodesEachVersionOnce()
    {
        QString error;
        const auto file = FormerProductData::readProjectFile(fixture(u"Shed.tovak"_s), &error);
        QVERIFY2(file, qPrintable(error));
        QCOMPARE(file->properties.value(u"Discount Rate "_s).toDouble(), 10.0);
        QCOMPARE(file->events.size(), 3);

        const AWJobEventPtr framing = file->events.at(0);
        // The events of one file end at different versions, 3 here and 2 for the next one, so a
        // single read does not lift every event to the newest version.
        QCOMPARE(framing->versionNumber(), 3);
        QCOMPARE(framing->date(), local(20, 10, 30));
        QCOMPARE(framing->endDate(), local(20, 11, 50));
        QVERIFY(framing->hasStartTime());

        // Version 1 gets its own step only: the paid state of step 3 is not cleared.
        const AWJobEventPtr roofing = file->events.at(1);
        QCOMPARE(roofing->versionNumber(), 2);
        QCOMPARE(roofing->paid(), 1);
        QVERIFY(!roofing->hideInInvoice());

        QCOMPARE(file->events.at(2)->minutes(), 0);
    }

    void presetDictionaryOfAFormerEvent()
    {
        const auto file = FormerProductData::readProjectFile(fixture(u"Shed.tovak"_s));
        QVERIFY(file);
        // The dictionary holds formatted text, and a default locale with a decimal comma could
        // turn 45.00 into 45,00. The setting stays in force for the tests that run after this one.
        QLocale::setDefault(QLocale::c());
        const QVariantMap timed = file->events.at(0)->dictionary();
        QCOMPARE(timed.value(u"Rate"_s).toString(), u"45.00"_s);
        QCOMPARE(timed.value(u"TaxRate"_s).toString(), u"8.25"_s);
        QCOMPARE(timed.value(u"Taxable"_s).toString(), u"YES"_s);
        // The rate can also be the text NA instead of a number; presetsBecomeJobEvents() checks
        // that it is read back as 0.
        QCOMPARE(file->events.at(2)->dictionary().value(u"Rate"_s).toString(), u"NA"_s);
    }

    void unreadableArchivesImportNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("damaged") << fixtureData(u"Damaged Data"_s);
        QTest::newRow("foreign class") << fixtureData(u"Foreign.tovak"_s);
        // Begins with the signature of a binary property list, so looking at the first bytes alone
        // would accept it.
        QTest::newRow("not an archive") << QByteArray("bplist00 nothing");
        QTest::newRow("project file where the data file belongs") << fixtureData(u"Shed.tovak"_s).left(0);
    }

    void unreadableArchivesImportNothing()
    {
        QFETCH(QByteArray, data);
        RecordingHooks hooks;
        QString error;
        {
            // Declared after hooks and confined to this block, so it is gone before the object it
            // refers to.
            const ScopedHook<FormerImportHooks> installed(hooks);
            QVERIFY(!FormerProductImport::updateProjects(data, &error));
        }
        QVERIFY(!error.isEmpty());
        // A failed read must have no side effects: no project is filed and the clients file is not
        // rewritten.
        QVERIFY(hooks.filed.isEmpty());
        QCOMPARE(hooks.clientsFileWrites, 0);
        // The same bytes have to be refused by the reader for project files too.
        QVERIFY(!FormerProductData::projectFile(data));
    }

    void dataFileImportsIntoProjects()
    {
        RecordingHooks hooks;
        std::optional<int> filed;
        {
            const ScopedHook<FormerImportHooks> installed(hooks);
            filed = FormerProductImport::updateProjects(fixtureData(u"Tovak Data"_s));
        }
        // Three projects are decoded and the hook refuses the one of CLIENT-2, which leaves 2. An
        // empty optional is kept for archives that cannot be read, so it differs from 0 projects
        // filed.
        QCOMPARE(filed, std::optional<int>(2));
        // The clients file is written once for the whole import, not once for each project.
        QCOMPARE(hooks.clientsFileWrites, 1);
        QCOMPARE(hooks.filed.size(), 2);

        const ProjectPtr garden = hooks.filed.at(0).second;
        QCOMPARE(hooks.filed.at(0).first, u"CLIENT-1"_s);
        QCOMPARE(garden->projectName(), u"Garden"_s);
        QCOMPARE(garden->projectNumber(), u"1042"_s);
        // Only the project name loses the ending .tovak; in the notes it stays.
        QCOMPARE(garden->projectNotes(), u"Garden.tovak notes"_s);
        QCOMPARE(garden->projectDueDate(), local(31, 17, 0));
        QCOMPARE(garden->projectDiscountRate(), 5.0f);
        QCOMPARE(garden->projectDiscounted(), 1);
        QCOMPARE(garden->projectCompleteStatus(), 1);
        QVERIFY(garden->synced());
        // Events keep the order they have in the archive, which the checks by index below rely on.
        QCOMPARE(names(garden->jobEvents()), (QStringList{u"Design"_s, u"Logo fee"_s, u"Prints"_s}));

        const JobEventPtr design = garden->jobEvents().at(0);
        QCOMPARE(design->jobEventType(), 0);
        QCOMPARE(design->jobEventRate(), 60.0);
        // The former event holds its hours as the float 2.0; here they are an unsigned whole
        // number.
        QCOMPARE(design->hours(), 2u);
        QCOMPARE(design->minutes(), 30u);
        QCOMPARE(design->jobEventStartDate(), local(14, 9, 0));
        QCOMPARE(design->jobEventNotes(), u"Design notes"_s);
        // The tax values are read through JobEvent, so a null result here means that the import
        // made some other kind of event.
        const auto *taxed = dynamic_cast<JobEvent *>(design.get());
        QVERIFY(taxed);
        QCOMPARE(taxed->taxable(), 1u);
        // The former single tax rate of 8.25 becomes the first tax.
        QCOMPARE(taxed->tax1(), 8.25f);
        QCOMPARE(taxed->tax2(), 1.5f);
        QCOMPARE(garden->jobEvents().at(1)->jobEventType(), 1);
        QCOMPARE(garden->jobEvents().at(2)->jobEventType(), 2);
        QCOMPARE(garden->jobEvents().at(2)->jobEventPaid(), 1);

        // The quoted price of a former project becomes a flat estimate event with that price as
        // its earnings, here 500.
        QCOMPARE(garden->estimateJobEvents().size(), 1);
        QCOMPARE(garden->estimateJobEvents().first()->jobEventType(), 1);
        QCOMPARE(garden->estimateJobEvents().first()->jobEventEarnings(), 500.0);
        // A quote of 0 still gives its estimate event.
        const ProjectPtr shed = hooks.filed.at(1).second;
        QCOMPARE(shed->estimateJobEvents().size(), 1);
        QCOMPARE(shed->estimateJobEvents().first()->jobEventEarnings(), 0.0);
    }

    void dataFileImportsUnderTheClientList()
    {
        // This local name hides the fixture() function for the rest of the test; fixtureData() can
        // still be called.
        ClientFixture fixture;
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        auto client = std::make_shared<Client>();
        // Must equal the client id stored in the archive, and the client must be in the list
        // before the import, or its projects have nowhere to go. The archived project of another
        // client is not filed, hence 2 of 3.
        client->setUniqueIdentifier(u"CLIENT-1"_s);
        list.insertInClients(client, -1);

        QCOMPARE(FormerProductImport::updateProjects(fixtureData(u"Tovak Data"_s)), std::optional<int>(2));
        QCOMPARE(client->projects().size(), 2);
        QCOMPARE(client->projectIds().size(), 2);
        const ProjectPtr garden = client->projects().first();
        QCOMPARE(garden->projectName(), u"Garden"_s);
        QCOMPARE(garden->clientIdentifier(), u"CLIENT-1"_s);
        // Each imported project gets a file of its own, named after its new unique identifier and
        // not after the project.
        QVERIFY(QFileInfo::exists(QDir(Project::projectSavePath()).filePath(garden->uniqueIdentifier() + u".juvo"_s)));
        // The clients file lists the new projects.
        const QVariantMap stored = PropertyList::readFile(ClientList::filePath())->toMap();
        const QVariantMap record = stored.value(u"clients"_s).toList().first().toMap();
        QCOMPARE(record.value(u"projectIds"_s).toStringList(), client->projectIds());
    }

    void droppedFileImportsIntoAProject()
    {
        const auto formers = FormerProductData::readDataFile(fixture(u"Tovak Data"_s));
        const auto file = FormerProductData::readProjectFile(fixture(u"Shed.tovak"_s));
        QVERIFY(formers && file);

        // A project file is combined with the data file: the path picks the former project, which
        // supplies the start date and the sync flag, while the notes, discount and events come
        // from the file itself.
        const ProjectPtr matched = FormerProductImport::projectFromDictionaryOfOldTovakFile(*file, u"/Users/kim/Shed.tovak"_s, *formers);
        QCOMPARE(matched->projectName(), u"Shed"_s);
        QCOMPARE(matched->projectStartDate(), local(1, 9, 0));
        QVERIFY(!matched->synced());
        QCOMPARE(matched->projectNotes(), u"Shed notes from the file"_s);
        QCOMPARE(matched->projectDiscounted(), 1);
        QCOMPARE(matched->projectDiscountRate(), 10.0f);
        QCOMPARE(matched->calendarName(), u"Work"_s);
        QCOMPARE(matched->projectNumber(), u"77"_s);
        QCOMPARE(names(matched->jobEvents()), (QStringList{u"Framing"_s, u"Roofing"_s, u"Permit"_s}));
        QCOMPARE(matched->jobEvents().at(0)->jobEventEndDate(), local(20, 11, 50));
        // Unlike an import from the data file, where even a quote of 0 gives an estimate event, a
        // dropped file gives none.
        QVERIFY(matched->estimateJobEvents().isEmpty());

        // No former project of that path: the dates and sync flag of a new project stay.
        const ProjectPtr fresh = Project::initForClient(nullptr);
        // The file name is the same but the folder differs, so a match needs the whole path and
        // not just the name.
        const ProjectPtr unmatched = FormerProductImport::projectFromDictionaryOfOldTovakFile(*file, u"/elsewhere/Shed.tovak"_s, *formers);
        // Only the day is compared, because the two projects are created one after the other and
        // their times may differ.
        QCOMPARE(unmatched->projectStartDate().date(), fresh->projectStartDate().date());
        QCOMPARE(unmatched->synced(), fresh->synced());
    }

    void presetsBecomeJobEvents_data()
    {
        QTest::addColumn<QVariantMap>("preset");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("rate");
        QTest::addColumn<uint>("taxable");
        // NA is not a number and gives a rate of 0, while the text YES gives 1 for taxable.
        QTest::newRow("flat rate NA") << QVariantMap{{u"JobEventType"_s, 1}, {u"Rate"_s, u"NA"_s}, {u"Taxable"_s, u"YES"_s}} << 1 << 0.0 << 1u;
        QTest::newRow("quantity") << QVariantMap{{u"JobEventType"_s, 2}, {u"Rate"_s, u"12.50"_s}, {u"Taxable"_s, u"NO"_s}} << 2 << 12.5 << 0u;
        // Type 3 is not taken over and falls back to 0. The missing Taxable entry counts as not
        // taxable.
        QTest::newRow("payment type becomes timed") << QVariantMap{{u"JobEventType"_s, 3}, {u"Rate"_s, u"40"_s}} << 0 << 40.0 << 0u;
        // Types may be stored as text, so "2" has to give the same as the number 2. A missing rate
        // gives 0.
        QTest::newRow("type as text") << QVariantMap{{u"JobEventType"_s, u"2"_s}} << 2 << 0.0 << 0u;
    }

    void presetsBecomeJobEvents()
    {
        QFETCH(QVariantMap, preset);
        QFETCH(int, type);
        QFETCH(double, rate);
        QFETCH(uint, taxable);
        // The name and tax rate are the same for all rows, so they are added here instead of in
        // the table.
        preset.insert(u"Name"_s, u"Preset"_s);
        preset.insert(u"TaxRate"_s, u"7.5"_s);
        const JobEventPtr event = FormerProductImport::jobEventFromOldDictionary(preset);
        QCOMPARE(event->jobEventType(), type);
        QCOMPARE(event->jobEventName(), u"Preset"_s);
        QCOMPARE(event->jobEventRate(), rate);
        const auto *taxed = dynamic_cast<JobEvent *>(event.get());
        QVERIFY(taxed);
        QCOMPARE(taxed->taxable(), taxable);
        // The rate is kept even in the rows that are not taxable; the taxable flag does not clear
        // it.
        QCOMPARE(taxed->tax1(), 7.5f);
    }

    void customJobEventsImportOnce()
    {
        Defaults &defaults = Defaults::standard();
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
        // The plain text between the two dictionaries is not a preset. It is skipped without
        // ending the import, so the count is 2, and it does not hold up completion either.
        defaults.setValue(FormerProductData::CustomJobEventsKey,
                          QVariantList{QVariantMap{{u"Name"_s, u"Consulting"_s}, {u"Rate"_s, u"90.00"_s}}, u"junk"_s,
                                       QVariantMap{{u"Name"_s, u"Travel"_s}, {u"JobEventType"_s, 2}}});
        RecordingHooks hooks;
        {
            const ScopedHook<FormerImportHooks> installed(hooks);
            QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 2);
        }
        QCOMPARE(names(hooks.presets), (QStringList{u"Consulting"_s, u"Travel"_s}));
        QVERIFY(defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));
        // The defaults outlive this test, so the import state is cleared again for the ones that
        // follow.
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
    }

    // Presets that no store kept stay to be imported: with the default hooks, or with a
    // store that refuses them.
    void customJobEventsNoStoreKeptStayPending()
    {
        Defaults &defaults = Defaults::standard();
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
        defaults.setValue(FormerProductData::CustomJobEventsKey, QVariantList{QVariantMap{{u"Name"_s, u"Consulting"_s}}});
        // One call covers one message, so each run that is to warn needs its own call before it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no presets store kept 1 of the former job event presets"_s));
        QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 0);
        QVERIFY(!defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));

        RecordingHooks hooks;
        // A store that is installed but refuses must leave the same state as having no store at
        // all.
        hooks.refusePresets = true;
        {
            const ScopedHook<FormerImportHooks> installed(hooks);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no presets store kept 1 of"_s));
            QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 0);
            QVERIFY(!defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));
            hooks.refusePresets = false;
            // A count of 1 proves that neither failed run marked the preset as done.
            QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 1);
        }
        QVERIFY(defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
    }

    // A store that kept some presets is offered only the others next time, equal ones
    // counted apart.
    void customJobEventsPartlyKeptAreNotImportedTwice()
    {
        Defaults &defaults = Defaults::standard();
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
        const QVariantMap consulting{{u"Name"_s, u"Consulting"_s}, {u"Rate"_s, u"90.00"_s}};
        // The two equal presets are deliberate: matching by content alone would treat the second
        // Consulting as a repeat of the first and lose it.
        defaults.setValue(FormerProductData::CustomJobEventsKey, QVariantList{consulting, QVariantMap{{u"Name"_s, u"Travel"_s}}, consulting});
        RecordingHooks hooks;
        {
            const ScopedHook<FormerImportHooks> installed(hooks);
            hooks.refusedName = u"Travel"_s;
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no presets store kept 1 of"_s));
            // Both Consulting presets are kept and Travel is refused, so 2 of 3 go in and the
            // import stays incomplete.
            QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 2);
            QVERIFY(!defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));
            hooks.refusedName.clear();
            // Only Travel is offered this time. Starting over would return 3 and put both
            // Consulting presets in the store again.
            QCOMPARE(FormerProductImport::updateCustomJobEvents(defaults), 1);
        }
        QCOMPARE(names(hooks.presets), (QStringList{u"Consulting"_s, u"Consulting"_s, u"Travel"_s}));
        QVERIFY(defaults.boolForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey));
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsCompleteKey);
        defaults.removeObjectForKey(FormerProductImport::ImportedCustomJobEventsKey);
    }

    void projectNameLosesOnlyItsOwnExtension_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("tovak") << u"Garden.tovak"_s << u"Garden"_s;
        QTest::newRow("capitals") << u"Garden.TOVAK"_s << u"Garden.TOVAK"_s;
        QTest::newRow("other") << u"Garden.txt"_s << u"Garden.txt"_s;
        // Dropping the ending here would leave an empty name, so the text is kept whole.
        QTest::newRow("extension only") << u".tovak"_s << u".tovak"_s;
    }

    void projectNameLosesOnlyItsOwnExtension()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        const AWProjectPtr project = AWProject::create();
        // A new project already has a name, which setProjectName() then replaces.
        QCOMPARE(project->projectName(), u"Untitled Project"_s);
        project->setProjectName(stored);
        QCOMPARE(project->projectName(), name);
    }

    void archivesWrittenHereReadBack()
    {
        AWProject::registerArchiveClass();
        const AWProjectPtr project = AWProject::create();
        project->setProjectName(u"Round.tovak"_s);
        // Minutes beyond an hour carry over: 130 is 2 * 60 + 10, so the project reads 2 hours and
        // 10 minutes below.
        project->setMinutes(130);
        const AWJobEventPtr event = AWJobEvent::create();
        event->setEventName(u"Trip"_s);
        event->setJobEventType(2);
        event->setHours(4);
        // The same event is passed twice on purpose. The project must hold two separate objects,
        // so that changing one does not change the other.
        project->setJobEventsArray({event, event});
        QCOMPARE(project->hours(), 2);
        QCOMPARE(project->minutes(), 10);
        QVERIFY(project->jobEventsArray().at(0) != project->jobEventsArray().at(1));

        QString error;
        // Only classes in the allowed list are decoded, which is also why the archive with a
        // foreign class is refused. A failed read gives null, the cast passes that on, and the
        // check after it prints the error.
        const ArchivablePtr read = KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(*project), FormerProductData::allowedClasses(), &error);
        const auto copy = std::dynamic_pointer_cast<AWProject>(read);
        QVERIFY2(copy, qPrintable(error));
        QCOMPARE(copy->projectName(), u"Round"_s);
        QCOMPARE(copy->hours(), 2);
        QCOMPARE(copy->jobEventsArray().size(), 2);
        QCOMPARE(copy->jobEventsArray().at(0)->eventName(), u"Trip"_s);
        // An event of type 2 keeps its hours through the archive, unlike the flat event in the
        // data file, which reads 0.
        QCOMPARE(copy->jobEventsArray().at(0)->hours(), 4.0f);
        // A new event is written at version 5 and comes back at 5, so no upgrade step has altered
        // it on reading.
        QCOMPARE(copy->jobEventsArray().at(0)->versionNumber(), 5);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFormerProduct)
#include "tst_formerproduct.moc"
