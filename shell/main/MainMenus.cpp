/*
 * Builds the shell's menus and the main window's toolbar and keeps their items in step with the
 * program's state. A menu item with a command carries it as a dynamic property; its trigger goes
 * to run(), which asks the rules again and then calls the handler registered for that command. The
 * rules read a state from the source callback, to which state() adds the commands that have no
 * handler yet. Menus are validated as they open, and everything at once after a command, a toolbar
 * click or a new menu handler. The window must already have its File and Edit menus and its
 * toolbar when this object is made.
 */
#include "shell/main/MainMenus.h"

#include "controls/buttons/ZYRValidatedViewToolbarItem.h"
#include "shell/main/MainWindow.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;
using MenuValidation::Command;

namespace {

// Holds the item's Command as an int. An item without this property, such as Undo, Quit or a
// separator, is skipped by validateItem() and keeps the state its owner gave it.
const char *const CommandProperty = "menuCommand";
// Links a toolbar action to its row in toolbarEntries() and to its handler in m_toolbarHandlers,
// both found by the same identifier.
const char *const ToolbarProperty = "toolbarIdentifier";
// The View menu's items before the lists' column menus.
constexpr int ColumnMenuPlace = 6;

// The toolbar's items: identifier, label, tool tip, the rule that validates it, and its
// image: the desktop theme's icon of that name, else the style's own picture.
struct ToolbarEntry
{
    // The key shared by defaultToolbarItems(), toolbarAction() and the toolbar handlers. It must
    // be unique, since toolbarEntry() returns the first match.
    QString identifier;
    // Untranslated source text. buildToolbar() passes it through tr(), so the context given to
    // QT_TRANSLATE_NOOP must stay the class name for the translation to be found.
    const char *label;
    const char *toolTip;
    MenuValidation::ToolbarItem rule;
    QString themeIcon;
    QStyle::StandardPixmap stylePicture;
};

// The table is constant, built on the first call and kept until the program ends, so the pointers
// toolbarEntry() hands out stay valid.
const QList<ToolbarEntry> &toolbarEntries()
{
    using Item = MenuValidation::ToolbarItem;
    static const QList<ToolbarEntry> entries = {
        {u"eventToolbarItemItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Rates & Taxes"),
         QT_TRANSLATE_NOOP("MainMenus", "Customize job event rates & taxes."), Item::Other, u"document-properties"_s, QStyle::SP_FileDialogDetailedView},
        {u"quickTimersToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Quick Events"), QT_TRANSLATE_NOOP("MainMenus", "Show quick timer window."),
         Item::Other, u"alarm-symbolic"_s, QStyle::SP_MediaPlay},
        {u"appMonitorToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Doc. Monitor"),
         QT_TRANSLATE_NOOP("MainMenus", "Have Juvo monitor the time you spend on different documents."), Item::Other, u"utilities-system-monitor"_s,
         QStyle::SP_ComputerIcon},
        {u"reportToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Report"), QT_TRANSLATE_NOOP("MainMenus", "Show report builder window"), Item::Report,
         u"x-office-document"_s, QStyle::SP_FileDialogContentsView},
        {u"templatesToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Templates"),
         QT_TRANSLATE_NOOP("MainMenus", "Show invoice, report and statement templates."), Item::Other, u"x-office-document-template"_s, QStyle::SP_FileIcon},
        {u"syncToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Sync Calendar"), QT_TRANSLATE_NOOP("MainMenus", "Sync with Calendar."), Item::Other,
         u"view-refresh"_s, QStyle::SP_BrowserReload},
        {u"backupToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Backup"), QT_TRANSLATE_NOOP("MainMenus", "Backup all data."), Item::Backup,
         u"document-save"_s, QStyle::SP_DialogSaveButton},
        {u"restoreToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Restore"), QT_TRANSLATE_NOOP("MainMenus", "Restore all data."), Item::Restore,
         u"document-revert"_s, QStyle::SP_DialogOpenButton},
        {u"connectToServerToolbarItem"_s, QT_TRANSLATE_NOOP("MainMenus", "Connect"), QT_TRANSLATE_NOOP("MainMenus", "Establish connection to Juvo Server."),
         Item::ConnectToServer, u"network-server"_s, QStyle::SP_DriveNetIcon},
        {u"FenroToolbarItemIdentifier"_s, QT_TRANSLATE_NOOP("MainMenus", "Fenro"), QT_TRANSLATE_NOOP("MainMenus", "Interact with Fenro."), Item::Other,
         u"accessories-calculator"_s, QStyle::SP_ArrowRight},
    };
    return entries;
}

