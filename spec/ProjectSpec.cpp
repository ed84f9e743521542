#include "spec/ProjectSpec.h"

#include "foundation/ChangeNotifications.h"
#include "foundation/Clock.h"
#include "foundation/CurrencyText.h"
#include "foundation/Decimal.h"
#include "foundation/DecimalUtils.h"
#include "foundation/Defaults.h"
#include "foundation/DurationText.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/LeadingNumber.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Ordering.h"
#include "foundation/PathSafety.h"
#include "foundation/UniqueIdentifier.h"
#include "model/Project.h"
#include "model/ProjectReporting.h"
#include "spec/CalendarLinkHooks.h"
#include "spec/ClientSpec.h"
#include "spec/ConnectionHooks.h"
#include "spec/InterfaceHooks.h"
#include "spec/JobEventSpecFactory.h"
#include "spec/Logging.h"
#include "spec/ProjectSpecShared.h"
#include "spec/TimedJobEventSpec.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString ProjectSpec::ArchiveClassName = u"ProjectSpec"_s;
const QString ProjectSpec::JobEventsSortDescriptorsKey = u"jobEventsSortDescriptors"_s;
const QString ProjectSpec::SyncRelatedValueDidChangeNotification = u"projectDidChangeSyncRelatedValue"_s;

using namespace ProjectSpecShared;

namespace {

const QString WorkDisplayCodeIdentifier = u"work"_s;
const QString EstimateDisplayCodeIdentifier = u"estimate"_s;

const QString ProjectNameKey = u"projectName"_s;
const QString ProjectNumberKey = u"projectNumber"_s;
const QString ProjectNotesKey = u"projectNotes"_s;
const QString ProjectStartDateKey = u"projectStartDate"_s;
const QString ProjectDueDateKey = u"projectDueDate"_s;
const QString UniqueIdentifierKey = u"uniqueIdentifier"_s;
const QString CalendarIdentifierKey = u"calendarIdentifier"_s;
const QString ClientIdentifierKey = u"clientIdentifier"_s;
const QString ClientNameKey = u"clientName"_s;
const QString ProjectStatusKey = u"projectStatus"_s;
const QString ProjectPaidStatusKey = u"projectPaidStatus"_s;
const QString ProjectCompleteStatusKey = u"projectCompleteStatus"_s;
const QString ProjectInvoicedKey = u"projectInvoiced"_s;
const QString ProjectDiscountedKey = u"projectDiscounted"_s;
const QString CalendarNameKey = u"calendarName"_s;
const QString ProjectTimeKey = u"projectTime"_s;
const QString ProjectDiscountRateKey = u"projectDiscountRate"_s;
const QString ProjectRateKey = u"projectRate"_s;
const QString HoursKey = u"hours"_s;
const QString MinutesKey = u"minutes"_s;
const QString QuantityKey = u"quantity"_s;
const QString ProjectEarningsKey = u"projectEarnings"_s;
const QString ProjectBalanceKey = u"projectBalance"_s;
const QString ProjectEstimateKey = u"projectEstimate"_s;
const QString PreviousBalanceKey = u"previousBalance"_s;
const QString RetainerBalanceKey = u"retainerBalance"_s;
const QString UnInvoicedRetainerTotalKey = u"unInvoicedRetainerTotal"_s;
const QString InvoicedRetainerTotalKey = u"invoicedRetainerTotal"_s;
const QString InvoiceInfoKey = u"invoiceInfo"_s;
const QString TimerRunningKey = u"timerRunning"_s;
const QString EstimateSelectedKey = u"estimateSelected"_s;
const QString SyncWithiCalKey = u"syncWithiCal"_s;
const QString ProjectDisplayCodeKey = u"projectDisplayCode"_s;
const QString IncludeInAnalysisKey = u"includeInAnalysis"_s;
const QString UseFixedRateKey = u"useFixedRate"_s;
const QString SyncDirectionKey = u"syncDirection"_s;

const QString AlertImage = u"alert_image.tif"_s;

const bool g_registered = (ProjectSpec::registerArchiveClass(), true);

} // namespace

ProjectSpec::ProjectSpec()
    : m_uniqueIdentifier(zyrfGenerateUniqueId())
{
}

