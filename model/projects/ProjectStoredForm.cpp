// The project's stored form: the file's dictionary, its reading and writing, the deleted
// copy, the search item and the tab-separated row.
#include "model/projects/Project.h"

#include "foundation/dates/CalendarDate.h"
#include "foundation/dates/Clock.h"
#include "foundation/dates/DurationText.h"
#include "foundation/interface/PictureHooks.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/io/SplicedFile.h"
#include "foundation/io/ZYRFTabularDataWriter.h"
#include "foundation/numbers/CurrencyText.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/IdentifierRegistry.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/plist/PropertyListXml.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"
#include "model/hooks/GroupRateHooks.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/JobEventKeys.h"
#include "model/jobevents/PaymentJobEvent.h"
#include "model/jobevents/RoundingLocale.h"
#include "model/jobevents/TimedJobEvent.h"
#include "model/jobevents/UserLog.h"
#include "model/projects/JUVMDItem.h"
#include "model/projects/ProjectDelegate.h"
#include "model/projects/ProjectKeys.h"
#include "model/projects/ProjectLoading.h"
#include "model/store/StoredDictionary.h"
#include "model/store/StoredValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;
namespace PK = ProjectKeys;

namespace {
// One dictionary an event, in the list's order. An empty list gives an empty array, so
// dictionary() still stores its key.
QVariantList storedDictionaries(const QList<JobEventPtr> &events)
{
    QVariantList stored;
    stored.reserve(events.size());
    for (const JobEventPtr &event : events)
        stored.append(event->dictionary());
    return stored;
}

// A timer log entry is not read back without its date, which its dictionary leaves out
// when the store cannot write it: such an entry is taken out of its log and named, so
// that the file stays one the loader takes.
void takeOutUnstorableLogEntries(const QList<JobEventPtr> &events, const QString &path, QStringList &repairs)
{
    // Walked by index because the repair text names an entry by its place in the lists.
    for (qsizetype i = 0; i < events.size(); ++i) {
        JobEventGroup &event = *events[i];
        // Makes the path only when a message or a step into the children needs it: the third event
        // of a list at path P is P[2], and its children are looked through under that text.
        const auto at = [&]() -> QString { return path + u'[' + QString::number(i) + u']'; };
        const QList<UserLogPtr> log = event.userLog();
        // The log is rebuilt only when at least one entry reports a store error. The cast gives
        // null for an event that is not a TimedJobEvent, whose log is then left as it is.
        auto *timed = std::any_of(log.cbegin(), log.cend(), [](const UserLogPtr &entry) { return !entry->storeError().isEmpty(); })
            ? dynamic_cast<TimedJobEvent *>(&event)
            : nullptr;
        if (timed) {
            // The kept entries stay in order, and the message gives an entry's place before the
            // removal. With three entries and the second failing, entries 0 and 2 are kept and the
            // text names [1].
            QList<UserLogPtr> kept;
            for (qsizetype j = 0; j < log.size(); ++j) {
                const QString error = log[j]->storeError();
                if (error.isEmpty())
                    kept.append(log[j]);
                else
                    repairs.append(at() + u'.' + JobEventKeys::UserLog + u'[' + QString::number(j) + u"]."_s + JobEventKeys::UserLogDate + u": "_s + error
                                   + u"; entry taken out"_s);
            }
            // Set once after the loop, which reads its own copy of the log and so is not disturbed
            // by the change.
            timed->setUserLog(kept);
        }
        // Groups nest, so the same pass goes down through each level, whether or not this event's
        // own log was changed.
        if (!event.children().isEmpty())
            takeOutUnstorableLogEntries(event.children(), at() + u'.' + JobEventKeys::Children, repairs);
    }
}

} // namespace

