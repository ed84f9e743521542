#include "app/client/JuvoProgram.h"

#include "calendar/CalendarJournalHooks.h"
#include "calendar/import/CalendarFileImport.h"
#include "calendar/links/JUVCalendarList.h"
#include "calendar/sync/CalendarSyncDriver.h"
#include "calendar/widgets/CalendarCommands.h"
#include "calendar/widgets/FirstSyncQuestions.h"
#include "controls/shared/ChildWindows.h"
#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "documents/web/HTMLTemplateThumbnail.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/InvoiceBuilder.h"
#include "documents/widgets/JUVPDFWatermarkController.h"
#include "documents/widgets/QuickInvoice.h"
#include "documents/widgets/StatementBuilder.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "documents/widgets/classic/ClassicInvoiceWindow.h"
#include "documents/widgets/templates/TemplateLibraryWindow.h"
#include "foundation/QuitSignals.h"
#include "foundation/SharedInstances.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/former/FormerProductImport.h"
#include "network/client/NetClientController.h"
#include "network/client/NetSleepWatcher.h"
#include "panes/billing/BillingWindowController.h"
#include "panes/clients/ClientListCommands.h"
#include "panes/clients/ClientListController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListController.h"
#include "panes/todos/ToDoController.h"
#include "panes/workday/TimelineController.h"
#include "reports/builder/ReportsBuilderController.h"
#include "scripting/ScriptingService.h"
#include "shell/main/AppController.h"
#include "shell/main/MainMenus.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/UserLogListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "shell/setup/DefaultTemplateLoader.h"
#include "shell/setup/DocumentOpener.h"
#include "shell/setup/JUVFirstRunController.h"
#include "shell/setup/SingleInstance.h"
#include "shell/setup/VersionUpdateController.h"
#include "timing/desktop/ActiveWindowSource.h"
#include "timing/desktop/IdleSource.h"
#include "timing/desktop/QuickTimerServer.h"
#include "timing/idle/ZYRIdleTime.h"
#include "timing/monitor/ZYRAppMonitorController.h"
#include "timing/quick/QuickTimerController.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/jobevents/RunningTimerRegistry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The client program's address book may be the desktop's.
class DesktopContacts : public AddressBookHooks
{
public:
    bool mayUseDesktopBook() const override { return true; }
};

const char Usage[] = "Usage: juvo [--network] [FILE...]\n"
                     "  --network  run as the network client of a Juvo server\n"
                     "  FILE       a project file, a project search item or a template folder to open;\n"
                     "             handed to the running Juvo of the edition when there is one\n";

// The quick timers, which the registry of running timers counts, and the menu of the timer
// item beside the clock.
void registerQuickTimers(SubsystemEntries &entries, ZYRIdleTime &idleTime, QuickTimerController &window)
{
    using Entry = SubsystemEntries::Entry;
    entries.registerMenu(SubsystemEntries::Menu::QuickTimers,
                         [&idleTime] { return QuickTimerList::shared().menuOfQuickEvents(idleTime.menuItemsOfRunningTimers(nullptr)); });
    entries.registerEntry(Entry::SaveQuickTimers, &QuickTimerList::save);
    entries.registerEntry(Entry::RestoreQuickTimers, [] { QuickTimerList::shared().restoreQuickTimers(); });
    entries.registerEntry(Entry::ClearQuickTimers, [] { QuickTimerList::shared().clearQuickTimers(); });
    entries.registerEntry(Entry::RestoreQuickTimerSelections, [] { QuickTimerList::shared().restoreSelections(); });
    entries.registerText(SubsystemEntries::Text::RunningQuickTimerTime, [] { return QuickTimerList::shared().runningQuickTimerTime(); });
    entries.registerQuickTimerEventsFiled([](const QStringList &identifiers) { QuickTimerList::shared().removeFiledEvents(identifiers); });
    entries.registerEntry(Entry::OpenQuickTimerWindow, [&window] { window.toggleWindow(); });
    entries.registerQuickTimerWindowShown([&window] { return window.windowShown(); });
    entries.registerEntry(Entry::LoadWidgetEvents, [&window] { window.loadWidgetEvents(); });
}

