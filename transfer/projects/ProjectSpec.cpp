/*
 * Carries a snapshot of a project's fields and computed figures between the data service, archives
 * and the interface. A copy is filled from a live Project, from a keyed archive or from a packed
 * stream, and the last two restore what their writing counterparts put in. The plain setters only
 * send an edit to the service and leave the copy's own field as it was; the calendar setters also
 * update the copy once the service has accepted. Work on job events partly uses the list held in
 * the copy and partly fetches the events anew by project identifier. Announcing a calendar change
 * needs a copy owned by a shared_ptr.
 */
#include "transfer/projects/ProjectSpec.h"

#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/io/PathSafety.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/DecimalUtils.h"
#include "foundation/numbers/LeadingNumber.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/Ordering.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PackedValues.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/TransactionKeys.h"
#include "model/hooks/ConnectionHooks.h"
#include "model/jobevents/RoundingLocale.h"
#include "model/projects/Project.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectReporting.h"
#include "transfer/InterfaceHooks.h"
#include "transfer/Logging.h"
#include "transfer/calendar/CalendarLinkHooks.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpecShared.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

const QString ProjectSpec::ArchiveClassName = u"ProjectSpec"_s;
const QString ProjectSpec::JobEventsSortDescriptorsKey = u"jobEventsSortDescriptors"_s;
const QString ProjectSpec::SyncRelatedValueDidChangeNotification = u"projectDidChangeSyncRelatedValue"_s;

using namespace ProjectSpecShared;
namespace PK = ProjectKeys;

namespace {

const QString WorkDisplayCodeIdentifier = u"work"_s;
const QString EstimateDisplayCodeIdentifier = u"estimate"_s;

const QString AlertImage = u"alert_image.tif"_s;

// Registers the class while the program starts; the comma expression turns the void call into a
// value that can initialise a bool. ArchiveClassName is defined further up in the same file and is
// therefore built first. Moving this line above it would register the class under a name that does
// not exist yet.
const bool g_projectSpecRegistered = (ProjectSpec::registerArchiveClass(), true);

} // namespace

// A new copy starts with an identifier of its own. Reading an archive or a packed stream that
// holds no identifier leaves this generated one in place.
ProjectSpec::ProjectSpec()
    : m_uniqueIdentifier(zyrfGenerateUniqueId())
{
}

ProjectSpec::ProjectSpec(Project &project)
{
    // The totals round every event's earnings several times, each in the same locale.
    const RoundingLocale rounding;
    // Paid status, balance, time, quantity, earnings and invoiced state come from this one result,
    // so they fit together. Asking the project for them one by one could repeat the work. Neither
    // the invoice information nor the job events are filled in by this constructor; the factories
    // below add the former.
    const Project::Totals totals = project.totals();
    m_projectCompleteStatus = project.projectCompleteStatus();
    m_uniqueIdentifier = project.uniqueIdentifier();
    m_clientIdentifier = project.clientIdentifier();
    m_projectPaidStatus = totals.paidStatus;
    m_projectName = project.projectName();
    m_projectNumber = project.projectNumber();
    m_projectStartDate = project.projectStartDate();
    m_projectDueDate = project.projectDueDate();
    m_projectNotes = project.projectNotes();
    m_calendarName = project.calendarName();
    m_projectBalance = totals.balance;
    m_hours = totals.hours;
    m_minutes = totals.minutes;
    m_quantity = totals.quantity;
    m_projectEarnings = totals.earnings;
    m_projectEstimate = project.projectEstimate();
    m_projectDisplayCode = project.projectDisplayCode();
    m_projectInvoiced = totals.invoiced;
    m_projectDiscountRate = project.projectDiscountRate();
    m_projectRate = project.projectRate();
    m_projectDiscounted = project.projectDiscounted();
    m_estimateSelected = project.estimateSelected();
    m_previousBalance = project.previousBalance();
    m_retainerBalance = project.retainerBalance();
    m_unInvoicedRetainerTotal = project.unInvoicedRetainerTotal();
    m_invoicedRetainerTotal = project.invoicedRetainerTotal();
    m_timerRunning = project.timerRunning();
    m_projectTime = totals.time;
    m_useFixedRate = project.useFixedRate();
    m_syncWithiCal = project.syncWithiCal();
    m_projectStatus = project.projectStatus();
    m_calendarIdentifier = project.calendarIdentifier();
    m_syncDirection = project.syncDirection();
    // The owning client's display name, as the client list of the data service has it.
    m_clientName = project.projectClientName();
}

ProjectSpecPtr ProjectSpec::initWithProjectForReport(Project &project)
{
    // The report information is drawn from the live project after the copy has been made, because
    // the copy itself holds no job events to report on. The project must not change between the
    // two steps, or the figures and the report would describe different states.
    auto copy = std::make_shared<ProjectSpec>(project);
    copy->m_invoiceInfo.insert(ProjectReporting(project).currentReportInfo());
    return copy;
}

ProjectSpecPtr ProjectSpec::initWithProjectForReportRowsApart(Project &project)
{
    auto copy = std::make_shared<ProjectSpec>(project);
    QList<JobEventReportRow> rows;
    // The rows leave through the reference argument instead of being part of the returned
    // dictionary. They are then handed to setReportRows, the same way readPacked hands over the
    // rows it has unpacked.
    copy->m_invoiceInfo.insert(ProjectReporting(project).currentReportInfoApart(rows));
    copy->setReportRows(std::move(rows));
    return copy;
}

ProjectSpecPtr ProjectSpec::initWithProjectForInvoice(Project &project)
{
    auto copy = std::make_shared<ProjectSpec>(project);
    copy->m_invoiceInfo.insert(ProjectReporting(project).currentInvoiceInfo());
    return copy;
}

