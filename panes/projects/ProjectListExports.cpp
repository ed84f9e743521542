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
#include "transfer/jobevents/JobEventExportRow.h"

#include <QFileInfo>
#include <QLocale>
#include <QMenu>

#include <algorithm>
#include <bit>
#include <map>
#include <tuple>
#include <unordered_map>

using namespace Qt::StringLiterals;

const QString ProjectListController::TabSeparatedFilter = QObject::tr("Tab-separated text (*.txt)");
const QString ProjectListController::QifFilter = QObject::tr("QIF (*.qif)");

namespace {

// Besides tab, carriage return and line feed, the Unicode line and paragraph separators count as
// breaks. Those two lie above 0x7f, which is why appendUtf8 tests for breaks both in its ASCII
// branch and in its three-byte branch.
bool breaksField(QChar c)
{
    return c == u'\t' || c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// A tab or line break inside a field would start a new field or record.
QString oneField(QString text)
{
    // Replaces one character by one, so the length stays the same and a CR LF pair becomes two
    // spaces. The text came by value, so the caller's string is not touched.
    for (QChar &c : text) {
        if (breaksField(c))
            c = u' ';
    }
    return text;
}

// Appends the text in UTF-8 as QString::toUtf8 writes it (a lone surrogate as "?"), with
// tabs and line breaks as spaces for a field, which they would otherwise end.
void appendUtf8(QByteArray &out, QStringView text, bool asField)
{
    const qsizetype at = out.size();
    // Three bytes for each UTF-16 unit is the upper bound: a single unit takes at most three, and
    // a surrogate pair takes four for its two units. The loop below writes through a raw pointer
    // without checking for room, so a new branch must stay within that bound.
    out.resize(at + text.size() * 3);
    char *p = out.data() + at;
    const char16_t *units = text.utf16();
    for (qsizetype i = 0, size = text.size(); i < size; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            *p++ = asField && breaksField(QChar(c)) ? ' ' : char(c);
        } else if (c < 0x800) {
            *p++ = char(0xc0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // Advancing `i` here consumes the low surrogate, which would otherwise be written
            // again as "?". The pair D83D DE00 gives the code 1F600 and the bytes F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(c, units[++i]);
            *p++ = char(0xf0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3f));
            *p++ = char(0x80 | ((code >> 6) & 0x3f));
            *p++ = char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(c)) {
            *p++ = '?';
        } else if (asField && breaksField(QChar(c))) {
            *p++ = ' ';
        } else {
            *p++ = char(0xe0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3f));
            *p++ = char(0x80 | (c & 0x3f));
        }
    }
    // `p` stands one past the last byte written; this cuts off the room that was not needed,
    // without which the text would end in stray bytes.
    out.resize(p - out.data());
}

// Writes the rows of an export as the file's UTF-8 bytes, with no text of the whole export
// in between. Exports run to hundreds of thousands of rows holding few distinct dates and
// amounts: each of those is made once per export, and one locale serves every row.
class ExportText
{
public:
    explicit ExportText(qsizetype expectedSize)
        : m_decimalTime(Defaults::standard().boolForKey(u"showTimeInDecimal"_s))
    {
        // A reservation, not a limit: the estimate counts characters, and text outside ASCII takes
        // more bytes, in which case the buffer grows.
        m_text.reserve(expectedSize);
    }

    // Moves the bytes out, so it is called once, after the last row.
    QByteArray take() { return std::move(m_text); }