// Gives the first error found, or empty text when the dictionary can be read. The value types are
// checked before the lists are looked into. initWithCoder() asks this before it lets
// readDictionary() touch the project.
QString Project::storedFormError(const QVariantMap &dictionary)
{
    using StoredForm::Kind;
    QString error = StoredForm::typeError(dictionary, PK::Stored);
    // Once an error is found the later lists are not looked at, so the first message is never
    // replaced by another.
    for (const QString &key : {PK::JobEvents, PK::EstimateJobEvents, PK::RetainerJobEvents}) {
        if (error.isEmpty())
            error = StoredForm::arrayOfDictionariesError(dictionary, key, JobEventGroup::storedFormError);
    }
    if (error.isEmpty())
        error = StoredForm::arrayOfDictionariesError(dictionary, PK::ToDos, ProjectToDo::storedFormError);
    if (error.isEmpty())
        error = StoredForm::arrayOfDictionariesError(dictionary, PK::AssociatedFiles, AssociatedFile::storedFormError);
    if (error.isEmpty()) {
        // A missing key gives an empty list here and so passes.
        const QVariantList balances = dictionary.value(PK::PreviousBalances).toList();
        // The index counts from 0: a text in second place is reported as [1]. The loop ends at the
        // first such value.
        for (qsizetype i = 0; i < balances.size() && error.isEmpty(); ++i) {
            if (!StoredForm::hasKind(balances[i], Kind::Number))
                error = PK::PreviousBalances + u'[' + QString::number(i) + u"] is not a number"_s;
        }
    }
    return error;
}

// Reads without asking storedFormError(), so a caller that is unsure of the form has to ask first.
// The dictionary is taken by value and moved on, which lets readDictionary() release event values
// as it goes if the caller moved its own copy in.
ProjectPtr Project::loadWithDictionary(QVariantMap dictionary)
{
    auto project = std::make_shared<Project>();
    project->readDictionary(std::move(dictionary));
    return project;
}

