#pragma once

#include "network/client/NetClientGateway.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

class CalendarSyncDriver;
class InitialSyncOptionsController;
struct Notification;

// Asks what a project's first sync does once its calendar sync is switched on or its
// calendar changes while it syncs ("projectDidChangeSyncRelatedValue"), and carries the
// answer out. One question a change: a notification for a project whose question is open,
// or came less than the notification's delay ago, is dropped, so that a calendar and the
// switch changed together ask once. From the change until the answer is carried out the
// driver holds the project, so that no pass pulls the calendar into it before the user
// chose. Cancel, and any step that fails, switch the project's sync off again; while that
// is refused, the project stays held. Main thread only.
class FirstSyncQuestions : public QObject
{
    Q_OBJECT

public:
    // The delay after which the project posts its notification.
    static constexpr int kNotificationDelayMilliseconds = 500;
    static inline const QString EditProjectsRule = QStringLiteral("editProjects");

    using GatewaySource = std::function<NetClientGateway()>;
    using WindowSource = std::function<QWidget *()>;
    FirstSyncQuestions(CalendarSyncDriver &driver, GatewaySource gateway, WindowSource mainWindow, QObject *parent = nullptr);
    ~FirstSyncQuestions() override;

    // Whether a question of the project is open or its answer is being carried out.
    bool asking(const QString &projectIdentifier) const { return m_asking.contains(projectIdentifier); }
    // The question open now, if any.
    InitialSyncOptionsController *openQuestion() const;

Q_SIGNALS:
    void questionShown(const QString &projectIdentifier);
    // After a question was answered and its answer carried out, or it was not asked:
    // whether the project's calendar sync stays on.
    void finished(const QString &projectIdentifier, bool syncOn);

private:
    void projectDidChangeSyncRelatedValue(const Notification &notification);
    // False when the project's sync was left off.
    bool ask(const QString &projectIdentifier);
    void settle(const QString &projectIdentifier, bool syncOn);

    CalendarSyncDriver &m_driver;
    GatewaySource m_gateway;
    WindowSource m_mainWindow;
    // The projects asked about, with when their question began.
    QHash<QString, qint64> m_asking;
    // Of those, the ones whose question was answered.
    QSet<QString> m_answered;
    QPointer<InitialSyncOptionsController> m_open;
};
