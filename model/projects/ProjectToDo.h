#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/Archivable.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <memory>

class ProjectToDo;
template<class T>
class IdentifierRegistry;

using ProjectToDoPtr = std::shared_ptr<ProjectToDo>;

// An item of a project's to-do list. Tracked setters store, post the property-change
// notification with their key (also while projects are loading) and the to-do's own
// observer of that notification stamps the modification date.
class ProjectToDo
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QDateTime dueDate READ dueDate WRITE setDueDate)
    Q_PROPERTY(int priority READ priority WRITE setPriority)
    Q_PROPERTY(int completed READ completed WRITE setCompleted)
    Q_PROPERTY(int hasDueDate READ hasDueDate WRITE setHasDueDate)
    Q_PROPERTY(int hasAlarm READ hasAlarm WRITE setHasAlarm)
    Q_PROPERTY(int daysBeforeDueDate READ daysBeforeDueDate WRITE setDaysBeforeDueDate)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString notes READ notes WRITE setNotes)
    Q_PROPERTY(QString assignedTo READ assignedTo WRITE setAssignedTo)
    Q_PROPERTY(QDateTime lastModifiedDate READ lastModifiedDate WRITE setLastModifiedDate)
    Q_PROPERTY(QString calEventID READ calEventID WRITE setCalEventID)
    Q_PROPERTY(int iCalLinkType READ iCalLinkType WRITE setICalLinkType)
    Q_PROPERTY(QString projectIdentifier READ projectIdentifier WRITE setProjectIdentifier)
    Q_PROPERTY(QString priorityImage READ priorityImage)
    Q_PROPERTY(QString dueDateStatusImage READ dueDateStatusImage)
    Q_PROPERTY(int nextPriority READ nextPriority)

public:
    enum Priority { NoPriority = 0, HighPriority = 1, MediumPriority = 5, LowPriority = 9 };

    static const QString ArchiveClassName;

    ProjectToDo();
    ~ProjectToDo() override;
    ProjectToDo(const ProjectToDo &) = delete;
    ProjectToDo &operator=(const ProjectToDo &) = delete;

    // The class-wide table; it does not own its to-dos, which leave it when they go.
    static IdentifierRegistry<ProjectToDo> &toDosDict();
    // Enters the to-do when additions are allowed (DataManager), else does nothing.
    static void addProjectToDo(ProjectToDo *toDo);
    static void removeProjectToDo(ProjectToDo *toDo);
    static ProjectToDo *projectToDoWithId(const QString &identifier);
    static void registerArchiveClass();

    // A new to-do read from its stored dictionary.
    static ProjectToDoPtr loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    // Names the first key of a stored dictionary whose value has the wrong type; empty
    // when the dictionary can be loaded.
    static QString storedFormError(const QVariantMap &dictionary);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    void objectChanged();

    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    // Moves the to-do's entry in the class-wide table along with it.
    void setUniqueIdentifier(const QString &identifier);
    QDateTime dueDate() const { return m_dueDate; }
    void setDueDate(const QDateTime &date);
    int priority() const { return m_priority; }
    void setPriority(int priority);
    int completed() const { return m_completed; }
    void setCompleted(int completed);
    int hasDueDate() const { return m_hasDueDate; }
    void setHasDueDate(int hasDueDate);
    int hasAlarm() const { return m_hasAlarm; }
    void setHasAlarm(int hasAlarm);
    int daysBeforeDueDate() const { return m_daysBeforeDueDate; }
    void setDaysBeforeDueDate(int days);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    QString assignedTo() const { return m_assignedTo; }
    void setAssignedTo(const QString &assignedTo);
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { m_lastModifiedDate = date; }
    QString calEventID() const { return m_calEventID; }
    void setCalEventID(const QString &identifier) { m_calEventID = identifier; }
    int iCalLinkType() const { return m_iCalLinkType; }
    void setICalLinkType(int type) { m_iCalLinkType = type; }
    QString projectIdentifier() const { return m_projectIdentifier; }
    void setProjectIdentifier(const QString &identifier) { m_projectIdentifier = identifier; }

    // Names of application images.
    QString priorityImage() const { return priorityImageFor(m_priority); }
    // Null unless the to-do is open, has a due date in force and that date has passed.
    QString dueDateStatusImage() const { return dueDateStatusImageFor(m_completed, m_hasDueDate, m_dueDate); }
    // The priority one click on the priority column gives: none, low, medium, high, none.
    int nextPriority() const { return nextPriorityAfter(m_priority); }
    // The same rules for the values of a to-do's copy.
    static QString priorityImageFor(int priority);
    static QString dueDateStatusImageFor(int completed, int hasDueDate, const QDateTime &dueDate);
    static int nextPriorityAfter(int priority);

    // Sort comparisons: -1, 0 or 1; an "Ascending" comparison compares the other
    // to-do's value with this one's.
    using Comparison = Ordering::Comparison<ProjectToDo>;
    // The comparison with that operation name ("priorityImageAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);

private:
    void didChangeValueForKey(const QString &key);

    QString m_uniqueIdentifier;
    QDateTime m_dueDate;
    int m_priority = NoPriority;
    int m_completed = 0;
    int m_hasDueDate = 0;
    int m_hasAlarm = 0;
    int m_daysBeforeDueDate = 1;
    QString m_name;
    QString m_notes;
    QString m_assignedTo;
    QDateTime m_lastModifiedDate;
    QString m_calEventID;
    int m_iCalLinkType = 0;
    QString m_projectIdentifier;
    // Values under keys this version does not read, written back as they were loaded.
    QVariantMap m_keptValues;
    ScopedObserver m_changeObserver;
};

Q_DECLARE_METATYPE(ProjectToDoPtr)
