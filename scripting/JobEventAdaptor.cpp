/*
 * Reads and changes one job event for scripts. Calls start at jobEvent() or at jobEventOf(), which
 * also checks the kind; both report their own failure, so the steps after them pass a null event
 * on in silence. Setters turn text into values with editDate() or editDecimal() and end in edit(),
 * which needs the job event list; the autofill name has its own way through that list. Children
 * are inserted and removed directly through the gateway. The timer calls meet in runTimer(), and
 * RunningTimerRegistry decides whether a timer runs.
 */
#include "scripting/JobEventAdaptor.h"

#include "foundation/objects/UniqueIdentifier.h"
#include "network/client/NetClientController.h"
#include "panes/jobevents/JobEventListController.h"
#include "scripting/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptValues.h"
#include "scripting/ScriptingService.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Rules that hide a value from scripts. Each is asked by the getter and the setter alike, so a
// hidden value can't be overwritten either.
const QString JobEventRateRule = u"jobEventRate"_s;
const QString JobEventEarningsRule = u"jobEventEarnings"_s;

// The project of a copy: its own link, else the job event list's project when the list
// shows it.
QString projectOf(const JobEventGroupSpec &event)
{
    if (const auto project = event.projectSpec())
        return project->uniqueIdentifier();
    // The list's current project is used only if the list shows this very event; otherwise an
    // event would be booked under whichever project happens to be selected. With neither source
    // the result is empty.
    const JobEventListController *list = JobEventListController::sharedInstance();
    if (list && list->currentProject() && JobEventListController::jobEventSpecForId(event.uniqueIdentifier()))
        return list->currentProject()->uniqueIdentifier();
    return {};
}

} // namespace

JobEventAdaptor::JobEventAdaptor(ScriptObject *object)
    : QDBusAbstractAdaptor(object)
    , m_object(*object)
{
}

// The list's own copy comes first, since setAutofillJobEventName() compares pointers with it. A
// fetched event is a copy that the list does not show.
JobEventGroupSpecPtr JobEventAdaptor::jobEvent() const
{
    JobEventGroupSpecPtr event = JobEventListController::jobEventSpecForId(m_object.identifier());
    if (!event) {
        const auto fetched = NetClientController::sharedInstance().gateway().jobEventSpecsForJobEventsWithIds({m_object.identifier()});
        event = fetched && !fetched->isEmpty() ? fetched->first() : nullptr;
    }
    if (!event)
        m_object.gone(u"job event"_s);
    return event;
}

// Fetches the event and lets it through only if its type is among the kinds. The text in what
// completes the error: "time" gives "a job event of this kind has no time".
JobEventGroupSpecPtr JobEventAdaptor::jobEventOf(std::initializer_list<JobEventGroupSpec::Type> kinds, const QString &what) const
{
    JobEventGroupSpecPtr event = jobEvent();
    if (!event)
        return nullptr;
    if (std::find(kinds.begin(), kinds.end(), JobEventGroupSpec::Type(event->jobEventType())) == kinds.end()) {
        m_object.fail(QDBusError::NotSupported, u"a job event of this kind has no %1"_s.arg(what));
        return nullptr;
    }
    return event;
}

// The common end of the setters. A null event means that the lookup has already sent its error, so
// nothing more is reported here.
bool JobEventAdaptor::edit(const JobEventGroupSpecPtr &event, const QString &key, const QVariant &value)
{
    if (!event)
        return false;
    JobEventListController *list = JobEventListController::sharedInstance();
    if (!list) {
        m_object.fail(QDBusError::NotSupported, u"the job event list is not open"_s);
        return false;
    }
    // An unchanged value is a success without a call to the service.
    if (event->valueForKey(key) == value)
        return true;
    ScriptCall call;
    // The list needs the event's parent and project besides its identifier, so both are worked out
    // from the copy at hand.
    if (!list->jobEventWithId(event->uniqueIdentifier(), JobEventListController::parentIdOf(*event), projectOf(*event), value, key)) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the change"_s);
        return false;
    }
    return true;
}