// ---- Archives

void ProjectSpec::registerArchiveClass()
{
    // The test makes repeated calls harmless: this runs once at program start and again whenever
    // archiveClassNames() is asked for.
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectSpec>(ArchiveClassName);
}

QStringList ProjectSpec::archiveClassNames()
{
    // Registering here as well covers a read that happens during program start, before the static
    // registration in this file has run.
    registerArchiveClass();
    return {ArchiveClassName};
}

void ProjectSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    // The keys make the order of these lines free, unlike in writePacked. A field added here needs
    // its counterpart in initWithCoder under the same key and with the matching type, or it is
    // lost when the copy is read back.
    coder.encodeString(m_projectName, PK::ProjectName);
    coder.encodeString(m_projectNumber, PK::ProjectNumber);
    coder.encodeString(m_projectNotes, PK::ProjectNotes);
    coder.encodeDate(m_projectStartDate, PK::ProjectStartDate);
    coder.encodeDate(m_projectDueDate, PK::ProjectDueDate);
    coder.encodeString(m_uniqueIdentifier, PK::UniqueIdentifier);
    coder.encodeString(m_calendarIdentifier, PK::CalendarIdentifier);
    coder.encodeString(m_clientIdentifier, PK::ClientIdentifier);
    coder.encodeString(clientName(), PK::ClientName);
    coder.encodeInt(m_projectStatus, PK::ProjectStatus);
    coder.encodeInt(m_projectPaidStatus, PK::ProjectPaidStatus);
    coder.encodeInt(m_projectCompleteStatus, PK::ProjectCompleteStatus);
    coder.encodeInt(m_projectInvoiced, PK::ProjectInvoiced);
    coder.encodeInt(m_projectDiscounted, PK::ProjectDiscounted);
    coder.encodeString(m_calendarName, PK::CalendarName);
    // The stored text is written, not the answer of projectTime(), which depends on the
    // showTimeInDecimal setting. An archive thus does not take on the display preference of
    // whoever wrote it.
    coder.encodeString(m_projectTime, PK::ProjectTime);
    coder.encodeDouble(m_projectDiscountRate, PK::ProjectDiscountRate);
    coder.encodeDouble(m_projectRate, PK::ProjectRate);
    coder.encodeInt(m_hours, PK::Hours);
    coder.encodeInt(m_minutes, PK::Minutes);
    coder.encodeDouble(m_quantity, PK::Quantity);
    coder.encodeDouble(m_projectEarnings, PK::ProjectEarnings);
    coder.encodeDouble(m_projectBalance, PK::ProjectBalance);
    coder.encodeDouble(m_projectEstimate, PK::ProjectEstimate);
    coder.encodeDouble(m_previousBalance, PK::PreviousBalance);
    coder.encodeDouble(m_retainerBalance, PK::RetainerBalance);
    coder.encodeDouble(m_unInvoicedRetainerTotal, PK::UnInvoicedRetainerTotal);
    coder.encodeDouble(m_invoicedRetainerTotal, PK::InvoicedRetainerTotal);
    coder.encodeValue(invoiceInfo(), PK::InvoiceInfo);
    coder.encodeBool(m_timerRunning, PK::TimerRunning);
    coder.encodeBool(m_estimateSelected, PK::EstimateSelected);
    coder.encodeBool(m_syncWithiCal, PK::SyncWithiCal);
    coder.encodeInt(m_projectDisplayCode, PK::ProjectDisplayCode);
    coder.encodeInt(m_includeInAnalysis, PK::IncludeInAnalysis);
    coder.encodeBool(m_useFixedRate, PK::UseFixedRate);
    coder.encodeInt(syncDirection(), PK::SyncDirection);
}

