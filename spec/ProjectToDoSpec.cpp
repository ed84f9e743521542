#include "spec/ProjectToDoSpec.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Ordering.h"
#include "model/ConnectionHooks.h"
#include "model/ProjectToDo.h"
#include "model/ProjectToDoKeys.h"
#include "spec/Logging.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;
namespace K = ProjectToDoKeys;

const QString ProjectToDoSpec::ArchiveClassName = u"ProjectToDoSpec"_s;

namespace {

const bool g_registered = (ProjectToDoSpec::registerArchiveClass(), true);

} // namespace

ProjectToDoSpec::ProjectToDoSpec()
{
    setValuesFromProjectToDo(ProjectToDo());
}

ProjectToDoSpec::ProjectToDoSpec(const ProjectToDo &toDo)
{
    setValuesFromProjectToDo(toDo);
}

void ProjectToDoSpec::setValuesFromProjectToDo(const ProjectToDo &toDo)
{
    m_notes = toDo.notes();
    m_name = toDo.name();
    m_uniqueIdentifier = toDo.uniqueIdentifier();
    m_dueDate = toDo.dueDate();
    m_assignedTo = toDo.assignedTo();
    m_lastModifiedDate = toDo.lastModifiedDate();
    m_priority = uint(std::max(0, toDo.priority()));
    m_completed = toDo.completed();
    m_hasDueDate = toDo.hasDueDate();
    m_hasAlarm = toDo.hasAlarm();
    m_daysBeforeDueDate = toDo.daysBeforeDueDate();
    setCalEventID(toDo.calEventID());
    setProjectIdentifier(toDo.projectIdentifier());
    setICalLinkType(toDo.iCalLinkType());
}

void ProjectToDoSpec::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectToDoSpec>(ArchiveClassName);
}

void ProjectToDoSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    K::encode(coder, *this);
}

bool ProjectToDoSpec::initWithCoder(KeyedUnarchiver &coder)
{
    const auto text = [&coder](const QString &key, QString &field) {
        if (coder.containsValueForKey(key))
            field = coder.decodeString(key);
    };
    const auto date = [&coder](const QString &key, QDateTime &field) {
        if (coder.containsValueForKey(key))
            field = coder.decodeDate(key);
    };
    const auto number = [&coder](const QString &key, auto &field) {
        if (coder.containsValueForKey(key))
            field = std::remove_reference_t<decltype(field)>(coder.decodeInt(key));
    };
    text(K::Name, m_name);
    text(K::Notes, m_notes);
    date(K::DueDate, m_dueDate);
    text(K::UniqueIdentifier, m_uniqueIdentifier);
    text(K::AssignedTo, m_assignedTo);
    date(K::LastModifiedDate, m_lastModifiedDate);
    text(K::CalEventID, m_calEventID);
    text(K::ProjectIdentifier, m_projectIdentifier);
    number(K::Priority, m_priority);
    number(K::Completed, m_completed);
    number(K::HasDueDate, m_hasDueDate);
    number(K::HasAlarm, m_hasAlarm);
    number(K::DaysBeforeDueDate, m_daysBeforeDueDate);
    number(K::ICalLinkType, m_iCalLinkType);
    return !coder.hasError();
}

QByteArray ProjectToDoSpec::data() const
{
    return KeyedArchiver::archivedData(*this);
}

ProjectToDoSpecPtr ProjectToDoSpec::initWithData(const QByteArray &data)
{
    QString error;
    auto toDo = std::dynamic_pointer_cast<ProjectToDoSpec>(KeyedUnarchiver::unarchivedObject(data, {ArchiveClassName}, &error));
    if (!toDo)
        qCWarning(lcSpec).noquote() << "cannot read a to-do copy:" << (error.isEmpty() ? u"not a to-do"_s : error);
    return toDo;
}

void ProjectToDoSpec::sendToDataService(const QVariant &value, const QString &key) const
{
    ConnectionHooks::current().toDoWithIdTakeValue(m_uniqueIdentifier, value, key, m_projectIdentifier);
}

void ProjectToDoSpec::setName(const QString &name) const
{
    sendToDataService(name, K::Name);
}

void ProjectToDoSpec::setNotes(const QString &notes) const
{
    sendToDataService(notes, K::Notes);
}

void ProjectToDoSpec::setPriority(uint priority) const
{
    sendToDataService(priority, K::Priority);
}

QString ProjectToDoSpec::priorityImage() const
{
    return ProjectToDo::priorityImageFor(int(m_priority));
}

QString ProjectToDoSpec::dueDateStatusImage() const
{
    return ProjectToDo::dueDateStatusImageFor(m_completed, m_hasDueDate, m_dueDate);
}

int ProjectToDoSpec::nextPriority() const
{
    return ProjectToDo::nextPriorityAfter(int(m_priority));
}

ProjectToDoSpec::Comparison ProjectToDoSpec::comparisonNamed(const QString &name)
{
    static const auto table = Ordering::Table<ProjectToDoSpec>()
                                  .add(K::Name, &ProjectToDoSpec::m_name, &ProjectToDoSpec::name, Ordering::compareTextsAbsentFirst)
                                  .add(K::Completed, &ProjectToDoSpec::m_completed, &ProjectToDoSpec::completed, Ordering::natural)
                                  .add(K::PriorityImage, &ProjectToDoSpec::m_priority, &ProjectToDoSpec::priority, Ordering::natural);
    return table.named(name);
}

void ProjectToDoSpec::sortToDos(QList<ProjectToDoSpecPtr> &toDos, Comparison comparison)
{
    if (!comparison)
        return;
    std::stable_sort(toDos.begin(), toDos.end(), [comparison](const ProjectToDoSpecPtr &a, const ProjectToDoSpecPtr &b) { return comparison(*a, *b) < 0; });
}
