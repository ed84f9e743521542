#pragma once

#include "shell/setup/JUVFirstRunController.h"

class QLabel;
class ServerController;

// The server program's first run: a welcome page, which gives the workgroup a default
// invoice template and a default report template, and, for data of the previous major
// version, the upgrade page, which upgrades it through the data service. The client's
// card, rates, clients and connection check have no place here.
class JUVFirstRunController_Server : public JUVFirstRunController
{
    Q_OBJECT

public:
    explicit JUVFirstRunController_Server(ServerController &service, QWidget *parent = nullptr);

    // Whether the program shows it at launch: never finished yet, or data waiting for
    // its upgrade.
    static bool needsShowing();

    void prepareForStart() override;
    // Adds a default template of each kind the template list lacks, written to the
    // templates folder; the count added.
    static int addDefaultTemplates();

protected:
    void storeSetup() override;
    void continueSetupIfNecessary() override;
    void upgrade() override;

private:
    ServerController &m_service;
    QLabel *m_welcomeText = nullptr;
};
