/*
 * Holds a project's fields, to-dos, files and three job event lists, and finds projects by
 * identifier in a class-wide table that loads them from disk on demand. A loaded file is first
 * recovered, then parsed, checked and turned into a project, whose job events are afterwards taken
 * in during idle moments. Most field setters send a property notification, which the project's own
 * observer answers by moving the last-modified date, while list edits move the date directly;
 * during loading neither happens. The display code decides which job event list the general
 * insert, remove, replace and sort calls work on. Job events point back at their project with
 * plain pointers, so leaving a list or destroying the project has to clear them.
 */
#include "model/projects/Project.h"

#include "foundation/SharedInstances.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/PictureHooks.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/io/SplicedFile.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/plist/PropertyListXml.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"
#include "model/clients/ListIndex.h"
#include "model/hooks/GroupRateHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectDelegate.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectLoading.h"
#include "model/store/StoredDictionary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

using namespace Qt::StringLiterals;
namespace PK = ProjectKeys;

const QString Project::ArchiveClassName = u"Project"_s;
const QString Project::FileExtension = u"juvo"_s;

namespace {
const QString ProjectsFolder = u"Projects"_s;
const QString DeletedFolder = u"Deleted"_s;

QString localized(const char *text)
{
    return QCoreApplication::translate("Project", text);
}

// Tells the user once about each version of a project file that cannot be read: the
// client asks for its projects again and again, and the file is never written over.
void reportUnreadableProjectFile(const QString &path, const QString &reason)
{
    static QSet<QString> reported;
    // The key joins path and modification time, so a file that was changed and is still unreadable
    // is reported again, while repeated tries at the same version stay silent.
    const QString version = path + u'@' + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    if (reported.contains(version))
        return;
    reported.insert(version);
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, localized("Could Not Read Project"),
        localized("Juvo (Server) could not read the project file %1 (%2). The project is left out and the file is kept as it is.").arg(path, reason));
}

QHash<QString, ProjectPtr> &projectTable()
{
    // The table holds shared pointers, so a project lives at least as long as its entry here.
    static constinit SharedInstance<QHash<QString, ProjectPtr>> projects(SharedInstances::Stage::Tables);
    return projects.ensure();
}

// Takes in loaded projects' job events for their first saves, one project after another,
// in slices run by a zero timer, which fires only once the event loop has handled what was
// waiting: a request or a key press waits at most one slice. On the loop's own thread
// only, so that no change of the model can come in the middle of a slice; a project
// dropped meanwhile is passed over.
void takeInWhenIdle(const ProjectPtr &project)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || !project->takingInLoaded())
        return;
    // Weak pointers, so that waiting in this queue does not keep a dropped project alive.
    static std::deque<std::weak_ptr<Project>> waiting;
    static QPointer<QTimer> timer;
    // The timer belongs to the application object and goes with it. The pointer then reads null,
    // and projects queued for the former application are discarded before a new timer is made.
    if (!timer) {
        waiting.clear();
        timer = new QTimer(application);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [] {
            constexpr int SliceMilliseconds = 5;
            const QDeadlineTimer deadline(SliceMilliseconds);
            while (!waiting.empty() && !deadline.hasExpired()) {
                // The shared pointer keeps the project alive during the slice. A project that is
                // already gone gives null and is simply removed from the queue.
                const ProjectPtr next = waiting.front().lock();
                // Unfinished when the time ran out: the project stays at the front, and the timer,
                // still running, continues with it in the next round.
                if (next && !next->takeInLoaded(deadline))
                    return;
                waiting.pop_front();
            }
            // A zero timer left running would fire without pause and keep the processor busy.
            if (waiting.empty())
                timer->stop();
        });
    }
    waiting.push_back(project);
    if (!timer->isActive())
        timer->start();
}
} // namespace

Project::Project()
    : m_projectName(localized("Untitled"))
    , m_projectNumber(localized("001"))
    , m_projectNotes(u""_s)
    , m_uniqueIdentifier(generateUniqueId())
    , m_lastModifiedDate(Clock::current().now())
    , m_changeObserver(ChangeNotifications::PropertyValueChanged, this, [this](const Notification &) { objectChanged(); })
{
    // Seconds are cut off, so a project made at 14:35:42 starts at 14:35:00. The due date is one
    // month later, and Qt moves a day the month lacks to its last day: 31 January becomes 28 or 29
    // February.
    const QDateTime now = CalendarDate::calendarDate(Clock::current().now().toUTC());
    m_projectStartDate = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), 0), Qt::LocalTime);
    m_projectDueDate = m_projectStartDate.addMonths(1);
}