// Returns null for an identifier without a row, such as the search field's. buildToolbar() relies
// on every button identifier in defaultToolbarItems() having one.
const ToolbarEntry *toolbarEntry(const QString &identifier)
{
    for (const ToolbarEntry &entry : toolbarEntries()) {
        if (entry.identifier == identifier)
            return &entry;
    }
    return nullptr;
}

} // namespace

// The search field must stay first, because buildToolbar() skips the first entry and keeps the
// field already there. The single-user list has 12 entries: 8 common ones, Backup, Restore, the
// flexible space and Fenro. The network list has 11, with Connect in place of the two.
QStringList MainMenus::defaultToolbarItems(bool singleUser)
{
    // The estimate item of the list makes no item; the search field is the window's own.
    QStringList items = {u"searchFieldToolbarItemIdentifier"_s, QString(),
                         u"eventToolbarItemItemIdentifier"_s,   u"quickTimersToolbarItemIdentifier"_s,
                         u"appMonitorToolbarItemIdentifier"_s,  u"reportToolbarItemIdentifier"_s,
                         u"templatesToolbarItemIdentifier"_s,   u"syncToolbarItemIdentifier"_s};
    if (singleUser)
        items << u"backupToolbarItemIdentifier"_s << u"restoreToolbarItemIdentifier"_s;
    else
        items << u"connectToServerToolbarItem"_s;
    items << u"-"_s << u"FenroToolbarItemIdentifier"_s;
    return items;
}

// Only tags the items and sets their shortcuts. It makes no connection to run(), so the tag serves
// validation and action(). A second call on the same menu numbers it again from the start.
void MainMenus::prepareTemplateMenu(QMenu *templates)
{
    const QList<QAction *> items = templates->actions();
    int position = 0;
    for (QAction *item : items) {
        // Separators and submenus take no number: with two templates, a separator and a third
        // template, the third gets Ctrl+3.
        if (item->isSeparator() || item->menu())
            continue;
        item->setProperty(CommandProperty, int(Command::CreateInvoiceOrEstimate));
        // Key_1 to Key_9 are consecutive, so position 0 gives Ctrl+1 and position 8 gives Ctrl+9.
        // From position 9 on, the empty sequence also clears a shortcut left from an earlier
        // order.
        item->setShortcut(position < 9 ? QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + position)) : QKeySequence());
        ++position;
    }
}

