#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class ProjectToDo;
class ProjectToDoSpec;

using ProjectToDoSpecPtr = std::shared_ptr<ProjectToDoSpec>;

// The copy of a project's to-do that the interface holds. Setting its name, notes or
// priority by key (as scripts do) sends the change to the data service and leaves the
// copy as it is: the changed to-do arrives as a new copy that replaces this one.
class ProjectToDoSpec
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier)
    Q_PROPERTY(QDateTime dueDate READ dueDate)
    Q_PROPERTY(uint priority READ priority WRITE setPriority)
    Q_PROPERTY(int completed READ completed)
    Q_PROPERTY(int hasDueDate READ hasDueDate)
    Q_PROPERTY(int hasAlarm READ hasAlarm)
    Q_PROPERTY(int daysBeforeDueDate READ daysBeforeDueDate)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString notes READ notes WRITE setNotes)
    Q_PROPERTY(QString assignedTo READ assignedTo)
    Q_PROPERTY(QDateTime lastModifiedDate READ lastModifiedDate)
    Q_PROPERTY(QString calEventID READ calEventID WRITE setCalEventID)
    Q_PROPERTY(QString projectIdentifier READ projectIdentifier WRITE setProjectIdentifier)
    Q_PROPERTY(int iCalLinkType READ iCalLinkType WRITE setICalLinkType)
    Q_PROPERTY(QString priorityImage READ priorityImage)
    Q_PROPERTY(QString dueDateStatusImage READ dueDateStatusImage)
    Q_PROPERTY(int nextPriority READ nextPriority)

public:
    static const QString ArchiveClassName;

    // The values of a new to-do: a new identifier, "Untitled", due now.
    ProjectToDoSpec();
    explicit ProjectToDoSpec(const ProjectToDo &toDo);
    void setValuesFromProjectToDo(const ProjectToDo &toDo);

    static void registerArchiveClass();
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Absent keys keep the values of a new to-do.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    // Null (with a log line) when the data holds no to-do copy.
    static ProjectToDoSpecPtr initWithData(const QByteArray &data);

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    QDateTime dueDate() const { return m_dueDate; }
    uint priority() const { return m_priority; }
    int completed() const { return m_completed; }
    int hasDueDate() const { return m_hasDueDate; }
    int hasAlarm() const { return m_hasAlarm; }
    int daysBeforeDueDate() const { return m_daysBeforeDueDate; }
    QString name() const { return m_name; }
    QString notes() const { return m_notes; }
    QString assignedTo() const { return m_assignedTo; }
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    QString calEventID() const { return m_calEventID; }
    void setCalEventID(const QString &identifier) { m_calEventID = identifier; }
    QString projectIdentifier() const { return m_projectIdentifier; }
    void setProjectIdentifier(const QString &identifier) { m_projectIdentifier = identifier; }
    int iCalLinkType() const { return m_iCalLinkType; }
    void setICalLinkType(int type) { m_iCalLinkType = type; }

    // Sent to the data service for this to-do of its project.
    void setName(const QString &name) const;
    void setNotes(const QString &notes) const;
    void setPriority(uint priority) const;

    QString priorityImage() const;
    QString dueDateStatusImage() const;
    int nextPriority() const;

    // Sort comparisons: -1, 0 or 1; an "Ascending" comparison compares the other copy's
    // value with this one's.
    using Comparison = Ordering::Comparison<ProjectToDoSpec>;
    // The comparison with that operation name ("nameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);
    // Sorts stably so that each copy compares ascending or the same with the next.
    static void sortToDos(QList<ProjectToDoSpecPtr> &toDos, Comparison comparison);

private:
    void sendToDataService(const QVariant &value, const QString &key) const;

    QString m_uniqueIdentifier;
    QDateTime m_dueDate;
    uint m_priority = 0;
    int m_completed = 0;
    int m_hasDueDate = 0;
    int m_hasAlarm = 0;
    int m_daysBeforeDueDate = 0;
    QString m_name;
    QString m_notes;
    QString m_assignedTo;
    QDateTime m_lastModifiedDate;
    QString m_calEventID;
    QString m_projectIdentifier;
    int m_iCalLinkType = 0;
};

Q_DECLARE_METATYPE(ProjectToDoSpecPtr)