// The order matters at two places: the events and the completion status must be in before the
// project status at the end, which may be worked out from them.
void Project::readDictionary(QVariantMap dictionary)
{
    // Lives to the end of the function, so the setters and inserts below all run inside the
    // loading scope.
    const ProjectLoading::Scope loading;
    const StoredDictionary stored(dictionary, "Project");
    // Values under keys this class does not know are kept, and dictionaryWithoutJobEvents() writes
    // them back, so a load followed by a save does not lose them.
    m_keptValues = StoredForm::unknownValues(dictionary, PK::Stored);

    // For the values asked for with contains(), a missing key leaves what the project already
    // holds, which for a new project is its default.
    if (stored.contains(PK::ProjectName))
        setProjectName(stored.string(PK::ProjectName));
    if (stored.contains(PK::ProjectNotes))
        setProjectNotes(stored.string(PK::ProjectNotes));
    if (stored.contains(PK::UniqueIdentifier))
        setUniqueIdentifier(stored.string(PK::UniqueIdentifier));
    if (stored.contains(PK::CalendarName))
        setCalendarName(stored.string(PK::CalendarName));
    if (stored.contains(PK::ClientIdentifier))
        setClientIdentifier(stored.string(PK::ClientIdentifier));
    // Straight into the field, so loading leaves the client's counter alone.
    m_projectNumber = stored.string(PK::ProjectNumber);
    // From here the values are set without asking whether the key is there, so a missing one takes
    // whatever StoredDictionary gives in its place.
    setCalendarIdentifier(stored.string(PK::CalendarIdentifier));
    setGroupRateIdentifier(stored.string(PK::GroupRateIdentifier));
    setSynced(stored.boolean(PK::Synced));
    setSyncWithiCal(stored.boolean(PK::SyncWithiCal));
    setSyncDirection(int(stored.integer(PK::SyncDirection)));

    // A missing or unreadable date leaves the project's present start date alone; the due date
    // below is treated alike.
    const QDateTime start = CalendarDate::calendarDate(stored.date(PK::ProjectStartDate));
    if (start.isValid())
        setProjectStartDate(start);
    setProjectEstimate(stored.real(PK::ProjectEstimate));
    const QDateTime due = CalendarDate::calendarDate(stored.date(PK::ProjectDueDate));
    if (due.isValid())
        setProjectDueDate(due);

    const QDateTime stamp = stored.date(PK::LastModifiedDate);
    setLastModifiedDate(stamp.isValid() ? stamp : Clock::current().now());

    // Inserting at the present size puts each balance at the end, which keeps the stored order.
    for (const QVariant &balance : stored.array(PK::PreviousBalances))
        insertInPreviousBalances(balance, m_previousBalances.size());

    // Unknown type codes give no event and are skipped. Each event's values are let go
    // once its event is made: when no one else holds them (a file's read tree), the events
    // made next reuse their memory instead of taking new pages above the whole tree.
    const auto loadEvents
        = [this, &stored, &dictionary](const QString &key, const QList<JobEventPtr> &list, void (Project::*insert)(const JobEventPtr &, qsizetype)) {
              // The list is fetched before its key is removed from the dictionary. While the map
              // still shared it, the writable loop below would detach a copy, and clearing that
              // copy's entries would leave the originals in memory.
              QVariantList events = stored.array(key);
              dictionary.remove(key);
              // The target list is passed by reference and its size read again for each insert, so
              // a skipped event leaves no gap: a known, an unknown and a known code are inserted
              // at 0 and 1.
              for (QVariant &event : events) {
                  if (const JobEventPtr loaded = JobEventFactory::jobEventWithDictionary(event.toMap()))
                      (this->*insert)(loaded, list.size());
                  event = QVariant();
              }
          };
    loadEvents(PK::JobEvents, m_jobEvents, &Project::insertInJobEvents);
    loadEvents(PK::EstimateJobEvents, m_estimateJobEvents, &Project::insertInEstimateJobEvents);
    loadEvents(PK::RetainerJobEvents, m_retainerJobEvents, &Project::insertInRetainerJobEvents);

    // Has to be read before the project status below, whose derivation looks at the completion
    // flag.
    setProjectCompleteStatus(int(stored.integer(PK::ProjectCompleteStatus)));

    const QVariantList toDos = stored.array(PK::ToDos);
    for (qsizetype i = 0; i < toDos.size(); ++i)
        insertInToDos(ProjectToDo::loadWithDictionary(toDos[i].toMap()), i);

    setProjectDiscountRate(stored.single(PK::ProjectDiscountRate));
    setProjectDiscounted(int(stored.integer(PK::ProjectDiscounted)));
    setProjectRate(stored.single(PK::ProjectRate));
    setUseFixedRate(stored.boolean(PK::UseFixedRate));
    setProjectDisplayCode(int(stored.integer(PK::ProjectDisplayCode)));

    const QVariantList files = stored.array(PK::AssociatedFiles);
    for (qsizetype i = 0; i < files.size(); ++i)
        insertInAssociatedFiles(AssociatedFile::loadWithDictionary(files[i].toMap()), i);

    // Put straight into the field in both branches, not through a setter.
    if (stored.contains(PK::ProjectStatus)) {
        m_projectStatus = int(stored.integer(PK::ProjectStatus));
    } else {
        // Older files: derived from the events' states and the completion flag.
        int status = Open;
        // Later tests override earlier ones. Paid status 1 gives Settled, but an invoiced value of
        // 0 or -1 turns it back to Open; an invoiced value other than -1, 0 and 1 leaves the paid
        // result standing. A completion status of 1 gives Settled whatever came before.
        if (projectPaidStatus() == 1)
            status = Settled;
        const int invoiced = projectInvoiced();
        if (invoiced == 0 || invoiced == -1)
            status = Open;
        else if (invoiced == 1)
            status = Settled;
        if (m_projectCompleteStatus == 1)
            status = Settled;
        m_projectStatus = status;
    }
}

// The whole form in memory, with a dictionary for every event. The coder, the deleted copy and
// repairedXml() use it; the usual save goes through storedXml(), which writes the event lists
// without building them here.
QVariantMap Project::dictionary() const
{
    QVariantMap values = dictionaryWithoutJobEvents(projectEarnings());
    values.insert(PK::JobEvents, storedDictionaries(m_jobEvents));
    values.insert(PK::EstimateJobEvents, storedDictionaries(m_estimateJobEvents));
    values.insert(PK::RetainerJobEvents, storedDictionaries(m_retainerJobEvents));
    return values;
}

