/*
 * Starts and stops the network service from a small window and tells how it fares. The window
 * keeps no running state of its own: the switch passes the request and the two cells to the
 * service, and showServiceStatus() then reads the result back, as it does whenever the service
 * signals a change. The hooks class creates the window on first use, shows the same one again
 * later and deletes it at the end.
 */
#include "network/widgets/SetUpServerWindow.h"

#include "network/service/ServerController.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

SetUpServerWindow::SetUpServerWindow(ServerController &service, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
    , m_port(new QLineEdit(this))
    , m_socket(new QLineEdit(this))
    , m_switch(new QPushButton(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("SetUpServer"));
    setWindowTitle(tr("Set Up Server"));
    m_port->setObjectName(QStringLiteral("port"));
    m_socket->setObjectName(QStringLiteral("socket"));
    m_switch->setObjectName(QStringLiteral("serviceSwitch"));
    m_status->setObjectName(QStringLiteral("status"));
    // A single-user service counts as not running, here and in showServiceStatus(), so the base
    // port is offered then. Later status changes leave this field alone.
    m_port->setText(service.isOnline() && !service.isSingleUserVersion() ? service.currentPort() : QString::number(ServerController::BasePort));
    m_switch->setCheckable(true);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout;
    form->addRow(tr("Port:"), m_port);
    form->addRow(tr("Socket:"), m_socket);
    auto *layout = new QVBoxLayout(this);
    // Room for a reason of a few lines, so that it is not cut off.
    setMinimumWidth(360);
    // Three lines of text: at a line spacing of 16 pixels the label is at least 48 high.
    m_status->setMinimumHeight(m_status->fontMetrics().lineSpacing() * 3);
    layout->addLayout(form);
    layout->addWidget(m_switch, 0, Qt::AlignLeft);
    layout->addWidget(m_status);

    connect(m_switch, &QPushButton::toggled, this, &SetUpServerWindow::switchToggled);
    connect(&service, &ServerController::serviceStatusChanged, this, &SetUpServerWindow::showServiceStatus);
    showServiceStatus();
}

QString SetUpServerWindow::stringValueOfCellWithTag(int tag) const
{
    switch (tag) {
    case 0:
        return m_port->text();
    case 1:
        return m_socket->text();
    default:
        return {};
    }
}

QString SetUpServerWindow::statusText() const
{
    return m_status->text();
}

// The button has already flipped when this runs. If a start fails, it stands at on while the
// service is offline, and the call to showServiceStatus() turns it back.
void SetUpServerWindow::switchToggled(bool on)
{
    m_service.toggleService(on ? 1 : 0, stringValueOfCellWithTag(0), stringValueOfCellWithTag(1));
    // A start that failed says nothing when the service already ran; the switch follows
    // the service either way.
    showServiceStatus();
}

void SetUpServerWindow::showServiceStatus()
{
    const bool running = m_service.isOnline() && !m_service.isSingleUserVersion();
    {
        // setChecked() would otherwise emit toggled and, through switchToggled(), send the service
        // another request. The block ends with these braces, so the user's clicks still get
        // through.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(running);
    }
    m_switch->setText(running ? tr("Stop") : tr("Start"));
    const QString error = m_service.serviceError();
    // Starts from the window's own palette each time, so the red of an earlier failure is gone at
    // the next update.
    QPalette palette = this->palette();
    // Tested before the error, so an error text is shown only while the service is not running.
    if (running) {
        m_status->setText(tr("The service runs on port %1 as %2.").arg(m_service.currentPort(), m_service.serverName()));
    } else if (!error.isEmpty()) {
        m_status->setText(tr("The service could not start: %1").arg(error));
        palette.setColor(QPalette::WindowText, Qt::darkRed);
    } else {
        m_status->setText(tr("The service is stopped."));
    }
    m_status->setPalette(palette);
}

SetUpServerWindowHooks::~SetUpServerWindowHooks()
{
    // The window is created without a parent, so nothing else owns it; if it is already gone, the
    // pointer is null and the delete does nothing.
    delete m_window.data();
}

bool SetUpServerWindowHooks::openSetUpServer(ServerController &service)
{
    if (!m_window)
        m_window = new SetUpServerWindow(service);
    // show() alone would leave a minimized window minimized.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}
