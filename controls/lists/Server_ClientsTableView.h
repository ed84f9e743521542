#pragma once

#include "controls/tables/PersistentColumnsOutlineView.h"

// The client outline of the server's own window: clients, All Clients and client groups
// with their members, rows of 18 pixels, its columns kept from one run to the next.
class Server_ClientsTableView : public PersistentColumnsOutlineView
{
    Q_OBJECT

public:
    explicit Server_ClientsTableView(QWidget *parent = nullptr, Defaults *defaults = nullptr);

    static constexpr int RowHeight = 18;
};
