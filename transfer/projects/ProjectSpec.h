#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/Ordering.h"

#include "transfer/reports/ReportXmlElement.h"

#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"
#include "model/jobevents/JobEventReportRow.h"
#include "transfer/calendar/JUVCalendar.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class ClientSpec;
class PackedReader;
class PackedWriter;
class Project;
class ProjectSpec;

using ProjectSpecPtr = std::shared_ptr<ProjectSpec>;

// The copy of a project that the data service sends, with its totals as the stored
// project computed them. Its job event list is not archived: a document's builder fills
// it with the rows that the choices below pick from the data service's copies.
class ProjectSpec
    : public KeyValueObject
    , public Archivable
    , public std::enable_shared_from_this<ProjectSpec>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName)
    Q_PROPERTY(QString projectNumber READ projectNumber WRITE setProjectNumber)
    Q_PROPERTY(QString projectNotes READ projectNotes WRITE setProjectNotes)
    Q_PROPERTY(QDateTime projectStartDate READ projectStartDate WRITE setProjectStartDate)
    Q_PROPERTY(QDateTime projectDueDate READ projectDueDate WRITE setProjectDueDate)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier)
    Q_PROPERTY(QString calendarIdentifier READ calendarIdentifier)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier WRITE setClientIdentifier)
    Q_PROPERTY(QString clientName READ clientName WRITE setClientName)
    Q_PROPERTY(int projectStatus READ projectStatus WRITE setProjectStatus)
    Q_PROPERTY(int projectPaidStatus READ projectPaidStatus)
    Q_PROPERTY(int projectCompleteStatus READ projectCompleteStatus)
    Q_PROPERTY(int projectInvoiced READ projectInvoiced)
    Q_PROPERTY(int projectDiscounted READ projectDiscounted WRITE setProjectDiscounted)
    Q_PROPERTY(QString calendarName READ calendarName WRITE setCalendarName)
    Q_PROPERTY(QString projectTime READ projectTime)
    Q_PROPERTY(float projectDiscountRate READ projectDiscountRate WRITE setProjectDiscountRate)
    Q_PROPERTY(float projectRate READ projectRate WRITE setProjectRate)
    Q_PROPERTY(int hours READ hours)
    Q_PROPERTY(int minutes READ minutes)
    Q_PROPERTY(float quantity READ quantity)
    Q_PROPERTY(double projectEarnings READ projectEarnings)
    Q_PROPERTY(double projectBalance READ projectBalance)
    Q_PROPERTY(double projectEstimate READ projectEstimate)
    Q_PROPERTY(double previousBalance READ previousBalance)
    Q_PROPERTY(double retainerBalance READ retainerBalance)
    Q_PROPERTY(double unInvoicedRetainerTotal READ unInvoicedRetainerTotal)
    Q_PROPERTY(double invoicedRetainerTotal READ invoicedRetainerTotal)
    Q_PROPERTY(QVariantMap invoiceInfo READ invoiceInfo)
    Q_PROPERTY(bool timerRunning READ timerRunning WRITE setTimerRunning)
    Q_PROPERTY(bool estimateSelected READ estimateSelected)
    Q_PROPERTY(bool syncWithiCal READ syncWithiCal WRITE setSyncWithiCal)
    Q_PROPERTY(int projectDisplayCode READ projectDisplayCode WRITE setProjectDisplayCode)
    Q_PROPERTY(uint includeInAnalysis READ includeInAnalysis WRITE setIncludeInAnalysis)
    Q_PROPERTY(int shouldCheckout READ shouldCheckout WRITE setShouldCheckout)
    Q_PROPERTY(bool useFixedRate READ useFixedRate WRITE setUseFixedRate)
    Q_PROPERTY(int syncDirection READ syncDirection WRITE setSyncDirection)
    Q_PROPERTY(bool projectOpen READ projectOpen)
    Q_PROPERTY(bool projectClosed READ projectClosed)
    Q_PROPERTY(bool isClosed READ isClosed)
    Q_PROPERTY(bool projectOnHold READ projectOnHold)
    Q_PROPERTY(QString projectDisplayCodeIdentifier READ projectDisplayCodeIdentifier WRITE setProjectDisplayCodeIdentifier)
    Q_PROPERTY(QString uniqueID READ uniqueIdentifier)
    Q_PROPERTY(bool projectCancelled READ projectCancelled)
    Q_PROPERTY(QString projectStatusImage READ projectStatusImage)
    Q_PROPERTY(QString projectEstimateImage READ projectEstimateImage)
    Q_PROPERTY(qint64 projectNumberAsLongLong READ projectNumberAsLongLong)
    Q_PROPERTY(double earningsFromTaxes1 READ earningsFromTaxes1)
    Q_PROPERTY(double earningsFromTaxes2 READ earningsFromTaxes2)
    Q_PROPERTY(QString savePath READ savePath)
    Q_PROPERTY(Decimal balance READ balance)
    Q_PROPERTY(Decimal previousInvoiceAmount READ previousInvoiceAmount)
    Q_PROPERTY(Decimal invoiceFinalBalance READ invoiceFinalBalance)
    Q_PROPERTY(QString invoiceTotalTime READ invoiceTotalTime)
    Q_PROPERTY(QString invoiceDiscount READ invoiceDiscount)
    Q_PROPERTY(QString projectStartDateAsString READ projectStartDateAsString)
    Q_PROPERTY(QString projectDueDateAsString READ projectDueDateAsString)
    Q_PROPERTY(QString projectShortStartDateAsString READ projectShortStartDateAsString)
    Q_PROPERTY(QString projectShortDueDateAsString READ projectShortDueDateAsString)
    Q_PROPERTY(QString employeesAsString READ employeesAsString)