    // Writes nine fields parted by eight tabs and ended by a carriage return: date, name, rate,
    // time or quantity, earnings, first tax, second tax, markup and notes. An empty value still
    // gets its tab, which keeps the columns aligned. Name and notes are free text and go through
    // the break replacement.
    void appendTabDelimited(const JobEventExportRow &jobEvent)
    {
        const double earnings = jobEvent.earnings;
        appendDate(jobEvent.startDate);
        m_text += '\t';
        appendUtf8(m_text, jobEvent.name, true);
        m_text += '\t';
        appendCurrency(jobEvent.rate);
        m_text += '\t';
        // A quantity event has its count in the column where other events have their time. The
        // cast drops a fraction, so 2.9 would be written as 2.
        if (jobEvent.type == JobEventGroupSpec::QuantityType)
            m_text += QByteArray::number(int(jobEvent.quantity));
        else
            appendUtf8(m_text, jobEvent.jobEventTime(m_decimalTime), false);
        m_text += '\t';
        appendCurrency(earnings);
        m_text += '\t';
        // Both taxes and the markup are percentages of the earnings alone and do not build on each
        // other. Earnings of 200 with taxes of 5 and 8 give 10 and 16, not 10 and 16.80.
        appendCurrency(earnings * jobEvent.tax1 / 100);
        m_text += '\t';
        appendCurrency(earnings * jobEvent.tax2 / 100);
        m_text += '\t';
        appendCurrency(earnings * jobEvent.markupRate / 100);
        m_text += '\t';
        appendUtf8(m_text, jobEvent.notes, true);
        m_text += '\r';
    }

    // Writes the lines of one transaction: D for the date, T for the amount, P for the name and,
    // when there are notes, M. The "^" that closes a QIF record is left to the caller.
    void appendQif(const JobEventExportRow &jobEvent)
    {
        m_text += 'D';
        appendDate(jobEvent.startDate);
        m_text += "\rT";
        // The key is the bit pattern of the double, so lookups compare exactly. A NaN used as a
        // double key would never equal itself and would add an entry at each row; its bits do
        // match.
        auto found = m_plainAmounts.find(std::bit_cast<quint64>(jobEvent.earnings));
        if (found == m_plainAmounts.end())
            found = m_plainAmounts.emplace(std::bit_cast<quint64>(jobEvent.earnings), m_plainLocale.toString(jobEvent.earnings, 'f', 2).toUtf8()).first;
        m_text += found->second;
        m_text += "\rP";
        appendUtf8(m_text, jobEvent.name, true);
        m_text += '\r';
        if (!jobEvent.notes.isEmpty()) {
            m_text += 'M';
            appendUtf8(m_text, jobEvent.notes, true);
            m_text += '\r';
        }
    }

    // Breaks are kept here, because the QIF header and the "^" line bring their own carriage
    // returns.
    void append(const QString &text) { appendUtf8(m_text, text, false); }

    // Room for the rows' own texts and their formatted fields.
    static qsizetype expectedSize(const QList<JobEventExportRow> &rows)
    {
        qsizetype size = 0;
        for (const JobEventExportRow &row : rows)
            size += row.name.size() + row.notes.size() + 96;
        return size;
    }

private:
    // Looks the date up by instant, offset, time spec and validity, and formats it on a miss. An
    // invalid date gets instant 0 and offset 0; the validity flag keeps it apart from a real date
    // at the start of 1970. Two times on the same day are two entries with the same text.
    void appendDate(const QDateTime &date)
    {
        // The day shown depends on the instant and the offset it is seen at. Rows from the
        // service carry instants in UTC, whose key takes no conversion; each is shown in
        // the local calendar, as the event's copy would be.
        const DateKey key{date.isValid() ? date.toMSecsSinceEpoch() : 0, date.isValid() ? date.offsetFromUtc() : 0, int(date.timeSpec()), date.isValid()};
        auto found = m_dates.find(key);
        if (found == m_dates.end())
            found = m_dates.emplace(key, CalendarDate::localizedShortFormatString(CalendarDate::calendarDate(date)).toUtf8()).first;
        m_text += found->second;
    }

    // Rates, earnings, taxes and markups share this cache, so a rate of 50 and earnings of 50 are
    // formatted once between them.
    void appendCurrency(double amount)
    {
        auto found = m_amounts.find(std::bit_cast<quint64>(amount));
        if (found == m_amounts.end())
            found = m_amounts.emplace(std::bit_cast<quint64>(amount), formattedCurrencyValue(amount).toUtf8()).first;
        m_text += found->second;
    }

