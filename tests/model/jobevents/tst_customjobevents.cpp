/*
 * Checks the presets store end to end through its static interface: each test plants presets in
 * the defaults, the file on disk, the server list or the copy kept at check-out, then reloads and
 * compares the names listed. The store's state outlives a test, so init clears the stored keys,
 * the file and the in-memory list before each test, and cleanup repeats this after it. Small
 * helpers build presets with the factory and turn them into the dictionaries that both the file
 * and the defaults hold. The remaining tests cover saving, files that are damaged or oddly shaped,
 * and lookups by name.
 */
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace Qt::StringLiterals;
using Source = CustomJobEvents::Source;

namespace {

// The factory's result is used without a null check, so the type must be one it can make.
JobEventPtr preset(const QString &name, int type = JobEventGroup::TimedType, double rate = 0)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(name);
    event->setJobEventRate(rate);
    return event;
}

// Goes through customJobEventDictionary, so planted presets have the shape the store itself
// writes. The same list can serve as a defaults value or as the file's globalEvents entry.
QVariantList dictionaries(const QStringList &names)
{
    QVariantList list;
    for (const QString &name : names)
        list.append(preset(name)->customJobEventDictionary());
    return list;
}

// Joining with commas lets one comparison check content and order together. An empty list gives an
// empty string, which QCOMPARE treats as equal to the null QString in the data rows.
QString names(const QList<JobEventPtr> &presets)
{
    QStringList list;
    for (const JobEventPtr &each : presets)
        list.append(each->jobEventName());
    return list.join(u',');
}

// The folder may not exist on a fresh machine, so it is made first. A failing QVERIFY returns from
// this helper only: the test is marked failed, but its remaining lines still run.
void writeFile(const QStringList &presetNames)
{
    QDir().mkpath(QFileInfo(CustomJobEvents::savePath()).path());
    QVERIFY(PropertyList::writeFile(CustomJobEvents::savePath(), QVariantMap{{u"globalEvents"_s, dictionaries(presetNames)}}, PropertyList::Format::Xml));
}

// A file that can't be read and a file with no presets both give an empty list here. A test that
// must tell them apart has to check that the file exists as well.
QStringList fileNames()
{
    QStringList list;
    for (const QVariant &each : CustomJobEvents::jobEventDictionariesFromDisk().value_or(QVariantList()))
        list.append(each.toMap().value(u"jobEventName"_s).toString());
    return list;
}

} // namespace

