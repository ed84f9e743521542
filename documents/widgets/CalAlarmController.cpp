/*
 * Lets the user choose whether a due date goes into a calendar, which calendar, and what alarm
 * comes with it, and makes an all-day event of the answers. The constructor builds the controls,
 * lists the store's editable calendars and then applies the stored defaults. Later picks in the
 * two alarm pop-ups and calls of their setters run the same change handlers, which keep two edit
 * flags, the order of the shared place and the enabled controls in step. missingAlarmValues names
 * the gaps in full, while calEventWithAlarm checks just the box and the date, then stores the
 * choices as the next defaults.
 */
#include "documents/widgets/CalAlarmController.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactCard.h"
#include "foundation/settings/Defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAlarmEmailKey = u"alarmEmail"_s;
const QString kAlarmTypeKey = u"alarmType"_s;
const QString kAlarmTriggerTypeKey = u"alarmTriggerType"_s;
const QString kCanEditAlarmDateKey = u"canEditAlarmDate"_s;
const QString kCanEditAlarmEmailKey = u"canEditAlarmEmail"_s;
const QString kAddToiCalKey = u"addToiCal"_s;

// A mail address a calendar program sends to as it stands: one address, nothing else.
bool isPlainAddress(const QString &address)
{
    // Anchored at both ends, so a display name or a comma-separated list fails. The part after the
    // @ needs at least one dot, so a bare host name fails too.
    static const QRegularExpression plain(u"^[A-Za-z0-9][A-Za-z0-9._+-]*@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"_s);
    return plain.match(address).hasMatch();
}

// The stored integer within [first, last], else the fallback: a damaged default chooses
// nothing the pop-up lacks.
int storedChoice(const QString &key, int first, int last, int fallback)
{
    const QVariant stored = Defaults::standard().objectForKey(key);
    bool isNumber = false;
    const int value = stored.toInt(&isNumber);
    // A missing value, text that is no number and a number out of range all give the fallback. A
    // stored string such as "2" still counts, since toInt converts it.
    return stored.isValid() && isNumber && value >= first && value <= last ? value : fallback;
}

// A tag the box lacks gives index -1, which clears the selection. Setting the index from code does
// not emit activated, so a caller that needs the change handler has to run it itself.
void selectTag(QComboBox *box, int tag)
{
    box->setCurrentIndex(box->findData(tag));
}

} // namespace

const QStringList &CalAlarmController::saveKeys()
{
    // The same six keys that saveToPreferences writes; a choice added there belongs here as well.
    static const QStringList keys{kAlarmEmailKey, kAlarmTypeKey, kAlarmTriggerTypeKey, kCanEditAlarmDateKey, kCanEditAlarmEmailKey, kAddToiCalKey};
    return keys;
}

// Before is negative and after positive: two HoursBefore give -7200, three DaysAfter give 259200.
// AtMoment and unknown types have no offset, which calEventWithAlarm takes as the sign to use the
// picked moment.
std::optional<qint64> CalAlarmController::relativeTriggerSeconds(int triggerType, int count)
{
    // Widened before multiplying: 30000 days are 2592000000 seconds, more than a 32-bit int holds.
    const qint64 n = count;
    switch (triggerType) {
    case MinutesBefore:
        return -60 * n;
    case HoursBefore:
        return -3600 * n;
    case DaysBefore:
        return -86400 * n;
    case MinutesAfter:
        return 60 * n;
    case HoursAfter:
        return 3600 * n;
    case DaysAfter:
        return 86400 * n;
    default:
        return std::nullopt;
    }
}

CalAlarmController::CalAlarmController(CalendarStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    buildView();
    reloadCalendars();
    loadChoices();
}

