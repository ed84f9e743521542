/*
 * Builds a tray menu of job event timers and draws the number of running timers on the application
 * icon. A post from the job event list clears and refills the menu, then brings the badge up to
 * date. The badge is redrawn only when the count differs from the last one; the new icon then goes
 * to the windows and the tray, and the count goes out over D-Bus.
 */
#include "shell/tray/DockController.h"

#include "controls/shared/ImageLookup.h"
#include "foundation/objects/NotificationCenter.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;

const QString DockController::UpdateDockMenuNotification = u"udpateDockMenu"_s;

namespace {

// The launcher's count of the desktop entry, for docks that show one.
void announceLauncherCount(int count)
{
    QDBusMessage update = QDBusMessage::createSignal(u"/app/juvo"_s, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    // The count goes out as a 64-bit integer; a plain int would be sent as another D-Bus type. A
    // count of 0 also hides the number.
    update << u"application://juvo.desktop"_s << QVariantMap{{u"count"_s, qint64(count)}, {u"count-visible"_s, count > 0}};
    QDBusConnection::sessionBus().send(update);
}

} // namespace

DockController::DockController(QObject *parent)
    : QObject(parent)
    , m_dockMenu(std::make_unique<QMenu>())
{
    m_applicationIcon = QIcon(ImageLookup::imageNamed(u"tovak"_s));
    m_trayIcon = new QSystemTrayIcon(m_applicationIcon, this);
    m_trayIcon->setToolTip(u"Juvo"_s);
    // setContextMenu() does not take ownership, so the menu stays with its unique_ptr.
    m_trayIcon->setContextMenu(m_dockMenu.get());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT activated();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
    // Only the job event list's own posts rebuild the menu.
    NotificationCenter::defaultCenter().addObserver(this, UpdateDockMenuNotification, nullptr, [this](const Notification &posted) {
        // Looked up at each post, so a pane registered later is still recognised. With none
        // registered the post is ignored.
        const void *list = PaneRegistry::shared().pane(PaneRegistry::Role::JobEventList);
        if (list && posted.object == list)
            refreshDockMenu();
    });
}

DockController::~DockController() = default;

void DockController::refreshDockMenu()
{
    m_dockMenu->clear();
    const RunningTimerRegistry &timers = RunningTimerRegistry::current();
    for (const JobEventGroupSpecPtr &top : InterfaceHooks::current().jobEventListJobEvents()) {
        // An event with children is replaced by them; one without stands for itself. Only one
        // level is opened, so deeper descendants get no item.
        const QList<JobEventGroupSpecPtr> taken = top->children().isEmpty() ? QList<JobEventGroupSpecPtr>{top} : top->children();
        for (const JobEventGroupSpecPtr &event : taken) {
            if (!event || event->jobEventType() != JobEventGroupSpec::TimedType)
                continue;
            // The flag is true when Start is to be offered. Stop needs both the event's own
            // running state and an entry in the timer registry.
            insertJobEvent(event, !(event->timerRunning() && timers.jobEventForId(event->uniqueIdentifier())));
        }
    }
    drawOnDockTile();
}

bool DockController::okToInsertJobEvent(const JobEventGroupSpec &jobEvent) const
{
    // Each start or stop item carries its event's identifier as data, so the menu itself records
    // what was added.
    const QList<QAction *> items = m_dockMenu->actions();
    return std::none_of(items.cbegin(), items.cend(), [&](const QAction *item) { return item->data().toString() == jobEvent.uniqueIdentifier(); });
}

void DockController::insertJobEvent(const std::shared_ptr<JobEventGroupSpec> &jobEvent, bool timerOn)
{
    if (!jobEvent || jobEvent->jobEventType() != JobEventGroupSpec::TimedType || !okToInsertJobEvent(*jobEvent))
        return;
    if (jobEvent->jobEventPaid() == JobEventGroupSpec::Paid || jobEvent->jobEventPaid() == JobEventGroupSpec::Invoiced)
        return;
    QAction *toggle = m_dockMenu->addAction(timerOn ? tr("Start Timer On:") : tr("Stop Timer On:"));
    toggle->setCheckable(true);
    toggle->setChecked(!timerOn);
    toggle->setData(jobEvent->uniqueIdentifier());
    // The weak pointer keeps the menu from holding an event alive; a click after the event is gone
    // does nothing.
    std::weak_ptr<JobEventGroupSpec> target = jobEvent;
    connect(toggle, &QAction::triggered, this, [this, target] {
        if (const JobEventGroupSpecPtr event = target.lock())
            event->startTimer(this);
    });
    const QString notes = jobEvent->jobEventNotes();
    // Name "Design", notes "Logo" and time "1:20" give "Design-Logo 1:20" after the indent, or
    // "Design 1:20" without notes. Passing all values to one arg() call leaves a "%1" inside the
    // notes as typed.
    const QString description = notes.isEmpty() ? u"  %1 %2"_s.arg(jobEvent->jobEventName(), jobEvent->jobEventTime())
                                                : u"  %1-%2 %3"_s.arg(jobEvent->jobEventName(), notes, jobEvent->jobEventTime());
    QAction *item = m_dockMenu->addAction(description);
    item->setEnabled(false);
}

QImage DockController::badgedIcon(const QImage &plain, int count)
{
    // The fixed size makes the positions below hold for a source of another size; a picture that
    // is not square is stretched.
    QImage icon = plain.convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(128, 128);
    if (count <= 0)
        return icon;
    const QImage badge = ImageLookup::imageNamed(u"timers_running_badge"_s).toImage();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint(icon.width() - badge.width(), 0), badge);
    // The desktop's own font, not one the desktop may lack.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The baseline sits 86 points above the icon's bottom edge, inside the badge.
    const int x = count > 9 ? 86 : 94;
    // With a height of 128 the baseline lies at y = 42. A count of 7 starts at x = 94, and 12
    // starts at x = 86 to make room for the second digit.
    painter.drawText(QPoint(x, icon.height() - 86), QString::number(count));
    return icon;
}

void DockController::setApplicationIcon(const QIcon &icon, int count)
{
    QApplication::setWindowIcon(icon);
    if (m_trayIcon)
        m_trayIcon->setIcon(icon);
    announceLauncherCount(count);
}

void DockController::drawOnDockTile()
{
    // Going from 2 to 3 timers redraws; a refresh that still finds 3 ends here, without drawing or
    // a D-Bus message.
    const int running = int(RunningTimerRegistry::current().numberOfTimersRunning());
    if (running == m_numberOfRunningTimers)
        return;
    m_numberOfRunningTimers = running;
    const QImage plain = ImageLookup::imageNamed(u"tovak"_s).toImage();
    setApplicationIcon(QIcon(QPixmap::fromImage(badgedIcon(plain, running))), running);
}

void DockController::appWillQuit()
{
    // Does not compare with the last count, so the plain icon and a count of 0 go out even if no
    // timer was running.
    m_numberOfRunningTimers = 0;
    setApplicationIcon(m_applicationIcon, 0);
}
