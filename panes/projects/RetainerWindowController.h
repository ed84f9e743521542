#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>

class JobEventGroupSpec;
class QDialog;
class QTableWidget;
class QWidget;

// The deposits (payment job events kept in a project's retainer list) of the projects
// chosen in the project list, in a window-modal dialog: read from the data service, a
// "Deposit" added, one deleted, and their date, name, amount and notes edited in place.
// Each deposit is added to and deleted from its own project (and its own group), found by
// identifier. After every change the list is read again and the job event list refreshes
// its project.
class RetainerWindowController : public QObject
{
    Q_OBJECT

public:
    struct Deposit
    {
        std::shared_ptr<JobEventGroupSpec> jobEvent;
        QString projectIdentifier;
    };
    enum Column { DateColumn, NameColumn, AmountColumn, NotesColumn, ColumnCount };

    explicit RetainerWindowController(QObject *parent = nullptr);
    ~RetainerWindowController() override;

    // Reads the projects' deposits and shows the dialog over the window.
    void runRetainerSheetOnWindow(QWidget *window, const QStringList &projectIdentifiers);
    QStringList projectIdentifiers() const { return m_projectIdentifiers; }
    // Reads them again, project after project, keeping the selected row.
    void fetchRetainerJobEvents();
    const QList<Deposit> &deposits() const { return m_deposits; }

    // A new deposit in the selected deposit's project (inside it when it is a group),
    // else in the last listed project, after its own deposits.
    bool addRetainer();
    // Deletes the selected deposit from its own project; the row above it (or the new
    // last row) is selected.
    bool deleteRetainer();
    // A value typed into a cell of the row, sent through the deposit's own edit.
    void editDeposit(int row, int column, const QVariant &value);
    void ok();

    QDialog *dialog() const { return m_dialog; }
    QTableWidget *table() const { return m_table; }
    int selectedRow() const;

private:
    void buildDialog(QWidget *window);
    void showDeposits();
    void changed();

    QStringList m_projectIdentifiers;
    QList<Deposit> m_deposits;
    QPointer<QDialog> m_dialog;
    QTableWidget *m_table = nullptr;
    bool m_filling = false;
};