ProjectSpec::ProjectSpec(Project &project)
{
    m_projectCompleteStatus = project.projectCompleteStatus();
    m_uniqueIdentifier = project.uniqueIdentifier();
    m_clientIdentifier = project.clientIdentifier();
    m_projectPaidStatus = project.projectPaidStatus();
    m_projectName = project.projectName();
    m_projectNumber = project.projectNumber();
    m_projectStartDate = project.projectStartDate();
    m_projectDueDate = project.projectDueDate();
    m_projectNotes = project.projectNotes();
    m_calendarName = project.calendarName();
    m_projectBalance = project.projectBalance();
    m_hours = project.hours();
    m_minutes = project.minutes();
    m_quantity = project.quantity();
    m_projectEarnings = project.projectEarnings();
    m_projectEstimate = project.projectEstimate();
    m_projectDisplayCode = project.projectDisplayCode();
    m_projectInvoiced = project.projectInvoiced();
    m_projectDiscountRate = project.projectDiscountRate();
    m_projectRate = project.projectRate();
    m_projectDiscounted = project.projectDiscounted();
    m_estimateSelected = project.estimateSelected();
    m_previousBalance = project.previousBalance();
    m_retainerBalance = project.retainerBalance();
    m_unInvoicedRetainerTotal = project.unInvoicedRetainerTotal();
    m_invoicedRetainerTotal = project.invoicedRetainerTotal();
    m_timerRunning = project.timerRunning();
    m_projectTime = project.projectTime();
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
    auto copy = std::make_shared<ProjectSpec>(project);
    copy->m_invoiceInfo.insert(ProjectReporting(project).currentReportInfo());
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
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<ProjectSpec>(ArchiveClassName);
}

QStringList ProjectSpec::archiveClassNames()
{
    registerArchiveClass();
    return {ArchiveClassName};
}

void ProjectSpec::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(m_projectName, ProjectNameKey);
    coder.encodeString(m_projectNumber, ProjectNumberKey);
    coder.encodeString(m_projectNotes, ProjectNotesKey);
    coder.encodeDate(m_projectStartDate, ProjectStartDateKey);
    coder.encodeDate(m_projectDueDate, ProjectDueDateKey);
    coder.encodeString(m_uniqueIdentifier, UniqueIdentifierKey);
    coder.encodeString(m_calendarIdentifier, CalendarIdentifierKey);
    coder.encodeString(m_clientIdentifier, ClientIdentifierKey);
    coder.encodeString(clientName(), ClientNameKey);
    coder.encodeInt(m_projectStatus, ProjectStatusKey);
    coder.encodeInt(m_projectPaidStatus, ProjectPaidStatusKey);
    coder.encodeInt(m_projectCompleteStatus, ProjectCompleteStatusKey);
    coder.encodeInt(m_projectInvoiced, ProjectInvoicedKey);
    coder.encodeInt(m_projectDiscounted, ProjectDiscountedKey);
    coder.encodeString(m_calendarName, CalendarNameKey);
    coder.encodeString(m_projectTime, ProjectTimeKey);
    coder.encodeDouble(m_projectDiscountRate, ProjectDiscountRateKey);
    coder.encodeDouble(m_projectRate, ProjectRateKey);
    coder.encodeInt(m_hours, HoursKey);
    coder.encodeInt(m_minutes, MinutesKey);
    coder.encodeDouble(m_quantity, QuantityKey);
    coder.encodeDouble(m_projectEarnings, ProjectEarningsKey);
    coder.encodeDouble(m_projectBalance, ProjectBalanceKey);
    coder.encodeDouble(m_projectEstimate, ProjectEstimateKey);
    coder.encodeDouble(m_previousBalance, PreviousBalanceKey);
    coder.encodeDouble(m_retainerBalance, RetainerBalanceKey);
    coder.encodeDouble(m_unInvoicedRetainerTotal, UnInvoicedRetainerTotalKey);
    coder.encodeDouble(m_invoicedRetainerTotal, InvoicedRetainerTotalKey);
    coder.encodeValue(m_invoiceInfo, InvoiceInfoKey);
    coder.encodeBool(m_timerRunning, TimerRunningKey);
    coder.encodeBool(m_estimateSelected, EstimateSelectedKey);
    coder.encodeBool(m_syncWithiCal, SyncWithiCalKey);
    coder.encodeInt(m_projectDisplayCode, ProjectDisplayCodeKey);
    coder.encodeInt(m_includeInAnalysis, IncludeInAnalysisKey);
    coder.encodeBool(m_useFixedRate, UseFixedRateKey);
    coder.encodeInt(syncDirection(), SyncDirectionKey);
}

