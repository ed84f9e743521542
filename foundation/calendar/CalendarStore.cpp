#include "foundation/calendar/CalendarStore.h"

#include "foundation/Logging.h"
#include "foundation/SharedInstances.h"
#include "foundation/calendar/ICalendarCodec.h"
#include "foundation/io/FileIdentity.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

const QString CalendarStore::kDirectoryDefaultsKey = u"CalendarStoreDirectory"_s;
const QString CalendarStore::kItemExtension = u".ics"_s;

namespace {

const QString kTitleFile = u"displayname"_s;
const QString kColorFile = u"color"_s;
constexpr qsizetype kMaxFileNameUidLength = 200;
constexpr qint64 kMaxMetadataSize = 4096;
// How often a read that waited starts again over what changed meanwhile.
constexpr int kReads = 3;
// Names the files of items whose UID cannot be a file name as it is.
const QUuid kItemFileNamespace = QUuid(u"8d0c2f5e-6b7a-4f1e-9c3d-2a4b6e8f0d15"_s);

SharedInstance<CalendarStore> &sharedStore()
{
    static constinit SharedInstance<CalendarStore> store(SharedInstances::Stage::Settings);
    return store;
}

// A UID of plain characters names its file as it is; any other is hashed, so no UID can
// reach outside the folder or clash with the folder's own files.
QString fileNameForUid(const QString &uid)
{
    static const QString plain = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.@+"_s;
    bool usable = !uid.isEmpty() && uid.size() <= kMaxFileNameUidLength && !uid.startsWith(u'.');
    for (qsizetype i = 0; usable && i < uid.size(); ++i)
        usable = plain.contains(uid.at(i));
    if (usable)
        return uid + CalendarStore::kItemExtension;
    return QUuid::createUuidV5(kItemFileNamespace, uid).toString(QUuid::WithoutBraces) + CalendarStore::kItemExtension;
}

// `passing` tells a failure to open or read the file, which may not recur, from a file
// too large to read, which stays so until the file changes.
std::optional<QByteArray> readCalendarData(const QString &path, QString *error, bool *passing = nullptr)
{
    QFile file(path);
    if (passing)
        *passing = false;
    // As much as the file holds, one byte more to tell an overlong one: a buffer of the
    // largest size would be allocated and cleared for every file read.
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.read(qMin<qint64>(file.size(), ICalendarCodec::kMaxDataSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = u"could not read %1: %2"_s.arg(path, file.errorString());
        if (passing)
            *passing = true;
        return std::nullopt;
    }
    if (data.size() > ICalendarCodec::kMaxDataSize) {
        if (error)
            *error = u"%1 is larger than %2 bytes"_s.arg(path).arg(ICalendarCodec::kMaxDataSize);
        return std::nullopt;
    }
    return data;
}

std::optional<QList<CalendarItem>> parseItemFile(const QString &path, const QByteArray &data, QString *error)
{
    QString reason;
    std::optional<QList<CalendarItem>> items = ICalendarCodec::read(data, &reason);
    if (!items && error)
        *error = u"could not read %1: %2"_s.arg(path, reason);
    return items;
}

// The stamp of the path if it can be trusted to change with the next change.
std::optional<FileStamp> settledStamp(const QString &path)
{
    const std::optional<FileStamp> stamp = fileStamp(path);
    return stamp && fileStampSettled(*stamp) ? stamp : std::nullopt;
}

// The first line of a small metadata file, or empty.
QString calendarMetadata(const QDir &folder, const QString &name)
{
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(kMaxMetadataSize)).section(u'\n', 0, 0).trimmed();
}

// A read that waited, and found the calendar changed every time.
std::nullopt_t changedWhileRead(const QString &calendar, QString *error)
{
    if (error)
        *error = u"the calendar %1 kept changing while it was read"_s.arg(calendar);
    return std::nullopt;
}

bool isCalendarIdentifier(const QString &identifier)
{
    return PathSafety::isBareFileName(identifier) && !identifier.startsWith(u'.');
}

} // namespace

