#include "network/rules/ServerPermissions.h"

#include "foundation/objects/DataManager.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "model/clients/Client.h"
#include "model/clients/ClientKeys.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectLoading.h"
#include "network/rules/PermissionRuleKeys.h"
#include "network/wire/NetServerProtocal.h"
#include "network/wire/ZYREncrypt.h"

#include <QCborMap>
#include <QHash>
#include <QMetaProperty>

using namespace Qt::StringLiterals;

const QString ServerPermissions::RefusalText = u"Restricted Permission"_s;

namespace {

namespace Ops = NetServerOps;
namespace PR = PermissionRuleKeys;

const QString Expanded = u"expanded"_s;
const QByteArray ArchiveMagic = QByteArrayLiteral("bplist00");

// How a request is guarded: the rules that forbid it whatever it names, the argument that
// holds the key it changes (whose own rules add), and the arguments that name the job event
// it changes (the restricted flag).
struct RequestGuard
{
    QStringList rules;
    // Refused only when every one of these is forbidden.
    QStringList anyOf;
    int keyArgument = -1;
    const QHash<QString, QStringList> *keyRules = nullptr;
    // Changes of a dictionary archived in this argument: its keys count as keyArgument's.
    int changesArgument = -1;
    int jobEventArgument = -1;
    int projectArgument = -1;
    // The group a move takes the event into (empty: the top of its list).
    int intoArgument = -1;
};

// The keys whose change a rule forbids, by kind of object.
const QHash<QString, QStringList> &clientKeyRules()
{
    // The rate group a client names sets the rate of its job events.
    static const QHash<QString, QStringList> rules{{ClientKeys::GroupRateIdentifier, {PR::JobEventRate}}};
    return rules;
}

const QHash<QString, QStringList> &jobEventKeyRules()
{
    static const QHash<QString, QStringList> rules{
        {u"jobEventRate"_s, {PR::JobEventRate}},
        {u"jobEventEarnings"_s, {PR::JobEventEarnings}},
        {u"jobEventEarningsWithoutDiscountApplied"_s, {PR::JobEventEarnings}},
        // The markup raises the earnings by its rate.
        {u"markupRate"_s, {PR::JobEventEarnings}},
        {u"markup"_s, {PR::JobEventEarnings}},
        // An event that is not billed is left out of its group's and its project's earnings.
        {JobEventKeys::NonBillable, {PR::JobEventEarnings}},
    };
    return rules;
}

// A flat fee's or a payment's rate is its amount: its earnings.
bool billsAnAmount(const JobEventGroup &event)
{
    return event.jobEventType() == JobEventGroup::FlatRateType || event.jobEventType() == JobEventGroup::PaymentType;
}

// Whether no group above the event keeps it out of the earnings.
bool billedBelow(const JobEventGroup *group)
{
    for (; group; group = group->parent()) {
        if (group->nonBillable())
            return false;
    }
    return true;
}

// Whether each event of a tree is billed, by identifier: none of it and the groups above it
// within the tree is marked not billed.
QHash<QString, bool> billedEvents(const JobEventGroup &top)
{
    QHash<QString, bool> billed;
    QList<std::pair<const JobEventGroup *, bool>> pending{{&top, true}};
    while (!pending.isEmpty()) {
        const auto [event, above] = pending.takeLast();
        const bool own = above && !event->nonBillable();
        billed.insert(event->uniqueIdentifier(), own);
        for (const JobEventPtr &child : event->children())
            pending.append({child.get(), own});
    }
    return billed;
}

// Whether a replacement leaves billed what was billed and its flags as they were, for every
// event the stored tree and the replacement share.
bool keepsWhatIsBilled(const JobEventGroup &stored, const JobEventGroup &replacement)
{
    const QHash<QString, bool> before = billedEvents(stored);
    const QHash<QString, bool> after = billedEvents(replacement);
    QHash<QString, bool> ownBefore;
    QList<const JobEventGroup *> pending{&stored};
    while (!pending.isEmpty()) {
        const JobEventGroup *event = pending.takeLast();
        ownBefore.insert(event->uniqueIdentifier(), event->nonBillable());
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
    }
    pending = {&replacement};
    while (!pending.isEmpty()) {
        const JobEventGroup *event = pending.takeLast();
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
        const QString identifier = event->uniqueIdentifier();
        if (ownBefore.contains(identifier) && (ownBefore.value(identifier) != event->nonBillable() || before.value(identifier) != after.value(identifier)))
            return false;
    }
    return true;
}

// Whether a leaf of a replacement keeps what sets its earnings beside its rate and time:
// its markup and, for a flat fee or a payment, its amount. A new leaf (`stored` none or a
// group) may bring only what an insert would be given: no markup and no amount.
bool keepsEarnings(const JobEventGroup *stored, const JobEventGroup &replacement)
{
    if (!stored || !stored->children().isEmpty())
        return replacement.markup() == 0 && replacement.markupRate() == 0 && (!billsAnAmount(replacement) || replacement.jobEventRate() == 0);
    if (stored->markup() != replacement.markup() || stored->markupRate() != replacement.markupRate())
        return false;
    if (!billsAnAmount(*stored) && !billsAnAmount(replacement))
        return true;
    return stored->jobEventType() == replacement.jobEventType() && stored->jobEventRate() == replacement.jobEventRate();
}

// Every project key is a project field but the list a project shows, which creating an
// invoice or an estimate sets.
const QHash<QString, QStringList> &projectKeyRules()
{
    static const QHash<QString, QStringList> rules{
        {ProjectKeys::ProjectRate, {PR::EditProjects, PR::JobEventRate}},
        {ProjectKeys::GroupRateIdentifier, {PR::EditProjects, PR::JobEventRate}},
        // The project's discount is every event's.
        {ProjectKeys::ProjectDiscountRate, {PR::EditProjects, PR::JobEventEarnings}},
        {ProjectKeys::ProjectDiscounted, {PR::EditProjects, PR::JobEventEarnings}},
        {ProjectKeys::ProjectDisplayCode, {}},
        {ProjectKeys::EstimateSelected, {}},
    };
    return rules;
}

QString wireName(std::string_view selector)
{
    return netSelector(selector);
}

const QHash<QString, RequestGuard> &requestGuards()
{
    static const QHash<QString, RequestGuard> guards = [] {
        QHash<QString, RequestGuard> table;
        auto rule = [&table](std::string_view selector, QStringList rules) {
            RequestGuard guard;
            guard.rules = std::move(rules);
            table.insert(wireName(selector), guard);
        };
        // Clients and client groups
        rule(Ops::createNewClientWithData::selector, {PR::CreateClients});
        rule(Ops::insertInClients::selector, {PR::CreateClients});
        rule(Ops::insertClientGroupData::selector, {PR::CreateClients});
        rule(Ops::addABPeopleWithIds::selector, {PR::CreateClients});
        rule(Ops::removeClientWithId::selector, {PR::DeleteClients});
        rule(Ops::mergeClientsWithIds::selector, {PR::DeleteClients});
        {
            RequestGuard guard;
            guard.keyArgument = 2;
            guard.keyRules = &clientKeyRules();
            table.insert(wireName(Ops::clientWithId::selector), guard);
        }
        // Projects
        rule(Ops::insertInProjects::selector, {PR::CreateProjects});
        rule(Ops::addProjectID::selector, {PR::CreateProjects});
        rule(Ops::removeProjectWithId::selector, {PR::DeleteProjects});
        // A move takes the project out of one client and adds it to another.
        rule(Ops::moveProjectWithId::selector, {PR::DeleteProjects, PR::CreateProjects});
        rule(Ops::projectSpecsForReportFromProjectsWithIds::selector, {PR::CreateReports});
        rule(Ops::packedReportFromProjectsWithIds::selector, {PR::CreateReports});
        rule(Ops::packedReportRowsFromProjectsWithIds::selector, {PR::CreateReports});
        {
            RequestGuard guard;
            guard.anyOf = {PR::CreateInvoices, PR::CreateEstimates};
            table.insert(wireName(Ops::projectSpecsForInvoiceFromProjectsWithIds::selector), guard);
            table.insert(wireName(Ops::projectSpecsForInvoiceForClientWithId::selector), guard);
            // The kind of the document decides which; the service checks it and each event.
            table.insert(wireName(Ops::commitArchivedDocument::selector), guard);
        }
        {
            RequestGuard guard;
            guard.keyArgument = 3;
            guard.keyRules = &projectKeyRules();
            table.insert(wireName(Ops::projectWithId::selector), guard);
        }
        // Job events
        {
            RequestGuard guard;
            guard.keyArgument = 4;
            guard.keyRules = &jobEventKeyRules();
            guard.jobEventArgument = 0;
            guard.projectArgument = 2;
            table.insert(wireName(Ops::jobEventWithId::selector), guard);
        }
        {
            RequestGuard guard;
            guard.changesArgument = 0;
            guard.keyRules = &jobEventKeyRules();
            guard.jobEventArgument = 1;
            guard.projectArgument = 2;
            table.insert(wireName(Ops::processChanges::selector), guard);
        }
        {
            RequestGuard guard;
            guard.jobEventArgument = 0;
            guard.projectArgument = 4;
            table.insert(wireName(Ops::replaceJobEventWithId::selector), guard);
        }
        {
            // An event added to a group changes the group.
            RequestGuard guard;
            guard.jobEventArgument = 1;
            guard.projectArgument = 3;
            table.insert(wireName(Ops::insertJobEventOnServer::selector), guard);
            table.insert(wireName(Ops::insertRetainerJobEventOnServer::selector), guard);
        }
        {
            RequestGuard guard;
            guard.rules = {PR::DeleteJobEvents};
            guard.jobEventArgument = 0;
            guard.projectArgument = 3;
            table.insert(wireName(Ops::removeInJobEvents::selector), guard);
            table.insert(wireName(Ops::removeInRetainerJobEvents::selector), guard);
        }
        {
            RequestGuard guard;
            guard.jobEventArgument = 0;
            guard.projectArgument = 1;
            table.insert(wireName(Ops::startTimeOnJobEventWithId::selector), guard);
        }
        {
            // A move changes where the event stands, never its values: the checked-out
            // rules of the event, and the service's own of the groups it leaves and enters.
            RequestGuard guard;
            guard.jobEventArgument = 0;
            guard.projectArgument = 3;
            guard.intoArgument = 1;
            table.insert(wireName(Ops::moveJobEventWithId::selector), guard);
        }
        rule(Ops::insertInInvoices::selector, {PR::CreateInvoices});
        // Account activities and archived documents: the billing pane's
        for (std::string_view selector :
             {Ops::accountActivitiesForClientWithId::selector, Ops::accountActivitiesForClientsWithIdData::selector,
              Ops::beginFetchForAccountActivitiesForClientWithId::selector, Ops::invoiceDataForArchivedInvoiceWithId::selector,
              Ops::archivedInvoicesAndEstimatesForClientWithId::selector, Ops::insertNewPayment::selector, Ops::accountActivityWithId::selector,
              Ops::replaceAccountActivityWithId::selector, Ops::deleteActivityWithInfo::selector, Ops::archivedInvoiceWithId::selector,
              Ops::removeArchivedInvoiceOnServerWithId::selector})
            rule(selector, {PR::ClientBilling});
        rule(Ops::setArchivedInvoice::selector, {PR::CreateInvoices});
        rule(Ops::setArchivedStatement::selector, {PR::CreateInvoices});
        rule(Ops::setInvoiceReminder::selector, {PR::CreateInvoices});
        rule(Ops::setNextInvoiceNumberData::selector, {PR::CreateInvoices});
        rule(Ops::setArchivedEstimate::selector, {PR::CreateEstimates});
        // Check-out
        rule(Ops::checkoutClients::selector, {PR::CheckoutFromServer});
        return table;
    }();
    return guards;
}

QString textArgument(const QCborArray &arguments, int index)
{
    return index >= 0 && index < arguments.size() ? arguments.at(index).toString() : QString();
}

// The keys of a dictionary of changes that travels as a keyed archive.
QStringList changedKeys(const QCborArray &arguments, int index)
{
    if (index < 0 || index >= arguments.size() || !arguments.at(index).isByteArray())
        return {};
    const std::optional<QVariantMap> changes = KeyedUnarchiver::unarchivedDictionary(arguments.at(index).toByteArray());
    return changes ? changes->keys() : QStringList();
}

// The job event among the loaded ones: in its project, else anywhere.
JobEventGroup *loadedJobEvent(const QString &identifier, const QString &projectIdentifier)
{
    if (identifier.isEmpty())
        return nullptr;
    if (const ProjectPtr project = Project::projectForId(projectIdentifier)) {
        if (JobEventGroup *event = project->jobEventForId(identifier))
            return event;
    }
    return JobEventGroup::jobEventForId(identifier);
}

// The objects of a keyed archive that every reference reaches, renumbered in their order;
// a value taken out of an object leaves nothing behind.
void collectReferences(const QVariant &value, QList<quint64> &found)
{
    if (value.typeId() == qMetaTypeId<PlistUid>()) {
        found.append(value.value<PlistUid>().value);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (const QVariant &each : map)
            collectReferences(each, found);
    } else if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant &each : list)
            collectReferences(each, found);
    }
}

