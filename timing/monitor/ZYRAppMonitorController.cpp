/*
 * Asks for the front window once a second, books the time on a tree of applications and windows,
 * and ties that tree to its file, menu, window and drags. checkActiveApplication() is the centre:
 * it finds or makes the two nodes, closes the old interval and opens the new one. m_lastFront, the
 * active name and title and m_activeWindowMonitor describe the last poll, so code that drops the
 * active node resets them and the next poll starts afresh. m_appMonitors holds the order shown and
 * saved, the class-wide registry serves searches, and both have to change together.
 */
#include "timing/monitor/ZYRAppMonitorController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/settings/DataFolder.h"
#include "network/client/NetSleepWatcher.h"
#include "shell/registry/SubsystemEntries.h"
#include "timing/TimingLogging.h"
#include "timing/monitor/AppMonitorKeys.h"
#include "timing/monitor/AppMonitorTitles.h"
#include "timing/monitor/AppMonitorWindow.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

const QString ZYRAppMonitorController::ActiveApplicationDidChange = u"ActiveApplicationDidChange"_s;
const QString ZYRAppMonitorController::DidCheckForActiveApplication = u"ApplicationMonitorDidCheckForActiveApplication"_s;
const QString ZYRAppMonitorController::DidChangeActivationState = u"ApplicationMonitorDidChangeActivationState"_s;
const QString ZYRAppMonitorController::IsActiveKey = u"ApplicationMonitorIsActive"_s;
const QString ZYRAppMonitorController::StartOnLaunchDefault = u"startDocMonitorOnLaunch"_s;
// References, so nothing is copied from the other constants while static objects are still being
// initialised.
const QString &ZYRAppMonitorController::SummaryMimeType = SubsystemEntries::AppUseLogSummaryMimeType;
const QString &ZYRAppMonitorController::ItemsMimeType = SubsystemEntries::AppUseLogItemsMimeType;

namespace {

constexpr int PollMilliseconds = 1000;
const QString DragTokenMimeType = u"application/x-juvo-app-use-log-drag"_s;

QString monitorText(const char *source)
{
    return QCoreApplication::translate("ZYRAppMonitorController", source);
}

} // namespace

ZYRAppMonitorController::ZYRAppMonitorController(std::unique_ptr<ActiveWindowSource> source, const QString &unavailable, const QString &path)
    : m_source(std::move(source))
    , m_unavailable(unavailable)
    , m_path(path)
{
    // Comes before loadMonitorData(), which needs the classes to turn the file into nodes.
    ZYRAppMonitor::registerArchiveClasses();
    m_timer.setInterval(PollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &ZYRAppMonitorController::checkActiveApplication);
    loadMonitorData();
}

ZYRAppMonitorController::~ZYRAppMonitorController()
{
    // The window holds a reference to this controller, so it goes while the controller's members
    // still exist.
    delete m_window;
}

QString ZYRAppMonitorController::savePath()
{
    return QDir(DataFolder::savePath()).filePath(u"AppUseLog"_s);
}

QString ZYRAppMonitorController::buttonTitle() const
{
    return isMonitoring() ? monitorText("Stop Monitoring") : monitorText("Start Monitoring");
}

void ZYRAppMonitorController::startMonitoring()
{
    // Without a source there is nothing to ask, and a second start must not announce itself again.
    if (!m_source || m_timer.isActive())
        return;
    m_lastFront.reset();
    // The first interval opens now and not one period later.
    checkActiveApplication();
    m_timer.start();
    // Sent once the timer runs, as the window answers by asking for the button's title again.
    Q_EMIT monitoringChanged(true);
    NotificationCenter::defaultCenter().post(DidChangeActivationState, this, {{IsActiveKey, true}});
}

void ZYRAppMonitorController::stopMonitoring()
{
    if (!m_timer.isActive())
        return;
    // The timer stops first, then the open intervals are closed and the linked job events' timers
    // with them; only then is the memory of the last poll dropped.
    m_timer.stop();
    deactivateAll();
    m_activeWindowMonitor.reset();
    m_lastFront.reset();
    setActiveAppName({});
    Q_EMIT monitoringChanged(false);
    Q_EMIT timesChanged();
    NotificationCenter::defaultCenter().post(DidChangeActivationState, this, {{IsActiveKey, false}});
}

