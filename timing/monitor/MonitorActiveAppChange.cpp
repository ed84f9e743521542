/*
 * Asks the window source for the front application at each timer tick and posts a notification
 * when the name differs from the last one. The timer leads to checkActiveApp(), which hands the
 * name, or a null string without a front window, to setActiveApp(), where the comparison is made.
 */
#include "timing/monitor/MonitorActiveAppChange.h"

#include "foundation/objects/NotificationCenter.h"
#include "timing/desktop/ActiveWindowSource.h"

#include <cmath>

using namespace Qt::StringLiterals;

const QString MonitorActiveAppChange::DidChangeNotification = u"activeApplicationDidChange"_s;
const QString MonitorActiveAppChange::ApplicationKey = u"activeApplication"_s;

MonitorActiveAppChange::MonitorActiveAppChange(ActiveWindowSource &source, QObject *parent)
    : QObject(parent)
    , m_source(source)
{
    connect(&m_timer, &QTimer::timeout, this, &MonitorActiveAppChange::checkActiveApp);
}

void MonitorActiveAppChange::beginMonitoringWithTimeInterval(double seconds)
{
    m_timer.stop();
    // At least a tenth of a second: a poll asks the display when something changed.
    m_timer.setInterval(int(std::clamp(std::isfinite(seconds) ? seconds : 1.0, 0.1, 86'400.0) * 1000));
    m_timer.start();
}

void MonitorActiveAppChange::stopMonitoring()
{
    m_timer.stop();
}

void MonitorActiveAppChange::checkActiveApp()
{
    const std::optional<FrontWindow> front = m_source.frontWindow();
    setActiveApp(front ? front->appName : QString());
}

void MonitorActiveAppChange::setActiveApp(const QString &name)
{
    // Both names have to be known: going from one application to no window and then to another
    // posts nothing.
    if (!m_activeApp.isNull() && !name.isNull() && name != m_activeApp)
        NotificationCenter::defaultCenter().post(DidChangeNotification, this, {{ApplicationKey, name}});
    m_activeApp = name;
}
