#include "controls/lists/Server_ClientsTableView.h"

using namespace Qt::StringLiterals;

Server_ClientsTableView::Server_ClientsTableView(QWidget *parent, Defaults *defaults)
    : ClientsTableView(u"ServerClientsSavedTableView"_s, {}, parent, defaults)
{
}
