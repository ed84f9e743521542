#pragma once

#include "controls/tables/PersistentColumnsTableView.h"

#include <QColor>

// The client table: its columns kept (balance and overdue count hidden at first), runs
// of selected rows drawn as one gradient, "Clients" drawn while it is empty, and the
// name column giving up the room a newly shown column takes.
class ClientsTableView : public PersistentColumnsTableView
{
    Q_OBJECT

public:
    explicit ClientsTableView(QWidget *parent = nullptr, Defaults *defaults = nullptr);

    struct SelectionColors
    {
        QColor line;
        QColor top;
        QColor bottom;
        bool operator==(const SelectionColors &) const = default;
    };
    // The selection's top line and gradient, derived from the platform's selection
    // colour; grey while the table is not active.
    static SelectionColors selectionColors(const QColor &selection, bool active);

protected:
    ClientsTableView(const QString &defaultsKey, const QStringList &hiddenOnFirstLaunch, QWidget *parent, Defaults *defaults);
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_selection;
};