public:
    enum Status { Open = 0, Closed = 1, OnHold = 2, Cancelled = 3 };
    enum DisplayCode { WorkList = 0, EstimateList = 1, RetainerList = 2 };

    static const QString ArchiveClassName;
    // The user default that orders the job events of documents: a list of sort
    // descriptors, each a dictionary of a "key" of the job event copies and whether the
    // order is "ascending". Without it (or when it cannot be read) the data service's
    // order stays.
    static const QString JobEventsSortDescriptorsKey;

    // A new copy: a new identifier, taking part in reports.
    ProjectSpec();
    // The copy of a stored project with its totals; for an invoice or a report it also
    // carries that document's information.
    explicit ProjectSpec(Project &project);
    static ProjectSpecPtr initWithProjectForReport(Project &project);
    // The same with the rows carried apart.
    static ProjectSpecPtr initWithProjectForReportRowsApart(Project &project);
    static ProjectSpecPtr initWithProjectForInvoice(Project &project);

    static void registerArchiveClass();
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    // Absent keys keep the values of a new copy.
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    // Null (with a log line) when the data holds no project copy.
    static ProjectSpecPtr initWithData(const QByteArray &data);
    // The names an unarchiver of project copies allows.
    static QStringList archiveClassNames();
    // A new copy through the archive: its job event list is empty.
    ProjectSpecPtr copy() const;
    // The copy in a packed answer, as its archive holds it; the figures named in `hidden`
    // are left out (each reads back as zero).
    void writePacked(PackedWriter &out, const QSet<QString> &hidden) const;
    // The copy a packed answer holds; null (the reader failed) when it holds none.
    static ProjectSpecPtr readPacked(PackedReader &in);

    QString projectName() const { return m_projectName; }
    QString projectNumber() const { return m_projectNumber; }
    QString projectNotes() const { return m_projectNotes; }
    QDateTime projectStartDate() const { return m_projectStartDate; }
    QDateTime projectDueDate() const { return m_projectDueDate; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    QString calendarIdentifier() const { return m_calendarIdentifier; }
    QString clientIdentifier() const { return m_clientIdentifier; }
    QString clientName() const { return m_clientName; }
    void setClientName(const QString &name) { m_clientName = name; }
    int projectStatus() const { return m_projectStatus; }
    int projectPaidStatus() const { return m_projectPaidStatus; }
    int projectCompleteStatus() const { return m_projectCompleteStatus; }
    int projectInvoiced() const { return m_projectInvoiced; }
    int projectDiscounted() const { return m_projectDiscounted; }
    QString calendarName() const { return m_calendarName; }
    float projectDiscountRate() const { return m_projectDiscountRate; }
    float projectRate() const { return m_projectRate; }
    int hours() const { return m_hours; }
    int minutes() const { return m_minutes; }
    float quantity() const { return m_quantity; }
    double projectEarnings() const { return m_projectEarnings; }
    double projectBalance() const { return m_projectBalance; }
    double projectEstimate() const { return m_projectEstimate; }
    double previousBalance() const { return m_previousBalance; }
    double retainerBalance() const { return m_retainerBalance; }
    double unInvoicedRetainerTotal() const { return m_unInvoicedRetainerTotal; }
    double invoicedRetainerTotal() const { return m_invoicedRetainerTotal; }
    // All the information, the rows' dictionaries made when the rows are carried apart.
    QVariantMap invoiceInfo() const;
    // The data service's own: what it leaves of the information for a reader.
    const QVariantMap &invoiceInfoApart() const { return m_invoiceInfo; }
    void setInvoiceInfo(const QVariantMap &info) { m_invoiceInfo = info; }
    // A report copy's rows carried beside its information rather than in it as
    // "jobEventReportDictionaries", which are made from them only when read: a report of
    // many thousand rows is carried and added up without a dictionary a row.
    const QList<JobEventReportRow> &reportRows() const { return m_reportRows; }
    void setReportRows(QList<JobEventReportRow> rows);
    bool timerRunning() const { return m_timerRunning; }
    void setTimerRunning(bool running) { m_timerRunning = running; }
    bool estimateSelected() const { return m_estimateSelected; }
    bool syncWithiCal() const { return m_syncWithiCal; }
    int projectDisplayCode() const { return m_projectDisplayCode; }
    void setProjectDisplayCode(int code) { m_projectDisplayCode = code; }
    uint includeInAnalysis() const { return m_includeInAnalysis; }
    void setIncludeInAnalysis(uint include) { m_includeInAnalysis = include; }
    int shouldCheckout() const { return m_shouldCheckout; }
    void setShouldCheckout(int checkout) { m_shouldCheckout = checkout; }
    bool useFixedRate() const { return m_useFixedRate; }
    int syncDirection() const { return m_syncDirection; }
    // The client copy that lists the project; not used by the copy itself.
    std::shared_ptr<ClientSpec> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ClientSpec> &client) { m_delegate = client; }

    // Derived answers.
    bool projectOpen() const { return m_projectStatus == Open; }
    bool projectClosed() const { return m_projectStatus == Closed; }
    bool isClosed() const { return projectClosed(); }
    bool projectOnHold() const { return m_projectStatus == OnHold; }
    bool projectCancelled() const { return m_projectStatus == Cancelled; }
    QString projectDisplayCodeIdentifier() const;
    // The alert image while an open project is past its due date.
    QString projectStatusImage() const;
    // The alert image while the earnings of an unsettled project exceed its estimate.
    QString projectEstimateImage() const;
    // The time text, or decimal hours when the "showTimeInDecimal" default is on.
    QString projectTime() const;
    qint64 projectNumberAsLongLong() const;
    // Sums over the job event list, not rounded.
    double earningsFromTaxes1() const;
    double earningsFromTaxes2() const;
    QString savePath() const;
    // Null when the row is itself in the job event list, else the top-level event whose
    // children hold it; only one level is searched.
    JobEventGroupSpecPtr parentForItem(const JobEventGroupSpec *item) const;
    // Whether a copy in the job event list of the main window runs a timer.
    bool checkTimerRunning() const;
    // Stops the running timers of the events the project shows.
    void stopAllTimers(QObject *sender) const;

    // Job event rows.
    const QList<JobEventGroupSpecPtr> &jobEvents() const { return m_jobEvents; }
    void insertInJobEvents(const JobEventGroupSpecPtr &event, qsizetype index);
    // Removes that very object; the index is not used.
    void removeInJobEvents(const JobEventGroupSpecPtr &event, qsizetype index);
    void replaceObjectInJobEventsAtIndex(qsizetype index, const JobEventGroupSpecPtr &event);

    // The rows of an invoice: the unbilled, billable events of the list the project
    // shows (a group counting only its unbilled children), then the unbilled retainers.
    QList<JobEventGroupSpecPtr> jobEventsForInvoice() const;
    // The rows of a report: the billable work events, billed or not, then the unbilled
    // retainers.
    QList<JobEventGroupSpecPtr> jobEventsForReport() const;
    // The same rows from the copies of the work events and the retainers, fetched already.
    QList<JobEventGroupSpecPtr> jobEventsForReport(const QList<JobEventGroupSpecPtr> &workEvents, const QList<JobEventGroupSpecPtr> &retainers) const;
    // The unbilled retainers; an expanded group's rows come before the group.
    QList<JobEventGroupSpecPtr> retainerEventsForInvoice() const;

    // The copies of the first list whose identifier some copy of the second list has,
    // in the first list's order.
    static QList<ProjectSpecPtr> projectSpecsMatchingProjectSpecs(const QList<ProjectSpecPtr> &projects, const QList<ProjectSpecPtr> &matching);
    // The project as money received, for the finance application.
    QVariantMap notificationDictionary() const;
    QVariantMap dictionary() const;

    // Edits. They leave the copy as it is and send the change to the data service, which
    // answers with fresh copies.
    void setProjectName(const QString &name);
    void setProjectNumber(const QString &number);
    void setProjectNotes(const QString &notes);
    void setProjectStartDate(const QDateTime &date);
    void setProjectDueDate(const QDateTime &date);
    // These two end the edit in the selected project's inspector first.
    void setProjectStatus(int status);
    void setUseFixedRate(bool useFixedRate);
    void setProjectRate(float rate);
    // These two have the job event list reload its events afterwards.
    void setProjectDiscountRate(float rate);
    void setProjectDiscounted(int discounted);
    void setSyncDirection(int direction);
    // A true value posts the sync notification half a second later when the project
    // has a calendar link.
    void setSyncWithiCal(bool sync);
    // "work" sends the display code 0, any other text 1.
    void setProjectDisplayCodeIdentifier(const QString &identifier);
    // Local to the copy; no request.
    void setClientIdentifier(const QString &identifier) { m_clientIdentifier = identifier; }

    // Calendar links. The link record of the project's calendar, listing the project
    // once; null when there is none.
    JUVCalendarPtr calendar() const;
    // Moves the project to the record, sends the new calendar identifier, saves the
    // links and keeps the identifier in the copy; posts the sync notification half a
    // second later when the project syncs.
    // False, with the link left as it was, when the service did not take the change.
    bool setCalendar(const JUVCalendarPtr &calendar);
    // Sends the name, then sets the link of that calendar title as setCalendar does; a
    // title no link has changes nothing (logged). False when the service did not take it.
    bool setCalendarName(const QString &name);
    // Journals every timed work event as an addition to the project's calendar, then
    // saves the journal once.
    void createAddSyncRecordsForExistingJobEvents() const;
    // Drops the pending journal records of the timed events the project shows, then
    // saves the journal once.
    void deleteJobEventSyncRecords() const;
    // Posts "projectDidChangeSyncRelatedValue" for this copy half a second from now.
    void postSyncValueDidChangeNotification() const;
    static const QString SyncRelatedValueDidChangeNotification;

    // The copies of the events the project shows, fetched from the data service, each
    // with this copy as its project.
    QList<JobEventGroupSpecPtr> jobEventSpecs() const;

    // Reporting. The totals come from the invoice information a copy built for an
    // invoice or a report carries: the value stored for the operation's key, none when
    // absent ("invoiceTotalEarnings", "jobEventReportDictionaries", ...). Key-value
    // access answers them by operation name too.
    QVariant invoiceValue(const QString &operation) const;
    // Rows of the report builder: totals and caption texts.
    QVariantMap reportDictionary() const;
    // The stored time text, or decimal hours (with the quantity first) when the
    // "showTimeInDecimal" default is on.
    QString invoiceTotalTime() const;
    // Export text: the project row under its own header; the job event rows under theirs.
    QString projectsTabSeparatedString() const;
    QString jobEventsTabSeparatedString() const;
    QString tabSeparatedString() const;
    QString tabSeparatedStringByIncludingJobEvents(bool includeJobEvents) const;

    // The client copy's unpaid and previous invoice amounts; zero without a client.
    Decimal balance() const;
    Decimal previousInvoiceAmount() const;
    // The balance plus this project's total earnings.
    Decimal invoiceFinalBalance() const;
    // Values templates ask for by key.
    QString invoiceDiscount() const;
    QString projectStartDateAsString() const;
    QString projectDueDateAsString() const;
    QString projectShortStartDateAsString() const;
    QString projectShortDueDateAsString() const;
    // Each employee followed by one blank.
    QString employeesAsString() const;
    // The job event rows of a kind, in the order of the rows.
    QList<JobEventGroupSpecPtr> flatRateJobEvents() const;
    QList<JobEventGroupSpecPtr> nonFlatRateJobEvents() const;
    QList<JobEventGroupSpecPtr> paymentJobEvents() const;
    QList<JobEventGroupSpecPtr> paymentFlatRateJobEvents() const { return paymentJobEvents(); }
    QList<JobEventGroupSpecPtr> nonPaymentFlatRateJobEvents() const;
    QList<JobEventGroupSpecPtr> billableJobEvents() const;
    QList<JobEventGroupSpecPtr> expenseJobEvents() const;
    // Of all the events the project shows, not only the rows.
    QList<JobEventGroupSpecPtr> nonBillableJobEvents() const;
    // The list the key names ("billableJobEvents", "jobEvents", ...); without the
    // expenses when the template has a block of its own for them.
    QList<JobEventGroupSpecPtr> filterExpenseEvents(bool separateExpenses, const QString &key) const;

    // "projectinfo": name, number, earnings and taxes.
    ReportXmlElement XMLReportNode() const;

    // Sort comparisons: -1, 0 or 1; an "Ascending" comparison compares the other copy's
    // value with this one's. Absent texts and dates order before present ones.
    using Comparison = Ordering::Comparison<ProjectSpec>;
    // The comparison with that operation name ("projectNameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);
    // Sorts stably so that each copy compares ascending or the same with the next.
    static void sortProjects(QList<ProjectSpecPtr> &projects, Comparison comparison);

