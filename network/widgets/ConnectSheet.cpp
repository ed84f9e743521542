/*
 * Lets the user pick a discovered server or type an address, and logs the network client in there.
 * The search starts in the constructor; a service it reports is first resolved, and its first IPv4
 * address becomes a list row that carries name, host and port as item data. Choosing a row copies
 * these into the fields and m_chosenName, and connectToServer() reads only those, so found and
 * typed addresses take the same path. A successful login writes the defaults and closes the sheet;
 * a failed one leaves it open with the reason shown.
 */
#include "network/widgets/ConnectSheet.h"

#include "foundation/net/NetService.h"
#include "foundation/net/NetServiceBrowser.h"
#include "foundation/settings/Defaults.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString ConnectToRemoteServerKey = QStringLiteral("connectToRemoteServer");
const QString RemoteIPKey = QStringLiteral("remoteIP");
const QString RemotePortKey = QStringLiteral("remotePort");

constexpr int ResolveTimeout = 60'000;

// Counted up from Qt::UserRole, so HostRole is UserRole + 1 and PortRole UserRole + 2, clear of
// the roles Qt uses for the row's own text and looks.
enum FoundRole { NameRole = Qt::UserRole, HostRole, PortRole };

} // namespace

ConnectSheet::ConnectSheet(NetClientController &client, QWidget *parent)
    : QDialog(parent)
    , m_client(client)
    , m_found(new QListWidget(this))
    , m_browsing(new QLabel(this))
    , m_host(new QLineEdit(this))
    , m_port(new QSpinBox(this))
    , m_failure(new QLabel(this))
{
    setObjectName(QStringLiteral("ConnectSheet"));
    setWindowTitle(tr("Connect to Server"));
    setWindowModality(Qt::WindowModal);
    m_found->setObjectName(QStringLiteral("foundServers"));
    m_browsing->setObjectName(QStringLiteral("browsing"));
    m_host->setObjectName(QStringLiteral("host"));
    m_port->setObjectName(QStringLiteral("port"));
    m_failure->setObjectName(QStringLiteral("failure"));

    auto *intro = new QLabel(tr("Choose your Juvo Server among those found on this network, or type the name or the address of the computer it "
                                "runs on."),
                             this);
    intro->setWordWrap(true);
    m_found->setMinimumHeight(90);
    m_browsing->setWordWrap(true);
    m_host->setPlaceholderText(tr("server.example.org or 192.168.1.20"));
    // Port 0 cannot be entered, and the upper limit lets connectToServer() cast the value to
    // quint16 without loss.
    m_port->setRange(1, 65535);
    m_port->setValue(NetClientController::DefaultPort);
    // Digits only, so that a typed port replaces the one shown.
    m_port->setGroupSeparatorShown(false);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->hide();

    // The address last connected to, until the user chooses another.
    const Defaults &defaults = Defaults::standard();
    m_host->setText(defaults.stringForKey(RemoteIPKey));
    // The port is stored as text. Missing or non-numeric text gives 0 and leaves the default port
    // in place; "70000" is ignored too, where setValue() alone would have clamped it to 65535.
    if (const int port = defaults.stringForKey(RemotePortKey).trimmed().toInt(); port > 0 && port <= 65535)
        m_port->setValue(port);

    auto *form = new QFormLayout;
    form->addRow(tr("&Server:"), m_host);
    form->addRow(tr("&Port:"), m_port);
    auto *buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(tr("&Connect"), QDialogButtonBox::AcceptRole);
    m_connect->setObjectName(QStringLiteral("connect"));
    m_connect->setDefault(true);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Wired to the click and not to the dialog's accept(), so the sheet stays open until
    // connectToServer() has logged in and calls accept() itself.
    connect(m_connect, &QPushButton::clicked, this, &ConnectSheet::connectToServer);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_found, &QListWidget::currentRowChanged, this, &ConnectSheet::chooseFound);
    // A typed address is no longer the found server's.
    connect(m_host, &QLineEdit::textEdited, this, [this] { m_chosenName.clear(); });
    // Unlike textEdited, valueChanged also fires for setValue(), so the port is compared with the
    // current row's. With a row of port 5000 chosen, stepping to 5001 drops the name, and stepping
    // back to 5000 does not restore it.
    connect(m_port, &QSpinBox::valueChanged, this, [this] {
        if (m_found->currentItem() && m_found->currentItem()->data(PortRole).toInt() != m_port->value())
            m_chosenName.clear();
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_browsing);
    layout->addWidget(m_found);
    layout->addLayout(form);
    layout->addWidget(m_failure);
    layout->addWidget(buttons);
    m_host->setFocus();
    // Comes last because the search reports into m_found and m_browsing and sets the text of the
    // latter at once.
    browse();
}

ConnectSheet::~ConnectSheet()
{
    // The found services resolve through the browser's connection to the daemon.
    const QList<NetService *> services = findChildren<NetService *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(services);
}

void ConnectSheet::browse()
{
    // The signals are connected before the search starts, so that nothing it reports early is
    // missed.
    m_browser = std::make_unique<NetServiceBrowser>();
    connect(m_browser.get(), &NetServiceBrowser::serviceFound, this, [this](NetService *service, bool) { serviceFound(service); });
    connect(m_browser.get(), &NetServiceBrowser::serviceRemoved, this,
            [this](const QString &name, const QString &, const QString &, bool) { serviceRemoved(name); });
    connect(m_browser.get(), &NetServiceBrowser::didNotSearch, this, [this](const Error &error) {
        setBrowsingText(tr("Servers on this network cannot be looked for (%1): type your server's address.").arg(error.localizedDescription()));
    });
    setBrowsingText(tr("Looking for servers on this network…"));
    m_browser->searchForServicesOfType(ServerController::ServiceType, QString());
}

