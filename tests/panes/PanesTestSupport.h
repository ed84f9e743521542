#pragma once

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/Decimal.h"
#include "model/clients/Client.h"
#include "shell/registry/ShellPane.h"
#include "transfer/clients/AllClientSpec.h"
#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

#include <QStringList>

// Client copies as the service sends them, built from a model client so that their
// figures and titles are the real ones.
namespace PanesTest {

struct Figures
{
    QString balance = QStringLiteral("0");
    qint64 overdueInvoices = 0;
    int status = 1;
};

inline ClientSpecPtr client(const QString &identifier, const QString &lastName, const QString &firstName, const Figures &figures = {})
{
    Client model;
    model.setUniqueIdentifier(identifier);
    model.setLastName(lastName);
    model.setFirstName(firstName);
    model.setBalance(QVariant::fromValue(Decimal::fromString(figures.balance)));
    model.setNumberOverdueInvoices(figures.overdueInvoices);
    model.setClientStatus(figures.status);
    auto spec = std::make_shared<ClientSpec>();
    spec->setValuesFromClient(model);
    spec->refreshDisplayClientNameAttributedString();
    return spec;
}

inline ClientSpecPtr allClients()
{
    auto spec = std::make_shared<AllClientSpec>();
    spec->setUniqueIdentifier(ClientSpec::AllClientIdentifier);
    return spec;
}

inline ClientGroupSpecPtr group(const QString &identifier, const QString &name, const QList<ClientSpecPtr> &members)
{
    auto spec = std::make_shared<ClientGroupSpec>();
    spec->setUniqueIdentifier(identifier);
    spec->setName(name);
    spec->setIsClientGroup(true);
    spec->setChildren(members);
    return spec;
}

} // namespace PanesTest

// The project list or billing pane as the client list sees it: the clients it was handed.
class CurrentClientsPane : public ShellPane
{
public:
    void setCurrentClients(const QList<std::shared_ptr<ClientSpec>> &clients) override
    {
        QStringList ids;
        for (const auto &client : clients)
            ids.append(client->uniqueIdentifier());
        received.append(ids.join(u','));
    }
    QStringList received;
};

// Alerts and beeps as lines, in order; each alert answers the button named `button` where
// it has one, else `answer`.
class ScriptedAnswers : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &buttons, int) override
    {
        said.append(QStringLiteral("alert:") + title);
        texts.append(text);
        const qsizetype named = button.isEmpty() ? -1 : buttons.indexOf(button);
        return named < 0 ? answer : int(named);
    }
    void beep() override { said.append(QStringLiteral("beep")); }
    QStringList said;
    QStringList texts;
    int answer = 0;
    QString button;
};
