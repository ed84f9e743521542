#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;

// The administration pane of the check-outs the service keeps: for each, the user who took
// it, the clients and projects taken and when. A check-out stays until its user checks the
// data back in; the pane only shows them, since dropping one would lose that user's
// offline work.
class CheckoutsAdminPane : public QWidget
{
    Q_OBJECT

public:
    enum Column { UserColumn, ClientsColumn, ProjectsColumn, TakenColumn, ColumnCount };

    explicit CheckoutsAdminPane(QWidget *parent = nullptr);

    // Reads the check-outs anew, the latest first.
    void reload();
    QTableWidget *table() const { return m_table; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTableWidget *m_table;
    QLabel *m_empty;
};
