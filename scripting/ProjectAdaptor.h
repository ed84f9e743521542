#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class ProjectSpec;
class ScriptObject;

// A project: its values as the project list edits them, its job events and to-dos. Each
// edit is the window's own: refused under the same rules, and undoable there as "Project
// Change".
class ProjectAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.Project")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(QDBusObjectPath Client READ client)
    Q_PROPERTY(QString ProjectName READ projectName WRITE setProjectName)
    Q_PROPERTY(QString ProjectNumber READ projectNumber WRITE setProjectNumber)
    Q_PROPERTY(QString ProjectNotes READ projectNotes WRITE setProjectNotes)
    Q_PROPERTY(QString ProjectStartDate READ projectStartDate WRITE setProjectStartDate)
    Q_PROPERTY(QString ProjectDueDate READ projectDueDate WRITE setProjectDueDate)
    Q_PROPERTY(int ProjectStatus READ projectStatus WRITE setProjectStatus)
    Q_PROPERTY(bool UseFixedRate READ useFixedRate WRITE setUseFixedRate)
    Q_PROPERTY(QString ProjectRate READ projectRate WRITE setProjectRate)
    Q_PROPERTY(QString ProjectDiscountRate READ projectDiscountRate WRITE setProjectDiscountRate)
    Q_PROPERTY(bool ProjectDiscounted READ projectDiscounted WRITE setProjectDiscounted)
    Q_PROPERTY(int SyncDirection READ syncDirection WRITE setSyncDirection)
    Q_PROPERTY(bool SyncWithCalendar READ syncWithCalendar WRITE setSyncWithCalendar)
    Q_PROPERTY(QString ProjectDisplayCodeIdentifier READ projectDisplayCodeIdentifier WRITE setProjectDisplayCodeIdentifier)
    Q_PROPERTY(QString CalendarName READ calendarName WRITE setCalendarName)
    Q_PROPERTY(QList<QDBusObjectPath> JobEvents READ jobEvents)
    Q_PROPERTY(QList<QDBusObjectPath> TimeJobEvents READ timeJobEvents)
    Q_PROPERTY(bool HasWorkJobEvents READ hasWorkJobEvents)
    Q_PROPERTY(QList<QDBusObjectPath> ToDos READ toDos)

public:
    explicit ProjectAdaptor(ScriptObject *object);

    QString uniqueID() const;
    QDBusObjectPath client() const;
    QString projectName() const;
    void setProjectName(const QString &name);
    QString projectNumber() const;
    void setProjectNumber(const QString &number);
    QString projectNotes() const;
    void setProjectNotes(const QString &notes);
    QString projectStartDate() const;
    void setProjectStartDate(const QString &date);
    QString projectDueDate() const;
    void setProjectDueDate(const QString &date);
    int projectStatus() const;
    void setProjectStatus(int status);
    bool useFixedRate() const;
    void setUseFixedRate(bool useFixedRate);
    QString projectRate() const;
    void setProjectRate(const QString &rate);
    QString projectDiscountRate() const;
    void setProjectDiscountRate(const QString &rate);
    bool projectDiscounted() const;
    void setProjectDiscounted(bool discounted);
    int syncDirection() const;
    void setSyncDirection(int direction);
    bool syncWithCalendar() const;
    void setSyncWithCalendar(bool sync);
    QString projectDisplayCodeIdentifier() const;
    void setProjectDisplayCodeIdentifier(const QString &identifier);
    QString calendarName() const;
    void setCalendarName(const QString &name);
    QList<QDBusObjectPath> jobEvents() const;
    QList<QDBusObjectPath> timeJobEvents() const;
    bool hasWorkJobEvents() const;
    QList<QDBusObjectPath> toDos() const;

public Q_SLOTS:
    // A new job event of the kind (0 timed, 1 flat rate, 2 quantity, 3 payment, 5 group,
    // 6 mileage) at the end of the project's list, with the values given ("Name", "Notes",
    // "StartDate", "EndDate"); its object.
    QDBusObjectPath InsertJobEvent(uint type, const QVariantMap &values);
    // Removes a top-level job event of the project.
    void DeleteJobEvent(const QDBusObjectPath &jobEvent);
    // An invoice of this project alone on the library's first invoice template; the
    // stored invoice's object.
    QDBusObjectPath GenerateInvoice();

private:
    std::shared_ptr<ProjectSpec> project() const;
    QVariant value(const QString &key) const;
    // The window's edit of one value; false (the call's error sent) when it was not made.
    bool edit(const QString &key, const QVariant &value);
    bool editDate(const QString &key, const QString &text);
    bool editDecimal(const QString &key, const QString &text);
    QList<QDBusObjectPath> jobEventsOfType(int type) const;

    ScriptObject &m_object;
};
