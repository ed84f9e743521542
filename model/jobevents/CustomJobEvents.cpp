#include "model/jobevents/CustomJobEvents.h"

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

namespace {

const QString GlobalEventsKey = u"globalEvents"_s;
const QString SavedPresetsDefault = u"customJobEvents"_s;
const QString ServerPresetsDefault = u"customJobEventsFromServer"_s;

QList<JobEventPtr> &presetList()
{
    static QList<JobEventPtr> presets;
    return presets;
}

} // namespace

const QList<JobEventPtr> &CustomJobEvents::customJobEvents()
{
    return presetList();
}

QString CustomJobEvents::savePath()
{
    return QDir(DataFolder::defaultRootDirectory()).filePath(u"Juvo/Custom Job Events.plist"_s);
}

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

std::optional<QVariantList> CustomJobEvents::checkedOutOrSavedCustomJobEvents()
{
    const Defaults &defaults = Defaults::standard();
    if (ClientList::userIsCheckedout() && defaults.hasStoredValue(ServerPresetsDefault))
        return defaults.arrayForKey(ServerPresetsDefault);
    if (QFileInfo::exists(savePath()))
        return jobEventDictionariesFromDisk();
    if (defaults.hasStoredValue(SavedPresetsDefault))
        return defaults.arrayForKey(SavedPresetsDefault);
    return std::nullopt;
}

void CustomJobEvents::reloadJobEvents()
{
    QList<JobEventPtr> &presets = presetList();
    presets.clear();
    const std::optional<QVariantList> source = checkedOutOrSavedCustomJobEvents();
    if (!source) {
        qCInfo(lcModel) << "Custom events are nil, could be first launch";
        writeToDisk();
        return;
    }
    // Presets are no stored job events: they stay out of the table of events by identifier.
    const DataManager::ClosedToAdditions closed;
    for (const QVariant &entry : *source) {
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
        dictionary.insert(JobEventKeys::UniqueIdentifier, generateUniqueId());
        dictionaries.append(dictionary);
    }
    QString error;
    if (!QDir().mkpath(QFileInfo(savePath()).path())
        || !PropertyList::writeFile(savePath(), QVariantMap{{GlobalEventsKey, dictionaries}}, PropertyList::Format::Xml, &error)) {
        qCWarning(lcModel).noquote() << "Couldn't write custom job events to disk" << error;
        return false;
    }
    return true;
}

QList<JobEventPtr> CustomJobEvents::sharedCustomJobEvents()
{
    if (presetList().isEmpty())
        reloadJobEvents();
    QList<JobEventPtr> shared;
    for (const JobEventPtr &preset : std::as_const(presetList())) {
        if (preset->shareOverNetwork())
            shared.append(preset);
    }
    return shared;
}

void CustomJobEvents::reset()
{
    presetList().clear();
}
