#pragma once

#include "foundation/calendar/CalendarItem.h"
#include "foundation/io/DeferredSync.h"
#include "foundation/io/FileIdentity.h"

#include <QDir>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// The user's calendars as one folder of iCalendar files each (the vdir layout that
// calendar programs on Linux share): the folder's name is the calendar's identifier, its
// files "displayname" and "color" hold its title and colour, and each item is one ".ics"
// file. Files are read on demand and written atomically; a file that cannot be read is
// reported and left as it is. Main thread only.
class CalendarStore
{
public:
    struct Calendar
    {
        QString identifier;
        QString title;
        QString color;
        bool editable = true;
        bool operator==(const Calendar &) const = default;
    };

    // The user default naming the folder of the calendars.
    static const QString kDirectoryDefaultsKey;
    // How the name of each item file ends.
    static const QString kItemExtension;

    // The folder of the user default, else defaultDirectory().
    static CalendarStore &sharedCalendarStore();
    static void resetSharedCalendarStore();
    // "ZYR Software/Calendars" in the user's data folder, beside the address book.
    static QString defaultDirectory();

    explicit CalendarStore(const QString &directory);

    QString directory() const { return m_directory; }

    // Every calendar folder, in the order of their identifiers; none (with the reason) when
    // the store's folder cannot be listed.
    QList<Calendar> calendars(QString *error = nullptr) const;
    std::optional<Calendar> calendar(const QString &identifier) const;
    // Makes a calendar folder; nothing (with the reason) when it cannot.
    std::optional<Calendar> addCalendar(const QString &title, const QString &color = {}, QString *error = nullptr);
    bool setCalendarTitle(const QString &identifier, const QString &title, QString *error = nullptr);

    // Every item of the calendar, files that cannot be read left out with a log line (and
    // named in `unreadable`). Nothing (with the reason) when the calendar does not exist or
    // its folder cannot be listed.
    std::optional<QList<CalendarItem>> items(const QString &calendar, QStringList *unreadable = nullptr, QString *error = nullptr) const;
    // The same, of one kind only: a calendar of many events copies none of them for its
    // to-dos.
    std::optional<QList<CalendarItem>> items(const QString &calendar, CalendarItem::Kind kind, QStringList *unreadable = nullptr,
                                             QString *error = nullptr) const;
    std::optional<CalendarItem> item(const QString &calendar, const QString &uid, QString *error = nullptr) const;
    enum class Presence {
        Present,
        Absent,
        // The calendar's folder, or a file of it that may hold the item, cannot be read.
        Unknown,
    };
    // Whether the calendar holds the UID, for deciding that an item was deleted: only an
    // Absent answer says so.
    Presence presence(const QString &calendar, const QString &uid) const;
    // The occurrences of the calendar's events that start in [from, to), a repeating
    // event's once each, files that cannot be read left out as items() leaves them.
    std::optional<QList<CalendarOccurrence>> occurrences(const QString &calendar, const QDateTime &from, const QDateTime &to, QStringList *unreadable = nullptr,
                                                         QString *error = nullptr) const;

    // Adds an item under its UID (a new one when it has none); false when the calendar is
    // missing, the UID is taken or the file cannot be written.
    bool addItem(const QString &calendar, CalendarItem &item, QString *error = nullptr);
    // Writes the item over the one of the same UID, keeping what the program does not
    // write; false when there is none, its file cannot be read, or the write fails.
    bool replaceItem(const QString &calendar, const CalendarItem &item, QString *error = nullptr);
    bool removeItem(const QString &calendar, const QString &uid, QString *error = nullptr);
    // One occurrence of a repeating event: given the item's values (its override), or
    // left out (an excluded date); false when there is no such repeating event.
    bool replaceOccurrence(const QString &calendar, const CalendarItem &item, const QDateTime &occurrence, QString *error = nullptr);
    bool removeOccurrence(const QString &calendar, const QString &uid, const QDateTime &occurrence, QString *error = nullptr);

    // While one lives, items() and occurrences() wait for the files they read side by side
    // through `wait`, which may run the caller's event loop: what runs meanwhile may use the
    // store (its calls then wait plainly), and the read starts again over what they changed,
    // so that its answer stands for the calendar as it is after them.
    class WaitingThrough
    {
    public:
        WaitingThrough(CalendarStore &store, std::function<void(const QFuture<void> &)> wait);
        ~WaitingThrough();
        WaitingThrough(const WaitingThrough &) = delete;
        WaitingThrough &operator=(const WaitingThrough &) = delete;

