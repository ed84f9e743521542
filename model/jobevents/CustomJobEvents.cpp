/*
 * Keeps the application's job event presets in one shared state and moves them between memory, the
 * user defaults, the presets file and a server's list. source() picks where presets come from,
 * reloadJobEvents() rebuilds the list from there and remembers the choice, and
 * saveCustomJobEvents() uses that memory to write back to the matching place. Edits of the list
 * stay in memory until a save. The server flag must be set before the server's presets are handed
 * over, because setServerCustomJobEvents() acts on it.
 */
#include "model/jobevents/CustomJobEvents.h"

#include "foundation/SharedInstances.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString CustomJobEvents::SavedPresetsDefault = u"customJobEvents"_s;
const QString CustomJobEvents::ServerPresetsDefault = u"customJobEventsFromServer"_s;
const QString CustomJobEvents::DefaultRateInfoDefault = u"defaultRateInfo"_s;
const QString CustomJobEvents::UseDefaultRateKey = u"useDefaultRate"_s;
const QString CustomJobEvents::DefaultRateKey = u"defaultRate"_s;
const QString CustomJobEvents::UseDefaultTaxRatesKey = u"useDefaultTaxRates"_s;
const QString CustomJobEvents::DefaultTaxRate1Key = u"defaultTaxRate1"_s;
const QString CustomJobEvents::DefaultTaxRate2Key = u"defaultTaxRate2"_s;

namespace {

const QString GlobalEventsKey = u"globalEvents"_s;
const QString FileDefaultRateKey = u"defaultRate"_s;

struct PresetState
{
    QList<JobEventPtr> presets;
    // The server's presets while it provides them, as it sent them.
    std::optional<QVariantList> serverPresets;
    // Outranks every other source in source() while it is set.
    bool usesServer = false;
    // The source the list was last read from.
    CustomJobEvents::Source source = CustomJobEvents::Source::None;
    // Without a value until the settings are first read or set; until then saves leave them out
    // instead of writing an empty dictionary.
    std::optional<QVariantMap> defaultRateInfo;
};

PresetState &state()
{
    static constinit SharedInstance<PresetState> presets(SharedInstances::Stage::Model);
    return presets.ensure();
}

QList<JobEventPtr> &presetList()
{
    return state().presets;
}

QVariantList presetDictionaries(const QList<JobEventPtr> &presets)
{
    QVariantList dictionaries;
    for (const JobEventPtr &preset : presets)
        dictionaries.append(preset->customJobEventDictionary());
    return dictionaries;
}

} // namespace

const QList<JobEventPtr> &CustomJobEvents::customJobEvents()
{
    return presetList();
}

// The entries must not be null, because the walks over the list dereference them unchecked.
void CustomJobEvents::setCustomJobEvents(const QList<JobEventPtr> &presets)
{
    presetList() = presets;
}

void CustomJobEvents::insertInCustomJobEvents(const JobEventPtr &preset)
{
    if (preset)
        presetList().append(preset);
}

QString CustomJobEvents::savePath()
{
    return QDir(DataFolder::defaultRootDirectory()).filePath(u"Juvo/Custom Job Events.plist"_s);
}

// A root that is not a dictionary counts as unreadable. A readable file without the presets array
// gives an empty list instead, which callers take as "no presets" and not as a failure.
std::optional<QVariantList> CustomJobEvents::jobEventDictionariesFromDisk()
{
    QString error;
    const std::optional<QVariant> root = PropertyList::readFile(savePath(), &error);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcModel).noquote() << "couldn't read the job event presets at" << savePath() << error;
        return std::nullopt;
    }
    return root->toMap().value(GlobalEventsKey).toList();
}

// The order of the tests is the precedence. A checked-out user with kept server presets gets those
// even when a presets file exists. The file is tested for existence only, so a damaged one still
// counts as the source and the saved defaults do not silently replace it.
CustomJobEvents::Source CustomJobEvents::source()
{
    const Defaults &defaults = Defaults::standard();
    if (state().usesServer)
        return Source::Server;
    if (ClientList::userIsCheckedout() && defaults.hasStoredValue(ServerPresetsDefault))
        return Source::CheckedOutCopy;
    if (QFileInfo::exists(savePath()))
        return Source::File;
    if (defaults.hasStoredValue(SavedPresetsDefault))
        return Source::SavedDefaults;
    return Source::None;
}