// The earnings are handed in so that storedXml() can pass the sum it gathered while taking the
// events' members, where dictionary() passes projectEarnings().
QVariantMap Project::dictionaryWithoutJobEvents(double earnings) const
{
    QVariantMap values;
    // Only null text is left out. Empty text is stored, so a cleared value and one that was never
    // set stay apart.
    const auto insertText = [&values](const QString &key, const QString &text) {
        if (!text.isNull())
            values.insert(key, text);
    };
    const auto insertDate = [&values](const QString &key, const QDateTime &date) {
        if (date.isValid())
            values.insert(key, date);
    };
    // Always stored, even cleared: a missing name loads as the default one.
    values.insert(PK::ProjectName, m_projectName.isNull() ? u""_s : m_projectName);
    insertText(PK::ProjectNumber, m_projectNumber);
    insertText(PK::ProjectNotes, m_projectNotes);
    insertText(PK::UniqueIdentifier, m_uniqueIdentifier);
    insertDate(PK::ProjectStartDate, m_projectStartDate);
    insertDate(PK::ProjectDueDate, m_projectDueDate);
    insertText(PK::CalendarName, m_calendarName);
    insertText(PK::ClientIdentifier, m_clientIdentifier);
    insertText(PK::GroupRateIdentifier, m_groupRateIdentifier);
    insertText(PK::CalendarIdentifier, m_calendarIdentifier);
    values.insert(PK::ProjectStatus, m_projectStatus);
    values.insert(PK::SyncDirection, m_syncDirection);
    values.insert(PK::ProjectEstimate, m_projectEstimate);
    values.insert(PK::ProjectDisplayCode, m_projectDisplayCode);
    // Widening a single to a double is exact: 0.1 held as a single is stored as about
    // 0.10000000149, and narrowing it on reading gives the same single back.
    values.insert(PK::ProjectDiscountRate, double(m_projectDiscountRate));
    values.insert(PK::ProjectRate, double(m_projectRate));
    values.insert(PK::UseFixedRate, m_useFixedRate);
    values.insert(PK::ProjectDiscounted, m_projectDiscounted);
    values.insert(PK::Synced, m_synced);
    values.insert(PK::SyncWithiCal, m_syncWithiCal);
    // A project without a valid stamp is stored with the present time, but its own field is not
    // changed, so a later call may store another time.
    values.insert(PK::LastModifiedDate, m_lastModifiedDate.isValid() ? m_lastModifiedDate : Clock::current().now());
    values.insert(PK::ProjectEarnings, earnings);
    QVariantList files;
    for (const AssociatedFilePtr &file : m_associatedFiles)
        files.append(file->dictionary());
    values.insert(PK::AssociatedFiles, files);
    QVariantList toDos;
    for (const ProjectToDoPtr &toDo : m_toDos)
        toDos.append(toDo->dictionary());
    values.insert(PK::ToDos, toDos);
    values.insert(PK::PreviousBalances, m_previousBalances);
    // These go in last, and insert() replaces an entry with the same key. This relies on
    // m_keptValues holding only keys outside PK::Stored; any other would override the project's
    // current value.
    for (auto it = m_keptValues.cbegin(); it != m_keptValues.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// The whole dictionary goes under a single key, the one initWithCoder() reads.
void Project::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), PK::Dictionary);
}

// The project is changed only after every check has passed, so a false result leaves it as it was.
// A bad form is also reported through the coder.
bool Project::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant value = coder.decodeValue(PK::Dictionary);
    if (coder.hasError())
        return false;
    const QVariantMap stored = value.toMap();
    // The type is checked first because toMap() turns any other type into an empty map, which
    // would look like a project with all its keys missing.
    const QString error = value.typeId() == QMetaType::QVariantMap ? storedFormError(stored) : u"no dictionary"_s;
    if (!error.isEmpty()) {
        coder.fail(u"bad project: "_s + error);
        return false;
    }
    readDictionary(stored);
    return true;
}

