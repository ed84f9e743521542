#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/objects/Ordering.h"
#include "foundation/plist/Archivable.h"
#include "model/jobevents/JobEventOwner.h"
#include "model/jobevents/JobEventReportRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

class JobEventGroup;
class StoredState;
class UserLog;
template<class T>
class IdentifierRegistry;

using JobEventPtr = std::shared_ptr<JobEventGroup>;
using UserLogPtr = std::shared_ptr<UserLog>;

// One value of a job event's stored dictionary, held as the types events store so that
// values are cheap to copy and compare; what has no type of its own here is a QVariant.
// The key is one of JobEventKeys, which outlive every value.
struct StoredField
{
    using Value = std::variant<bool, qint64, double, QString, QDateTime, QVariant>;

    template<typename T>
    StoredField(const QString &key, T &&held)
        : key(&key)
        , value(std::in_place_type<std::decay_t<T>>, std::forward<T>(held))
    {
    }

    const QString *key;
    Value value;

    QVariant toVariant() const;
};
using StoredFields = std::vector<StoredField>;

// A job event of a project: the named group that holds other job events (type 5), and
// the base of every leaf kind. A group owns its children; the parent, delegate and
// project references point upward without owning. Every event at any depth is found
// through the class-wide table by its identifier.
//
// Tracked setters store, then (unless projects are loading) post the property-change
// notification with their key and stamp the event and the groups above it. The stamp
// is made right after posting instead of through an observer of the event's own
// notification, which gives the same result without one observer per event.
class JobEventGroup
    : public KeyValueObject
    , public Archivable
    , public JobEventOwner
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString jobEventName READ jobEventName WRITE setJobEventName)
    Q_PROPERTY(QString jobEventNotes READ jobEventNotes WRITE setJobEventNotes)
    Q_PROPERTY(QString jobEventContact READ jobEventContact WRITE setJobEventContact)
    Q_PROPERTY(QString jobEventTime READ jobEventTime WRITE setJobEventTime)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QDateTime jobEventStartDate READ jobEventStartDate WRITE setJobEventStartDate)
    Q_PROPERTY(QDateTime jobEventEndDate READ jobEventEndDate WRITE setJobEventEndDate)
    Q_PROPERTY(QDateTime lastModifiedDate READ lastModifiedDate WRITE setLastModifiedDate)
    Q_PROPERTY(QStringList recurrenceJobEventIds READ recurrenceJobEventIds WRITE setRecurrenceJobEventIds)
    Q_PROPERTY(int jobEventType READ jobEventType WRITE setJobEventType)
    Q_PROPERTY(int iCalEventType READ iCalEventType WRITE setICalEventType)
    Q_PROPERTY(int iCalLinkType READ iCalLinkType WRITE setICalLinkType)
    Q_PROPERTY(QString calEventID READ calEventID WRITE setCalEventID)
    Q_PROPERTY(double jobEventRate READ jobEventRate WRITE setJobEventRate)
    Q_PROPERTY(double jobEventEarnings READ jobEventEarnings WRITE setJobEventEarnings)
    Q_PROPERTY(double jobEventEarningsWithoutDiscountApplied READ jobEventEarningsWithoutDiscountApplied WRITE setJobEventEarningsWithoutDiscountApplied)
    Q_PROPERTY(float markupRate READ markupRate WRITE setMarkupRate)
    Q_PROPERTY(float discountRate READ discountRate WRITE setDiscountRate)
    Q_PROPERTY(uint markup READ markup WRITE setMarkup)
    Q_PROPERTY(uint shareOverNetwork READ shareOverNetwork WRITE setShareOverNetwork)
    Q_PROPERTY(uint discounted READ discounted WRITE setDiscounted)
    Q_PROPERTY(int jobEventPaid READ jobEventPaid WRITE setJobEventPaid)
    Q_PROPERTY(uint hours READ hours WRITE setHours)
    Q_PROPERTY(uint minutes READ minutes WRITE setMinutes)
    Q_PROPERTY(uint seconds READ seconds WRITE setSeconds)
    Q_PROPERTY(float quantity READ quantity WRITE setQuantity)
    Q_PROPERTY(bool timerRunning READ timerRunning WRITE setTimerRunning)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded)
    Q_PROPERTY(bool checkedout READ checkedout WRITE setCheckedout)
    Q_PROPERTY(bool nonBillable READ nonBillable WRITE setNonBillable)
    Q_PROPERTY(bool isExpense READ isExpense WRITE setIsExpense)
    Q_PROPERTY(bool loading READ loading WRITE setLoading)
    Q_PROPERTY(uint taxable READ taxable)
    Q_PROPERTY(float tax1 READ tax1)
    Q_PROPERTY(float tax2 READ tax2)
    Q_PROPERTY(double jobEventBalance READ jobEventBalance)
    Q_PROPERTY(double markupAmount READ markupAmount)
    Q_PROPERTY(double earningsFromTaxes1 READ earningsFromTaxes1)
    Q_PROPERTY(double earningsFromTaxes2 READ earningsFromTaxes2)
    Q_PROPERTY(double earningsFromCompoundedTaxes2 READ earningsFromCompoundedTaxes2)
    Q_PROPERTY(QString jobEventEarningsString READ jobEventEarningsString)
    Q_PROPERTY(QString jobEventRateString READ jobEventRateString)
    Q_PROPERTY(QString jobEventEarningsWithoutDiscountAppliedString READ jobEventEarningsWithoutDiscountAppliedString)
    Q_PROPERTY(QString tabDelimitedString READ tabDelimitedString)
    Q_PROPERTY(QString jobEventTypeImage READ jobEventTypeImage)
    Q_PROPERTY(bool ratesEditable READ ratesEditable)
    Q_PROPERTY(bool expandable READ expandable)