    // Without the option, 1234.5 would come out as "1,234.50" in an English locale; with it, as
    // "1234.50". The decimal sign remains that of the default locale.
    static QLocale plainLocale()
    {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }

    using DateKey = std::tuple<qint64, int, int, bool>;

    QByteArray m_text;
    // Read once: the setting is a lookup, the export runs to hundreds of thousands of rows.
    const bool m_decimalTime;
    const QLocale m_plainLocale = plainLocale();
    // An ordered map, because the standard library has a comparison for tuples but no hash.
    std::map<DateKey, QByteArray> m_dates;
    std::unordered_map<quint64, QByteArray> m_amounts;
    // Kept apart from `m_amounts`: the same bits stand there for currency text and here for the
    // plain number of a QIF amount.
    std::unordered_map<quint64, QByteArray> m_plainAmounts;
};

} // namespace

// Needs `m_projectsMenu` to exist already. Each action is also put into `m_selectionItems`, the
// commands that act on the selected projects; a new one of that kind belongs there too.
void ProjectListController::buildExportMenu()
{
    m_projectsMenu->addSeparator();
    m_selectionItems.append(m_projectsMenu->addAction(tr("Export Job Events…"), this, &ProjectListController::exportSelectedProjects));
    // The calendar is looked up when the action is triggered, not when the menu is built, so a
    // later choice of calendar counts.
    m_selectionItems.append(
        m_projectsMenu->addAction(tr("Make Event For Project Due Date"), this, [this] { makeiCalDueDate(CalendarChoice::selectedCalendar(m_defaults)); }));
    m_selectionItems.append(m_projectsMenu->addAction(tr("Show in File Manager"), this, [this] { revealInFinder(); }));
    m_selectionItems.append(m_projectsMenu->addAction(tr("Show Invoices"), this, &ProjectListController::showInvoicesForSelectedProjects));
}

// Asks the service once for each selected project. The first one without an answer ends the loop
// and drops the rows already gathered. An empty list is an answer, so a project without job events
// stays in the result with no rows.
std::optional<QList<std::pair<std::shared_ptr<ProjectSpec>, QList<JobEventExportRow>>>> ProjectListController::exportedJobEvents(QString *failure) const
{
    QList<std::pair<std::shared_ptr<ProjectSpec>, QList<JobEventExportRow>>> all;
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    for (const std::shared_ptr<ProjectSpec> &project : selectedProjects()) {
        std::optional<QList<JobEventExportRow>> rows = gateway.jobEventExportRowsForProjectWithId(project->uniqueIdentifier());
        if (!rows) {
            if (failure)
                *failure = tr("The job events of the project \"%1\" could not be read from the server.").arg(project->projectName());
            return std::nullopt;
        }
        all.append({project, std::move(*rows)});
    }
    return all;
}

// Its ExportText lives for this one row, so the caches gain nothing here; for many rows the export
// of the selection shares one.
QString ProjectListController::tabDelimitedJobEvent(const JobEventExportRow &jobEvent)
{
    ExportText text(ExportText::expectedSize({jobEvent}));
    text.appendTabDelimited(jobEvent);
    return QString::fromUtf8(text.take());
}

// An empty selection returns nothing and leaves `failure` as it was; an unreadable project returns
// nothing and fills it.
std::optional<QByteArray> ProjectListController::tabDelimitedFromSelectedProjects(QString *failure) const
{
    if (selectedProjects().isEmpty())
        return std::nullopt;
    const auto all = exportedJobEvents(failure);
    if (!all)
        return std::nullopt;
    qsizetype size = 0;
    for (const auto &[project, events] : *all)
        size += ExportText::expectedSize(events);
    // One writer serves the whole selection, so a date or amount found in several projects is
    // formatted once. The projects follow one another without a header or a separator.
    ExportText text(size);
    for (const auto &[project, events] : *all) {
        for (const JobEventExportRow &event : events)
            text.appendTabDelimited(event);
    }
    return text.take();
}