bool ProjectSpec::initWithCoder(KeyedUnarchiver &coder)
{
    // The helpers below assign a field only when its key is present, so an archive without some of
    // the keys still loads and those fields keep the values they had. For an object made by the
    // default constructor these are its initial values.
    const auto has = [&coder](const QString &key) { return coder.containsValueForKey(key); };
    const auto text = [&](const QString &key, QString &field) {
        if (has(key))
            field = coder.decodeString(key);
    };
    const auto date = [&](const QString &key, QDateTime &field) {
        if (has(key))
            field = coder.decodeDate(key);
    };
    // The cast goes to the field's own type, so one helper serves signed and unsigned fields
    // alike. The reference has to be stripped first because decltype of a reference parameter is
    // itself a reference type.
    const auto integer = [&](const QString &key, auto &field) {
        if (has(key))
            field = std::remove_reference_t<decltype(field)>(coder.decodeInt(key));
    };
    const auto real = [&](const QString &key, auto &field) {
        if (has(key))
            field = std::remove_reference_t<decltype(field)>(coder.decodeDouble(key));
    };
    const auto flag = [&](const QString &key, bool &field) {
        if (has(key))
            field = coder.decodeBool(key);
    };
    text(PK::ProjectName, m_projectName);
    text(PK::ProjectNumber, m_projectNumber);
    text(PK::ProjectNotes, m_projectNotes);
    date(PK::ProjectStartDate, m_projectStartDate);
    date(PK::ProjectDueDate, m_projectDueDate);
    text(PK::UniqueIdentifier, m_uniqueIdentifier);
    text(PK::CalendarIdentifier, m_calendarIdentifier);
    text(PK::ClientIdentifier, m_clientIdentifier);
    // The name is decoded into a local because it is handed over through setClientName rather than
    // written to a field. Without the key, a null name is passed on.
    QString name;
    text(PK::ClientName, name);
    setClientName(name);
    integer(PK::ProjectStatus, m_projectStatus);
    integer(PK::ProjectPaidStatus, m_projectPaidStatus);
    integer(PK::ProjectCompleteStatus, m_projectCompleteStatus);
    integer(PK::ProjectInvoiced, m_projectInvoiced);
    integer(PK::ProjectDiscounted, m_projectDiscounted);
    text(PK::CalendarName, m_calendarName);
    text(PK::ProjectTime, m_projectTime);
    real(PK::ProjectDiscountRate, m_projectDiscountRate);
    real(PK::ProjectRate, m_projectRate);
    integer(PK::Hours, m_hours);
    integer(PK::Minutes, m_minutes);
    real(PK::Quantity, m_quantity);
    real(PK::ProjectEarnings, m_projectEarnings);
    real(PK::ProjectBalance, m_projectBalance);
    real(PK::ProjectEstimate, m_projectEstimate);
    real(PK::PreviousBalance, m_previousBalance);
    real(PK::RetainerBalance, m_retainerBalance);
    real(PK::UnInvoicedRetainerTotal, m_unInvoicedRetainerTotal);
    real(PK::InvoicedRetainerTotal, m_invoicedRetainerTotal);
    if (has(PK::InvoiceInfo)) {
        const QVariant info = coder.decodeValue(PK::InvoiceInfo);
        // A missing entry is accepted, but one of another type fails the whole read. Returning at
        // once leaves the fields below unread, so the caller must not use a copy for which this
        // method returned false.
        if (info.typeId() != QMetaType::QVariantMap) {
            coder.fail(u"the invoice information of project %1 is no dictionary"_s.arg(m_uniqueIdentifier));
            return false;
        }
        m_invoiceInfo.insert(info.toMap());
    }
    flag(PK::TimerRunning, m_timerRunning);
    flag(PK::EstimateSelected, m_estimateSelected);
    flag(PK::SyncWithiCal, m_syncWithiCal);
    integer(PK::ProjectDisplayCode, m_projectDisplayCode);
    integer(PK::IncludeInAnalysis, m_includeInAnalysis);
    flag(PK::UseFixedRate, m_useFixedRate);
    integer(PK::SyncDirection, m_syncDirection);
    // Failures in the decoding calls above are not checked one by one; they are gathered in the
    // coder and turn into a single answer here.
    return !coder.hasError();
}

QByteArray ProjectSpec::data() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    // An empty array is the sign of failure. It is logged and still returned, so a caller that
    // stores the result has to check for it first.
    if (archive.isEmpty())
        qCWarning(lcSpec).noquote() << "cannot archive the copy of project" << m_uniqueIdentifier << error;
    return archive;
}

ProjectSpecPtr ProjectSpec::initWithData(const QByteArray &data)
{
    QString error;
    // The result is null both for unreadable data and for an archive holding another class. In the
    // second case the unarchiver reports no error, and the warning uses "not a project" instead.
    auto project = std::dynamic_pointer_cast<ProjectSpec>(KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error));
    if (!project)
        qCWarning(lcSpec).noquote() << "cannot read a project copy:" << (error.isEmpty() ? u"not a project"_s : error);
    return project;
}

ProjectSpecPtr ProjectSpec::copy() const
{
    // The copy is made by writing and reading an archive, so it holds what encodeWithCoder writes
    // and nothing more. The job events in m_jobEvents are not among it. The result is null when
    // either half of the trip fails.
    return initWithData(data());
}

