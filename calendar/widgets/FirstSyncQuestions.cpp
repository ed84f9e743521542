/*
 * Turns a project's change notification into a modal question and carries the answer out.
 * projectDidChangeSyncRelatedValue() records the project in m_asking, has the driver hold it and
 * calls ask(), which returns only once the question is closed and its outcome dealt with; settle()
 * then arranges for the project to be forgotten and emits finished(). Since the question runs its
 * own event loop, further notifications can arrive meanwhile, and the m_asking entry is what turns
 * them away. m_answered marks the short time after the answer in which late notifications are
 * still dropped.
 */
#include "calendar/widgets/FirstSyncQuestions.h"

#include "calendar/Logging.h"
#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/sync/FirstSyncChoice.h"
#include "calendar/sync/FirstSyncHolds.h"
#include "calendar/widgets/InitialSyncOptionsController.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/projects/ProjectSpec.h"

#include <QDateTime>
#include <QTimer>

FirstSyncQuestions::FirstSyncQuestions(CalendarSyncDriver &driver, GatewaySource gateway, WindowSource mainWindow, QObject *parent)
    : QObject(parent)
    , m_driver(driver)
    , m_gateway(std::move(gateway))
    , m_mainWindow(std::move(mainWindow))
{
    FirstSyncHolds::shared().setAsking(true);
    NotificationCenter::defaultCenter().addObserver(this, ProjectSpec::SyncRelatedValueDidChangeNotification, nullptr,
                                                    [this](const Notification &notification) { projectDidChangeSyncRelatedValue(notification); });
}

FirstSyncQuestions::~FirstSyncQuestions()
{
    FirstSyncHolds::shared().setAsking(false);
}

InitialSyncOptionsController *FirstSyncQuestions::openQuestion() const
{
    return m_open;
}

void FirstSyncQuestions::projectDidChangeSyncRelatedValue(const Notification &notification)
{
    const auto *project = static_cast<const ProjectSpec *>(notification.object);
    if (!project)
        return;
    const QString identifier = project->uniqueIdentifier();
    if (asking(identifier)) {
        qCInfo(lcCalendar) << "the first sync of project" << identifier << "is asked already";
        // Answered already: nothing lets go of the hold the dropped change made.
        if (m_answered.contains(identifier))
            m_driver.letGoProject(identifier);
        return;
    }
    // Recorded before ask(), which blocks: a notification that comes in while the dialog runs must
    // already find the entry.
    m_asking.insert(identifier, QDateTime::currentMSecsSinceEpoch());
    m_driver.holdProject(identifier);
    settle(identifier, ask(identifier));
}

bool FirstSyncQuestions::ask(const QString &identifier)
{
    if (InterfaceHooks::current().permissionRuleIsSet(EditProjectsRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        m_driver.letGoProject(identifier);
        return false;
    }
    const NetClientGateway gateway = m_gateway();
    // The project as the service has it now: it may have gone, or stopped syncing, since.
    const std::shared_ptr<ProjectSpec> project = gateway.projectForProjectWithId(identifier);
    if (!project || !project->syncWithiCal() || project->calendarIdentifier().isEmpty()) {
        qCInfo(lcCalendar) << "project" << identifier << "is gone or no longer syncs: its first sync asks nothing";
        m_driver.letGoProject(identifier);
        // A project that still syncs but has no calendar counts as sync on; a missing one counts
        // as off.
        return project && project->syncWithiCal();
    }
    QWidget *window = m_mainWindow ? m_mainWindow() : nullptr;
    InitialSyncOptionsController question(project->projectName(), window);
    m_open = &question;
    question.adjustSize();
    if (window)
        question.move(window->frameGeometry().center() - question.rect().center());
    // exec() does not return until the dialog closes, so the signal is queued first and goes out
    // from the dialog's own event loop.
    QTimer::singleShot(0, this, [this, identifier] { Q_EMIT questionShown(identifier); });
    const bool accepted = question.exec() == QDialog::Accepted;
    // Cleared at once, so that openQuestion() answers null while the answer is still being carried
    // out.
    m_open = nullptr;
    FirstSyncChoice::Outcome outcome;
    if (accepted)
        outcome = FirstSyncChoice::carryOut(gateway, m_driver, *project, question.syncOption());
    if (accepted && outcome.done())
        return true;
    // Sync left on without a choice would pull into the project: while it cannot be
    // switched off, passes keep leaving the project alone.
    const bool off = FirstSyncChoice::switchSyncOff(gateway, *project);
    if (off)
        m_driver.letGoProject(identifier);
    else
        qCWarning(lcCalendar) << "could not switch the calendar sync of project" << identifier << "off; passes leave it alone";
    // Cancel was the user's own choice, so only a failed step goes on to the alert.
    if (!accepted)
        return false;
    const QString text = off ? tr("Calendar sync for \"%1\" stopped while %2, and is off again. Switch it on to try once more.")
                             : tr("Calendar sync for \"%1\" stopped while %2, and could not be switched off: calendar sync leaves the project alone "
                                  "until Juvo starts again.");
    // Both values go in with one arg() call, so a project name that contains "%2" is not itself
    // filled in.
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Calendar Sync Is Off"),
                                              text.arg(project->projectName(), outcome.failedStep));
    return false;
}

void FirstSyncQuestions::settle(const QString &identifier, bool syncOn)
{
    // A second change made within the delay posts its notification up to that long after
    // the first: it is dropped, too.
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - m_asking.value(identifier);
    const auto done = [this, identifier] {
        m_asking.remove(identifier);
        m_answered.remove(identifier);
    };
    // With the delay of 500 ms, an answer after 200 ms keeps the entry for another 300 ms, while
    // one after 2000 ms drops it at once.
    if (since >= kNotificationDelayMilliseconds) {
        done();
    } else {
        m_answered.insert(identifier);
        // With this object as its context, the timer is dropped if the object goes first.
        QTimer::singleShot(int(kNotificationDelayMilliseconds - since), this, done);
    }
    Q_EMIT finished(identifier, syncOn);
}