// The text is read before the event is looked up, so a malformed date is the error reported even
// if the event is gone.
bool JobEventAdaptor::editDate(const QString &key, const QString &text)
{
    const auto date = ScriptValues::date(text);
    if (!date) {
        m_object.invalid(u"\"%1\" is no ISO 8601 date and time with its offset"_s.arg(text));
        return false;
    }
    // Every kind listed may have its dates set; a group is not among them and answers
    // NotSupported.
    return edit(jobEventOf({JobEventGroupSpec::TimedType, JobEventGroupSpec::FlatRateType, JobEventGroupSpec::QuantityType, JobEventGroupSpec::PaymentType,
                            JobEventGroupSpec::MileageType},
                           u"dates"_s),
                key, *date);
}

// Callers look the event up in the argument, so a wrong kind is reported before the text is read.
// With signedValue false "-5" is refused and "0" taken; with it true both pass.
bool JobEventAdaptor::editDecimal(const JobEventGroupSpecPtr &event, const QString &key, const QString &text, bool signedValue)
{
    if (!event)
        return false;
    const auto number = ScriptValues::decimal(text);
    if (!number || (!signedValue && *number < Decimal::fromInt(0))) {
        m_object.invalid(u"\"%1\" is no decimal number%2"_s.arg(text, signedValue ? QString() : u" of zero or more"_s));
        return false;
    }
    // The stored event keeps these as binary numbers, as the list's cells send them.
    return edit(event, key, number->toDouble());
}

QString JobEventAdaptor::uniqueID() const
{
    return m_object.identifier();
}

// Zero is returned when the event is gone, together with the error from jobEvent().
uint JobEventAdaptor::scriptJobEventType() const
{
    const auto event = jobEvent();
    return event ? event->jobEventType() : 0;
}

QString JobEventAdaptor::jobEventName() const
{
    const auto event = jobEvent();
    return event ? event->jobEventName() : QString();
}

// Changes the name alone and leaves the event's kind and values as they are.
void JobEventAdaptor::setJobEventName(const QString &name)
{
    edit(jobEvent(), u"jobEventName"_s, name);
}

void JobEventAdaptor::setAutofillJobEventName(const QString &name)
{
    const auto event = jobEvent();
    if (!event)
        return;
    JobEventListController *list = JobEventListController::sharedInstance();
    // The event must be the very object the list holds, as it is handed to the list as one of its
    // items. A copy fetched from the service fails this comparison, and so does a list that is not
    // open.
    if (!list || JobEventListController::jobEventSpecForId(event->uniqueIdentifier()) != event) {
        m_object.fail(QDBusError::NotSupported, u"the job event list does not show the job event"_s);
        return;
    }
    // The list's own choice of a name: a preset's name takes the preset's kind and values.
    ScriptCall call;
    if (!list->comboBoxDidChangeForItem(event, name))
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the name"_s);
}

QString JobEventAdaptor::jobEventNotes() const
{
    const auto event = jobEvent();
    return event ? event->jobEventNotes() : QString();
}

void JobEventAdaptor::setJobEventNotes(const QString &notes)
{
    edit(jobEvent(), u"jobEventNotes"_s, notes);
}

// Reading takes an event of whatever kind, a group included, while editDate() sets dates only on
// the kinds it names.
QString JobEventAdaptor::jobEventStartDate() const
{
    const auto event = jobEvent();
    return event ? ScriptValues::dateText(event->jobEventStartDateValue().toDateTime()) : QString();
}

void JobEventAdaptor::setJobEventStartDate(const QString &date)
{
    editDate(u"jobEventStartDate"_s, date);
}

QString JobEventAdaptor::jobEventEndDate() const
{
    const auto event = jobEvent();
    return event ? ScriptValues::dateText(event->jobEventEndDateValue().toDateTime()) : QString();
}

void JobEventAdaptor::setJobEventEndDate(const QString &date)
{
    editDate(u"jobEventEndDate"_s, date);
}

QString JobEventAdaptor::jobEventTime() const
{
    const auto event = jobEventOf({JobEventGroupSpec::TimedType}, u"time"_s);
    return event ? event->jobEventTime() : QString();
}