void CalAlarmController::buildView()
{
    m_addToiCal = new QCheckBox(tr("Add due date to calendar"), this);
    m_calendars = new QComboBox(this);
    m_calendars->setObjectName(u"calendars"_s);
    m_date = new QDateEdit(this);
    m_date->setObjectName(u"date"_s);
    m_date->setCalendarPopup(true);
    // Its least date stands for none, until the owner proposes one.
    m_date->setMinimumDate(QDate(1900, 1, 1));
    m_date->setSpecialValueText(tr("No date"));
    m_date->setDate(m_date->minimumDate());
    m_alarmType = new QComboBox(this);
    m_alarmType->setObjectName(u"alarmType"_s);
    // Each item carries its tag as data and is looked up by it, so neither the order of the
    // entries nor their translated titles matter to the code.
    const std::pair<int, QString> types[] = {{NoAlarm, tr("None")}, {EmailAlarm, tr("Email")}, {MessageAlarm, tr("Message")}, {SoundAlarm, tr("Sound")}};
    for (const auto &[tag, title] : types)
        m_alarmType->addItem(title, tag);
    m_relativeTrigger = new QSpinBox(this);
    m_relativeTrigger->setObjectName(u"alarmRelativeTrigger"_s);
    m_relativeTrigger->setRange(0, kMaximumRelativeTrigger);
    m_triggerType = new QComboBox(this);
    m_triggerType->setObjectName(u"alarmTriggerType"_s);
    const std::pair<int, QString> triggers[]
        = {{MinutesBefore, tr("minutes before")}, {HoursBefore, tr("hours before")}, {DaysBefore, tr("days before")}, {MinutesAfter, tr("minutes after")},
           {HoursAfter, tr("hours after")},       {DaysAfter, tr("days after")},     {AtMoment, tr("on date")}};
    for (const auto &[tag, title] : triggers)
        m_triggerType->addItem(title, tag);
    m_datePicker = new QDateTimeEdit(this);
    m_datePicker->setObjectName(u"alarmTriggerDate"_s);
    m_datePicker->setCalendarPopup(true);
    m_emailField = new QLineEdit(this);
    m_emailField->setObjectName(u"alarmEmail"_s);
    m_emailField->setPlaceholderText(tr("Email address"));

    auto *calendarRow = new QHBoxLayout;
    calendarRow->addWidget(m_addToiCal);
    calendarRow->addWidget(m_calendars, 1);
    auto *triggerRow = new QHBoxLayout;
    triggerRow->addWidget(m_alarmType);
    triggerRow->addWidget(m_relativeTrigger);
    triggerRow->addWidget(m_triggerType, 1);
    // The trigger's date picker and the mail field share one place, one above the other.
    m_sharedPlace = new QVBoxLayout;
    m_sharedPlace->addWidget(m_datePicker);
    m_sharedPlace->addWidget(m_emailField);
    auto *form = new QFormLayout(this);
    form->addRow(calendarRow);
    form->addRow(tr("Due date:"), m_date);
    form->addRow(tr("Alarm:"), triggerRow);
    form->addRow(QString(), m_sharedPlace);

    // activated fires for the user's picks alone, so loadChoices can select entries without
    // setting off the handlers.
    connect(m_alarmType, &QComboBox::activated, this, [this](int index) { alarmTypeChanged(m_alarmType->itemData(index).toInt()); });
    connect(m_triggerType, &QComboBox::activated, this, [this](int index) { alarmTriggerTypeChanged(m_triggerType->itemData(index).toInt()); });
}

void CalAlarmController::loadChoices()
{
    const Defaults &defaults = Defaults::standard();
    QString email = defaults.stringForKey(kAlarmEmailKey);
    if (email.isEmpty()) {
        // Without a stored address the user's own contact card supplies one; without a card the
        // field stays empty.
        const std::optional<ContactCard> me = AddressBook::sharedAddressBook().me();
        email = me ? me->primaryEmail() : QString();
    }
    m_emailField->setText(email);
    selectTag(m_alarmType, storedChoice(kAlarmTypeKey, NoAlarm, SoundAlarm, EmailAlarm));
    selectTag(m_triggerType, storedChoice(kAlarmTriggerTypeKey, MinutesBefore, AtMoment, AtMoment));

    // A key that was never stored counts as yes. A stored no leaves the flag at its initial value,
    // as this method only raises the two flags.
    if (!defaults.objectForKey(kCanEditAlarmDateKey).isValid() || defaults.boolForKey(kCanEditAlarmDateKey)) {
        m_canEditAlarmDate = true;
        putDatePickerOnTop();
    }
    if (!defaults.objectForKey(kCanEditAlarmEmailKey).isValid() || defaults.boolForKey(kCanEditAlarmEmailKey)) {
        m_canEditAlarmEmail = true;
        putEmailFieldOnTop();
        putDatePickerOnTop();
    }
    m_addToiCal->setChecked(defaults.boolForKey(kAddToiCalKey));
    // The handlers have not run during loading, so the field's visibility and the enabled states
    // are set here.
    m_emailField->setVisible(alarmType() == EmailAlarm);
    updateEnabledControls();
}