// Builds the file's bytes, or gives nothing as soon as one value cannot be written. The writer is
// then left part-way and cannot be used further; writeProjectToDisk() turns to repairedXml(). Not
// const, since log entries the store cannot hold are taken out of the events themselves.
std::optional<QByteArray> Project::storedXml(PropertyListXml::Writer &writer, QStringList &repairs)
{
    m_savedJobEvents.begin(writer);
    // The project's earnings are read from its events where their members are taken in,
    // which the events' reads of their own earnings precede, as in projectEarnings().
    std::vector<double> earnings(size_t(m_jobEvents.size()));
    // The earnings vector already has its full size, and each call writes only its own event's
    // slot, so the threads need no lock and nothing is moved under them. The sum is made
    // afterwards in list order, so it does not depend on which thread finished first.
    const auto takeMembers = [this, &earnings] {
        // Read on several threads: at(), which never detaches the list.
        const auto readEarnings = [this, &earnings](qsizetype i) { earnings[size_t(i)] = billedEarnings(*m_jobEvents.at(i)); };
        // Only the work list carries a reader: estimate and retainer events do not count towards
        // the stored earnings.
        return m_savedJobEvents.takeMembers({{m_jobEvents, readEarnings}, {m_estimateJobEvents}, {m_retainerJobEvents}});
    };
    if (takeMembers()) {
        // Taking entries out changes the events, so their members are taken again below before
        // anything is written. The entries are gone from the project too, which means a second
        // save attempt does not name them twice.
        takeOutUnstorableLogEntries(m_jobEvents, PK::JobEvents, repairs);
        takeOutUnstorableLogEntries(m_estimateJobEvents, PK::EstimateJobEvents, repairs);
        takeOutUnstorableLogEntries(m_retainerJobEvents, PK::RetainerJobEvents, repairs);
        takeMembers();
    }
    // The job event lists take their places in key order among the other values.
    QVariantMap values = dictionaryWithoutJobEvents(discountedProjectEarnings(std::accumulate(earnings.cbegin(), earnings.cend(), 0.0)));
    const std::pair<const QString &, const QList<JobEventPtr> &> lists[]
        = {{PK::JobEvents, m_jobEvents}, {PK::EstimateJobEvents, m_estimateJobEvents}, {PK::RetainerJobEvents, m_retainerJobEvents}};
    // The empty values only hold the keys' places in the sorted map. The loop below recognises
    // these keys and writes the events instead, so the placeholders themselves never reach the
    // writer.
    for (const auto &list : lists)
        values.insert(list.first, QVariant());
    if (!writer.beginDictionary())
        return std::nullopt;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!writer.key(it.key()))
            return std::nullopt;
        const auto list = std::find_if(std::cbegin(lists), std::cend(lists), [&it](const auto &list) { return list.first == it.key(); });
        // Both branches are true on failure. An ordinary value is asked for its store error before
        // the writer gets it, and one failure gives up the whole form rather than leaving a key
        // without its value.
        if (list != std::cend(lists) ? !m_savedJobEvents.write(writer, list->second)
                                     : !StoredValues::storeError(it.value(), 1).isEmpty() || !writer.value(it.value()))
            return std::nullopt;
    }
    if (!writer.endDictionary())
        return std::nullopt;
    return writer.finish();
}

qsizetype Project::takenJobEvents() const
{
    return m_savedJobEvents.takenEvents();
}

// Hands over the same three lists, in the same order, as storedXml() does when saving.
bool Project::takeInLoaded(const QDeadlineTimer &deadline)
{
    return m_savedJobEvents.takeInLoaded({m_jobEvents, m_estimateJobEvents, m_retainerJobEvents}, deadline);
}

bool Project::takingInLoaded() const
{
    return m_savedJobEvents.takingInLoaded();
}