bool ProjectSpec::initWithCoder(KeyedUnarchiver &coder)
{
    const auto has = [&coder](const QString &key) { return coder.containsValueForKey(key); };
    const auto text = [&](const QString &key, QString &field) {
        if (has(key))
            field = coder.decodeString(key);
    };
    const auto date = [&](const QString &key, QDateTime &field) {
        if (has(key))
            field = coder.decodeDate(key);
    };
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
    text(ProjectNameKey, m_projectName);
    text(ProjectNumberKey, m_projectNumber);
    text(ProjectNotesKey, m_projectNotes);
    date(ProjectStartDateKey, m_projectStartDate);
    date(ProjectDueDateKey, m_projectDueDate);
    text(UniqueIdentifierKey, m_uniqueIdentifier);
    text(CalendarIdentifierKey, m_calendarIdentifier);
    text(ClientIdentifierKey, m_clientIdentifier);
    QString name;
    text(ClientNameKey, name);
    setClientName(name);
    integer(ProjectStatusKey, m_projectStatus);
    integer(ProjectPaidStatusKey, m_projectPaidStatus);
    integer(ProjectCompleteStatusKey, m_projectCompleteStatus);
    integer(ProjectInvoicedKey, m_projectInvoiced);
    integer(ProjectDiscountedKey, m_projectDiscounted);
    text(CalendarNameKey, m_calendarName);
    text(ProjectTimeKey, m_projectTime);
    real(ProjectDiscountRateKey, m_projectDiscountRate);
    real(ProjectRateKey, m_projectRate);
    integer(HoursKey, m_hours);
    integer(MinutesKey, m_minutes);
    real(QuantityKey, m_quantity);
    real(ProjectEarningsKey, m_projectEarnings);
    real(ProjectBalanceKey, m_projectBalance);
    real(ProjectEstimateKey, m_projectEstimate);
    real(PreviousBalanceKey, m_previousBalance);
    real(RetainerBalanceKey, m_retainerBalance);
    real(UnInvoicedRetainerTotalKey, m_unInvoicedRetainerTotal);
    real(InvoicedRetainerTotalKey, m_invoicedRetainerTotal);
    if (has(InvoiceInfoKey)) {
        const QVariant info = coder.decodeValue(InvoiceInfoKey);
        if (info.typeId() != QMetaType::QVariantMap) {
            coder.fail(u"the invoice information of project %1 is no dictionary"_s.arg(m_uniqueIdentifier));
            return false;
        }
        m_invoiceInfo.insert(info.toMap());
    }
    flag(TimerRunningKey, m_timerRunning);
    flag(EstimateSelectedKey, m_estimateSelected);
    flag(SyncWithiCalKey, m_syncWithiCal);
    integer(ProjectDisplayCodeKey, m_projectDisplayCode);
    integer(IncludeInAnalysisKey, m_includeInAnalysis);
    flag(UseFixedRateKey, m_useFixedRate);
    integer(SyncDirectionKey, m_syncDirection);
    return !coder.hasError();
}

QByteArray ProjectSpec::data() const
{
    QString error;
    const QByteArray archive = KeyedArchiver::archivedData(*this, &error);
    if (archive.isEmpty())
        qCWarning(lcSpec).noquote() << "cannot archive the copy of project" << m_uniqueIdentifier << error;
    return archive;
}

ProjectSpecPtr ProjectSpec::initWithData(const QByteArray &data)
{
    QString error;
    auto project = std::dynamic_pointer_cast<ProjectSpec>(KeyedUnarchiver::unarchivedObject(data, archiveClassNames(), &error));
    if (!project)
        qCWarning(lcSpec).noquote() << "cannot read a project copy:" << (error.isEmpty() ? u"not a project"_s : error);
    return project;
}

ProjectSpecPtr ProjectSpec::copy() const
{
    return initWithData(data());
}

// ---- Derived answers

QString ProjectSpec::projectDisplayCodeIdentifier() const
{
    return m_projectDisplayCode == EstimateList ? EstimateDisplayCodeIdentifier : WorkDisplayCodeIdentifier;
}

