#include "timing/desktop/IdleSource.h"

#include "timing/TimingLogging.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

struct BusService
{
    QString service;
    QString path;
    QString interface;
    QString method;
};

BusService busService(DBusIdleSource::Desktop desktop)
{
    if (desktop == DBusIdleSource::Desktop::GNOME)
        return {u"org.gnome.Mutter.IdleMonitor"_s, u"/org/gnome/Mutter/IdleMonitor/Core"_s, u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s};
    return {u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s};
}

} // namespace

bool IdleCounterSource::inputSinceLastSample()
{
    // Unknown counts as input: no time comes off a timer on a guess.
    const std::optional<quint64> now = idleMilliseconds();
    if (!now)
        return true;
    const bool input = !m_previous || *now <= *m_previous;
    m_previous = now;
    return input;
}

struct X11IdleSource::Private
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
};

std::unique_ptr<X11IdleSource> X11IdleSource::open()
{
    // Under Wayland, XWayland sees the input of X clients only.
    if (QGuiApplication::platformName() != u"xcb"_s || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!extension || !extension->present || !screens.rem) {
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11IdleSource> source(new X11IdleSource);
    source->d = std::make_unique<Private>();
    source->d->connection = connection;
    source->d->root = screens.data->root;
    return source;
}

X11IdleSource::~X11IdleSource()
{
    if (d)
        xcb_disconnect(d->connection);
}

std::optional<quint64> X11IdleSource::idleMilliseconds()
{
    xcb_screensaver_query_info_reply_t *reply = xcb_screensaver_query_info_reply(d->connection, xcb_screensaver_query_info(d->connection, d->root), nullptr);
    if (!reply)
        return std::nullopt;
    const quint64 idle = reply->ms_since_user_input;
    free(reply);
    return idle;
}

DBusIdleSource::DBusIdleSource(Desktop desktop)
    : m_desktop(desktop)
{
}

std::unique_ptr<DBusIdleSource> DBusIdleSource::open(Desktop desktop)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(busService(desktop).service).value())
        return nullptr;
    std::unique_ptr<DBusIdleSource> source(new DBusIdleSource(desktop));
    source->ask();
    return source;
}

QString DBusIdleSource::name() const
{
    return m_desktop == Desktop::GNOME ? u"GNOME"_s : u"KDE"_s;
}

std::optional<quint64> DBusIdleSource::idleMilliseconds()
{
    // The answer to the previous question; the next one goes out now and is used at the
    // next sample, so a sample never waits for the service.
    const std::optional<quint64> answer = m_fresh ? m_answer : std::nullopt;
    m_fresh = false;
    ask();
    return answer;
}

void DBusIdleSource::ask()
{
    if (m_asking)
        return;
    const BusService service = busService(m_desktop);
    const QDBusMessage call = QDBusMessage::createMethodCall(service.service, service.path, service.interface, service.method);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    m_asking = true;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        m_asking = false;
        const QDBusMessage reply = finished->reply();
        const QVariant value = reply.arguments().value(0);
        if (reply.type() != QDBusMessage::ReplyMessage || !value.canConvert<qulonglong>()) {
            qCWarning(lcTiming).noquote() << "the session's idle time could not be read:" << finished->error().message();
            return;
        }
        m_answer = value.toULongLong();
        m_fresh = true;
    });
}

bool PointerIdleSource::inputSinceLastSample()
{
    const QPoint now = QCursor::pos();
    const bool input = !m_previous || *m_previous != now;
    m_previous = now;
    return input;
}

std::unique_ptr<IdleSource> IdleSource::forSession()
{
    if (auto x11 = X11IdleSource::open())
        return x11;
    if (auto gnome = DBusIdleSource::open(DBusIdleSource::Desktop::GNOME))
        return gnome;
    if (auto kde = DBusIdleSource::open(DBusIdleSource::Desktop::KDE))
        return kde;
    qCInfo(lcTiming) << "no idle time from the session: only pointer moves count as work";
    return std::make_unique<PointerIdleSource>();
}