// Job events are shared and may outlive the project. Their back pointers are cleared only where
// they still point here, because another project may have adopted an event in the meantime.
Project::~Project()
{
    const auto detach = [this](const QList<JobEventPtr> &events) {
        for (const JobEventPtr &event : events) {
            if (event->delegate() == this)
                event->setDelegate(nullptr);
            if (event->project() == this)
                event->setProject(nullptr);
        }
    };
    detach(m_jobEvents);
    detach(m_estimateJobEvents);
    detach(m_retainerJobEvents);
}

// The client is asked only for the next number. It does not become the project's delegate here,
// and the field is set directly, so the client is not told of a number it has just given out.
ProjectPtr Project::initForClient(ProjectDelegate *client)
{
    auto project = std::make_shared<Project>();
    if (client)
        project->m_projectNumber = client->nextProjectNumber();
    return project;
}

// Class-wide table and files

const QHash<QString, ProjectPtr> &Project::projectsDict()
{
    return projectTable();
}

// Silently does nothing for an empty identifier or while the data manager forbids additions. An
// earlier project under the same identifier is replaced.
void Project::addProject(const ProjectPtr &project)
{
    if (project && !project->m_uniqueIdentifier.isEmpty() && DataManager::allowAdditionToStaticDictionaries())
        projectTable().insert(project->m_uniqueIdentifier, project);
}

void Project::removeProject(const Project *project)
{
    if (project)
        projectTable().remove(project->m_uniqueIdentifier);
}

void Project::replaceProject(const Project *project, const ProjectPtr &replacement)
{
    // Checked before the removal, so that a refused replacement does not leave the table without
    // the old project.
    if (!DataManager::allowAdditionToStaticDictionaries())
        return;
    // The old project may be the table's last owner of itself.
    const ProjectPtr keep = project ? projectTable().value(project->m_uniqueIdentifier) : ProjectPtr();
    removeProject(project);
    addProject(replacement);
}

void Project::removeAllProjects()
{
    // Projects go after the table is empty, so none is found while it goes.
    const QHash<QString, ProjectPtr> projects = std::exchange(projectTable(), {});
    Q_UNUSED(projects);
}

// Loads a project the first time it is asked for. Failures are not remembered, so an identifier
// without a readable file leads to another try on disk at the next call. While the data manager
// forbids additions, a freshly loaded project is dropped again and the result is null.
ProjectPtr Project::projectForId(const QString &identifier)
{
    if (identifier.isNull())
        return {};
    if (!projectTable().contains(identifier)) {
        if (const ProjectPtr project = loadProjectWithId(identifier)) {
            // The name of the file decides: if the identifier inside differs, the project takes
            // the requested one. Otherwise it would be entered under another key and the lookup
            // below would miss it.
            if (project->m_uniqueIdentifier != identifier)
                project->setUniqueIdentifier(identifier);
            addProject(project);
        }
    }
    return projectTable().value(identifier);
}

// Reads a project without entering it in the table, which is left to projectForId. A missing file
// gives null quietly, while a file that cannot be recovered, parsed or accepted is logged and
// reported to the user.
ProjectPtr Project::loadProjectWithId(const QString &identifier)
{
    const QString folder = projectSavePath();
    // The identifier becomes part of a path, so it is checked before the disk is touched.
    const std::optional<QString> older = PathSafety::identifierPath(folder, identifier);
    if (!older) {
        qCWarning(lcModel).noquote() << u"server: refused to read a project named by %1"_s.arg(identifier);
        return {};
    }
    QString path = *older;
    // Two names are possible: the bare identifier, and the identifier with the ".juvo" extension.
    // If both files exist, the bare one is read.
    if (!QFileInfo(path).isFile())
        path = *PathSafety::identifierPath(folder, identifier, FileExtension);
    if (!QFileInfo(path).isFile())
        return {};
    QString error;
    // A save in place that a crash cut short is finished first: the file is read whole,
    // old or new.
    if (!SplicedFile::recover(path, &error)) {
        qCWarning(lcModel).noquote() << u"server: project file %1 was left half-saved"_s.arg(identifier) << error;
        reportUnreadableProjectFile(path, error);
        return {};
    }
    std::optional<QVariant> value = PropertyList::readFile(path, &error);
    if (value && value->typeId() == QMetaType::QVariantMap) {
        // The dictionary alone holds the read tree, which the load frees as it goes.
        QVariantMap dictionary = value->toMap();
        // The map and the variant share their data until one of them goes. With the variant
        // emptied, the load can take values out without Qt first copying the map.
        value.reset();
        // The check comes before the load, so a dictionary with an error in its form never becomes
        // a project.
        error = storedFormError(dictionary);
        if (error.isEmpty()) {
            ProjectPtr project = loadWithDictionary(std::move(dictionary));
            project->m_savedJobEvents.loaded(path);
            takeInWhenIdle(project);
            return project;
        }
    } else if (value) {
        error = u"not a dictionary"_s;
    }
    qCWarning(lcModel).noquote() << u"server: dictionary in file %1 appears to be bad"_s.arg(identifier) << error;
    reportUnreadableProjectFile(path, error);
    return {};
}