void ZYRAppMonitorController::toggleMonitoring()
{
    if (isMonitoring())
        stopMonitoring();
    else
        startMonitoring();
}

void ZYRAppMonitorController::followSleep(NetSleepWatcher &watcher)
{
    connect(&watcher, &NetSleepWatcher::willSleep, this, &ZYRAppMonitorController::computerWillSleep);
}

void ZYRAppMonitorController::computerWillSleep()
{
    // Closed before the computer sleeps, so the time asleep is not counted. The poll timer itself
    // goes on.
    deactivateAll();
    // The next poll finds the front window anew and opens its interval.
    m_lastFront.reset();
    m_activeAppName.clear();
    m_activeWindowTitle.clear();
    Q_EMIT timesChanged();
}

void ZYRAppMonitorController::setActiveAppName(const QString &name)
{
    // A null name means no active application, but QString compares it equal to an empty one, so
    // the two are told apart here.
    if (name == m_activeAppName && name.isNull() == m_activeAppName.isNull())
        return;
    m_activeAppName = name;
    NotificationCenter::defaultCenter().post(ActiveApplicationDidChange, this);
}

void ZYRAppMonitorController::deactivateAll()
{
    // Both levels are visited. A node that is not active returns at once, so this costs little and
    // can be repeated.
    for (const ZYRAppMonitorPtr &application : std::as_const(m_appMonitors)) {
        application->setActive(false);
        for (const ZYRAppMonitorPtr &window : application->children())
            window->setActive(false);
    }
}

void ZYRAppMonitorController::postChecked()
{
    NotificationCenter::defaultCenter().post(DidCheckForActiveApplication, this);
}

void ZYRAppMonitorController::appendAppMonitor(const ZYRAppMonitorPtr &monitor)
{
    m_appMonitors.append(monitor);
    // The list alone would not do: the next poll searches the registry, and would make the
    // application a second time.
    ZYRAppMonitor::addAppMonitor(monitor);
}

void ZYRAppMonitorController::checkActiveApplication()
{
    const std::optional<FrontWindow> front = m_source ? m_source->frontWindow() : std::nullopt;
    // Nothing changed: the active node keeps its interval, only its text moves on.
    if (front && m_lastFront && *front == *m_lastFront && m_activeWindowMonitor && m_activeWindowMonitor->active()) {
        // The active() test in the condition matters after a sleep or a deletion, when the same
        // window is still in front but its interval is closed.
        m_activeWindowMonitor->updateUseLogTimes();
        Q_EMIT timesChanged();
        postChecked();
        return;
    }
    m_lastFront = front;
    if (!front || front->appName.isEmpty()) {
        // No window of this display in front: nothing is timed.
        deactivateAll();
        m_activeWindowMonitor.reset();
        m_activeWindowTitle.clear();
        setActiveAppName({});
        Q_EMIT timesChanged();
        postChecked();
        return;
    }
    // Cut as forApplication() cuts it, so that a long name finds its node again at the next poll.
    const QString name = front->appName.left(AppMonitorKeys::MaxTitleLength);
    QString title = AppMonitorTitles::cleanedTitle(front->windowTitle, {front->title, front->appName, QFileInfo(front->executable).fileName()});
    // Windows without a usable title share one node in each application.
    if (title.isEmpty())
        title = monitorText("No Window");
    bool grew = false;
    ZYRAppMonitorPtr application = appMonitorBySearchingAllKeysContainingKey(name);
    if (!application) {
        application = ZYRAppMonitor::forApplication(name, front->title.isEmpty() ? name : front->title, front->icon);
        appendAppMonitor(application);
        grew = true;
    }
    // Searched within the application, so equal titles in two applications stay two nodes.
    ZYRAppMonitorPtr window = application->appMonitorForWindowTitle(title);
    if (!window) {
        // The old interval closes before the new one opens, so that two windows do not count the
        // same seconds.
        deactivateAll();
        window = application->createChildForWindowWithTitle(title);
        window->setActive(true);
        grew = true;
    } else if (name == m_activeAppName && title == m_activeWindowTitle) {
        // The raw title changed but not the cleaned one, as when "Report.odt - Writer" becomes
        // "*Report.odt - Writer" on the first edit. The running interval goes on instead of being
        // split in two.
        if (!window->active())
            window->setActive(true);
    } else {
        deactivateAll();
        window->setActive(true);
    }
    // Announced after the interval is open, so an observer that asks for times finds the new
    // state.
    setActiveAppName(name);
    m_activeWindowTitle = title;
    m_activeWindowMonitor = window;
    window->updateUseLogTimes();
    // Only a new node changes the shape of the tree; the other polls report new times alone.
    if (grew)
        Q_EMIT treeChanged();
    Q_EMIT timesChanged();
    postChecked();
}

