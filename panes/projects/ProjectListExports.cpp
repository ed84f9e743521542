// The project list's exports and the actions that take its selected projects elsewhere:
// text files, calendar events, the finance application, the file manager, the billing pane.
#include "panes/projects/ProjectListController.h"

#include "controls/lists/ProjectsTableView.h"
#include "controls/shared/ChildWindows.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/dates/CalendarDate.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/projects/Project.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/CalendarChoice.h"
#include "panes/FileExport.h"
#include "shell/FileManager.h"
#include "shell/exchange/InterAppCommunication.h"
#include "spec/jobevents/JobEventExportRow.h"

#include <QFileInfo>
#include <QLocale>
#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString ProjectListController::TabSeparatedFilter = QObject::tr("Tab-separated text (*.txt)");
const QString ProjectListController::QifFilter = QObject::tr("QIF (*.qif)");

namespace {

// A tab or line break inside a field would start a new field or record.
QString oneField(QString text)
{
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

} // namespace

void ProjectListController::buildExportMenu()
{
    m_projectsMenu->addSeparator();
    m_selectionItems.append(m_projectsMenu->addAction(tr("Export Job Events…"), this, &ProjectListController::exportSelectedProjects));
    m_selectionItems.append(
        m_projectsMenu->addAction(tr("Make Event For Project Due Date"), this, [this] { makeiCalDueDate(CalendarChoice::selectedCalendar(m_defaults)); }));
    m_selectionItems.append(m_projectsMenu->addAction(tr("Show in File Manager"), this, [this] { revealInFinder(); }));
    m_selectionItems.append(m_projectsMenu->addAction(tr("Show Invoices"), this, &ProjectListController::showInvoicesForSelectedProjects));
}

QList<std::pair<std::shared_ptr<ProjectSpec>, QList<JobEventExportRow>>> ProjectListController::exportedJobEvents() const
{
    QList<std::pair<std::shared_ptr<ProjectSpec>, QList<JobEventExportRow>>> all;
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const std::shared_ptr<ProjectSpec> &project : selectedProjects())
        all.append({project, gateway.jobEventExportRowsForProjectWithId(project->uniqueIdentifier()).value_or(QList<JobEventExportRow>())});
    return all;
}

QString ProjectListController::tabDelimitedJobEvent(const JobEventExportRow &jobEvent)
{
    const double earnings = jobEvent.earnings;
    const QString work = jobEvent.type == JobEventGroupSpec::QuantityType ? QString::number(int(jobEvent.quantity)) : jobEvent.jobEventTime();
    const QStringList fields{
        CalendarDate::localizedShortFormatString(jobEvent.startDate),
        oneField(jobEvent.name),
        formattedCurrencyValue(jobEvent.rate),
        work,
        formattedCurrencyValue(earnings),
        formattedCurrencyValue(earnings * jobEvent.tax1 / 100),
        formattedCurrencyValue(earnings * jobEvent.tax2 / 100),
        formattedCurrencyValue(earnings * jobEvent.markupRate / 100),
        oneField(jobEvent.notes),
    };
    return fields.join(u'\t') + u'\r';
}

std::optional<QString> ProjectListController::tabDelimitedFromSelectedProjects() const
{
    if (selectedProjects().isEmpty())
        return std::nullopt;
    QString text;
    for (const auto &[project, events] : exportedJobEvents()) {
        for (const JobEventExportRow &event : events)
            text += tabDelimitedJobEvent(event);
    }
    return text;
}

QString ProjectListController::qifHeaderForProject(const ProjectSpec &project)
{
    return u"!Account\rN"_s + oneField(project.projectName()) + u"\rD\rT\r^\r!Type:Bank\r"_s;
}

QString ProjectListController::qifStringFromJobEvent(const JobEventExportRow &jobEvent)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString record = u'D' + CalendarDate::localizedShortFormatString(jobEvent.startDate) + u"\rT"_s + locale.toString(jobEvent.earnings, 'f', 2) + u"\rP"_s
        + oneField(jobEvent.name) + u'\r';
    if (!jobEvent.notes.isEmpty())
        record += u'M' + oneField(jobEvent.notes) + u'\r';
    return record;
}

std::optional<QString> ProjectListController::qifStringFromSelectedProjects() const
{
    if (selectedProjects().isEmpty())
        return std::nullopt;
    QString text;
    for (const auto &[project, events] : exportedJobEvents()) {
        text += qifHeaderForProject(*project);
        for (const JobEventExportRow &event : events)
            text += qifStringFromJobEvent(event) + u"^\r"_s;
    }
    return text;
}

void ProjectListController::exportSelectedProjects()
{
    if (selectedProjects().isEmpty()) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("Export"),
                                                  tr("To export a qif file select the project for which you want to export job events from the project list."));
        return;
    }
    QString filter;
    const QString path = FileExport::chooseSavePath(m_table->window(), tr("Export"), FileExport::desktopFolder() + u'/' + tr("Job Events.txt"),
                                                    {TabSeparatedFilter, QifFilter}, &filter);
    if (path.isEmpty())
        return;
    const std::optional<QString> text = filter == QifFilter ? qifStringFromSelectedProjects() : tabDelimitedFromSelectedProjects();
    if (text)
        FileExport::writeFile(path, text->toUtf8());
}

bool ProjectListController::makeiCalDueDate(const std::optional<CalendarStore::Calendar> &calendar)
{
    for (const std::shared_ptr<ProjectSpec> &project : selectedProjects()) {
        const QDateTime due = project->projectDueDate();
        if (!due.isValid()) {
            CalendarChoice::reportError(tr("The project \"%1\" has no due date.").arg(project->projectName()));
            return false;
        }
        CalendarItem item;
        item.kind = CalendarItem::Event;
        item.summary = project->projectName();
        item.notes = project->projectNotes();
        item.allDay = true;
        item.startDate = due.toLocalTime().date();
        item.endDate = item.startDate;
        if (!CalendarChoice::addItem(calendar, item))
            return false;
    }
    return true;
}

bool ProjectListController::makeTransactionInFenro(const QString &accountIdentifier)
{
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    if (!project)
        return false;
    return InterAppCommunication::sharedInstance().addTransaction(project->notificationDictionary(), accountIdentifier);
}

bool ProjectListController::revealInFinder()
{
    const std::shared_ptr<ProjectSpec> project = selectedProject();
    if (!project)
        return false;
    // Empty for an identifier of neither stored form.
    const QString older = project->savePath();
    if (older.isEmpty() || !PathSafety::isInside(Project::projectSavePath(), older))
        return false;
    const QString path = QFileInfo::exists(older) ? older : older + u".juvo"_s;
    if (!QFileInfo::exists(path))
        return false;
    FileManager::showItems({path});
    return true;
}

void ProjectListController::showInvoicesForSelectedProjects()
{
    ChildWindows::ofMainWindow().closeChildWindows();
    const QList<std::shared_ptr<ProjectSpec>> projects = selectedProjects();
    if (projects.isEmpty())
        return;
    ClientListController::showInvoicesOfClient(
        projects.constFirst()->clientIdentifier(),
        [&projects](const ArchivedInvoice &invoice) {
            const QStringList billed = invoice.projectIDs();
            return std::any_of(projects.cbegin(), projects.cend(),
                               [&billed](const std::shared_ptr<ProjectSpec> &project) { return billed.contains(project->uniqueIdentifier()); });
        },
        tr("We couldn't find an invoice for the project.  The invoice was probably deleted."));
}
