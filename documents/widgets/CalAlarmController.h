#pragma once

#include "foundation/calendar/CalendarItem.h"
#include "foundation/calendar/CalendarStore.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

// The choices of a document's due-date event: whether to put one into a calendar, which
// editable calendar, the due date, and an alarm (mail, message or sound) at a time before
// or after the day's start or at a moment. Its owner places it in its window, proposes the
// dates, asks what is missing, takes the event, gives it a title and notes and saves it
// with CalendarStore::addItem into selectedCalendar(). The choices start from the user
// defaults, which take them again each time an event is made. Main thread only.
class CalAlarmController : public QWidget
{
    Q_OBJECT

public:
    enum AlarmType { NoAlarm = 0, EmailAlarm = 1, MessageAlarm = 2, SoundAlarm = 3 };
    enum TriggerType { MinutesBefore = 0, HoursBefore = 1, DaysBefore = 2, MinutesAfter = 3, HoursAfter = 4, DaysAfter = 5, AtMoment = 6 };
    static constexpr int kMaximumRelativeTrigger = 9999;

    // The user defaults the choices are saved under, in order.
    static const QStringList &saveKeys();
    // The trigger's seconds from the event's start for a relative trigger type; nothing for
    // the moment or an unknown type.
    static std::optional<qint64> relativeTriggerSeconds(int triggerType, int count);

    // The store is the caller's and outlives the view.
    explicit CalAlarmController(CalendarStore &store, QWidget *parent = nullptr);

    bool addToiCal() const;
    void setAddToiCal(bool add);
    // The due date; none until the owner proposes one or the user picks one.
    QDate date() const;
    // The first of 1900 or before counts as none.
    void setDate(QDate date);
    // The chosen calendar's identifier; empty when none of the editable calendars is chosen.
    QString selectedCalendar() const;
    // An identifier the store has no editable calendar of chooses none.
    void setSelectedCalendar(const QString &identifier);
    int alarmType() const;
    // As the alarm type pop-up's choice.
    void setAlarmType(int type);
    int alarmTriggerType() const;
    // As the trigger pop-up's choice.
    void setAlarmTriggerType(int type);
    int alarmRelativeTrigger() const;
    void setAlarmRelativeTrigger(int count);
    QDateTime alarmTriggerDate() const;
    void setAlarmTriggerDate(const QDateTime &moment);
    QString alarmEmail() const;
    void setAlarmEmail(const QString &address);
    bool canEditAlarmDate() const { return m_canEditAlarmDate; }
    bool canEditAlarmEmail() const { return m_canEditAlarmEmail; }
    // Whether the trigger's date picker stands above the mail field in their shared place.
    bool datePickerOnTop() const;

    // The store's editable calendars, in its order, as the calendar pop-up offers them.
    QList<CalendarStore::Calendar> calendars() const;
    // Offers the store's calendars again, keeping the choice while it is there.
    void reloadCalendars();

    // Nothing when no event is wanted; else the localized names of the values still to be
    // given ("Date", "Calendar", "Email"), empty when the event can be made.
    std::optional<QStringList> missingAlarmValues() const;
    // The all-day event on the date with its one alarm (none for NoAlarm), not saved yet;
    // nothing when no event is wanted or there is no date. Saves the choices first.
    std::optional<CalendarItem> calEventWithAlarm();
    void saveToPreferences() const;

private:
    void buildView();
    // The first choices, from the user defaults.
    void loadChoices();
    void alarmTypeChanged(int type);
    void alarmTriggerTypeChanged(int type);
    void putDatePickerOnTop();
    void putEmailFieldOnTop();
    void updateEnabledControls();

    CalendarStore &m_store;
    QCheckBox *m_addToiCal = nullptr;
    QComboBox *m_calendars = nullptr;
    QDateEdit *m_date = nullptr;
    QComboBox *m_alarmType = nullptr;
    QSpinBox *m_relativeTrigger = nullptr;
    QComboBox *m_triggerType = nullptr;
    QDateTimeEdit *m_datePicker = nullptr;
    QLineEdit *m_emailField = nullptr;
    QVBoxLayout *m_sharedPlace = nullptr;
    bool m_canEditAlarmDate = false;
    bool m_canEditAlarmEmail = false;
};
