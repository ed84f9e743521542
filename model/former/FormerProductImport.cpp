/*
 * Converts former projects, events and presets into the current model and hands the results to the
 * installed import hooks. updateProjects decodes the whole data file first, then converts and
 * files one project at a time, and has the clients file written once at the end.
 * updateCustomJobEvents offers the presets that carry no mark yet and records in the defaults
 * which were kept. The value helpers at the top take loosely typed dictionary entries and fall
 * back to zero, false or empty text, so an entry of the wrong kind does not stop a conversion.
 */
#include "model/former/FormerProductImport.h"

#include "foundation/numbers/LeadingNumber.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/Logging.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/former/FormerProductKeys.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/store/StoredForm.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
namespace FK = FormerProductKeys;

const QString FormerProductImport::ImportedCustomJobEventsCompleteKey = u"importedCustomJobEventsComplete"_s;
const QString FormerProductImport::ImportedCustomJobEventsKey = u"importedCustomJobEvents"_s;

namespace {

const QString DiscountSwitchStateKey = u"Discount Switch State"_s;
// The trailing space belongs to the key; without it the lookup would miss the rate and the
// discount would read as 0.
const QString ImportedDiscountRateKey = u"Discount Rate "_s;
const QString ICalCalendarKey = u"iCal Calendar"_s;
const QString FormerProjectNumberKey = u"ProjectNumber"_s;

bool isStoredNumber(const QVariant &value)
{
    return StoredForm::hasKind(value, StoredForm::Kind::Number);
}

// A number, or the number a text begins with; anything else is 0.
double importedNumberValue(const QVariant &value)
{
    if (isStoredNumber(value))
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    if (value.typeId() == QMetaType::QString)
        return leadingDoubleValue(value.toString());
    return 0.0;
}

// The platform's boolean value of a text: "YES", "true" or a number other than 0.
bool boolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Only the first letter is looked at, so "yes" and "True" are true and "no" is false;
        // other texts go by their leading integer, "2" being true and "0" false.
        return text.startsWith(u'Y', Qt::CaseInsensitive) || text.startsWith(u'T', Qt::CaseInsensitive) || leadingIntValue(text) != 0;
    }
    return isStoredNumber(value) && value.toDouble() != 0.0;
}

// Drops the fraction and clamps to the range of a 32-bit unsigned number: 7.9 gives 7, -3 gives 0
// and 5e9 gives 4294967295. Without the clamp, converting a value outside that range would be
// undefined behaviour.
uint wholeNonNegative(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return uint(std::min(std::trunc(value), 4294967295.0));
}

QString textValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The caller dereferences the result at once, so an unknown type has to end in a timed event and
// not in null.
JobEventPtr eventOfType(int type)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    if (!event) {
        qCInfo(lcModel) << "former job event of unknown type" << type << "becomes a timed event";
        event = JobEventFactory::jobEventByType(JobEventGroup::TimedType);
    }
    return event;
}

} // namespace

bool FormerImportHooks::insertProjectInClient(const ProjectPtr &project, const QString &clientIdentifier) const
{
    const auto client = std::dynamic_pointer_cast<Client>(ClientList::sharedInstance().clientWithId(clientIdentifier));
    if (!client) {
        qCInfo(lcModel) << "no client" << clientIdentifier << "takes a former project";
        return false;
    }
    // Loading comes first because the sizes below serve as insertion positions; they put the
    // project and its identifier at the end of their lists.
    client->loadProjects();
    client->insertInProjects(project, client->projects().size());
    client->insertInProjectIds(project->uniqueIdentifier(), client->projectIds().size());
    // A failed write is only logged: the project is already in the client's list, so the answer
    // stays true and updateProjects counts it as filed.
    if (!project->writeProjectToDisk())
        qCWarning(lcModel) << "couldn't write the former project" << project->projectName();
    return true;
}

void FormerImportHooks::writeClientsFile() const
{
    QString error;
    if (!ClientList::sharedInstance().writeToDisk(&error))
        qCWarning(lcModel) << "couldn't write the clients file:" << error;
}