namespace {

// A job event group's rows nest no deeper in any real project.
constexpr int MaxRowDepth = 32;

void writePackedRows(PackedWriter &out, const QList<JobEventReportRow> &rows)
{
    using R = JobEventReportRow;
    // Rows are written without keys: first their number, then for each row a mask of its absent
    // fields and the values that are present. A row with just a name and a type becomes mask,
    // text, integer. readPackedRows must test the same fields in the same order, because one
    // skipped or swapped value makes everything after it unreadable.
    out.count(quint64(rows.size()));
    for (const R &row : rows) {
        out.count(row.absent);
        if (row.has(R::Name))
            out.text(row.name);
        // The earnings text is made from the earnings.
        if (row.has(R::Earnings) || row.has(R::EarningsInfo))
            out.decimal(row.earnings);
        if (row.has(R::Rate))
            out.decimal(row.rate);
        if (row.has(R::TimeAsString))
            out.text(row.timeAsString);
        if (row.has(R::Quantity))
            out.decimal(row.quantity);
        if (row.has(R::TotalTimeValue))
            out.decimal(row.totalTimeValue);
        if (row.has(R::UserLog))
            out.value(row.userLog);
        if (row.has(R::Type))
            out.integer(row.type);
        if (row.has(R::StartDate))
            out.date(row.startDate);
        if (row.has(R::EndDate))
            out.date(row.endDate);
        if (row.has(R::Notes))
            out.text(row.notes);
        if (row.has(R::Tax1))
            out.decimal(row.tax1);
        if (row.has(R::Tax2))
            out.decimal(row.tax2);
        if (row.has(R::Taxable))
            out.count(row.taxable);
        // Children follow their row directly in the same form, starting with their own number, so
        // a tree is written depth first.
        if (row.has(R::Children))
            writePackedRows(out, row.children);
    }
}

QList<JobEventReportRow> readPackedRows(PackedReader &in, int depth)
{
    using R = JobEventReportRow;
    QList<R> rows;
    // The top rows are read at depth 0, so levels 0 to 32 pass and level 33 fails. The limit keeps
    // damaged data from driving the recursion until the stack runs out.
    if (depth > MaxRowDepth) {
        in.fail(u"report rows nest too deep"_s);
        return rows;
    }
    // A row takes a byte at least.
    const quint64 count = in.count();
    rows.reserve(qsizetype(count));
    // The loop also ends at the first read error, so a large number of rows in damaged data does
    // not keep it running. The rows gathered until then may be incomplete; readPacked throws them
    // away together with the copy.
    for (quint64 i = 0; i < count && !in.hasError(); ++i) {
        R row;
        const quint64 absent = in.count(0);
        // A value above AllFields has bits that belong to no field. The test must come before the
        // cast to 32 bits: 4294967296 would be cut to 0 there and pass for a row with nothing
        // absent.
        if (absent > R::AllFields) {
            in.fail(u"a report row holds entries that are none"_s);
            break;
        }
        row.absent = quint32(absent);
        if (row.has(R::Name))
            row.name = in.text();
        // One number serves both entries, so the condition has to be the same "or" as in
        // writePackedRows. Testing Earnings alone would leave the number unread for a row that has
        // only the text, and shift all later reads.
        if (row.has(R::Earnings) || row.has(R::EarningsInfo))
            row.earnings = in.decimal();
        if (row.has(R::Rate))
            row.rate = in.decimal();
        if (row.has(R::TimeAsString))
            row.timeAsString = in.text();
        if (row.has(R::Quantity))
            row.quantity = in.decimal();
        if (row.has(R::TotalTimeValue))
            row.totalTimeValue = in.decimal();
        if (row.has(R::UserLog))
            row.userLog = in.value();
        // The packed integer has 64 bits and is limited to what an int can hold, so 3000000000
        // becomes 2147483647 instead of wrapping to a negative type.
        if (row.has(R::Type))
            row.type = int(std::clamp<qint64>(in.integer(), INT_MIN, INT_MAX));
        if (row.has(R::StartDate))
            row.startDate = in.date();
        if (row.has(R::EndDate))
            row.endDate = in.date();
        if (row.has(R::Notes))
            row.notes = in.text();
        if (row.has(R::Tax1))
            row.tax1 = in.decimal();
        if (row.has(R::Tax2))
            row.tax2 = in.decimal();
        if (row.has(R::Taxable))
            row.taxable = uint(std::min<quint64>(in.count(0), UINT_MAX));
        if (row.has(R::Children))
            row.children = readPackedRows(in, depth + 1);
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

void ProjectSpec::writePacked(PackedWriter &out, const QSet<QString> &hidden) const
{
    // A hidden figure is written as 0 rather than left out, because the reader expects a number at
    // that position. With the earnings key in the hidden set, the reader gets earnings of 0 and
    // every later field still lines up. Only the figures written through this helper obey the set.
    const auto figure = [&](const QString &key, double value) { out.real(hidden.contains(key) ? 0 : value); };
    // The values carry no keys and are recognised by position alone. A new field has to be added
    // at the same place in readPacked, and data packed before such a change no longer reads
    // correctly.
    out.text(m_projectName);
    out.text(m_projectNumber);
    out.text(m_projectNotes);
    out.date(m_projectStartDate);
    out.date(m_projectDueDate);
    out.text(m_uniqueIdentifier);
    out.text(m_calendarIdentifier);
    out.text(m_clientIdentifier);
    out.text(clientName());
    out.integer(m_projectStatus);
    out.integer(m_projectPaidStatus);
    out.integer(m_projectCompleteStatus);
    out.integer(m_projectInvoiced);
    out.integer(m_projectDiscounted);
    out.text(m_calendarName);
    out.text(m_projectTime);
    out.real(m_projectDiscountRate);
    figure(PK::ProjectRate, m_projectRate);
    out.integer(m_hours);
    out.integer(m_minutes);
    out.real(m_quantity);
    figure(PK::ProjectEarnings, m_projectEarnings);
    figure(PK::ProjectBalance, m_projectBalance);
    figure(PK::ProjectEstimate, m_projectEstimate);
    figure(PK::PreviousBalance, m_previousBalance);
    figure(PK::RetainerBalance, m_retainerBalance);
    figure(PK::UnInvoicedRetainerTotal, m_unInvoicedRetainerTotal);
    figure(PK::InvoicedRetainerTotal, m_invoicedRetainerTotal);
    out.value(m_invoiceInfo);
    // This flag tells the reader whether a row list follows. Without it, the timer flag of a copy
    // that has no separate rows would be taken for the number of rows.
    out.boolean(m_rowsApart);
    if (m_rowsApart)
        writePackedRows(out, m_reportRows);
    out.boolean(m_timerRunning);
    out.boolean(m_estimateSelected);
    out.boolean(m_syncWithiCal);
    out.integer(m_projectDisplayCode);
    out.count(m_includeInAnalysis);
    out.boolean(m_useFixedRate);
    out.integer(syncDirection());
}

ProjectSpecPtr ProjectSpec::readPacked(PackedReader &in)
{
    // The reads below follow writePacked line by line. They run on after an error without
    // checking, since the copy is given up as a whole at the end.
    auto copy = std::make_shared<ProjectSpec>();
    // What an archive leaves out keeps the value of a new copy.
    const auto text = [&in](QString &field) {
        // The value is read even when it is then ignored, because the stream has to move past it.
        // A null text keeps the field, whereas an empty one replaces it.
        QString value = in.text();
        if (!value.isNull())
            field = std::move(value);
    };
    const auto date = [&in](QDateTime &field) {
        const QDateTime value = in.date();
        if (value.isValid())
            field = value;
    };
    const auto integer = [&in](int &field) { field = int(std::clamp<qint64>(in.integer(), INT_MIN, INT_MAX)); };
    text(copy->m_projectName);
    text(copy->m_projectNumber);
    text(copy->m_projectNotes);
    date(copy->m_projectStartDate);
    date(copy->m_projectDueDate);
    text(copy->m_uniqueIdentifier);
    text(copy->m_calendarIdentifier);
    text(copy->m_clientIdentifier);
    copy->setClientName(in.text());
    integer(copy->m_projectStatus);
    integer(copy->m_projectPaidStatus);
    integer(copy->m_projectCompleteStatus);
    integer(copy->m_projectInvoiced);
    integer(copy->m_projectDiscounted);
    text(copy->m_calendarName);
    text(copy->m_projectTime);
    copy->m_projectDiscountRate = in.single();
    copy->m_projectRate = in.single();
    integer(copy->m_hours);
    integer(copy->m_minutes);
    copy->m_quantity = in.single();
    copy->m_projectEarnings = in.real();
    copy->m_projectBalance = in.real();
    copy->m_projectEstimate = in.real();
    copy->m_previousBalance = in.real();
    copy->m_retainerBalance = in.real();
    copy->m_unInvoicedRetainerTotal = in.real();
    copy->m_invoicedRetainerTotal = in.real();
    // A missing value is allowed and leaves the information empty. Another type marks the stream
    // as failed, and toMap() then yields an empty map, so the insert below does no harm before the
    // method returns null.
    const QVariant info = in.value();
    if (info.isValid() && info.typeId() != QMetaType::QVariantMap)
        in.fail(u"the invoice information of project %1 is no dictionary"_s.arg(copy->m_uniqueIdentifier));
    copy->m_invoiceInfo.insert(info.toMap());
    if (in.boolean())
        copy->setReportRows(readPackedRows(in, 0));
    copy->m_timerRunning = in.boolean();
    copy->m_estimateSelected = in.boolean();
    copy->m_syncWithiCal = in.boolean();
    integer(copy->m_projectDisplayCode);
    copy->m_includeInAnalysis = uint(std::min<quint64>(in.count(0), UINT_MAX));
    copy->m_useFixedRate = in.boolean();
    integer(copy->m_syncDirection);
    // A single failed read anywhere, including one inside the report rows, makes the whole result
    // null; callers never receive a partly filled copy.
    return in.hasError() ? nullptr : copy;
}

// ---- Derived answers

QString ProjectSpec::projectDisplayCodeIdentifier() const
{
    // Any code other than EstimateList is answered with the work identifier, so an unexpected
    // number still selects a list.
    return m_projectDisplayCode == EstimateList ? EstimateDisplayCodeIdentifier : WorkDisplayCodeIdentifier;
}

QString ProjectSpec::projectStatusImage() const
{
    // Only an open project can be late, and only when it has a due date. The comparison is strict
    // and includes the time of day: the image appears once the due moment has passed.
    const bool late = m_projectStatus == Open && m_projectDueDate.isValid() && Clock::current().now() > m_projectDueDate;
    return late ? AlertImage : QString();
}

QString ProjectSpec::projectEstimateImage() const
{
    // An estimate of 0 counts as no estimate. With an estimate of 1000, earnings of exactly 1000
    // show nothing and earnings of 1000.01 show the alert, unless the project is closed.
    const bool over = m_projectEstimate != 0 && m_projectStatus != Closed && m_projectEarnings > m_projectEstimate;
    return over ? AlertImage : QString();
}

QString ProjectSpec::projectTime() const
{
    // The setting is read on each call, so the same copy can answer differently after the user
    // changes it. The decimal text is built from the hours and minutes; the other form is the text
    // stored when the copy was made.
    if (Defaults::standard().boolForKey(u"showTimeInDecimal"_s))
        return decimalHoursText(m_hours, m_minutes);
    return m_projectTime;
}

qint64 ProjectSpec::projectNumberAsLongLong() const
{
    return leadingLongLongValue(m_projectNumber);
}

double ProjectSpec::earningsFromTaxes1() const
{
    // The sum covers the events held in this copy and is 0 when none have been attached. Nothing
    // is fetched from the service and nothing is rounded here.
    double sum = 0;
    for (const JobEventGroupSpecPtr &event : m_jobEvents)
        sum += event->earningsFromTaxes1();
    return sum;
}

double ProjectSpec::earningsFromTaxes2() const
{
    double sum = 0;
    for (const JobEventGroupSpecPtr &event : m_jobEvents)
        sum += event->earningsFromTaxes2();
    return sum;
}

QString ProjectSpec::savePath() const
{
    // When no path can be formed from the identifier, the answer is a null string, which callers
    // have to check before they use it as a file location.
    return PathSafety::identifierPath(Project::projectSavePath(), m_uniqueIdentifier).value_or(QString());
}

JobEventGroupSpecPtr ProjectSpec::parentForItem(const JobEventGroupSpec *item) const
{
    // Items are compared by address, so an equal event from another fetch is not found. Null has
    // two meanings: the item stands at the top level, or it is not among the events and their
    // direct children. Deeper levels are not searched.
    const auto is = [item](const JobEventGroupSpecPtr &event) { return event.get() == item; };
    if (std::any_of(m_jobEvents.cbegin(), m_jobEvents.cend(), is))
        return nullptr;
    for (const JobEventGroupSpecPtr &event : m_jobEvents) {
        if (std::any_of(event->children().cbegin(), event->children().cend(), is))
            return event;
    }
    return nullptr;
}

bool ProjectSpec::checkTimerRunning() const
{
    // The answer comes from the events the job event list supplies, not from m_jobEvents, which
    // may be empty in this copy.
    const auto shown = InterfaceHooks::current().jobEventListJobEvents();
    return std::any_of(shown.cbegin(), shown.cend(), [](const JobEventGroupSpecPtr &e) { return e->timerRunning(); });
}

void ProjectSpec::stopAllTimers(QObject *sender) const
{
    // The events are fetched anew, so this works on a copy without attached events and uses the
    // timer states the service holds now. Events whose timer is not running are left alone.
    const auto events = JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().jobEventsForProjectWithId(m_uniqueIdentifier));
    for (const JobEventGroupSpecPtr &event : events) {
        if (event->timerRunning())
            event->stopAllTimers(sender);
    }
}

QVariant ProjectSpec::valueForUndefinedKey(const QString &key) const
{
    // Keys of the invoice information are answered as if they were properties of the project. An
    // unknown key is no error: it is logged and gives an invalid value.
    if (invoiceInfoKeys().contains(key))
        return invoiceValue(key);
    qCInfo(lcSpec).noquote() << u"called nil key %1 on project spec, returning nil"_s.arg(key);
    return {};
}

// ---- Edits sent to the data service

bool ProjectSpec::sendEdit(const QVariant &value, const QString &key) const
{
    // All edits of this class leave through this call, which names the project and its client. The
    // copy's field does not change here, so a getter keeps its old answer after a plain setter.
    // The result tells whether the service took the edit; the calendar setters depend on it.
    return ConnectionHooks::current().projectWithIdTakeValue(m_uniqueIdentifier, m_clientIdentifier, value, key);
}

bool ProjectSpec::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    sendEdit(value, key);
    return true;
}

void ProjectSpec::setProjectName(const QString &name)
{
    sendEdit(name, PK::ProjectName);
}

void ProjectSpec::setProjectNumber(const QString &number)
{
    sendEdit(number, PK::ProjectNumber);
}

void ProjectSpec::setProjectNotes(const QString &notes)
{
    sendEdit(notes, PK::ProjectNotes);
}

void ProjectSpec::setProjectStartDate(const QDateTime &date)
{
    sendEdit(date, PK::ProjectStartDate);
}

void ProjectSpec::setProjectDueDate(const QDateTime &date)
{
    sendEdit(date, PK::ProjectDueDate);
}

void ProjectSpec::setProjectStatus(int status)
{
    // The interface is asked to commit open editing before the new status goes out. In the
    // opposite order, that input would reach the service after the status change.
    InterfaceHooks::current().commitSelectedProjectEditing();
    sendEdit(status, PK::ProjectStatus);
}

void ProjectSpec::setUseFixedRate(bool useFixedRate)
{
    InterfaceHooks::current().commitSelectedProjectEditing();
    sendEdit(useFixedRate, PK::UseFixedRate);
}

void ProjectSpec::setProjectRate(float rate)
{
    sendEdit(rate, PK::ProjectRate);
}

void ProjectSpec::setProjectDiscountRate(float rate)
{
    sendEdit(rate, PK::ProjectDiscountRate);
    // The refresh comes after the edit, since job events loaded before it would still be reckoned
    // with the old discount.
    InterfaceHooks::current().refreshJobEvents();
}

void ProjectSpec::setProjectDiscounted(int discounted)
{
    // Any number other than 0 is sent as 1, so the service receives a plain on or off.
    sendEdit(discounted ? 1 : 0, PK::ProjectDiscounted);
    InterfaceHooks::current().refreshJobEvents();
}

void ProjectSpec::setSyncDirection(int direction)
{
    sendEdit(direction, PK::SyncDirection);
}

void ProjectSpec::setSyncWithiCal(bool sync)
{
    sendEdit(sync, PK::SyncWithiCal);
    // Switching synchronisation off announces nothing, nor does switching it on without a linked
    // calendar. The calendar() call is more than a test: it also moves this project to the end of
    // the calendar's list.
    if (sync && calendar())
        postSyncValueDidChangeNotification();
}

void ProjectSpec::setProjectDisplayCodeIdentifier(const QString &identifier)
{
    // Only the exact work identifier gives 0; every other text, an empty one included, gives 1.
    sendEdit(identifier == WorkDisplayCodeIdentifier ? 0 : 1, PK::ProjectDisplayCode);
}

// ---- Calendar links

namespace {
// Calendar synchronisation catches up once the edit has had time to reach the service.
constexpr int SyncNotificationDelayMilliseconds = 500;

// A record lists a project once, at the end.
void listLast(JUVCalendar &calendar, const QString &projectIdentifier)
{
    // Removing comes first so that the size read below is already the right end position. With A,
    // B, C and the project A, the list shrinks to B, C and A goes in at index 2.
    calendar.removeInProjectIdsIdMatching(projectIdentifier);
    calendar.insertObjectInProjectIdsAtIndex(projectIdentifier, calendar.projectIds().size());
}
} // namespace

void ProjectSpec::postSyncValueDidChangeNotification() const
{
    // The notification names this copy, so the copy lives until it has gone out.
    std::shared_ptr<const ProjectSpec> self = weak_from_this().lock();
    // The lock fails for a copy on the stack or in a unique_ptr. Such a copy could be gone before
    // the timer fires, so nothing is scheduled.
    if (!self) {
        qCCritical(lcSpec) << "a project copy that nothing owns cannot announce a calendar change";
        return;
    }
    // Passes wait for the answer from now on, not from when the question opens.
    CalendarLinkHooks::current().firstSyncWillBeAsked(m_uniqueIdentifier);
    // Receivers get a bare pointer that the captured self keeps alive while the notification is
    // posted; one that needs the copy for longer must hold its own reference. Each call starts its
    // own timer, so two changes within half a second send two notifications. With the application
    // object as context, the call is dropped if that object is destroyed first.
    QTimer::singleShot(SyncNotificationDelayMilliseconds, QCoreApplication::instance(),
                       [self] { NotificationCenter::defaultCenter().post(SyncRelatedValueDidChangeNotification, self.get()); });
}

JUVCalendarPtr ProjectSpec::calendar() const
{
    // This getter has a side effect: a found calendar has its project list reordered in memory,
    // and nothing is written to disk here. Without a calendar for the identifier the answer is
    // null.
    const JUVCalendarPtr linked = CalendarLinkHooks::current().calendarWithId(m_calendarIdentifier);
    if (linked)
        listLast(*linked, m_uniqueIdentifier);
    return linked;
}

bool ProjectSpec::setCalendar(const JUVCalendarPtr &calendar)
{
    // A null calendar removes the link: the service is sent an invalid value, and the copy's
    // identifier becomes null.
    const QString identifier = calendar ? calendar->calendarIdentifier() : QString();
    // The links follow what the service holds.
    if (!sendEdit(identifier.isNull() ? QVariant() : QVariant(identifier), PK::CalendarIdentifier))
        return false;
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    // The previous calendar has to be looked up before m_calendarIdentifier is overwritten below.
    // Removing before adding also suits the case where old and new are the same calendar, as the
    // project then ends up listed once.
    if (const JUVCalendarPtr previous = links.calendarWithId(m_calendarIdentifier))
        previous->removeInProjectIdsIdMatching(m_uniqueIdentifier);
    if (calendar)
        listLast(*calendar, m_uniqueIdentifier);
    // One write after both lists have changed stores the removal and the new entry together;
    // writing in between could leave the project on disk without any calendar.
    links.writeCalendarListToDisk();
    m_calendarIdentifier = identifier;
    if (m_syncWithiCal)
        postSyncValueDidChangeNotification();
    return true;
}

bool ProjectSpec::setCalendarName(const QString &name)
{
    // The link of that title is set as setCalendar sets a link: saved, and kept in the copy.
    const JUVCalendarPtr named = CalendarLinkHooks::current().calendarWithName(name);
    if (!named) {
        // An unknown name counts as handled: the method returns true and leaves name and link
        // alone. False is kept for an edit that the service refused.
        qCWarning(lcSpec).noquote() << "no calendar named" << name << "for project" << m_uniqueIdentifier << "; its calendar stays";
        return true;
    }
    // Two edits go out, first the name and then, through setCalendar, the identifier. If the
    // service refuses the name, the link is not touched.
    if (!sendEdit(name, PK::CalendarName))
        return false;
    m_calendarName = name;
    return setCalendar(named);
}

void ProjectSpec::createAddSyncRecordsForExistingJobEvents() const
{
    // No answer, or an answer without timed events, ends the method before any record is added or
    // written.
    const QByteArray answer = ConnectionHooks::current().workJobEventsForProject(m_uniqueIdentifier);
    if (answer.isEmpty())
        return;
    const QList<JobEventGroupSpecPtr> events = TimedJobEventSpec::timedEventsPredicate().filtered(JobEventSpecFactory::jobEventsWithData(answer));
    if (events.isEmpty())
        return;
    // The calendar is looked up once for all events, because every call of calendar() rearranges
    // its project list. It may be null and is passed on as it is.
    const JUVCalendarPtr linked = calendar();
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    for (const JobEventGroupSpecPtr &event : events)
        links.addTypeSyncRecordForCalendar(event, m_uniqueIdentifier, linked);
    links.writeSyncRecords();
}

void ProjectSpec::deleteJobEventSyncRecords() const
{
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    // The events come from the service at this moment, so a record whose event no longer exists
    // there is not found by this loop. Timed events without a record are skipped.
    for (const JobEventGroupSpecPtr &event : TimedJobEventSpec::timedEventsPredicate().filtered(jobEventSpecs())) {
        if (const SyncRecordPtr record = links.findSyncRecordWithIdentifier(event->uniqueIdentifier()))
            links.removeSyncRecord(record);
    }
    // The records are written once after the loop rather than after each removal, and also when
    // nothing was removed.
    links.writeSyncRecords();
}

QList<JobEventGroupSpecPtr> ProjectSpec::jobEventSpecs() const
{
    const auto events = JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().jobEventsForProjectWithId(m_uniqueIdentifier));
    // A const copy still becomes the project of the events it hands out.
    const ProjectSpecPtr self = std::const_pointer_cast<ProjectSpec>(weak_from_this().lock());
    for (const JobEventGroupSpecPtr &event : events)
        event->setProjectSpec(self);
    return events;
}