// Start and toggle only where the display lets the monitor follow the front window; its
// window then says why not.
void registerAppMonitor(SubsystemEntries &entries, ZYRAppMonitorController &monitor)
{
    using Entry = SubsystemEntries::Entry;
    if (monitor.canMonitor()) {
        entries.registerEntry(Entry::StartAppMonitor, [&monitor] { monitor.startMonitoring(); });
        entries.registerEntry(Entry::ToggleAppMonitor, [&monitor] { monitor.toggleMonitoring(); });
        entries.registerDocumentTracking(
            [&monitor](const QString &title, const QString &application, const QString &jobEvent) { monitor.trackDocument(title, application, jobEvent); });
    }
    entries.registerEntry(Entry::StopAppMonitor, [&monitor] { monitor.stopMonitoring(); });
    entries.registerEntry(Entry::ShowAppMonitor, [&monitor] { monitor.bringToFront(); });
    entries.registerEntry(Entry::ReloadAppMonitor, [&monitor] { monitor.reloadMonitorData(); });
    entries.registerAppMonitorWatching([&monitor] { return monitor.isMonitoring(); });
    entries.registerAppUseLogDrop(
        {[&monitor](const QMimeData &data) { return monitor.droppedSeconds(data); }, [&monitor](const QMimeData &data) { monitor.removeDropped(data); }});
    entries.registerMenu(SubsystemEntries::Menu::AppMonitor, [&monitor] { return monitor.menuShowingAppMonitorsUse(); });
    entries.registerText(SubsystemEntries::Text::ActiveAppMonitorTime, [&monitor] { return monitor.activeTime(); });
    entries.registerPicture(SubsystemEntries::Picture::ActiveAppMonitor, [&monitor] {
        const ZYRAppMonitorPtr active = monitor.activeAppMonitor();
        return active ? QPixmap::fromImage(active->image()) : QPixmap();
    });
}