// A service gets its row only once it has resolved; one without an IPv4 address never appears in
// the list. Until then it exists only as a direct child of the sheet, which is where
// serviceRemoved() and the destructor look for it.
void ConnectSheet::serviceFound(NetService *service)
{
    service->setParent(this);
    connect(service, &NetService::didResolveAddress, this, [this, service](const QList<NetService::Address> &addresses) {
        // The first IPv4 address, as the client picks when it finds a server by itself.
        for (const NetService::Address &address : addresses) {
            if (address.first.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto *item = new QListWidgetItem(tr("%1 (%2, port %3)").arg(service->name(), address.first.toString()).arg(address.second), m_found);
            item->setData(NameRole, service->name());
            item->setData(HostRole, address.first.toString());
            item->setData(PortRole, address.second);
            setBrowsingText(tr("Servers found on this network:"));
            return;
        }
    });
    service->resolveWithTimeout(ResolveTimeout);
}

// Removal goes by name alone: it takes out the rows of that name and also the services that have
// not resolved yet and have no row.
void ConnectSheet::serviceRemoved(const QString &name)
{
    // Runs from the bottom because taking a row out moves up those below it: of rows 0 to 2,
    // removing row 1 turns row 2 into row 1, and that one has been checked already. takeItem()
    // hands over ownership, hence the delete.
    for (int row = m_found->count() - 1; row >= 0; --row) {
        if (m_found->item(row)->data(NameRole).toString() == name)
            delete m_found->takeItem(row);
    }
    const QList<NetService *> services = findChildren<NetService *>(QString(), Qt::FindDirectChildrenOnly);
    for (NetService *service : services) {
        if (service->name() == name)
            service->deleteLater();
    }
}

// Built from the rows on each call, as they are the only record of the addresses found; a service
// still resolving is not included.
QList<ConnectSheet::Found> ConnectSheet::foundServers() const
{
    QList<Found> found;
    for (int row = 0; row < m_found->count(); ++row) {
        const QListWidgetItem *item = m_found->item(row);
        found.append({item->data(NameRole).toString(), item->data(HostRole).toString(), quint16(item->data(PortRole).toUInt())});
    }
    return found;
}

void ConnectSheet::chooseFound(int row)
{
    const QListWidgetItem *item = m_found->item(row);
    // The row is -1 when the list has no current row; the fields then keep what they hold.
    if (!item)
        return;
    m_host->setText(item->data(HostRole).toString());
    m_port->setValue(item->data(PortRole).toInt());
    // Set after the port, whose valueChanged handler may clear the name. setText() on the host
    // does no harm, since it does not emit textEdited.
    m_chosenName = item->data(NameRole).toString();
}

void ConnectSheet::showFailure(const NetConnectFailure &failure)
{
    // The sheet's own search says above the list whether servers can be looked for.
    if (!failure.failed() || failure.kind == NetConnectFailure::Kind::NoDiscovery) {
        m_failure->hide();
        return;
    }
    m_failure->setText(failure.text);
    m_failure->show();
}

// Keeps a copy because connectToServer() writes its progress straight into the label and
// afterwards restores the search's text from m_browsingText.
void ConnectSheet::setBrowsingText(const QString &text)
{
    m_browsingText = text;
    m_browsing->setText(text);
}

void ConnectSheet::setBusy(bool busy)
{
    // Cancel is disabled along with Connect, so neither button can be clicked while an attempt is
    // under way. The casts give the braced list the single element type it needs.
    m_connecting = busy;
    for (QWidget *widget : {static_cast<QWidget *>(m_found), static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_connect),
                            static_cast<QWidget *>(m_cancel)})
        widget->setEnabled(!busy);
}

bool ConnectSheet::connectToServer()
{
    const QString host = m_host->text().trimmed();
    if (host.isEmpty()) {
        showFailure({NetConnectFailure::Kind::NoAddress, tr("Type the name or the address of the computer Juvo Server runs on.")});
        m_host->setFocus();
        return false;
    }
    const quint16 port = quint16(m_port->value());
    showFailure({});
    m_browsing->setText(tr("Connecting to %1, port %2…").arg(host).arg(port));
    setBusy(true);
    // The sheet says itself why this attempt fails.
    NetClientController::FailureReporter previous = m_client.setFailureReporter([this](const NetConnectFailure &failure) { showFailure(failure); });
    // The name is empty for an address typed by hand and set only while the fields still match the
    // chosen row.
    const bool connected = m_client.createConnectionWithPort(port, host, m_chosenName);
    // The reporter installed above captures this sheet, and the client outlives it; without the
    // previous one put back, a later failure would call into a destroyed sheet.
    m_client.setFailureReporter(std::move(previous));
    setBusy(false);
    m_browsing->setText(m_browsingText);
    if (!connected) {
        showFailure(m_client.lastConnectionFailure());
        // Works only after setBusy(false), since a disabled field does not take the focus.
        m_host->setFocus();
        m_host->selectAll();
        return false;
    }
    Defaults &defaults = Defaults::standard();
    defaults.setValue(ConnectToRemoteServerKey, true);
    defaults.setValue(RemoteIPKey, host);
    // Written as text because the constructor reads it back with stringForKey(). None of the three
    // defaults changes after a failed attempt, so the last address that worked is kept.
    defaults.setValue(RemotePortKey, QString::number(port));
    accept();
    return true;
}