// The false answer leaves each offered preset pending in updateCustomJobEvents, so while there are
// such presets the import is not marked complete.
bool FormerImportHooks::insertInCustomJobEvents(const JobEventPtr &) const
{
    return false;
}

JobEventPtr FormerProductImport::jobEventFromOldJobEvent(AWJobEvent &old)
{
    JobEventPtr event = eventOfType(old.jobEventType());
    event->setJobEventName(old.eventName());
    event->setJobEventRate(double(old.rateFloat()));
    if (auto *taxed = dynamic_cast<JobEvent *>(event.get())) {
        taxed->setTaxable(old.taxable() ? 1 : 0);
        taxed->setTax1(old.taxRate());
        taxed->setTax2(old.taxRate2());
    }
    event->setHours(wholeNonNegative(old.hours()));
    event->setMinutes(wholeNonNegative(old.minutes()));
    event->setJobEventPaid(old.paid());
    event->setJobEventStartDate(old.date());
    event->setJobEventEndDate(old.endDate());
    event->setJobEventNotes(old.notes());
    return event;
}

ProjectPtr FormerProductImport::projectFromOldProject(AWProject &old)
{
    ProjectPtr project = Project::initForClient(nullptr);
    project->setProjectName(old.projectName());
    project->setProjectStartDate(old.startDate());
    project->setProjectDueDate(old.dueDate());
    project->setProjectNotes(old.notes());
    project->setProjectDiscountRate(old.discountRate());
    project->setSynced(old.synced());
    project->setProjectDiscounted(old.discounted() ? 1 : 0);
    project->setProjectCompleteStatus(old.complete());
    project->setProjectPaidStatus(old.paid());
    // Fixed notation without decimals keeps long numbers whole: 1234567 gives "1234567", where the
    // default format would give "1.23457e+06".
    project->setProjectNumber(QString::number(double(old.invoiceNumber()), 'f', 0));
    qsizetype index = 0;
    for (const AWJobEventPtr &event : old.jobEventsArray())
        project->insertInJobEvents(jobEventFromOldJobEvent(*event), index++);
    JobEventPtr estimate = JobEventFactory::jobEventByType(JobEventGroup::FlatRateType);
    estimate->setJobEventEarnings(double(old.quote()));
    project->insertInEstimateJobEvents(estimate, 0);
    return project;
}

ProjectPtr FormerProductImport::projectFromDictionaryOfOldTovakFile(const FormerProductData::ProjectFile &file, const QString &path,
                                                                    const QList<AWProjectPtr> &formerProjects)
{
    ProjectPtr project = Project::initForClient(nullptr);
    project->setProjectName(QFileInfo(path).completeBaseName());
    // The dates and the sync flag are not looked for in the dropped file. Without a match the new
    // project keeps the values it was created with.
    if (const AWProjectPtr old = FormerProductData::oldProjectForPath(path, formerProjects)) {
        project->setProjectStartDate(old->startDate());
        project->setProjectDueDate(old->dueDate());
        project->setSynced(old->synced());
    }
    const QVariantMap &properties = file.properties;
    if (properties.value(FK::ProjectNotes).typeId() == QMetaType::QString)
        project->setProjectNotes(properties.value(FK::ProjectNotes).toString());
    project->setProjectDiscounted(importedNumberValue(properties.value(DiscountSwitchStateKey)) != 0.0 ? 1 : 0);
    project->setProjectDiscountRate(float(importedNumberValue(properties.value(ImportedDiscountRateKey))));
    if (properties.value(ICalCalendarKey).typeId() == QMetaType::QString)
        project->setCalendarName(properties.value(ICalCalendarKey).toString());
    project->setProjectNumber(textValue(properties.value(FormerProjectNumberKey)));
    qsizetype index = 0;
    for (const AWJobEventPtr &event : file.events)
        project->insertInJobEvents(jobEventFromOldJobEvent(*event), index++);
    return project;
}

