/*
 * Shows the controller's clients and their projects as a two-level tree with check boxes and lets
 * the user start or cancel a checkout. The model keeps no copy of the data: each index is resolved
 * to a position in the controller's current client list, and ticking a box writes straight to the
 * client or project. When the controller reports changed clients, the model resets first and the
 * window then refreshes its label and opens the tree again. The controller is held by reference
 * and must outlive both.
 */
#include "network/widgets/CheckoutWindow.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order must follow the Column enum, because data() picks the key for a project's value by
// column number.
const QStringList CheckoutOutlineModel::ColumnIdentifiers{u"shouldCheckout"_s, u"projectNumber"_s, u"projectName"_s};

namespace {
// Client rows carry no internal id; project rows carry their client's position plus one.
constexpr quintptr ClientRow = 0;
} // namespace

CheckoutOutlineModel::CheckoutOutlineModel(CheckoutController &controller, QObject *parent)
    : QAbstractItemModel(parent)
    , m_controller(controller)
{
    // The indexes encode positions in the client list, so a changed list makes them all stale. A
    // full reset drops them, and with them the view's expanded rows.
    connect(&controller, &CheckoutController::clientsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

// Works for both levels. A client row is its own position; a project row with internal id 3
// belongs to the client at position 2. A position beyond the list gives null, which the callers
// test for.
ClientSpecPtr CheckoutOutlineModel::clientOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const qsizetype row = index.internalId() == ClientRow ? index.row() : qsizetype(index.internalId() - 1);
    return m_controller.clients().value(row);
}

ProjectSpecPtr CheckoutOutlineModel::projectOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == ClientRow)
        return nullptr;
    const ClientSpecPtr client = clientOf(index);
    return client ? client->projectSpecs().value(index.row()) : nullptr;
}

// The bounds are checked against rowCount, so a parent that can have no children yields an invalid
// index.
QModelIndex CheckoutOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount || row >= rowCount(parent))
        return {};
    if (!parent.isValid())
        return createIndex(row, column, ClientRow);
    // The added one keeps the first client's projects apart from client rows: under client 0 they
    // carry 1, while 0 is ClientRow.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex CheckoutOutlineModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == ClientRow)
        return {};
    // Reverses the addition made in index(): id 3 leads back to client row 2. The parent is always
    // given in column 0, the only column for which rowCount reports children.
    return createIndex(int(child.internalId() - 1), 0, ClientRow);
}

int CheckoutOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_controller.clients().size());
    // Projects have no children, and a client has them under its first column only.
    if (parent.internalId() != ClientRow || parent.column() != 0)
        return 0;
    const ClientSpecPtr client = clientOf(parent);
    return client ? int(client->projectSpecs().size()) : 0;
}

int CheckoutOutlineModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// The check column answers only for the check state and the others only for the text, so a box has
// no label beside it. A client shows its name and leaves the number column empty.
QVariant CheckoutOutlineModel::data(const QModelIndex &index, int role) const
{
    const ClientSpecPtr client = clientOf(index);
    if (!client)
        return {};
    const ProjectSpecPtr project = projectOf(index);
    if (index.column() == ShouldCheckoutColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        const int marked = project ? project->shouldCheckout() : client->shouldCheckout();
        return marked ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole)
        return {};
    if (!project) {
        if (index.column() == ProjectNumberColumn)
            return {};
        return client->clientName();
    }
    return project->valueForKey(ColumnIdentifiers.at(index.column()));
}

bool CheckoutOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.column() != ShouldCheckoutColumn || role != Qt::CheckStateRole)
        return false;
    const ClientSpecPtr client = clientOf(index);
    if (!client)
        return false;
    // Anything but a full check counts as unmarked, a partial one included.
    const int marked = value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
    if (const ProjectSpecPtr project = projectOf(index)) {
        // An unchanged mark returns false before any signal is sent; the client branch does the
        // same.
        if (project->shouldCheckout() == marked)
            return false;
        project->setShouldCheckout(marked);
    } else {
        if (client->shouldCheckout() == marked)
            return false;
        client->setShouldCheckout(marked);
    }
    // A project marked marks its client, a client its projects: every box shows again.
    const QList<int> roles{Qt::CheckStateRole};
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex clientIndex = this->index(row, ShouldCheckoutColumn);
        Q_EMIT dataChanged(clientIndex, clientIndex, roles);
        // A client without projects is skipped, as its last row would be -1 and the range invalid.
        if (const int projects = rowCount(this->index(row, 0)))
            Q_EMIT dataChanged(this->index(0, ShouldCheckoutColumn, this->index(row, 0)), this->index(projects - 1, ShouldCheckoutColumn, this->index(row, 0)),
                               roles);
    }
    return true;
}

Qt::ItemFlags CheckoutOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ShouldCheckoutColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant CheckoutOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ProjectNumberColumn:
        return tr("Number");
    case ProjectNameColumn:
        return tr("Name");
    default:
        return {};
    }
}

// Builds the window around a controller that it does not own. The widgets and the model are
// children of the dialog and are deleted with it.
CheckoutWindow::CheckoutWindow(CheckoutController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_outline(new CheckoutOutlineModel(controller, this))
    , m_outlineView(new QTreeView(this))
    , m_currentClientField(new QLabel(this))
{
    setWindowTitle(tr("Checkout"));
    m_outlineView->setModel(m_outline);
    // The tree's arrows sit in the number column, beside the check boxes.
    m_outlineView->setTreePosition(CheckoutOutlineModel::ProjectNumberColumn);
    m_outlineView->header()->setSectionResizeMode(CheckoutOutlineModel::ShouldCheckoutColumn, QHeaderView::ResizeToContents);
    m_outlineView->header()->setStretchLastSection(true);
    m_outlineView->setUniformRowHeights(true);

    auto *buttons = new QDialogButtonBox(this);
    m_checkoutButton = buttons->addButton(tr("Checkout"), QDialogButtonBox::AcceptRole);
    m_cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_checkoutButton->setDefault(true);
    // Checkout does not close the window itself. It stays open until the controller emits
    // checkoutStarted, so a checkout that never starts leaves the choices on screen.
    connect(m_checkoutButton, &QPushButton::clicked, &controller, &CheckoutController::checkout);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(&controller, &CheckoutController::checkoutStarted, this, &QDialog::hide);
    // Connected after the model's own connection to this signal. Qt calls slots in the order of
    // connection, so the model has been reset by the time the tree is expanded.
    connect(&controller, &CheckoutController::clientsChanged, this, &CheckoutWindow::clientsChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_currentClientField);
    layout->addWidget(m_outlineView);
    layout->addWidget(buttons);
    resize(460, 320);
    // Told only once the widgets exist; the destructor takes it back. The call below then fills
    // the window for the first time, without waiting for a signal.
    controller.setWindowLoaded(true);
    clientsChanged();
}

CheckoutWindow::~CheckoutWindow()
{
    m_controller.setWindowLoaded(false);
}

void CheckoutWindow::clientsChanged()
{
    m_currentClientField->setText(m_controller.currentClientText());
    // A reset leaves the tree collapsed, so it has to be expanded after each change of clients.
    m_outlineView->expandAll();
}