ZYRAppMonitorPtr ZYRAppMonitorController::appMonitorBySearchingAllKeysContainingKey(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    if (ZYRAppMonitorPtr exact = ZYRAppMonitor::appMonitorForKey(name))
        return exact;
    // Case is ignored and the key may be longer than the name: "writer" finds "LibreOffice
    // Writer", but not the other way round. If several keys fit, the one registered first wins.
    for (const QString &key : ZYRAppMonitor::registeredKeys()) {
        if (key.contains(name, Qt::CaseInsensitive))
            return ZYRAppMonitor::appMonitorForKey(key);
    }
    return nullptr;
}

ZYRAppMonitorPtr ZYRAppMonitorController::appMonitorForFullSearchOfKey(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    if (ZYRAppMonitorPtr exact = ZYRAppMonitor::appMonitorForKey(name))
        return exact;
    // The words are tried from left to right and have to match a whole key, case included:
    // "LibreOffice Writer" tries "LibreOffice" and then "Writer".
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (ZYRAppMonitorPtr found = ZYRAppMonitor::appMonitorForKey(word))
            return found;
    }
    return nullptr;
}

ZYRAppMonitorPtr ZYRAppMonitorController::appMonitorChildForDocumentWithTitle(const QString &title, const QString &applicationName)
{
    ZYRAppMonitorPtr application = appMonitorForFullSearchOfKey(applicationName);
    bool grew = false;
    if (!application) {
        // The given name stays the key as appName, while a desktop entry of that identifier
        // supplies the readable title and the icon. Without a source or an entry, the name serves
        // as the title and there is no icon.
        QString name = applicationName;
        QImage icon;
        if (m_source) {
            if (const DesktopEntries::Entry *entry = m_source->desktopEntries().entryForId(applicationName)) {
                name = entry->name;
                icon = DesktopEntries::iconOf(*entry).pixmap(32).toImage();
            }
        }
        application = ZYRAppMonitor::forApplication(applicationName, name, icon);
        appendAppMonitor(application);
        grew = true;
    }
    // Only cut, not run through cleanedTitle(): the title meets the node of a polled window if it
    // has the form the poll gives it, "Report" and not "Report.odt".
    const QString cleaned = title.left(AppMonitorKeys::MaxTitleLength);
    ZYRAppMonitorPtr window = application->appMonitorForWindowTitle(cleaned);
    if (!window) {
        window = application->createChildForWindowWithTitle(cleaned);
        grew = true;
    }
    if (grew)
        Q_EMIT treeChanged();
    return window;
}

void ZYRAppMonitorController::trackDocument(const QString &title, const QString &applicationName, const QString &jobEventIdentifier)
{
    // Runs even if the names below are empty. Its first check may already open an interval for the
    // very document to be linked.
    startMonitoring();
    if (title.isEmpty() || applicationName.isEmpty())
        return;
    const ZYRAppMonitorPtr window = appMonitorChildForDocumentWithTitle(title, applicationName);
    window->setJobEventID(jobEventIdentifier);
    // Already in front: its timer follows from now on.
    if (window->active())
        window->activateTimerForAssociatedJobEvent(true);
}