    private:
        CalendarStore &m_store;
        std::function<void(const QFuture<void> &)> m_before;
    };

    // While one lives, the store's writes and removals of items are not synced one by one:
    // syncWrites() makes them durable together, and so does the end of the last one.
    class DeferredSyncs
    {
    public:
        explicit DeferredSyncs(CalendarStore &store);
        ~DeferredSyncs();
        DeferredSyncs(const DeferredSyncs &) = delete;
        DeferredSyncs &operator=(const DeferredSyncs &) = delete;

    private:
        CalendarStore &m_store;
    };
    // Makes durable every write and removal not synced yet; false (with the reason) when the
    // sync failed, and they stay for the next.
    bool syncWrites(QString *error = nullptr);

    // What the store itself last made of an item file (a default stamp when it removed
    // it), so that a watcher tells the store's changes from other programs'. Nothing for
    // files the store has not changed.
    std::optional<FileStamp> ownChange(const QString &path) const;

    // The calendars whose item files the caller watches and knows no other program changed
    // since the store last read them: items(), occurrences(), lookups and presence()
    // answer from that read, which the store's own changes keep current, while the folder
    // keeps the stamp it had after the read or the store's last change, looking at no
    // other file. Files it could not trust when read are read again. Until the next call.
    void setUnchangedCalendars(const QSet<QString> &calendars)
    {
        noteChange();
        m_unchanged = calendars;
    }
    // Other programs added, rewrote or removed these item files of the calendar, and no
    // other file since the store last read it whole (as a watcher tells): what the store
    // kept of that read takes them in as they are now, looking at no other file, so that
    // the calendar can be named unchanged. False when nothing is kept of such a read: the
    // calendar is then to be read whole.
    bool takeInChangedFiles(const QString &calendar, const QStringList &fileNames);
    // How often an item file's stamp was looked at, each read of a file included.
    qint64 itemFilesLookedAt() const { return m_itemFilesLookedAt; }

private:
    std::optional<QList<CalendarItem>> itemsOfKind(const QString &calendar, std::optional<CalendarItem::Kind> kind, QStringList *unreadable,
                                                   QString *error) const;
    std::optional<QString> calendarPath(const QString &identifier, QString *error) const;
    // The file holding the UID, empty when none does; nothing when the folder cannot be
    // listed and the UID's own file does not hold it.
    std::optional<QString> fileOfUid(const QString &calendar, const QString &folder, const QString &uid, QString *error) const;
    QString newFileName(const QString &folder, const QString &uid) const;
    // Writes an item file whole, synced unless syncs are deferred.
    bool saveItemFile(const QString &path, const QByteArray &data, QString *error);
    struct ItemFile
    {
        QString folder;
        QString name;
        QString path() const { return QDir(folder).filePath(name); }
    };
    // The file of an item the calendar holds; an error when it holds none.
    std::optional<ItemFile> existingItemFile(const QString &calendar, const QString &uid, QString *error) const;
    // Rewrites the file of the UID with what the change makes of its data.
    bool rewriteItemFile(const QString &calendar, const QString &uid, const std::function<std::optional<QByteArray>(const QByteArray &, QString *)> &change,
                         QString *error);

    QString m_directory;
    // One item file as last read: its data, and what was made of it, kept while the file
    // keeps its stamp.
    struct CachedFile
    {
        // None when it is to be read again next time: it changed so shortly before it was
        // stamped that a further change could leave the same stamp, or reading it failed in
        // a way that may pass.
        std::optional<FileStamp> stamp;
        std::optional<QByteArray> data;
        std::optional<QList<CalendarItem>> items;
        QString error;
        // The occurrences of the last span asked for.
        QDateTime from;
        QDateTime to;
        std::optional<QList<CalendarOccurrence>> occurrences;
        QString occurrencesError;
    };
    // A folder's item file names in order. The names of files the store adds wait aside
    // until the names are next walked and then go in together: put in place one by one, a
    // push of many new items would move the whole list for each.
    class FileNames
    {
    public:
        const QStringList &ordered();
        void assign(QStringList listed);
        bool contains(const QString &name) const;
        void insert(const QString &name);
        void remove(const QString &name);