// The text is checked for its form only and passed on unchanged.
void JobEventAdaptor::setJobEventTime(const QString &time)
{
    const auto event = jobEventOf({JobEventGroupSpec::TimedType}, u"time"_s);
    if (!event)
        return;
    // What the time cell takes: hours, minutes and seconds, or decimal hours.
    static const QRegularExpression clock(u"^\\d{1,6}(:[0-5]?\\d(:[0-5]?\\d)?)?$"_s);
    // Decimal hours need a point with digits after it: "1.5" and ".5" pass, "1." does not. Whole
    // numbers are left to the pattern above.
    static const QRegularExpression hours(u"^\\d{0,6}\\.\\d+$"_s);
    if (!clock.match(time).hasMatch() && !hours.match(time).hasMatch()) {
        m_object.invalid(u"\"%1\" is no time (h:mm:ss or decimal hours)"_s.arg(time));
        return;
    }
    edit(event, u"jobEventTime"_s, time);
}

// The rule is asked first, so a script that may not see rates learns nothing about the event, not
// even that its kind has no rate.
QString JobEventAdaptor::jobEventRate() const
{
    if (m_object.forbids(JobEventRateRule, u"the rates of job events are hidden"_s))
        return {};
    const auto event = jobEventOf({JobEventGroupSpec::TimedType, JobEventGroupSpec::QuantityType, JobEventGroupSpec::MileageType}, u"rate"_s);
    return event ? ScriptValues::decimalText(event->jobEventRate()) : QString();
}

void JobEventAdaptor::setJobEventRate(const QString &rate)
{
    if (m_object.forbids(JobEventRateRule, u"the rates of job events are hidden"_s))
        return;
    editDecimal(jobEventOf({JobEventGroupSpec::TimedType, JobEventGroupSpec::QuantityType, JobEventGroupSpec::MileageType}, u"rate"_s), u"jobEventRate"_s, rate,
                false);
}

QString JobEventAdaptor::jobEventEarnings() const
{
    if (m_object.forbids(JobEventEarningsRule, u"the earnings of job events are hidden"_s))
        return {};
    const auto event = jobEvent();
    return event ? ScriptValues::decimalText(event->jobEventEarnings()) : QString();
}

// Only the payment kind is let through, and its earnings may be negative: "-50" is taken here,
// though a rate or quantity of "-50" is refused.
void JobEventAdaptor::setJobEventEarnings(const QString &earnings)
{
    if (m_object.forbids(JobEventEarningsRule, u"the earnings of job events are hidden"_s))
        return;
    // The other kinds compute their earnings.
    editDecimal(jobEventOf({JobEventGroupSpec::PaymentType}, u"earnings of its own to set"_s), u"jobEventEarnings"_s, earnings, true);
}

QString JobEventAdaptor::quantity() const
{
    const auto event = jobEventOf({JobEventGroupSpec::QuantityType}, u"quantity"_s);
    return event ? ScriptValues::decimalText(event->jobEventQuantity()) : QString();
}

// The key is "quantity", without the prefix the keys of the other values carry, apart from
// "nonBillable".
void JobEventAdaptor::setQuantity(const QString &quantity)
{
    editDecimal(jobEventOf({JobEventGroupSpec::QuantityType}, u"quantity"_s), u"quantity"_s, quantity, false);
}

bool JobEventAdaptor::nonBillable() const
{
    const auto event = jobEvent();
    return event && event->nonBillable();
}

void JobEventAdaptor::setNonBillable(bool nonBillable)
{
    edit(jobEvent(), u"nonBillable"_s, nonBillable);
}

// Asks the registry by identifier and does not fetch the event, so an unknown event reads as not
// running and raises no error.
bool JobEventAdaptor::timerRunning() const
{
    return RunningTimerRegistry::current().jobEventForId(m_object.identifier()) != nullptr;
}

QList<QDBusObjectPath> JobEventAdaptor::children() const
{
    const auto event = jobEvent();
    if (!event)
        return {};
    QStringList identifiers;
    for (const JobEventGroupSpecPtr &child : event->children())
        identifiers.append(child->uniqueIdentifier());
    return m_object.service().paths(ScriptingService::Kind::JobEvent, identifiers);
}