// ---- Utilities

QList<ProjectSpecPtr> ProjectSpec::projectSpecsMatchingProjectSpecs(const QList<ProjectSpecPtr> &projects, const QList<ProjectSpecPtr> &matching)
{
    QList<ProjectSpecPtr> matched;
    // The result keeps the order of the first list and holds its objects, not those of the second.
    // Matching goes by identifier, so two different copies of one project count as the same. The
    // second list is searched once per project, which adds up for long lists.
    for (const ProjectSpecPtr &project : projects) {
        if (indexOfObjectWithIdentifier(matching, project->uniqueIdentifier()) >= 0)
            matched.append(project);
    }
    return matched;
}

QString ProjectSpec::registeredClientName() const
{
    // The name is looked up when asked for and can therefore differ from the client name stored in
    // the copy. It is null when no client is registered for the identifier.
    const std::shared_ptr<ClientSpec> client = InterfaceHooks::current().clientSpecForId(m_clientIdentifier);
    return client ? client->clientName() : QString();
}

QVariantMap ProjectSpec::notificationDictionary() const
{
    // The amount is entered in every case, the other entries only when they have a value. Earnings
    // of 1234.567 become 1234.57. The client's registered name is preferred over the project's own
    // name.
    QVariantMap d;
    // Exact to the cent: a single-precision number loses cents above 100,000.
    d.insert(TransactionKeys::Amount, QVariant::fromValue(Decimal::fromDouble(m_projectEarnings).rounded(2, Decimal::RoundingMode::Plain)));
    const QString client = registeredClientName();
    const QString name = client.isEmpty() ? m_projectName : client;
    // A transaction named by nothing is left unnamed rather than given an empty name.
    if (!name.isEmpty())
        d.insert(TransactionKeys::Name, name);
    if (!m_projectNotes.isNull())
        d.insert(TransactionKeys::Memo, m_projectNotes);
    if (m_projectDueDate.isValid())
        d.insert(TransactionKeys::Date, m_projectDueDate);
    return d;
}

