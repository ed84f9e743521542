// The requests that read and change projects: a client's projects and their copies, the
// copies made for reports and invoices, inserting, linking, changing, removing and sorting
// projects, and the workgroup's choice of project numbering.

#include "network/service/ServerController.h"

#include "foundation/io/PathSafety.h"
#include "foundation/numbers/NumberVariant.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/RoundingLocale.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectKeys.h"
#include "network/NetLogging.h"
#include "network/rules/ServerPermissions.h"
#include "network/service/EveryClientProxy.h"
#include "network/service/ServerRequestLookups.h"
#include "network/wire/ZYREncrypt.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventFilter.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/reports/ReportAnswer.h"

#include <QFileInfo>

namespace {

const QString ProjectNumbersIncrementSelectionKey = QStringLiteral("projectNumbersIncrementSelection");

// What a peer may set on a project, by the kind of value each key takes. Identity, the
// owning client, check-out marks, totals and the stored lists are the service's own.
enum class ProjectPeerValue { Text, Date, WholeNumber, Number, Flag };

const QHash<QString, ProjectPeerValue> &projectPeerKeys()
{
    static const QHash<QString, ProjectPeerValue> keys{
        {ProjectKeys::ProjectName, ProjectPeerValue::Text},
        {ProjectKeys::ProjectNumber, ProjectPeerValue::Text},
        {ProjectKeys::ProjectNotes, ProjectPeerValue::Text},
        {ProjectKeys::ProjectStartDate, ProjectPeerValue::Date},
        {ProjectKeys::ProjectDueDate, ProjectPeerValue::Date},
        {ProjectKeys::CalendarName, ProjectPeerValue::Text},
        {ProjectKeys::CalendarIdentifier, ProjectPeerValue::Text},
        {ProjectKeys::GroupRateIdentifier, ProjectPeerValue::Text},
        {ProjectKeys::ProjectStatus, ProjectPeerValue::WholeNumber},
        {ProjectKeys::ProjectCompleteStatus, ProjectPeerValue::WholeNumber},
        {ProjectKeys::ProjectDisplayCode, ProjectPeerValue::WholeNumber},
        {ProjectKeys::ProjectDiscounted, ProjectPeerValue::WholeNumber},
        {ProjectKeys::SyncDirection, ProjectPeerValue::WholeNumber},
        {ProjectKeys::ProjectDiscountRate, ProjectPeerValue::Number},
        {ProjectKeys::ProjectRate, ProjectPeerValue::Number},
        {ProjectKeys::UseFixedRate, ProjectPeerValue::Flag},
        {ProjectKeys::SyncWithiCal, ProjectPeerValue::Flag},
    };
    return keys;
}

// Nil clears a text or a date; everything else must be of the key's kind.
bool fitsProjectKey(const QString &key, const QVariant &value)
{
    const auto it = projectPeerKeys().constFind(key);
    if (it == projectPeerKeys().cend())
        return false;
    switch (*it) {
    case ProjectPeerValue::Text:
        return !value.isValid() || value.typeId() == QMetaType::QString;
    case ProjectPeerValue::Date:
        return !value.isValid() || (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid());
    case ProjectPeerValue::WholeNumber: {
        const std::optional<int> number = wholeNumberValue(value);
        // The display code picks one of the three lists.
        return number && (key != ProjectKeys::ProjectDisplayCode || (*number >= Project::WorkList && *number <= Project::RetainerList));
    }
    case ProjectPeerValue::Number:
        // The stored form refuses what a float cannot hold.
        return isNumber(value) && value.typeId() != QMetaType::Bool && std::isfinite(value.toDouble()) && floatValue(value.toDouble());
    case ProjectPeerValue::Flag:
        return value.typeId() == QMetaType::Bool;
    }
    return false;
}

void loadOwnedProjects(Client &client)
{
    if (client.projectIds().size() > client.projects().size())
        client.loadProjects();
}

// Where the client keeps the project; -1 when the project is not the client's.
qsizetype ownedProjectIndex(Client &client, const QString &identifier)
{
    if (!client.projectIds().contains(identifier))
        return -1;
    loadOwnedProjects(client);
    return indexOfObjectWithIdentifier(client.projects(), identifier);
}

// Undoes a removal of the project from the client: at its place among the client's
// projects and among the identifiers the client lists.
void putBackProject(Client &client, const ProjectPtr &project, qsizetype position, qsizetype listed)
{
    client.insertInProjects(project, position);
    client.insertInProjectIds(project->uniqueIdentifier(), listed);
}

// A client's projects as they stand when it is made, with its status and the project
// numbers counted so far, and the client a project the change gives it stood under; put
// back when it goes uncommitted, so that a change whose write fails leaves the client in
// memory as its files still have it.
class ClientProjectsOrder
{
public:
    explicit ClientProjectsOrder(Client &client)
        : m_client(client)
        , m_projectIds(client.projectIds())
        , m_status(client.clientStatus())
        , m_lastProjectNumber(client.lastProjectNumber())
        , m_listLastProjectNumber(ClientList::sharedInstance().lastProjectNumber())
    {
    }
    ~ClientProjectsOrder()
    {
        if (!m_committed)
            putBack();
    }
    ClientProjectsOrder(const ClientProjectsOrder &) = delete;
    ClientProjectsOrder &operator=(const ClientProjectsOrder &) = delete;