// Extends the window's File and Edit menus, adds the other menus, then hangs an empty template
// menu and fills the toolbar. No handler is registered yet, so the validation that ends
// buildToolbar() sees every command as unavailable.
MainMenus::MainMenus(MainWindow &window, bool singleUser, QObject *parent)
    : QObject(parent)
    , m_mainWindow(window)
{
    QMenuBar *bar = window.menuBar();
    QMenu *file = window.fileMenu();
    QAction *quit = window.quitAction();
    // Each insertion goes directly before Quit, so the items appear in the order written here and
    // Quit stays last.
    file->insertAction(quit, addCommand(nullptr, tr("Print..."), Command::PrintDocument, QKeySequence::Print));
    file->insertSeparator(quit);
    file->insertAction(quit, addCommand(nullptr, tr("Backup..."), Command::Backup));
    file->insertAction(quit, addCommand(nullptr, tr("Restore..."), Command::Restore));
    file->insertAction(quit, addCommand(nullptr, tr("Import Projects From Tovak..."), Command::ImportOldProjects));
    file->insertSeparator(quit);
    QMenu *edit = window.editMenu();
    edit->addSeparator();
    addCommand(edit, tr("Cut"), Command::Cut, QKeySequence::Cut);
    addCommand(edit, tr("Copy"), Command::Copy, QKeySequence::Copy);
    addCommand(edit, tr("Paste"), Command::Paste, QKeySequence::Paste);
    // action() and validateAll() walk m_menus, so a menu left out would have its commands neither
    // found nor refreshed. Its order decides which item action() returns when several carry the
    // same command.
    m_menus << file << edit;

    m_view = bar->addMenu(tr("&View"));
    addCommand(m_view, tr("Show Info Pane"), Command::ShowInfoPane, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    m_view->addSeparator();
    addCommand(m_view, tr("To-Dos"), Command::ShowToDosPane);
    addCommand(m_view, tr("File Cabinet"), Command::ShowFileCabinetPane);
    addCommand(m_view, tr("Workday"), Command::ShowWorkdayPane);
    addCommand(m_view, tr("Event Log"), Command::ShowEventLogPane);
    m_menus << m_view;

    m_toDos = bar->addMenu(tr("&To Dos"));
    addCommand(m_toDos, tr("New To Do"), Command::AddToDo);
    addCommand(m_toDos, tr("Delete To Do"), Command::RemoveToDo);
    m_toDos->addSeparator();
    addCommand(m_toDos, tr("Make Calendar To Do"), Command::MakeCalendarToDo);
    addCommand(m_toDos, tr("Import Calendar To Dos"), Command::ImportCalendarToDos);
    m_toDos->addSeparator();
    // Tagged with the filter state each lists.
    for (const auto &[state, title] : {std::pair{0, tr("Show Completed")}, std::pair{1, tr("Show Not Completed")}, std::pair{2, tr("Show All")}}) {
        QAction *item = addCommand(m_toDos, title, Command::FilterToDos);
        // validateItem() hands this number to the rules along with the command, which tells the
        // three items sharing FilterToDos apart.
        item->setData(state);
        item->setCheckable(true);
    }
    m_menus << m_toDos;

    m_invoice = bar->addMenu(tr("&Invoice"));
    addCommand(m_invoice, tr("Create Invoice"), Command::CreateInvoice);
    // Has no command tag, so validation passes over it; setInvoiceTemplateMenu() decides whether
    // it is enabled.
    m_templatesItem = m_invoice->addAction(tr("Create Using Template"));
    addCommand(m_invoice, tr("Create Estimate"), Command::CreateEstimate);
    m_invoice->addSeparator();
    addCommand(m_invoice, tr("Invoice History"), Command::OpenInvoiceHistory);
    addCommand(m_invoice, tr("Make Payment..."), Command::MakePayment);
    addCommand(m_invoice, tr("Make Statement..."), Command::MakeStatement);
    addCommand(m_invoice, tr("Make Reminder..."), Command::MakeReminder);
    addCommand(m_invoice, tr("Delete Payment or Document..."), Command::DeleteBillingItem);
    addCommand(m_invoice, tr("Custom Invoice Maker..."), Command::OpenCustomInvoiceMaker);
    addCommand(m_invoice, tr("Report Builder..."), Command::OpenReportsBuilder);
    addCommand(m_invoice, tr("Text Report..."), Command::OpenClassicTextReport);
    m_menus << m_invoice;

    m_windowMenu = bar->addMenu(tr("&Window"));
    addCommand(m_windowMenu, tr("Show Quick Timer Events"), Command::OpenQuickTimerWindow);
    addCommand(m_windowMenu, tr("Alarm"), Command::OpenAlarm);
    addCommand(m_windowMenu, tr("Sync Calendars Automatically"), Command::SyncAutomatically)->setCheckable(true);
    addCommand(m_windowMenu, tr("Refresh Events from Calendar…"), Command::RefreshEventsFromCalendar);
    addCommand(m_windowMenu, tr("Reset from Calendar…"), Command::ResetFromCalendar);
    addCommand(m_windowMenu, tr("Refresh Calendars…"), Command::RefreshCalendars);
    m_menus << m_windowMenu;

    // Runs before the template menu joins m_menus, because setInvoiceTemplateMenu() connects its
    // own menu; in the other order that menu would be connected twice.
    for (const QPointer<QMenu> &menu : std::as_const(m_menus))
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    // Empty until the template library registers its menu.
    setInvoiceTemplateMenu(nullptr);
    buildToolbar(singleUser);
}

MainMenus::~MainMenus() = default;

// Makes an item tagged with its command and wired to run(). With a null menu the caller places the
// item itself.
QAction *MainMenus::addCommand(QMenu *menu, const QString &title, Command command, const QKeySequence &shortcut)
{
    // QMenu::insertAction() does not take ownership, so an item made without a menu belongs to
    // this object instead.
    auto *item = new QAction(title, menu ? static_cast<QObject *>(menu) : this);
    item->setProperty(CommandProperty, int(command));
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [this, item] { run(item); });
    if (menu)
        menu->addAction(item);
    return item;
}