QVariant renumbered(const QVariant &value, const QHash<quint64, quint64> &numbers)
{
    if (value.typeId() == qMetaTypeId<PlistUid>())
        return QVariant::fromValue(PlistUid{numbers.value(value.value<PlistUid>().value)});
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            *it = renumbered(*it, numbers);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &each : list)
            each = renumbered(each, numbers);
        return list;
    }
    return value;
}

void dropUnreachableObjects(QVariantMap &archive)
{
    const QVariantList objects = archive.value(u"$objects"_s).toList();
    QList<quint64> pending;
    collectReferences(archive.value(u"$top"_s), pending);
    QSet<quint64> reached{0};
    while (!pending.isEmpty()) {
        const quint64 index = pending.takeLast();
        if (index >= quint64(objects.size()) || reached.contains(index))
            continue;
        reached.insert(index);
        collectReferences(objects.at(qsizetype(index)), pending);
    }
    QHash<quint64, quint64> numbers;
    QVariantList kept;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (reached.contains(quint64(i))) {
            numbers.insert(quint64(i), quint64(kept.size()));
            kept.append(objects.at(i));
        }
    }
    for (QVariant &object : kept)
        object = renumbered(object, numbers);
    archive.insert(u"$objects"_s, kept);
    archive.insert(u"$top"_s, renumbered(archive.value(u"$top"_s), numbers));
}

