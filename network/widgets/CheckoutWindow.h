#pragma once

#include "network/checkout/CheckoutController.h"

#include <QAbstractItemModel>
#include <QDialog>

class QLabel;
class QPushButton;
class QTreeView;

// The outline of the check-out window: the clients selected in the client list with their
// projects, a check box to take each away.
class CheckoutOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { ShouldCheckoutColumn, ProjectNumberColumn, ProjectNameColumn, ColumnCount };
    // The column identifiers, in column order.
    static const QStringList ColumnIdentifiers; // "shouldCheckout", "projectNumber", "projectName"

    explicit CheckoutOutlineModel(CheckoutController &controller, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Marks the client (with all its projects) or the project; the outline shows again.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The client of a row: its position in the shown clients (a project row's parent).
    ClientSpecPtr clientOf(const QModelIndex &index) const;
    ProjectSpecPtr projectOf(const QModelIndex &index) const;

    CheckoutController &m_controller;
};

// The check-out window: the client field, the outline and the Checkout and Cancel buttons.
class CheckoutWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CheckoutWindow(CheckoutController &controller, QWidget *parent = nullptr);
    ~CheckoutWindow() override;

    QTreeView *outlineView() const { return m_outlineView; }
    QLabel *currentClientField() const { return m_currentClientField; }
    QPushButton *checkoutButton() const { return m_checkoutButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    CheckoutOutlineModel *outline() const { return m_outline; }

private:
    void clientsChanged();

    CheckoutController &m_controller;
    CheckoutOutlineModel *m_outline;
    QTreeView *m_outlineView;
    QLabel *m_currentClientField;
    QPushButton *m_checkoutButton;
    QPushButton *m_cancelButton;
};