    // Appends the project to the client's projects and its identifier to those it lists.
    void append(const ProjectPtr &project)
    {
        m_added = project;
        m_formerClientId = project->clientIdentifier();
        m_formerDelegate = project->delegate();
        m_wasTabled = Project::projectsDict().value(project->uniqueIdentifier()) == project;
        m_client.insertInProjects(project, m_client.projects().size());
        m_client.insertInProjectIds(project->uniqueIdentifier(), m_client.projectIds().size());
    }

    void commit() { m_committed = true; }

    // Puts back now, for a change that must write again what it put back.
    void putBack()
    {
        m_committed = true;
        if (m_added) {
            const qsizetype at = m_client.projects().indexOf(m_added);
            if (at >= 0)
                m_client.removeInProjects(m_added, at);
            if (m_wasTabled)
                Project::addProject(m_added);
            m_added->setClientIdentifier(m_formerClientId);
            m_added->setDelegate(m_formerDelegate);
        }
        m_client.setProjectIds(m_projectIds);
        m_client.setClientStatus(m_status);
        m_client.setLastProjectNumber(m_lastProjectNumber);
        ClientList::sharedInstance().setLastProjectNumber(m_listLastProjectNumber);
    }

private:
    Client &m_client;
    QStringList m_projectIds;
    int m_status;
    QString m_lastProjectNumber;
    QString m_listLastProjectNumber;
    ProjectPtr m_added;
    QString m_formerClientId;
    ProjectDelegate *m_formerDelegate = nullptr;
    bool m_wasTabled = false;
    bool m_committed = false;
};

QVariant specValue(const std::shared_ptr<ProjectSpec> &spec)
{
    return QVariant::fromValue<ArchivablePtr>(spec);
}

QVariantList clientProjectSpecs(Client &client)
{
    QVariantList specs;
    for (const ProjectPtr &project : client.specProjects())
        specs.append(specValue(projectSpec(*project)));
    return specs;
}

QByteArray encryptedForProjects(const QVariant &value)
{
    return ZYREncrypt::encryptObject(value, ZYREncrypt::password(ZYREncrypt::Role::Project));
}

// The predicate of a peer's job event filter: none for no filter, nothing for one that is
// not a filter.
std::optional<std::optional<KeyPredicate>> requestedPredicate(const QByteArray &filterData)
{
    if (filterData.isEmpty())
        return std::optional<KeyPredicate>();
    const std::optional<JobEventFilter> filter = JobEventFilter::fromData(filterData);
    if (!filter) {
        qCWarning(lcNetServer) << "server: refused a job event filter that is not one";
        return std::nullopt;
    }
    return std::optional<KeyPredicate>(filter->predicate());
}

// The copy of the project made under the predicate, which is taken off again whatever happens.
std::shared_ptr<ProjectSpec> filteredCopy(Project &project, const std::optional<KeyPredicate> &predicate, std::shared_ptr<ProjectSpec> (*copy)(Project &))
{
    struct FilterScope
    {
        Project &project;
        ~FilterScope() { project.setInvoiceJobEventsPredicate(std::nullopt); }
    } scope{project};
    project.setInvoiceJobEventsPredicate(predicate);
    return copy(project);
}

// The report or invoice copies of the projects named, each made under the filter, which
// is taken off again whatever happens. The copies are made here, from the stored projects;
// archiving and encrypting them, the long part, runs off the service's thread.
QByteArray filteredProjectSpecs(ServerController &service, NetRequestContext &context, const QStringList &identifiers, const QByteArray &filterData,
                                std::shared_ptr<ProjectSpec> (*copy)(Project &))
{
    const std::optional<std::optional<KeyPredicate>> predicate = requestedPredicate(filterData);
    if (!predicate)
        return {};
    QVariantList specs;
    for (const QString &identifier : identifiers) {
        if (const ProjectPtr project = requestedProject(identifier))
            specs.append(specValue(filteredCopy(*project, *predicate, copy)));
    }
    return service.encodedAnswer(context, [specs] { return encryptedForProjects(specs); });
}

enum class ReportEvents { Left, Included };

// The report copies of the projects named, each beside the copies of every work event and
// retainer it holds (the filter picks the rows the reader shows) unless they are left out,
// packed: a report's thousands of rows are too many for an archive. Figures the reader may
// not see are left out as they are of an archive.
QByteArray packedReport(ServerController &service, NetRequestContext &context, const QStringList &identifiers, const QByteArray &filterData,
                        ReportEvents events)
{
    const std::optional<std::optional<KeyPredicate>> predicate = requestedPredicate(filterData);
    if (!predicate)
        return {};
    QList<ReportAnswer::Project> projects;
    // Every event's earnings are rounded in the same locale, asked for once.
    const RoundingLocale rounding;
    for (const QString &identifier : identifiers) {
        const ProjectPtr project = requestedProject(identifier);
        if (!project)
            continue;
        ReportAnswer::Project entry;
        entry.spec = filteredCopy(*project, *predicate, &ProjectSpec::initWithProjectForReportRowsApart);
        if (events == ReportEvents::Included) {
            // The events of the work list, whichever list the project shows.
            const int code = project->projectDisplayCode();
            project->setProjectDisplayCode(Project::WorkList);
            entry.workEvents = jobEventSpecs(*project);
            project->setProjectDisplayCode(code);
            entry.retainers = jobEventSpecsForJobEvents(project->retainerJobEvents());
        }
        projects.append(std::move(entry));
    }
    return service.encodedAnswer(context, [projects](const QSet<QString> &hidden) {
        for (const ReportAnswer::Project &project : projects) {
            project.spec->setInvoiceInfo(ServerPermissions::withoutHiddenFigures(project.spec->invoiceInfoApart(), hidden));
            QList<JobEventReportRow> rows = project.spec->reportRows();
            ServerPermissions::withholdHiddenFigures(rows, hidden);
            project.spec->setReportRows(std::move(rows));
        }
        QString error;
        const QByteArray packed = ReportAnswer::packed(projects, hidden, &error);
        if (packed.isEmpty()) {
            qCWarning(lcNetServer).noquote() << "server: cannot pack the report:" << error;
            return QByteArray();
        }
        return ZYREncrypt::encryptBytes(packed, ZYREncrypt::password(ZYREncrypt::Role::Project));
    });
}

// A new project's identifier from the copy a peer sent: a fresh one of the stored form,
// or none to keep the one the model made. Nothing when the copy is unfit.
std::optional<QString> insertedProjectIdentifier(const QByteArray &data, const Client &client)
{
    if (data.isEmpty())
        return QString();
    const auto spec = std::dynamic_pointer_cast<ProjectSpec>(KeyedUnarchiver::unarchivedObject(data, ProjectSpec::archiveClassNames()));
    if (!spec)
        return std::nullopt;
    const QString identifier = spec->uniqueIdentifier();
    if (!spec->clientIdentifier().isEmpty() && spec->clientIdentifier() != client.uniqueIdentifier())
        return std::nullopt;
    if (identifier.isEmpty())
        return QString();
    // Another project's identifier would write over its file.
    if (!PathSafety::isUniqueIdentifierForm(identifier) || Project::projectsDict().contains(identifier))
        return std::nullopt;
    for (const QString &extension : {QString(), Project::FileExtension}) {
        const std::optional<QString> path = PathSafety::identifierPath(Project::projectSavePath(), identifier, extension);
        if (!path || QFileInfo::exists(*path))
            return std::nullopt;
    }
    return identifier;
}

} // namespace