QString Project::projectSavePath()
{
    return QDir(DataFolder::savePath()).filePath(ProjectsFolder);
}

QString Project::projectDeletePath()
{
    return QDir(projectSavePath()).filePath(DeletedFolder);
}

bool Project::projectsAreLoading()
{
    return ProjectLoading::projectsAreLoading();
}

void Project::setProjectsAreLoading(bool loading)
{
    ProjectLoading::setProjectsAreLoading(loading);
}

void Project::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<Project>(ArchiveClassName);
}

QString Project::projectFilePath() const
{
    return PathSafety::identifierPath(projectSavePath(), m_uniqueIdentifier, FileExtension).value_or(QString());
}

// The path without the extension, which loadProjectWithId tries first; empty when the identifier
// cannot name a file.
QString Project::olderProjectFilePath() const
{
    return PathSafety::identifierPath(projectSavePath(), m_uniqueIdentifier).value_or(QString());
}

// Change tracking and fields

void Project::objectChanged()
{
    // While projects load, setting their fields must not replace the stored date with the time of
    // loading.
    if (!projectsAreLoading())
        m_lastModifiedDate = Clock::current().now();
}

// The common end of the field setters. Observers hear of the key, and the observer made in the
// constructor moves the last-modified date, so the setters need not do that themselves.
void Project::didChangeValueForKey(const QString &key)
{
    if (!projectsAreLoading())
        notifyKeyedPropertyValueChanged(this, key);
}

void Project::setProjectName(const QString &name)
{
    m_projectName = name;
    didChangeValueForKey(PK::ProjectName);
}

void Project::setProjectNumber(const QString &number)
{
    m_projectNumber = number;
    // The client hears of the number so that its numbering can take account of it. A project
    // without a delegate just keeps the number.
    if (m_delegate)
        m_delegate->incrementLastProjectNumber(number);
    didChangeValueForKey(PK::ProjectNumber);
}

void Project::setProjectNotes(const QString &notes)
{
    m_projectNotes = notes;
    didChangeValueForKey(PK::ProjectNotes);
}

void Project::setProjectStartDate(const QDateTime &date)
{
    // An invalid date is ignored and the old one stays, so the project is not left without a
    // start.
    if (!date.isValid())
        return;
    m_projectStartDate = date;
    didChangeValueForKey(PK::ProjectStartDate);
}

void Project::setProjectDueDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    m_projectDueDate = date;
    didChangeValueForKey(PK::ProjectDueDate);
}

// Not a plain getter: with a group rate set it also clears the fixed rate flag and the project
// rate, since the group takes precedence. The cleared values do not come back when the group is
// removed later.
bool Project::useFixedRate()
{
    if (!m_groupRateIdentifier.isNull()) {
        m_useFixedRate = false;
        m_projectRate = 0;
    }
    return m_useFixedRate;
}

const GroupRate *Project::groupRate() const
{
    return m_groupRateIdentifier.isNull() ? nullptr : GroupRateHooks::current().groupRateForId(m_groupRateIdentifier);
}

// Null takes the group away. Unlike the setters above, this one writes the project to disk at
// once.
void Project::setGroupRate(const GroupRate *group)
{
    m_groupRateIdentifier = group ? group->uniqueIdentifier() : QString();
    didChangeValueForKey(PK::GroupRate);
    writeProjectToDisk();
}

void Project::removeGroupRate()
{
    setGroupRate(nullptr);
}

QVariant Project::rateForConnectedUserInfo(const QVariantMap &userInfo) const
{
    if (!m_groupRateIdentifier.isNull()) {
        // A group that is named but cannot be found gives an invalid value; the client's rate is
        // not used in its place.
        const GroupRate *group = groupRate();
        return group ? group->rateForConnectedUserInfo(userInfo) : QVariant();
    }
    return m_delegate ? m_delegate->rateForConnectedUserInfo(userInfo) : QVariant();
}

// To-dos

void Project::insertInToDos(const ProjectToDoPtr &toDo, qsizetype index)
{
    if (!toDo)
        return;
    index = ListIndex::clampedIndex(index, m_toDos.size());
    // Observers are told before the list changes, so during the notification the to-do is not yet
    // in it. The index they get is already limited to the list.
    notifyKeyedRelationshipValueAdded(this, ChangeNotifications::RelationshipValueAdded, QVariant::fromValue(toDo), quint32(index));
    ProjectToDo::addProjectToDo(toDo.get());
    m_toDos.insert(index, toDo);
    m_toDosDict.insert(toDo->uniqueIdentifier(), toDo);
    objectChanged();
}