CalendarStore &CalendarStore::sharedCalendarStore()
{
    auto &store = sharedStore();
    if (!store) {
        QString folder = Defaults::standard().stringForKey(kDirectoryDefaultsKey);
        if (folder == u"~"_s || folder.startsWith(u"~/"_s))
            folder = QDir::homePath() + folder.mid(1);
        store = std::make_unique<CalendarStore>(folder.isEmpty() ? defaultDirectory() : folder);
    }
    return *store;
}

void CalendarStore::resetSharedCalendarStore()
{
    sharedStore().reset();
}

QString CalendarStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/ZYR Software/Calendars"_s;
}

CalendarStore::CalendarStore(const QString &directory)
    : m_directory(QDir::cleanPath(directory))
{
}

// Calendars

QList<CalendarStore::Calendar> CalendarStore::calendars(QString *error) const
{
    QList<Calendar> found;
    QString reason;
    const std::optional<QStringList> names = folderEntries(m_directory, FolderEntryKind::Folders, {}, &reason);
    if (!names) {
        qCWarning(lcFoundation).noquote() << reason;
        if (error)
            *error = reason;
        return found;
    }
    for (const QString &name : *names) {
        if (std::optional<Calendar> c = calendar(name))
            found += *c;
    }
    return found;
}

std::optional<CalendarStore::Calendar> CalendarStore::calendar(const QString &identifier) const
{
    if (!isCalendarIdentifier(identifier))
        return std::nullopt;
    const QDir folder(QDir(m_directory).filePath(identifier));
    const QFileInfo info(folder.path());
    if (!info.isDir())
        return std::nullopt;
    Calendar c;
    c.identifier = identifier;
    c.title = calendarMetadata(folder, kTitleFile);
    if (c.title.isEmpty())
        c.title = identifier;
    c.color = calendarMetadata(folder, kColorFile);
    c.editable = info.isWritable();
    return c;
}

std::optional<CalendarStore::Calendar> CalendarStore::addCalendar(const QString &title, const QString &color, QString *error)
{
    const QString identifier = generateUniqueId();
    const QDir root(m_directory);
    if (!root.mkpath(identifier)) {
        if (error)
            *error = u"could not make the calendar folder in %1"_s.arg(m_directory);
        return std::nullopt;
    }
    const QDir folder(root.filePath(identifier));
    if (!saveFileAtomically(folder.filePath(kTitleFile), title.toUtf8(), error)
        || (!color.isEmpty() && !saveFileAtomically(folder.filePath(kColorFile), color.toUtf8(), error)))
        return std::nullopt;
    return calendar(identifier);
}

bool CalendarStore::setCalendarTitle(const QString &identifier, const QString &title, QString *error)
{
    const std::optional<QString> folder = calendarPath(identifier, error);
    return folder && saveFileAtomically(QDir(*folder).filePath(kTitleFile), title.toUtf8(), error);
}

std::optional<QString> CalendarStore::calendarPath(const QString &identifier, QString *error) const
{
    if (isCalendarIdentifier(identifier)) {
        const QString path = QDir(m_directory).filePath(identifier);
        if (QFileInfo(path).isDir())
            return path;
        if (m_indexes.remove(path))
            noteChange();
    }
    if (error)
        *error = u"there is no calendar %1"_s.arg(identifier);
    return std::nullopt;
}

// Items

std::optional<QList<CalendarItem>> CalendarStore::items(const QString &calendar, QStringList *unreadable, QString *error) const
{
    return itemsOfKind(calendar, std::nullopt, unreadable, error);
}

std::optional<QList<CalendarItem>> CalendarStore::items(const QString &calendar, CalendarItem::Kind kind, QStringList *unreadable, QString *error) const
{
    return itemsOfKind(calendar, kind, unreadable, error);
}

