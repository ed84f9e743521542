#pragma once

#include "network/wire/NetTrustQuestion.h"

#include <QDialog>

// The question asked the first time the client meets a service's certificate: the
// service's name and address and the certificate's fingerprint, set apart so that it can
// be compared with the one the server shows. "Don't Connect" is the default button.
class TrustServiceDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrustServiceDialog(const NetTrustQuestion::Service &service, QWidget *parent = nullptr);

    // Runs the dialog modally; true when the user trusts the service.
    static bool ask(const NetTrustQuestion::Service &service, QWidget *parent = nullptr);
};
