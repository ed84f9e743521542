#pragma once

#include "network/widgets/TrustServiceDialog.h"
#include "network/wire/NetTrustQuestion.h"

// The first-use question as the client's windows ask it, with TrustServiceDialog; the shell
// installs it.
class TrustServiceWindowQuestion : public NetTrustQuestion
{
public:
    bool trustNewService(const Service &service) const override { return TrustServiceDialog::ask(service); }
};