// The mail field shows for an email alarm only. Both it and the date picker may then be usable,
// and the picker takes the upper place if its date can be edited.
void CalAlarmController::alarmTypeChanged(int type)
{
    if (type != EmailAlarm) {
        m_canEditAlarmEmail = false;
        putDatePickerOnTop();
        m_emailField->setVisible(false);
    } else {
        m_canEditAlarmEmail = true;
        m_emailField->setVisible(true);
        if (m_canEditAlarmDate)
            putDatePickerOnTop();
        else
            putEmailFieldOnTop();
    }
    updateEnabledControls();
}

// The picked moment counts only for AtMoment. For the relative types the mail field moves up, even
// while it is hidden for an alarm of another kind.
void CalAlarmController::alarmTriggerTypeChanged(int type)
{
    m_canEditAlarmDate = type == AtMoment;
    if (m_canEditAlarmDate)
        putDatePickerOnTop();
    else
        putEmailFieldOnTop();
    updateEnabledControls();
}

void CalAlarmController::putDatePickerOnTop()
{
    // Index 0 is the top of the vertical layout. removeWidget takes the picker out of the layout
    // but leaves it a child of the form, so it can go straight back in.
    if (m_sharedPlace->indexOf(m_datePicker) != 0) {
        m_sharedPlace->removeWidget(m_datePicker);
        m_sharedPlace->insertWidget(0, m_datePicker);
    }
}

void CalAlarmController::putEmailFieldOnTop()
{
    if (m_sharedPlace->indexOf(m_emailField) != 0) {
        m_sharedPlace->removeWidget(m_emailField);
        m_sharedPlace->insertWidget(0, m_emailField);
    }
}

// Read from the layout itself rather than from a flag, so it tells the order as it is.
bool CalAlarmController::datePickerOnTop() const
{
    return m_sharedPlace->indexOf(m_datePicker) == 0;
}

// Has to run after each change of a flag or of the trigger type. The count is disabled for
// AtMoment because relativeTriggerSeconds ignores it there.
void CalAlarmController::updateEnabledControls()
{
    m_datePicker->setEnabled(m_canEditAlarmDate);
    m_emailField->setEnabled(m_canEditAlarmEmail);
    m_relativeTrigger->setEnabled(alarmTriggerType() != AtMoment);
}

bool CalAlarmController::addToiCal() const
{
    return m_addToiCal->isChecked();
}

void CalAlarmController::setAddToiCal(bool add)
{
    m_addToiCal->setChecked(add);
}

QDate CalAlarmController::date() const
{
    // The least date, 1 January 1900, is the box's way of showing none and leaves here as an
    // invalid QDate.
    return m_date->date() == m_date->minimumDate() ? QDate() : m_date->date();
}

void CalAlarmController::setDate(QDate date)
{
    // An invalid date, or one on or before the least date, becomes none: setting 1 January 1900
    // reads back as invalid.
    m_date->setDate(date.isValid() && date > m_date->minimumDate() ? date : m_date->minimumDate());
}

QString CalAlarmController::selectedCalendar() const
{
    return m_calendars->currentData().toString();
}

void CalAlarmController::setSelectedCalendar(const QString &identifier)
{
    // An empty or unknown identifier leaves no entry selected, and selectedCalendar() then returns
    // an empty string.
    m_calendars->setCurrentIndex(identifier.isEmpty() ? -1 : m_calendars->findData(identifier));
}

int CalAlarmController::alarmType() const
{
    return m_alarmType->currentData().toInt();
}

void CalAlarmController::setAlarmType(int type)
{
    selectTag(m_alarmType, type);
    // Passes on what the box now holds, not the argument: for a tag the box lacks, the selection
    // is cleared and alarmType() reads 0.
    alarmTypeChanged(alarmType());
}

int CalAlarmController::alarmTriggerType() const
{
    return m_triggerType->currentData().toInt();
}

void CalAlarmController::setAlarmTriggerType(int type)
{
    selectTag(m_triggerType, type);
    alarmTriggerTypeChanged(alarmTriggerType());
}

int CalAlarmController::alarmRelativeTrigger() const
{
    return m_relativeTrigger->value();
}

void CalAlarmController::setAlarmRelativeTrigger(int count)
{
    // The spin box clamps the count to 0 through kMaximumRelativeTrigger, so a larger one reads
    // back smaller.
    m_relativeTrigger->setValue(count);
}

QDateTime CalAlarmController::alarmTriggerDate() const
{
    return m_datePicker->dateTime();
}

