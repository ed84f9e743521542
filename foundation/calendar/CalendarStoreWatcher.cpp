/*
 * Reports changes that other programs make to the calendar folders. Inotify notifications wake
 * readNotifications(), which collects paths and restarts a timer; once the folders have been
 * quiet, settle() lists the stamps of every calendar and compares them with those of the last pass
 * in m_seen. The notifications thus only trigger the comparison, and the stamps decide what is
 * reported. A file whose stamp equals the one the store noted for its own change is left out. When
 * changes cannot be told one by one, changesLost() is emitted instead.
 */
#include "foundation/calendar/CalendarStoreWatcher.h"

#include "foundation/Logging.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Each batch of notifications restarts the interval, so batches at 0, 100 and 200 ms lead to one
// pass at 350 ms.
constexpr int kWatcherSettleMilliseconds = 150;
// IN_ONLYDIR is no event but a condition on adding the watch: it fails when the path is not a
// folder.
constexpr uint32_t kWatchedFolderEvents
    = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads errno, so it must be called before another call can overwrite it.
QString lastWatchError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

CalendarStoreWatcher::CalendarStoreWatcher(const CalendarStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kWatcherSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &CalendarStoreWatcher::settle);
    m_notifications = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notifications < 0) {
        qCWarning(lcFoundation).noquote() << "cannot watch the calendars:" << lastWatchError();
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(m_notifications, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &CalendarStoreWatcher::readNotifications);
    }
    // Runs without inotify too: the calendars then all count as unwatched, but their stamps are
    // still taken as the starting point for comparisons.
    watchFolders();
}

CalendarStoreWatcher::~CalendarStoreWatcher()
{
    // The notifier must go before its descriptor is closed, or it would still be registered for a
    // closed one.
    m_notifier.reset();
    if (m_notifications >= 0)
        ::close(m_notifications);
}

QStringList CalendarStoreWatcher::unwatchedCalendars()
{
    if (!m_storeWatched)
        m_storeWatched = watch(m_store.directory(), true);
    // The predicate itself retries the watch, and a calendar leaves the set once that succeeds.
    m_unwatched.removeIf([this](const QString &calendar) { return watch(QDir(m_store.directory()).filePath(calendar), true); });
    QStringList unwatched;
    for (const CalendarStore::Calendar &calendar : std::as_const(m_calendars)) {
        if (!m_storeWatched || m_unwatched.contains(calendar.identifier) || m_unlisted.contains(calendar.identifier))
            unwatched.append(calendar.identifier);
    }
    return unwatched;
}

// Drains the queue at once instead of waiting for the event loop, so it may itself emit
// changesLost() and start the timer.
bool CalendarStoreWatcher::changesPending()
{
    readNotifications();
    if (m_foldersGone || m_notifiedOther)
        return true;
    // The store's own writes are notified too: they leave their files as it noted them.
    return std::any_of(m_notifiedFiles.cbegin(), m_notifiedFiles.cend(), [this](const QString &path) {
        const std::optional<FileStamp> own = m_store.ownChange(path);
        // A missing file counts as a default stamp, which is also what the store notes for a file
        // it removed, so its own removals are not pending.
        return !own || !(*own == fileStamp(path).value_or(FileStamp{}));
    });
}

bool CalendarStoreWatcher::watch(const QString &path, bool again)
{
    if (m_notifications < 0)
        return false;
    // Adding a folder that is already watched returns the same descriptor, so a retry only
    // overwrites its entry in m_watches.
    const int watch = ::inotify_add_watch(m_notifications, QFile::encodeName(path).constData(), kWatchedFolderEvents);
    if (watch < 0) {
        // Said once, not at every pass that tries again.
        if (!again)
            qCWarning(lcFoundation).noquote() << QStringLiteral("cannot watch %1: %2").arg(path, lastWatchError());
        return false;
    }
    m_watches.insert(watch, path);
    return true;
}

bool CalendarStoreWatcher::watchFolders()
{
    QDir().mkpath(m_store.directory());
    QString error;
    const QList<CalendarStore::Calendar> calendars = m_store.calendars(&error);
    if (!error.isEmpty()) {
        // An unlisted store is no empty one: what is watched and seen stays for the next pass.
        qCWarning(lcFoundation).noquote() << error;
        return false;
    }
    // Each removal queues an IN_IGNORED for the old descriptor, which noteNotified() does not
    // count as a change.
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        ::inotify_rm_watch(m_notifications, it.key());
    m_watches.clear();
    m_unwatched.clear();
    m_unlisted.clear();
    m_storeWatched = watch(m_store.directory());
    m_calendars = calendars;
    QSet<QString> present;
    for (const CalendarStore::Calendar &calendar : std::as_const(m_calendars))
        present.insert(calendar.identifier);
    m_seen.removeIf([&present](const auto &entry) { return !present.contains(entry.key()); });
    for (const CalendarStore::Calendar &calendar : std::as_const(m_calendars)) {
        if (!watch(QDir(m_store.directory()).filePath(calendar.identifier)))
            m_unwatched.insert(calendar.identifier);
        // Stamps already seen are kept: taking new ones here would hide changes settle() has not
        // compared yet.
        if (m_seen.contains(calendar.identifier))
            continue;
        if (const std::optional<Stamps> stamps = stampsOf(calendar.identifier))
            m_seen.insert(calendar.identifier, *stamps);
        else
            m_unlisted.insert(calendar.identifier);
    }
    return true;
}