ZYRAppMonitorPtr ZYRAppMonitorController::activeAppMonitor() const
{
    // Polling sets window nodes active, not their application, so the search by name below is what
    // usually finds it.
    for (auto it = m_appMonitors.crbegin(); it != m_appMonitors.crend(); ++it) {
        if ((*it)->active())
            return *it;
    }
    if (m_activeAppName.isNull())
        return nullptr;
    for (auto it = m_appMonitors.crbegin(); it != m_appMonitors.crend(); ++it) {
        if ((*it)->appName() == m_activeAppName)
            return *it;
    }
    return nullptr;
}

QString ZYRAppMonitorController::activeTime() const
{
    const ZYRAppMonitorPtr active = activeAppMonitor();
    return active ? active->formattedTime() : QString();
}

QMenu *ZYRAppMonitorController::menuShowingAppMonitorsUse()
{
    // Has no parent, so it belongs to the caller. Its connection ends with the menu, but the
    // controller has to be there whenever the menu opens.
    auto *menu = new QMenu;
    // Built as it opens: the item beside the clock asks for it after every poll.
    connect(menu, &QMenu::aboutToShow, menu, [this, menu] { fillMenu(*menu); });
    return menu;
}

void ZYRAppMonitorController::fillMenu(QMenu &menu)
{
    using AppMonitorTitles::menuText;
    menu.clear();
    QAction *toggle = menu.addAction(buttonTitle());
    toggle->setObjectName(u"toggleMonitoring"_s);
    toggle->setEnabled(canMonitor());
    connect(toggle, &QAction::triggered, this, &ZYRAppMonitorController::toggleMonitoring);
    menu.addSeparator();
    // Asked for running timers by the identifier each window node carries.
    const RunningTimerRegistry &running = RunningTimerRegistry::current();
    for (const ZYRAppMonitorPtr &application : std::as_const(m_appMonitors)) {
        QMenu *submenu
            = menu.addMenu(QIcon(QPixmap::fromImage(application->scaledImage())), menuText(u"%1 %2"_s.arg(application->title(), application->formattedTime())));
        QAction *show = submenu->addAction(menuText(monitorText("Show %1").arg(application->title())));
        // Captures the name and not the node, which may be cleared while the menu is open.
        connect(show, &QAction::triggered, this, [this, name = application->appName()] { openApplication(m_source.get(), name); });
        bool linked = false;
        const QIcon icon(QPixmap::fromImage(application->scaledImage()));
        for (const ZYRAppMonitorPtr &window : application->children()) {
            // Both texts go into a single arg() call, so a "%1" within a title is left as it is.
            QString title = u"%1 %2"_s.arg(window->title(), window->formattedTime());
            bool checked = false;
            if (!window->jobEventID().isEmpty()) {
                linked = true;
                // The event's name and the check mark appear only if the registry finds the event;
                // the link alone still marks the application's item below.
                if (const TimedJobEventSpecPtr jobEvent = running.jobEventForId(window->jobEventID())) {
                    title += u" - "_s + jobEvent->jobEventName();
                    checked = true;
                }
            }
            QAction *item = submenu->addAction(icon, menuText(title));
            // The check is a mark of the link, not a switch: nothing is connected to the item.
            item->setCheckable(checked);
            item->setChecked(checked);
        }
        QAction *applicationItem = submenu->menuAction();
        applicationItem->setCheckable(linked);
        applicationItem->setChecked(linked);
    }
    menu.addSeparator();
    QAction *manage = menu.addAction(monitorText("Manage..."));
    connect(manage, &QAction::triggered, this, &ZYRAppMonitorController::bringToFront);
}

void ZYRAppMonitorController::setAppMonitors(const QList<ZYRAppMonitorPtr> &monitors)
{
    // Replaces the list alone. Callers add nodes to the registry, or take them out, before they
    // come here, so listeners to the signal find both in step.
    m_appMonitors = monitors;
    Q_EMIT treeChanged();
}