// The slower way, used when storedXml() gives nothing: the complete dictionary is built, values
// that cannot be stored are replaced and named in repairs, and the result is written as a whole.
// Empty bytes count as failure.
std::optional<QByteArray> Project::repairedXml(QStringList &repairs, QString *error) const
{
    const std::optional<QVariant> values = StoredValues::storable(dictionary(), 0, {}, repairs);
    const QByteArray bytes = values ? PropertyListXml::write(*values, error) : QByteArray();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Tries storedXml() first and falls back to repairedXml() only when no form could be built. A form
// that was built but could not be put on disk goes straight to the failure alert, since repairing
// values would not help there.
bool Project::writeProjectToDisk()
{
    // Held to the end of the function, so both ways of building the bytes run under it.
    const RoundingLocale locale;
    // The whole path: a data folder removed while the program runs comes back.
    const QString folder = projectSavePath();
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    const QString path = projectFilePath();
    // An empty path sets the error at once and skips both the loop and the repair, which leads to
    // the failure alert.
    QString error = path.isEmpty() ? u"the identifier names no file"_s : QString();
    bool storable = !path.isEmpty();
    bool written = false;
    QStringList repairs;
    // A save that took unchanged events from the last file, which changed under it, goes
    // again whole.
    for (int attempt = 0; storable && !written && attempt < 2; ++attempt) {
        // A writer serves one attempt; the second starts with an empty one.
        PropertyListXml::Writer writer(&error);
        // Repaired below and named, never replaced without a word.
        writer.refuseLoneSurrogates();
        const std::optional<QByteArray> own = storedXml(writer, repairs);
        // No bytes means a value could not be written. That ends the loop through its condition,
        // as trying again would meet the same value.
        storable = own.has_value();
        written = own && m_savedJobEvents.store(path, *own, writer, &error);
        // Without stretches from the last file, nothing on disk can have changed under this save,
        // so a second attempt would be no different.
        if (writer.stretches().empty())
            break;
    }
    bool pending = false;
    if (!path.isEmpty() && !storable) {
        // The last save's bytes no longer stand for what is written: start afresh.
        pending = m_savedJobEvents.leftPending();
        // Whether a save was left pending has to be read before this, because the new object knows
        // nothing of it.
        m_savedJobEvents = SavedJobEvents();
        const std::optional<QByteArray> bytes = repairedXml(repairs, &error);
        written = bytes && PropertyList::writeBytes(path, *bytes, &error);
        // A save in place cut short before must not finish over the file written since:
        // its log no longer names this file, which recover() sees and marks done.
        if (written && pending)
            SplicedFile::recover(path);
    }
    // The name shown to the user, with the identifier standing in for an empty one.
    const QString name = m_projectName.isEmpty() ? m_uniqueIdentifier : m_projectName;
    if (written) {
        // The older form goes only once the new file is written, so a failed save does not cost
        // the project its last copy.
        QFile::remove(olderProjectFilePath());
        if (!repairs.isEmpty()) {
            qCWarning(lcModel).noquote() << u"Project %1 with ID %2 was saved with defaults for values the store cannot hold:"_s.arg(m_projectName,
                                                                                                                                     m_uniqueIdentifier)
                                         << repairs.join(u"; "_s);
            // The log gets a line at every such save, but the alert comes only when the list
            // differs from the last one: two saves with the same repairs give two log lines and
            // one alert.
            if (repairs != m_repairs) {
                UserInterfaceServices::current().runAlert(
                    UserInterfaceServices::AlertStyle::Warning, QCoreApplication::translate("Project", "Project Saved With Defaults"),
                    QCoreApplication::translate("Project", "Juvo saved the project “%1”, but stored defaults in place of values it cannot store:\n%2")
                        .arg(name, repairs.join(u'\n')));
            }
        }
        // Also set when there were no repairs, so a problem that goes away and later returns is
        // shown to the user again.
        m_repairs = repairs;
    } else {
        qCWarning(lcModel).noquote() << u"Couldn't write project %1 with ID %2 to disk"_s.arg(m_projectName, m_uniqueIdentifier) << error;
        // A save in place stopped part-way is finished by the next load: the file is then
        // neither the old one nor lost, and the user must not redo the change.
        const QString message = pending || m_savedJobEvents.leftPending()
            ? QCoreApplication::translate("Project",
                                          "Juvo (Server) could not finish saving the project “%1”: %2\nThe save will be finished the next time Juvo starts; "
                                          "the change need not be made again.")
            : QCoreApplication::translate("Project", "Juvo (Server) could not save the project “%1”: %2");
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, QCoreApplication::translate("Project", "Could Not Save Project"),
                                                  message.arg(name, error));
    }
    // Cleared after a failed save as well; only the return value tells the caller whether the file
    // was written.
    m_needsSaving = false;
    return written;
}

