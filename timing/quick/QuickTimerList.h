#pragma once

#include "calendar/StoredList.h"
#include "timing/quick/QuickTimerEvent.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QUndoStack>

class QAction;
class QMenu;
class QWidget;

// The one list of unfiled quick timer events, kept in the file "Unfiled Events" of the
// data folder. The file is read when the list is made, so no save writes over events not
// yet read; a file that cannot be read is moved aside and never written over. The list
// saves every 60 s while one of its events runs.
class QuickTimerList
    : public QObject
    , public RunningQuickTimers
{
    Q_OBJECT

public:
    static const QString FileName; // "Unfiled Events"

    // Reads the file of the data folder.
    QuickTimerList();
    ~QuickTimerList() override;

    static QuickTimerList &shared();
    // Tests: ends the list; the next one reads the file anew.
    static void resetShared();
    static QString pathForSaving();

    const QList<QuickTimerEventPtr> &quickTimerEvents() const { return m_events; }
    qsizetype countOfQuickTimerEvents() const { return m_events.size(); }
    QuickTimerEventPtr objectInQuickTimerEventsAtIndex(qsizetype index) const { return m_events.value(index); }
    QuickTimerEventPtr eventWithIdentifier(const QString &identifier) const;

    // Undoable as "Add Quick Timer Event" and "Delete Quick Timer Event"; each posts
    // "updateStatusMenuItem". An event stops before it leaves the list, undo included.
    void insertObjectInQuickTimerEventsAtIndex(const QuickTimerEventPtr &event, qsizetype index);
    void removeObjectFromQuickTimerEventsAtIndex(qsizetype index);
    // Removes each of the events the list holds, one undoable step each.
    void removeQuickTimerEvents(const QList<QuickTimerEventPtr> &events);
    // Without undo or notice.
    void insertInQuickTimerEvents(const QuickTimerEventPtr &event);
    void setQuickTimerEvents(const QList<QuickTimerEventPtr> &events);
    QUndoStack &undoStack() { return m_undoStack; }

    bool timerRunning() const;
    QList<QuickTimerEventPtr> runningTimers() const;
    void stopAllTimers();
    bool anyQuickTimerRunning() const override { return timerRunning(); }
    void stopAllQuickTimers() override { stopAllTimers(); }

    // Writes the file atomically; false (logged) when it cannot or when an unreadable file
    // could not be moved aside.
    bool saveQuickList();
    static void save() { shared().saveQuickList(); }
    // The autosave: only while an event runs.
    void saveIfNeeded();
    // Reads the file, replacing the events; false when it could not be read (it is then
    // moved aside and the list left as it was).
    bool loadQuickList();
    QByteArray dataForSaving() const;
    // Every event takes its client, project and group again from the identifiers.
    void restoreSelections();
    // Once connected, and after a restore of the data folder: the file is read again when
    // the list was emptied, then the choices are taken again.
    void restoreQuickTimers();
    // Empties the list before a restore brings the file back; until it is read again,
    // nothing saves over it.
    void clearQuickTimers();
    // The events with these identifiers leave the list once the data service filed them.
    void removeFiledEvents(const QStringList &identifiers);
    // The time text of the last running event; empty while none runs.
    QString runningQuickTimerTime() const;

    // The menu of the timer item beside the clock, built anew: new timers, presets, the
    // events to toggle, then the items of the other running timers (the caller's, taken
    // in) and the window's command.
    QMenu *menuOfQuickEvents(const QList<QAction *> &runningTimerItems, QWidget *parent = nullptr);
    // One item a named timed preset, which makes and starts a quick timer from it.
    QList<QAction *> menuItemsOfCustomJobEvents(QObject *parent);
    // A new event, toggled on (the one-timer rule applies), then appended.
    QuickTimerEventPtr makeNewQuickEventAndTime();
    // The same from the timed preset at that place.
    QuickTimerEventPtr makeNewCustomJobEventAndTime(int tag);

Q_SIGNALS:
    // The events or their order changed.
    void eventsChanged();

private:
    friend class QuickTimerListChange;
    void insertEvent(const QuickTimerEventPtr &event, qsizetype index);
    void removeEvent(const QuickTimerEventPtr &event);

    QList<QuickTimerEventPtr> m_events;
    QUndoStack m_undoStack;
    QTimer m_autosaveTimer;
    // Set when an unreadable file could not be moved aside: it is never written.
    bool m_blocked = false;
    // Set between an emptying and the next read: a save would write the empty list.
    bool m_unread = false;
    StoredList::Written m_written;
};
