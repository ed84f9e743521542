#pragma once

#include "transfer/reports/ReportXmlElement.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"
#include "transfer/jobevents/JobEventSpecDelegate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class JobEventGroup;
class JobEventGroupSpec;
class PackedReader;
class PackedWriter;
class ProjectSpec;
class UserLogSpec;

using JobEventGroupSpecPtr = std::shared_ptr<JobEventGroupSpec>;
using UserLogSpecPtr = std::shared_ptr<UserLogSpec>;

// The value copy of a job event that the data service sends to the interface: a group
// (type 5) and the base of every kind's copy. A copy changes only by replacement with a
// newer copy, apart from its local state (expanded, selected, computed, time text, timer
// flags) and the sums a group stores back into its own fields.
//
// A group owns its children; the parent, the delegate and the project copy are held
// weakly, so a tree drops as a whole and a row held on its own never points at a group
// that went.
class JobEventGroupSpec
    : public KeyValueObject
    , public Archivable
    , public JobEventSpecDelegate
    , public std::enable_shared_from_this<JobEventGroupSpec>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString jobEventName READ jobEventName WRITE setJobEventName)
    Q_PROPERTY(QString jobEventNotes READ jobEventNotes WRITE setJobEventNotes)
    Q_PROPERTY(QString jobEventContact READ jobEventContact)
    Q_PROPERTY(QString jobEventTime READ jobEventTime WRITE setJobEventTime)
    Q_PROPERTY(QString time READ time)
    Q_PROPERTY(QString shortJobEventTime READ shortJobEventTime)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    // Dates take a date or its text in the stored calendar format.
    Q_PROPERTY(QVariant jobEventStartDate READ jobEventStartDateValue WRITE setJobEventStartDate)
    Q_PROPERTY(QVariant jobEventEndDate READ jobEventEndDateValue WRITE setJobEventEndDate)
    Q_PROPERTY(QDateTime lastModifiedDate READ lastModifiedDate)
    Q_PROPERTY(QStringList recurrenceJobEventIds READ recurrenceJobEventIds)
    Q_PROPERTY(uint jobEventType READ jobEventType WRITE setJobEventType)
    Q_PROPERTY(double jobEventRate READ jobEventRate)
    Q_PROPERTY(double jobEventEarnings READ jobEventEarnings)
    Q_PROPERTY(double jobEventEarningsWithoutDiscountApplied READ jobEventEarningsWithoutDiscountApplied)
    Q_PROPERTY(double markupRate READ markupRate)
    Q_PROPERTY(uint markup READ markup)
    Q_PROPERTY(int iCalEventType READ iCalEventType)
    Q_PROPERTY(int iCalLinkType READ iCalLinkType)
    Q_PROPERTY(QString calEventID READ calEventID WRITE setCalEventID)
    Q_PROPERTY(int discounted READ discounted)
    Q_PROPERTY(float discountRate READ discountRate)
    Q_PROPERTY(uint hours READ hours)
    Q_PROPERTY(uint minutes READ minutes)
    Q_PROPERTY(uint seconds READ seconds)
    Q_PROPERTY(int jobEventPaid READ jobEventPaid WRITE setJobEventPaid)
    Q_PROPERTY(float quantity READ quantity)
    Q_PROPERTY(bool computed READ computed WRITE setComputed)
    Q_PROPERTY(bool timerRunning READ timerRunning)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded)
    Q_PROPERTY(bool checkedout READ checkedout)
    Q_PROPERTY(bool nonBillable READ nonBillable WRITE setNonBillable)
    Q_PROPERTY(bool isExpense READ isExpense WRITE setIsExpense)
    Q_PROPERTY(bool isSelected READ isSelected WRITE setIsSelected)
    Q_PROPERTY(bool canEditTaxes READ canEditTaxes)
    Q_PROPERTY(bool canEditTime READ canEditTime)
    Q_PROPERTY(bool expandable READ expandable)
    Q_PROPERTY(bool canHaveTimer READ canHaveTimer)
    Q_PROPERTY(bool timerRunningOnRemoteMachine READ timerRunningOnRemoteMachine)
    Q_PROPERTY(QString timerImage READ timerImage)
    Q_PROPERTY(QDateTime occurrenceDate READ occurrenceDate)
    Q_PROPERTY(double markupAmount READ markupAmount)
    Q_PROPERTY(double jobEventEarningsPlusmarkupAmount READ jobEventEarningsPlusmarkupAmount)
    Q_PROPERTY(double earningsFromTaxes1 READ earningsFromTaxes1)
    Q_PROPERTY(double earningsFromTaxes2 READ earningsFromTaxes2)
    Q_PROPERTY(double earningsFromCompoundedTaxes2 READ earningsFromCompoundedTaxes2)
    Q_PROPERTY(double jobEventEarningsPlusTax READ jobEventEarningsPlusTax)
    Q_PROPERTY(float tax1 READ tax1)
    Q_PROPERTY(float tax2 READ tax2)
    Q_PROPERTY(uint taxable READ taxable)
    Q_PROPERTY(double jobEventBalance READ jobEventBalance)
    Q_PROPERTY(bool containsUninvoicedChildren READ containsUninvoicedChildren)
    Q_PROPERTY(QString jobEventRateString READ jobEventRateString)
    Q_PROPERTY(QString jobEventEarningsString READ jobEventEarningsString)
    Q_PROPERTY(QString jobEventEarningsWithoutDiscountAppliedString READ jobEventEarningsWithoutDiscountAppliedString)
    Q_PROPERTY(QString jobEventStartDateAsString READ jobEventStartDateAsString)
    Q_PROPERTY(QString timeUnitsName READ timeUnitsName)
    Q_PROPERTY(QString tabDelimitedString READ tabDelimitedString)
    Q_PROPERTY(QVariant jobEventStartDateAsStringForInvoice READ jobEventStartDateAsStringForInvoice)
    Q_PROPERTY(QVariant jobEventTimeForInvoice READ jobEventTimeForInvoice)
    Q_PROPERTY(QVariant decimalJobEventTimeForInvoice READ decimalJobEventTimeForInvoice)
    Q_PROPERTY(QVariant jobEventEarningsForInvoice READ jobEventEarningsForInvoice)
    Q_PROPERTY(QVariant jobEventRateForInvoice READ jobEventRateForInvoice)
    Q_PROPERTY(QString jobEventStartStopTimes READ jobEventStartStopTimes)
    Q_PROPERTY(QVariant jobEventStartStopTimeDates READ jobEventStartStopTimeDates)
    Q_PROPERTY(Decimal jobEventQuantity READ jobEventQuantity)
    Q_PROPERTY(QString jobEventNameRetainer READ jobEventName WRITE setJobEventNameRetainer)
    Q_PROPERTY(QString jobEventNotesRetainer READ jobEventNotes WRITE setJobEventNotesRetainer)
    Q_PROPERTY(QVariant jobEventPaidRetainer READ jobEventPaidRetainer WRITE setJobEventPaidRetainer)
    Q_PROPERTY(QVariant jobEventStartDateRetainer READ jobEventStartDateRetainer WRITE setJobEventStartDateRetainer)
    Q_PROPERTY(QVariant jobEventEarningsRetainer READ jobEventEarningsRetainer WRITE setJobEventEarningsRetainer)
    Q_PROPERTY(QString autofillJobEventName READ jobEventName WRITE setAutofillJobEventName)
    Q_PROPERTY(uint scriptJobEventType READ jobEventType WRITE setScriptJobEventType)