std::optional<QVariantList> CustomJobEvents::checkedOutOrSavedCustomJobEvents()
{
    const Defaults &defaults = Defaults::standard();
    switch (source()) {
    case Source::Server:
        // The flag can be set before any list has arrived; the copy kept in the defaults serves
        // until then.
        return state().serverPresets ? state().serverPresets : std::optional<QVariantList>(defaults.arrayForKey(ServerPresetsDefault));
    case Source::CheckedOutCopy:
        return defaults.arrayForKey(ServerPresetsDefault);
    case Source::File:
        return jobEventDictionariesFromDisk();
    case Source::SavedDefaults:
        return defaults.arrayForKey(SavedPresetsDefault);
    case Source::None:
        break;
    }
    return std::nullopt;
}

// The list is cleared first, so a source that cannot be read leaves it empty rather than stale.
void CustomJobEvents::reloadJobEvents()
{
    QList<JobEventPtr> &presets = presetList();
    presets.clear();
    // Remembered because source() may answer differently later, while listIsServers() must know
    // where this list came from.
    state().source = source();
    const std::optional<QVariantList> dictionaries = checkedOutOrSavedCustomJobEvents();
    if (!dictionaries) {
        qCInfo(lcModel) << "Custom events are nil, could be first launch";
        // A file that exists but cannot be read is left for the user to mend, never
        // written over.
        if (state().source == Source::None)
            writeToDisk();
        return;
    }
    // Presets are no stored job events: they stay out of the table of events by identifier.
    const DataManager::ClosedToAdditions closed;
    for (const QVariant &entry : *dictionaries) {
        // Entries that are not dictionaries, or from which the factory makes no event, are skipped
        // without giving up the rest.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        if (JobEventPtr preset = JobEventFactory::jobEventWithDictionary(entry.toMap()))
            presets.append(preset);
    }
}

bool CustomJobEvents::writeToDisk()
{
    QVariantList dictionaries;
    for (const JobEventPtr &preset : std::as_const(presetList())) {
        QVariantMap dictionary = preset->customJobEventDictionary();
        // Each write gives every preset a new identifier, so identifiers in the file cannot be
        // used to recognise a preset from one save to the next. The copies in the user defaults do
        // not get this step.
        dictionary.insert(JobEventKeys::UniqueIdentifier, generateUniqueId());
        dictionaries.append(dictionary);
    }
    QVariantMap root{{GlobalEventsKey, dictionaries}};
    if (state().defaultRateInfo)
        root.insert(FileDefaultRateKey, *state().defaultRateInfo);
    QString error;
    // The folder may not exist yet, so it is created before the write; if that fails, the write is
    // not tried.
    if (!QDir().mkpath(QFileInfo(savePath()).path()) || !PropertyList::writeFile(savePath(), root, PropertyList::Format::Xml, &error)) {
        qCWarning(lcModel).noquote() << "Couldn't write custom job events to disk" << error;
        return false;
    }
    return true;
}

// The remembered source matters after the flag is turned off: until the next reload the list still
// holds the server's presets with source Server, and a save must not put them over the user's own.
bool CustomJobEvents::listIsServers()
{
    return state().usesServer || state().source == Source::CheckedOutCopy || state().source == Source::Server;
}

void CustomJobEvents::saveCustomJobEvents()
{
    Defaults &defaults = Defaults::standard();
    const QVariantList dictionaries = presetDictionaries(presetList());
    if (state().defaultRateInfo)
        defaults.setValue(DefaultRateInfoDefault, *state().defaultRateInfo);
    // Returning here keeps the server's presets out of both the user's default and the presets
    // file.
    if (listIsServers()) {
        defaults.setValue(ServerPresetsDefault, dictionaries);
        return;
    }
    defaults.setValue(SavedPresetsDefault, dictionaries);
    writeToDisk();
}