QString ProjectSpec::projectStatusImage() const
{
    const bool late = m_projectStatus == Open && m_projectDueDate.isValid() && Clock::current().now() > m_projectDueDate;
    return late ? AlertImage : QString();
}

QString ProjectSpec::projectEstimateImage() const
{
    const bool over = m_projectEstimate != 0 && m_projectStatus != Closed && m_projectEarnings > m_projectEstimate;
    return over ? AlertImage : QString();
}

QString ProjectSpec::projectTime() const
{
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
    return PathSafety::identifierPath(Project::projectSavePath(), m_uniqueIdentifier).value_or(QString());
}

JobEventGroupSpecPtr ProjectSpec::parentForItem(const JobEventGroupSpec *item) const
{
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
    const auto shown = InterfaceHooks::current().jobEventListJobEvents();
    return std::any_of(shown.cbegin(), shown.cend(), [](const JobEventGroupSpecPtr &e) { return e->timerRunning(); });
}

void ProjectSpec::stopAllTimers(QObject *sender) const
{
    const auto events = JobEventSpecFactory::jobEventsWithData(ConnectionHooks::current().jobEventsForProjectWithId(m_uniqueIdentifier));
    for (const JobEventGroupSpecPtr &event : events) {
        if (event->timerRunning())
            event->stopAllTimers(sender);
    }
}

QVariant ProjectSpec::valueForUndefinedKey(const QString &key) const
{
    if (invoiceInfoKeys().contains(key))
        return invoiceValue(key);
    qCInfo(lcSpec).noquote() << u"called nil key %1 on project spec, returning nil"_s.arg(key);
    return {};
}

// ---- Edits sent to the data service

void ProjectSpec::sendEdit(const QVariant &value, const QString &key) const
{
    ConnectionHooks::current().projectWithIdTakeValue(m_uniqueIdentifier, m_clientIdentifier, value, key);
}

bool ProjectSpec::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    sendEdit(value, key);
    return true;
}

void ProjectSpec::setProjectName(const QString &name)
{
    sendEdit(name, u"projectName"_s);
}

void ProjectSpec::setProjectNumber(const QString &number)
{
    sendEdit(number, u"projectNumber"_s);
}

void ProjectSpec::setProjectNotes(const QString &notes)
{
    sendEdit(notes, u"projectNotes"_s);
}

void ProjectSpec::setProjectStartDate(const QDateTime &date)
{
    sendEdit(date, u"projectStartDate"_s);
}

void ProjectSpec::setProjectDueDate(const QDateTime &date)
{
    sendEdit(date, u"projectDueDate"_s);
}

void ProjectSpec::setProjectStatus(int status)
{
    InterfaceHooks::current().commitSelectedProjectEditing();
    sendEdit(status, u"projectStatus"_s);
}

void ProjectSpec::setUseFixedRate(bool useFixedRate)
{
    InterfaceHooks::current().commitSelectedProjectEditing();
    sendEdit(useFixedRate, u"useFixedRate"_s);
}

void ProjectSpec::setProjectRate(float rate)
{
    sendEdit(rate, u"projectRate"_s);
}

void ProjectSpec::setProjectDiscountRate(float rate)
{
    sendEdit(rate, u"projectDiscountRate"_s);
    InterfaceHooks::current().refreshJobEvents();
}

void ProjectSpec::setProjectDiscounted(int discounted)
{
    sendEdit(discounted ? 1 : 0, u"projectDiscounted"_s);
    InterfaceHooks::current().refreshJobEvents();
}

void ProjectSpec::setSyncDirection(int direction)
{
    sendEdit(direction, u"syncDirection"_s);
}

void ProjectSpec::setSyncWithiCal(bool sync)
{
    sendEdit(sync, u"syncWithiCal"_s);
    if (sync && calendar())
        postSyncValueDidChangeNotification();
}

void ProjectSpec::setProjectDisplayCodeIdentifier(const QString &identifier)
{
    sendEdit(identifier == WorkDisplayCodeIdentifier ? 0 : 1, u"projectDisplayCode"_s);
}

// ---- Calendar links