public:
    enum Type { TimedType = 0, FlatRateType = 1, QuantityType = 2, PaymentType = 3, GroupType = 5, MileageType = 6 };
    enum PaidState { Unbilled = 0, Paid = 1, Invoiced = -1 };

    // Selects the bare initializer of decoding and copying: no identifier, no name, no
    // dates.
    struct Bare
    {
    };

    // A new group: a new identifier, started now, named "Untitled".
    JobEventGroupSpec();
    explicit JobEventGroupSpec(Bare);
    ~JobEventGroupSpec() override;
    JobEventGroupSpec(const JobEventGroupSpec &) = delete;
    JobEventGroupSpec &operator=(const JobEventGroupSpec &) = delete;

    // Copies the stored event's values, and its children as copies of their own kinds.
    virtual void setValuesFromJobEvent(const JobEventGroup &event);

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    QByteArray data() const;
    // A deep copy through the archive: no parent, project copy or delegate on top.
    JobEventGroupSpecPtr copy() const;

    // The copy in a packed answer: its kind, what its archive holds and its children. The
    // figures named in `hidden` are left out, as they are of an archive for a reader not
    // shown them: each reads back as zero.
    void writePacked(PackedWriter &out, const QSet<QString> &hidden) const;
    // The copy a packed answer holds; null (the reader failed) when it holds none.
    static JobEventGroupSpecPtr readPacked(PackedReader &in, int depth = 0);

    // Tree.
    const QList<JobEventGroupSpecPtr> &children() const { return m_children; }
    JobEventGroupSpecPtr childAtIndex(qsizetype index) const;
    // Sets the child's parent, delegate and project copy to this group's; an index
    // past the end appends.
    void insertInChildren(const JobEventGroupSpecPtr &child, qsizetype index);
    // Replaces the entry and nothing else; an index out of range does nothing.
    void replaceObjectInChildrenAtIndex(qsizetype index, const JobEventGroupSpecPtr &child);
    // Takes the child out of the group copy only (a document's rows, not an edit).
    void removeFromChildren(const JobEventGroupSpecPtr &child);
    JobEventGroupSpecPtr parent() const { return m_parent.lock(); }
    void setParent(const JobEventGroupSpecPtr &parent) { m_parent = parent; }
    std::shared_ptr<ProjectSpec> projectSpec() const { return m_projectSpec.lock(); }
    virtual void setProjectSpec(const std::shared_ptr<ProjectSpec> &projectSpec);
    std::shared_ptr<JobEventSpecDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<JobEventSpecDelegate> &delegate);
    void setCheckedout(bool checkedout);
    bool isDescendantOfGroup(const JobEventGroupSpec *group) const;
    bool isDescendantOfGroupInArray(const QList<JobEventGroupSpecPtr> &groups) const;
    // The children of each event (one level), then the events themselves.
    static QList<JobEventGroupSpecPtr> flattenChildrenEventsInEvents(const QList<JobEventGroupSpecPtr> &events);

    // Fields and local state.
    QString jobEventName() const { return m_jobEventName; }
    void updateJobEventNameWithName(const QString &name) { m_jobEventName = name; }
    QString jobEventNotes() const { return m_jobEventNotes; }
    QString jobEventContact() const { return m_jobEventContact; }
    virtual void setJobEventTime(const QString &time) { m_jobEventTime = time; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QDateTime jobEventStartDate() const { return m_jobEventStartDate; }
    QDateTime jobEventEndDate() const { return m_jobEventEndDate; }
    QDateTime lastModifiedDate() const { return m_lastModifiedDate; }
    QList<ArchivablePtr> recurrences() const { return m_recurrences; }
    QStringList recurrenceJobEventIds() const { return m_recurrenceJobEventIds; }
    uint jobEventType() const { return m_jobEventType; }
    // The fields as copied from the stored event, or as the kind's and the sums'
    // computations last stored them; a group's getters recompute them from its children.
    struct Fields
    {
        double rate;
        double earnings;
        float quantity;
        uint hours;
        uint minutes;
        uint seconds;
    };
    Fields fields() const { return {m_jobEventRate, m_jobEventEarnings, m_quantity, m_hours, m_minutes, m_seconds}; }
    double markupRate() const { return m_markupRate; }
    uint markup() const { return m_markup; }
    int iCalEventType() const { return m_iCalEventType; }
    int iCalLinkType() const { return m_iCalLinkType; }
    QString calEventID() const { return m_calEventID; }
    void setCalEventID(const QString &identifier) { m_calEventID = identifier; }
    virtual int discounted() const { return m_discounted; }
    float discountRate() const { return m_discountRate; }
    int jobEventPaid() const { return m_jobEventPaid; }
    bool computed() const { return m_computed; }
    void setComputed(bool computed) { m_computed = computed; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }
    bool checkedout() const { return m_checkedout; }
    bool nonBillable() const { return m_nonBillable; }
    bool isExpense() const { return m_isExpense; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }

    // Constant answers of a group; the kinds answer their own.
    virtual bool canEditTaxes() const { return false; }
    virtual bool canEditTime() const { return false; }
    virtual bool expandable() const { return true; }
    virtual bool timerRunningOnRemoteMachine() const { return false; }
    virtual QString timerImage() const { return {}; }
    virtual QList<UserLogSpecPtr> userLog() const { return {}; }
    virtual QDateTime occurrenceDate() const { return {}; }
    bool canHaveTimer() const { return m_jobEventType == TimedType; }

    // Timers. A group runs none: it reports its children and passes requests down.
    virtual bool timerRunning() const;
    bool checkTimerRunning() const override;
    // Stores the flag, then lets the delegate take its own state afresh.
    void setTimerRunning(bool running) override;
    virtual void startTimer(QObject *sender);
    void stopAllTimers(QObject *sender);
    virtual void resumeTimer();
    virtual void invalidateTimer();
    // A group runs no timer of its own: logs, beeps and changes nothing.
    virtual void handleToggleTimer();

    // Sums of a group, recomputed from the children on every call and never rounded;
    // the leaf kinds answer their own values.
    virtual double jobEventEarnings() const;
    virtual double jobEventEarningsWithoutDiscountApplied() const;
    virtual double markupAmount() const;
    double jobEventEarningsPlusmarkupAmount() const { return jobEventEarnings() + markupAmount(); }
    virtual double earningsFromTaxes1() const;
    virtual double earningsFromTaxes2() const;
    virtual double earningsFromCompoundedTaxes2() const;
    virtual double jobEventEarningsPlusTax() const;
    // The rates over the taxable children divided by the number of all children.
    virtual float tax1() const;
    virtual float tax2() const;
    virtual uint taxable() const;
    double jobEventBalance() const;
    // Quantity and rate (the children's average) are stored back into the fields.
    virtual float quantity() const;
    virtual double jobEventRate() const;
    virtual uint hours() const;
    virtual uint minutes() const;
    virtual uint seconds() const;

    // Paid state from the children: unbilled beside paid counts as invoiced.
    void refreshJobEventPaid();
    bool containsUninvoicedChildren() const;
    // An expanded group leaves its rate and time to the child rows below it.
    void formatForInvoice();

    // Texts.
    virtual QString jobEventRateString() const;
    QString jobEventEarningsString() const;
    QString jobEventEarningsWithoutDiscountAppliedString() const;
    QString jobEventStartDateAsString() const;
    QString timeUnitsName() const;
    // The group's time from its children, minutes carried into hours; kept as the
    // time text.
    virtual QString jobEventTime() const;
    QString time() const { return jobEventTime(); }
    virtual QString shortJobEventTime() const { return jobEventTime(); }

    // Edits. They leave the copy as it is and send the change to the data service, whose
    // replacement copy arrives later. The retainer forms, the start date and undefined
    // keys then post a change of "setValueOnServer", on which observers refetch.
    void setJobEventName(const QString &name);
    void setJobEventNotes(const QString &notes);
    void setJobEventPaid(int paid);
    // A date, or its text in the stored calendar format.
    virtual void setJobEventStartDate(const QVariant &date);
    // No edit of its own: the copy takes the date, as any field without a setter does;
    // the timed kind sends it.
    virtual void setJobEventEndDate(const QVariant &date);
    void setIsExpense(bool isExpense);
    void setNonBillable(bool nonBillable);
    void setJobEventNameRetainer(const QString &name);
    void setJobEventNotesRetainer(const QString &notes);
    void setJobEventPaidRetainer(const QVariant &paid);
    void setJobEventStartDateRetainer(const QVariant &date);
    void setJobEventEarningsRetainer(const QVariant &earnings);
    QVariant jobEventPaidRetainer() const { return m_jobEventPaid; }
    QVariant jobEventStartDateRetainer() const { return m_jobEventStartDate; }
    QVariant jobEventStartDateValue() const { return m_jobEventStartDate; }
    QVariant jobEventEndDateValue() const { return m_jobEventEndDate; }
    QVariant jobEventEarningsRetainer() const { return jobEventEarnings(); }
    // Changes the type field at once and asks the service for an event of the new kind.
    void setJobEventType(uint type);
    // Scripting may not change the kind; logged and ignored.
    void setScriptJobEventType(uint type);
    // Takes the kind and settings of the preset of that name, keeping this event's
    // dates, time, quantity and notes; without such a preset only renames.
    void setAutofillJobEventName(const QString &name);
    // Asks the service to append the new copy to this group.
    void insertInJobEventSpecs(const JobEventGroupSpecPtr &jobEvent);
    // Asks the service to remove the child.
    void removeInChildren(const JobEventGroupSpecPtr &child);

    // Values for invoices. An expanded group lists its children instead and answers none.
    QVariant jobEventStartDateAsStringForInvoice() const;
    QVariant jobEventTimeForInvoice() const;
    QVariant decimalJobEventTimeForInvoice() const;
    QVariant jobEventEarningsForInvoice() const;
    QVariant jobEventRateForInvoice() const;
    // "start-end" in the short time style.
    QString jobEventStartStopTimes() const;
    // Templates may ask for it; a copy has none.
    QVariant jobEventStartStopTimeDates() const { return {}; }
    // The quantity as a decimal number.
    Decimal jobEventQuantity() const;
    // One export row from a stored event's report dictionary; cells are quoted so that
    // tabs and line breaks inside them never split the row.
    static QString tabDelimitedStringFromJobEventReportDictionary(const QVariantMap &report);

    // "jobeventinfo" with the invoice values; an expanded group's children stay empty.
    ReportXmlElement XMLReportNode() const;
    // The keys of the values the entry shows, in its order: a fill that has just read
    // them makes the entry from their texts (money as localizedString(), others as
    // text) instead of reading them again.
    static const QStringList &XMLReportKeys();
    static ReportXmlElement XMLReportNode(const QStringList &texts);

    // The generic dictionary the report builder reads.
    virtual QVariantMap dictionary() const;
    QString tabDelimitedString() const;
    // The event as an outflow for the finance application.
    QVariantMap notificationDictionary() const;

protected:
    QVariant valueForUndefinedKey(const QString &key) const override;
    bool setValueForUndefinedKey(const QVariant &value, const QString &key) override;
    // Each kind's own values in a packed answer, after its base's, as its archive holds them.
    virtual void writePackedFields(PackedWriter &out, const QSet<QString> &hidden) const;
    virtual void readPackedFields(PackedReader &in);
    // An expanded group shows no values of its own on an invoice.
    bool listsChildrenOnInvoice() const { return m_jobEventType == GroupType && m_expanded; }
    // Sends one edit through the job event list; with the parent's identifier when asked,
    // announced on "setValueOnServer" when asked.
    void sendEdit(const QVariant &value, const QString &key, bool withParent, bool announced) const;
    QString projectIdentifier() const;
    QString parentIdentifier() const;
    // A date value, or a text in the stored calendar format, as a calendar date;
    // invalid (logged with the key) for anything else.
    QDateTime dateForEdit(const QVariant &value, const QString &key) const;
    // Money rounded to the currency step of the current locale.
    static double roundCurrency(double value);
    static bool compoundTaxes();
    static bool showTimeInDecimal();

    QString m_jobEventName;
    QString m_jobEventNotes;
    QString m_jobEventContact;
    mutable QString m_jobEventTime;
    QString m_uniqueIdentifier;
    QDateTime m_jobEventStartDate;
    QDateTime m_jobEventEndDate;
    QDateTime m_lastModifiedDate;
    QList<JobEventGroupSpecPtr> m_children;
    QList<ArchivablePtr> m_recurrences;
    QStringList m_recurrenceJobEventIds;
    uint m_jobEventType = GroupType;
    mutable double m_jobEventRate = 0;
    mutable double m_jobEventEarnings = 0;
    double m_markupRate = 0;
    uint m_markup = 0;
    int m_iCalEventType = 1;
    int m_iCalLinkType = 0;
    QString m_calEventID;
    int m_discounted = 0;
    float m_discountRate = 0;
    mutable uint m_hours = 0;
    mutable uint m_minutes = 0;
    mutable uint m_seconds = 0;
    int m_jobEventPaid = Unbilled;
    mutable float m_quantity = 0;
    bool m_computed = false;
    bool m_timerRunning = false;
    bool m_expanded = false;
    bool m_checkedout = false;
    bool m_nonBillable = false;
    bool m_isExpense = false;
    bool m_isSelected = false;
    std::weak_ptr<JobEventSpecDelegate> m_delegate;
    std::weak_ptr<JobEventGroupSpec> m_parent;
    std::weak_ptr<ProjectSpec> m_projectSpec;
};

Q_DECLARE_METATYPE(JobEventGroupSpecPtr)