void Project::removeInToDos(const ProjectToDoPtr &toDo, qsizetype index)
{
    if (!toDo)
        return;
    // -1 asks for the position to be looked up. The index serves the notification alone; the
    // removal below goes by object.
    if (index == -1)
        index = indexOfObjectWithIdentifier(m_toDos, toDo->uniqueIdentifier());
    notifyKeyedRelationshipValueRemoved(this, ChangeNotifications::RelationshipValueRemoved, QVariant::fromValue(toDo), quint32(index));
    ProjectToDo::removeProjectToDo(toDo.get());
    m_toDosDict.remove(toDo->uniqueIdentifier());
    // Compares pointers, so another object with the same identifier is not taken out.
    m_toDos.removeAll(toDo);
    objectChanged();
}

void Project::replaceObjectInToDosAtIndex(qsizetype index, const ProjectToDoPtr &toDo)
{
    // Only existing positions can be replaced. An index equal to the size is refused here, while
    // an insertion would accept it as the end.
    if (!toDo || index < 0 || index >= m_toDos.size()) {
        qCWarning(lcModel) << "server: no to-do at index" << index << "to replace";
        return;
    }
    m_toDos[index] = toDo;
    m_toDosDict.insert(toDo->uniqueIdentifier(), toDo);
    ProjectToDo::addProjectToDo(toDo.get());
}

// Makes a to-do findable by identifier without putting it in the list.
void Project::addToDo(const ProjectToDoPtr &toDo)
{
    if (toDo)
        m_toDosDict.insert(toDo->uniqueIdentifier(), toDo);
}

ProjectToDoPtr Project::toDoForId(const QString &identifier) const
{
    return m_toDosDict.value(identifier);
}

void Project::sortToDosWithKey(const QString &name)
{
    const ProjectToDo::Comparison comparison = ProjectToDo::comparisonNamed(name);
    // An unknown sort name leaves the order as it is.
    if (!comparison)
        return;
    std::stable_sort(m_toDos.begin(), m_toDos.end(), [comparison](const ProjectToDoPtr &a, const ProjectToDoPtr &b) { return comparison(*a, *b) < 0; });
}

// Associated files

void Project::insertInAssociatedFiles(const AssociatedFilePtr &file, qsizetype index)
{
    if (file)
        m_associatedFiles.insert(ListIndex::clampedIndex(index, m_associatedFiles.size()), file);
    objectChanged();
}

void Project::removeInAssociatedFiles(const AssociatedFilePtr &file, qsizetype)
{
    // The position passed in is ignored and the file is found by identifier, so a different object
    // with the same identifier removes the stored one.
    const qsizetype index = file ? indexOfObjectWithIdentifier(m_associatedFiles, file->uniqueIdentifier()) : -1;
    if (index >= 0 && index < m_associatedFiles.size())
        m_associatedFiles.removeAt(index);
    else
        qCWarning(lcModel) << "sever: couldn't remove associated file";
    objectChanged();
}

// Previous balances

void Project::insertInPreviousBalances(const QVariant &balance, qsizetype)
{
    m_previousBalances.append(balance);
}

// Adds to the history instead of replacing it: after setting 100 and then 80, previousBalance
// gives 80 and the list still holds both.
void Project::setPreviousBalance(const QVariant &balance)
{
    m_previousBalances.append(balance);
}

double Project::previousBalance() const
{
    return m_previousBalances.isEmpty() ? 0.0 : m_previousBalances.last().toDouble();
}

// Job event lists

const QList<JobEventPtr> &Project::jobEventsOrEstimateJobEvents() const
{
    // The list is returned by reference, so its content follows later edits. Codes other than the
    // estimate and retainer ones mean the work list.
    switch (m_projectDisplayCode) {
    case EstimateList:
        return m_estimateJobEvents;
    case RetainerList:
        return m_retainerJobEvents;
    default:
        return m_jobEvents;
    }
}

// Ties an event to this project before it enters a list: back pointers, the class-wide table, and
// the project's own table, which takes its children too. releaseJobEvent undoes these steps.
void Project::adoptJobEvent(const JobEventPtr &event)
{
    event->setDelegate(this);
    JobEventGroup::addJobEvent(event.get());
    addJobEvent(event.get());
    event->setProject(this);
}

