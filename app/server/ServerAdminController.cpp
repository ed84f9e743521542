/*
 * Builds the administration window when it is first needed and switches it between its panes. The
 * Panes table ties each pane's tag to its texts and its toolbar item, and showPane() uses it to
 * keep the title, the toolbar and the visible pane in step. The preset option reaches connected
 * clients through updateConnectedClients(), while the to-do option posts its notification as soon
 * as it is toggled. The panes work on the presets controller and the undo stack held here, so the
 * window is destroyed first.
 */
#include "app/server/ServerAdminController.h"

#include "app/server/CheckoutsAdminPane.h"
#include "app/server/GroupRatesAdminPane.h"
#include "app/server/PermissionsAdminPane.h"
#include "app/server/ToDoAdminController.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/ClientPermissionsController.h"
#include "network/service/ServerController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/PresetsTableModel.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each of these two names serves as the key of the stored option, the object name of its check box
// and the entry in the notification that tells of it.
const QString UsersUseCustomJobEventsState = u"usersUseCustomJobEventsState"_s;
const QString UsersUseToDoItemsState = u"usersUseToDoItemsState"_s;

// One pane's tag and texts. The texts are kept untranslated and pass through tr() where they are
// used; their translation context has to be ServerAdminController, the one that class's tr() looks
// in.
struct PaneText
{
    int tag;
    const char *loading;
    const char *title;
    const char *label;
    // The object name of the toolbar item, by which showPane() finds it again.
    const char *identifier;
};

// The toolbar's panes in its order.
const PaneText Panes[] = {
    {ServerAdminController::JobEventsPane, QT_TRANSLATE_NOOP("ServerAdminController", "Loading Job Events..."),
     QT_TRANSLATE_NOOP("ServerAdminController", "Admin: Job Events"), QT_TRANSLATE_NOOP("ServerAdminController", "Job Events"),
     "JobEventsAdminToolbarItemIdentifier"},
    {ServerAdminController::ToDoPane, QT_TRANSLATE_NOOP("ServerAdminController", "Loading To Dos..."),
     QT_TRANSLATE_NOOP("ServerAdminController", "Admin: To Do Items"), QT_TRANSLATE_NOOP("ServerAdminController", "To Dos"), "ToDoAdminToolbarItemIdentifier"},
    {ServerAdminController::GroupRatesPane, QT_TRANSLATE_NOOP("ServerAdminController", "Loading Group Rates..."),
     QT_TRANSLATE_NOOP("ServerAdminController", "Admin: Group Rates"), QT_TRANSLATE_NOOP("ServerAdminController", "Rates"), "GroupRatesToolbarItemIdentifier"},
    {ServerAdminController::PermissionsPane, QT_TRANSLATE_NOOP("ServerAdminController", "Loading Permissions..."),
     QT_TRANSLATE_NOOP("ServerAdminController", "Admin: Permissions"), QT_TRANSLATE_NOOP("ServerAdminController", "Permissions"),
     "DetailedPermissionsToolbarItemIdentifier"},
    {ServerAdminController::CheckoutsPane, QT_TRANSLATE_NOOP("ServerAdminController", "Loading Permissions..."),
     QT_TRANSLATE_NOOP("ServerAdminController", "Admin: Checkout"), QT_TRANSLATE_NOOP("ServerAdminController", "Check-Outs"),
     "PermissionsToolbarItemIdentifier"},
};

const PaneText &paneText(int tag)
{
    for (const PaneText &pane : Panes) {
        if (pane.tag == tag)
            return pane;
    }
    // An unknown tag falls back to the first entry, so showPane() opens the job events for it.
    return Panes[0];
}

// An option stored as 1 or 0 under the key.
QCheckBox *optionBox(const QString &text, const QString &key)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(key);
    // Set before the connection below, so that showing the stored value does not store it again.
    box->setChecked(Defaults::standard().integerForKey(key) == 1);
    // Qt runs slots in the order they were connected. This one comes before those the callers add,
    // so the new value is stored by the time theirs run.
    QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) { Defaults::standard().setValue(key, on ? 1 : 0); });
    return box;
}

} // namespace