// The program's windows and controllers, from start to quit; the exit code.
int runWindows(SingleInstance &instance, const JuvoProgram::Options &options)
{
    // The client sheets browse the desktop's contacts where the desktop keeps them.
    DesktopContacts desktopContacts;
    const ScopedHook<AddressBookHooks> addressBookHooks(desktopContacts);
    // Calendar synchronisation keeps the calendar links and the journal of pending
    // calendar changes; the shell loads them once connected and saves them at quit.
    CalendarJournalHooks calendarJournal;
    const ScopedHook<CalendarLinkHooks> calendarHooks(calendarJournal);
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::LoadCalendarData, &CalendarJournalHooks::load);
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::SaveCalendarData, &CalendarJournalHooks::save);
    // The passes that carry job events and to-dos to and from the linked calendars.
    CalendarSyncDriver calendarSync([] { return NetClientController::sharedInstance().gateway(); });
    calendarSync.setEditorWindows({[] { return ChildWindows::ofMainWindow().hasChildWindows(); }, [] { ChildWindows::ofMainWindow().closeChildWindows(); }});
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::SyncCalendars, [&calendarSync] { calendarSync.sync(); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::SyncPendingCalendarChanges, [&calendarSync] { calendarSync.syncChanges(); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::StartSyncTimer, [&calendarSync] { calendarSync.setupSyncTimer(); });
    SubsystemEntries::shared().registerCalendarImport({&CalendarFileImport::jobEventsFromCalendar, &CalendarFileImport::toDosFromCalendar});
    SubsystemEntries::shared().registerCalendarLinks([] { return JUVCalendarList::sharedCalendarList().refreshFromStore(); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RefreshEventsFromCalendar,
                                             [&calendarSync] { CalendarCommands::pullEvents(calendarSync); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::ResetFromCalendar, [&calendarSync] { CalendarCommands::refreshSync(calendarSync); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RefreshCalendars, [&calendarSync] { CalendarCommands::pullCalendars(calendarSync); });
    // The registry of running timers with idle watching, in place before the shell asks it;
    // the quick timers' list reads its file now, before anything could save over it.
    QWidget *mainWindow = nullptr;
    // The question of a project's first sync, centred on the main window.
    const FirstSyncQuestions firstSyncQuestions(
        calendarSync, [] { return NetClientController::sharedInstance().gateway(); }, [&mainWindow] { return mainWindow; });
    ZYRIdleTime idleTime(QuickTimerList::shared(), IdleSource::forSession(), !options.network(), [&mainWindow] { return mainWindow; });
    const ScopedHook<RunningTimerRegistry> timersHook(idleTime);
    // Quick-timer programs of the session ask for the presets once the connection stands.
    QuickTimerServer quickTimerServer;
    NotificationCenter::defaultCenter().addObserver(&quickTimerServer, NetClientController::ConnectionEstablished, nullptr,
                                                    [&quickTimerServer](const Notification &) { quickTimerServer.setupServer(); });
    // The quick timer window, made now for the widget program's events, its window on demand;
    // it outlives the shell, which asks whether it is shown until the end.
    QuickTimerController quickTimerWindow(QuickTimerList::shared(), QDBusConnection::sessionBus());
    // The application monitor reads its log now, before anything could save over it.
    QString monitorUnavailable;
    ZYRAppMonitorController appMonitor(X11ActiveWindowSource::open(&monitorUnavailable), monitorUnavailable);
    NetSleepWatcher monitorSleep;
    appMonitor.followSleep(monitorSleep);
    AppController controller(AppController::Options{options.network()});
    mainWindow = controller.window();
    // The template list the service pushes, which menus and documents read; in place
    // before the connection, which sends it once it stands and empties it when it drops.
    TemplatesWindowController &templates = TemplatesWindowController::sharedTemplatesController();
    const ScopedHook<TemplateLibraryReceiver> templatesHook(templates);
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::RefreshTemplates, [&templates] { templates.refreshTemplates(); });
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::ClearTemplates, [&templates] { templates.setTemplates(std::nullopt); });
    // Invoices and estimates of the selected projects, from the commands and the template menu.
    QuickInvoice::registerEntries(SubsystemEntries::shared());
    // The classic invoice of the selected project and the text report of the selected clients.
    ClassicInvoiceWindow::registerEntries(SubsystemEntries::shared());
    // Registered before the connection, so the first client list reaches it.
    ClientListController clients;
    // The invoice builder follows the client list's selection from the start.
    InvoiceBuilder invoiceBuilder(controller.window());
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::OpenCustomInvoiceMaker,
                                             [&invoiceBuilder, &clients] { invoiceBuilder.openInvoiceControllerForClient(clients.currentClients()); });
    ProjectListController projects;
    // The report builder over copies of the selected clients; it checks "createReports"
    // itself, for the toolbar item and the menu reach it without the client list's check.
    ReportsBuilderController reportsBuilder(controller.window());
    SubsystemEntries::shared().registerEntry(SubsystemEntries::Entry::OpenReportsBuilder,
                                             [&reportsBuilder, &clients] { reportsBuilder.openReportBuilderForClients(clients.selectedNonGroupClients()); });
    CustomJobEventsController presets;
    JobEventListController jobEvents;
    TimelineController workday(jobEvents);
    BillingWindowController billing;
    ToDoController toDos;
    QObject::connect(&calendarSync, &CalendarSyncDriver::didFinishPullingData, &jobEvents, &JobEventListController::refreshJobEvents);
    QObject::connect(&calendarSync, &CalendarSyncDriver::didFinishPullingData, &toDos, &ToDoController::reloadToDos);
    controller.window()->menuBar()->addMenu(clients.clientsMenu());
    controller.window()->menuBar()->addMenu(projects.projectsMenu());
    controller.window()->menuBar()->addMenu(jobEvents.jobEventsMenu());
    controller.window()->menuBar()->addMenu(billing.billingMenu());
    controller.menus()->setHandler(MenuValidation::Command::MakePayment, [&billing](QAction *) { billing.makePayment(); });
    controller.menus()->setHandler(MenuValidation::Command::DeleteBillingItem, [&billing](QAction *) { billing.deleteSelectedActivity(); });
    controller.menus()->setHandler(MenuValidation::Command::MakeStatement, [&billing](QAction *) { billing.makeStatement(); });
    controller.menus()->setHandler(MenuValidation::Command::MakeReminder, [&billing](QAction *) { billing.addInvoiceReminderForSelectedInvoice(); });
    QObject::connect(&jobEvents, &JobEventListController::selectedTimedJobEventChanged, controller.userLogListController(),
                     &UserLogListController::setCurrentTimedJobEvent);
    controller.menus()->setToolbarHandler(u"eventToolbarItemItemIdentifier"_s, [&presets] { presets.openCustomJobEvents(); });
    // The presets of older versions go into the presets controller's store.
    SubsystemEntries &entries = SubsystemEntries::shared();
    entries.registerEntry(SubsystemEntries::Entry::ImportPresets, [] { FormerProductImport::updateCustomJobEvents(Defaults::standard()); });
    entries.registerEntry(SubsystemEntries::Entry::CheckForUpdate, [] { VersionUpdateController::sharedUpdateController().checkForUpdate(); });
    entries.registerEntry(SubsystemEntries::Entry::ShowSetupAssistant, [] {
        JUVFirstRunController &assistant = JUVFirstRunController::sharedFirstRunController();
        assistant.prepareForStart();
        assistant.show();
        assistant.raise();
        assistant.activateWindow();
    });
    registerQuickTimers(entries, idleTime, quickTimerWindow);
    registerAppMonitor(entries, appMonitor);
    // Scripts on the session bus reach the lists made above; without a bus the program
    // runs on unscripted.
    ScriptingService scripting(QDBusConnection::sessionBus());
    scripting.start(options.network());
    controller.window()->show();
    // Documents answer what the stored model asks of document production.
    ArchivedInvoiceAutomation documents;
    DocumentProductionHooks::setCurrent(&documents);
    SubsystemEntries::DocumentServices services;
    services.generatePDF = &ArchivedInvoiceAutomation::triggerPDFGeneration;
    services.mail = [](const ArchivedInvoice &document, SubsystemEntries::DocumentServices::MailForm form, QString *error) {
        return form == SubsystemEntries::DocumentServices::MailForm::Text ? ArchivedInvoiceAutomation::emailAsText(document, error)
                                                                          : ArchivedInvoiceAutomation::emailAsPDFAttachment(document, error);
    };
    services.watermark = [](const QByteArray &pdf, const QVariantMap &info, std::function<bool(const QByteArray &, const QVariantMap &)> done) {
        JUVPDFWatermarkController::openReminder(pdf, info, std::move(done));
    };
    services.statement = [](const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate, QWidget *window) {
        StatementBuilder::openForWindow(client, activities, startDate, window);
    };
    entries.registerDocumentServices(services);
    entries.registerEntry(SubsystemEntries::Entry::CreateStatement, [&clients, &billing] {
        clients.commands().showOverdueInvoices();
        billing.makeStatement();
    });
    // Reminders for the client's overdue invoices, once the billing pane lists them.
    entries.registerEntry(SubsystemEntries::Entry::CreateReminder, [&clients, &billing] {
        clients.commands().showOverdueInvoices();
        QTimer::singleShot(500, &billing, [&billing] { billing.addInvoiceReminderForOverdueInvoices(); });
    });
    HTMLTemplateThumbnail thumbnails;
    TemplateThumbnail::setCurrent(&thumbnails);
    // A new user's first run adds the default set, keeping templates the service lists already.
    entries.registerEntry(SubsystemEntries::Entry::LoadDefaultTemplates, [] { DefaultTemplateLoader::loadAllTemplates(false); });
    entries.registerEntry(SubsystemEntries::Entry::ShowTemplates, &TemplateLibraryWindow::showLibrary);
    controller.start();
    QObject::connect(&instance, &SingleInstance::reopenRequested, &controller, &AppController::applicationShouldHandleReopen);
    const auto openFiles = [](const QStringList &files) {
        for (const QString &file : files) {
            if (!DocumentOpener::openFile(file))
                qWarning().noquote() << "juvo: could not open" << file;
        }
    };
    QObject::connect(&instance, &SingleInstance::filesOpened, &controller, openFiles);
    DocumentOpener::acceptTemplateDrops(controller.window());
    // Once the connection the documents need is made.
    QTimer::singleShot(0, &controller, [openFiles, files = options.files] { openFiles(files); });
    const int code = QApplication::exec();
    appMonitor.stopMonitoring();
    appMonitor.saveMonitorData();
    billing.saveFilterOptions();
    JUVFirstRunController::resetSharedInstance();
    TemplateThumbnail::setCurrent(nullptr);
    DocumentProductionHooks::setCurrent(nullptr);
    return code;
}

} // namespace