// Whether an archived class is a copy of a stored object that a user is sent: a transfer
// copy, or a client, project or job event itself (check-out answers, shared presets).
// Other stored objects and plain values keep their keys.
bool isUserCopyClass(const QVariantMap &classObject)
{
    if (classObject.value(u"$classname"_s).toString().endsWith(u"Spec"_s))
        return true;
    static const QSet<QString> stored{Client::ArchiveClassName, Project::ArchiveClassName, u"JobEventGroup"_s};
    const QVariantList chain = classObject.value(u"$classes"_s).toList();
    return std::any_of(chain.cbegin(), chain.cend(), [](const QVariant &name) { return stored.contains(name.toString()); });
}

// Whether an archived job event or copy is a flat fee or a payment, by its kind: its rate is
// its amount, hidden with the earnings.
bool isArchivedAmount(const QVariantMap &fields)
{
    const QVariant type = fields.value(u"jobEventType"_s);
    const int kind = type.typeId() == QMetaType::QString ? -1 : type.toInt();
    return type.isValid() && (kind == JobEventGroup::FlatRateType || kind == JobEventGroup::PaymentType);
}

// An archived value, with a reference replaced by the object it names.
QVariant resolvedValue(const QVariant &value, const QVariantList &objects)
{
    return value.typeId() == qMetaTypeId<PlistUid>() ? objects.value(qsizetype(value.value<PlistUid>().value)) : value;
}

// The keys a dictionary of the archive loses beside `keys` when it is a job event's report
// row (it has a kind) and the earnings are hidden: its taxes, which are amounts there (an
// event's own are percentages), and a flat fee's or a payment's rate, which is its amount.
QSet<QString> reportRowKeys(const QVariantList &names, const QVariantList &values, const QVariantList &objects, const QSet<QString> &keys)
{
    if (!keys.contains(PR::JobEventEarnings))
        return {};
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (resolvedValue(names.at(i), objects).toString() != JobEventKeys::ReportType)
            continue;
        const QVariant kind = resolvedValue(values.at(i), objects);
        QSet<QString> row{JobEventKeys::Tax1, JobEventKeys::Tax2};
        if (kind.typeId() != QMetaType::QString && (kind.toInt() == JobEventGroup::FlatRateType || kind.toInt() == JobEventGroup::PaymentType))
            row.insert(JobEventKeys::ReportRate);
        return row;
    }
    return {};
}

// Takes the keys out of a dictionary object of the archive; whether it held any.
bool strippedDictionary(QVariantMap &fields, const QVariantList &objects, const QSet<QString> &keys)
{
    QVariantList names = fields.value(u"NS.keys"_s).toList();
    QVariantList values = fields.value(u"NS.objects"_s).toList();
    if (names.size() != values.size())
        return false;
    const QSet<QString> rowKeys = reportRowKeys(names, values, objects, keys);
    bool removed = false;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (names.at(i).typeId() != qMetaTypeId<PlistUid>())
            continue;
        const QVariant name = objects.value(qsizetype(names.at(i).value<PlistUid>().value));
        if (name.typeId() == QMetaType::QString && (keys.contains(name.toString()) || rowKeys.contains(name.toString()))) {
            names.removeAt(i);
            values.removeAt(i);
            removed = true;
        }
    }
    if (removed) {
        fields.insert(u"NS.keys"_s, names);
        fields.insert(u"NS.objects"_s, values);
    }
    return removed;
}