// Takes a plain pointer, so the caller must still own the event. The lists are not touched here;
// that is the caller's part.
void Project::releaseJobEvent(JobEventGroup *event)
{
    JobEventGroup::removeJobEvent(event);
    removeJobEvent(event);
    // An event that outlives its place in the project must not point back at it.
    if (event->delegate() == this)
        event->setDelegate(nullptr);
    if (event->project() == this)
        event->setProject(nullptr);
}

void Project::insertIntoList(QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype index)
{
    adoptJobEvent(event);
    list.insert(ListIndex::clampedIndex(index, list.size()), event);
    objectChanged();
}

void Project::removeFromList(QList<JobEventPtr> &list, const JobEventPtr &event)
{
    releaseJobEvent(event.get());
    // Removes by object, not by position, which is why the removal calls can ignore their index.
    list.removeAll(event);
    objectChanged();
}

void Project::replaceInList(QList<JobEventPtr> &list, qsizetype index, const JobEventPtr &event)
{
    if (index < 0 || index >= list.size()) {
        qCWarning(lcModel) << "server: no job event at index" << index << "to replace";
        return;
    }
    // A copy of the shared pointer keeps the old event alive after its place in the list is
    // overwritten.
    const JobEventPtr old = list[index];
    // Putting an event back in its own place must not release it.
    if (old != event)
        releaseJobEvent(old.get());
    event->setDelegate(this);
    event->setProject(this);
    list[index] = event;
    // Has to come after the event is in the list, because discountFor searches the work list for
    // this very object. Estimates and retainers are not found there and keep their own discount
    // values.
    if (const std::optional<Discount> discount = discountFor(*event)) {
        event->setDiscountRate(discount->rate);
        event->setDiscounted(discount->discounted);
    }
    // The class-wide entry of the identifier goes to the new event, in every list, so a
    // replaced event stays findable.
    JobEventGroup::addJobEvent(event.get());
    addJobEvent(event.get());
    event->loadChildren();
    objectChanged();
}

void Project::insertInJobEvents(const JobEventPtr &event, qsizetype index)
{
    if (!event)
        return;
    // The displayed list receives the event, so the same call can add an estimate or a retainer.
    // Only events for the work list take on the project's discount, and they get it before they
    // are inserted.
    switch (m_projectDisplayCode) {
    case EstimateList:
        insertInEstimateJobEvents(event, index);
        return;
    case RetainerList:
        insertInRetainerJobEvents(event, index);
        return;
    default:
        event->setDiscountRate(m_projectDiscountRate);
        event->setDiscounted(uint(m_projectDiscounted));
        insertIntoList(m_jobEvents, event, index);
    }
}

void Project::insertInEstimateJobEvents(const JobEventPtr &event, qsizetype index)
{
    if (event)
        insertIntoList(m_estimateJobEvents, event, index);
}

void Project::insertInRetainerJobEvents(const JobEventPtr &event, qsizetype index)
{
    if (event)
        insertIntoList(m_retainerJobEvents, event, index);
}

void Project::removeInJobEvents(const JobEventPtr &event, qsizetype index)
{
    if (!event)
        return;
    // Follows the display code like the insertion. An event that sits in another list than the
    // displayed one stays in that list, yet it is still released.
    switch (m_projectDisplayCode) {
    case EstimateList:
        removeInEstimateJobEvents(event, index);
        return;
    case RetainerList:
        removeInRetainerJobEvents(event, index);
        return;
    default:
        removeFromList(m_jobEvents, event);
    }
}

void Project::removeInEstimateJobEvents(const JobEventPtr &event, qsizetype)
{
    if (event)
        removeFromList(m_estimateJobEvents, event);
}

void Project::removeInRetainerJobEvents(const JobEventPtr &event, qsizetype)
{
    if (event)
        removeFromList(m_retainerJobEvents, event);
}

void Project::replaceObjectInJobEventsAtIndex(qsizetype index, const JobEventPtr &event)
{
    if (!event)
        return;
    switch (m_projectDisplayCode) {
    case EstimateList:
        replaceObjectInEstimateJobEventsAtIndex(index, event);
        return;
    case RetainerList:
        replaceObjectInRetainerJobEventsAtIndex(index, event);
        return;
    default:
        replaceInList(m_jobEvents, index, event);
    }
}

void Project::replaceObjectInEstimateJobEventsAtIndex(qsizetype index, const JobEventPtr &event)
{
    if (event)
        replaceInList(m_estimateJobEvents, index, event);
}

void Project::replaceObjectInRetainerJobEventsAtIndex(qsizetype index, const JobEventPtr &event)
{
    if (event)
        replaceInList(m_retainerJobEvents, index, event);
}

void Project::addJobEvents(const QList<JobEventPtr> &events)
{
    for (const JobEventPtr &event : events)
        insertInJobEvents(event, m_jobEvents.size());
}