JuvoProgram::Options JuvoProgram::parseArguments(const QStringList &arguments)
{
    Options options;
    for (const QString &argument : arguments.mid(1)) {
        if (argument == u"--network"_s)
            options.bundleFramework = NetworkEditionCode;
        else if (argument == u"--help"_s || argument == u"-h"_s)
            options.help = true;
        else if (!argument.startsWith(u'-'))
            options.files.append(argument);
        else if (options.error.isEmpty())
            options.error = u"unknown option: %1"_s.arg(argument);
    }
    return options;
}

void JuvoProgram::choosePlatform()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s)
        qputenv("QT_QPA_PLATFORM", "xcb");
}

bool JuvoProgram::quitOnSignals()
{
    return QuitSignals::install([] {
        if (AppController *controller = AppController::sharedInstance())
            controller->quit();
        else
            QCoreApplication::quit();
    });
}

int JuvoProgram::run(int argc, char **argv)
{
    choosePlatform();
    // Qt WebEngine, which lays out documents, takes these only before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"ZYR Software"_s);
    QApplication::setApplicationName(u"Juvo"_s);
    QApplication::setApplicationDisplayName(u"Juvo"_s);
    const Options options = parseArguments(QApplication::arguments());
    if (options.help || !options.error.isEmpty()) {
        if (!options.error.isEmpty())
            std::fprintf(stderr, "juvo: %s\n", qPrintable(options.error));
        std::fputs(Usage, options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }
    // One program an edition: a later start hands its files to the running one.
    SingleInstance instance(options.network() ? u"network"_s : u"single"_s);
    switch (instance.start(options.files)) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "juvo: %s\n", qPrintable(instance.errorString()));
        return 1;
    case SingleInstance::Role::First:
        break;
    }
    QApplication::setQuitOnLastWindowClosed(true);
    quitOnSignals();
    const int code = runWindows(instance, options);
    // While the application stands: the shared instances' windows, timers and sockets need it.
    SharedInstances::endAll();
    return code;
}
