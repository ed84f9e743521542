#pragma once

#include "shell/main/MenuValidation.h"

#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;
class QAction;
class QToolBar;
class QWidget;

// The menus the shell builds in code and the main window's toolbar, their commands
// forwarded to whoever owns them through the shell's registries, and their validation:
// every item is enabled, titled and checked by MenuValidation from the state the source
// gives, whenever a menu opens and whenever the selection, the focus, the connection or
// the check-out changes.
class MainMenus : public QObject
{
    Q_OBJECT

public:
    using Command = MenuValidation::Command;
    using ToolbarItem = MenuValidation::ToolbarItem;

    // The toolbar's items in their default order ("" a separator, "-" the flexible space);
    // the network client has Connect and neither Backup nor Restore.
    static QStringList defaultToolbarItems(bool singleUser);
    // The template library's menu of invoice templates, its items in template order: the
    // first nine take Ctrl+1 to Ctrl+9, and each is validated as a template item.
    static void prepareTemplateMenu(QMenu *templates);

    MainMenus(MainWindow &window, bool singleUser, QObject *parent = nullptr);
    ~MainMenus() override;

    // What the rules read; the caller knows the program's state.
    void setStateSource(std::function<MenuValidation::State()> source) { m_state = std::move(source); }
    // Each command's work; a command with none does nothing and is disabled.
    void setHandler(Command command, std::function<void(QAction *)> run);
    bool hasHandler(Command command) const { return m_handlers.contains(command); }
    void setToolbarHandler(const QString &identifier, std::function<void()> run);

    QMenu *viewMenu() const { return m_view; }
    QMenu *toDosMenu() const { return m_toDos; }
    QMenu *invoiceMenu() const { return m_invoice; }
    QMenu *windowMenu() const { return m_windowMenu; }
    QToolBar *toolbar() const { return m_toolbar; }
    // The item of the command in the menu bar's menus (the first when several); null for none.
    QAction *action(Command command) const;
    QAction *toolbarAction(const QString &identifier) const;

    // Puts the template library's menu (null: an empty one) under the Invoice menu.
    void setInvoiceTemplateMenu(QMenu *templates);
    QMenu *invoiceTemplateMenu() const { return m_invoiceTemplates; }
    // Check-out and check-in at the top of the File menu (network client and checked-out
    // copies); once.
    void insertCheckoutSyncMenuItems();
    // The View menu's item of a list's column menu, made on first use.
    QAction *columnMenuItem(const QString &title);

    // The rules over every item now.
    void validateAll();
    Q_INVOKABLE bool validateToolbarItem(QAction *item);

private:
    QAction *addCommand(QMenu *menu, const QString &title, Command command, const QKeySequence &shortcut = {});
    void validateMenu(QMenu *menu);
    void validateItem(QAction *item, const MenuValidation::State &state);
    void run(QAction *item);
    void buildToolbar(bool singleUser);
    MenuValidation::State state() const;

    MainWindow &m_mainWindow;
    std::function<MenuValidation::State()> m_state;
    QHash<Command, std::function<void(QAction *)>> m_handlers;
    QHash<QString, std::function<void()>> m_toolbarHandlers;
    QList<QPointer<QMenu>> m_menus;
    QPointer<QMenu> m_view;
    QPointer<QMenu> m_toDos;
    QPointer<QMenu> m_invoice;
    QPointer<QMenu> m_windowMenu;
    QPointer<QMenu> m_invoiceTemplates;
    QAction *m_templatesItem = nullptr;
    QToolBar *m_toolbar = nullptr;
    bool m_checkoutItemsInserted = false;
};