void Project::addJobEvent(JobEventGroup *event)
{
    if (!event) {
        qCWarning(lcModel) << "server: tried to insert nil event into dictionary";
        return;
    }
    // Until the first lookup the table does not exist and there is nothing to update;
    // jobEventForId then enters every event at once.
    if (m_allEventsListed)
        enterInTable(*event);
}

void Project::enterInTable(JobEventGroup &event) const
{
    // Children go in before their parent, so if the two share an identifier, the parent's entry
    // replaces the child's.
    for (const JobEventPtr &child : event.children())
        enterInTable(*child);
    m_allEvents.insert(event.uniqueIdentifier(), &event);
}

void Project::removeJobEvent(JobEventGroup *event)
{
    if (!event || !m_allEventsListed)
        return;
    for (const JobEventPtr &child : event->children())
        removeJobEvent(child.get());
    // Only its own entry: another event of the identifier keeps its place.
    const auto it = m_allEvents.find(event->uniqueIdentifier());
    if (it != m_allEvents.end() && it.value() == event)
        m_allEvents.erase(it);
}

// Builds the table on the first call, which spares projects that are never searched the work.
// After that, insertions and removals keep it current. The table holds plain pointers, so a result
// must not be used once its event has left the project.
JobEventGroup *Project::jobEventForId(const QString &identifier) const
{
    if (!m_allEventsListed) {
        m_allEventsListed = true;
        // Later entries replace earlier ones: an identifier found in both the work list and the
        // estimates leads to the estimate, and one among the retainers comes before both.
        for (const QList<JobEventPtr> *list : {&m_jobEvents, &m_estimateJobEvents, &m_retainerJobEvents}) {
            for (const JobEventPtr &event : *list)
                enterInTable(*event);
        }
    }
    return m_allEvents.value(identifier, nullptr);
}

// Searches a narrower range than jobEventForId: the estimates or the work list, depending on the
// selection flag, and no deeper than the children of top events. Top events are tried first, so
// one of them is preferred to a child with the same identifier.
JobEventGroup *Project::jobEventWithId(const QString &identifier) const
{
    const QList<JobEventPtr> &list = m_estimateSelected ? m_estimateJobEvents : m_jobEvents;
    for (const JobEventPtr &event : list) {
        if (event->uniqueIdentifier() == identifier)
            return event.get();
    }
    for (const JobEventPtr &event : list) {
        for (const JobEventPtr &child : event->children()) {
            if (child->uniqueIdentifier() == identifier)
                return child.get();
        }
    }
    return nullptr;
}

// Null has two meanings: the event is at the top, or it is not in the work list at all. Top events
// are recognised by identifier, children by being the same object.
JobEventGroup *Project::parentForItem(const JobEventGroup *event) const
{
    if (!event)
        return nullptr;
    for (const JobEventPtr &top : m_jobEvents) {
        if (top->uniqueIdentifier() == event->uniqueIdentifier())
            return nullptr;
    }
    for (const JobEventPtr &top : m_jobEvents) {
        for (const JobEventPtr &child : top->children()) {
            if (child.get() == event)
                return top.get();
        }
    }
    return nullptr;
}

// Compares addresses and does not read the event passed in. It answers whether this very object is
// in the work list, at the top or one level down; an equal copy does not count.
JobEventGroup *Project::identicalJobEvent(const JobEventGroup *event) const
{
    for (const JobEventPtr &top : m_jobEvents) {
        if (top.get() == event)
            return top.get();
    }
    for (const JobEventPtr &top : m_jobEvents) {
        for (const JobEventPtr &child : top->children()) {
            if (child.get() == event)
                return child.get();
        }
    }
    return nullptr;
}

void Project::sortEstimateJobEventsOrJobEventsWithKey(const QString &name)
{
    const JobEventGroup::Comparison comparison = JobEventGroup::comparisonNamed(name);
    if (!comparison)
        return;
    // Sorts just the list on display, the children inside each top event as well as the top events
    // themselves.
    QList<JobEventPtr> *list = &m_jobEvents;
    if (m_projectDisplayCode == EstimateList)
        list = &m_estimateJobEvents;
    else if (m_projectDisplayCode == RetainerList)
        list = &m_retainerJobEvents;
    for (const JobEventPtr &event : std::as_const(*list))
        event->sortChildren(comparison);
    JobEventGroup::sortJobEvents(*list, comparison);
}

