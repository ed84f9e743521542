/*
 * Runs a countdown in a floating panel and rings when the time is up. The instance outlives its
 * panel: openAlarmPanel builds a new one whenever none is visible, and the widget pointers other
 * than m_panel are good only as long as that panel exists. The start button's toggle leads to
 * startStopTime, which fills m_remaining and starts m_timer; each timeout leads to decrement,
 * which at zero resets the button and calls ring. The sound goes through m_player, a replaceable
 * function that chooseSound also uses.
 */
#include "shell/panels/Alarm.h"

#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "shell/ShellLogging.h"

#include <QAudioOutput>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

const QString Alarm::SoundKey = u"AlarmSound"_s;
const QString Alarm::SoundsFolder = u"/usr/share/sounds"_s;

namespace {

SharedInstance<Alarm> &alarmSlot()
{
    static constinit SharedInstance<Alarm> alarm(SharedInstances::Stage::Interface);
    return alarm;
}

// Plays the file once; the player goes when it has finished.
void playFile(const QString &path)
{
    auto *player = new QMediaPlayer;
    // The output is a child of the player, so deleting the player frees both.
    auto *output = new QAudioOutput(player);
    player->setAudioOutput(output);
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    // A failing file can report both an error and InvalidMedia; a second deleteLater on the same
    // object does no harm.
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, &QObject::deleteLater);
    player->setSource(QUrl::fromLocalFile(path));
    player->play();
}

} // namespace

Alarm &Alarm::sharedInstance()
{
    auto &slot = alarmSlot();
    // Interval, connection and player are set once per instance, so a player given through
    // setSoundPlayer stays until resetSharedInstance.
    if (!slot) {
        slot.reset(new Alarm);
        slot->m_timer.setInterval(1000);
        connect(&slot->m_timer, &QTimer::timeout, slot.get(), &Alarm::decrement);
        slot->m_player = playFile;
    }
    return *slot;
}

void Alarm::resetSharedInstance()
{
    auto &slot = alarmSlot();
    // The panel has no parent and would outlive the instance, so it is deleted first.
    if (slot && slot->m_panel)
        delete slot->m_panel;
    slot.reset();
}

void Alarm::openAlarmPanel()
{
    // A hidden panel counts as not open and is replaced. The timer is stopped as well, or an old
    // countdown would go on ticking in the new panel's time field.
    if (!isPanelOpen()) {
        delete m_panel;
        m_timer.stop();
        buildPanel();
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void Alarm::buildPanel()
{
    m_panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    m_panel->setObjectName(u"alarmPanel"_s);
    m_panel->setAttribute(Qt::WA_DeleteOnClose);
    m_panel->setWindowTitle(tr("Alarm"));
    auto *layout = new QGridLayout(m_panel);
    m_hours = new QSpinBox;
    m_hours->setRange(0, AlarmCountdown::MaximumHours);
    m_minutes = new QSpinBox;
    m_minutes->setRange(0, AlarmCountdown::MaximumMinutes);
    m_timeField = new QLabel(AlarmCountdown().text());
    QFont digits = m_timeField->font();
    digits.setPointSizeF(digits.pointSizeF() * 2);
    digits.setStyleHint(QFont::Monospace);
    m_timeField->setFont(digits);
    m_timeField->setAlignment(Qt::AlignCenter);
    m_startStop = new QPushButton(tr("Start"));
    m_startStop->setCheckable(true);
    auto *sound = new QPushButton(tr("Sound..."));
    layout->addWidget(m_timeField, 0, 0, 1, 4);
    layout->addWidget(new QLabel(tr("Hours:")), 1, 0);
    layout->addWidget(m_hours, 1, 1);
    layout->addWidget(new QLabel(tr("Minutes:")), 1, 2);
    layout->addWidget(m_minutes, 1, 3);
    layout->addWidget(sound, 2, 0, 1, 2);
    layout->addWidget(m_startStop, 2, 2, 1, 2);
    connect(m_startStop, &QPushButton::toggled, this, &Alarm::startStopTime);
    connect(sound, &QPushButton::clicked, this, &Alarm::chooseSound);
}

void Alarm::setFieldsEditable(bool editable)
{
    m_hours->setEnabled(editable);
    m_minutes->setEnabled(editable);
    m_startStop->setText(editable ? tr("Start") : tr("Stop"));
}

void Alarm::startStopTime(bool on)
{
    if (!m_panel)
        return;
    if (on) {
        const int hours = m_hours->value();
        const int minutes = m_minutes->value();
        if (!AlarmCountdown::acceptable(hours, minutes)) {
            // Without the blocker, unchecking the button would call startStopTime again from
            // within itself.
            const QSignalBlocker blocker(m_startStop);
            m_startStop->setChecked(false);
            return;
        }
        // For 0:05 this holds 5 minutes and 60 seconds, shown as 0:05:00; the first tick makes it
        // 0:04:59.
        m_remaining = AlarmCountdown::startingAt(hours, minutes);
        m_timeField->setText(m_remaining.text());
        m_timer.start();
        setFieldsEditable(false);
    } else if (m_timer.isActive()) {
        m_timer.stop();
        setFieldsEditable(true);
    }
}

void Alarm::decrement()
{
    // Closing the panel stops the countdown.
    if (!isPanelOpen()) {
        m_timer.stop();
        return;
    }
    m_remaining.tick();
    m_timeField->setText(m_remaining.text());
    if (!m_remaining.finished())
        return;
    m_timer.stop();
    setFieldsEditable(true);
    {
        // The fields are already editable and the timer stopped, so the button goes back to
        // unchecked without another toggled signal.
        const QSignalBlocker blocker(m_startStop);
        m_startStop->setChecked(false);
    }
    ring();
}

void Alarm::ring()
{
    // Read when the alarm rings, so a sound chosen during the countdown is the one played.
    const QString sound = Defaults::standard().stringForKey(SoundKey);
    if (sound.isEmpty()) {
        qCInfo(lcShell) << "alarm...";
        UserInterfaceServices::current().beep();
        return;
    }
    if (m_player)
        m_player(sound);
}

void Alarm::chooseSound()
{
    // An empty path means the dialog was cancelled; the stored sound then stays.
    const QString path = QFileDialog::getOpenFileName(m_panel, tr("Set Sound"), SoundsFolder, tr("Sounds (*.oga *.ogg *.wav *.flac *.mp3)"));
    if (path.isEmpty())
        return;
    if (m_player)
        m_player(path);
    Defaults::standard().setValue(SoundKey, path);
}