void ZYRAppMonitorController::performClearAllLogs()
{
    for (const ZYRAppMonitorPtr &application : std::as_const(m_appMonitors))
        application->clearSelfAndUseLogs();
    m_activeWindowMonitor.reset();
    // The front window stays timed: the next poll opens its interval in a new node.
    m_lastFront.reset();
    m_activeAppName.clear();
    m_activeWindowTitle.clear();
    setAppMonitors({});
    // After the sheet of clearAllLogs() monitoring is already stopped, so this poll serves callers
    // that clear while it runs.
    if (isMonitoring())
        checkActiveApplication();
}

void ZYRAppMonitorController::performClearLog(const QList<ZYRAppMonitorPtr> &nodes)
{
    bool activeCleared = false;
    // Changed on a copy, so the list and the views stay as they were until all nodes are done.
    QList<ZYRAppMonitorPtr> remaining = m_appMonitors;
    for (const ZYRAppMonitorPtr &node : nodes) {
        if (!node)
            continue;
        const ZYRAppMonitorPtr parent = node->parent();
        // True also if the application of the active window is among the nodes, since its window
        // goes with it.
        activeCleared = activeCleared || node == m_activeWindowMonitor || (m_activeWindowMonitor && m_activeWindowMonitor->parent() == node);
        if (parent) {
            // A window node stays in its application, emptied.
            node->setActive(false);
            // A copy, because clearUseLogs() empties the node's list and the application's own
            // list is searched for the same intervals afterwards.
            const QList<ZYRAppUseLogPtr> logs = node->ownUseLogs();
            node->clearUseLogs();
            parent->removeUseLogs(logs);
        } else {
            node->setActive(false);
            // Each window is closed by itself, which also stops the timer of a job event linked to
            // it; clearing the lists would not.
            for (const ZYRAppMonitorPtr &window : node->children())
                window->setActive(false);
            node->clearSelfAndUseLogs();
            remaining.removeAll(node);
        }
    }
    if (activeCleared) {
        // Forgetting the last poll keeps the next one from taking the front window for unchanged.
        m_activeWindowMonitor.reset();
        m_lastFront.reset();
        m_activeAppName.clear();
        m_activeWindowTitle.clear();
    }
    setAppMonitors(remaining);
    // Opens a new interval now, so the window in front does not wait for the next tick.
    if (activeCleared && isMonitoring())
        checkActiveApplication();
}

void ZYRAppMonitorController::deleteUseLogs(const QList<ZYRAppUseLogPtr> &logs)
{
    if (logs.isEmpty())
        return;
    bool activeEmptied = false;
    for (const ZYRAppMonitorPtr &application : std::as_const(m_appMonitors)) {
        application->removeUseLogs(logs);
        for (const ZYRAppMonitorPtr &window : application->children()) {
            // An active node without any interval has just lost its open one.
            if (window->active() && window->countOfUseLogs() == 0) {
                // An active node keeps an open interval: the front window stays timed.
                window->setActive(false);
                activeEmptied = true;
            }
        }
    }
    // The flag was cleared in the loop, since setActive(true) does nothing on an active node. It
    // now opens a new interval that starts at this moment, and a linked timer stops and starts
    // again with it.
    if (activeEmptied && m_activeWindowMonitor)
        m_activeWindowMonitor->setActive(true);
    Q_EMIT treeChanged();
}