// The archive without the keys in the copies it holds, nested dictionaries of a copy
// included; nothing when it holds none of them or is no keyed archive.
std::optional<QByteArray> strippedArchive(const QByteArray &bytes, const QSet<QString> &keys)
{
    const std::optional<QVariant> root = PropertyList::fromData(bytes, nullptr, PropertyList::Limits::untrusted());
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap archive = root->toMap();
    QVariantList objects = archive.value(u"$objects"_s).toList();
    // The copies, then every object they reach.
    QList<quint64> pending;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QVariant classReference = objects.at(i).toMap().value(u"$class"_s);
        if (classReference.typeId() != qMetaTypeId<PlistUid>())
            continue;
        const quint64 classIndex = classReference.value<PlistUid>().value;
        if (classIndex < quint64(objects.size()) && isUserCopyClass(objects.at(qsizetype(classIndex)).toMap()))
            pending.append(quint64(i));
    }
    QSet<quint64> reached;
    bool changed = false;
    while (!pending.isEmpty()) {
        const quint64 index = pending.takeLast();
        if (index >= quint64(objects.size()) || reached.contains(index) || objects.at(qsizetype(index)).typeId() != QMetaType::QVariantMap)
            continue;
        reached.insert(index);
        QVariantMap fields = objects.at(qsizetype(index)).toMap();
        bool removed = strippedDictionary(fields, objects, keys);
        for (const QString &key : keys)
            removed = fields.remove(key) > 0 || removed;
        // A flat fee's or a payment's rate is its amount: hidden with the earnings.
        if (keys.contains(PR::JobEventEarnings) && isArchivedAmount(fields))
            removed = fields.remove(PR::JobEventRate) > 0 || removed;
        if (removed) {
            objects[qsizetype(index)] = fields;
            changed = true;
        }
        fields.remove(u"$class"_s);
        collectReferences(fields, pending);
    }
    if (!changed)
        return std::nullopt;
    archive.insert(u"$objects"_s, objects);
    dropUnreachableObjects(archive);
    const QByteArray written = PropertyList::toBinary(archive);
    return written.isEmpty() ? std::nullopt : std::optional(written);
}

void collectDescendants(JobEventGroup &event, QList<std::pair<JobEventGroup *, bool>> &below)
{
    for (const JobEventPtr &child : event.children()) {
        below.append({child.get(), child->nonBillable()});
        collectDescendants(*child, below);
    }
}

// Gives the event back its own flag of not being billed; the setter would pass it on to
// every event below, whose own flags stay.
void restoreNonBillable(JobEventGroup &event, bool nonBillable)
{
    // The server's own values back, not an edit: no stamp, no notification.
    const ProjectLoading::Scope unstamped;
    QList<std::pair<JobEventGroup *, bool>> below;
    collectDescendants(event, below);
    event.setNonBillable(nonBillable);
    // Groups come before their children, so each child's own flag is set last.
    for (const auto &[descendant, flag] : std::as_const(below))
        descendant->setNonBillable(flag);
}

// Values of a job event the user may not change offline, taken back from the stored event.
// Taken back as loading takes them: the event keeps the stamp of the user's own edits, so an
// event the user left alone still compares as unchanged with its check-out copy.
void restoreValues(JobEventGroup &returned, const JobEventGroup &stored, const QStringList &names)
{
    const ProjectLoading::Scope unstamped;
    for (const QString &name : names)
        returned.takeValueForKey(stored.valueForKey(name), name);
}

QStringList writableValueNames(const JobEventGroup &event)
{
    static const QSet<QString> kept{u"uniqueIdentifier"_s, Expanded, u"checkedout"_s, u"loading"_s, u"timerRunning"_s};
    QStringList names;
    const QMetaObject *meta = event.keyValueMetaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (property.isWritable() && !kept.contains(name))
            names.append(name);
    }
    return names;
}

// The work list is replaced in whatever list the project shows.
void replaceInWorkList(Project &project, qsizetype index, const JobEventPtr &event)
{
    const int code = project.projectDisplayCode();
    project.setProjectDisplayCode(Project::WorkList);
    project.replaceObjectInJobEventsAtIndex(index, event);
    project.setProjectDisplayCode(code);
}

void removeFromWorkList(Project &project, const JobEventPtr &event, qsizetype index)
{
    const int code = project.projectDisplayCode();
    project.setProjectDisplayCode(Project::WorkList);
    project.removeInJobEvents(event, index);
    project.setProjectDisplayCode(code);
}

struct EventList
{
    const QList<JobEventPtr> &(Project::*list)() const;
    void (Project::*insert)(const JobEventPtr &, qsizetype);
    std::function<void(Project &, qsizetype, const JobEventPtr &)> replace;
    std::function<void(Project &, const JobEventPtr &, qsizetype)> remove;
};

const EventList EventLists[] = {
    {&Project::jobEvents, &Project::insertInJobEvents, &replaceInWorkList, &removeFromWorkList},
    {&Project::estimateJobEvents, &Project::insertInEstimateJobEvents, &Project::replaceObjectInEstimateJobEventsAtIndex, &Project::removeInEstimateJobEvents},
    {&Project::retainerJobEvents, &Project::insertInRetainerJobEvents, &Project::replaceObjectInRetainerJobEventsAtIndex, &Project::removeInRetainerJobEvents},
};

void collectIdentifiers(const QList<JobEventPtr> &events, QSet<QString> &identifiers)
{
    for (const JobEventPtr &event : events) {
        identifiers.insert(event->uniqueIdentifier());
        collectIdentifiers(event->children(), identifiers);
    }
}

// The stored event as it is, for the returned tree, outside the class-wide tables.
JobEventPtr copyOfStored(const JobEventGroup &stored)
{
    const DataManager::ClosedToAdditions closed;
    return JobEventFactory::jobEventWithDictionary(stored.dictionary());
}