namespace {
// Calendar synchronisation catches up once the edit has had time to reach the service.
constexpr int SyncNotificationDelayMilliseconds = 500;

// A record lists a project once, at the end.
void listLast(JUVCalendar &calendar, const QString &projectIdentifier)
{
    calendar.removeInProjectIdsIdMatching(projectIdentifier);
    calendar.insertObjectInProjectIdsAtIndex(projectIdentifier, calendar.projectIds().size());
}
} // namespace

void ProjectSpec::postSyncValueDidChangeNotification() const
{
    // The notification names this copy, so the copy lives until it has gone out.
    std::shared_ptr<const ProjectSpec> self = weak_from_this().lock();
    if (!self) {
        qCCritical(lcSpec) << "a project copy that nothing owns cannot announce a calendar change";
        return;
    }
    QTimer::singleShot(SyncNotificationDelayMilliseconds, QCoreApplication::instance(),
                       [self] { NotificationCenter::defaultCenter().post(SyncRelatedValueDidChangeNotification, self.get()); });
}

JUVCalendarPtr ProjectSpec::calendar() const
{
    const JUVCalendarPtr linked = CalendarLinkHooks::current().calendarWithId(m_calendarIdentifier);
    if (linked)
        listLast(*linked, m_uniqueIdentifier);
    return linked;
}

void ProjectSpec::setCalendar(const JUVCalendarPtr &calendar)
{
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    if (const JUVCalendarPtr previous = links.calendarWithId(m_calendarIdentifier))
        previous->removeInProjectIdsIdMatching(m_uniqueIdentifier);
    QString identifier;
    if (calendar) {
        listLast(*calendar, m_uniqueIdentifier);
        identifier = calendar->calendarIdentifier();
    }
    sendEdit(identifier.isNull() ? QVariant() : QVariant(identifier), u"calendarIdentifier"_s);
    links.writeCalendarListToDisk();
    m_calendarIdentifier = identifier;
    if (m_syncWithiCal)
        postSyncValueDidChangeNotification();
}

void ProjectSpec::setCalendarName(const QString &name)
{
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    if (const JUVCalendarPtr previous = links.calendarWithName(m_calendarName))
        previous->removeInProjectIdsIdMatching(m_uniqueIdentifier);
    if (const JUVCalendarPtr named = links.calendarWithName(name))
        listLast(*named, m_uniqueIdentifier);
    sendEdit(name, u"calendarName"_s);
}

void ProjectSpec::createAddSyncRecordsForExistingJobEvents() const
{
    const QByteArray answer = ConnectionHooks::current().workJobEventsForProject(m_uniqueIdentifier);
    if (answer.isEmpty())
        return;
    const QList<JobEventGroupSpecPtr> events = TimedJobEventSpec::timedEventsPredicate().filtered(JobEventSpecFactory::jobEventsWithData(answer));
    if (events.isEmpty())
        return;
    const JUVCalendarPtr linked = calendar();
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    for (const JobEventGroupSpecPtr &event : events)
        links.addTypeSyncRecordForCalendar(event, linked);
}

void ProjectSpec::deleteJobEventSyncRecords() const
{
    const CalendarLinkHooks &links = CalendarLinkHooks::current();
    for (const JobEventGroupSpecPtr &event : TimedJobEventSpec::timedEventsPredicate().filtered(jobEventSpecs())) {
        if (const SyncRecordPtr record = links.findSyncRecordWithIdentifier(event->uniqueIdentifier()))
            links.removeSyncRecord(record);
    }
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
    for (const ProjectSpecPtr &project : projects) {
        if (indexOfObjectWithIdentifier(matching, project->uniqueIdentifier()) >= 0)
            matched.append(project);
    }
    return matched;
}

QString ProjectSpec::registeredClientName() const
{
    const std::shared_ptr<ClientSpec> client = InterfaceHooks::current().clientSpecForId(m_clientIdentifier);
    return client ? client->clientName() : QString();
}

QVariantMap ProjectSpec::notificationDictionary() const
{
    QVariantMap d;
    d.insert(u"DNtransactionAmount"_s, float(m_projectEarnings));
    const QString client = registeredClientName();
    const QString name = client.isEmpty() ? m_projectName : client;
    if (!name.isNull())
        d.insert(u"DNTransactionName"_s, name);
    if (!m_projectNotes.isNull())
        d.insert(u"DNtransactionMemo"_s, m_projectNotes);
    if (m_projectDueDate.isValid())
        d.insert(u"DNtransactionDate"_s, m_projectDueDate);
    return d;
}