void Project::moveRetainerEventsToJobEvents()
{
    // Comes first because insertInJobEvents follows the display code; with the retainer list on
    // display, the payments would go back among the retainers. The project stays on the work list
    // afterwards.
    setProjectDisplayCode(WorkList);
    // The list is emptied before the loop, which works on its own copy of the pointers.
    const QList<JobEventPtr> retainers = std::exchange(m_retainerJobEvents, {});
    for (const JobEventPtr &retainer : retainers) {
        releaseJobEvent(retainer.get());
        // Rebuilt as a payment from its stored form, so it counts as one at once.
        QVariantMap stored = retainer->dictionary();
        stored.insert(JobEventKeys::JobEventType, int(JobEventGroup::PaymentType));
        const JobEventPtr payment = JobEventFactory::jobEventByType(JobEventGroup::PaymentType, stored);
        if (payment)
            insertInJobEvents(payment, m_jobEvents.size());
    }
}

// Timers and check-out

bool Project::checkTimerRunning() const
{
    return std::any_of(m_jobEvents.cbegin(), m_jobEvents.cend(), [](const JobEventPtr &event) { return event->timerRunning(); });
}

void Project::setTimerRunning(bool running)
{
    m_timerRunning = running;
    // The client's flag is worked out anew instead of copied, since a timer in another of its
    // projects may still run when this one stops.
    if (m_delegate)
        m_delegate->setTimerRunning(m_delegate->checkTimerRunning());
}

QString Project::projectClientName() const
{
    return m_delegate ? m_delegate->clientName() : QString();
}

namespace {
// Groups hold no timer of their own: their running children are stopped instead.
void stopRunningTimers(const JobEventPtr &event, QObject *sender)
{
    if (!event->timerRunning())
        return;
    // A timed event is stopped with a null user and identifier, as no particular user asked for
    // it.
    if (auto *timed = dynamic_cast<TimedJobEvent *>(event.get())) {
        timed->stopTimer(sender, QString(), QString());
        return;
    }
    for (const JobEventPtr &child : event->children())
        stopRunningTimers(child, sender);
}
} // namespace

void Project::stopAllTimers(QObject *sender)
{
    for (const JobEventPtr &event : std::as_const(m_jobEvents))
        stopRunningTimers(event, sender);
}

void Project::startTimer(QObject *sender, const QString &user, const QString &userId)
{
    // Only the last event of the work list is considered. If it is not a timed one, nothing
    // starts, even when earlier events are timed.
    if (m_jobEvents.isEmpty() || m_jobEvents.last()->jobEventType() != JobEventGroup::TimedType)
        return;
    if (auto *timed = dynamic_cast<TimedJobEvent *>(m_jobEvents.last().get()))
        timed->startTimer(sender, user, userId);
}

void Project::setCheckedout(bool checkedout)
{
    // Covers the three lists regardless of which one is displayed.
    for (const QList<JobEventPtr> *list : {&m_jobEvents, &m_retainerJobEvents, &m_estimateJobEvents}) {
        for (const JobEventPtr &event : *list)
            event->setCheckedout(checkedout);
    }
    m_checkedout = checkedout;
}

// Discount and states

void Project::setProjectDiscountRate(float rate)
{
    m_projectDiscountRate = rate;
    // The discount reaches work list events alone, in line with discountFor, which has none for
    // the other lists.
    for (const JobEventPtr &event : std::as_const(m_jobEvents))
        event->setDiscountRate(rate);
}

void Project::setProjectDiscounted(int discounted)
{
    m_projectDiscounted = discounted;
    for (const JobEventPtr &event : std::as_const(m_jobEvents))
        event->setDiscounted(uint(discounted));
}

std::optional<JobEventOwner::Discount> Project::discountFor(const JobEventGroup &topEvent) const
{
    // Looks for the object itself among the top events, so a child, an estimate or a retainer gets
    // no discount from here.
    if (std::none_of(m_jobEvents.cbegin(), m_jobEvents.cend(), [&topEvent](const JobEventPtr &event) { return event.get() == &topEvent; }))
        return std::nullopt;
    return Discount{m_projectDiscountRate, uint(m_projectDiscounted)};
}

// Carries the project's state over to its work events. State 0 turns invoiced events back to
// unbilled, and 1 or -1 turns unbilled events into invoiced ones. Paid events are left alone in
// both directions.
void Project::setProjectInvoiced(int state)
{
    m_projectInvoiced = state;
    didChangeValueForKey(PK::ProjectInvoiced);
    for (const JobEventPtr &event : std::as_const(m_jobEvents)) {
        const int paid = event->jobEventPaid();
        if (state == 0 && paid == JobEventGroup::Invoiced)
            event->setJobEventPaid(JobEventGroup::Unbilled);
        else if ((state == 1 || state == -1) && paid == JobEventGroup::Unbilled)
            event->setJobEventPaid(JobEventGroup::Invoiced);
    }
}