// For a project named Roof the lines are "!Account", "NRoof", "D", "T", "^" and "!Type:Bank", each
// ended by a carriage return. The account entry names the account that the following transactions
// belong to. A break inside the name would end the N line early, hence oneField.
QString ProjectListController::qifHeaderForProject(const ProjectSpec &project)
{
    return u"!Account\rN"_s + oneField(project.projectName()) + u"\rD\rT\r^\r!Type:Bank\r"_s;
}

QString ProjectListController::qifStringFromJobEvent(const JobEventExportRow &jobEvent)
{
    ExportText text(ExportText::expectedSize({jobEvent}));
    text.appendQif(jobEvent);
    return QString::fromUtf8(text.take());
}

std::optional<QByteArray> ProjectListController::qifStringFromSelectedProjects(QString *failure) const
{
    if (selectedProjects().isEmpty())
        return std::nullopt;
    const auto all = exportedJobEvents(failure);
    if (!all)
        return std::nullopt;
    qsizetype size = 0;
    // The header has 28 characters besides the project's name, which the 32 covers.
    for (const auto &[project, events] : *all)
        size += ExportText::expectedSize(events) + project->projectName().size() + 32;
    ExportText text(size);
    for (const auto &[project, events] : *all) {
        text.append(qifHeaderForProject(*project));
        for (const JobEventExportRow &event : events) {
            text.appendQif(event);
            // Closes the transaction that appendQif left open; without it the next event's lines
            // would run into the same record.
            text.append(u"^\r"_s);
        }
    }
    return text.take();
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
    QString failure;
    // The text is complete before writeFile is called, so a project that cannot be read never
    // leaves a partial export.
    const std::optional<QByteArray> text = filter == QifFilter ? qifStringFromSelectedProjects(&failure) : tabDelimitedFromSelectedProjects(&failure);
    if (text)
        FileExport::writeFile(path, *text);
    else
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("The Job Events Could Not Be Exported"),
                                                  failure + u' ' + tr("Nothing was written."));
}

// Goes through the projects in order and keeps the events already made when one fails. If the
// second of three has no due date, the first has its event and the third is not tried.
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
        // The day is taken in local time: a due date of 23:30 UTC on 4 May falls on 5 May at two
        // hours ahead of UTC. The event starts and ends on that same day.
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
    // The path is derived from the project's copy, so it is used only when it lies inside the
    // project folder.
    if (older.isEmpty() || !PathSafety::isInside(Project::projectSavePath(), older))
        return false;
    // The form without extension wins when both exist. Otherwise ".juvo" is added, and since that
    // name has not been tested yet, the next check is needed.
    const QString path = QFileInfo::exists(older) ? older : older + u".juvo"_s;
    if (!QFileInfo::exists(path))
        return false;
    FileManager::showItems({path});
    return true;
}

void ProjectListController::showInvoicesForSelectedProjects()
{
    // Comes before the selection test, so the child windows close even when no project is
    // selected.
    ChildWindows::ofMainWindow().closeChildWindows();
    const QList<std::shared_ptr<ProjectSpec>> projects = selectedProjects();
    if (projects.isEmpty())
        return;
    // The client is that of the first selected project. An invoice matches when it bills at least
    // one of the selected projects: with A and B selected, one for B and C matches. The predicate
    // holds `projects` by reference, so it must not be kept beyond this call.
    ClientListController::showInvoicesOfClient(
        projects.constFirst()->clientIdentifier(),
        [&projects](const ArchivedInvoice &invoice) {
            const QStringList billed = invoice.projectIDs();
            return std::any_of(projects.cbegin(), projects.cend(),
                               [&billed](const std::shared_ptr<ProjectSpec> &project) { return billed.contains(project->uniqueIdentifier()); });
        },
        tr("We couldn't find an invoice for the project.  The invoice was probably deleted."));
}
