/*
 * Builds the question about an unknown certificate and turns the user's answer into a bool. The
 * constructor lays out the text, the fingerprint and the two buttons; ask() runs the dialog and
 * reads its result.
 */
#include "network/widgets/TrustServiceDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TrustServiceDialog::TrustServiceDialog(const NetTrustQuestion::Service &service, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(NetTrustQuestion::title());
    auto *layout = new QVBoxLayout(this);
    // A service without a name is described by address and port alone, so that no empty quotes
    // appear.
    const QString where = service.name.isEmpty() ? tr("the server at %1, port %2").arg(service.host).arg(service.port)
                                                 : tr("the server \"%1\" at %2, port %3").arg(service.name, service.host).arg(service.port);
    auto *intro = new QLabel(tr("Juvo has not connected to %1 before. Before you give it your password, check on the server that its "
                                "certificate's SHA-256 fingerprint is:")
                                 .arg(where),
                             this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Two lines of 16 pairs, in a fixed-width font, as the server's log writes them.
    QString grouped = service.fingerprint;
    // With one separator after each pair, 16 pairs take 16 x 3 = 48 characters, so the break falls
    // after the sixteenth separator. A text of 48 characters or fewer stays on one line.
    if (grouped.size() > 48)
        grouped.insert(48, u'\n');
    auto *fingerprint = new QLabel(grouped, this);
    fingerprint->setObjectName(QStringLiteral("fingerprint"));
    fingerprint->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lets the user copy the fingerprint and compare it elsewhere than by eye.
    fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fingerprint->setAlignment(Qt::AlignCenter);
    layout->addWidget(fingerprint);
    auto *warning = new QLabel(tr("If the fingerprints differ, someone may be posing as the server: do not connect."), this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *refuse = buttons->addButton(tr("Don't Connect"), QDialogButtonBox::RejectRole);
    refuse->setObjectName(QStringLiteral("refuse"));
    QPushButton *trust = buttons->addButton(tr("&Trust and Connect"), QDialogButtonBox::AcceptRole);
    trust->setObjectName(QStringLiteral("trust"));
    // Buttons in a dialog are auto-default, so "Trust" would become the default as soon as it had
    // the focus. With this off, Enter still goes to the refusing button made default below.
    trust->setAutoDefault(false);
    refuse->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TrustServiceDialog::ask(const NetTrustQuestion::Service &service, QWidget *parent)
{
    // Escape and closing the window reject the dialog, so anything but a press of the trusting
    // button answers false.
    TrustServiceDialog dialog(service, parent);
    return dialog.exec() == QDialog::Accepted;
}