// Registering a handler makes its command available: state() stops adding it to the unavailable
// ones, and the validation that follows can enable the item. A second handler for the same command
// replaces the first.
void MainMenus::setHandler(Command command, std::function<void(QAction *)> run)
{
    m_handlers.insert(command, std::move(run));
    validateAll();
}

// The identifier may have no button in this edition, such as Backup in the network client; the
// handler is then stored and nothing is validated.
void MainMenus::setToolbarHandler(const QString &identifier, std::function<void()> run)
{
    m_toolbarHandlers.insert(identifier, std::move(run));
    if (QAction *item = toolbarAction(identifier))
        validateToolbarItem(item);
}

// Compares the tag an item carries now. As validateItem() may replace the tag, an item can be
// found under another command after a validation.
QAction *MainMenus::action(Command command) const
{
    for (const QPointer<QMenu> &menu : m_menus) {
        if (!menu)
            continue;
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items) {
            const QVariant tagged = item->property(CommandProperty);
            if (tagged.isValid() && Command(tagged.toInt()) == command)
                return item;
        }
    }
    return nullptr;
}

// Also finds the search field, whose action buildToolbar() tags with its own identifier.
QAction *MainMenus::toolbarAction(const QString &identifier) const
{
    const QList<QAction *> items = m_toolbar->actions();
    for (QAction *item : items) {
        if (item->property(ToolbarProperty).toString() == identifier)
            return item;
    }
    return nullptr;
}

void MainMenus::run(QAction *item)
{
    // An item opened long ago may be out of date: the rules decide again.
    validateItem(item, state());
    if (!item->isEnabled())
        return;
    // The validation above may have retagged the item, so the handler is chosen by the tag read
    // now, not by the command the item was made with.
    const auto handler = m_handlers.constFind(Command(item->property(CommandProperty).toInt()));
    if (handler != m_handlers.cend())
        (*handler)(item);
    // The handler may have changed what the rules read, so all items are judged anew.
    validateAll();
}

// Starts from the source's answer, or from a default state when no source is set, and adds to its
// unavailable commands without removing any. Command::Other is left out; validateItem() takes it
// to mean no change of command.
MenuValidation::State MainMenus::state() const
{
    MenuValidation::State current = m_state ? m_state() : MenuValidation::State();
    // A command without its work is a subsystem or pane not there yet.
    for (int value = int(Command::Other) + 1; value < int(Command::Count); ++value) {
        if (!m_handlers.contains(Command(value)))
            current.unavailable.insert(Command(value));
    }
    return current;
}

