#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class ClientSpec;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The report builder's sheet: the clients given with their projects under the project
// list's filter, each with a check box (a client reads checked while any of its projects
// is, and checks or clears them all), the date range and the two options. Generate is on
// while a project is checked.
class ReportBuilderSheet : public QDialog
{
    Q_OBJECT

public:
    explicit ReportBuilderSheet(QWidget *parent = nullptr);
    ~ReportBuilderSheet() override;

    // Shows the clients' projects the service sends under the project list's filter, none
    // of them checked. The clients are the sheet's own copies.
    void setClients(const QList<std::shared_ptr<ClientSpec>> &clients);
    const QList<std::shared_ptr<ClientSpec>> &clients() const { return m_clients; }
    // The copies with a checked project.
    QList<std::shared_ptr<ClientSpec>> includedClients() const;

    // Checks the selected rows, or clears them while Alt is held.
    void checkSelected();
    void checkSelected(bool uncheck);
    void checkUncheckAll(bool check);
    int numberOfSelectedProjects() const;
    bool canMakeReport() const { return numberOfSelectedProjects() != 0; }

    // The range as the user set it; restricting needs both ends.
    bool restrictsByDate() const;
    QDateTime startDate() const;
    QDateTime endDate() const;
    bool consolidates() const;
    void setConsolidates(bool consolidate);

    QLabel *heading() const { return m_heading; }
    QTreeWidget *outline() const { return m_outline; }
    QPushButton *checkSelectedButton() const { return m_checkSelected; }
    QCheckBox *checkAllBox() const { return m_checkAll; }
    QCheckBox *restrictBox() const { return m_restrict; }
    QCheckBox *consolidateBox() const { return m_consolidate; }
    QDateTimeEdit *startField() const { return m_start; }
    QDateTimeEdit *endField() const { return m_end; }
    QPushButton *generateButton() const { return m_generate; }

Q_SIGNALS:
    void generateRequested();
    void consolidateChanged(bool consolidate);

private:
    void reloadOutline();
    void refreshChecks();
    void itemChanged(QTreeWidgetItem *item);

    QLabel *m_heading;
    QTreeWidget *m_outline;
    QPushButton *m_checkSelected;
    QCheckBox *m_checkAll;
    QCheckBox *m_restrict;
    QDateTimeEdit *m_start;
    QDateTimeEdit *m_end;
    QCheckBox *m_consolidate;
    QPushButton *m_generate;
    QList<std::shared_ptr<ClientSpec>> m_clients;
    bool m_refreshing = false;
};