void Project::setProjectPaidStatus(int state)
{
    m_projectPaidStatus = state;
    // A paid project must be invoiced first. With an invoice state of 0, this call moves unbilled
    // events to invoiced, and the loop below then moves them on to paid. If the project was
    // invoiced already, events still unbilled stay so.
    if ((state == 1 || state == -1) && projectInvoiced() == 0)
        setProjectInvoiced(1);
    for (const JobEventPtr &event : std::as_const(m_jobEvents)) {
        const int paid = event->jobEventPaid();
        // Taking the payment back leads straight to unbilled, not to invoiced.
        if (state == 0 && paid == JobEventGroup::Paid)
            event->setJobEventPaid(JobEventGroup::Unbilled);
        else if ((state == 1 || state == -1) && paid == JobEventGroup::Invoiced)
            event->setJobEventPaid(JobEventGroup::Paid);
    }
}

// Pushes the status down to the events: opening turns invoiced ones to unbilled, settling turns
// unbilled ones to invoiced, and paid ones stay. updateProjectStatus works the other way round and
// derives the status from the events.
void Project::setProjectStatus(int status)
{
    m_projectStatus = status;
    for (const JobEventPtr &event : std::as_const(m_jobEvents)) {
        const int paid = event->jobEventPaid();
        if (status == Open && paid == JobEventGroup::Invoiced)
            event->setJobEventPaid(JobEventGroup::Unbilled);
        else if (status == Settled && paid == JobEventGroup::Unbilled)
            event->setJobEventPaid(JobEventGroup::Invoiced);
    }
}

void Project::updateProjectStatus()
{
    const bool open = std::any_of(m_jobEvents.cbegin(), m_jobEvents.cend(), [](const JobEventPtr &event) {
        const int paid = event->jobEventPaid();
        return (paid == JobEventGroup::Unbilled || paid == JobEventGroup::Invoiced) && !event->nonBillable();
    });
    // An empty work list counts as open. With one paid event and one unbilled event that is not
    // billable, nothing is left to collect and the project is settled.
    m_projectStatus = open || m_jobEvents.isEmpty() ? Open : Settled;
}

// Sort comparisons

int Project::timeSortValue() const
{
    // Time in minutes and quantity are added into one number: 2 hours 30 minutes and a quantity of
    // 1.5 make 151.5, cut to 151. It serves for ordering only.
    return int(float(hours() * 60 + minutes()) + quantity());
}

Project::Comparison Project::comparisonNamed(const QString &name)
{
    // Built once, at the first call. The project time has no field of its own and is therefore
    // compared through timeSortValue alone.
    static const auto table = Ordering::Table<Project>()
                                  .add(PK::ProjectInvoiced, &Project::m_projectInvoiced, &Project::projectInvoiced, Ordering::natural)
                                  .add(PK::ProjectCompleteStatus, &Project::m_projectCompleteStatus, &Project::projectCompleteStatus, Ordering::natural)
                                  .add(PK::ProjectPaidStatus, &Project::m_projectPaidStatus, &Project::projectPaidStatus, Ordering::natural)
                                  .add(PK::ProjectNumber, &Project::m_projectNumber, &Project::projectNumber, Ordering::compareTexts)
                                  .add(PK::ProjectNotes, &Project::m_projectNotes, &Project::projectNotes, Ordering::compareTexts)
                                  .add(PK::ProjectName, &Project::m_projectName, &Project::projectName, Ordering::compareTexts)
                                  .add(PK::ProjectDueDate, &Project::m_projectDueDate, &Project::projectDueDate, Ordering::natural)
                                  .add(PK::ProjectStartDate, &Project::m_projectStartDate, &Project::projectStartDate, Ordering::natural)
                                  .add(PK::ProjectStatus, &Project::m_projectStatus, &Project::projectStatus, Ordering::natural)
                                  .add(PK::ProjectTime, &Project::timeSortValue, Ordering::natural)
                                  .add(PK::ProjectEstimate, &Project::m_projectEstimate, &Project::projectEstimate, Ordering::natural)
                                  .add(PK::ProjectBalance, &Project::m_projectBalance, &Project::projectBalance, Ordering::natural)
                                  .add(PK::ProjectEarnings, &Project::m_projectEarnings, &Project::projectEarnings, Ordering::natural);
    return table.named(name);
}

void Project::sortProjects(QList<ProjectPtr> &projects, Comparison comparison)
{
    if (!comparison)
        return;
    // The sort is stable: projects sorted by name and then by status stay in name order within the
    // same status.
    std::stable_sort(projects.begin(), projects.end(), [comparison](const ProjectPtr &a, const ProjectPtr &b) { return comparison(*a, *b) < 0; });
}

QImage Project::imageForFile(const QImage &documentIcon) const
{
    return PictureHooks::current().numberedDocumentIcon(documentIcon, m_projectNumber);
}
