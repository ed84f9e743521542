/*
 * Replaces the outside world of a transfer test with recorders whose answers the test sets
 * beforehand. Declaring one RecordingHooks installs the connection, interface, services, calendar
 * links and timer registry, and they stay installed until it is destroyed. Code under test reaches
 * them through its usual hooks: calls end up in lists, counters or the sync journal, and queries
 * are answered from public fields. Recording happens inside const overrides, so the members they
 * write to are mutable. Edits from the job event list are noted and then passed to the base class,
 * so a single edit can leave traces in both the interface and the connection.
 */
#pragma once

#include "foundation/interface/UserInterfaceServices.h"
#include "model/hooks/ConnectionHooks.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// One request the connection was asked to send.
struct Request
{
    // Names the call; fields for which the call has no argument stay empty.
    QString operation;
    QString identifier;
    // The client's identifier in the case of projectTakeValue, which has no parent job event.
    QString parent;
    QString project;
    // Holds whatever the call carries: the edited value, archive bytes, the replacement
    // dictionary, or the force flag of canChangeTimer.
    QVariant value;
    // Doubles as the slot for numbers in decimal text: the index of insert and remove, and the
    // type of replace. An insertion at index 2 is recorded with the key "2".
    QString key;
};

// The client connection, recording every request instead of sending it.
class RecordingConnection : public ConnectionHooks
{
public:
    bool canChangeTimerForEventWithId(const QString &id, const QString &project, bool force) const override
    {
        // The braces fill Request by position, so the order must follow its fields; a new field in
        // the middle would shift the values of every recorder here.
        requests.append({QStringLiteral("canChangeTimer"), id, {}, project, force, {}});
        return allowTimerChange;
    }
    void startTimeOnJobEventWithId(const QString &id, const QString &project) const override
    {
        requests.append({QStringLiteral("startTime"), id, {}, project, {}, {}});
    }
    bool updateTimeForJobEventsOnServer(const QByteArray &archive) const override
    {
        requests.append({QStringLiteral("updateTime"), {}, {}, {}, archive, {}});
        return true;
    }
    void jobEventWithIdTakeValue(const QString &id, const QString &parent, const QString &project, const QVariant &value, const QString &key) const override
    {
        requests.append({QStringLiteral("takeValue"), id, parent, project, value, key});
    }
    void replaceJobEventOnServerWithId(const QString &id, int type, const QVariantMap &dictionary, const QString &parent, const QString &project) const override
    {
        requests.append({QStringLiteral("replace"), id, parent, project, dictionary, QString::number(type)});
    }
    void insertJobEventOnServer(const QByteArray &archive, const QString &parent, qsizetype index, const QString &project) const override
    {
        // There is no identifier to record here, because the call passes just the archive, its
        // parent, the index and the project.
        requests.append({QStringLiteral("insert"), {}, parent, project, archive, QString::number(index)});
    }
    bool projectWithIdTakeValue(const QString &id, const QString &client, const QVariant &value, const QString &key) const override
    {
        // Recorded before the answer is given, so a refused edit still appears in requests.
        requests.append({QStringLiteral("projectTakeValue"), id, client, {}, value, key});
        return !refusesProjectEdits;
    }
    void toDoWithIdTakeValue(const QString &id, const QVariant &value, const QString &key, const QString &project) const override
    {
        // The hook takes the project last, while Request stores it before value and key.
        requests.append({QStringLiteral("toDoTakeValue"), id, {}, project, value, key});
    }
    void removeJobEventWithIdOnServer(const QString &id, qsizetype index, const QString &parent, const QString &project) const override
    {
        requests.append({QStringLiteral("remove"), id, parent, project, {}, QString::number(index)});
    }

    // Both lists are returned whatever project is asked for, so a test with several projects gets
    // the same archive for each.
    QByteArray jobEventsForProjectWithId(const QString &) const override { return shownJobEvents; }
    QByteArray workJobEventsForProject(const QString &) const override { return workJobEvents; }

    // The operation names in the order of the calls, for tests that check the sequence without the
    // arguments.
    QStringList operations() const
    {
        QStringList names;
        for (const Request &request : requests)
            names.append(request.operation);
        return names;
    }

    bool allowTimerChange = true;
    // Keyed archives of the project's lists.
    QByteArray shownJobEvents;
    QByteArray workJobEvents;
    mutable QList<Request> requests;
    // The service's answer to a project edit: refused while set.
    bool refusesProjectEdits = false;
};

