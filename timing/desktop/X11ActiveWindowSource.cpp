#include "timing/TimingLogging.h"
#include "timing/desktop/ActiveWindowSource.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Titles and classes are other programs' text.
constexpr uint32_t MaxTextLongs = 1024;
// The largest _NET_WM_ICON read: 256 × 256 and a few smaller ones.
constexpr uint32_t MaxIconLongs = 96 * 1024;
constexpr int IconSide = 32;

template<typename T>
struct Reply
{
    T *value = nullptr;
    ~Reply() { std::free(value); }
    T *operator->() const { return value; }
    explicit operator bool() const { return value; }
};

QString latin1OrUtf8(const char *data, int length, bool utf8)
{
    return utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
}

} // namespace

struct X11ActiveWindowSource::Private
{
    xcb_connection_t *connection = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_window_t root = XCB_NONE;
    xcb_window_t watchedActive = XCB_NONE;
    xcb_window_t watchedOwner = XCB_NONE;
    bool hasResExtension = false;
    bool dirty = true;
    QString hostName;

    ~Private()
    {
        if (ewmh.connection)
            xcb_ewmh_connection_wipe(&ewmh);
        if (connection)
            xcb_disconnect(connection);
    }

    // Property events come from the active window and the window it is a dialog for.
    void watch(xcb_window_t active, xcb_window_t owner)
    {
        const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        const uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (const xcb_window_t old : {watchedActive, watchedOwner}) {
            if (old != XCB_NONE && old != active && old != owner)
                xcb_change_window_attributes(connection, old, XCB_CW_EVENT_MASK, &none);
        }
        for (const xcb_window_t window : {active, owner}) {
            if (window != XCB_NONE && window != watchedActive && window != watchedOwner)
                xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &properties);
        }
        watchedActive = active;
        watchedOwner = owner;
    }

    QString text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        Reply<xcb_get_property_reply_t> reply{
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, MaxTextLongs), nullptr)};
        if (!reply || reply->format != 8)
            return {};
        return latin1OrUtf8(static_cast<const char *>(xcb_get_property_value(reply.value)), xcb_get_property_value_length(reply.value),
                            type == ewmh.UTF8_STRING);
    }

    qint64 pidOf(xcb_window_t window)
    {
        if (hasResExtension) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            Reply<xcb_res_query_client_ids_reply_t> reply{xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr)};
            if (reply) {
                for (auto it = xcb_res_query_client_ids_ids_iterator(reply.value); it.rem; xcb_res_client_id_value_next(&it)) {
                    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && xcb_res_client_id_value_value_length(it.data) >= 1)
                        return *xcb_res_client_id_value_value(it.data);
                }
            }
        }
        // A client's own word for its process counts only on this host.
        const QString machine = text(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
        if (machine.isEmpty() || machine.compare(hostName, Qt::CaseInsensitive) != 0)
            return 0;
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr))
            return pid;
        return 0;
    }

    QImage windowIcon(xcb_window_t window)
    {
        Reply<xcb_get_property_reply_t> reply{
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, ewmh._NET_WM_ICON, XCB_ATOM_CARDINAL, 0, MaxIconLongs), nullptr)};
        if (!reply || reply->format != 32)
            return {};
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.value));
        const qsizetype count = xcb_get_property_value_length(reply.value) / 4;
        // Several sizes follow each other: width, height, then the ARGB pixels.
        qsizetype best = -1;
        uint32_t bestWidth = 0;
        uint32_t bestHeight = 0;
        for (qsizetype at = 0; at + 2 <= count;) {
            const uint32_t width = data[at];
            const uint32_t height = data[at + 1];
            if (width == 0 || height == 0 || width > 1024 || height > 1024 || qsizetype(width) * height > count - at - 2)
                break;
            const auto distance = [](uint32_t side) { return std::abs(int(side) - IconSide); };
            if (best < 0 || distance(width) < distance(bestWidth)) {
                best = at + 2;
                bestWidth = width;
                bestHeight = height;
            }
            at += 2 + qsizetype(width) * height;
        }
        if (best < 0)
            return {};
        QImage image(int(bestWidth), int(bestHeight), QImage::Format_ARGB32);
        for (uint32_t y = 0; y < bestHeight; ++y)
            std::memcpy(image.scanLine(int(y)), data + best + qsizetype(y) * bestWidth, bestWidth * 4);
        return image;
    }
};

X11ActiveWindowSource::X11ActiveWindowSource()
    : d(std::make_unique<Private>())
{
}

X11ActiveWindowSource::~X11ActiveWindowSource() = default;