// Adds an event to this group. The type and the values are checked before the group is fetched,
// and a group type is refused, so a script cannot nest groups with this call.
QDBusObjectPath JobEventAdaptor::InsertJobEvent(uint type, const QVariantMap &values)
{
    const QDBusObjectPath none(u"/"_s);
    if (!ScriptValues::isJobEventType(type) || type == JobEventGroupSpec::GroupType) {
        m_object.invalid(u"%1 is no kind of job event a group holds"_s.arg(type));
        return none;
    }
    QString error;
    const auto fields = ScriptValues::fields(values, ScriptValues::newJobEventFields(), &error);
    if (!fields) {
        m_object.invalid(error);
        return none;
    }
    const auto group = jobEventOf({JobEventGroupSpec::GroupType}, u"children"_s);
    if (!group)
        return none;
    QVariantMap dictionary;
    for (const auto &[key, value] : *fields)
        dictionary.insert(key, value);
    // The identifier is made here and put in after the script's values, so it replaces one under
    // the same key and is sure to match the path returned below.
    const QString identifier = zyrfGenerateUniqueId();
    dictionary.insert(u"uniqueIdentifier"_s, identifier);
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().insertJobEventOfTypeOnServer(type, dictionary, group->uniqueIdentifier(), projectOf(*group))) {
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not take the new job event"_s);
        return none;
    }
    return m_object.service().path(ScriptingService::Kind::JobEvent, identifier);
}

// Removes a direct child only; children are not searched for further events below them. An empty
// identifier, from a path that names no job event, gets the same error as a stranger to the group.
void JobEventAdaptor::RemoveChild(const QDBusObjectPath &child)
{
    const QString identifier = ScriptingService::identifierOf(ScriptingService::Kind::JobEvent, child);
    const auto group = jobEventOf({JobEventGroupSpec::GroupType}, u"children"_s);
    if (!group)
        return;
    const auto &children = group->children();
    if (identifier.isEmpty()
        || std::none_of(children.cbegin(), children.cend(), [&](const JobEventGroupSpecPtr &each) { return each->uniqueIdentifier() == identifier; })) {
        m_object.invalid(u"%1 is no child of the group"_s.arg(child.path()));
        return;
    }
    ScriptCall call;
    if (!NetClientController::sharedInstance().gateway().removeJobEventWithIdOnServer(identifier, -1, group->uniqueIdentifier(), projectOf(*group)))
        m_object.refuse(call.refused() ? call.refusal() : u"the data service did not remove the job event"_s);
}

// Starts or stops the timer and then checks that it really happened. The slots ignore the result,
// as each false has already sent its error.
bool JobEventAdaptor::runTimer(bool start)
{
    const auto event = jobEvent();
    if (!event)
        return false;
    // The class decides here and not the type number, because the timer calls are those of
    // TimedJobEventSpec.
    auto *timed = dynamic_cast<TimedJobEventSpec *>(event.get());
    if (!timed) {
        m_object.fail(QDBusError::NotSupported,
                      event->jobEventType() == JobEventGroupSpec::GroupType ? u"a group runs no timer"_s : u"only timed job events run a timer"_s);
        return false;
    }
    // Asking for the state the timer is already in is an error: StartTimer() on a running timer
    // fails and leaves it running.
    if (start == timerRunning()) {
        m_object.fail(QDBusError::Failed, start ? u"the timer runs already"_s : u"the timer is stopped already"_s);
        return false;
    }
    ScriptCall call(start ? u"the timer did not start"_s : u"the timer did not stop"_s);
    if (start) {
        // An open list starts the timer itself; without one the event is started directly.
        // Stopping goes straight to the event in both cases.
        if (JobEventListController *list = JobEventListController::sharedInstance())
            list->startTimer(event);
        else
            timed->startTimer(nullptr);
    } else {
        timed->stopTimer(nullptr);
    }
    // A refusal goes first because it carries a reason. The registry is then asked again, which
    // catches a timer that did not change its state and gave no reason.
    if (call.refused()) {
        m_object.refuse(call.refusal());
        return false;
    }
    if (start != timerRunning()) {
        m_object.fail(QDBusError::Failed, start ? u"the timer did not start"_s : u"the timer did not stop"_s);
        return false;
    }
    return true;
}

void JobEventAdaptor::ToggleTimer()
{
    // Asks for the opposite of the present state, so the check for a repeated state in runTimer()
    // does not normally apply.
    runTimer(!timerRunning());
}

void JobEventAdaptor::StartTimer()
{
    runTimer(true);
}

void JobEventAdaptor::StopTimer()
{
    runTimer(false);
}
