/*
 * Keeps the unfiled quick timer events in one shared list, stores them in a file and offers them
 * in a menu. User changes go through the undo stack as QuickTimerListChange commands, which call
 * insertEvent() and removeEvent(); setQuickTimerEvents() and insertInQuickTimerEvents() change the
 * list without an undo step. Loading yields events with identifiers only, so restoreSelections()
 * must follow before their clients and projects are available. Two flags, m_blocked and m_unread,
 * keep a save from replacing a file whose content is not in the list.
 */
#include "timing/quick/QuickTimerList.h"

#include "foundation/SharedInstances.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "model/jobevents/CustomJobEvents.h"
#include "panes/PaneImages.h"
#include "shell/registry/SubsystemEntries.h"
#include "timing/TimingLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QUndoCommand>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString QuickTimerList::FileName = u"Unfiled Events"_s;

namespace {

// The same name the events post under, so one observer hears of both; the sender tells them apart.
const QString ListChangedNotification = u"updateStatusMenuItem"_s;

SharedInstance<QuickTimerList> &sharedListSlot()
{
    // With constinit the slot needs no initialisation at run time, and the compiler refuses it if
    // it ever would.
    static constinit SharedInstance<QuickTimerList> slot(SharedInstances::Stage::Interface);
    return slot;
}

QString listText(const char *source)
{
    return QCoreApplication::translate("QuickTimerList", source);
}

// A menu item's title shows an ampersand as itself, not as the mark of a shortcut.
QString menuTitle(const QString &title)
{
    QString escaped = title;
    // "R&D" becomes "R&&D", which the menu shows as "R&D".
    return escaped.replace(u'&', u"&&"_s);
}

} // namespace

// One event added to or taken from the list, undone by the reverse.
class QuickTimerListChange : public QUndoCommand
{
public:
    QuickTimerListChange(QuickTimerList &list, QuickTimerEventPtr event, qsizetype index, bool insert)
        : QUndoCommand(insert ? listText("Add Quick Timer Event") : listText("Delete Quick Timer Event"))
        , m_list(list)
        , m_event(std::move(event))
        , m_index(index)
        , m_insert(insert)
    {
    }
    // QUndoStack::push() calls this at once, so pushing a command also carries out the change for
    // the first time.
    void redo() override { apply(m_insert); }
    void undo() override { apply(!m_insert); }

private:
    void apply(bool insert)
    {
        if (insert)
            m_list.insertEvent(m_event, m_index);
        else
            m_list.removeEvent(m_event);
    }

    QuickTimerList &m_list;
    // Shared ownership keeps a deleted event alive, with its time and log, for as long as the
    // deletion can be undone.
    QuickTimerEventPtr m_event;
    // Used for inserting only; removal goes by the event itself, whose position may have changed
    // since.
    qsizetype m_index;
    bool m_insert;
};

