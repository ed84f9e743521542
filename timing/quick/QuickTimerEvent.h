#pragma once

#include "model/jobevents/TimedJobEvent.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class JobEventGroupSpec;
class ProjectSpec;
class QTimer;

// A timed job event not yet filed under a project: it runs its own one-second timer and
// remembers the client, project and group it will be filed under, by identifier, so that
// the choice outlives the copies it was made from and the file it is kept in.
class QuickTimerEvent : public TimedJobEvent
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString jobEventName READ jobEventName WRITE setJobEventName)
    Q_PROPERTY(QString jobEventTime READ jobEventTime WRITE setJobEventTime)
    Q_PROPERTY(bool canCommit READ canCommit)
    Q_PROPERTY(QString menuItemTitle READ menuItemTitle)

public:
    static const QString ArchiveClassName; // "QuickTimerEvent"
    static const QString ClientIdentifierKey; // "clientIdentifier"
    static const QString ProjectIdentifierKey; // "projectIdentifier"
    static const QString JobEventGroupIdentifierKey; // "jobEventGroupIdentifier"
    // Bounds on what another program of the session hands in as a widget event.
    static constexpr qsizetype MaxWidgetNameLength = 1000;
    static constexpr qsizetype MaxWidgetNotesLength = 100'000;
    static constexpr qint64 MaxWidgetCounter = 1'000'000;
    static constexpr double MaxWidgetRate = 1e9;

    // A new event named "Untitled", started now on the clock, with the clients of the
    // client list to choose from.
    QuickTimerEvent();
    ~QuickTimerEvent() override;

    // An event from a widget's dictionary ("jobEventName", "jobEventRate", "jobEventNotes",
    // "hours", "minutes", "seconds"), stopped; null, with the reason, when a value has
    // another type than these keys take or lies outside their bounds.
    static std::shared_ptr<QuickTimerEvent> initWithWidgetDictionary(const QVariantMap &dictionary, QString *error);
    // An event made from a preset's dictionary, with a new identifier.
    static std::shared_ptr<QuickTimerEvent> fromPresetDictionary(const QVariantMap &dictionary);
    static void registerArchiveClass();
    // The classes an archive of unfiled events may hold.
    static QStringList archiveClassNames();

    // Starts or stops the timer; with the "onlyAllowOneTimer" default on, every timer of
    // both kinds stops first. Posts "updateStatusMenuItem".
    void toggleTimer();
    void startTimer();
    // Rounds the time when the "autoRound" default is 1.
    void stopTimer();
    bool isRunning() const;
    // One tick: a second more, carried into the minutes and hours.
    void timerFired();

    // "h:mm:ss", or decimal hours while the "showTimeInDecimal" default is on.
    QString jobEventTime() const override;
    void setJobEventTime(const QString &time) override;
    void setJobEventName(const QString &name);

    // Whether a client and a project are chosen.
    bool canCommit() const;
    // "name", "name (project)" or "name (project - client)".
    QString menuItemTitle() const;

    const QList<std::shared_ptr<ClientSpec>> &possibleClients() const { return m_possibleClients; }
    void setPossibleClients(const QList<std::shared_ptr<ClientSpec>> &clients) { m_possibleClients = clients; }
    void updatePossibleClients();
    const QList<std::shared_ptr<ProjectSpec>> &possibleProjects() const { return m_possibleProjects; }
    void setPossibleProjects(const QList<std::shared_ptr<ProjectSpec>> &projects) { m_possibleProjects = projects; }
    void updatePossibleProjects();
    const QList<std::shared_ptr<JobEventGroupSpec>> &possibleJobEventGroups() const { return m_possibleJobEventGroups; }
    void setPossibleJobEventGroups(const QList<std::shared_ptr<JobEventGroupSpec>> &groups) { m_possibleJobEventGroups = groups; }
    void updatePossibleJobEventGroups();

    // A new client clears the project and group; a new project clears the group.
    std::shared_ptr<ClientSpec> selectedClient() const { return m_selectedClient; }
    void setSelectedClient(const std::shared_ptr<ClientSpec> &client);
    std::shared_ptr<ProjectSpec> selectedProject() const { return m_selectedProject; }
    void setSelectedProject(const std::shared_ptr<ProjectSpec> &project);
    void selectProjectWithIdentifier(const QString &identifier);
    std::shared_ptr<JobEventGroupSpec> selectedJobEventGroup() const { return m_selectedJobEventGroup; }
    void setSelectedJobEventGroup(const std::shared_ptr<JobEventGroupSpec> &group);
    void selectJobEventGroupWithIdentifier(const QString &identifier);

    // The choice by identifier; an empty choice has no entry.
    const QVariantMap &identifiers() const { return m_identifiers; }
    // Keeps only the three keys, with texts.
    void setIdentifiers(const QVariantMap &identifiers);
    // Takes again the client, project and group the identifiers name, each where found.
    void restoreSelectionsFromIdentifiers();
    // A project of this event's client changed: its projects and the stored choice again.
    void updateForChangedProject(const ProjectSpec &project);
    // A group of this event's project changed: its groups and the stored group again.
    void updateForChangedEvent(const JobEventGroupSpec &group);

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Read back stopped: no timer runs after reading.
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    void storeIdentifier(const QString &key, const QString &identifier);
    void appendLogEntry(const std::shared_ptr<UserLog> &entry);

    std::unique_ptr<QTimer> m_tick;
    QList<std::shared_ptr<ProjectSpec>> m_possibleProjects;
    QList<std::shared_ptr<ClientSpec>> m_possibleClients;
    QList<std::shared_ptr<JobEventGroupSpec>> m_possibleJobEventGroups;
    std::shared_ptr<ClientSpec> m_selectedClient;
    std::shared_ptr<ProjectSpec> m_selectedProject;
    std::shared_ptr<JobEventGroupSpec> m_selectedJobEventGroup;
    QVariantMap m_identifiers;
};

using QuickTimerEventPtr = std::shared_ptr<QuickTimerEvent>;