QVariantMap ProjectSpec::dictionary() const
{
    QVariantMap d;
    QVariantList events;
    for (const JobEventGroupSpecPtr &event : m_jobEvents)
        events.append(event->dictionary());
    // The list is entered even when empty. It holds the events attached to this copy; none are
    // fetched for it.
    d.insert(PK::JobEvents, events);
    // A null text leaves its key out, while an empty one is entered, so a reader can tell a value
    // never set from one that was cleared. Dates are left out when invalid.
    const auto text = [&d](const QString &key, const QString &value) {
        if (!value.isNull())
            d.insert(key, value);
    };
    text(PK::ProjectName, m_projectName);
    text(PK::ProjectNumber, m_projectNumber);
    text(PK::ProjectNotes, m_projectNotes);
    text(PK::UniqueIdentifier, m_uniqueIdentifier);
    if (m_projectStartDate.isValid())
        d.insert(PK::ProjectStartDate, m_projectStartDate);
    if (m_projectDueDate.isValid())
        d.insert(PK::ProjectDueDate, m_projectDueDate);
    text(PK::CalendarName, m_calendarName);
    d.insert(PK::ProjectInvoiced, qint64(m_projectInvoiced));
    d.insert(PK::ProjectPaidStatus, qint64(m_projectPaidStatus));
    d.insert(PK::ProjectCompleteStatus, qint64(m_projectCompleteStatus));
    d.insert(PK::ProjectEstimate, m_projectEstimate);
    d.insert(PK::ProjectDiscountRate, m_projectDiscountRate);
    d.insert(PK::ProjectDiscounted, qint64(m_projectDiscounted));
    return d;
}