    private:
        QStringList m_ordered;
        QSet<QString> m_added;
    };
    // A folder's item files by name and the file of each UID, as of the folder's stamp
    // when they were listed.
    struct FolderIndex
    {
        FileNames names;
        QHash<QString, CachedFile> files;
        QHash<QString, QString> fileOfUid;
        QStringList unreadable;
        // None when the folder is to be listed again next time.
        std::optional<FileStamp> folderStamp;
        // The stamp the index is current at for a calendar no other program changed: the
        // listing's (settled), or the folder's after the store's own last change.
        std::optional<FileStamp> keptStamp;
        // Why the last listing failed; the names and files are then those of the listing
        // before, never to be taken as the folder's.
        QString listError;
    };
    // The file as it is now: read again unless its stamp is the one it was read with.
    const CachedFile &cachedFile(FolderIndex &index, const QString &folder, const QString &name) const;
    static void refreshFile(CachedFile &file, const QString &path);
    // Reads the file afresh into the entry, with the stamp taken before the read.
    static void readFile(CachedFile &file, const QString &path, const std::optional<FileStamp> &stamp);
    // An entry for each name, made before any entry is pointed at: adding one may move the
    // others.
    static void makeEntries(FolderIndex &index, const QStringList &names);
    // cachedFile() of every name of the folder's index, the files read side by side.
    void refreshFiles(const QString &folder, const QStringList &names) const;
    // Runs the work over the items side by side, waiting through the waiter when one is set
    // and no other wait is under way. The work touches nothing of the store but its item:
    // what runs during the wait may change the store, and the caller finds its entries
    // again afterwards.
    template<typename Items, typename Work>
    void inParallel(Items &items, Work work) const;
    // Notes a change of what the store read, for a read waiting meanwhile.
    void noteChange() const
    {
        if (m_waiting)
            ++m_changesWhileWaiting;
    }
    // The changes noted so far, for a read that waits through the waiter; nothing for one
    // that waits for nothing (made while another waits, or without a waiter), which no
    // change can meet halfway.
    std::optional<quint64> changesSoFar() const { return m_waiter && !m_waiting ? std::optional(m_changesWhileWaiting) : std::nullopt; }
    bool changedSince(std::optional<quint64> changes) const { return changes && *changes != m_changesWhileWaiting; }
    struct ReadStart
    {
        QString folder;
        FolderIndex *index;
        std::optional<quint64> changes;
    };
    // `read` over the calendar's folder and its index, listed, again (a few times at most)
    // while what ran during the listing or the read changed the store, which `read` tells
    // by returning nothing. Nothing, with the reason, when there is no such calendar or its
    // folder could not be listed.
    template<typename Read>
    auto readAgainOverChanges(const QString &calendar, QString *error, Read read) const -> decltype(read(std::declval<const ReadStart &>()));
    // Lists the folder and brings every file's entry up to date.
    FolderIndex &refreshedIndex(const QString &folder) const;
    // refreshedIndex(), unless the calendar is one of the unchanged ones and its folder
    // keeps its stamp: then only the files not trusted when last read are read again.
    FolderIndex &currentIndex(const QString &calendar, const QString &folder) const;
    // The index of an unchanged calendar whose folder keeps the stamp it is current at;
    // null otherwise.
    FolderIndex *keptIndex(const QString &calendar, const QString &folder) const;
    // The files of each UID and those that cannot be read, from the files' entries.
    static void indexFiles(FolderIndex &index);
    // The index as it stands unless files came, went or were renamed since it was listed.
    FolderIndex &folderIndex(const QString &folder) const;
    // False (with the reason) when the index's last listing failed.
    static bool listed(const FolderIndex &index, QString *error);
    // After the store's own change of a file, which changes the folder's stamp: an index
    // kept before the change takes in the file as it is now, others are listed again. A
    // file the store has just added holds the one item of `addedUid`: the index takes in
    // its name and UID, and the file is read when first asked for, as a stamp this fresh
    // would have it read again then anyway.
    void noteOwnChange(const QString &folder, const QString &name, bool kept, const QString &addedUid = {}) const;
    // The index forgets what it read of the file.
    static void forgetFile(FolderIndex &index, const QString &name);
    // The index takes in the file as it is now: read again, whether it came or went.
    void takeInFile(FolderIndex &index, const QString &folder, const QString &name) const;

    // Per calendar folder; a hit is checked against its file on use.
    mutable QHash<QString, FolderIndex> m_indexes;
    // Item file paths to what the store last wrote of them.
    QHash<QString, FileStamp> m_ownChanges;
    QSet<QString> m_unchanged;
    int m_deferring = 0;
    std::function<void(const QFuture<void> &)> m_waiter;
    mutable bool m_waiting = false;
    mutable quint64 m_changesWhileWaiting = 0;
    mutable qint64 m_itemFilesLookedAt = 0;
    DeferredSync m_unsynced;
};
