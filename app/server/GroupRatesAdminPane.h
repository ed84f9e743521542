#pragma once

#include <QWidget>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QTableWidget;
class QTableWidgetItem;
class QUndoStack;

// The administration pane of the rate groups: whether they are used, the groups with the
// default one checked, and each listed user's rate in the selected group. Adding and
// deleting a group can be undone on the stack given.
class GroupRatesAdminPane : public QWidget
{
    Q_OBJECT

public:
    explicit GroupRatesAdminPane(QUndoStack &undoStack, QWidget *parent = nullptr);
    ~GroupRatesAdminPane() override;

    // A new group with the users of the last one; answers its row.
    int addGroup();
    void deleteGroup(int row);
    void renameGroup(int row, const QString &name);
    // A rate that is not a number is refused; an empty one clears the rate.
    bool setRate(int groupRow, int userRow, const QString &text);

    int selectedGroup() const;
    void selectGroup(int row);
    void reload();

private:
    void showGroup();
    void groupEdited(QListWidgetItem *item);
    void rateEdited(QTableWidgetItem *item);

    QUndoStack &m_undoStack;
    QCheckBox *m_usesGroupRates;
    QListWidget *m_groups;
    QTableWidget *m_rates;
    bool m_reloading = false;
    bool m_undoing = false;
};