// Puts the checked-out events of the stored list that the returned tree lacks back in,
// into the returned copy of their group when it came back, else at the end of the list.
void putBackRemoved(const QList<JobEventPtr> &storedEvents, JobEventGroup *returnedParent, Project &returned, const EventList &kind,
                    const QSet<QString> &present, QStringList &refused)
{
    for (const JobEventPtr &event : storedEvents) {
        if (present.contains(event->uniqueIdentifier())) {
            putBackRemoved(event->children(), returned.jobEventForId(event->uniqueIdentifier()), returned, kind, present, refused);
            continue;
        }
        if (!event->checkedout())
            continue;
        // A copy goes back: the stored event stays in its project and the class-wide table,
        // which the returned tree would take it from.
        const JobEventPtr back = copyOfStored(*event);
        if (!back)
            continue;
        refused.append(u"removal of job event %1"_s.arg(event->uniqueIdentifier()));
        const DataManager::ClosedToAdditions closed;
        if (returnedParent) {
            returnedParent->insertInChildren(back, returnedParent->children().size());
            continue;
        }
        // It takes the returned project's discount, as every event of a project does at
        // its next load.
        (returned.*kind.insert)(back, (returned.*kind.list)().size());
    }
}

// The first event, top down, that a move offline took across what is billed: billed in the
// returned tree but not in the stored one, or the other way round. Events already put back are
// passed over.
JobEventPtr firstMovedAcrossBilling(const QList<JobEventPtr> &events, bool above, const QHash<QString, bool> &stored, const QSet<QString> &putBack)
{
    for (const JobEventPtr &event : events) {
        const bool billed = above && !event->nonBillable();
        const auto it = stored.constFind(event->uniqueIdentifier());
        if (it != stored.cend() && *it != billed && !putBack.contains(event->uniqueIdentifier()))
            return event;
        if (JobEventPtr found = firstMovedAcrossBilling(event->children(), billed, stored, putBack))
            return found;
    }
    return nullptr;
}

// Puts each event that a move offline took into or out of a group that is not billed back
// into the returned copy of the group the server has it in (or at the top of the list when
// that group did not come back); it takes the project's discount there, as at a load.
void keepBilledPlaces(const Project &stored, Project &returned, const EventList &kind, QStringList &refused)
{
    QHash<QString, bool> billed;
    for (const JobEventPtr &event : (stored.*kind.list)())
        billed.insert(billedEvents(*event));
    QSet<QString> putBack;
    while (const JobEventPtr event = firstMovedAcrossBilling((returned.*kind.list)(), true, billed, putBack)) {
        putBack.insert(event->uniqueIdentifier());
        const JobEventGroup *storedEvent = stored.jobEventForId(event->uniqueIdentifier());
        const JobEventGroup *storedParent = storedEvent ? storedEvent->parent() : nullptr;
        JobEventGroup *into = storedParent ? returned.jobEventForId(storedParent->uniqueIdentifier()) : nullptr;
        // Never below itself.
        for (const JobEventGroup *above = into; above; above = above->parent()) {
            if (above == event.get())
                into = nullptr;
        }
        if (into == event->parent())
            continue;
        // The stored event keeps its class-wide entry: the returned one only changes place.
        const DataManager::ClosedToAdditions closed;
        if (JobEventGroup *parent = event->parent())
            parent->removeInChildren(event, -1);
        else
            kind.remove(returned, event, -1);
        if (into && into->expandable())
            into->insertInChildren(event, into->children().size());
        else
            (returned.*kind.insert)(event, (returned.*kind.list)().size());
        refused.append(u"move of job event %1 across what is billed"_s.arg(event->uniqueIdentifier()));
    }
}

// Whether a change of the event's kind is one the user may not make: a restricted user's of
// a checked-out event, or into or out of a flat fee or a payment, whose amount is earnings.
bool kindChangeRefused(const UserPermissions &user, const JobEventGroup &stored, const JobEventGroup &returned)
{
    if (stored.jobEventType() == returned.jobEventType() || !stored.children().isEmpty() || !returned.children().isEmpty())
        return false;
    if (user.restricted && stored.checkedout())
        return true;
    return user.forbids(PR::JobEventEarnings) && (billsAnAmount(stored) || billsAnAmount(returned));
}

// Changes of returned events that exist on the server: figures the rules hide are taken
// back, a kind the user may not change goes back to the stored event whole, and a restricted
// user's changes of checked-out events are undone. Events made offline take what an insert
// would give them: no rate or earnings the rules keep from the user. `replace` puts an event
// in the place of the one at an index of `events`.
void screenEvents(const UserPermissions &user, const QList<JobEventPtr> &events, const Project *stored, std::optional<double> given,
                  const std::function<void(qsizetype, const JobEventPtr &)> &replace, QStringList &refused)
{
    const QSet<QString> unseen = ServerPermissions::hiddenKeys(user.rules);
    for (qsizetype index = 0; index < events.size(); ++index) {
        const JobEventPtr event = events.at(index);
        screenEvents(
            user, event->children(), stored, given, [&event](qsizetype at, const JobEventPtr &child) { event->replaceObjectInChildrenAtIndex(at, child); },
            refused);
        const JobEventGroup *original = stored ? stored->jobEventForId(event->uniqueIdentifier()) : nullptr;
        if (!original) {
            if (event->children().isEmpty())
                ServerPermissions::applyRateRules(user, *event, given);
            continue;
        }
        if (kindChangeRefused(user, *original, *event)) {
            if (const JobEventPtr kept = copyOfStored(*original)) {
                // The class-wide entry stays the stored event's: the copy goes with the tree.
                const DataManager::ClosedToAdditions closed;
                replace(index, kept);
                refused.append(u"change of the kind of job event %1"_s.arg(event->uniqueIdentifier()));
                continue;
            }
        }
        // Whether it is billed is its own, whatever the groups around it: set apart from the
        // other values, whose setters pass nothing on.
        if (((user.restricted && original->checkedout()) || user.forbids(PR::JobEventEarnings)) && event->nonBillable() != original->nonBillable()) {
            restoreNonBillable(*event, original->nonBillable());
            refused.append(u"change of what job event %1 bills"_s.arg(event->uniqueIdentifier()));
        }
        QStringList names;
        if (user.restricted && original->checkedout()) {
            names = writableValueNames(*event);
            names.removeAll(JobEventKeys::NonBillable);
            // A group's figures are its children's.
            if (!event->children().isEmpty()) {
                names.removeAll(PR::JobEventRate);
                names.removeAll(PR::JobEventEarnings);
                names.removeAll(u"jobEventEarningsWithoutDiscountApplied"_s);
            }
        } else if (event->children().isEmpty()) {
            if (user.forbids(PR::JobEventRate))
                names.append(PR::JobEventRate);
            // The earnings follow from these beside the rate and the time.
            if (user.forbids(PR::JobEventEarnings)) {
                names += {u"markup"_s, u"markupRate"_s};
                if ((billsAnAmount(*event) || billsAnAmount(*original)) && !names.contains(PR::JobEventRate))
                    names.append(PR::JobEventRate);
            }
        }
        QStringList differing;
        for (const QString &name : std::as_const(names)) {
            if (event->valueForKey(name) != original->valueForKey(name))
                differing.append(name);
        }
        if (differing.isEmpty())
            continue;
        restoreValues(*event, *original, differing);
        // A figure left out of the user's copies differs because it was never sent, not
        // because the user changed it.
        if (std::any_of(differing.cbegin(), differing.cend(), [&unseen](const QString &name) { return !unseen.contains(name); }))
            refused.append(u"change of job event %1"_s.arg(event->uniqueIdentifier()));
    }
}