// The presets store: which source wins, where each list is saved, the server's presets
// kept apart from the user's own, and rates kept exact.
class TestCustomJobEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Presets can linger in the defaults, on disk and in static members, so all three are cleared.
    // Leaving one out would let a test see the source planted by the test or data row before it.
    void init()
    {
        Defaults &defaults = Defaults::standard();
        for (const QString &key : {CustomJobEvents::SavedPresetsDefault, CustomJobEvents::ServerPresetsDefault, CustomJobEvents::DefaultRateInfoDefault})
            defaults.removeObjectForKey(key);
        QFile::remove(CustomJobEvents::savePath());
        ClientList::setUserIsCheckedout(false);
        CustomJobEvents::reset();
    }

    // Clears again after the last test too, so no planted presets stay in the defaults or on disk.
    void cleanup() { init(); }

    // Each source holds one preset with its own letter: S from the server, K kept at check-out, F
    // in the file, D in the saved defaults. The listed letter therefore shows which source was
    // really read, apart from what source() claims.
    void sourcePrecedence_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("checkedOut");
        QTest::addColumn<bool>("keptAtCheckout");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("listed");

        QTest::newRow("server over everything") << true << false << true << true << true << int(Source::Server) << u"S"_s;
        QTest::newRow("server while checked out") << true << true << true << true << true << int(Source::Server) << u"S"_s;
        QTest::newRow("kept copy while checked out") << false << true << true << true << true << int(Source::CheckedOutCopy) << u"K"_s;
        QTest::newRow("checked out, nothing kept") << false << true << false << true << true << int(Source::File) << u"F"_s;
        // A kept copy counts only during a check-out. Here it is present but the user is not
        // checked out, so the file wins.
        QTest::newRow("kept copy ignored when not checked out") << false << false << true << true << true << int(Source::File) << u"F"_s;
        QTest::newRow("file over saved defaults") << false << false << false << true << true << int(Source::File) << u"F"_s;
        QTest::newRow("saved defaults") << false << false << false << false << true << int(Source::SavedDefaults) << u"D"_s;
        QTest::newRow("nothing") << false << false << false << false << false << int(Source::None) << QString();
    }

    void sourcePrecedence()
    {
        QFETCH(bool, server);
        QFETCH(bool, checkedOut);
        QFETCH(bool, keptAtCheckout);
        QFETCH(bool, file);
        QFETCH(bool, saved);
        QFETCH(int, source);
        QFETCH(QString, listed);

        Defaults &defaults = Defaults::standard();
        if (keptAtCheckout)
            defaults.setValue(CustomJobEvents::ServerPresetsDefault, dictionaries({u"K"_s}));
        if (file)
            writeFile({u"F"_s});
        if (saved)
            defaults.setValue(CustomJobEvents::SavedPresetsDefault, dictionaries({u"D"_s}));
        ClientList::setUserIsCheckedout(checkedOut);
        if (server) {
            CustomJobEvents::setUsesServerJobEvents(true);
            CustomJobEvents::setServerCustomJobEvents({preset(u"S"_s)});
        }
        // Asked before the reload, because in the "nothing" row the reload creates a file and the
        // answer could then change.
        QCOMPARE(int(CustomJobEvents::source()), source);
        CustomJobEvents::reloadJobEvents();
        QCOMPARE(names(CustomJobEvents::customJobEvents()), listed);
        // With no source at all the first reload leaves an empty file behind.
        if (source == int(Source::None)) {
            QVERIFY(QFileInfo::exists(CustomJobEvents::savePath()));
            QVERIFY(fileNames().isEmpty());
        }
    }

    // Follows one user through a server session, a check-out and a check-in. The user's own preset
    // "Mine" has to survive on disk throughout, although "Theirs" is the list shown for most of
    // the test.
    void serverPresetsStayApart()
    {
        writeFile({u"Mine"_s});
        CustomJobEvents::reloadJobEvents();
        CustomJobEvents::setUsesServerJobEvents(true);
        CustomJobEvents::setServerCustomJobEvents({preset(u"Theirs"_s)});
        QVERIFY(CustomJobEvents::listIsServers());
        // Saving while the server's list is shown must write neither the file nor the saved
        // defaults. Otherwise the user's own presets would be replaced by the server's.
        CustomJobEvents::saveCustomJobEvents();
        QCOMPARE(names(CustomJobEvents::customJobEvents()), u"Theirs"_s);
        QCOMPARE(fileNames(), QStringList{u"Mine"_s});
        QVERIFY(!Defaults::standard().hasStoredValue(CustomJobEvents::SavedPresetsDefault));

        // Kept for a check-out, in use while checked out even when the copy's own service
        // provides none.
        CustomJobEvents::prepareForCheckout();
        // From here the server gives nothing, so "Theirs" can only come from the copy stored by
        // prepareForCheckout.
        ClientList::setUserIsCheckedout(true);
        CustomJobEvents::setUsesServerJobEvents(false);
        CustomJobEvents::setServerCustomJobEvents({});
        QCOMPARE(names(CustomJobEvents::customJobEvents()), u"Theirs"_s);
        CustomJobEvents::saveCustomJobEvents();
        QCOMPARE(fileNames(), QStringList{u"Mine"_s});

        // Checked in, with a server that no longer provides presets: the user's own again.
        ClientList::setUserIsCheckedout(false);
        CustomJobEvents::setServerCustomJobEvents({});
        QCOMPARE(names(CustomJobEvents::customJobEvents()), u"Mine"_s);
        QVERIFY(!CustomJobEvents::listIsServers());

        // A check-out without server presets keeps none, so the copy uses the user's own.
        CustomJobEvents::prepareForCheckout();
        // The earlier prepareForCheckout ran with server presets and this one without. The key
        // must be gone afterwards, or a later check-out would show presets the server no longer
        // gives.
        QVERIFY(!Defaults::standard().hasStoredValue(CustomJobEvents::ServerPresetsDefault));
    }

    void savingTheUsersOwn()
    {
        CustomJobEvents::reloadJobEvents();
        // 100000.01 shows up any detour through a float, which would return 100000.0078125. The
        // rate has to stay a double in memory, in the file and in the defaults.
        CustomJobEvents::insertInCustomJobEvents(preset(u"Design"_s, JobEventGroup::TimedType, 100000.01));
        CustomJobEvents::insertInCustomJobEvents(preset(u"Parts"_s, JobEventGroup::QuantityType, 0.125));
        CustomJobEvents::setDefaultRateInfo({{CustomJobEvents::UseDefaultRateKey, true}, {CustomJobEvents::DefaultRateKey, 100000.01}});
        CustomJobEvents::saveCustomJobEvents();
        const QVariantList first = CustomJobEvents::jobEventDictionariesFromDisk().value();
        QCOMPARE(first.size(), 2);
        // One save writes the user's presets to two places, the file and the saved defaults, with
        // both entries in each.
        QCOMPARE(Defaults::standard().arrayForKey(CustomJobEvents::SavedPresetsDefault).size(), 2);
        QVERIFY(!Defaults::standard().hasStoredValue(CustomJobEvents::ServerPresetsDefault));

        // Every write gives each preset a new identifier.
        CustomJobEvents::saveCustomJobEvents();
        const QVariantList second = CustomJobEvents::jobEventDictionariesFromDisk().value();
        QVERIFY(first.at(0).toMap().value(u"uniqueIdentifier"_s) != second.at(0).toMap().value(u"uniqueIdentifier"_s));

        // Read back exactly.
        CustomJobEvents::reset();
        CustomJobEvents::reloadJobEvents();
        QCOMPARE(names(CustomJobEvents::customJobEvents()), u"Design,Parts"_s);
        QCOMPARE(CustomJobEvents::customJobEvents().first()->jobEventRate(), 100000.01);
        QCOMPARE(CustomJobEvents::customJobEvents().last()->jobEventType(), int(JobEventGroup::QuantityType));
        QVERIFY(CustomJobEvents::useDefaultRate());
        // setDefaultRateInfo was given no entry for tax rates, and a missing entry counts as
        // false.
        QVERIFY(!CustomJobEvents::useDefaultTaxRates());
        QCOMPARE(CustomJobEvents::defaultRateInfo().value(CustomJobEvents::DefaultRateKey).toDouble(), 100000.01);
    }

    // A file that can't be parsed gives an empty list but still counts as existing. Its bytes must
    // stay, unlike the case with no source, where the reload writes an empty file.
    void anUnreadableFileIsNotWrittenOver()
    {
        QDir().mkpath(QFileInfo(CustomJobEvents::savePath()).path());
        QFile file(CustomJobEvents::savePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a property list");
        file.close();
        CustomJobEvents::reloadJobEvents();
        QVERIFY(CustomJobEvents::customJobEvents().isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("not a property list"));
    }

    // Each row is a value for globalEvents with the names expected after the reload. Most damaged
    // entries sit beside a good one, to show that one bad entry does not cost the rest.
    void hostileFiles_data()
    {
        QTest::addColumn<QVariant>("globalEvents");
        QTest::addColumn<QString>("listed");
        const QVariantMap good = preset(u"Good"_s)->customJobEventDictionary();
        QVariantMap unknownType = good;
        unknownType.insert(u"jobEventType"_s, 4);
        unknownType.insert(u"jobEventName"_s, u"Unknown"_s);
        QVariantMap wrongTypes = good;
        // Its expected list is empty, which a preset without a name and a skipped preset both
        // produce. The row shows that no wrong name appears, not which of the two happened.
        wrongTypes.insert(u"jobEventName"_s, QVariantList{1, 2});
        wrongTypes.insert(u"jobEventRate"_s, u"lots"_s);
        wrongTypes.insert(u"children"_s, u"none"_s);
        QVariantMap deepGroup = preset(u"Deep"_s, JobEventGroup::GroupType)->customJobEventDictionary();
        QVariantMap inner = deepGroup;
        // Starts with one group and wraps it 50 times, giving 51 levels. Only the outermost is a
        // preset of its own, so the expected names hold "Deep" once.
        for (int level = 0; level < 50; ++level) {
            QVariantMap outer = deepGroup;
            outer.insert(u"children"_s, QVariantList{inner});
            inner = outer;
        }
        QTest::newRow("not a list") << QVariant(u"globalEvents"_s) << QString();
        QTest::newRow("entries of other kinds") << QVariant(QVariantList{u"text"_s, 7, QVariantList{good}, good}) << u"Good"_s;
        QTest::newRow("an unknown type") << QVariant(QVariantList{unknownType, good}) << u"Good"_s;
        QTest::newRow("values of the wrong type") << QVariant(QVariantList{wrongTypes}) << QString();
        QTest::newRow("groups nested deep") << QVariant(QVariantList{inner, good}) << u"Deep,Good"_s;
    }

    // A presets file another program wrote, or a restore brought: what can be read is
    // taken, the rest skipped, and the file is left as it was.
    void hostileFiles()
    {
        QFETCH(QVariant, globalEvents);
        QFETCH(QString, listed);
        QDir().mkpath(QFileInfo(CustomJobEvents::savePath()).path());
        QVERIFY(PropertyList::writeFile(CustomJobEvents::savePath(), QVariantMap{{u"globalEvents"_s, globalEvents}}, PropertyList::Format::Xml));
        QFile file(CustomJobEvents::savePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are taken from disk after the write, so the later comparison catches a rewrite
        // even if it would hold equal values.
        const QByteArray before = file.readAll();
        file.close();
        CustomJobEvents::reloadJobEvents();
        QStringList shown;
        for (const JobEventPtr &each : CustomJobEvents::customJobEvents())
            shown.append(each->jobEventName());
        QCOMPARE(shown.join(u','), listed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // The four presets include a duplicate name and a nameless one, the cases in which the lookups
    // differ. The combo box list leaves out the nameless preset and keeps both A entries, while
    // the timed list keeps the nameless one.
    void namesAndMatching()
    {
        CustomJobEvents::reloadJobEvents();
        for (const JobEventPtr &each : {preset(u"A"_s), preset(QString(), JobEventGroup::TimedType), preset(u"G"_s, JobEventGroup::GroupType),
                                        preset(u"A"_s, JobEventGroup::FlatRateType)})
            CustomJobEvents::insertInCustomJobEvents(each);
        QCOMPARE(CustomJobEvents::comboBoxNames(), (QStringList{u"A"_s, u"G"_s, u"A"_s}));
        QCOMPARE(CustomJobEvents::timedJobEventNames(), (QStringList{u"A"_s, QString()}));
        // Of two presets with the same name the later one is found: the flat rate A was inserted
        // after the timed A.
        QCOMPARE(CustomJobEvents::customJobEventMatchingName(u"A"_s)->jobEventType(), int(JobEventGroup::FlatRateType));
        // An empty name matches nothing, even though a nameless preset is in the list.
        QVERIFY(!CustomJobEvents::customJobEventMatchingName(QString()));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCustomJobEvents)
#include "tst_customjobevents.moc"