std::unique_ptr<X11ActiveWindowSource> X11ActiveWindowSource::open(QString *reason)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *reason = QObject::tr("There is no X11 display: the document monitor needs one.");
        return nullptr;
    }
    std::unique_ptr<X11ActiveWindowSource> source(new X11ActiveWindowSource);
    Private &p = *source->d;
    int screen = 0;
    p.connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(p.connection)) {
        *reason = QObject::tr("The X11 display cannot be opened: the document monitor needs one.");
        return nullptr;
    }
    if (!xcb_ewmh_init_atoms_replies(&p.ewmh, xcb_ewmh_init_atoms(p.connection, &p.ewmh), nullptr)) {
        p.ewmh.connection = nullptr;
        *reason = QObject::tr("The X11 display cannot be asked for its windows.");
        return nullptr;
    }
    p.root = p.ewmh.screens[screen]->root;
    // A window manager that follows EWMH names its check window and what it supports.
    xcb_window_t check = XCB_NONE;
    xcb_ewmh_get_atoms_reply_t supported{};
    bool activeSupported = false;
    if (xcb_ewmh_get_supported_reply(&p.ewmh, xcb_ewmh_get_supported(&p.ewmh, screen), &supported, nullptr)) {
        for (uint32_t i = 0; i < supported.atoms_len; ++i)
            activeSupported = activeSupported || supported.atoms[i] == p.ewmh._NET_ACTIVE_WINDOW;
        xcb_ewmh_get_atoms_reply_wipe(&supported);
    }
    if (!xcb_ewmh_get_supporting_wm_check_reply(&p.ewmh, xcb_ewmh_get_supporting_wm_check(&p.ewmh, p.root), &check, nullptr) || check == XCB_NONE
        || !activeSupported) {
        *reason = QObject::tr("The window manager does not tell which window is active, so the document monitor cannot follow it.");
        return nullptr;
    }
    const xcb_query_extension_reply_t *res = xcb_get_extension_data(p.connection, &xcb_res_id);
    if (res && res->present) {
        Reply<xcb_res_query_version_reply_t> version{xcb_res_query_version_reply(p.connection, xcb_res_query_version(p.connection, 1, 2), nullptr)};
        p.hasResExtension = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
    }
    p.hostName = QHostInfo::localHostName();
    const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(p.connection, p.root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(p.connection);
    return source;
}

bool X11ActiveWindowSource::drainEvents()
{
    Private &p = *d;
    while (xcb_generic_event_t *event = xcb_poll_for_event(p.connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            const xcb_atom_t atom = notify->atom;
            if (notify->window == p.root)
                p.dirty = p.dirty || atom == p.ewmh._NET_ACTIVE_WINDOW;
            else
                p.dirty = p.dirty || atom == p.ewmh._NET_WM_NAME || atom == XCB_ATOM_WM_NAME || atom == XCB_ATOM_WM_CLASS || atom == XCB_ATOM_WM_TRANSIENT_FOR
                    || atom == p.ewmh._NET_WM_PID;
        } else if (type == XCB_DESTROY_NOTIFY || type == 0) {
            p.dirty = true;
        }
        std::free(event);
    }
    if (xcb_connection_has_error(p.connection)) {
        qCWarning(lcTiming) << "the X11 display went away; the document monitor sees no window";
        return false;
    }
    return true;
}

std::optional<FrontWindow> X11ActiveWindowSource::frontWindow()
{
    if (!drainEvents())
        return std::nullopt;
    if (!d->dirty)
        return m_last;
    d->dirty = false;
    m_last = read();
    xcb_flush(d->connection);
    return m_last;
}

std::optional<FrontWindow> X11ActiveWindowSource::read()
{
    Private &p = *d;
    ++m_reads;
    xcb_window_t active = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&p.ewmh, xcb_ewmh_get_active_window(&p.ewmh, 0), &active, nullptr) || active == XCB_NONE || active == p.root) {
        p.watch(XCB_NONE, XCB_NONE);
        return std::nullopt;
    }
    // A dialog names the document of the window it is for.
    xcb_window_t owner = XCB_NONE;
    if (!xcb_icccm_get_wm_transient_for_reply(p.connection, xcb_icccm_get_wm_transient_for(p.connection, active), &owner, nullptr) || owner == p.root)
        owner = XCB_NONE;
    p.watch(active, owner);
    const xcb_window_t titled = owner != XCB_NONE ? owner : active;

    FrontWindow front;
    front.windowTitle = p.text(titled, p.ewmh._NET_WM_NAME, p.ewmh.UTF8_STRING);
    if (front.windowTitle.isEmpty())
        front.windowTitle = p.text(titled, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    QString instance;
    QString windowClass;
    xcb_icccm_get_wm_class_reply_t classes;
    if (xcb_icccm_get_wm_class_reply(p.connection, xcb_icccm_get_wm_class(p.connection, active), &classes, nullptr)) {
        instance = QString::fromLocal8Bit(classes.instance_name).left(MaxTextLongs);
        windowClass = QString::fromLocal8Bit(classes.class_name).left(MaxTextLongs);
        xcb_icccm_get_wm_class_reply_wipe(&classes);
    }
    front.pid = p.pidOf(active);
    if (front.pid > 0)
        front.executable = QFileInfo(u"/proc/%1/exe"_s.arg(front.pid)).symLinkTarget();

    if (const DesktopEntries::Entry *entry = m_entries.match(instance, windowClass, front.executable)) {
        front.appName = entry->id;
        front.title = entry->name;
        front.icon = DesktopEntries::iconOf(*entry).pixmap(IconSide).toImage();
    } else {
        front.appName = !windowClass.isEmpty() ? windowClass : QFileInfo(front.executable).fileName();
        front.title = front.appName;
    }
    if (front.icon.isNull())
        front.icon = p.windowIcon(active);
    return front;
}

bool ActiveWindowSource::launch(const DesktopEntries &entries, const QString &appName)
{
    if (const DesktopEntries::Entry *entry = entries.entryForId(appName))
        return QProcess::startDetached(u"gio"_s, {u"launch"_s, entry->path});
    const QString program = QStandardPaths::findExecutable(appName);
    return !program.isEmpty() && QProcess::startDetached(program, {});
}
