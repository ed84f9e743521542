#include "foundation/calendar/CalendarStoreWatcher.h"

#include <QDir>
#include <QSet>

namespace {

constexpr int kWatcherSettleMilliseconds = 150;

} // namespace

CalendarStoreWatcher::CalendarStoreWatcher(const CalendarStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kWatcherSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &CalendarStoreWatcher::settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    watchFolders();
}

void CalendarStoreWatcher::watchFolders()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    QDir().mkpath(m_store.directory());
    m_watcher.addPath(m_store.directory());
    m_calendars = m_store.calendars();
    QSet<QString> present;
    for (const CalendarStore::Calendar &calendar : std::as_const(m_calendars))
        present.insert(calendar.identifier);
    m_seen.removeIf([&present](const auto &entry) { return !present.contains(entry.key()); });
    for (const CalendarStore::Calendar &calendar : std::as_const(m_calendars)) {
        const QDir folder(QDir(m_store.directory()).filePath(calendar.identifier));
        m_watcher.addPath(folder.path());
        if (!m_seen.contains(calendar.identifier))
            m_seen.insert(calendar.identifier, stampsOf(calendar.identifier));
    }
}

CalendarStoreWatcher::Stamps CalendarStoreWatcher::stampsOf(const QString &calendar) const
{
    Stamps stamps;
    const QDir folder(QDir(m_store.directory()).filePath(calendar));
    for (const QString &name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        if (const std::optional<FileStamp> stamp = fileStamp(folder.filePath(name)))
            stamps.insert(name, *stamp);
    }
    return stamps;
}

void CalendarStoreWatcher::settle()
{
    // Calendars and their titles, from the folder's few small files.
    if (m_store.calendars() != m_calendars) {
        watchFolders();
        Q_EMIT calendarsChanged();
    }
    // Every calendar is compared, a listing of stamps without reading a file: a file
    // rewritten in place changes no folder.
    for (const CalendarStore::Calendar &entry : std::as_const(m_calendars)) {
        const QString &calendar = entry.identifier;
        const Stamps now = stampsOf(calendar);
        const Stamps before = m_seen.value(calendar);
        const QDir folder(QDir(m_store.directory()).filePath(calendar));
        QStringList changed;
        auto foreign = [&](const QString &name, const FileStamp &stamp) {
            const std::optional<FileStamp> own = m_store.ownChange(folder.filePath(name));
            return !own || !(*own == stamp);
        };
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (before.value(it.key()) != it.value() && foreign(it.key(), it.value()))
                changed += it.key();
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!now.contains(it.key()) && foreign(it.key(), FileStamp{}))
                changed += it.key();
        }
        m_seen.insert(calendar, now);
        if (!changed.isEmpty()) {
            changed.sort();
            Q_EMIT itemFilesChanged(calendar, changed);
        }
    }
}