QVariantMap ProjectSpec::dictionary() const
{
    QVariantMap d;
    QVariantList events;
    for (const JobEventGroupSpecPtr &event : m_jobEvents)
        events.append(event->dictionary());
    d.insert(JobEventsKey, events);
    const auto text = [&d](const QString &key, const QString &value) {
        if (!value.isNull())
            d.insert(key, value);
    };
    text(ProjectNameKey, m_projectName);
    text(ProjectNumberKey, m_projectNumber);
    text(ProjectNotesKey, m_projectNotes);
    text(UniqueIdentifierKey, m_uniqueIdentifier);
    if (m_projectStartDate.isValid())
        d.insert(ProjectStartDateKey, m_projectStartDate);
    if (m_projectDueDate.isValid())
        d.insert(ProjectDueDateKey, m_projectDueDate);
    text(CalendarNameKey, m_calendarName);
    d.insert(ProjectInvoicedKey, qint64(m_projectInvoiced));
    d.insert(ProjectPaidStatusKey, qint64(m_projectPaidStatus));
    d.insert(ProjectCompleteStatusKey, qint64(m_projectCompleteStatus));
    d.insert(ProjectEstimateKey, m_projectEstimate);
    d.insert(ProjectDiscountRateKey, m_projectDiscountRate);
    d.insert(ProjectDiscountedKey, qint64(m_projectDiscounted));
    return d;
}

// ---- Sorting

int ProjectSpec::timeTotal() const
{
    return int(float(m_hours * 60 + m_minutes) + m_quantity);
}

ProjectSpec::Comparison ProjectSpec::comparisonNamed(const QString &name)
{
    static const auto table
        = Ordering::Table<ProjectSpec>()
              .add(u"projectName"_s, &ProjectSpec::m_projectName, &ProjectSpec::projectName, Ordering::compareTextsAbsentFirst)
              .add(u"projectNumber"_s, &ProjectSpec::m_projectNumber, &ProjectSpec::projectNumber, Ordering::compareTextsAbsentFirst)
              .add(u"projectNotes"_s, &ProjectSpec::m_projectNotes, &ProjectSpec::projectNotes, Ordering::compareTextsAbsentFirst)
              // By the names of the clients registered for the client identifiers.
              .add(u"clientIdentifier"_s, &ProjectSpec::registeredClientName, Ordering::compareTextsAbsentFirst)
              .add(u"projectStartDate"_s, &ProjectSpec::m_projectStartDate, &ProjectSpec::projectStartDate, Ordering::compareDates)
              .add(u"projectDueDate"_s, &ProjectSpec::m_projectDueDate, &ProjectSpec::projectDueDate, Ordering::compareDates)
              .add(u"projectStatus"_s, &ProjectSpec::m_projectStatus, &ProjectSpec::projectStatus, Ordering::natural)
              .add(u"projectPaidStatus"_s, &ProjectSpec::m_projectPaidStatus, &ProjectSpec::projectPaidStatus, Ordering::natural)
              .add(u"projectCompleteStatus"_s, &ProjectSpec::m_projectCompleteStatus, &ProjectSpec::projectCompleteStatus, Ordering::natural)
              .add(u"projectInvoiced"_s, &ProjectSpec::m_projectInvoiced, &ProjectSpec::projectInvoiced, Ordering::natural)
              // By the minutes plus the quantity, truncated.
              .add(u"projectTime"_s, &ProjectSpec::timeTotal, Ordering::natural)
              .add(u"projectEstimate"_s, &ProjectSpec::m_projectEstimate, &ProjectSpec::projectEstimate, Ordering::natural)
              .add(u"projectBalance"_s, &ProjectSpec::m_projectBalance, &ProjectSpec::projectBalance, Ordering::natural)
              .add(u"projectEarnings"_s, &ProjectSpec::m_projectEarnings, &ProjectSpec::projectEarnings, Ordering::natural);
    return table.named(name);
}

void ProjectSpec::sortProjects(QList<ProjectSpecPtr> &projects, Comparison comparison)
{
    if (!comparison)
        return;
    std::stable_sort(projects.begin(), projects.end(), [comparison](const ProjectSpecPtr &a, const ProjectSpecPtr &b) { return comparison(*a, *b) < 0; });
}