JobEventPtr FormerProductImport::jobEventFromOldDictionary(const QVariantMap &preset)
{
    const int stated = int(importedNumberValue(preset.value(AWJobEvent::PresetJobEventTypeKey)));
    // A missing or unreadable type reads as 0. A number that is neither of the two named types
    // becomes timed, so the factory is asked only for types the enum names.
    const int type = (stated == JobEventGroup::FlatRateType || stated == JobEventGroup::QuantityType) ? stated : int(JobEventGroup::TimedType);
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(textValue(preset.value(AWJobEvent::PresetNameKey)));
    event->setJobEventRate(importedNumberValue(preset.value(AWJobEvent::PresetRateKey)));
    if (auto *taxed = dynamic_cast<JobEvent *>(event.get())) {
        taxed->setTax1(float(importedNumberValue(preset.value(AWJobEvent::PresetTaxRateKey))));
        taxed->setTax2(float(importedNumberValue(preset.value(AWJobEvent::PresetTaxRate2Key))));
        taxed->setTaxable(boolValue(preset.value(AWJobEvent::PresetTaxableKey)) ? 1 : 0);
    }
    event->setJobEventNotes(textValue(preset.value(AWJobEvent::PresetNotesKey)));
    return event;
}

std::optional<int> FormerProductImport::updateProjects(const QByteArray &data, QString *error)
{
    const auto projects = FormerProductData::projectsFromDataFile(data, error);
    if (!projects) {
        qCWarning(lcModel) << "the former data file cannot be imported:" << (error ? *error : QString());
        return std::nullopt;
    }
    const FormerImportHooks &hooks = FormerImportHooks::current();
    int filed = 0;
    for (const AWProjectPtr &old : *projects) {
        // A project the hooks refuse is not counted and the rest go on: of three projects with one
        // unknown client, the answer is 2.
        if (hooks.insertProjectInClient(projectFromOldProject(*old), old->clientId()))
            ++filed;
    }
    hooks.writeClientsFile();
    return filed;
}

int FormerProductImport::updateCustomJobEvents(Defaults &defaults)
{
    const QList<QVariantMap> presets = FormerProductData::customJobEvents(defaults);
    QVariantList imported = defaults.arrayForKey(ImportedCustomJobEventsKey);
    // Each preset is marked by a digest of its stored form and its place among equal ones,
    // so one a store kept is never offered again, while those it did not keep are.
    QHash<QByteArray, int> equal;
    int kept = 0;
    int pending = 0;
    for (const QVariantMap &preset : presets) {
        // Equal presets need equal bytes here; the map keeps its keys sorted, so the order in
        // which entries were added does not change the digest.
        const QByteArray digest = QCryptographicHash::hash(PropertyList::toXml(preset), QCryptographicHash::Sha1).toHex();
        // The count goes up before the check for a known mark, so the places stay the same from
        // run to run: two equal presets are numbered 0 and 1, and when only the first was kept,
        // the next run skips 0 and offers 1.
        const QString mark = QString::fromLatin1(digest) + u'-' + QString::number(equal[digest]++);
        if (imported.contains(mark))
            continue;
        if (FormerImportHooks::current().insertInCustomJobEvents(jobEventFromOldDictionary(preset))) {
            imported.append(mark);
            ++kept;
        } else {
            ++pending;
        }
    }
    // Saved even when presets are still pending; otherwise the kept ones would be offered a second
    // time.
    defaults.setValue(ImportedCustomJobEventsKey, imported);
    // With two of three presets kept, the answer is 2 and the done flag is not set; a later run
    // that keeps the third answers 1 and sets it. With no presets at all the flag is set at once.
    if (pending > 0) {
        qCWarning(lcModel) << "no presets store kept" << pending << "of the former job event presets; they are offered again next time";
        return kept;
    }
    defaults.setValue(ImportedCustomJobEventsCompleteKey, true);
    return kept;
}
