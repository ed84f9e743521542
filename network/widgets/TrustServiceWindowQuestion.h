#pragma once

#include "network/widgets/TrustServiceDialog.h"
#include "network/wire/NetTrustQuestion.h"

#include <QPointer>

// The first-use question as the client's windows ask it, with TrustServiceDialog over the
// window given (none: a window of its own); the shell installs it.
class TrustServiceWindowQuestion : public NetTrustQuestion
{
public:
    explicit TrustServiceWindowQuestion(QWidget *window = nullptr)
        : m_window(window)
    {
    }
    bool trustNewService(const Service &service) const override { return TrustServiceDialog::ask(service, m_window); }

private:
    QPointer<QWidget> m_window;
};