ServerAdminController::ServerAdminController(ServerController &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_undoStack(std::make_unique<QUndoStack>())
    , m_presets(std::make_unique<CustomJobEventsController>(nullptr, CustomJobEventsController::Role::Server))
{
    // The server's own windows are never restricted.
    ClientPermissionsController::setRestrictedPermission(false);
}

ServerAdminController::~ServerAdminController()
{
    // The panes let go of the managers' hooks into the undo stack first.
    m_window.reset();
}

void ServerAdminController::openWindow()
{
    // The window is built once and kept; opening it again brings back the same window with the
    // pane it last showed.
    if (!m_window) {
        buildWindow();
        showPane(JobEventsPane);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ServerAdminController::buildWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_window->setObjectName(u"serverAdminWindow"_s);
    m_panes = new QStackedWidget;
    m_window->setCentralWidget(m_panes);
    m_loadingField = new QLabel;
    m_loadingField->setObjectName(u"loadingField"_s);
    m_window->statusBar()->addWidget(m_loadingField);

    m_presetsOption = optionBox(tr("Connected users use the server's job event presets"), UsersUseCustomJobEventsState);
    connect(m_presetsOption, &QCheckBox::toggled, this, &ServerAdminController::enablePresets);
    auto *updatePresets = new QPushButton(tr("Update Connected Clients"));
    updatePresets->setObjectName(u"updateConnectedClients"_s);
    connect(updatePresets, &QPushButton::clicked, this, &ServerAdminController::updateConnectedClients);
    m_jobEventsView = new QWidget;
    auto *jobEvents = new QVBoxLayout(m_jobEventsView);
    jobEvents->addWidget(m_presetsOption);
    jobEvents->addWidget(m_presets->editor(), 1);
    m_presetShared = new QCheckBox(tr("Share the selected preset with connected users"));
    m_presetShared->setObjectName(u"shareOverNetwork"_s);
    // clicked() and not toggled(): showPresetShared() sets this box from code whenever the
    // selection changes, and toggled() would take that for an edit of the preset.
    connect(m_presetShared, &QCheckBox::clicked, this, &ServerAdminController::setPresetShared);
    connect(m_presets->tableView()->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ServerAdminController::showPresetShared);
    // A model reset drops the selection without selectionChanged(), so it needs a connection of
    // its own.
    connect(m_presets->tableModel(), &QAbstractItemModel::modelReset, this, &ServerAdminController::showPresetShared);
    jobEvents->addWidget(m_presetShared);
    jobEvents->addWidget(new QLabel(tr("Connected users learn of a change when you update them.")));
    jobEvents->addWidget(updatePresets, 0, Qt::AlignRight);
    // Called directly because optionBox() set the option before enablePresets() was connected to
    // it. It comes after m_presetShared is made, so that this box gets its first state too.
    enablePresets();

    m_toDoOption = optionBox(tr("Connected users use the server's to-do items"), UsersUseToDoItemsState);
    // Told at once: a client's to-do list follows the option.
    connect(m_toDoOption, &QCheckBox::toggled, this, [this](bool on) {
        NotificationCenter::defaultCenter().post(u"usersUseToDoItems"_s, this, {{UsersUseToDoItemsState, on ? 1 : 0}});
    });
    m_toDoView = new QWidget;
    auto *toDos = new QVBoxLayout(m_toDoView);
    toDos->addWidget(m_toDoOption);
    m_toDoAdmin = new ToDoAdminController(m_service, *m_undoStack);
    toDos->addWidget(m_toDoAdmin, 1);
    m_toDoAdmin->clientSelectionChanged(m_selectedClients);

    m_groupRates = new GroupRatesAdminPane(*m_undoStack);
    m_permissions = new PermissionsAdminPane(m_service);
    m_checkouts = new CheckoutsAdminPane;
    // The casts give the braced list a single element type, which the loop needs. The stack
    // becomes the parent of each pane it takes.
    for (QWidget *pane :
         {m_jobEventsView, m_toDoView, static_cast<QWidget *>(m_groupRates), static_cast<QWidget *>(m_permissions), static_cast<QWidget *>(m_checkouts)})
        m_panes->addWidget(pane);

    QToolBar *toolbar = m_window->addToolBar(tr("Administration"));
    toolbar->setObjectName(u"ServerAdminToolbarIdentifier"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto *items = new QActionGroup(toolbar);
    for (const PaneText &pane : Panes) {
        QAction *item = toolbar->addAction(tr(pane.label));
        item->setObjectName(QString::fromLatin1(pane.identifier));
        item->setCheckable(true);
        items->addAction(item);
        const int tag = pane.tag;
        // triggered() comes from the user and not from the setChecked() in showPane(), so the two
        // do not call each other in a circle.
        connect(item, &QAction::triggered, this, [this, tag] { showPane(tag); });
    }

    QMenu *edit = m_window->menuBar()->addMenu(tr("&Edit"));
    // The actions made by the stack enable themselves and change their text with what can be
    // undone or redone.
    QAction *undo = m_undoStack->createUndoAction(edit);
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction *redo = m_undoStack->createRedoAction(edit);
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(redo);
    edit->addSeparator();
    // The presets editor's own: its shortcut acts inside the editor alone.
    edit->addAction(m_presets->pasteAction());
}

void ServerAdminController::showPane(int tag)
{
    if (!m_window)
        buildWindow();
    const PaneText &text = paneText(tag);
    // Leaves the window alone when the pane is already shown; going on would undo a size the user
    // has given it.
    if (text.tag == m_current)
        return;
    m_current = text.tag;
    m_loadingField->setText(tr(text.loading));
    m_window->setWindowTitle(tr(text.title));
    // paneText() has already turned an unknown tag into a listed one, so the last branch is
    // reached for the permissions pane only.
    QWidget *pane = text.tag == JobEventsPane ? m_jobEventsView
        : text.tag == ToDoPane                ? m_toDoView
        : text.tag == GroupRatesPane          ? static_cast<QWidget *>(m_groupRates)
        : text.tag == CheckoutsPane           ? static_cast<QWidget *>(m_checkouts)
                                              : static_cast<QWidget *>(m_permissions);
    m_panes->setCurrentWidget(pane);
    // Needed when the pane is opened from code and not from the toolbar. The action group is
    // exclusive, so checking this item unchecks the previous one.
    if (QAction *item = m_window->findChild<QAction *>(QString::fromLatin1(text.identifier)))
        item->setChecked(true);
    // The window takes the pane's size; its top-left corner stays where it is.
    const QSize chrome = m_window->size() - m_panes->size();
    // chrome is what the window has around the stack. With a window of 900x700 and a stack of
    // 880x600 it is 20x100, so a pane asking for 600x400 gives a window of 620x500.
    m_window->resize(pane->sizeHint().expandedTo(pane->minimumSizeHint()) + chrome);
    m_loadingField->clear();
}

void ServerAdminController::enablePresets()
{
    m_presets->editor()->setEnabled(m_presetsOption->isChecked());
    showPresetShared();
}

std::shared_ptr<JobEventGroup> ServerAdminController::selectedPreset() const
{
    const QModelIndexList rows = m_presets->tableView()->selectionModel()->selectedRows();
    // Sharing is set for one preset at a time: no selected row, or several, answers null.
    return rows.size() == 1 ? m_presets->tableModel()->preset(rows.first().row()) : nullptr;
}

void ServerAdminController::showPresetShared()
{
    // The box is made partway through buildWindow(), after the option whose toggling leads here.
    if (!m_presetShared)
        return;
    const std::shared_ptr<JobEventGroup> preset = selectedPreset();
    m_presetShared->setEnabled(preset && m_presetsOption->isChecked());
    // With no single preset selected, the box is unchecked as well as disabled. A value other than
    // 0 counts as shared.
    m_presetShared->setChecked(preset && preset->shareOverNetwork() != 0);
}

void ServerAdminController::setPresetShared(bool shared)
{
    const std::shared_ptr<JobEventGroup> preset = selectedPreset();
    // Without a real change, nothing is set or saved.
    if (!preset || (preset->shareOverNetwork() != 0) == shared)
        return;
    // Told as it is set: connected users receive the shared presets anew.
    preset->setShareOverNetwork(shared ? 1 : 0);
    m_presets->saveCustomJobEvents();
}

QString ServerAdminController::loadingText() const
{
    // A negative m_current means that no pane has been shown yet.
    return m_current < 0 ? QString() : tr(paneText(m_current).loading);
}

void ServerAdminController::updateConnectedClients()
{
    // Sends the option as stored, whether or not it has changed since the last update.
    NotificationCenter::defaultCenter().post(u"usersUseCustomJobEvents"_s, this,
                                             {{UsersUseCustomJobEventsState, Defaults::standard().integerForKey(UsersUseCustomJobEventsState)}});
}

void ServerAdminController::clientSelectionChanged(const QList<ClientEntryPtr> &clients)
{
    // Kept even while there is no window: buildWindow() hands the selection to the to-do pane once
    // that is made.
    m_selectedClients = clients;
    if (m_toDoAdmin)
        m_toDoAdmin->clientSelectionChanged(clients);
}