void CalAlarmController::setAlarmTriggerDate(const QDateTime &moment)
{
    m_datePicker->setDateTime(moment);
}

QString CalAlarmController::alarmEmail() const
{
    // Trimmed here so that the check, the alarm's recipient and the stored default all see the
    // same text, without spaces typed around it.
    return m_emailField->text().trimmed();
}

void CalAlarmController::setAlarmEmail(const QString &address)
{
    m_emailField->setText(address);
}

// Asks the store anew at each call and leaves out calendars that cannot be edited, as no event
// could be added to them.
QList<CalendarStore::Calendar> CalAlarmController::calendars() const
{
    QList<CalendarStore::Calendar> editable;
    const QList<CalendarStore::Calendar> all = m_store.calendars();
    for (const CalendarStore::Calendar &calendar : all) {
        if (calendar.editable)
            editable += calendar;
    }
    return editable;
}

void CalAlarmController::reloadCalendars()
{
    // Read before clear() drops the selection. If that calendar has gone, nothing is selected
    // afterwards; if none was chosen, the box selects the first one added by itself.
    const QString chosen = selectedCalendar();
    m_calendars->clear();
    for (const CalendarStore::Calendar &calendar : calendars())
        m_calendars->addItem(calendar.title, calendar.identifier);
    if (!chosen.isEmpty())
        setSelectedCalendar(chosen);
}

// No value means that nothing is to be added, an empty list that nothing is missing. The entries
// are translated names, fit to be shown.
std::optional<QStringList> CalAlarmController::missingAlarmValues() const
{
    if (!addToiCal())
        return std::nullopt;
    QStringList missing;
    if (!date().isValid())
        missing += tr("Date");
    // The chosen calendar may have gone since it was offered.
    const std::optional<CalendarStore::Calendar> calendar = selectedCalendar().isEmpty() ? std::nullopt : m_store.calendar(selectedCalendar());
    // A calendar that still exists but has become read-only counts as missing too.
    if (!calendar || !calendar->editable)
        missing += tr("Calendar");
    if (alarmType() == EmailAlarm && !isPlainAddress(alarmEmail()))
        missing += tr("Email");
    return missing;
}

// Gives nothing when the box is off or the date is none. The event does not carry the chosen
// calendar, which the caller gets from selectedCalendar(), and the mail address is taken
// unchecked, so missingAlarmValues should come first.
std::optional<CalendarItem> CalAlarmController::calEventWithAlarm()
{
    if (!addToiCal())
        return std::nullopt;
    if (!date().isValid()) {
        qCWarning(lcDocumentWidgets, "ack, we have a nil due date, can't add to iCal");
        return std::nullopt;
    }
    CalendarItem event;
    event.kind = CalendarItem::Event;
    event.allDay = true;
    // Start and end are the same day, the due date.
    event.startDate = date();
    event.endDate = date();
    QList<CalendarAlarm> alarms;
    if (alarmType() != NoAlarm) {
        CalendarAlarm alarm;
        if (const std::optional<qint64> seconds = relativeTriggerSeconds(alarmTriggerType(), alarmRelativeTrigger()))
            alarm.triggerOffset = *seconds;
        else
            alarm.triggerTime = alarmTriggerDate();
        switch (alarmType()) {
        case EmailAlarm:
            alarm.action = CalendarAlarm::Action::Email;
            alarm.recipients = {alarmEmail()};
            break;
        case SoundAlarm:
            alarm.action = CalendarAlarm::Action::Audio;
            break;
        // Left for MessageAlarm, as NoAlarm was ruled out above.
        default:
            alarm.action = CalendarAlarm::Action::Display;
            break;
        }
        alarms += alarm;
    }
    event.alarms = alarms;
    // Reached only when an event was made, so a refused call leaves the stored defaults alone.
    saveToPreferences();
    return event;
}

// The due date, the calendar, the count and the picked moment are not stored. An empty address is
// stored as such, and loadChoices then turns to the contact card again.
void CalAlarmController::saveToPreferences() const
{
    Defaults &defaults = Defaults::standard();
    defaults.setValue(kAlarmEmailKey, alarmEmail());
    defaults.setValue(kAlarmTypeKey, alarmType());
    defaults.setValue(kAlarmTriggerTypeKey, alarmTriggerType());
    defaults.setValue(kCanEditAlarmDateKey, m_canEditAlarmDate);
    defaults.setValue(kCanEditAlarmEmailKey, m_canEditAlarmEmail);
    defaults.setValue(kAddToiCalKey, addToiCal());
}