template<typename Read>
auto CalendarStore::readAgainOverChanges(const QString &calendar, QString *error, Read read) const -> decltype(read(std::declval<const ReadStart &>()))
{
    for (int attempt = 0; attempt < kReads; ++attempt) {
        const std::optional<quint64> changes = changesSoFar();
        std::optional<QString> folder = calendarPath(calendar, error);
        if (!folder)
            return std::nullopt;
        FolderIndex &index = currentIndex(calendar, *folder);
        if (!listed(index, error))
            return std::nullopt;
        if (changedSince(changes))
            continue;
        if (auto result = read(ReadStart{std::move(*folder), &index, changes}))
            return result;
    }
    return changedWhileRead(calendar, error);
}

std::optional<QList<CalendarItem>> CalendarStore::itemsOfKind(const QString &calendar, std::optional<CalendarItem::Kind> kind, QStringList *unreadable,
                                                              QString *error) const
{
    return readAgainOverChanges(calendar, error, [&](const ReadStart &start) -> std::optional<QList<CalendarItem>> {
        FolderIndex &index = *start.index;
        QList<CalendarItem> found;
        for (const QString &name : index.names.ordered()) {
            const CachedFile &file = index.files[name];
            if (!file.items) {
                qCWarning(lcFoundation).noquote() << u"skipping a calendar file: "_s + file.error;
                continue;
            }
            for (const CalendarItem &item : *file.items) {
                if (!kind || item.kind == *kind)
                    found.append(item);
            }
        }
        if (unreadable)
            *unreadable += index.unreadable;
        return found;
    });
}

namespace {

// An occurrence whose item is one the file's read made holds that item rather than a copy
// of its own: a large calendar's occurrences would otherwise keep every text twice.
void shareItems(QList<CalendarOccurrence> &occurrences, const QList<CalendarItem> &items)
{
    QMultiHash<QString, const CalendarItem *> byUid;
    byUid.reserve(items.size());
    for (const CalendarItem &item : items)
        byUid.insert(item.uid, &item);
    for (CalendarOccurrence &occurrence : occurrences) {
        for (auto same = byUid.constFind(occurrence.item.uid); same != byUid.cend() && same.key() == occurrence.item.uid; ++same) {
            if (**same == occurrence.item) {
                occurrence.item = **same;
                break;
            }
        }
    }
}

} // namespace

std::optional<QList<CalendarOccurrence>> CalendarStore::occurrences(const QString &calendar, const QDateTime &from, const QDateTime &to,
                                                                    QStringList *unreadable, QString *error) const
{
    // What runs while the read waits may change the calendar: the read then starts again,
    // finding most files as they were taken in the time before.
    return readAgainOverChanges(calendar, error, [&](const ReadStart &start) -> std::optional<QList<CalendarOccurrence>> {
        FolderIndex &index = *start.index;
        const QStringList names = index.names.ordered();
        // Each file's entry is found once for both walks: a pass over a large calendar that
        // changed little spends its time on little else.
        makeEntries(index, names);
        // Side by side, each file's own data into a result of its own, taken into the
        // entries afterwards unless what ran meanwhile changed the calendar.
        struct Stale
        {
            QString name;
            QByteArray data;
            std::optional<QList<CalendarItem>> items;
            std::optional<QList<CalendarOccurrence>> occurrences;
            QString error;
        };
        std::vector<Stale> stale;
        for (const QString &name : names) {
            const CachedFile &file = *index.files.constFind(name);
            if (file.data && (!file.occurrences || file.from != from || file.to != to))
                stale.push_back({name, *file.data, file.items, std::nullopt, QString()});
        }
        const QDir dir(start.folder);
        inParallel(stale, [&from, &to, &dir](Stale &entry) {
            entry.occurrences = ICalendarCodec::occurrences(entry.data, from, to, &entry.error);
            if (!entry.occurrences)
                entry.error = u"could not read %1: %2"_s.arg(dir.filePath(entry.name), entry.error);
            else if (entry.items)
                shareItems(*entry.occurrences, *entry.items);
        });
        const auto kept = m_indexes.find(start.folder);
        if (changedSince(start.changes) || kept == m_indexes.end())
            return std::nullopt;
        FolderIndex &read = *kept;
        for (Stale &entry : stale) {
            CachedFile &file = *read.files.find(entry.name);
            file.from = from;
            file.to = to;
            file.occurrences = std::move(entry.occurrences);
            file.occurrencesError = std::move(entry.error);
        }
        QList<CalendarOccurrence> found;
        found.reserve(names.size());
        for (const QString &name : names) {
            const CachedFile &file = *read.files.constFind(name);
            if (!file.data || !file.occurrences) {
                qCWarning(lcFoundation).noquote() << u"skipping a calendar file: "_s + (file.data ? file.occurrencesError : file.error);
                if (unreadable)
                    *unreadable += name;
                continue;
            }
            found += *file.occurrences;
        }
        return found;
    });
}

