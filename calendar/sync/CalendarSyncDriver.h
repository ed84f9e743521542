#pragma once

#include "foundation/calendar/CalendarStoreWatcher.h"
#include "network/client/NetClientGateway.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Decides when calendar synchronisation runs and runs it: a pass pulls the linked
// calendars' events, pushes the journal's job event entries and pulls again, then does the
// same for to-dos. Passes come from one repeating timer, from other programs' changes of
// the calendars (while "syncAutomatically" is on), and from the program's commands. Turning
// "syncAutomatically" on starts the timer and runs a pass; turning it off stops the timer.
// While an editor or inspector of the main window is open, a pass of the timer or a command
// is skipped (the next tick tries again); another program's change closes them first. A pass
// asked for while one runs (during a delete question) runs once after it, never inside it.
// A full pass reads every linked calendar: each timer tick and command, the first pass, and
// the pass after notifications of changes were lost; other passes read only the calendars
// other programs changed since and those whose changes cannot be watched, and push the
// journal. In those, a calendar a pass read while watched is read from what the store kept
// of it, taking in only the files the watcher told other programs changed since.
// Main thread only; the shared journal, links and store.
class CalendarSyncDriver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSyncIntervalMilliseconds = 180'000;
    static inline const QString SyncAutomaticallyKey = QStringLiteral("syncAutomatically");

    using GatewaySource = std::function<NetClientGateway()>;
    explicit CalendarSyncDriver(GatewaySource gateway, QObject *parent = nullptr);

    // The main window's editors and inspectors, which a pass would change under the user.
    struct EditorWindows
    {
        std::function<bool()> open;
        std::function<void()> close;
    };
    void setEditorWindows(EditorWindows windows) { m_editors = std::move(windows); }

    // A pass over every linked calendar, deletions allowed.
    void sync();
    // The first pass after a project starts to synchronise: every calendar, nothing deleted.
    // The projects named are let go (below) when it starts, so that it is theirs.
    void performInitialSync(const QStringList &letGo = {});
    // Passes leave a held project alone, neither pulling into it nor pushing its entries:
    // the user has yet to choose what its first pass does (the shared FirstSyncHolds).
    void holdProject(const QString &projectIdentifier);
    void letGoProject(const QString &projectIdentifier);
    bool holdsProject(const QString &projectIdentifier) const;
    // A pass over every linked calendar that the user asked for, even with editors open,
    // then `then`: after the running pass and this one when one runs.
    void syncThen(std::function<void()> then);
    // A pass over what changed: the calendars other programs changed and the journal.
    void syncChanges();
    // Starts the repeating timer; there is only ever one.
    void setupSyncTimer();
    bool syncTimerRunning() const { return m_timer.isActive(); }

    bool isSyncing() const { return m_syncing; }
    int passes() const { return m_passes; }

Q_SIGNALS:
    // After every pass, for the lists to show what it changed.
    void didFinishPullingData();

private:
    enum class Pass { Changes, Full, Initial };
    void request(Pass pass);
    void run(Pass pass);
    void otherProgramChanged(const QString &calendar, const QStringList &fileNames = {});
    void defaultChanged(const QString &key);
    // True, with the log line, when editors are open and the pass is skipped.
    bool skippedForEditors() const;
    // Another program's change may have landed during the pass, unseen by the check at its
    // start: from then on the pass reads every item from its file. True when one may have.
    bool distrustKeptReadsIfChangesPending();

    GatewaySource m_gateway;
    std::unique_ptr<CalendarStoreWatcher> m_watcher;
    QTimer m_timer;
    EditorWindows m_editors;
    // "syncAutomatically" as last seen, so that only a change of it starts or stops the timer.
    bool m_automatically = false;
    bool m_syncing = false;
    // The pass asked for while one ran; the widest of them.
    std::optional<Pass> m_pending;
    // Calendars changed by other programs since their last pull, with the item files told.
    QHash<QString, QStringList> m_changed;
    // The next pass reads every calendar: the first, and those after a calendar came or
    // went or notifications were lost.
    bool m_readAll = true;
    // Notifications were lost since the last pass: even what it reads whole is not trusted
    // for the rest of it.
    bool m_changesLost = false;
    // Calendars a pass read whole since the watcher began.
    QSet<QString> m_readWhileWatched;
    int m_passes = 0;
    // What runs after the next pass to start.
    QList<std::function<void()>> m_thenAfterNext;
    // Let go when the next initial pass starts.
    QSet<QString> m_letGoAtInitial;
};
