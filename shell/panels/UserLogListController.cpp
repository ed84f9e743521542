/*
 * Shows when a job event's timer was started and stopped, and exports that list as text. A
 * selection reaches setCurrentTimedJobEvent, which clears the table or asks the gateway for the
 * log; the entries come in through setUserLog, which passes them to the table model. The model
 * holds the only copy here, so the comparison with a new selection and the export both read what
 * is shown. Exporting runs from exportLog through exportToFile to exportText.
 */
#include "shell/panels/UserLogListController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/plist/FolderSync.h"
#include "network/client/NetClientController.h"
#include "shell/ShellLogging.h"
#include "shell/panels/UserLogTableModel.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The standard date description: year-month-day, hours:minutes:seconds and the zone offset.
QString dateDescription(const QDateTime &date)
{
    // The offset is in minutes and its sign is written apart, so the parts are taken from the
    // absolute value: -12600 seconds give -210 minutes and "-0330".
    const int offset = date.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? u'-' : u'+';
    return date.toString(u"yyyy-MM-dd HH:mm:ss "_s) + sign
        + u"%1%2"_s.arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
}

// Compares only the action and date of the last entries. An empty list on either side never
// matches, so the log is then requested.
bool sameEnd(const QList<UserLogSpecPtr> &shown, const QList<UserLogSpecPtr> &own)
{
    if (shown.isEmpty() || own.isEmpty())
        return false;
    return shown.last()->timerAction() == own.last()->timerAction() && shown.last()->userLogDate() == own.last()->userLogDate();
}

} // namespace

UserLogListController::UserLogListController(bool singleUser, QObject *parent)
    : QObject(parent)
{
    m_view = new QWidget;
    m_view->setObjectName(u"eventLogPane"_s);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The user column is left out for a single user.
    m_model = new UserLogTableModel(!singleUser, this);
    m_table = new QTableView;
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The first column holds only the action's picture, so it gets a narrow fixed start width.
    m_table->horizontalHeader()->resizeSection(0, 24);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table);
    auto *exportButton = new QPushButton(tr("Export..."));
    exportButton->setObjectName(u"exportEventLog"_s);
    connect(exportButton, &QPushButton::clicked, this, &UserLogListController::exportLog);
    layout->addWidget(exportButton, 0, Qt::AlignRight);
}

UserLogListController::~UserLogListController()
{
    // The view belongs to the window it was placed in, when there is one.
    if (m_view && !m_view->parentWidget())
        delete m_view;
}

void UserLogListController::setCurrentTimedJobEvent(const std::shared_ptr<JobEventGroupSpec> &jobEvent, const std::shared_ptr<ProjectSpec> &project)
{
    // With nothing selected the table is emptied at once, without asking the service.
    if (!jobEvent) {
        setUserLog({});
        return;
    }
    if (sameEnd(userLog(), jobEvent->userLog()))
        return;
    // Without a project the request carries an empty project identifier.
    const QString projectIdentifier = project ? project->uniqueIdentifier() : QString();
    NetClientController::sharedInstance().gateway().userLogForJobEventWithId(jobEvent->uniqueIdentifier(), projectIdentifier);
}

void UserLogListController::setUserLog(const QList<std::shared_ptr<UserLogSpec>> &userLog)
{
    m_model->setUserLog(userLog);
}

QList<std::shared_ptr<UserLogSpec>> UserLogListController::userLog() const
{
    return m_model->userLog();
}

QString UserLogListController::exportText(const QList<std::shared_ptr<UserLogSpec>> &userLog)
{
    QString text;
    for (const UserLogSpecPtr &entry : userLog) {
        text += entry->timerAction() == UserLogSpec::TimerStarted ? tr("Started") : tr("Stopped");
        text += u'\t';
        // An entry without a valid date still gets its line, ending after the tab.
        if (entry->userLogDate().isValid())
            text += dateDescription(entry->userLogDate());
        text += u'\n';
    }
    return text;
}

bool UserLogListController::exportToFile(const QString &path, QString *writtenPath, QString *error) const
{
    // The suffix check ignores case: "log.TXT" stays, "log" becomes "log.txt". The caller learns
    // the final name even when writing fails.
    const QString target = path.endsWith(u".txt"_s, Qt::CaseInsensitive) ? path : path + u".txt"_s;
    if (writtenPath)
        *writtenPath = target;
    QSaveFile file(target);
    // A long text is written past the buffer: a disk that takes part of it answers a short count.
    const QByteArray bytes = exportText(userLog()).toUtf8();
    // The steps run in this order and stop at the first failure. QSaveFile writes to a temporary
    // file and replaces the target only in commit, so an earlier failure leaves an existing file
    // as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = writeFailure(file);
        return false;
    }
    return true;
}

void UserLogListController::exportLog()
{
    // The dialog belongs to the window the view sits in, or to none once the view is gone.
    const QString path = QFileDialog::getSaveFileName(m_view ? m_view->window() : nullptr, tr("Export Event Log"), QString(), tr("Text (*.txt)"));
    if (path.isEmpty())
        return;
    QString written;
    QString error;
    if (exportToFile(path, &written, &error))
        return;
    qCWarning(lcShell).noquote() << "could not export the event log to" << written << ":" << error;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Export Failed"),
                                              tr("The event log could not be written to \"%1\": %2").arg(written, error));
}
