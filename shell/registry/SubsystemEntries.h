#pragma once

#include <QAction>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ArchivedInvoice;
class ClientSpec;
class JUVCalendar;
class JobEventGroupSpec;
class ProjectSpec;
class ProjectToDo;
class ProjectToDoSpec;
class QMenu;
class QMimeData;
class QWidget;
class TimedJobEvent;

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
        // Brings the template library's window to the front.
        ShowTemplates,
        ImportPresets,
        CheckForUpdate,
        // Calendar sync
        LoadCalendarData,
        SaveCalendarData,
        SyncCalendars,
        SyncPendingCalendarChanges,
        StartSyncTimer,
        // The calendar commands, each after its question: events taken again from the
        // calendars, the same after the journal is emptied, the links made again.
        RefreshEventsFromCalendar,
        ResetFromCalendar,
        RefreshCalendars,
        // Documents and reports of the clients the client list has selected
        CreateInvoice,
        CreateEstimate,
        CreateStatement,
        CreateReminder,
        OpenCustomInvoiceMaker,
        OpenReportsBuilder,
        // Time tracking
        // Shows the quick timer window, or hides it while it shows.
        OpenQuickTimerWindow,
        RestoreQuickTimers,
        // Each quick timer event takes again the client, project and group its stored
        // identifiers name, among the client list's copies of now.
        RestoreQuickTimerSelections,
        // Empties the quick-timer list in memory, before a restore brings the restored one.
        ClearQuickTimers,
        LoadWidgetEvents,
        SaveQuickTimers,
        StartAppMonitor,
        StopAppMonitor,
        // Stops the application monitor while it watches, starts it otherwise.
        ToggleAppMonitor,
        // Brings the application monitor's window to the front.
        ShowAppMonitor,
        // The application monitor reads its log again, after a restore brought another.
        ReloadAppMonitor,
        // The classic invoice window of the one selected project.
        OpenClassicInvoice,
        // The classic text report of the selected clients.
        OpenClassicTextReport,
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

    // What document production does for archived documents; an empty member is
    // unavailable, and the commands that need it are disabled.
    struct DocumentServices
    {
        // Makes the document's PDF (its stored one, else a rendering of its rich text or web
        // archive) and keeps it as the document's cached PDF, then runs `done`, with the
        // reason when none could be made. A web archive renders without blocking and
        // finishes later from the event loop; anything else before this returns.
        std::function<void(const std::shared_ptr<ArchivedInvoice> &document, std::function<void(const QString &error)> done)> generatePDF;
        // Opens the window that stamps a reminder over the PDF; `done` gets the stamped PDF
        // and `info` back once the user finishes (nothing when the user cancels) and answers
        // whether the reminder was stored, so that the window stays open when it was not.
        std::function<void(const QByteArray &pdf, const QVariantMap &info, std::function<bool(const QByteArray &stamped, const QVariantMap &info)> done)>
            watermark;
        // Opens the statement sheet on the window for the client, offering its activities'
        // statement information (sorted by date), the date window starting at `startDate`.
        std::function<void(const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate, QWidget *window)>
            statement;
        // Hands the document to the desktop's mail program for its client, as a PDF
        // attachment or as its text; false with *error when it was not handed over.
        enum class MailForm { PDFAttachment, Text };
        std::function<bool(const ArchivedInvoice &document, MailForm form, QString *error)> mail;
    };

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
    // Time tracking: whether the quick timer window shows.
    void registerQuickTimerWindowShown(std::function<bool()> shown) { m_quickTimerWindowShown = std::move(shown); }
    // Time tracking: whether the application monitor watches. Null forgets it.
    void registerAppMonitorWatching(std::function<bool()> watching) { m_appMonitorWatching = std::move(watching); }
    // Calendar sync's one-time import of a calendar of the store (by identifier) into a
    // project: the events, respectively to-dos, the project does not hold yet (`existing`
    // are its own), new and not yet inserted; nothing, with the reason, when the calendar
    // cannot be read. An empty member is unavailable.
    struct CalendarImport
    {
        std::function<std::optional<QList<std::shared_ptr<TimedJobEvent>>>(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                           const QList<std::shared_ptr<JobEventGroupSpec>> &existing, QString *error)>
            jobEvents;
        std::function<std::optional<QList<std::shared_ptr<ProjectToDo>>>(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                         const QList<std::shared_ptr<ProjectToDoSpec>> &existing, QString *error)>
            toDos;
    };
    void registerCalendarImport(CalendarImport import);
    // Calendar sync's links to the calendars of the store, made again from the store's
    // calendars first; they are what a project's sync sheet offers. Null forgets it.
    using CalendarLinks = std::function<QList<std::shared_ptr<JUVCalendar>>()>;
    void registerCalendarLinks(CalendarLinks links);
    void registerDocumentServices(DocumentServices services);
    const DocumentServices &documentServices() const { return m_documentServices; }
    // The application monitor: starts watching when it does not, and has the timer of the
    // job event follow the document of that window title under the application (a desktop
    // entry's name) while the document is in use. Null forgets it.
    using DocumentTracking = std::function<void(const QString &title, const QString &applicationName, const QString &jobEventIdentifier)>;
    void registerDocumentTracking(DocumentTracking track);
    // The application monitor's intervals dragged onto a timed job event: its nodes from
    // the outline, or intervals from the table.
    static const QString AppUseLogSummaryMimeType;
    static const QString AppUseLogItemsMimeType;
    struct AppUseLogDrop
    {
        // The dragged intervals' seconds; nothing when the data hold none that can be read.
        std::function<std::optional<qint64>(const QMimeData &data)> seconds;
        // Removes what was dragged, when this process dragged it.
        std::function<void(const QMimeData &data)> take;
    };
    void registerAppUseLogDrop(AppUseLogDrop drop) { m_appUseLogDrop = std::move(drop); }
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
    bool quickTimersAvailable() const { return bool(m_quickTimerEventsFiled); }
    bool quickTimerWindowShown() const { return m_quickTimerWindowShown && m_quickTimerWindowShown(); }
    bool appMonitorAvailable() const { return bool(m_appMonitorWatching); }
    // False when nobody registered it.
    bool appMonitorWatching() const { return m_appMonitorWatching && m_appMonitorWatching(); }
    // Nothing, with the reason, when nobody registered it or the import failed.
    std::optional<QList<std::shared_ptr<TimedJobEvent>>> importCalendarJobEvents(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                                 const QList<std::shared_ptr<JobEventGroupSpec>> &existing,
                                                                                 QString *error) const;
    std::optional<QList<std::shared_ptr<ProjectToDo>>> importCalendarToDos(const QString &calendarIdentifier, const ProjectSpec &project,
                                                                           const QList<std::shared_ptr<ProjectToDoSpec>> &existing, QString *error) const;
    bool calendarLinksAvailable() const { return bool(m_calendarLinks); }
    // Empty when nobody registered it.
    QList<std::shared_ptr<JUVCalendar>> calendarLinks() const;
    bool documentTrackingAvailable() const { return bool(m_documentTracking); }
    // Nothing when nobody registered it.
    std::optional<qint64> appUseLogSeconds(const QMimeData &data) const;
    void takeDroppedAppUseLogs(const QMimeData &data) const;
    // False when nobody registered it.
    bool trackDocument(const QString &title, const QString &applicationName, const QString &jobEventIdentifier) const;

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
    std::function<bool()> m_quickTimerWindowShown;
    std::function<bool()> m_appMonitorWatching;
    CalendarImport m_calendarImport;
    CalendarLinks m_calendarLinks;
    DocumentServices m_documentServices;
    DocumentTracking m_documentTracking;
    AppUseLogDrop m_appUseLogDrop;
    QList<QPair<QPointer<QAction>, Entry>> m_bound;
};