public:
    // Type codes; 4 names no kind.
    enum Type { TimedType = 0, FlatRateType = 1, QuantityType = 2, PaymentType = 3, GroupType = 5, MileageType = 6 };
    // Paid states: 0 unbilled, 1 paid, -1 invoiced.
    enum PaidState { Unbilled = 0, Paid = 1, Invoiced = -1 };

    // A null identifier gets a new random one; loading passes the stored one, so none is
    // made only to be replaced.
    explicit JobEventGroup(const QString &identifier = {});
    ~JobEventGroup() override;
    // While one lives on a thread that loads a project, the events made there are about to
    // be filled from their stored dictionaries: they leave out the stamp, which the load
    // replaces, and take the current minute for their dates only where the load needs it.
    class MadeForLoad
    {
    public:
        MadeForLoad();
        ~MadeForLoad();
        MadeForLoad(const MadeForLoad &) = delete;
        MadeForLoad &operator=(const MadeForLoad &) = delete;

    private:
        bool m_previous;
    };
    JobEventGroup(const JobEventGroup &) = delete;
    JobEventGroup &operator=(const JobEventGroup &) = delete;

    // The class-wide table from identifier to job event. It does not own its events:
    // an event leaves it when it goes.
    static IdentifierRegistry<JobEventGroup> &jobEventsDict();
    // Enters the event when additions are allowed (DataManager), else does nothing.
    static void addJobEvent(JobEventGroup *event);
    // Takes the event and everything below it out of the table.
    static void removeJobEvent(JobEventGroup *event);
    // Not gated: the replacement takes the place of the old event's entry.
    static void replaceJobEvent(JobEventGroup *event, JobEventGroup *replacement);
    static JobEventGroup *jobEventForId(const QString &identifier);
    static void removeAllJobEvents();

    // Stored form.
    // Names the first value of a stored event, its children or its timer log that loading
    // could not take as stored (it would default or skip it, and the next save would write
    // that instead); empty when all of it loads as stored.
    static QString storedFormError(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    // Appends the values of the stored dictionary, one a key, in no set order.
    void storedFields(StoredFields &values) const;
    // The same but for the children, which a save writes one by one.
    virtual void storedOwnFields(StoredFields &values) const;
    // Takes in every member that storedOwnFields reads, without making the values, so that
    // a save makes and hashes them again only for events whose members changed.
    virtual void storedOwnState(StoredState &state) const;
    // What the last save took in of the members and made of the values, under its seed;
    // kept for and by the saves alone.
    struct SavedState
    {
        quint64 seed = 0;
        size_t members = 0;
        size_t values = 0;
    };
    SavedState &savedState() const { return m_savedState; }
    // The dictionary without dates and identifier, the form presets keep.
    QVariantMap customJobEventDictionary() const;
    // Reads the stored form into a freshly made event.
    virtual void loadWithDictionary(const QVariantMap &dictionary);
    QByteArray data() const;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // Levels of nested events a project file holds: each level takes a dictionary and its
    // children's array below the file's dictionary and list, and the reader reads no deeper.
    static int maxLevels();
    // 1 for an event at the top of its tree.
    int level() const;
    // 1 for an event without children.
    int height() const;
    // Whether the child and its subtree fit below this group within maxLevels().
    bool canHold(const JobEventGroup &child) const;

    // Tree. Indexes out of range append (insertion) or are refused with a log line, as is
    // a child that would nest deeper than maxLevels().
    const QList<JobEventPtr> &children() const { return m_children; }
    JobEventPtr childAtIndex(qsizetype index) const;
    void insertInChildren(const JobEventPtr &child, qsizetype index);
    void removeInChildren(const JobEventPtr &child, qsizetype index);
    void replaceObjectInChildrenAtIndex(qsizetype index, const JobEventPtr &child);
    // Relinks every child (parent, delegate, tables); true when there were children.
    bool loadChildren();
    JobEventGroup *parent() const { return m_parent; }
    void setParent(JobEventGroup *parent) { m_parent = parent; }
    JobEventOwner *delegate() const { return m_delegate; }
    virtual void setDelegate(JobEventOwner *delegate);
    JobEventOwner *project() const { return m_project; }
    void setProject(JobEventOwner *project);

    // As the owner of the events inserted into it, a group passes requests upward.
    void registerJobEvent(JobEventGroup *event) override;
    void unregisterJobEvent(JobEventGroup *event) override;
    bool checkTimerRunning() const override;
    QString projectName() const override;
    QString projectClientName() const override;

    // The change step: stamps the event (unless it is loading) and the groups above.
    void objectChanged();

    // Fields.
    QString jobEventName() const { return m_jobEventName; }
    void setJobEventName(const QString &name);
    QString jobEventNotes() const { return m_jobEventNotes; }
    void setJobEventNotes(const QString &notes);
    QString jobEventContact() const { return m_jobEventContact; }
    void setJobEventContact(const QString &contact);
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier);
    QDateTime jobEventStartDate() const { return m_jobEventStartDate; }
    virtual void setJobEventStartDate(const QDateTime &date);
    QDateTime jobEventEndDate() const { return m_jobEventEndDate; }
    void setJobEventEndDate(const QDateTime &date);
    // Values stored as they are, without the setters' rules or change tracking, for an
    // event rebuilt from its value copy. An invoiced leaf is kept as paid.
    struct PlainValues
    {
        double rate = 0;
        double earnings = 0;
        float quantity = 0;
        int paid = Unbilled;
        uint minutes = 0;
        bool timerRunning = false;
    };
    void storePlainValues(const PlainValues &values);
    // Set both dates as calendar dates, without any rule or change tracking.
    void setJobEventStartAndEndDate(const QDateTime &date);
    void setPrimitiveJobEventStartDate(const QDateTime &date);
    void setPrimitiveJobEventEndDate(const QDateTime &date);
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    void setLastModifiedDate(const QDateTime &date) { m_lastModifiedDate = date; }
    QList<ArchivablePtr> recurrences() const { return m_recurring ? m_recurring->recurrences : QList<ArchivablePtr>(); }
    void setRecurrences(const QList<ArchivablePtr> &recurrences);
    QStringList recurrenceJobEventIds() const { return m_recurring ? m_recurring->jobEventIds : QStringList(); }
    void setRecurrenceJobEventIds(const QStringList &identifiers);
    int jobEventType() const { return m_jobEventType; }
    void setJobEventType(int type) { m_jobEventType = type; }
    int iCalEventType() const { return m_iCalEventType; }
    void setICalEventType(int type) { m_iCalEventType = type; }
    int iCalLinkType() const { return m_iCalLinkType; }
    void setICalLinkType(int type) { m_iCalLinkType = type; }
    QString calEventID() const { return m_calEventID; }
    void setCalEventID(const QString &identifier) { m_calEventID = identifier; }

    virtual double jobEventRate() const;
    virtual void setJobEventRate(double rate);
    virtual double jobEventEarnings() const;
    virtual void setJobEventEarnings(double earnings);
    virtual double jobEventEarningsWithoutDiscountApplied() const;
    void setJobEventEarningsWithoutDiscountApplied(double earnings);
    float markupRate() const { return m_markupRate; }
    void setMarkupRate(float rate) { m_markupRate = rate; }
    float discountRate() const { return m_discountRate; }
    virtual void setDiscountRate(float rate);
    uint markup() const { return m_markup; }
    void setMarkup(uint markup) { m_markup = markup; }
    uint shareOverNetwork() const { return m_shareOverNetwork; }
    void setShareOverNetwork(uint share);
    uint discounted() const { return m_discounted; }
    virtual void setDiscounted(uint discounted);
    virtual int jobEventPaid() const;
    void setJobEventPaid(int paid);

    virtual uint hours() const;
    virtual void setHours(uint hours);
    virtual uint minutes() const;
    // Carries whole hours out of the minutes.
    virtual void setMinutes(uint minutes);
    uint seconds() const { return m_seconds; }
    // Carries whole minutes out of the seconds.
    void setSeconds(uint seconds);
    virtual float quantity() const;
    void setQuantity(float quantity) { m_quantity = quantity; }
    virtual QString jobEventTime() const;
    virtual void setJobEventTime(const QString &time);
    // Sets the time from the interval between the start and end dates.
    void recalculateTotalTime();

    virtual bool timerRunning() const;
    void setTimerRunning(bool running) override;
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    bool checkedout() const { return m_checkedout; }
    void setCheckedout(bool checkedout);
    bool nonBillable() const { return m_nonBillable; }
    void setNonBillable(bool nonBillable);
    virtual bool isExpense() const;
    void setIsExpense(bool isExpense);
    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }

    // Group answers, computed from the children; leaf kinds answer their own.
    virtual uint taxable() const;
    virtual float tax1() const;
    virtual float tax2() const;
    virtual double jobEventBalance() const;
    virtual double markupAmount() const;
    virtual double earningsFromTaxes1() const;
    virtual double earningsFromTaxes2() const;
    virtual double earningsFromCompoundedTaxes2() const;
    QString jobEventEarningsString() const;
    QString jobEventRateString() const;
    QString jobEventEarningsWithoutDiscountAppliedString() const;
    QString tabDelimitedString() const;
    // Null for a group.
    virtual QString jobEventTypeImage() const;
    virtual bool ratesEditable() const;
    virtual bool expandable() const;
    // The timer log (nil for all but timed events) and its per-user summary.
    virtual QList<UserLogPtr> userLog() const;
    virtual QVariant userLogReportDictionaries() const;
    // The values reports read, nested for the children.
    JobEventReportRow reportRow() const;
    QVariantMap reportDictionary() const;

    // Sort comparisons: -1, 0 or 1 as the platform's ordering of the two values named
    // (an "Ascending" comparison compares the other event's value with this one's).
    using Comparison = Ordering::Comparison<JobEventGroup>;
    // The comparison with that operation name ("jobEventNameAscending:"); empty when none.
    static Comparison comparisonNamed(const QString &name);
    // Sorts stably so that each event compares ascending or the same with the next.
    static void sortJobEvents(QList<JobEventPtr> &events, Comparison comparison);
    // Sorts the children (not theirs) in place.
    void sortChildren(Comparison comparison) { sortJobEvents(m_children, comparison); }

