#pragma once

#include "shell/panels/AlarmCountdown.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

// The floating countdown panel: the user sets hours and minutes, starts it, and at zero
// it plays the sound of the default "AlarmSound" (the desktop's beep without one).
// Closing the panel ends the countdown at its next tick; the next opening shows a fresh
// panel.
class Alarm : public QObject
{
    Q_OBJECT

public:
    static const QString SoundKey; // "AlarmSound"
    // Where the sound chooser starts.
    static const QString SoundsFolder; // "/usr/share/sounds"

    // Plays the file at the path.
    using SoundPlayer = std::function<void(const QString &path)>;

    static Alarm &sharedInstance();
    // Tests: closes the panel and drops the instance.
    static void resetSharedInstance();

    void openAlarmPanel();
    bool isPanelOpen() const { return !m_panel.isNull() && m_panel->isVisible(); }
    QWidget *panel() const { return m_panel; }
    QSpinBox *hoursField() const { return m_hours; }
    QSpinBox *minutesField() const { return m_minutes; }
    QLabel *timeField() const { return m_timeField; }
    QPushButton *startStopButton() const { return m_startStop; }

    // The toggle: on starts a countdown from the fields when they hold a time to count; off
    // stops it.
    void startStopTime(bool on);
    // One second of the countdown.
    void decrement();
    bool isCounting() const { return m_timer.isActive(); }
    const AlarmCountdown &remaining() const { return m_remaining; }

    // The sound chooser, starting in the desktop's sounds; the chosen sound plays at once.
    void chooseSound();
    void setSoundPlayer(SoundPlayer player) { m_player = std::move(player); }

private:
    Alarm() = default;
    void buildPanel();
    void setFieldsEditable(bool editable);
    void ring();

    QPointer<QWidget> m_panel;
    QSpinBox *m_hours = nullptr;
    QSpinBox *m_minutes = nullptr;
    QLabel *m_timeField = nullptr;
    QPushButton *m_startStop = nullptr;
    QTimer m_timer;
    AlarmCountdown m_remaining;
    SoundPlayer m_player;
};