// Screens every list of a returned project against the stored one (none for a project made
// offline).
void screenProject(const UserPermissions &user, Project &project, const Project *stored, std::optional<double> given, QStringList &refused)
{
    for (const EventList &kind : EventLists) {
        screenEvents(
            user, (project.*kind.list)(), stored, given, [&](qsizetype at, const JobEventPtr &event) { kind.replace(project, at, event); }, refused);
    }
}

} // namespace

QStringList ServerPermissions::rulesForRequest(const QString &selector, const QCborArray &arguments)
{
    const auto it = requestGuards().constFind(selector);
    if (it == requestGuards().cend())
        return {};
    QStringList rules = it->rules;
    QStringList keys;
    if (it->keyArgument >= 0)
        keys.append(textArgument(arguments, it->keyArgument));
    if (it->changesArgument >= 0)
        keys += changedKeys(arguments, it->changesArgument);
    for (const QString &key : std::as_const(keys)) {
        // Project edits: any key but the ones listed is a project field.
        if (it->keyRules == &projectKeyRules() && !projectKeyRules().contains(key))
            rules.append(PR::EditProjects);
        else if (it->keyRules)
            rules += it->keyRules->value(key);
    }
    rules.removeDuplicates();
    return rules;
}

std::optional<QString> ServerPermissions::refusal(const UserPermissions &user, const QString &selector, const QCborArray &arguments)
{
    const auto it = requestGuards().constFind(selector);
    if (it == requestGuards().cend())
        return std::nullopt;
    const QStringList rules = rulesForRequest(selector, arguments);
    for (const QString &rule : rules) {
        if (user.forbids(rule))
            return RefusalText;
    }
    if (!it->anyOf.isEmpty() && std::all_of(it->anyOf.cbegin(), it->anyOf.cend(), [&user](const QString &rule) { return user.forbids(rule); }))
        return RefusalText;
    if (it->jobEventArgument >= 0 && (user.restricted || user.forbids(PR::JobEventEarnings))) {
        const JobEventGroup *event = loadedJobEvent(textArgument(arguments, it->jobEventArgument), textArgument(arguments, it->projectArgument));
        QStringList keys;
        if (it->keyArgument >= 0)
            keys.append(textArgument(arguments, it->keyArgument));
        else if (it->changesArgument >= 0)
            keys = changedKeys(arguments, it->changesArgument);
        // A change with no key (a removal, a replacement, a timer) counts as any change.
        if (keys.isEmpty())
            keys.append(QString());
        if (event && std::any_of(keys.cbegin(), keys.cend(), [&](const QString &key) { return !mayChangeJobEventValue(user, *event, key); }))
            return RefusalText;
    }
    if (it->intoArgument >= 0 && user.forbids(PR::JobEventEarnings)) {
        const QString projectId = textArgument(arguments, it->projectArgument);
        const JobEventGroup *event = loadedJobEvent(textArgument(arguments, it->jobEventArgument), projectId);
        const QString intoId = textArgument(arguments, it->intoArgument);
        const JobEventGroup *into = intoId.isEmpty() ? nullptr : loadedJobEvent(intoId, projectId);
        if (event && (intoId.isEmpty() || into) && !mayMoveJobEvent(user, *event, into))
            return RefusalText;
    }
    return std::nullopt;
}

bool ServerPermissions::mayChangeJobEvent(const UserPermissions &user, const JobEventGroup &event, const QString &key)
{
    return !user.restricted || !event.checkedout() || key == Expanded;
}

bool ServerPermissions::mayChangeJobEventValue(const UserPermissions &user, const JobEventGroup &event, const QString &key)
{
    if (!mayChangeJobEvent(user, event, key))
        return false;
    return key != PR::JobEventRate || !billsAnAmount(event) || !user.forbids(PR::JobEventEarnings);
}

bool ServerPermissions::mayReplaceJobEvent(const UserPermissions &user, const JobEventGroup &stored, const JobEventGroup &replacement)
{
    if (!mayChangeJobEvent(user, stored, QString()))
        return false;
    QHash<QString, const JobEventGroup *> before;
    QList<const JobEventGroup *> pending{&stored};
    while (!pending.isEmpty()) {
        const JobEventGroup *event = pending.takeLast();
        before.insert(event->uniqueIdentifier(), event);
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
    }
    QSet<QString> kept;
    pending = {&replacement};
    while (!pending.isEmpty()) {
        const JobEventGroup *event = pending.takeLast();
        kept.insert(event->uniqueIdentifier());
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
        if (!event->children().isEmpty())
            continue;
        const JobEventGroup *old = before.value(event->uniqueIdentifier());
        // A rate comes only from the stored event: a new one would bring its own.
        if (user.forbids(PR::JobEventRate) && (!old || !old->children().isEmpty() || old->jobEventRate() != event->jobEventRate()))
            return false;
        if (user.forbids(PR::JobEventEarnings) && !keepsEarnings(old, *event))
            return false;
    }
    if (user.forbids(PR::DeleteJobEvents)) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!kept.contains(it.key()))
                return false;
        }
    }
    return !user.forbids(PR::JobEventEarnings) || keepsWhatIsBilled(stored, replacement);
}