// Nothing means the listing failed, an empty result that the folder holds no items; settle() must
// not take the first for the second, or every item would read as removed.
std::optional<CalendarStoreWatcher::Stamps> CalendarStoreWatcher::stampsOf(const QString &calendar) const
{
    const QDir folder(QDir(m_store.directory()).filePath(calendar));
    QString error;
    const std::optional<QStringList> names = folderEntries(folder.path(), FolderEntryKind::Files, CalendarStore::kItemExtension, &error);
    if (!names) {
        qCWarning(lcFoundation).noquote() << error;
        return std::nullopt;
    }
    Stamps stamps;
    for (const QString &name : *names) {
        // A file that vanishes between the listing and this call is left out, and so reads as
        // removed.
        if (const std::optional<FileStamp> stamp = fileStamp(folder.filePath(name)))
            stamps.insert(name, *stamp);
    }
    return stamps;
}

void CalendarStoreWatcher::readNotifications()
{
    bool lost = false;
    bool read = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // The descriptor does not block, so the loop ends when the queue is empty; without inotify
        // the read fails at once.
        const ssize_t length = ::read(m_notifications, buffer, sizeof buffer);
        if (length <= 0)
            break;
        read = true;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_Q_OVERFLOW)
                lost = true;
            noteNotified(*event);
            if (event->mask & IN_IGNORED)
                m_watches.remove(event->wd);
            // The watch no longer follows the folder of that name: one made again, renamed
            // in its place or mounted over would go untold.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                m_foldersGone = true;
            // The name's length includes its padding: "a.ics" takes 16 bytes after a header of 16,
            // so the next event starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    if (lost) {
        qCWarning(lcFoundation) << "calendar change notifications overflowed; every calendar is to be read whole";
        Q_EMIT changesLost();
    }
    if (read)
        m_settle.start();
}

void CalendarStoreWatcher::noteNotified(const inotify_event &event)
{
    const QString folder = m_watches.value(event.wd);
    const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
    // Files of a calendar folder other than items (titles, colours, the store's temporary
    // files) change no item read; the settling tells of calendars that changed.
    if (!folder.isEmpty() && folder != m_store.directory() && !name.isEmpty()) {
        if (name.endsWith(CalendarStore::kItemExtension))
            m_notifiedFiles.insert(QDir(folder).filePath(name));
        return;
    }
    // Reached by events of the store's folder, of a watched folder itself, and of descriptors no
    // longer in m_watches, such as an overflow's -1.
    if (!(event.mask & IN_IGNORED))
        m_notifiedOther = true;
}

void CalendarStoreWatcher::settle()
{
    m_notifiedFiles.clear();
    m_notifiedOther = false;
    // Calendars and their titles, from the folder's few small files. While the store cannot
    // be listed nothing is compared: its calendars would read as emptied.
    // The notifications are read: changes not compared now would go untold.
    QString error;
    const QList<CalendarStore::Calendar> calendars = m_store.calendars(&error);
    if (!error.isEmpty()) {
        qCWarning(lcFoundation).noquote() << error;
        Q_EMIT changesLost();
        return;
    }
    // A folder deleted and made again can give an equal list, yet its watch is gone; m_foldersGone
    // forces new watches then, and stays set until they are made.
    if (calendars != m_calendars || m_foldersGone) {
        if (!watchFolders()) {
            Q_EMIT changesLost();
            return;
        }
        m_foldersGone = false;
        Q_EMIT calendarsChanged();
    }
    // Every calendar is compared, a listing of stamps without reading a file: the folder's
    // notifications say that something changed, not always which file.
    for (const CalendarStore::Calendar &entry : std::as_const(m_calendars)) {
        const QString &calendar = entry.identifier;
        const std::optional<Stamps> now = stampsOf(calendar);
        if (!now) {
            // m_seen keeps the older stamps, so a later pass that can list the folder still finds
            // what changed meanwhile.
            m_unlisted.insert(calendar);
            continue;
        }
        m_unlisted.remove(calendar);
        const Stamps before = m_seen.value(calendar);
        const QDir folder(QDir(m_store.directory()).filePath(calendar));
        QStringList changed;
        auto foreign = [&](const QString &name, const FileStamp &stamp) {
            const std::optional<FileStamp> own = m_store.ownChange(folder.filePath(name));
            return !own || !(*own == stamp);
        };
        // With a and b seen before and a and c there now, a rewritten by the store and the rest by
        // others, this loop adds c and the next one b.
        for (auto it = now->cbegin(); it != now->cend(); ++it) {
            if (before.value(it.key()) != it.value() && foreign(it.key(), it.value()))
                changed += it.key();
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!now->contains(it.key()) && foreign(it.key(), FileStamp{}))
                changed += it.key();
        }
        // Stored even when nothing is reported, so that the store's own changes become part of the
        // next comparison's base.
        m_seen.insert(calendar, *now);
        if (!changed.isEmpty()) {
            changed.sort();
            Q_EMIT itemFilesChanged(calendar, changed);
        }
    }
}
