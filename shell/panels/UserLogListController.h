#pragma once

#include "network/client/NetClientReceivers.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class JobEventGroupSpec;
class ProjectSpec;
class QTableView;
class UserLogSpec;
class UserLogTableModel;

// The Event Log tab of the info pane: when the timer of the selected timed job event was
// started and stopped (and, in a network client, by whom), fed by the service's timer-log
// push, with export as text.
class UserLogListController
    : public QObject
    , public EventLogReceiver
{
    Q_OBJECT

public:
    explicit UserLogListController(bool singleUser, QObject *parent = nullptr);
    ~UserLogListController() override;

    // The tab's view: the table and the export button. The caller places it.
    QWidget *view() const { return m_view; }
    QTableView *tableView() const { return m_table; }
    UserLogTableModel *model() const { return m_model; }

    // The job event list's selection (null for none). The log is asked of the service only
    // when the event's own log ends differently from the one shown.
    void setCurrentTimedJobEvent(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const std::shared_ptr<ProjectSpec> &project);
    void setUserLog(const QList<std::shared_ptr<UserLogSpec>> &userLog) override;
    QList<std::shared_ptr<UserLogSpec>> userLog() const;

    // One line an entry: "Started" or "Stopped", a tab and the date with its zone offset.
    static QString exportText(const QList<std::shared_ptr<UserLogSpec>> &userLog);
    // Writes the text atomically in UTF-8, adding ".txt" when the name lacks it; the path
    // written, or none with the reason.
    bool exportToFile(const QString &path, QString *writtenPath = nullptr, QString *error = nullptr) const;
    // The export command: a save dialog, then the file; a failure is told to the user.
    void exportLog();

private:
    QPointer<QWidget> m_view;
    QTableView *m_table = nullptr;
    UserLogTableModel *m_model = nullptr;
};