void ServerPermissions::keepHiddenRates(const UserPermissions &user, const JobEventGroup &stored, JobEventGroup &replacement)
{
    if (!user.forbids(PR::JobEventRate))
        return;
    QHash<QString, const JobEventGroup *> leaves;
    QList<const JobEventGroup *> below{&stored};
    while (!below.isEmpty()) {
        const JobEventGroup *event = below.takeLast();
        if (event->children().isEmpty())
            leaves.insert(event->uniqueIdentifier(), event);
        for (const JobEventPtr &child : event->children())
            below.append(child.get());
    }
    QList<JobEventGroup *> pending{&replacement};
    while (!pending.isEmpty()) {
        JobEventGroup *event = pending.takeLast();
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
        if (const JobEventGroup *old = leaves.value(event->uniqueIdentifier()); old && event->children().isEmpty())
            restoreValues(*event, *old, {PR::JobEventRate});
    }
}

bool ServerPermissions::mayMoveJobEvent(const UserPermissions &user, const JobEventGroup &event, const JobEventGroup *into)
{
    return !user.forbids(PR::JobEventEarnings) || billedBelow(event.parent()) == billedBelow(into);
}

void ServerPermissions::applyRateRules(const UserPermissions &user, JobEventGroup &fresh, std::optional<double> given)
{
    const bool rateForbidden = user.forbids(PR::JobEventRate);
    const bool earningsForbidden = user.forbids(PR::JobEventEarnings);
    if (!rateForbidden && !earningsForbidden)
        return;
    QList<JobEventGroup *> pending{&fresh};
    while (!pending.isEmpty()) {
        JobEventGroup *event = pending.takeLast();
        for (const JobEventPtr &child : event->children())
            pending.append(child.get());
        if (!event->children().isEmpty() || event->jobEventType() == JobEventGroup::GroupType)
            continue;
        const bool amount = billsAnAmount(*event);
        if (rateForbidden || amount)
            event->setJobEventRate(!amount && given ? *given : 0);
        if (earningsForbidden) {
            event->setMarkup(0);
            event->setMarkupRate(0);
        }
    }
}

namespace {

QVariant screenedValue(const QVariant &value, const QSet<QString> &keys)
{
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = screenedValue(item, keys);
        return list;
    }
    if (value.typeId() != QMetaType::QVariantMap)
        return value;
    QVariantMap map = value.toMap();
    for (const QString &key : keys)
        map.remove(key);
    // A job event's report row loses what an archived one does: its taxes, which are
    // amounts there, and a flat fee's or a payment's rate, which is its amount.
    if (keys.contains(PR::JobEventEarnings) && map.contains(JobEventKeys::ReportType)) {
        const QVariant kind = map.value(JobEventKeys::ReportType);
        map.remove(JobEventKeys::Tax1);
        map.remove(JobEventKeys::Tax2);
        if (kind.typeId() != QMetaType::QString && (kind.toInt() == JobEventGroup::FlatRateType || kind.toInt() == JobEventGroup::PaymentType))
            map.remove(JobEventKeys::ReportRate);
    }
    for (QVariant &item : map)
        item = screenedValue(item, keys);
    return map;
}

} // namespace

QVariantMap ServerPermissions::withoutHiddenFigures(const QVariantMap &dictionary, const QSet<QString> &keys)
{
    return keys.isEmpty() ? dictionary : screenedValue(dictionary, keys).toMap();
}

void ServerPermissions::withholdHiddenFigures(QList<JobEventReportRow> &rows, const QSet<QString> &keys)
{
    using R = JobEventReportRow;
    if (keys.isEmpty())
        return;
    for (R &row : rows) {
        row.withhold(keys);
        // As a row's dictionary loses them.
        if (keys.contains(PR::JobEventEarnings) && row.has(R::Type)) {
            row.absent |= R::Tax1 | R::Tax2;
            if (row.type == JobEventGroup::FlatRateType || row.type == JobEventGroup::PaymentType)
                row.absent |= R::Rate;
        }
        if (row.has(R::UserLog))
            row.userLog = screenedValue(row.userLog, keys);
        withholdHiddenFigures(row.children, keys);
    }
}

QSet<QString> ServerPermissions::hiddenKeys(const QVariantMap &rules)
{
    const UserPermissions user{rules, false};
    QSet<QString> keys;
    if (user.forbids(PR::DisplayBalance) || user.forbids(PR::ClientBilling))
        keys += {ClientKeys::Balance, ClientKeys::OverdueBalance, ClientKeys::InvoiceValues};
    if (user.forbids(PR::ClientBilling))
        keys += {ClientKeys::NumberOverdueInvoices, ClientKeys::NumberOverdueStatements};
    if (user.forbids(PR::ProjectEarnings)) {
        keys += {ProjectKeys::ProjectEarnings, ProjectKeys::ProjectBalance,          ProjectKeys::ProjectEstimate,      ProjectKeys::PreviousBalance,
                 ProjectKeys::RetainerBalance, ProjectKeys::UnInvoicedRetainerTotal, ProjectKeys::InvoicedRetainerTotal};
        // The money totals of a report or invoice copy's figures.
        keys += {u"invoiceTotalEarnings"_s,
                 u"invoiceTotalEarningsWithoutPayments"_s,
                 u"invoiceAmountAfterDeductions"_s,
                 u"invoiceAmountWithoutTaxes"_s,
                 u"invoiceAmountWithoutTaxesAfterDiscount"_s,
                 u"invoiceDiscountAmount"_s,
                 u"invoiceExpensesTotal"_s,
                 u"invoiceFlatRateTotal"_s,
                 u"invoiceNonFlatRateTotal"_s,
                 u"invoiceNonPaymentsTotal"_s,
                 u"invoiceNonbillableTotal"_s,
                 u"invoicePaymentsTotal"_s,
                 u"invoiceSubTotalAndTaxes"_s,
                 u"invoiceTaxableAmount"_s,
                 u"retainerJobEventsBalance"_s};
        // Taxes over a visible tax rate give back the taxable amount.
        keys += {u"invoiceTaxes1"_s, u"invoiceTaxes2"_s, u"invoiceTaxes1PlusTaxes2"_s};
    }
    // A report's summary of each user's timers: the average of their rates, and its cost.
    if (user.forbids(PR::JobEventRate))
        keys += {PR::JobEventRate, ProjectKeys::ProjectRate, u"rate"_s, u"averageRate"_s};
    if (user.forbids(PR::JobEventEarnings))
        keys += {PR::JobEventEarnings, u"jobEventEarningsWithoutDiscountApplied"_s, u"earnings"_s, u"earningsInfo"_s, u"cost"_s};
    return keys;
}