CalendarStore::WaitingThrough::WaitingThrough(CalendarStore &store, std::function<void(const QFuture<void> &)> wait)
    : m_store(store)
    , m_before(std::exchange(store.m_waiter, std::move(wait)))
{
}

CalendarStore::WaitingThrough::~WaitingThrough()
{
    m_store.m_waiter = std::move(m_before);
}

template<typename Items, typename Work>
void CalendarStore::inParallel(Items &items, Work work) const
{
    if (!m_waiter || m_waiting) {
        QtConcurrent::blockingMap(items, work);
        return;
    }
    QFuture<void> running = QtConcurrent::map(items, work);
    m_waiting = true;
    const std::function<void(const QFuture<void> &)> wait = m_waiter;
    wait(running);
    running.waitForFinished();
    m_waiting = false;
}

const CalendarStore::CachedFile &CalendarStore::cachedFile(FolderIndex &index, const QString &folder, const QString &name) const
{
    ++m_itemFilesLookedAt;
    noteChange();
    CachedFile &file = index.files[name];
    refreshFile(file, QDir(folder).filePath(name));
    return file;
}

void CalendarStore::refreshFile(CachedFile &file, const QString &path)
{
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (stamp && file.stamp == stamp)
        return;
    readFile(file, path, stamp);
}

void CalendarStore::readFile(CachedFile &file, const QString &path, const std::optional<FileStamp> &stamp)
{
    file = CachedFile{};
    // Stamped before the read, so that a change during it shows next time.
    file.stamp = stamp && fileStampSettled(*stamp) ? stamp : std::nullopt;
    bool passing = false;
    file.data = readCalendarData(path, &file.error, &passing);
    if (file.data)
        file.items = parseItemFile(path, *file.data, &file.error);
    else if (passing)
        file.stamp.reset();
}

void CalendarStore::makeEntries(FolderIndex &index, const QStringList &names)
{
    index.files.reserve(qMax(index.files.size(), names.size()));
    for (const QString &name : names) {
        if (!index.files.contains(name))
            index.files.emplace(name);
    }
}

void CalendarStore::refreshFiles(const QString &folder, const QStringList &names) const
{
    m_itemFilesLookedAt += names.size();
    // The files are read side by side, each changed one into an entry of its own that
    // replaces the store's afterwards: reading and parsing thousands of small files is most
    // of a first pass. The store's entries stay as they are meanwhile, for what runs then.
    struct Read
    {
        const QString *name;
        std::optional<FileStamp> had;
        std::optional<CachedFile> fresh;
    };
    std::vector<Read> reads;
    reads.reserve(size_t(names.size()));
    {
        const FolderIndex &index = m_indexes[folder];
        for (const QString &name : names) {
            const auto file = index.files.constFind(name);
            reads.push_back({&name, file == index.files.cend() ? std::nullopt : file->stamp, std::nullopt});
        }
    }
    const QDir dir(folder);
    inParallel(reads, [&dir](Read &read) {
        const QString path = dir.filePath(*read.name);
        const std::optional<FileStamp> stamp = fileStamp(path);
        if (!stamp || read.had != stamp)
            readFile(read.fresh.emplace(), path, stamp);
    });
    // An entry what ran meanwhile read again keeps what it holds now, and a file no longer
    // listed gets none.
    FolderIndex &index = m_indexes[folder];
    index.files.reserve(qMax(index.files.size(), names.size()));
    for (Read &read : reads) {
        if (!read.fresh)
            continue;
        const auto file = index.files.find(*read.name);
        if (file == index.files.end()) {
            if (index.names.contains(*read.name))
                index.files.emplace(*read.name, std::move(*read.fresh));
        } else if (file->stamp == read.had) {
            *file = std::move(*read.fresh);
        }
    }
}