protected:
    // Posts the change of the key and runs the change step, unless projects are loading.
    void didChangeValueForKey(const QString &key);
    bool setNilValueForKey(const QString &key) override;
    // The time value the time comparisons order by.
    int timeSortValue() const;
    // The value this kind orders an event's time by, this event's or the other's: the
    // time value, or for quantity events the whole quantity.
    virtual int timeSortValueFor(const JobEventGroup &event) const;
    // Reads the recurrences kept as a keyed archive.
    void readRecurrencesData(const QByteArray &data);
    // The whole subtree below this event, depth first.
    QList<JobEventGroup *> descendants() const;
    // Whether this kind reads the stored value of a leaf kind (taxes, timer log): those it
    // does not read are kept as loaded.
    virtual bool readsLeafValue(const QString &key) const;

    QString m_jobEventName;
    QString m_jobEventNotes;
    QString m_jobEventContact;
    mutable QString m_jobEventTime;
    QString m_uniqueIdentifier;
    QDateTime m_jobEventStartDate;
    QDateTime m_jobEventEndDate;
    QDateTime m_lastModifiedDate;
    QList<JobEventPtr> m_children;
    // What few events hold, apart so that the others carry a null pointer in its place.
    struct Recurring
    {
        QList<ArchivablePtr> recurrences;
        // A stored recurrence archive this process cannot decode, written back unchanged.
        QByteArray undecodedData;
        QStringList jobEventIds;
    };
    // Made when one of its values is first set.
    Recurring &recurring();
    std::unique_ptr<Recurring> m_recurring;
    int m_jobEventType = GroupType;
    int m_iCalEventType = 1;
    int m_iCalLinkType = 0;
    QString m_calEventID;
    mutable double m_jobEventRate = 0;
    mutable double m_jobEventEarnings = 0;
    double m_jobEventEarningsWithoutDiscountApplied = 0;
    float m_markupRate = 0;
    float m_discountRate = 0;
    uint m_markup = 0;
    uint m_shareOverNetwork = 1;
    uint m_discounted = 0;
    mutable int m_jobEventPaid = Unbilled;
    mutable uint m_hours = 0;
    mutable uint m_minutes = 0;
    uint m_seconds = 0;
    mutable float m_quantity = 0;
    mutable bool m_timerRunning = false;
    bool m_expanded = false;
    bool m_checkedout = false;
    bool m_nonBillable = false;
    bool m_isExpense = false;
    JobEventOwner *m_delegate = nullptr;
    JobEventGroup *m_parent = nullptr;
    JobEventOwner *m_project = nullptr;
    bool m_loading = false;
    // Made for a load, without the dates a new event starts with.
    bool m_defaultDatesPending = false;
    mutable SavedState m_savedState;
    // Values under keys this version does not read (a later version's), kept as loaded and
    // written back as they were.
    QVariantMap m_keptValues;

private:
    // The values of a stored dictionary under keys that loading reads from no kind of event.
    static QVariantMap unknownStoredValues(const QVariantMap &dictionary);
    // An event placed below this group takes the discount the owner of the tree gives it,
    // as loading the project would give it, so that a restart changes no total.
    void takePlacedDiscount(JobEventGroup &child) const;
    void detachDescendantsFrom(const JobEventGroup *owner);
};

Q_DECLARE_METATYPE(JobEventPtr)
