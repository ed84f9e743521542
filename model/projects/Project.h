#pragma once

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyPredicate.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/Archivable.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/jobevents/JobEventOwner.h"
#include "model/jobevents/SavedJobEvents.h"
#include "model/projects/AssociatedFile.h"
#include "model/projects/ProjectToDo.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class GroupRate;
class Project;
class ProjectDelegate;

using ProjectPtr = std::shared_ptr<Project>;

// A project of a client: its work, estimate and retainer job events, to-dos, associated
// files and previous balances, with its settings, and the file "Projects/<id>.juvo" in
// the data folder that keeps it. The project owns its job events, to-dos and files.
//
// Tracked setters store, then (unless projects are loading) post the property-change
// notification with their key; the project's own observer of that notification stamps
// its modification date.
class Project
    : public KeyValueObject
    , public Archivable
    , public JobEventOwner
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName)
    Q_PROPERTY(QString projectNumber READ projectNumber WRITE setProjectNumber)
    Q_PROPERTY(QString projectNotes READ projectNotes WRITE setProjectNotes)
    Q_PROPERTY(QDateTime projectStartDate READ projectStartDate WRITE setProjectStartDate)
    Q_PROPERTY(QDateTime projectDueDate READ projectDueDate WRITE setProjectDueDate)
    Q_PROPERTY(QString calendarName READ calendarName WRITE setCalendarName)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QString clientIdentifier READ clientIdentifier WRITE setClientIdentifier)
    Q_PROPERTY(QString groupRateIdentifier READ groupRateIdentifier WRITE setGroupRateIdentifier)
    Q_PROPERTY(QString calendarIdentifier READ calendarIdentifier WRITE setCalendarIdentifier)
    Q_PROPERTY(QDateTime lastModifiedDate READ lastModifiedDate WRITE setLastModifiedDate)
    Q_PROPERTY(int projectStatus READ projectStatus WRITE setProjectStatus)
    Q_PROPERTY(int projectPaidStatus READ projectPaidStatus WRITE setProjectPaidStatus)
    Q_PROPERTY(int projectCompleteStatus READ projectCompleteStatus WRITE setProjectCompleteStatus)
    Q_PROPERTY(int projectInvoiced READ projectInvoiced WRITE setProjectInvoiced)
    Q_PROPERTY(int projectDiscounted READ projectDiscounted WRITE setProjectDiscounted)
    Q_PROPERTY(float projectDiscountRate READ projectDiscountRate WRITE setProjectDiscountRate)
    Q_PROPERTY(float projectRate READ projectRate WRITE setProjectRate)
    Q_PROPERTY(double projectEarnings READ projectEarnings)
    Q_PROPERTY(double projectBalance READ projectBalance)
    Q_PROPERTY(double projectEstimate READ projectEstimate WRITE setProjectEstimate)
    Q_PROPERTY(double previousBalance READ previousBalance)
    Q_PROPERTY(int hours READ hours WRITE setHours)
    Q_PROPERTY(int minutes READ minutes WRITE setMinutes)
    Q_PROPERTY(float quantity READ quantity WRITE setQuantity)
    Q_PROPERTY(QString projectTime READ projectTime WRITE setProjectTime)
    Q_PROPERTY(int projectDisplayCode READ projectDisplayCode WRITE setProjectDisplayCode)
    Q_PROPERTY(bool timerRunning READ timerRunning WRITE setTimerRunning)
    Q_PROPERTY(bool estimateSelected READ estimateSelected WRITE setEstimateSelected)
    Q_PROPERTY(bool synced READ synced WRITE setSynced)
    Q_PROPERTY(bool checkedout READ checkedout WRITE setCheckedout)
    Q_PROPERTY(bool useFixedRate READ useFixedRate WRITE setUseFixedRate)
    Q_PROPERTY(bool syncWithiCal READ syncWithiCal WRITE setSyncWithiCal)
    Q_PROPERTY(int syncDirection READ syncDirection WRITE setSyncDirection)
    Q_PROPERTY(bool needsSaving READ needSaving WRITE setNeedsSaving)
    Q_PROPERTY(double invoicedRetainerTotal READ invoicedRetainerTotal)
    Q_PROPERTY(double unInvoicedRetainerTotal READ unInvoicedRetainerTotal)
    Q_PROPERTY(double retainerBalance READ retainerBalance)
    Q_PROPERTY(double totalOfInvoicedJobEvents READ totalOfInvoicedJobEvents)
    Q_PROPERTY(double totalOfPaidJobEvents READ totalOfPaidJobEvents)
    Q_PROPERTY(double earningsFromTaxes1 READ earningsFromTaxes1)
    Q_PROPERTY(double earningsFromTaxes2 READ earningsFromTaxes2)
    Q_PROPERTY(int numberOfJobEvents READ numberOfJobEvents)
    Q_PROPERTY(QString tabDelimitedString READ tabDelimitedString)