const QStringList &CalendarStore::FileNames::ordered()
{
    if (!m_added.isEmpty()) {
        QStringList added(m_added.cbegin(), m_added.cend());
        std::sort(added.begin(), added.end());
        const qsizetype listed = m_ordered.size();
        m_ordered.append(added);
        std::inplace_merge(m_ordered.begin(), m_ordered.begin() + listed, m_ordered.end());
        m_added.clear();
    }
    return m_ordered;
}

void CalendarStore::FileNames::assign(QStringList listed)
{
    m_ordered = std::move(listed);
    m_added.clear();
}

bool CalendarStore::FileNames::contains(const QString &name) const
{
    return m_added.contains(name) || std::binary_search(m_ordered.cbegin(), m_ordered.cend(), name);
}

void CalendarStore::FileNames::insert(const QString &name)
{
    if (!contains(name))
        m_added.insert(name);
}

void CalendarStore::FileNames::remove(const QString &name)
{
    if (m_added.remove(name))
        return;
    const auto at = std::lower_bound(m_ordered.begin(), m_ordered.end(), name);
    if (at != m_ordered.end() && *at == name)
        m_ordered.erase(at);
}

CalendarStore::FolderIndex &CalendarStore::currentIndex(const QString &calendar, const QString &folder) const
{
    // The store's own writes and removals change the folder's stamp (files are replaced by
    // renaming), so a folder that keeps its stamp holds only what was read or written.
    FolderIndex *kept = keptIndex(calendar, folder);
    if (!kept)
        return refreshedIndex(folder);
    FolderIndex &index = *kept;
    // A file read again mostly holds the UIDs it held: then the index of UIDs stands.
    auto uidsOf = [&index](const QString &name) {
        std::optional<QStringList> uids;
        if (const auto file = index.files.constFind(name); file != index.files.cend() && file->items) {
            uids.emplace();
            for (const CalendarItem &item : *file->items)
                uids->append(item.uid);
        }
        return uids;
    };
    bool moved = false;
    for (const QString &name : index.names.ordered()) {
        if (const auto file = index.files.constFind(name); file != index.files.cend() && file->stamp)
            continue;
        const std::optional<QStringList> before = uidsOf(name);
        cachedFile(index, folder, name);
        moved = moved || uidsOf(name) != before;
    }
    if (moved)
        indexFiles(index);
    return index;
}

CalendarStore::FolderIndex *CalendarStore::keptIndex(const QString &calendar, const QString &folder) const
{
    if (!m_unchanged.contains(calendar))
        return nullptr;
    const auto found = m_indexes.find(folder);
    if (found == m_indexes.end() || !found->keptStamp || !found->listError.isEmpty() || fileStamp(folder) != found->keptStamp)
        return nullptr;
    return &*found;
}

CalendarStore::FolderIndex &CalendarStore::refreshedIndex(const QString &folder) const
{
    noteChange();
    FolderIndex &index = m_indexes[folder];
    // Stamped before the listing, so that a change during it shows next time.
    index.folderStamp = settledStamp(folder);
    index.keptStamp = index.folderStamp;
    std::optional<QStringList> names = folderEntries(folder, FolderEntryKind::Files, kItemExtension, &index.listError);
    if (!names) {
        // Listed again next time; the files already read stay cached for then.
        index.folderStamp.reset();
        index.keptStamp.reset();
        qCWarning(lcFoundation).noquote() << index.listError;
        return index;
    }
    index.listError.clear();
    index.names.assign(std::move(*names));
    const QStringList &listed = index.names.ordered();
    const QSet<QString> present(listed.cbegin(), listed.cend());
    index.files.removeIf([&present](const auto &entry) { return !present.contains(entry.key()); });
    // A copy: what runs while the files are read may change the names.
    refreshFiles(folder, QStringList(listed));
    FolderIndex &read = m_indexes[folder];
    indexFiles(read);
    return read;
}