// Applies one answer of the rules to the item. An empty title, an absent check state or
// Command::Other in the answer leaves that part of the item as it was.
void MainMenus::validateItem(QAction *item, const MenuValidation::State &current)
{
    const QVariant tagged = item->property(CommandProperty);
    if (!tagged.isValid())
        return;
    const MenuValidation::Answer answer = MenuValidation::validateMenuItem(Command(tagged.toInt()), item->text(), item->data().toInt(), current);
    item->setEnabled(answer.enabled);
    if (!answer.title.isEmpty())
        item->setText(answer.title);
    // setChecked() emits toggled() but not triggered(), so showing the state does not run the
    // command.
    if (answer.checked) {
        item->setCheckable(true);
        item->setChecked(*answer.checked);
    }
    // An item can change its command together with its title; run() and action() read the new tag
    // from then on.
    if (answer.command != Command::Other)
        item->setProperty(CommandProperty, int(answer.command));
}

void MainMenus::validateMenu(QMenu *menu)
{
    if (!menu)
        return;
    // One snapshot serves the whole menu, so its items are judged against the same facts.
    const MenuValidation::State current = state();
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items)
        validateItem(item, current);
}

void MainMenus::validateAll()
{
    const MenuValidation::State current = state();
    for (const QPointer<QMenu> &menu : std::as_const(m_menus)) {
        if (!menu)
            continue;
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items)
            validateItem(item, current);
    }
    if (!m_toolbar)
        return;
    const QList<QAction *> items = m_toolbar->actions();
    for (QAction *item : items) {
        // The cast passes over the search field, the separators and the spacer, which have no
        // rule.
        if (auto *validated = qobject_cast<ZYRValidatedViewToolbarItem *>(item))
            validated->validate();
    }
}

// Takes over the menu given: it becomes a child of the Invoice menu and is deleted when the next
// one replaces it. The old menu leaves m_menus first, so validation no longer visits it.
void MainMenus::setInvoiceTemplateMenu(QMenu *templates)
{
    if (m_invoiceTemplates) {
        m_menus.removeAll(m_invoiceTemplates);
        // Deletion waits for the event loop, so a call made from one of the old menu's own signals
        // does not destroy it while it is still in use.
        m_invoiceTemplates->deleteLater();
    }
    m_invoiceTemplates = templates ? templates : new QMenu;
    // Without the flags, setParent() would drop the popup window type and turn the menu into a
    // plain child widget inside the Invoice menu.
    m_invoiceTemplates->setParent(m_invoice, m_invoiceTemplates->windowFlags());
    m_invoiceTemplates->setTitle(m_templatesItem->text());
    prepareTemplateMenu(m_invoiceTemplates);
    m_templatesItem->setMenu(m_invoiceTemplates);
    m_templatesItem->setEnabled(!m_invoiceTemplates->isEmpty());
    m_menus << m_invoiceTemplates;
    QMenu *menu = m_invoiceTemplates;
    // The constructor's loop covered only the menus of that moment, so each new template menu
    // needs its own connection.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    validateMenu(menu);
}

void MainMenus::insertCheckoutSyncMenuItems()
{
    if (m_checkoutItemsInserted)
        return;
    m_checkoutItemsInserted = true;
    QMenu *file = m_mainWindow.fileMenu();
    // Inserting before this item gives Checkout, Synchronize, a separator, then the former first
    // item. For an empty menu it is null, and Qt appends instead.
    QAction *first = file->actions().value(0);
    QAction *checkout = addCommand(nullptr, tr("Checkout From Server..."), Command::OpenCheckoutFromServerWindow);
    QAction *checkin = addCommand(nullptr, tr("Synchronize With Server"), Command::SynchronizeWithServer);
    file->insertAction(first, checkout);
    file->insertAction(first, checkin);
    file->insertSeparator(first);
    validateAll();
}