// ---- Sorting

int ProjectSpec::timeTotal() const
{
    // Minutes and quantity are added as plain numbers to give one sort value: 2 hours 5 minutes
    // with a quantity of 1.5 gives 125 + 1.5 = 126.5, cut to 126. Projects that differ only in the
    // fraction therefore compare as equal.
    return int(float(m_hours * 60 + m_minutes) + m_quantity);
}

ProjectSpec::Comparison ProjectSpec::comparisonNamed(const QString &name)
{
    // The table is built on the first call and shared by later ones. A key that users can sort by
    // needs an entry here, and texts without a value come before those with one.
    static const auto table = Ordering::Table<ProjectSpec>()
                                  .add(PK::ProjectName, &ProjectSpec::m_projectName, &ProjectSpec::projectName, Ordering::compareTextsAbsentFirst)
                                  .add(PK::ProjectNumber, &ProjectSpec::m_projectNumber, &ProjectSpec::projectNumber, Ordering::compareTextsAbsentFirst)
                                  .add(PK::ProjectNotes, &ProjectSpec::m_projectNotes, &ProjectSpec::projectNotes, Ordering::compareTextsAbsentFirst)
                                  // By the names of the clients registered for the client identifiers.
                                  .add(PK::ClientIdentifier, &ProjectSpec::registeredClientName, Ordering::compareTextsAbsentFirst)
                                  .add(PK::ProjectStartDate, &ProjectSpec::m_projectStartDate, &ProjectSpec::projectStartDate, Ordering::compareDates)
                                  .add(PK::ProjectDueDate, &ProjectSpec::m_projectDueDate, &ProjectSpec::projectDueDate, Ordering::compareDates)
                                  .add(PK::ProjectStatus, &ProjectSpec::m_projectStatus, &ProjectSpec::projectStatus, Ordering::natural)
                                  .add(PK::ProjectPaidStatus, &ProjectSpec::m_projectPaidStatus, &ProjectSpec::projectPaidStatus, Ordering::natural)
                                  .add(PK::ProjectCompleteStatus, &ProjectSpec::m_projectCompleteStatus, &ProjectSpec::projectCompleteStatus, Ordering::natural)
                                  .add(PK::ProjectInvoiced, &ProjectSpec::m_projectInvoiced, &ProjectSpec::projectInvoiced, Ordering::natural)
                                  // By the minutes plus the quantity, truncated.
                                  .add(PK::ProjectTime, &ProjectSpec::timeTotal, Ordering::natural)
                                  .add(PK::ProjectEstimate, &ProjectSpec::m_projectEstimate, &ProjectSpec::projectEstimate, Ordering::natural)
                                  .add(PK::ProjectBalance, &ProjectSpec::m_projectBalance, &ProjectSpec::projectBalance, Ordering::natural)
                                  .add(PK::ProjectEarnings, &ProjectSpec::m_projectEarnings, &ProjectSpec::projectEarnings, Ordering::natural);
    return table.named(name);
}

void ProjectSpec::sortProjects(QList<ProjectSpecPtr> &projects, Comparison comparison)
{
    // A null comparison leaves the list in its present order.
    if (!comparison)
        return;
    // The stable sort keeps projects that compare as equal in their earlier order, so sorting by a
    // second key first and the main key afterwards combines both. The test has to be "below zero":
    // counting equal projects as smaller would break the ordering the algorithm requires. The list
    // must hold no null pointers, since both sides are dereferenced.
    std::stable_sort(projects.begin(), projects.end(), [comparison](const ProjectSpecPtr &a, const ProjectSpecPtr &b) { return comparison(*a, *b) < 0; });
}