void CalendarStore::indexFiles(FolderIndex &index)
{
    index.fileOfUid.clear();
    index.unreadable.clear();
    for (const QString &name : index.names.ordered()) {
        const CachedFile &file = index.files[name];
        if (!file.items) {
            index.unreadable += name;
            continue;
        }
        for (const CalendarItem &item : *file.items)
            index.fileOfUid.insert(item.uid, name);
    }
}

CalendarStore::FolderIndex &CalendarStore::folderIndex(const QString &folder) const
{
    FolderIndex &index = m_indexes[folder];
    const std::optional<FileStamp> now = fileStamp(folder);
    if (now && index.folderStamp == now)
        return index;
    return refreshedIndex(folder);
}

bool CalendarStore::listed(const FolderIndex &index, QString *error)
{
    if (index.listError.isEmpty())
        return true;
    if (error)
        *error = index.listError;
    return false;
}

void CalendarStore::noteOwnChange(const QString &folder, const QString &name, bool kept, const QString &addedUid) const
{
    noteChange();
    FolderIndex &index = m_indexes[folder];
    // Another program's change within the same tick as the store's own would leave the
    // stamp the folder has now: it is listed again, until its stamp settles, unless the
    // caller is told of other programs' changes.
    index.folderStamp.reset();
    if (!kept) {
        index.keptStamp.reset();
        return;
    }
    if (addedUid.isEmpty()) {
        takeInFile(index, folder, name);
    } else {
        forgetFile(index, name);
        index.names.insert(name);
        index.fileOfUid.insert(addedUid, name);
    }
    index.keptStamp = fileStamp(folder);
}

void CalendarStore::forgetFile(FolderIndex &index, const QString &name)
{
    if (const auto old = index.files.constFind(name); old != index.files.cend() && old->items) {
        for (const CalendarItem &item : *old->items) {
            if (index.fileOfUid.value(item.uid) == name)
                index.fileOfUid.remove(item.uid);
        }
    }
    index.unreadable.removeAll(name);
    index.files.remove(name);
}

void CalendarStore::takeInFile(FolderIndex &index, const QString &folder, const QString &name) const
{
    // Read again even when its stamp is the one it was read with: a change within the same
    // tick leaves the stamp as it was.
    forgetFile(index, name);
    if (!QFileInfo::exists(QDir(folder).filePath(name))) {
        index.names.remove(name);
        return;
    }
    index.names.insert(name);
    const CachedFile &file = cachedFile(index, folder, name);
    if (file.items) {
        for (const CalendarItem &item : *file.items)
            index.fileOfUid.insert(item.uid, name);
    } else {
        index.unreadable += name;
    }
}

bool CalendarStore::takeInChangedFiles(const QString &calendar, const QStringList &fileNames)
{
    if (!isCalendarIdentifier(calendar))
        return false;
    noteChange();
    const QString folder = QDir(m_directory).filePath(calendar);
    const auto found = m_indexes.find(folder);
    if (found == m_indexes.end() || !found->keptStamp || !found->listError.isEmpty())
        return false;
    FolderIndex &index = *found;
    // Stamped before the files are looked at: a file coming or going meanwhile changes the
    // folder's stamp again, and the calendar is then read whole.
    const std::optional<FileStamp> now = fileStamp(folder);
    if (!now)
        return false;
    for (const QString &name : fileNames) {
        if (PathSafety::isBareFileName(name) && !name.startsWith(u'.') && name.endsWith(kItemExtension))
            takeInFile(index, folder, name);
    }
    index.folderStamp.reset();
    index.keptStamp = now;
    return true;
}

