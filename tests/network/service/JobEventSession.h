#pragma once

// A data folder with Ann's and Bob's projects served to one registered client, and the
// requests and copies the job event request tests send.

#include "NetTestSupport.h"
#include "tests/foundation/RenamesInto.h"
#include "tests/model/ClientTestSupport.h"

#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/RecurrenceEvent.h"
#include "model/jobevents/RecurringJobEvents.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectToDo.h"
#include "model/projects/ProjectToDoKeys.h"
#include "network/rules/JUVGroupRate.h"
#include "network/rules/JUVPermissionsManager.h"
#include "network/wire/NetRequestBatch.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QtTest>

#include <functional>

namespace {

namespace K = JobEventKeys;

inline JobEventPtr makeEvent(int type, const QString &name, double rate = 0)
{
    JobEventPtr event = JobEventFactory::jobEventByType(type);
    event->setJobEventName(name);
    event->setJobEventRate(rate);
    return event;
}

// Ann's project "Site" shows the timed "Design", the group "Phase" (the timed "Draft" and
// the flat-rate "Fee") and the quantity "Parts"; its estimate list holds "Quote" (paid)
// and its retainer list "Deposit" and "Top-up". Bob's project "Other" holds "Elsewhere".
// All of it is on disk and served to the registered client "me".
struct Session : ServiceClient
{
    enum class Service { SingleUser, Network };

    explicit Session(Service kind = Service::SingleUser)
    {
        JobEventFactory::registerArchiveClasses();
        JobEventSpecFactory::registerArchiveClasses();
        ClientSpec::registerArchiveClasses();
        ProjectSpec::registerArchiveClass();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JUVGroupRateManager::resetSharedGroupRateManager();
        ClientList &list = ClientList::sharedInstance();
        list.loadClients();
        ann = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Ann"), QStringLiteral("Lee")));
        bob = Client::initWithAddressBookRecord(data.addPerson(QStringLiteral("Bob"), QStringLiteral("Roe")));
        for (const ClientPtr &client : {ann, bob}) {
            client->setClientAvailable(true);
            list.insertInClients(client, -1);
        }
        site = ClientFixture::storedProject(QStringLiteral("Site"), ann->uniqueIdentifier());
        ann->insertInProjects(site, 0);
        other = ClientFixture::storedProject(QStringLiteral("Other"), bob->uniqueIdentifier());
        bob->insertInProjects(other, 0);

        design = makeEvent(JobEventGroup::TimedType, QStringLiteral("Design"), 40);
        phase = makeEvent(JobEventGroup::GroupType, QStringLiteral("Phase"));
        draft = makeEvent(JobEventGroup::TimedType, QStringLiteral("Draft"), 40);
        draft->setHours(1);
        fee = makeEvent(JobEventGroup::FlatRateType, QStringLiteral("Fee"), 100);
        parts = makeEvent(JobEventGroup::QuantityType, QStringLiteral("Parts"), 3);
        site->insertInJobEvents(design, -1);
        site->insertInJobEvents(phase, -1);
        site->insertInJobEvents(parts, -1);
        phase->insertInChildren(draft, 0);
        phase->insertInChildren(fee, 1);
        quote = makeEvent(JobEventGroup::TimedType, QStringLiteral("Quote"), 50);
        quote->setJobEventPaid(JobEventGroup::Paid);
        site->insertInEstimateJobEvents(quote, -1);
        deposit = makeEvent(JobEventGroup::PaymentType, QStringLiteral("Deposit"), 0);
        topUp = makeEvent(JobEventGroup::PaymentType, QStringLiteral("Top-up"), 0);
        site->insertInRetainerJobEvents(deposit, -1);
        site->insertInRetainerJobEvents(topUp, -1);
        elsewhere = makeEvent(JobEventGroup::TimedType, QStringLiteral("Elsewhere"), 10);
        other->insertInJobEvents(elsewhere, -1);
        site->writeProjectToDisk();
        other->writeProjectToDisk();
        list.writeToDisk();

        start(kind == Service::Network);
    }

    ~Session()
    {
        stop();
        JUVGroupRateManager::resetSharedGroupRateManager();
        JUVPermissionsManager::resetSharedPermissionsManager();
        JobEventGroup::removeAllJobEvents();
    }

    // Every file of the data folder and of the search items, with its content and time.
    QMap<QString, QByteArray> files() const { return fileStamps({data.root(), JUVMDItem::rootSavePath()}); }

    QString projectFile(const ProjectPtr &project) const
    {
        return QDir(Project::projectSavePath()).filePath(project->uniqueIdentifier() + QLatin1Char('.') + Project::FileExtension);
    }

    // The project as its file holds it now.
    QVariantMap stored(const ProjectPtr &project) const
    {
        QVariantMap dictionary;
        {
            // The file's events stay out of the tables the service serves from.
            DataManager::ClosedToAdditions closed;
            Project::removeProject(project.get());
            const ProjectPtr loaded = Project::loadProjectWithId(project->uniqueIdentifier());
            dictionary = loaded ? loaded->dictionary() : QVariantMap();
        }
        Project::addProject(project);
        return dictionary;
    }

    QString id(const JobEventPtr &event) const { return event->uniqueIdentifier(); }

    ClientFixture data;
    ClientPtr ann;
    ClientPtr bob;
    ProjectPtr site;
    ProjectPtr other;
    JobEventPtr design, phase, draft, fee, parts, quote, deposit, topUp, elsewhere;
};

// A request sent in a session; true when it answered NO, no data or nothing.
using Request = std::function<bool(Session &)>;

inline JobEventGroupSpecPtr pushedSpec(const RecordingPushes::Record &record, int argument)
{
    return JobEventSpecFactory::initWithData(record.arguments.at(argument).toByteArray());
}

inline QStringList specNames(const QByteArray &data)
{
    QStringList names;
    for (const JobEventGroupSpecPtr &spec : JobEventSpecFactory::jobEventsWithData(data))
        names.append(spec->jobEventName());
    return names;
}

inline QStringList names(const QList<JobEventPtr> &events)
{
    QStringList all;
    for (const JobEventPtr &event : events)
        all.append(event->jobEventName());
    return all;
}

inline QStringList storedNames(const QVariantMap &project, const QString &list = QStringLiteral("jobEvents"))
{
    QStringList all;
    for (const QVariant &event : project.value(list).toList())
        all.append(event.toMap().value(K::JobEventName).toString());
    return all;
}

inline QByteArray specArchive(const JobEventGroupSpec &spec)
{
    return KeyedArchiver::archivedData(spec);
}

// A new event's copy as the interface sends it for insertion.
inline QByteArray newSpec(int type, const QString &name, double rate)
{
    return specArchive(*jobEventSpec(*makeEvent(type, name, rate)));
}

// A group's copy holding a new event and one under the given identifier, made without
// entering anything into the class-wide table.
inline QByteArray groupSpec(const QString &childIdentifier)
{
    const DataManager::ClosedToAdditions closed;
    const JobEventPtr group = makeEvent(JobEventGroup::GroupType, QStringLiteral("Stage"));
    group->insertInChildren(makeEvent(JobEventGroup::TimedType, QStringLiteral("Plan")), 0);
    const JobEventPtr second = makeEvent(JobEventGroup::FlatRateType, QStringLiteral("Permit"), 80);
    second->setUniqueIdentifier(childIdentifier);
    group->insertInChildren(second, 1);
    return specArchive(*jobEventSpec(*group));
}

} // namespace

Q_DECLARE_METATYPE(Request)
