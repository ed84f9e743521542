#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class JUVCalendar;
class QCheckBox;
class QComboBox;
class QPushButton;

// The sheet that switches a project's calendar sync on or off and chooses its calendar and
// the direction it is synchronised in,
// over calendar sync's links. It only gathers the choices: the project list applies them
// when the user confirms with OK, and a cancelled sheet changes nothing.
class SyncOptionsController : public QDialog
{
    Q_OBJECT

public:
    // The directions of a project's sync, by their stored number.
    enum Direction { BothWays = 0, ToCalendar = 1, FromCalendar = 2 };

    explicit SyncOptionsController(QWidget *parent = nullptr);

    // The links offered; the one of the project's calendar is chosen, else none.
    void setCalendars(const QList<std::shared_ptr<JUVCalendar>> &calendars, const QString &calendarIdentifier);
    const QList<std::shared_ptr<JUVCalendar>> &calendars() const { return m_calendars; }
    // The chosen link; null for none.
    std::shared_ptr<JUVCalendar> selectedCalendar() const;
    void setSyncDirection(int direction);
    int syncDirection() const;
    // The switch that turns the project's calendar sync on.
    void setSyncWithCalendar(bool sync);
    bool syncWithCalendar() const;

    QComboBox *calendarPopUp() const { return m_calendarPopUp; }
    QComboBox *directionPopUp() const { return m_directionPopUp; }
    QPushButton *refreshButton() const { return m_refresh; }
    QCheckBox *syncSwitch() const { return m_sync; }

Q_SIGNALS:
    // The refresh button: the links asked for again, keeping the chosen calendar.
    void refreshCalendars();

private:
    QList<std::shared_ptr<JUVCalendar>> m_calendars;
    QComboBox *m_calendarPopUp = nullptr;
    QComboBox *m_directionPopUp = nullptr;
    QPushButton *m_refresh = nullptr;
    QCheckBox *m_sync = nullptr;
};