// Removing the kept presets makes source() pass over the checked-out copy, which needs a stored
// value, and go on to the user's file.
void CustomJobEvents::prepareForCheckout()
{
    if (state().usesServer)
        saveCustomJobEvents();
    else
        Defaults::standard().removeObjectForKey(ServerPresetsDefault);
}

bool CustomJobEvents::usesServerJobEvents()
{
    return state().usesServer;
}

// Changes the flag alone; the list stays as it was until setServerCustomJobEvents() or a reload.
void CustomJobEvents::setUsesServerJobEvents(bool uses)
{
    state().usesServer = uses;
}

// With the flag off the argument is ignored.
void CustomJobEvents::setServerCustomJobEvents(const QList<JobEventPtr> &presets)
{
    if (state().usesServer) {
        // Kept as dictionaries apart from the list, so that a reload brings back what the server
        // sent and not later edits.
        state().serverPresets = presetDictionaries(presets);
        Defaults::standard().setValue(ServerPresetsDefault, *state().serverPresets);
        presetList() = presets;
        state().source = Source::Server;
        return;
    }
    state().serverPresets.reset();
    reloadJobEvents();
}

QList<JobEventPtr> CustomJobEvents::sharedCustomJobEvents()
{
    // A list that is really empty is read again at each call.
    if (presetList().isEmpty())
        reloadJobEvents();
    QList<JobEventPtr> shared;
    for (const JobEventPtr &preset : std::as_const(presetList())) {
        if (preset->shareOverNetwork())
            shared.append(preset);
    }
    return shared;
}

// Nameless presets are skipped, so a position here need not be the position in the preset list.
QStringList CustomJobEvents::comboBoxNames()
{
    QStringList names;
    for (const JobEventPtr &preset : std::as_const(presetList())) {
        if (!preset->jobEventName().isEmpty())
            names.append(preset->jobEventName());
    }
    return names;
}

QList<JobEventPtr> CustomJobEvents::timedTypeEvents()
{
    QList<JobEventPtr> timed;
    for (const JobEventPtr &preset : std::as_const(presetList())) {
        if (preset->jobEventType() == JobEventGroup::TimedType)
            timed.append(preset);
    }
    return timed;
}

QStringList CustomJobEvents::timedJobEventNames()
{
    QStringList names;
    // Gives one entry for each timed preset, so positions match those of timedTypeEvents().
    for (const JobEventPtr &preset : timedTypeEvents())
        names.append(preset->jobEventName().isNull() ? u""_s : preset->jobEventName());
    return names;
}

JobEventPtr CustomJobEvents::customJobEventMatchingName(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const QList<JobEventPtr> &presets = presetList();
    // Walks from the end so that the later of two equal names wins: with presets A, B, A the third
    // is returned.
    for (auto it = presets.crbegin(); it != presets.crend(); ++it) {
        if ((*it)->jobEventName() == name)
            return *it;
    }
    return nullptr;
}

// Read from the defaults once and then answered from memory; a change made to the stored default
// by other means is not seen until reset().
QVariantMap CustomJobEvents::defaultRateInfo()
{
    if (!state().defaultRateInfo)
        state().defaultRateInfo = Defaults::standard().dictionaryForKey(DefaultRateInfoDefault);
    return *state().defaultRateInfo;
}

// Memory and the defaults change together; the presets file follows at the next writeToDisk().
void CustomJobEvents::setDefaultRateInfo(const QVariantMap &info)
{
    state().defaultRateInfo = info;
    Defaults::standard().setValue(DefaultRateInfoDefault, info);
}

bool CustomJobEvents::useDefaultRate()
{
    return defaultRateInfo().value(UseDefaultRateKey).toBool();
}

bool CustomJobEvents::useDefaultTaxRates()
{
    return defaultRateInfo().value(UseDefaultTaxRatesKey).toBool();
}

// Also clears the server flag and the remembered rate settings; the stored defaults and the
// presets file stay untouched.
void CustomJobEvents::reset()
{
    state() = PresetState();
}