public:
    // Which list the edits address.
    enum DisplayCode { WorkList = 0, EstimateList = 1, RetainerList = 2 };
    enum Status { Open = 0, Settled = 1 };

    static const QString ArchiveClassName;
    static const QString FileExtension;

    Project();
    ~Project() override;
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // A new project numbered by the client's counter.
    static ProjectPtr initForClient(ProjectDelegate *client);
    // A new project read from a stored dictionary whose shape storedFormError accepts.
    // A dictionary moved in is taken apart as its events are made, so that its memory
    // serves the project instead of lasting beside it until the load ends.
    static ProjectPtr loadWithDictionary(QVariantMap dictionary);
    // Names the first value of a stored project dictionary (its to-dos and associated
    // files included) that has the wrong type; empty when it can be loaded.
    static QString storedFormError(const QVariantMap &dictionary);

    // The class-wide table of projects, which owns the projects it holds.
    static const QHash<QString, ProjectPtr> &projectsDict();
    // Stores the project when additions are allowed (DataManager), else does nothing.
    static void addProject(const ProjectPtr &project);
    static void removeProject(const Project *project);
    static void replaceProject(const Project *project, const ProjectPtr &replacement);
    static void removeAllProjects();
    // The project with this identifier, read from its file on first use; null for a
    // null identifier or when the file is missing, bad or additions are closed.
    static ProjectPtr projectForId(const QString &identifier);
    // A new project read from the file of the identifier, or null. Identifiers that do
    // not have a stored identifier's form name no file.
    static ProjectPtr loadProjectWithId(const QString &identifier);
    static QString projectSavePath();
    static QString projectDeletePath();
    static bool projectsAreLoading();
    static void setProjectsAreLoading(bool loading);
    static void registerArchiveClass();

    // Stored form.
    QVariantMap dictionary() const;
    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    // Writes the project file atomically; a failure is logged and raises the "Could Not
    // Save Project" alert naming its cause. A value the store cannot hold never blocks the
    // save: it is written as the reader's default, logged, and named in an alert (once for
    // the same values). False when the file was not written.
    bool writeProjectToDisk();
    // How many job events, groups and their children counted, the last save took unchanged
    // from the file before it.
    qsizetype takenJobEvents() const;
    // A project loaded on the thread of the application's event loop has its job events
    // taken in for its first save there, in slices while the loop has nothing else to do,
    // so that neither the load nor that save pays for it. Takes in the next slice, until
    // the deadline (one top-level event at least); true once nothing is left, as when a
    // save came first.
    bool takeInLoaded(const QDeadlineTimer &deadline);
    bool takingInLoaded() const;
    // Writes the stored form into "Deleted" and removes the search item file.
    bool writeProjectToDeleteDirectory();
    // Removes the live project file (both forms).
    void deleteFromDisk();
    bool needSaving() const { return m_needsSaving; }
    void setNeedsSaving(bool needsSaving) { m_needsSaving = needsSaving; }

    // The search item information: identifier, name, keywords, notes, description, due
    // date; a value that is missing leaves its key out.
    QVariantMap metadataInfo() const;
    // One tab-separated line: dates, name, number, time, earnings, notes.
    QString tabDelimitedString() const;

    // Decimal arithmetic done on the project's behalf (tax totals) rounds half away
    // from zero to 2 places; a calculation error gives not-a-number and nothing else.
    DecimalBehavior decimalBehavior() const;

    // The stamp; ignored while projects are loading.
    void objectChanged();

    // Fields.
    QString projectName() const override { return m_projectName; }
    void setProjectName(const QString &name);
    QString projectNumber() const { return m_projectNumber; }
    // Also moves the client's counter on.
    void setProjectNumber(const QString &number);
    QString projectNotes() const { return m_projectNotes; }
    void setProjectNotes(const QString &notes);
    QDateTime projectStartDate() const { return m_projectStartDate; }
    // An invalid date is ignored.
    void setProjectStartDate(const QDateTime &date);
    QDateTime projectDueDate() const { return m_projectDueDate; }
    void setProjectDueDate(const QDateTime &date);
    QString calendarName() const { return m_calendarName; }
    void setCalendarName(const QString &name) { m_calendarName = name; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QString clientIdentifier() const { return m_clientIdentifier; }
    void setClientIdentifier(const QString &identifier) { m_clientIdentifier = identifier; }
    QString groupRateIdentifier() const { return m_groupRateIdentifier; }
    void setGroupRateIdentifier(const QString &identifier) { m_groupRateIdentifier = identifier; }
    QString calendarIdentifier() const { return m_calendarIdentifier; }
    void setCalendarIdentifier(const QString &identifier) { m_calendarIdentifier = identifier; }
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { m_lastModifiedDate = date; }
    int projectCompleteStatus() const { return m_projectCompleteStatus; }
    void setProjectCompleteStatus(int status) { m_projectCompleteStatus = status; }
    float projectRate() const { return m_projectRate; }
    void setProjectRate(float rate) { m_projectRate = rate; }
    void setProjectEstimate(double estimate) { m_projectEstimate = estimate; }
    int projectDisplayCode() const { return m_projectDisplayCode; }
    void setProjectDisplayCode(int code) { m_projectDisplayCode = code; }
    bool estimateSelected() const { return m_estimateSelected; }
    void setEstimateSelected(bool selected) { m_estimateSelected = selected; }
    bool synced() const { return m_synced; }
    void setSynced(bool synced) { m_synced = synced; }
    bool syncWithiCal() const { return m_syncWithiCal; }
    void setSyncWithiCal(bool sync) { m_syncWithiCal = sync; }
    int syncDirection() const { return m_syncDirection; }
    void setSyncDirection(int direction) { m_syncDirection = direction; }
    void setProjectTime(const QString &time) { m_projectTime = time; }
    // With a rate group the fixed rate is switched off (and the rate cleared) first.
    bool useFixedRate();
    void setUseFixedRate(bool use) { m_useFixedRate = use; }
    // The filter the data service sets on the job events of an invoice or report while it
    // builds one; none means no filter.
    const std::optional<KeyPredicate> &invoiceJobEventsPredicate() const { return m_invoiceJobEventsPredicate; }
    void setInvoiceJobEventsPredicate(const std::optional<KeyPredicate> &predicate) { m_invoiceJobEventsPredicate = predicate; }
    ProjectDelegate *delegate() const { return m_delegate; }
    void setDelegate(ProjectDelegate *client) { m_delegate = client; }

    // Rate group.
    const GroupRate *groupRate() const;
    // Sets the identifier and writes the project file.
    void setGroupRate(const GroupRate *group);
    void removeGroupRate();
    QVariant rateForConnectedUserInfo(const QVariantMap &userInfo) const;

    // To-dos.
    const QList<ProjectToDoPtr> &toDos() const { return m_toDos; }
    void insertInToDos(const ProjectToDoPtr &toDo, qsizetype index);
    // An index of -1 looks the to-do up by identifier.
    void removeInToDos(const ProjectToDoPtr &toDo, qsizetype index);
    void replaceObjectInToDosAtIndex(qsizetype index, const ProjectToDoPtr &toDo);
    void addToDo(const ProjectToDoPtr &toDo);
    ProjectToDoPtr toDoForId(const QString &identifier) const;
    // Sorts by the to-do comparison of that name; an unknown name does nothing.
    void sortToDosWithKey(const QString &name);

    // Associated files.
    const QList<AssociatedFilePtr> &associatedFiles() const { return m_associatedFiles; }
    void insertInAssociatedFiles(const AssociatedFilePtr &file, qsizetype index);
    // Removes the first file with the same identifier; the index is not used.
    void removeInAssociatedFiles(const AssociatedFilePtr &file, qsizetype index);

    // Previous balances: each new one is appended, whatever the index.
    QVariantList previousBalances() const { return m_previousBalances; }
    void insertInPreviousBalances(const QVariant &balance, qsizetype index);
    void setPreviousBalance(const QVariant &balance);
    // The last previous balance; 0 when there is none.
    double previousBalance() const;

    // Job event lists. The edits without a list's name address the list of the
    // display code. Indexes past the end append.
    const QList<JobEventPtr> &jobEvents() const { return m_jobEvents; }
    const QList<JobEventPtr> &estimateJobEvents() const { return m_estimateJobEvents; }
    const QList<JobEventPtr> &retainerJobEvents() const { return m_retainerJobEvents; }
    const QList<JobEventPtr> &jobEventsOrEstimateJobEvents() const;
    void insertInJobEvents(const JobEventPtr &event, qsizetype index);
    void removeInJobEvents(const JobEventPtr &event, qsizetype index);
    void replaceObjectInJobEventsAtIndex(qsizetype index, const JobEventPtr &event);
    void insertInEstimateJobEvents(const JobEventPtr &event, qsizetype index);
    void insertInRetainerJobEvents(const JobEventPtr &event, qsizetype index);
    void removeInEstimateJobEvents(const JobEventPtr &event, qsizetype index);
    void removeInRetainerJobEvents(const JobEventPtr &event, qsizetype index);
    void replaceObjectInEstimateJobEventsAtIndex(qsizetype index, const JobEventPtr &event);
    void replaceObjectInRetainerJobEventsAtIndex(qsizetype index, const JobEventPtr &event);
    void addJobEvents(const QList<JobEventPtr> &events);
    int numberOfJobEvents() const { return int(m_jobEvents.size()); }

    // The registry of the project's events at every level, listed at the first lookup: a
    // load does not pay for a table most projects never look in. Adds the event and all
    // below it.
    void addJobEvent(JobEventGroup *event);
    // Takes out the event and all below it.
    void removeJobEvent(JobEventGroup *event);
    JobEventGroup *jobEventForId(const QString &identifier) const;
    // Searches the estimate list when the estimate is selected, else the work list: the
    // top level first, then the direct children.
    JobEventGroup *jobEventWithId(const QString &identifier) const;
    JobEventGroup *parentForItem(const JobEventGroup *event) const;
    JobEventGroup *identicalJobEvent(const JobEventGroup *event) const;
    // Sorts the list of the display code and its groups' children by the job event
    // comparison of that name.
    void sortEstimateJobEventsOrJobEventsWithKey(const QString &name);
    // The one-time upgrade: every retainer event becomes a payment work event.
    void moveRetainerEventsToJobEvents();

    // JobEventOwner.
    void registerJobEvent(JobEventGroup *event) override { addJobEvent(event); }
    void unregisterJobEvent(JobEventGroup *event) override { removeJobEvent(event); }
    bool checkTimerRunning() const override;
    void setTimerRunning(bool running) override;
    QString projectClientName() const override;
    // The work events take the project's discount; estimate and retainer events keep theirs.
    std::optional<Discount> discountFor(const JobEventGroup &topEvent) const override;
    bool timerRunning() const { return m_timerRunning; }
    // Stops every running timer of the work events.
    void stopAllTimers(QObject *sender);
    // Starts (or stops) the timer of the last work event when it is timed.
    void startTimer(QObject *sender, const QString &user, const QString &userId);
    bool checkedout() const { return m_checkedout; }
    void setCheckedout(bool checkedout);

    // Discount: stored and given to every top-level work event.
    float projectDiscountRate() const { return m_projectDiscountRate; }
    void setProjectDiscountRate(float rate);
    int projectDiscounted() const { return m_projectDiscounted; }
    void setProjectDiscounted(int discounted);

    // States computed from the work events (and stored into their fields).
    int projectInvoiced() const;
    int projectPaidStatus() const;
    int projectStatus() const { return m_projectStatus; }
    void setProjectInvoiced(int state);
    void setProjectPaidStatus(int state);
    void setProjectStatus(int status);
    void updateProjectStatus();

    // Totals: unrounded double sums, also stored into their fields where they have one.
    double projectEarnings() const;
    double projectBalance() const;
    double projectEstimate() const;
    double invoicedRetainerTotal() const;
    double unInvoicedRetainerTotal() const;
    double retainerBalance() const;
    double totalOfInvoicedJobEvents() const;
    double totalOfPaidJobEvents() const;
    double earningsFromTaxes1() const;
    double earningsFromTaxes2() const;

    // Time and quantity of the estimate list when it is selected, else of the work list.
    int hours() const;
    void setHours(int hours) { m_hours = hours; }
    int minutes() const;
    // Carries whole hours out of the minutes.
    void setMinutes(int minutes);
    float quantity() const;
    void setQuantity(float quantity) { m_quantity = quantity; }
    // "(q) hh:mm" with a quantity, else "hh:mm"; minutes carried into hours.
    QString projectTime() const;

    // The totals above that the events make, each as its getter gives it and stored into
    // its field as the getter stores it: a large project's events read on several threads
    // and summed in their order, as a copy of the project for its clients reads them all at
    // every change.
    struct Totals
    {
        int invoiced = 0;
        int paidStatus = 0;
        double earnings = 0;
        double balance = 0;
        // As hours() and minutes() give them, before projectTime() carries the minutes.
        int hours = 0;
        int minutes = 0;
        float quantity = 0;
        QString time;
    };
    Totals totals() const;

    // Sort comparisons: -1, 0 or 1. An "Ascending" comparison compares the other
    // project's value with this one's. This side reads the value this project computed
    // last, the other side computes afresh.
    using Comparison = Ordering::Comparison<Project>;
    // The comparison with that operation name ("projectNameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);
    // Sorts stably by the comparison.
    static void sortProjects(QList<ProjectPtr> &projects, Comparison comparison);

    // The document icon: a copy of the given icon with the project number drawn on it
    // by the installed picture hooks (none headless). The given image is left as it was.
    QImage imageForFile(const QImage &documentIcon) const;

protected:
    void readDictionary(QVariantMap dictionary);

private:
    QVariantMap dictionaryWithoutJobEvents(double earnings) const;
    // The project file's bytes into the writer, with each job event written again only
    // when it changed since the last save and the others noted as stretches of the last
    // file; nothing when a value cannot be stored. Timer log entries the store cannot
    // write are taken out first, each named in repairs.
    std::optional<QByteArray> storedXml(PropertyListXml::Writer &writer, QStringList &repairs);
    // What a work event adds to the project's earnings before the project's discount:
    // nothing for a payment, an event not billed or one that earns nothing. Reading it
    // sets the event's stored earnings.
    static double billedEarnings(const JobEventGroup &event);
    // The project's earnings from the sum of what its work events add, in their order.
    double discountedProjectEarnings(double billed) const;
    // The unbilled earnings and credits with the project's discount, as the balance.
    double discountedProjectBalance(double positive, double negative) const;
    // The whole stored form with what the store cannot hold repaired, each repair named.
    std::optional<QByteArray> repairedXml(QStringList &repairs, QString *error) const;
    void didChangeValueForKey(const QString &key);
    // Delegate, class-wide table, registry and project of an event entering a list.
    void adoptJobEvent(const JobEventPtr &event);
    void releaseJobEvent(JobEventGroup *event);
    void insertIntoList(QList<JobEventPtr> &list, const JobEventPtr &event, qsizetype index);
    void removeFromList(QList<JobEventPtr> &list, const JobEventPtr &event);
    void replaceInList(QList<JobEventPtr> &list, qsizetype index, const JobEventPtr &event);
    // The time text from the hours, minutes and quantity last summed, the minutes carried
    // into hours as the text shows them.
    QString carriedTime() const;
    // The total time of the projectTime comparisons.
    int timeSortValue() const;
    QString projectFilePath() const;
    QString olderProjectFilePath() const;

    std::optional<KeyPredicate> m_invoiceJobEventsPredicate;
    QString m_projectName;
    QString m_projectNumber;
    QString m_projectNotes;
    QDateTime m_projectStartDate;
    QDateTime m_projectDueDate;
    QString m_calendarName;
    QList<JobEventPtr> m_jobEvents;
    QList<JobEventPtr> m_estimateJobEvents;
    QList<JobEventPtr> m_retainerJobEvents;
    QList<AssociatedFilePtr> m_associatedFiles;
    QVariantList m_previousBalances;
    QList<ProjectToDoPtr> m_toDos;
    // Enters the event and all below it in the table.
    void enterInTable(JobEventGroup &event) const;
    // Valid only once listed.
    mutable QHash<QString, JobEventGroup *> m_allEvents;
    mutable bool m_allEventsListed = false;
    QHash<QString, ProjectToDoPtr> m_toDosDict;
    int m_projectStatus = Open;
    QString m_uniqueIdentifier;
    mutable QString m_projectTime;
    QString m_clientIdentifier;
    QString m_groupRateIdentifier;
    QString m_calendarIdentifier;
    QDateTime m_lastModifiedDate;
    mutable int m_projectPaidStatus = 0;
    int m_projectCompleteStatus = 0;
    mutable int m_projectInvoiced = 0;
    int m_projectDiscounted = 0;
    float m_projectDiscountRate = 0;
    float m_projectRate = 0;
    mutable double m_projectEarnings = 0;
    mutable double m_projectBalance = 0;
    mutable double m_projectEstimate = 0;
    mutable int m_hours = 0;
    mutable int m_minutes = 0;
    mutable float m_quantity = 0;
    int m_projectDisplayCode = WorkList;
    bool m_timerRunning = false;
    bool m_estimateSelected = false;
    bool m_synced = false;
    bool m_checkedout = false;
    bool m_useFixedRate = false;
    bool m_syncWithiCal = false;
    ProjectDelegate *m_delegate = nullptr;
    bool m_needsSaving = false;
    int m_syncDirection = 0;
    ScopedObserver m_changeObserver;
    SavedJobEvents m_savedJobEvents;
    // What the last save had to repair, so the same repairs raise one alert.
    QStringList m_repairs;
    // Values under keys this version does not read (a later version's), kept as loaded and
    // written back as they were.
    QVariantMap m_keptValues;
};

Q_DECLARE_METATYPE(ProjectPtr)
