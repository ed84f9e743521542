#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QSet>
#include <QStringList>

class QLabel;
class QTableView;
class ZYRIdleTime;

// The running timers of both kinds, as the sheet lists them: a check (column
// "isSelected"), the name and the time. Checks are kept by identifier, so that a reload
// keeps them.
class TimersRunningModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { IsSelected, Name, Time, ColumnCount };

    explicit TimersRunningModel(const ZYRIdleTime &timers, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The running timers again; checks of timers still running stay.
    void reload();
    // In row order.
    QStringList checkedIdentifiers() const;

private:
    struct Row
    {
        QString identifier;
        QString name;
        QString time;
    };
    const ZYRIdleTime &m_timers;
    QList<Row> m_rows;
    QSet<QString> m_checked;
};

// The sheet "TimersRunning": the idle time counted and the timers it may come off. It is
// window-modal on the main window; however it ends, it tells the checked timers.
class TimersRunningSheet : public QDialog
{
    Q_OBJECT

public:
    TimersRunningSheet(const ZYRIdleTime &timers, QWidget *parent);

    void setIdleTimeText(const QString &text);
    void reloadData();
    TimersRunningModel &model() { return m_model; }
    QTableView *tableView() const { return m_tableView; }

Q_SIGNALS:
    void ended(const QStringList &checkedIdentifiers);

private:
    TimersRunningModel m_model;
    QTableView *m_tableView;
    QLabel *m_acceptMinutesField;
    bool m_reloadScheduled = false;
};
