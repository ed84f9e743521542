#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "transfer/jobevents/JobEventGroupSpec.h"

class ScriptObject;

// A job event: the values the job event list edits, by kind, its timer and a group's
// children. Edits go through the list's own edit, so that its rules refuse them and Undo
// reverts them as "Job Event Change".
class JobEventAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.JobEvent")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(uint ScriptJobEventType READ scriptJobEventType)
    Q_PROPERTY(QString JobEventName READ jobEventName WRITE setJobEventName)
    Q_PROPERTY(QString AutofillJobEventName READ jobEventName WRITE setAutofillJobEventName)
    Q_PROPERTY(QString JobEventNotes READ jobEventNotes WRITE setJobEventNotes)
    Q_PROPERTY(QString JobEventStartDate READ jobEventStartDate WRITE setJobEventStartDate)
    Q_PROPERTY(QString JobEventEndDate READ jobEventEndDate WRITE setJobEventEndDate)
    Q_PROPERTY(QString JobEventTime READ jobEventTime WRITE setJobEventTime)
    Q_PROPERTY(QString JobEventRate READ jobEventRate WRITE setJobEventRate)
    Q_PROPERTY(QString JobEventEarnings READ jobEventEarnings WRITE setJobEventEarnings)
    Q_PROPERTY(QString Quantity READ quantity WRITE setQuantity)
    Q_PROPERTY(bool NonBillable READ nonBillable WRITE setNonBillable)
    Q_PROPERTY(bool TimerRunning READ timerRunning)
    Q_PROPERTY(QList<QDBusObjectPath> Children READ children)

public:
    explicit JobEventAdaptor(ScriptObject *object);

    QString uniqueID() const;
    uint scriptJobEventType() const;
    QString jobEventName() const;
    void setJobEventName(const QString &name);
    void setAutofillJobEventName(const QString &name);
    QString jobEventNotes() const;
    void setJobEventNotes(const QString &notes);
    QString jobEventStartDate() const;
    void setJobEventStartDate(const QString &date);
    QString jobEventEndDate() const;
    void setJobEventEndDate(const QString &date);
    QString jobEventTime() const;
    void setJobEventTime(const QString &time);
    QString jobEventRate() const;
    void setJobEventRate(const QString &rate);
    QString jobEventEarnings() const;
    void setJobEventEarnings(const QString &earnings);
    QString quantity() const;
    void setQuantity(const QString &quantity);
    bool nonBillable() const;
    void setNonBillable(bool nonBillable);
    bool timerRunning() const;
    QList<QDBusObjectPath> children() const;

public Q_SLOTS:
    // A group's new child at its end, of the kind and with the values a project's new job
    // event takes; its object.
    QDBusObjectPath InsertJobEvent(uint type, const QVariantMap &values);
    void RemoveChild(const QDBusObjectPath &child);
    void ToggleTimer();
    void StartTimer();
    void StopTimer();

private:
    // The job event list's copy, else the service's; null (the call's error sent) when gone.
    JobEventGroupSpecPtr jobEvent() const;
    // Null (the call's error sent) unless the event is of a kind that keeps the value.
    JobEventGroupSpecPtr jobEventOf(std::initializer_list<JobEventGroupSpec::Type> kinds, const QString &what) const;
    bool edit(const JobEventGroupSpecPtr &event, const QString &key, const QVariant &value);
    bool editDate(const QString &key, const QString &text);
    bool editDecimal(const JobEventGroupSpecPtr &event, const QString &key, const QString &text, bool signedValue);
    bool runTimer(bool start);

    ScriptObject &m_object;
};