// Searches all items of the View menu by text, so a column menu's title must differ from the
// titles of the pane items.
QAction *MainMenus::columnMenuItem(const QString &title)
{
    const QList<QAction *> items = m_view->actions();
    for (QAction *item : items) {
        if (item->text() == title)
            return item;
    }
    // True only before the first column menu: 6 items become 7 with the separator and 8 with the
    // new item, so later calls add no second separator. ColumnMenuPlace must equal the number of
    // View items the constructor makes, its separator included.
    if (items.size() == ColumnMenuPlace)
        m_view->addSeparator();
    return m_view->addAction(title);
}

void MainMenus::buildToolbar(bool singleUser)
{
    m_toolbar = m_mainWindow.findChild<QToolBar *>(u"mainToolbar"_s);
    // QMainWindow::saveState() identifies a toolbar by its object name, so state saved under this
    // name is matched only when the renaming comes before MainWindow::restoreFrame().
    m_toolbar->setObjectName(u"TovakToolbarIdentifier"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The window's search field comes first; its spacer goes.
    const QList<QAction *> existing = m_toolbar->actions();
    // Relies on MainWindow adding the search field last. On an empty toolbar the index is -1 and
    // value() returns null.
    QAction *search = existing.value(existing.size() - 1);
    for (QAction *item : existing) {
        if (item != search)
            m_toolbar->removeAction(item);
    }
    if (search)
        search->setProperty(ToolbarProperty, u"searchFieldToolbarItemIdentifier"_s);
    const QStringList items = defaultToolbarItems(singleUser);
    for (const QString &identifier : items.mid(1)) {
        if (identifier.isEmpty()) {
            m_toolbar->addSeparator();
            continue;
        }
        if (identifier == u"-"_s) {
            auto *spacer = new QWidget;
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbar->addWidget(spacer);
            continue;
        }
        const ToolbarEntry *entry = toolbarEntry(identifier);
        auto *item = new ZYRValidatedViewToolbarItem(m_toolbar);
        auto *button = new QToolButton;
        button->setObjectName(identifier);
        // A toolbar button takes "&" as its shortcut's mark.
        button->setText(tr(entry->label).replace(u'&', u"&&"_s));
        button->setToolTip(tr(entry->toolTip));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const QIcon image = QIcon::fromTheme(entry->themeIcon, button->style()->standardIcon(entry->stylePicture));
        button->setIcon(image);
        // The embedded button does not follow its action, so icon, text and tool tip are set on
        // both. The action's text keeps its single "&".
        item->setIcon(image);
        item->setDefaultWidget(button);
        item->setText(tr(entry->label));
        item->setToolTip(tr(entry->toolTip));
        item->setProperty(ToolbarProperty, identifier);
        // The validator is passed by name, so validateToolbarItem() must stay invokable and keep
        // this name.
        item->setControlTarget(this, "validateToolbarItem");
        // The handler is looked up at the click, so it can be registered or replaced long after
        // the button is made.
        connect(button, &QToolButton::clicked, this, [this, identifier] {
            if (const auto handler = m_toolbarHandlers.constFind(identifier); handler != m_toolbarHandlers.cend())
                (*handler)();
            validateAll();
        });
        m_toolbar->addAction(item);
    }
    validateAll();
}

// Returns whether the item may be enabled; the only thing it changes itself is the title.
bool MainMenus::validateToolbarItem(QAction *item)
{
    const QString identifier = item->property(ToolbarProperty).toString();
    const ToolbarEntry *entry = toolbarEntry(identifier);
    // An item without a table row, such as the search field, has no rule and counts as enabled.
    if (!entry)
        return true;
    const MenuValidation::State current = state();
    const MenuValidation::Answer answer = MenuValidation::validateToolbarItem(entry->rule, current);
    if (!answer.title.isEmpty()) {
        item->setText(answer.title);
        if (auto *validated = qobject_cast<ZYRValidatedViewToolbarItem *>(item)) {
            if (auto *button = qobject_cast<QToolButton *>(validated->defaultWidget()))
                button->setText(answer.title);
        }
    }
    // An item whose work nobody registered stays disabled.
    return answer.enabled && m_toolbarHandlers.contains(identifier) && !current.unavailableToolbarItems.contains(identifier);
}