bool Project::writeProjectToDeleteDirectory()
{
    const QString folder = projectDeletePath();
    // mkdir() makes just the last folder of the path, so its parent must already exist, unlike
    // mkpath() in writeProjectToDisk().
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    m_needsSaving = false;
    // The search item is removed before the copy is written, so it is gone even when this function
    // returns false.
    JUVMDItem::deleteItemFromDiskWithId(m_uniqueIdentifier);
    // Gives nothing when the identifier yields no path; the warning below then carries an empty
    // error text.
    const std::optional<QString> path = PathSafety::identifierPath(folder, m_uniqueIdentifier, FileExtension);
    QString error;
    if (!path || !PropertyList::writeFile(*path, dictionary(), PropertyList::Format::Xml, &error)) {
        qCWarning(lcModel).noquote() << u"Couldn't write project %1 with ID %2 to delete directory"_s.arg(m_projectName, m_uniqueIdentifier) << error;
        return false;
    }
    return true;
}

void Project::deleteFromDisk()
{
    // Both forms go: a file with the extension left behind would bring the project back.
    const QString older = olderProjectFilePath();
    // The result of the removal is not looked at, so a project that has only one of the two forms
    // on disk is deleted in the same way.
    if (!older.isEmpty())
        QFile::remove(older);
    const QString current = projectFilePath();
    if (!current.isEmpty()) {
        // The note on what was saved names the file; it goes first, while a link still leads.
        SplicedFile::dropNote(current);
        QFile::remove(current);
    }
}

QVariantMap Project::metadataInfo() const
{
    QVariantMap info;
    // Leaves out invalid values and null text. Empty but non-null text and an empty keyword list
    // still go in.
    const auto insert = [&info](const QString &key, const QVariant &value) {
        if (value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isNull()))
            info.insert(key, value);
    };
    insert(PK::UniqueIdentifier, m_uniqueIdentifier);
    insert(PK::ItemProjectId, m_uniqueIdentifier);
    insert(PK::ItemName, m_projectName);
    QStringList names;
    // The set answers whether a name was met before, while the list keeps the order of first
    // appearance: Design, Call, Design gives Design, Call. Names differing only in case both stay,
    // and the events' children are not looked at.
    QSet<QString> seen;
    for (const JobEventPtr &event : m_jobEvents) {
        const QString name = event->jobEventName();
        if (!name.isNull() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    insert(PK::ItemKeywords, QVariant(names));
    insert(PK::ItemNotes, m_projectNotes);
    insert(PK::ItemDescription, QCoreApplication::translate("Project", "Juvo Project"));
    if (m_projectDueDate.isValid())
        insert(PK::ItemDueDate, m_projectDueDate);
    return info;
}

QString Project::tabDelimitedString() const
{
    // The order of the values is the order of the columns: start, due, name, number, time,
    // earnings, notes. An added value shifts those after it for whoever reads the row.
    return ZYRFTabularDataWriter::row({CalendarDate::localizedShortFormatString(m_projectStartDate), CalendarDate::localizedShortFormatString(m_projectDueDate),
                                       m_projectName, m_projectNumber, projectTime(), formattedCurrencyValue(projectEarnings()), m_projectNotes});
}

// Plain rounding to two places: 2.344 becomes 2.34 and 2.345 becomes 2.35. An operation that fails
// gives NaN, which code using this behavior has to expect.
DecimalBehavior Project::decimalBehavior() const
{
    DecimalBehavior behavior;
    behavior.rounding = Decimal::RoundingMode::Plain;
    behavior.scale = 2;
    behavior.onError = DecimalBehavior::OnError::ReturnNaN;
    return behavior;
}