QByteArray ServerPermissions::withoutHiddenFigures(const QByteArray &payload, const QSet<QString> &keys)
{
    if (keys.isEmpty() || payload.size() < ArchiveMagic.size())
        return payload;
    if (payload.startsWith(ArchiveMagic))
        return strippedArchive(payload, keys).value_or(payload);
    for (ZYREncrypt::Role role : {ZYREncrypt::Role::ClientList, ZYREncrypt::Role::Project, ZYREncrypt::Role::AccountActivity}) {
        const QString password = ZYREncrypt::password(role);
        if (!ZYREncrypt::plainTextStartsWith(payload, password, ArchiveMagic))
            continue;
        const std::optional<QByteArray> plain = ZYREncrypt::decryptBytes(payload, password);
        if (!plain)
            continue;
        const std::optional<QByteArray> stripped = strippedArchive(*plain, keys);
        return stripped ? ZYREncrypt::encryptBytes(*stripped, password) : payload;
    }
    return payload;
}

QCborValue ServerPermissions::withoutHiddenFigures(const QCborValue &value, const QSet<QString> &keys)
{
    if (keys.isEmpty())
        return value;
    if (value.isByteArray())
        return withoutHiddenFigures(value.toByteArray(), keys);
    if (value.isArray()) {
        QCborArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = withoutHiddenFigures(array.at(i), keys);
        return array;
    }
    if (value.isMap()) {
        QCborMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withoutHiddenFigures(it.value(), keys);
        return map;
    }
    return value;
}

QStringList ServerPermissions::screenCheckIn(const UserPermissions &user, QList<ClientPtr> &returned, const GivenRate &givenRate)
{
    QStringList refused;
    for (auto client = returned.begin(); client != returned.end();) {
        const auto stored = std::dynamic_pointer_cast<Client>(Client::clientForId((*client)->uniqueIdentifier()));
        if ((!stored || stored == *client) && user.forbids(PR::CreateClients)) {
            refused.append(u"new client %1"_s.arg((*client)->uniqueIdentifier()));
            client = returned.erase(client);
            continue;
        }
        const bool ratesKept = user.forbids(PR::JobEventRate) || user.forbids(PR::JobEventEarnings);
        QList<ProjectPtr> projects;
        QStringList projectIds;
        QSet<QString> returnedProjects;
        for (const ProjectPtr &project : (*client)->projects()) {
            const ProjectPtr original = Project::projectForId(project->uniqueIdentifier());
            const bool isNew = !original || original == project;
            if (isNew && user.forbids(PR::CreateProjects)) {
                refused.append(u"new project %1"_s.arg(project->uniqueIdentifier()));
                continue;
            }
            // The rate an event added here would be given: the server's project decides. A
            // project made offline keeps none of the rates it came with (an insert takes only
            // its identifier), and its client answers for its rate group: the stored one, or
            // a client made offline, whose copy names none, so the default group's holds.
            Project &rated = isNew ? *project : *original;
            ProjectDelegate *const delegate = rated.delegate();
            if (isNew && ratesKept) {
                project->setGroupRateIdentifier(QString());
                project->setProjectRate(0);
                project->setUseFixedRate(false);
                if (stored && stored != *client)
                    project->setDelegate(stored.get());
            }
            const std::optional<double> given = givenRate ? givenRate(rated) : std::nullopt;
            rated.setDelegate(delegate);
            screenProject(user, *project, isNew ? nullptr : original.get(), given, refused);
            if (!isNew && (user.forbids(PR::DeleteJobEvents) || user.restricted)) {
                // Checked-out events the user may not delete go back in, at any depth.
                for (const EventList &kind : EventLists) {
                    QSet<QString> present;
                    collectIdentifiers((project.get()->*kind.list)(), present);
                    putBackRemoved((original.get()->*kind.list)(), nullptr, *project, kind, present, refused);
                }
            }
            if (!isNew && user.forbids(PR::JobEventEarnings)) {
                for (const EventList &kind : EventLists)
                    keepBilledPlaces(*original, *project, kind, refused);
            }
            projects.append(project);
            projectIds.append(project->uniqueIdentifier());
            returnedProjects.insert(project->uniqueIdentifier());
        }
        // Checked-out projects the user may not delete go back in as the server has them.
        if (stored && stored != *client && user.forbids(PR::DeleteProjects)) {
            for (const QString &identifier : stored->projectIds()) {
                const ProjectPtr original = Project::projectForId(identifier);
                if (!original || !original->checkedout() || returnedProjects.contains(identifier))
                    continue;
                refused.append(u"removal of project %1"_s.arg(identifier));
                projects.append(original);
                projectIds.append(identifier);
            }
        }
        (*client)->setProjects(projects);
        (*client)->setProjectIds(projectIds);
        ++client;
    }
    return refused;
}