// Calendar synchronisation: link records by identifier and by name, and the journal.
class RecordingCalendarLinks : public CalendarLinkHooks
{
public:
    // A linear scan that returns the first match in the order of adding, or null. With duplicate
    // identifiers the later record is not reached.
    JUVCalendarPtr calendarWithId(const QString &id) const override
    {
        for (const JUVCalendarPtr &calendar : calendars) {
            if (calendar->calendarIdentifier() == id)
                return calendar;
        }
        return nullptr;
    }
    JUVCalendarPtr calendarWithName(const QString &name) const override
    {
        for (const JUVCalendarPtr &calendar : calendars) {
            if (calendar->calendarName() == name)
                return calendar;
        }
        return nullptr;
    }
    void writeCalendarListToDisk() const override { ++writes; }
    void writeSyncRecords() const override { ++journalWrites; }
    // An unknown identifier gives a null record, because value() falls back to a
    // default-constructed pointer.
    SyncRecordPtr findSyncRecordWithIdentifier(const QString &id) const override { return journal.value(id); }
    // Dereferences the record for its identifier, so it must not be null.
    void removeSyncRecord(const SyncRecordPtr &record) const override { journal.remove(record->identifier()); }
    void addTypeSyncRecordForCalendar(const JobEventGroupSpecPtr &event, const QString &, const JUVCalendarPtr &calendar) const override
    {
        // A second addition for the same event replaces its journal entry, while additions keeps
        // both.
        journal.insert(event->uniqueIdentifier(), std::make_shared<SyncRecord>(event->uniqueIdentifier(), SyncRecord::JobEventAdd));
        // Event "E1" with calendar "C1" gives "E1>C1"; with a null calendar the text ends after
        // the sign, as "E1>".
        additions.append(event->uniqueIdentifier() + u'>' + (calendar ? calendar->calendarIdentifier() : QString()));
    }

    // Returns the stored record itself, so a test can go on changing what the lookups will find.
    JUVCalendarPtr addCalendar(const QString &id, const QString &name)
    {
        calendars.append(std::make_shared<JUVCalendar>(id, name));
        return calendars.last();
    }

    QList<JUVCalendarPtr> calendars;
    mutable int writes = 0;
    mutable int journalWrites = 0;
    mutable QHash<QString, SyncRecordPtr> journal;
    // "event>calendar" for each addition, in order.
    mutable QStringList additions;
};

// The job event list and its neighbours, recording what copies ask of them.
class RecordingInterface : public InterfaceHooks
{
public:
    QList<JobEventGroupSpecPtr> jobEventListJobEvents() const override { return topLevel; }
    // Looks in listed and not in topLevel, so a test can make an event findable by identifier
    // without showing it as a top-level row.
    JobEventGroupSpecPtr jobEventListEntry(const QString &id) const override { return listed.value(id); }
    void reloadJobEventWithId(const QString &id) const override { calls.append(QStringLiteral("reload ") + id); }
    void reloadItem(const JobEventGroupSpecPtr &event) const override { calls.append(QStringLiteral("reloadItem ") + event->uniqueIdentifier()); }
    void commitSelectedJobEventEditing() const override { calls.append(QStringLiteral("commitEditing")); }
    void commitPopupEditorEditing() const override { calls.append(QStringLiteral("commitPopup")); }
    void updateTimeline() const override { calls.append(QStringLiteral("updateTimeline")); }
    void commitSelectedProjectEditing() const override { calls.append(QStringLiteral("commitProject")); }
    void refreshJobEvents() const override { calls.append(QStringLiteral("refreshJobEvents")); }
    void runTimerNotSelectedSheet() const override { calls.append(QStringLiteral("timerSheet")); }
    // Edits from the list reach the connection too, after their undo is registered.
    void jobEventListTakeValue(const QString &id, const QString &parent, const QString &project, const QVariant &value, const QString &key) const override
    {
        // Noted before the base class runs, so that calls it makes on this object in turn come
        // later in the list.
        calls.append(QStringLiteral("listTakeValue ") + key);
        InterfaceHooks::jobEventListTakeValue(id, parent, project, value, key);
    }
    QList<std::shared_ptr<UserLogSpec>> userLogListUserLog() const override { return userLog; }
    std::shared_ptr<JobEventGroup> jobEventPresetMatchingName(const QString &name) const override { return presets.value(name); }
    std::shared_ptr<ProjectSpec> jobEventListCurrentProject() const override { return currentProject; }

    // Shows the copy in the list as a top-level row.
    void show(const JobEventGroupSpecPtr &event)
    {
        // Both containers are filled so that the row list and the lookup by identifier agree.
        // Showing one event twice gives two rows but one lookup entry.
        topLevel.append(event);
        listed.insert(event->uniqueIdentifier(), event);
    }

    QList<JobEventGroupSpecPtr> topLevel;
    QHash<QString, JobEventGroupSpecPtr> listed;
    QList<std::shared_ptr<UserLogSpec>> userLog;
    QHash<QString, std::shared_ptr<JobEventGroup>> presets;
    std::shared_ptr<ProjectSpec> currentProject;
    mutable QStringList calls;
};

// Counts the beeps, so that a test can check that a refused action was signalled.
class CountingServices : public UserInterfaceServices
{
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// Installs the recording hooks and a fresh registry for the life of a test.
struct RecordingHooks
{
    // The recorders are declared before the scoped hooks that refer to them. Members are destroyed
    // in reverse order, so each hook is gone before its recorder.
    RecordingConnection connection;
    RecordingInterface interface;
    RunningTimerRegistry registry;
    CountingServices services;
    RecordingCalendarLinks calendarLinks;

private:
    const ScopedHook<ConnectionHooks> m_connection{connection};
    const ScopedHook<InterfaceHooks> m_interface{interface};
    const ScopedHook<RunningTimerRegistry> m_registry{registry};
    const ScopedHook<UserInterfaceServices> m_services{services};
    const ScopedHook<CalendarLinkHooks> m_calendarLinks{calendarLinks};
};
