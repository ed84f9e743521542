#pragma once

#include "controls/tables/ListController.h"

#include <QWidget>

class AppMonitorTreeModel;
class AppUseLogTableModel;
class DocMonitorOutlineView;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class ZYRAppMonitorController;

// The monitor's window: the outline of applications and their documents above the table
// of the selected nodes' intervals, the buttons that start, stop and clear, and whether
// monitoring starts with the program.
class AppMonitorWindow
    : public QWidget
    , public ListController
{
    Q_OBJECT

public:
    explicit AppMonitorWindow(ZYRAppMonitorController &controller, QWidget *parent = nullptr);
    ~AppMonitorWindow() override;

    DocMonitorOutlineView *outline() const { return m_outline; }
    QTableView *table() const { return m_table; }
    AppMonitorTreeModel *treeModel() const { return m_treeModel; }
    AppUseLogTableModel *useLogModel() const { return m_useLogModel; }
    QPushButton *toggleButton() const { return m_toggle; }

    // The outline's Delete key: the sheet that deletes the selected nodes' logs.
    bool removeByTableViewKeyDown() override;
    // The table's Delete key: the selected intervals go.
    void deleteSelectedLogItems();

private:
    void updateButtons();
    void selectionChanged();

    ZYRAppMonitorController &m_controller;
    AppMonitorTreeModel *m_treeModel;
    AppUseLogTableModel *m_useLogModel;
    DocMonitorOutlineView *m_outline;
    QTableView *m_table;
    QPushButton *m_toggle;
    QPushButton *m_deleteLogs;
    QPushButton *m_clearAll;
    QCheckBox *m_startOnLaunch;
    QLabel *m_note;
};