void ZYRAppMonitorController::clearAllLogs()
{
    if (m_appMonitors.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    auto *sheet = new QMessageBox(QMessageBox::Critical, monitorText("Clear All Logs"),
                                  monitorText("Are you sure you want to delete all logs of the monitored applications? This action can not be undone."),
                                  QMessageBox::NoButton, m_window);
    sheet->setObjectName(u"clearAllLogsSheet"_s);
    QPushButton *clear = sheet->addButton(monitorText("Clear All Logs"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Return does not delete anything.
    sheet->setDefaultButton(sheet->addButton(monitorText("Cancel"), QMessageBox::RejectRole));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QMessageBox::finished, this, [this, sheet, clear] {
        // Both buttons end the sheet, and so does Escape, so the clicked button decides and not
        // the result code.
        if (sheet->clickedButton() != clear)
            return;
        // Closes the intervals and stops linked timers while the nodes are still in the list.
        // Monitoring stays off afterwards.
        stopMonitoring();
        performClearAllLogs();
        NotificationCenter::defaultCenter().post(DidCheckForActiveApplication, this);
    });
    // Returns at once; the deletion happens in the handler above when the sheet ends.
    sheet->open();
}

void ZYRAppMonitorController::clearLog(const QList<ZYRAppMonitorPtr> &nodes)
{
    if (nodes.isEmpty()) {
        UserInterfaceServices::current().beep();
        return;
    }
    auto *sheet = new QMessageBox(QMessageBox::Critical, monitorText("Delete Logs"),
                                  monitorText("Are you sure you want to delete the selected logs and their items? This action can not be undone."),
                                  QMessageBox::NoButton, m_window);
    sheet->setObjectName(u"deleteLogsSheet"_s);
    QPushButton *remove = sheet->addButton(monitorText("Delete Logs"), QMessageBox::DestructiveRole);
    sheet->setDefaultButton(sheet->addButton(monitorText("Cancel"), QMessageBox::RejectRole));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The nodes are captured by value: the shared pointers keep them alive while the sheet is
    // open, even if the tree changes behind it.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, remove, nodes] {
        if (sheet->clickedButton() == remove)
            performClearLog(nodes);
    });
    sheet->open();
}

QByteArray ZYRAppMonitorController::newDrag(Drag drag)
{
    // Process number and random number together tell this drag from those of another running copy
    // and from earlier ones of this process.
    drag.token = QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // Replaces the record of the drag before, whose drop can then no longer remove anything.
    m_drag = std::move(drag);
    return m_drag->token;
}

QMimeData *ZYRAppMonitorController::mimeDataForNodes(const QList<ZYRAppMonitorPtr> &nodes)
{
    QList<ZYRAppUseLogPtr> logs;
    for (const ZYRAppMonitorPtr &node : nodes) {
        for (const ZYRAppUseLogPtr &log : node->useLogs()) {
            // An application and one of its windows may both be selected and give the same
            // intervals, which must count once.
            if (!logs.contains(log))
                logs.append(log);
        }
    }
    auto *data = new QMimeData;
    data->setData(SummaryMimeType, KeyedArchiver::archivedObjects(logs));
    // The data carries the intervals for the receiver; the nodes stay here, to be cleared if the
    // drop asks for it.
    data->setData(DragTokenMimeType, newDrag({{}, nodes, {}}));
    return data;
}

QMimeData *ZYRAppMonitorController::mimeDataForUseLogs(const QList<ZYRAppUseLogPtr> &logs)
{
    auto *data = new QMimeData;
    data->setData(ItemsMimeType, KeyedArchiver::archivedObjects(logs));
    data->setData(DragTokenMimeType, newDrag({{}, {}, logs}));
    return data;
}

QVariantMap ZYRAppMonitorController::sumTimeForUseLogs(const QList<ZYRAppUseLogPtr> &logs)
{
    qint64 total = 0;
    for (const ZYRAppUseLogPtr &log : logs)
        total += log->seconds();
    QVariantMap sum{{u"totalSeconds"_s, total}};
    if (!logs.isEmpty()) {
        // The last interval names the application for the whole sum. There is no name if its node
        // has gone.
        if (const ZYRAppMonitorPtr node = logs.constLast()->appMonitor()) {
            // A window node has no appName, so the name is taken from its parent.
            const ZYRAppMonitorPtr application = node->appName().isNull() && node->parent() ? node->parent() : node;
            if (!application->appName().isNull())
                sum.insert(u"appName"_s, application->appName());
        }
    }
    return sum;
}

std::optional<qint64> ZYRAppMonitorController::droppedSeconds(const QMimeData &data) const
{
    const bool summary = data.hasFormat(SummaryMimeType);
    // No value means data without readable intervals, which differs from a readable list that adds
    // up to 0. If both formats are there, the summary is used.
    if (!summary && !data.hasFormat(ItemsMimeType))
        return std::nullopt;
    ZYRAppMonitor::registerArchiveClasses();
    QString error;
    const std::optional<QList<ArchivablePtr>> objects
        = StoredList::fromData(data.data(summary ? SummaryMimeType : ItemsMimeType), {ZYRAppUseLog::ArchiveClassName}, &error);
    if (!objects) {
        qCWarning(lcTiming).noquote() << "a drop of intervals that cannot be read:" << error;
        return std::nullopt;
    }
    QList<ZYRAppUseLogPtr> logs;
    for (const ArchivablePtr &object : *objects) {
        if (auto log = std::dynamic_pointer_cast<ZYRAppUseLog>(object))
            logs.append(log);
    }
    return sumTimeForUseLogs(logs).value(u"totalSeconds"_s).toLongLong();
}