std::optional<QString> CalendarStore::fileOfUid(const QString &calendar, const QString &folder, const QString &uid, QString *error) const
{
    FolderIndex *kept = keptIndex(calendar, folder);
    FolderIndex &index = kept ? *kept : folderIndex(folder);
    auto holds = [&](const QString &name) {
        const CachedFile &file = cachedFile(index, folder, name);
        return file.items && std::any_of(file.items->cbegin(), file.items->cend(), [&uid](const CalendarItem &item) { return item.uid == uid; });
    };
    // A calendar no other program changed answers from its index, kept current by the
    // store's own changes.
    if (kept) {
        const QString known = index.fileOfUid.value(uid);
        if (known.isEmpty() || holds(known))
            return known;
    }
    const QString own = fileNameForUid(uid);
    if (QFile::exists(QDir(folder).filePath(own)) && holds(own))
        return own;
    if (!listed(index, error))
        return std::nullopt;
    // A folder no other program changed since it was listed answers from its index; a file
    // another program rewrote since is read again.
    const QString known = index.fileOfUid.value(uid);
    if (known.isEmpty() || holds(known))
        return known;
    const FolderIndex &again = refreshedIndex(folder);
    if (!listed(again, error))
        return std::nullopt;
    return again.fileOfUid.value(uid);
}

QString CalendarStore::newFileName(const QString &folder, const QString &uid) const
{
    const QString name = fileNameForUid(uid);
    if (!QFile::exists(QDir(folder).filePath(name)))
        return name;
    // A file of that name holding another item (an unreadable one, or another program's).
    return generateUniqueId() + kItemExtension;
}

bool CalendarStore::saveItemFile(const QString &path, const QByteArray &data, QString *error)
{
    return m_deferring > 0 ? m_unsynced.write(path, data, error) : saveFileAtomically(path, data, error);
}

std::optional<CalendarStore::ItemFile> CalendarStore::existingItemFile(const QString &calendar, const QString &uid, QString *error) const
{
    const std::optional<QString> folder = calendarPath(calendar, error);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> name = fileOfUid(calendar, *folder, uid, error);
    if (!name)
        return std::nullopt;
    if (name->isEmpty()) {
        if (error)
            *error = u"there is no item %1 in the calendar %2"_s.arg(uid, calendar);
        return std::nullopt;
    }
    return ItemFile{*folder, *name};
}

std::optional<CalendarItem> CalendarStore::item(const QString &calendar, const QString &uid, QString *error) const
{
    const std::optional<QString> folder = calendarPath(calendar, error);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> name = fileOfUid(calendar, *folder, uid, error);
    if (!name)
        return std::nullopt;
    if (!name->isEmpty()) {
        const CachedFile &file = cachedFile(m_indexes[*folder], *folder, *name);
        for (const CalendarItem &item : file.items ? *file.items : QList<CalendarItem>()) {
            if (item.uid == uid)
                return item;
        }
    }
    if (error)
        *error = u"there is no item %1 in the calendar %2"_s.arg(uid, calendar);
    return std::nullopt;
}

CalendarStore::Presence CalendarStore::presence(const QString &calendar, const QString &uid) const
{
    const std::optional<QString> folder = calendarPath(calendar, nullptr);
    if (!folder)
        return Presence::Unknown;
    const std::optional<QString> name = fileOfUid(calendar, *folder, uid, nullptr);
    if (!name)
        return Presence::Unknown;
    if (!name->isEmpty())
        return Presence::Present;
    if (const FolderIndex *kept = keptIndex(calendar, *folder))
        return kept->unreadable.isEmpty() ? Presence::Absent : Presence::Unknown;
    // A miss counts only against every file as it is now: one changed in place leaves the
    // folder's stamp as it was.
    const FolderIndex &index = refreshedIndex(*folder);
    if (!listed(index, nullptr))
        return Presence::Unknown;
    if (index.fileOfUid.contains(uid))
        return Presence::Present;
    // Files that cannot be read may hold it.
    return index.unreadable.isEmpty() ? Presence::Absent : Presence::Unknown;
}

