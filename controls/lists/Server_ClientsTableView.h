#pragma once

#include "controls/lists/ClientsTableView.h"

// The client table of the server's own windows.
class Server_ClientsTableView : public ClientsTableView
{
    Q_OBJECT

public:
    explicit Server_ClientsTableView(QWidget *parent = nullptr, Defaults *defaults = nullptr);
};
