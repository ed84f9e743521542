#pragma once

#include <QAction>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMenu;

// The entry points of the subsystems that come after the shell (time tracking, documents,
// reports, calendar sync). Each registers what it offers; an entry nobody registered is
// unavailable, running it does nothing and the commands bound to it are disabled.
class SubsystemEntries : public QObject
{
    Q_OBJECT

public:
    enum class Entry {
        // Documents
        RefreshTemplates,
        ClearTemplates,
        ShowSetupAssistant,
        // The template library's default templates, for a new user
        LoadDefaultTemplates,
        ImportPresets,
        CheckForUpdate,
        // Calendar sync
        LoadCalendarData,
        SaveCalendarData,
        SyncCalendars,
        SyncPendingCalendarChanges,
        StartSyncTimer,
        // Documents and reports of the clients the client list has selected
        CreateInvoice,
        CreateEstimate,
        CreateStatement,
        CreateReminder,
        OpenCustomInvoiceMaker,
        OpenReportsBuilder,
        // Time tracking
        RestoreQuickTimers,
        LoadWidgetEvents,
        SaveQuickTimers,
        StartAppMonitor,
    };
    Q_ENUM(Entry)

    enum class Menu { QuickTimers, AppMonitor, InvoiceTemplates, CalendarActions };
    Q_ENUM(Menu)

    // Texts the shell shows of a subsystem's state.
    enum class Text {
        // The time of the last running quick timer; empty while none runs.
        RunningQuickTimerTime,
        // How long the document monitor's active application has been used; empty while
        // it watches none.
        ActiveAppMonitorTime,
    };
    Q_ENUM(Text)

    // Pictures the shell shows of a subsystem's state.
    enum class Picture {
        // The document monitor's active application's own image; null when it has none.
        ActiveAppMonitor,
    };
    Q_ENUM(Picture)

    static SubsystemEntries &shared();
    // Tests: forgets every entry.
    static void resetShared();

    void registerEntry(Entry entry, std::function<void()> run);
    void registerMenu(Menu menu, std::function<QMenu *()> make);
    void registerText(Text text, std::function<QString()> make);
    void registerPicture(Picture picture, std::function<QPixmap()> make);
    // Time tracking: takes the quick timer events with these identifiers out of the quick
    // timer list, once the data service filed them in a project.
    void registerQuickTimerEventsFiled(std::function<void(const QStringList &identifiers)> remove);
    void unregister(Entry entry);
    void unregister(Menu menu);

    bool available(Entry entry) const { return m_entries.contains(entry); }
    bool available(Menu menu) const { return m_menus.contains(menu); }
    // Runs the entry; false when it is unavailable.
    bool run(Entry entry) const;
    // A new menu the caller owns; null when it is unavailable.
    QMenu *makeMenu(Menu menu) const;
    // Empty when nobody registered it.
    QString text(Text text) const;
    // Null when nobody registered it.
    QPixmap picture(Picture picture) const;
    // False when nobody registered it.
    bool quickTimerEventsFiled(const QStringList &identifiers) const;

    // Keeps the action enabled exactly while the entry is available, and makes it run it.
    void bind(QAction *action, Entry entry);

Q_SIGNALS:
    void entriesChanged();

private:
    void validate();

    QHash<Entry, std::function<void()>> m_entries;
    QHash<Menu, std::function<QMenu *()>> m_menus;
    QHash<Text, std::function<QString()>> m_texts;
    QHash<Picture, std::function<QPixmap()>> m_pictures;
    std::function<void(const QStringList &)> m_quickTimerEventsFiled;
    QList<QPair<QPointer<QAction>, Entry>> m_bound;
};