void ServerController::registerProjectRequests()
{
    namespace Ops = NetServerOps;

    m_dispatch.handle<Ops::projectsForClientWithId>([this](NetRequestContext &context, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        const NetClientProxy proxy = requester(context);
        if (!client || !proxy.connection())
            return false;
        // An empty list is still a list: the requester clears what it showed.
        proxy.answering(context).setProjects(encryptedForProjects(clientProjectSpecs(*client)), clientId);
        return true;
    });

    m_dispatch.handle<Ops::arrayOfProjectsForClient>([](NetRequestContext &, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        return client ? KeyedArchiver::archivedValue(clientProjectSpecs(*client)) : QByteArray();
    });

    m_dispatch.handle<Ops::projectSpecsForProjectsWithIds>([](NetRequestContext &, const QStringList &identifiers, const QString &) {
        QVariantList specs;
        for (const QString &identifier : identifiers) {
            if (const ProjectPtr project = requestedProject(identifier))
                specs.append(specValue(projectSpec(*project)));
        }
        return encryptedForProjects(specs);
    });

    m_dispatch.handle<Ops::projectForProjectWithId>([](NetRequestContext &, const QString &identifier, const QString &) {
        const ProjectPtr project = requestedProject(identifier);
        return project ? encryptedForProjects(specValue(projectSpec(*project))) : QByteArray();
    });

    m_dispatch.handle<Ops::projectSpecsForReportFromProjectsWithIds>(
        [this](NetRequestContext &context, const QStringList &identifiers, const QByteArray &filter, const QString &) {
            return filteredProjectSpecs(*this, context, identifiers, filter, &projectSpecForReport);
        });

    m_dispatch.handle<Ops::packedReportFromProjectsWithIds>(
        [this](NetRequestContext &context, const QStringList &identifiers, const QByteArray &filter, const QString &) {
            return packedReport(*this, context, identifiers, filter, ReportEvents::Included);
        });

    m_dispatch.handle<Ops::packedReportRowsFromProjectsWithIds>(
        [this](NetRequestContext &context, const QStringList &identifiers, const QByteArray &filter, const QString &) {
            return packedReport(*this, context, identifiers, filter, ReportEvents::Left);
        });

    m_dispatch.handle<Ops::projectSpecsForInvoiceFromProjectsWithIds>(
        [this](NetRequestContext &context, const QStringList &identifiers, const QByteArray &filter, const QString &) {
            return filteredProjectSpecs(*this, context, identifiers, filter, &projectSpecForInvoice);
        });

    m_dispatch.handle<Ops::projectSpecsForInvoiceForClientWithId>([](NetRequestContext &, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        if (!client)
            return QByteArray();
        QVariantList specs;
        for (const ProjectPtr &project : client->specProjects())
            specs.append(specValue(projectSpecForInvoice(*project)));
        return encryptedForProjects(specs);
    });

    m_dispatch.handle<Ops::projectNumbersIncremenation>([](NetRequestContext &) {
        const QVariant selection = Defaults::standard().objectForKey(ProjectNumbersIncrementSelectionKey);
        return selection.isValid() ? KeyedArchiver::archivedValue(selection) : QByteArray();
    });

    m_dispatch.handle<Ops::setProjectNumbersIncrementation>([](NetRequestContext &, const QByteArray &data, const QString &) {
        const std::optional<QVariant> selection = KeyedUnarchiver::unarchivedValue(data);
        const std::optional<int> choice = selection ? wholeNumberValue(*selection) : std::nullopt;
        if (!choice)
            return;
        Defaults::standard().setValue(ProjectNumbersIncrementSelectionKey, *choice);
    });

    m_dispatch.handle<Ops::insertInProjects>(
        [this](NetRequestContext &context, const QByteArray &data, const QString &clientId, qint64 index, const QString &) {
            const ClientPtr client = requestedClient(clientId);
            if (!client || index < -1)
                return false;
            const std::optional<QString> identifier = insertedProjectIdentifier(data, *client);
            if (!identifier)
                return false;
            const int status = client->clientStatus();
            loadOwnedProjects(*client);
            ClientProjectsOrder order(*client);
            // Only the identifier is taken from the copy: every other value is the model's.
            const ProjectPtr project = Project::initForClient(client.get());
            if (!identifier->isEmpty())
                project->setUniqueIdentifier(*identifier);
            order.append(project);
            client->updateClientStatus();
            if (!ClientList::sharedInstance().writeToDisk())
                return false;
            if (!project->writeProjectToDisk()) {
                // The list on disk names the project already.
                order.putBack();
                ClientList::sharedInstance().writeToDisk();
                return false;
            }
            order.commit();
            const NetClientProxy proxy = requester(context);
            const bool restated = client->clientStatus() != status;
            const QByteArray clientData = restated ? encryptedClientSpec(*client) : QByteArray();
            const QByteArray archive = KeyedArchiver::archivedData(*projectSpec(*project));
            if (restated)
                proxy.clientChanged(clientData);
            // The receiver appends an index past its list.
            if (index != -1)
                proxy.insertProject(archive, clientId, index);
            // Other lists are told where the client holds it, whatever the requester showed.
            const qint64 held = client->projectIds().size() - 1;
            const EveryClientProxy others = EveryClientProxy::others(*this, context, clientId);
            if (restated)
                others.clientChanged(clientData);
            others.insertProject(archive, clientId, held);
            return true;
        });

    // Refused (no client, no project, or one another client still lists) reaches the
    // sender as a failure, so a move can put the project back where it was.
    m_dispatch.handle<Ops::addProjectID>([this](NetRequestContext &context, const QString &identifier, const QString &clientId, const QString &) {
        const ClientPtr client = requestedClient(clientId);
        if (!client)
            return false;
        if (client->projectIds().contains(identifier))
            return ClientList::sharedInstance().writeToDisk();
        const ProjectPtr project = requestedProject(identifier);
        if (!project)
            return false;
        // A project another client still lists would be listed twice: it is taken out of
        // its client first.
        const ClientPtr owner = requestedClient(project->clientIdentifier());
        if (owner && owner->projectIds().contains(identifier)) {
            qCWarning(lcNetServer).noquote() << QStringLiteral("server: project %1 still belongs to another client").arg(identifier);
            return false;
        }
        loadOwnedProjects(*client);
        ClientProjectsOrder order(*client);
        order.append(project);
        if (!project->writeProjectToDisk())
            return false;
        if (!ClientList::sharedInstance().writeToDisk()) {
            // Its file names the client already: the one it stood under again.
            order.putBack();
            project->writeProjectToDisk();
            return false;
        }
        order.commit();
        // The requester's list placed it already; the others see it arrive.
        EveryClientProxy::others(*this, context, clientId)
            .insertProject(KeyedArchiver::archivedData(*projectSpec(*project)), clientId, client->projectIds().size() - 1);
        return true;
    });

    m_dispatch.handle<Ops::projectWithId>(
        [this](NetRequestContext &context, const QString &identifier, const QString &clientId, const QVariant &value, const QString &key, const QString &) {
            const ProjectPtr project = requestedProject(identifier);
            const ClientPtr client = requestedClient(clientId);
            if (!project || !client || ownedProjectIndex(*client, identifier) < 0)
                return false;
            const bool keyed = !key.isEmpty();
            if (keyed && !fitsProjectKey(key, value))
                return false;
            const int status = client->clientStatus();
            const QVariant former = keyed ? project->valueForKey(key) : QVariant();
            const QDateTime stamp = project->lastModifiedDate();
            const bool changed = keyed && former != value;
            if (changed && !project->takeValueForKey(value, key))
                return false;
            const bool recomputed = !keyed || key == ProjectKeys::ProjectStatus;
            if (recomputed)
                client->updateClientStatus();
            // Both files are written before anyone is told; when either cannot be, the
            // project takes its former value again, its file too.
            if (changed) {
                const bool written = project->writeProjectToDisk();
                if (!written || !ClientList::sharedInstance().writeToDisk()) {
                    project->takeValueForKey(former, key);
                    project->setLastModifiedDate(stamp);
                    client->setClientStatus(status);
                    if (written)
                        project->writeProjectToDisk();
                    return false;
                }
            }
            // The search item follows these even when nothing changed.
            if (key == ProjectKeys::ProjectName || key == ProjectKeys::ProjectNotes || key == ProjectKeys::ProjectDueDate)
                JUVMDItem::writeToDiskWithInfo(project->metadataInfo());
            const NetClientProxy proxy = requester(context);
            const QByteArray clientData = recomputed ? encryptedClientSpec(*client) : QByteArray();
            if (recomputed)
                proxy.clientChanged(clientData);
            const QByteArray archive = KeyedArchiver::archivedData(*projectSpec(*project));
            proxy.answering(context).projectChanged(archive, clientId);
            const EveryClientProxy others = EveryClientProxy::others(*this, context, clientId);
            if (recomputed)
                others.clientChanged(clientData);
            if (changed)
                others.projectChanged(archive, clientId);
            return true;
        });

    m_dispatch.handle<Ops::removeProjectWithId>(
        [this](NetRequestContext &context, const QString &identifier, const QString &clientId, qint64 index, const QString &) {
            const ProjectPtr project = requestedProject(identifier);
            if (!project) {
                qCInfo(lcNetServer) << "server: trying to remove nil project, bailing out";
                return false;
            }
            const ClientPtr client = requestedClient(clientId);
            // Nothing is deleted of a project the named client does not hold.
            const qsizetype position = client ? ownedProjectIndex(*client, identifier) : -1;
            if (position < 0)
                return false;
            const int status = client->clientStatus();
            const qsizetype listed = client->projectIds().indexOf(identifier);
            // -1 only takes the project out of the client; its file stays.
            const bool deleting = index != -1;
            if (deleting)
                client->insertInDeletedProjectsIds(identifier, client->deletedProjectsIds().size());
            client->removeInProjects(project, position);
            client->updateClientStatus();
            // The list is written before the file goes: when it cannot be, the client keeps
            // the project, in memory as in its file.
            if (!ClientList::sharedInstance().writeToDisk()) {
                putBackProject(*client, project, position, listed);
                if (deleting)
                    client->removeInDeletedProjectsIds(client->deletedProjectsIds().size() - 1);
                client->setClientStatus(status);
                return false;
            }
            // The live file goes only once its copy is in the deleted folder.
            if (deleting && project->writeProjectToDeleteDirectory())
                project->deleteFromDisk();
            const NetClientProxy proxy = requester(context);
            const bool restated = client->clientStatus() != status;
            const QByteArray clientData = restated ? encryptedClientSpec(*client) : QByteArray();
            if (restated)
                proxy.clientChanged(clientData);
            proxy.answering(context).removeProjectWithId(identifier, clientId, position);
            const EveryClientProxy others = EveryClientProxy::others(*this, context, clientId);
            if (restated)
                others.clientChanged(clientData);
            others.removeProjectWithId(identifier, clientId, position);
            return true;
        });

    // One change on both sides: everything is checked before the source lets the project go,
    // so a refusal leaves it where it stood in its client.
    m_dispatch.handle<Ops::moveProjectWithId>(
        [this](NetRequestContext &context, const QString &identifier, const QString &fromId, const QString &toId, const QString &) {
            const ProjectPtr project = requestedProject(identifier);
            const ClientPtr from = requestedClient(fromId);
            const ClientPtr to = requestedClient(toId);
            if (!project || !from || !to || from == to || to->projectIds().contains(identifier))
                return false;
            const qsizetype position = ownedProjectIndex(*from, identifier);
            if (position < 0)
                return false;
            loadOwnedProjects(*to);
            const int fromStatus = from->clientStatus();
            const int toStatus = to->clientStatus();
            const qsizetype listed = from->projectIds().indexOf(identifier);
            from->removeInProjects(project, position);
            const qsizetype index = to->projects().size();
            to->insertInProjects(project, index);
            to->insertInProjectIds(identifier, to->projectIds().size());
            from->updateClientStatus();
            to->updateClientStatus();
            if (!project->writeProjectToDisk() || !ClientList::sharedInstance().writeToDisk()) {
                // Back where it stood, its file naming its client again.
                to->removeInProjects(project, index);
                putBackProject(*from, project, position, listed);
                from->setClientStatus(fromStatus);
                to->setClientStatus(toStatus);
                project->writeProjectToDisk();
                return false;
            }
            const QByteArray archive = KeyedArchiver::archivedData(*projectSpec(*project));
            const QByteArray fromData = from->clientStatus() != fromStatus ? encryptedClientSpec(*from) : QByteArray();
            const QByteArray toData = to->clientStatus() != toStatus ? encryptedClientSpec(*to) : QByteArray();
            const NetClientProxy proxy = requester(context).answering(context);
            proxy.removeProjectWithId(identifier, fromId, position);
            proxy.insertProject(archive, toId, index);
            if (!fromData.isEmpty())
                proxy.clientChanged(fromData);
            if (!toData.isEmpty())
                proxy.clientChanged(toData);
            // Those who see only one side see the project leave or arrive.
            const EveryClientProxy leaving = EveryClientProxy::others(*this, context, fromId);
            leaving.removeProjectWithId(identifier, fromId, position);
            if (!fromData.isEmpty())
                leaving.clientChanged(fromData);
            const EveryClientProxy arriving = EveryClientProxy::others(*this, context, toId);
            arriving.insertProject(archive, toId, index);
            if (!toData.isEmpty())
                arriving.clientChanged(toData);
            return true;
        });

    m_dispatch.handle<Ops::sortProjectsWithKey>([](NetRequestContext &, const QString &key, const QString &clientId, const QString &) {
        if (const ClientPtr client = requestedClient(clientId))
            client->sortProjectsWithKey(key);
    });
}