bool CalendarStore::addItem(const QString &calendar, CalendarItem &item, QString *error)
{
    const std::optional<QString> folder = calendarPath(calendar, error);
    if (!folder)
        return false;
    const bool madeHere = item.uid.isEmpty();
    if (madeHere)
        item.uid = generateUniqueId();
    // A UID made here is no other item's, so the calendar need not be read to know.
    if (!madeHere) {
        // Unknown when the folder cannot be listed: a second file of the UID would be written.
        const std::optional<QString> existing = fileOfUid(calendar, *folder, item.uid, error);
        if (!existing)
            return false;
        if (!existing->isEmpty()) {
            if (error)
                *error = u"the calendar %1 holds an item %2 already"_s.arg(calendar, item.uid);
            return false;
        }
    }
    const QString name = newFileName(*folder, item.uid);
    const QString path = QDir(*folder).filePath(name);
    const bool kept = keptIndex(calendar, *folder);
    if (!saveItemFile(path, ICalendarCodec::write(item), error))
        return false;
    m_ownChanges.insert(path, fileStamp(path).value_or(FileStamp{}));
    noteOwnChange(*folder, name, kept, item.uid);
    return true;
}

bool CalendarStore::rewriteItemFile(const QString &calendar, const QString &uid,
                                    const std::function<std::optional<QByteArray>(const QByteArray &, QString *)> &change, QString *error)
{
    const std::optional<ItemFile> file = existingItemFile(calendar, uid, error);
    if (!file)
        return false;
    const QString path = file->path();
    const std::optional<QByteArray> data = readCalendarData(path, error);
    if (!data)
        return false;
    const std::optional<QByteArray> changed = change(*data, error);
    const bool kept = keptIndex(calendar, file->folder);
    if (!changed || !saveItemFile(path, *changed, error))
        return false;
    m_ownChanges.insert(path, fileStamp(path).value_or(FileStamp{}));
    noteOwnChange(file->folder, file->name, kept);
    return true;
}

bool CalendarStore::replaceItem(const QString &calendar, const CalendarItem &item, QString *error)
{
    return rewriteItemFile(
        calendar, item.uid, [&item](const QByteArray &data, QString *reason) { return ICalendarCodec::update(data, item, reason); }, error);
}

bool CalendarStore::replaceOccurrence(const QString &calendar, const CalendarItem &item, const QDateTime &occurrence, QString *error)
{
    return rewriteItemFile(
        calendar, item.uid, [&](const QByteArray &data, QString *reason) { return ICalendarCodec::updateOccurrence(data, item, occurrence, reason); }, error);
}

bool CalendarStore::removeOccurrence(const QString &calendar, const QString &uid, const QDateTime &occurrence, QString *error)
{
    return rewriteItemFile(
        calendar, uid, [&](const QByteArray &data, QString *reason) { return ICalendarCodec::removeOccurrence(data, uid, occurrence, reason); }, error);
}

bool CalendarStore::removeItem(const QString &calendar, const QString &uid, QString *error)
{
    const std::optional<ItemFile> found = existingItemFile(calendar, uid, error);
    if (!found)
        return false;
    QFile file(found->path());
    const bool kept = keptIndex(calendar, found->folder);
    if (!file.remove()) {
        if (error)
            *error = u"could not remove %1: %2"_s.arg(file.fileName(), file.errorString());
        return false;
    }
    if (m_deferring > 0)
        m_unsynced.note(file.fileName());
    m_ownChanges.insert(file.fileName(), FileStamp{});
    noteOwnChange(found->folder, found->name, kept);
    return true;
}

CalendarStore::DeferredSyncs::DeferredSyncs(CalendarStore &store)
    : m_store(store)
{
    ++m_store.m_deferring;
}

CalendarStore::DeferredSyncs::~DeferredSyncs()
{
    QString error;
    if (--m_store.m_deferring == 0 && !m_store.syncWrites(&error))
        qCWarning(lcFoundation).noquote() << error;
}

bool CalendarStore::syncWrites(QString *error)
{
    return !m_unsynced.pending() || m_unsynced.sync(error);
}

// Changes

std::optional<FileStamp> CalendarStore::ownChange(const QString &path) const
{
    const auto found = m_ownChanges.constFind(path);
    return found == m_ownChanges.cend() ? std::nullopt : std::optional<FileStamp>(*found);
}