QuickTimerList::QuickTimerList()
{
    // The classes must be known before loadQuickList() reads the archive.
    QuickTimerEvent::registerArchiveClass();
    loadQuickList();
    // One minute, in milliseconds.
    m_autosaveTimer.setInterval(60'000);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &QuickTimerList::saveIfNeeded);
    m_autosaveTimer.start();
}

QuickTimerList::~QuickTimerList()
{
    // The registry is detached before the events stop, because each stop calls the registry, which
    // should not turn to a list being destroyed. A list that has since taken this one's place is
    // left registered.
    if (RunningTimerRegistry::current().quickTimers() == this)
        RunningTimerRegistry::current().setQuickTimers(nullptr);
    for (const QuickTimerEventPtr &event : std::as_const(m_events))
        event->stopTimer();
}

QuickTimerList &QuickTimerList::shared()
{
    return sharedListSlot().ensure();
}

void QuickTimerList::resetShared()
{
    sharedListSlot().reset();
}

QString QuickTimerList::pathForSaving()
{
    return QDir(DataFolder::savePath()).filePath(FileName);
}

QuickTimerEventPtr QuickTimerList::eventWithIdentifier(const QString &identifier) const
{
    for (const QuickTimerEventPtr &event : m_events) {
        if (event->uniqueIdentifier() == identifier)
            return event;
    }
    return nullptr;
}

void QuickTimerList::insertObjectInQuickTimerEventsAtIndex(const QuickTimerEventPtr &event, qsizetype index)
{
    // A null or already listed event leaves no undo step behind.
    if (event && !m_events.contains(event))
        m_undoStack.push(new QuickTimerListChange(*this, event, index, true));
}

void QuickTimerList::removeObjectFromQuickTimerEventsAtIndex(qsizetype index)
{
    // An index of -1, which indexOf() gives for an unlisted event, is ignored here;
    // removeQuickTimerEvents() relies on that.
    if (index >= 0 && index < m_events.size())
        m_undoStack.push(new QuickTimerListChange(*this, m_events.at(index), index, false));
}

void QuickTimerList::removeQuickTimerEvents(const QList<QuickTimerEventPtr> &events)
{
    // The position is looked up anew for each event, as every removal shifts those behind it. Each
    // removal is its own undo step.
    for (const QuickTimerEventPtr &event : events)
        removeObjectFromQuickTimerEventsAtIndex(m_events.indexOf(event));
}

void QuickTimerList::insertEvent(const QuickTimerEventPtr &event, qsizetype index)
{
    // An index outside the list means the end: with three events, both -1 and 7 insert at 3.
    m_events.insert(index < 0 || index > m_events.size() ? m_events.size() : index, event);
    Q_EMIT eventsChanged();
    NotificationCenter::defaultCenter().post(ListChangedNotification, this);
}

void QuickTimerList::removeEvent(const QuickTimerEventPtr &event)
{
    // An event out of the list would tick on where nobody sees or saves it.
    event->stopTimer();
    // Stopped above, an event that undo brings back returns idle and has to be started again.
    m_events.removeOne(event);
    Q_EMIT eventsChanged();
    NotificationCenter::defaultCenter().post(ListChangedNotification, this);
}

void QuickTimerList::insertInQuickTimerEvents(const QuickTimerEventPtr &event)
{
    // Appends without an undo step and without the status menu notice.
    if (!event || m_events.contains(event))
        return;
    m_events.append(event);
    Q_EMIT eventsChanged();
}

void QuickTimerList::setQuickTimerEvents(const QList<QuickTimerEventPtr> &events)
{
    // Events that are also in the new list keep running.
    for (const QuickTimerEventPtr &event : std::as_const(m_events)) {
        if (!events.contains(event))
            event->stopTimer();
    }
    m_events = events;
    // The old commands hold positions and events of the replaced list, so undoing them would mix
    // the two.
    m_undoStack.clear();
    Q_EMIT eventsChanged();
}

bool QuickTimerList::timerRunning() const
{
    return std::any_of(m_events.cbegin(), m_events.cend(), [](const QuickTimerEventPtr &event) { return event->isRunning(); });
}

QList<QuickTimerEventPtr> QuickTimerList::runningTimers() const
{
    QList<QuickTimerEventPtr> running;
    for (const QuickTimerEventPtr &event : m_events) {
        if (event->isRunning())
            running.append(event);
    }
    return running;
}

void QuickTimerList::stopAllTimers()
{
    // Walks a separate list of the running events; all of them stay in m_events.
    for (const QuickTimerEventPtr &event : runningTimers())
        event->stopTimer();
}

QByteArray QuickTimerList::dataForSaving() const
{
    return StoredList::toData(QList<ArchivablePtr>(m_events.cbegin(), m_events.cend()));
}

bool QuickTimerList::saveQuickList()
{
    const QString path = pathForSaving();
    // After clearQuickTimers() the list is empty while the file is not; saving then would wipe the
    // stored events.
    if (m_unread)
        return false;
    // When reading has set m_blocked, the write is not even tried, but the warning is still
    // logged.
    if (m_blocked || !StoredList::write(path, QList<ArchivablePtr>(m_events.cbegin(), m_events.cend()), &m_written)) {
        qCWarning(lcTiming).noquote() << u"Couldn't write Quick Events to disk at path %1"_s.arg(path);
        return false;
    }
    return true;
}

void QuickTimerList::saveIfNeeded()
{
    // The periodic save serves running timers, whose time changes each second; other changes need
    // their own call of saveQuickList().
    if (timerRunning())
        saveQuickList();
}

bool QuickTimerList::loadQuickList()
{
    const std::optional<QList<ArchivablePtr>> objects = StoredList::read(pathForSaving(), QuickTimerEvent::archiveClassNames(), &m_blocked);
    // A failed read leaves the present events, and m_unread, as they were.
    if (!objects)
        return false;
    QList<QuickTimerEventPtr> events;
    for (const ArchivablePtr &object : *objects) {
        // The archive may also hold UserLog objects; anything that is no quick timer event is
        // skipped.
        if (auto event = std::dynamic_pointer_cast<QuickTimerEvent>(object))
            events.append(event);
    }
    setQuickTimerEvents(events);
    m_written = {};
    // The list now matches the file, so saving is allowed again.
    m_unread = false;
    return true;
}

void QuickTimerList::restoreQuickTimers()
{
    // The constructor has loaded once already; this reads again after clearQuickTimers() or when
    // nothing was found.
    if (m_events.isEmpty())
        loadQuickList();
    restoreSelections();
}

void QuickTimerList::clearQuickTimers()
{
    setQuickTimerEvents({});
    // Set after the list is emptied. It holds back saves until loadQuickList() succeeds.
    m_unread = true;
}

void QuickTimerList::removeFiledEvents(const QStringList &identifiers)
{
    QList<QuickTimerEventPtr> filed;
    for (const QString &identifier : identifiers) {
        // Identifiers not in the list are passed over. The events found are removed as undoable
        // steps.
        if (QuickTimerEventPtr event = eventWithIdentifier(identifier))
            filed.append(event);
    }
    removeQuickTimerEvents(filed);
}

void QuickTimerList::restoreSelections()
{
    for (const QuickTimerEventPtr &event : std::as_const(m_events))
        event->restoreSelectionsFromIdentifiers();
}

QString QuickTimerList::runningQuickTimerTime() const
{
    const QList<QuickTimerEventPtr> running = runningTimers();
    // With several timers running, the last in list order counts, not the one started last.
    return running.isEmpty() ? QString() : running.last()->jobEventTime();
}

QuickTimerEventPtr QuickTimerList::makeNewQuickEventAndTime()
{
    auto event = std::make_shared<QuickTimerEvent>();
    // Started before it is inserted, so that observers of the list find it already running.
    event->toggleTimer();
    insertObjectInQuickTimerEventsAtIndex(event, -1);
    return event;
}

QuickTimerEventPtr QuickTimerList::makeNewCustomJobEventAndTime(int tag)
{
    const QList<JobEventPtr> presets = CustomJobEvents::timedTypeEvents();
    // The tag is a position in the presets as they are read now; one past the end gives null.
    if (tag < 0 || tag >= presets.size())
        return nullptr;
    QuickTimerEventPtr event = QuickTimerEvent::fromPresetDictionary(presets.at(tag)->dictionary());
    event->toggleTimer();
    insertObjectInQuickTimerEventsAtIndex(event, -1);
    return event;
}

QList<QAction *> QuickTimerList::menuItemsOfCustomJobEvents(QObject *parent)
{
    QList<QAction *> items;
    const QList<JobEventPtr> presets = CustomJobEvents::timedTypeEvents();
    for (int tag = 0; tag < presets.size(); ++tag) {
        auto *item = new QAction(menuTitle(presets.at(tag)->jobEventName()), parent);
        connect(item, &QAction::triggered, this, [this, tag] { makeNewCustomJobEventAndTime(tag); });
        items.append(item);
    }
    return items;
}

QMenu *QuickTimerList::menuOfQuickEvents(const QList<QAction *> &runningTimerItems, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(listText("Make New and Start Timer On:"))->setEnabled(false);
    connect(menu->addAction(listText("Untitled")), &QAction::triggered, this, [this] { makeNewQuickEventAndTime(); });
    QMenu *custom = menu->addMenu(listText("Custom Event"));
    // The submenu is parent of its items, so they are deleted with it.
    custom->addActions(menuItemsOfCustomJobEvents(custom));
    menu->addSeparator();
    menu->addAction(listText("Toggle Timer On:"))->setEnabled(false);
    for (const QuickTimerEventPtr &event : std::as_const(m_events)) {
        QAction *item = menu->addAction(menuTitle(event->menuItemTitle()));
        if (event->isRunning())
            item->setIcon(PaneImages::timerImage());
        // The weak pointer keeps an open menu from holding an event alive; once the event is gone,
        // a click does nothing.
        connect(item, &QAction::triggered, this, [weak = std::weak_ptr<QuickTimerEvent>(event)] {
            if (const QuickTimerEventPtr shown = weak.lock())
                shown->toggleTimer();
        });
    }
    menu->addSeparator();
    for (QAction *item : runningTimerItems) {
        // The menu takes over the items passed in and deletes them with itself, so the caller must
        // not delete them afterwards.
        item->setParent(menu);
        menu->addAction(item);
    }
    menu->addSeparator();
    QAction *window = menu->addAction(listText("Show Quick Timer Events"));
    // Decided when the menu is built; a menu kept for later does not follow a change.
    window->setEnabled(SubsystemEntries::shared().available(SubsystemEntries::Entry::OpenQuickTimerWindow));
    connect(window, &QAction::triggered, this, [] { SubsystemEntries::shared().run(SubsystemEntries::Entry::OpenQuickTimerWindow); });
    return menu;
}