void ZYRAppMonitorController::removeDropped(const QMimeData &data)
{
    // Only this process's own drag removes what it dragged, and only once.
    if (!m_drag || data.data(DragTokenMimeType) != m_drag->token)
        return;
    // The record is emptied before the removal, so a second call for the same drop ends at the
    // test above.
    const Drag drag = *std::exchange(m_drag, std::nullopt);
    // Removes without a sheet. A summary empties the dragged window nodes and takes dragged
    // applications out of the tree; the other format deletes single intervals.
    if (data.hasFormat(SummaryMimeType))
        performClearLog(drag.nodes);
    else
        deleteUseLogs(drag.logs);
}

bool ZYRAppMonitorController::loadMonitorData()
{
    const std::optional<QList<ArchivablePtr>> objects = StoredList::read(m_path, ZYRAppMonitor::archiveClassNames(), &m_blocked);
    // The present list is left as it is on failure; reloadMonitorData() empties it itself.
    if (!objects)
        return false;
    QList<ZYRAppMonitorPtr> monitors;
    for (const ArchivablePtr &object : *objects) {
        if (auto monitor = std::dynamic_pointer_cast<ZYRAppMonitor>(object))
            monitors.append(monitor);
    }
    // Registered before setAppMonitors() emits its signal, so that a listener can already find the
    // nodes by name.
    for (const ZYRAppMonitorPtr &monitor : std::as_const(monitors))
        ZYRAppMonitor::addAppMonitor(monitor);
    m_written = {};
    setAppMonitors(monitors);
    return true;
}

bool ZYRAppMonitorController::saveMonitorData()
{
    if (m_blocked) {
        qCWarning(lcTiming).noquote() << u"The document monitor's log at %1 could not be moved aside; it is not written over"_s.arg(m_path);
        return false;
    }
    // The folder may not exist yet at the first save.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!StoredList::write(m_path, QList<ArchivablePtr>(m_appMonitors.cbegin(), m_appMonitors.cend()), &m_written)) {
        qCWarning(lcTiming).noquote() << u"Couldn't write the document monitor's log to %1"_s.arg(m_path);
        return false;
    }
    return true;
}

void ZYRAppMonitorController::reloadMonitorData()
{
    const bool monitoring = isMonitoring();
    // Closes the intervals and stops linked timers before their nodes are replaced. Nothing is
    // saved here, so a caller that wants to keep newer intervals has to save first.
    stopMonitoring();
    // The registry would otherwise go on answering with the old nodes, and polls would book time
    // on nodes that are no longer in the list.
    for (const ZYRAppMonitorPtr &application : std::as_const(m_appMonitors))
        ZYRAppMonitor::removeAppMonitor(*application);
    m_appMonitors.clear();
    // The new read decides afresh whether the file may be written over.
    m_blocked = false;
    if (!loadMonitorData())
        setAppMonitors({});
    if (monitoring)
        startMonitoring();
}

AppMonitorWindow &ZYRAppMonitorController::window()
{
    // Made on the first request and kept until the controller goes, so closing it does not lose
    // its state.
    if (!m_window)
        m_window = new AppMonitorWindow(*this);
    return *m_window;
}

void ZYRAppMonitorController::bringToFront()
{
    AppMonitorWindow &shown = window();
    // Shown first, since a hidden window can be neither raised nor activated.
    shown.show();
    shown.raise();
    shown.activateWindow();
}

bool ZYRAppMonitorController::openApplication(const ActiveWindowSource *source, const QString &appName)
{
    if (!source)
        return false;
    return ActiveWindowSource::launch(source->desktopEntries(), appName);
}
