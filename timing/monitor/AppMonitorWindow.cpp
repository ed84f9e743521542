/*
 * Shows the monitor's tree above the intervals of whatever is selected in it, and passes the
 * user's commands on to the controller. A change of selection, or a reset of the tree model,
 * collects the selected nodes and hands them to the interval table's model. Deleting goes the
 * other way: rows are turned back into nodes or intervals and given to the controller, which does
 * the removal. The window keeps no copy of the data, and its widgets and models are its children,
 * so Qt deletes them with it.
 */
#include "timing/monitor/AppMonitorWindow.h"

#include "controls/lists/DocMonitorOutlineView.h"
#include "foundation/settings/Defaults.h"
#include "timing/monitor/AppMonitorModels.h"
#include "timing/monitor/ZYRAppMonitorController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString windowText(const char *source)
{
    return QCoreApplication::translate("AppMonitorWindow", source);
}

// The interval table: Delete and Backspace remove the selected intervals.
class UseLogTableView : public QTableView
{
public:
    UseLogTableView(AppMonitorWindow &window)
        : QTableView(&window)
        , m_window(window)
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Handled here without the base class. This path asks no question, unlike the outline's
        // Delete, which leads to a confirming sheet.
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            m_window.deleteSelectedLogItems();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    AppMonitorWindow &m_window;
};

bool waylandSession()
{
    // Either variable is enough: the display is set for a client that can reach a compositor, the
    // session type by the login.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"_s;
}

} // namespace

AppMonitorWindow::AppMonitorWindow(ZYRAppMonitorController &controller, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_controller(controller)
    , m_treeModel(new AppMonitorTreeModel(controller, this))
    , m_useLogModel(new AppUseLogTableModel(controller, this))
    , m_outline(new DocMonitorOutlineView(this))
    , m_table(new UseLogTableView(*this))
    , m_toggle(new QPushButton(this))
    , m_deleteLogs(new QPushButton(windowText("Delete Logs"), this))
    , m_clearAll(new QPushButton(windowText("Clear All Logs"), this))
    , m_startOnLaunch(new QCheckBox(windowText("Start monitoring when Juvo opens"), this))
    , m_note(new QLabel(this))
{
    setObjectName(u"AppMonitor"_s);
    setWindowTitle(windowText("Document Monitor"));
    resize(560, 520);

    m_outline->setObjectName(u"appMonitorOutline"_s);
    // The model comes before the header settings and the connections below: the per-column resize
    // modes need the columns to exist, and setModel() gives the view a new selection model, which
    // would leave an earlier connection on the old one.
    m_outline->setModel(m_treeModel);
    m_outline->setController(this);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setDragEnabled(true);
    m_outline->setDragDropMode(QAbstractItemView::DragOnly);
    m_outline->setUniformRowHeights(true);
    m_outline->header()->setStretchLastSection(false);
    // The title takes the width that is left and the time column stays as wide as its text, hence
    // no stretched last section.
    m_outline->header()->setSectionResizeMode(AppMonitorTreeModel::TitleColumn, QHeaderView::Stretch);
    m_outline->header()->setSectionResizeMode(AppMonitorTreeModel::TimeColumn, QHeaderView::ResizeToContents);

    m_table->setObjectName(u"appUseLogTable"_s);
    m_table->setModel(m_useLogModel);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_outline);
    splitter->addWidget(m_table);
    // Extra height is shared three to two between the outline and the table.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    m_toggle->setObjectName(u"toggleMonitoring"_s);
    m_deleteLogs->setObjectName(u"deleteLogs"_s);
    m_clearAll->setObjectName(u"clearAllLogs"_s);
    m_startOnLaunch->setObjectName(u"startOnLaunch"_s);
    m_note->setObjectName(u"note"_s);
    m_note->setWordWrap(true);
    // Both reasons can hold at once, so they are joined into one text; with neither, the label is
    // hidden and takes no room in the layout.
    QStringList notes;
    if (!m_controller.canMonitor())
        notes << m_controller.unavailableReason();
    if (waylandSession())
        notes << windowText("Programs that show their windows through Wayland directly are not seen: while one of them is in front, no time is "
                            "counted.");
    m_note->setText(notes.join(u' '));
    m_note->setVisible(!notes.isEmpty());

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_toggle);
    buttons->addStretch();
    buttons->addWidget(m_deleteLogs);
    buttons->addWidget(m_clearAll);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    layout->addWidget(m_startOnLaunch);

    // Set before the connection below, so that showing the stored value does not write it back.
    m_startOnLaunch->setChecked(Defaults::standard().boolForKey(ZYRAppMonitorController::StartOnLaunchDefault));
    connect(m_startOnLaunch, &QCheckBox::toggled, this,
            [](bool checked) { Defaults::standard().setValue(ZYRAppMonitorController::StartOnLaunchDefault, checked); });
    connect(m_toggle, &QPushButton::clicked, &m_controller, &ZYRAppMonitorController::toggleMonitoring);
    // The button and the outline's Delete key share this method, and with it the controller's
    // sheet.
    connect(m_deleteLogs, &QPushButton::clicked, this, &AppMonitorWindow::removeByTableViewKeyDown);
    connect(m_clearAll, &QPushButton::clicked, &m_controller, &ZYRAppMonitorController::clearAllLogs);
    connect(&m_controller, &ZYRAppMonitorController::monitoringChanged, this, &AppMonitorWindow::updateButtons);
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppMonitorWindow::selectionChanged);
    // A selection model drops its selection on a model reset without emitting selectionChanged, so
    // the reset needs its own connection; otherwise the table would go on showing nodes that may
    // have left the tree.
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, &AppMonitorWindow::selectionChanged);
    // Neither signal has fired yet, so the first state of the buttons and the table is set by
    // hand.
    updateButtons();
    selectionChanged();
}

AppMonitorWindow::~AppMonitorWindow() = default;

void AppMonitorWindow::updateButtons()
{
    m_toggle->setText(m_controller.buttonTitle());
    m_toggle->setEnabled(m_controller.canMonitor());
    m_toggle->setToolTip(m_controller.canMonitor() ? QString() : m_controller.unavailableReason());
}

void AppMonitorWindow::selectionChanged()
{
    QList<ZYRAppMonitorPtr> nodes;
    // One index for each selected row, whatever its number of columns, so a node is not collected
    // twice.
    const QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    for (const QModelIndex &row : rows) {
        if (const ZYRAppMonitorPtr node = m_treeModel->node(row))
            nodes.append(node);
    }
    m_useLogModel->setNodes(nodes);
    // With nothing selected the button is off, and the table's model gets an empty list.
    m_deleteLogs->setEnabled(!nodes.isEmpty());
}

bool AppMonitorWindow::removeByTableViewKeyDown()
{
    QList<ZYRAppMonitorPtr> nodes;
    for (const QModelIndex &row : m_outline->selectionModel()->selectedRows()) {
        if (const ZYRAppMonitorPtr node = m_treeModel->node(row))
            nodes.append(node);
    }
    // An empty list is passed on as well: the controller answers it with a beep instead of a
    // sheet.
    m_controller.clearLog(nodes);
    return true;
}

void AppMonitorWindow::deleteSelectedLogItems()
{
    // The pointers are gathered before anything is deleted, since a deletion may change the row
    // numbers.
    QList<ZYRAppUseLogPtr> logs;
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows()) {
        if (const ZYRAppUseLogPtr log = m_useLogModel->useLog(row.row()))
            logs.append(log);
    }
    m_controller.deleteUseLogs(logs);
}