protected:
    QVariant valueForUndefinedKey(const QString &key) const override;
    bool setValueForUndefinedKey(const QVariant &value, const QString &key) override;

private:
    bool sendEdit(const QVariant &value, const QString &key) const;
    int timeTotal() const;
    QString registeredClientName() const;

    QString m_projectName;
    QString m_projectNumber;
    QString m_projectNotes;
    QDateTime m_projectStartDate;
    QDateTime m_projectDueDate;
    QString m_uniqueIdentifier;
    QString m_calendarIdentifier;
    QString m_clientIdentifier;
    QString m_clientName;
    QList<JobEventGroupSpecPtr> m_jobEvents;
    int m_projectStatus = Open;
    int m_projectPaidStatus = 0;
    int m_projectCompleteStatus = 0;
    int m_projectInvoiced = 0;
    int m_projectDiscounted = 0;
    QString m_calendarName;
    QString m_projectTime;
    float m_projectDiscountRate = 0;
    float m_projectRate = 0;
    int m_hours = 0;
    int m_minutes = 0;
    float m_quantity = 0;
    double m_projectEarnings = 0;
    double m_projectBalance = 0;
    double m_projectEstimate = 0;
    double m_previousBalance = 0;
    double m_retainerBalance = 0;
    double m_unInvoicedRetainerTotal = 0;
    double m_invoicedRetainerTotal = 0;
    QVariantMap m_invoiceInfo;
    QList<JobEventReportRow> m_reportRows;
    bool m_rowsApart = false;
    bool m_timerRunning = false;
    bool m_estimateSelected = false;
    bool m_syncWithiCal = false;
    int m_projectDisplayCode = WorkList;
    std::weak_ptr<ClientSpec> m_delegate;
    uint m_includeInAnalysis = 1;
    int m_shouldCheckout = 0;
    bool m_useFixedRate = false;
    int m_syncDirection = 0;
};

Q_DECLARE_METATYPE(ProjectSpecPtr)
