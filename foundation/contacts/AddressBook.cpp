#include "foundation/contacts/AddressBook.h"

#include "foundation/Logging.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

const QString AddressBook::kDatabaseChangedExternallyNotification = u"AddressBookDatabaseChangedExternally"_s;
const QString AddressBook::kInsertedRecordsKey = u"ABInsertedRecords"_s;
const QString AddressBook::kUpdatedRecordsKey = u"ABUpdatedRecords"_s;
const QString AddressBook::kDeletedRecordsKey = u"ABDeletedRecords"_s;
const QString AddressBook::kDirectoryDefaultsKey = u"AddressBookDirectory"_s;

namespace {

const QString kCardExtension = u".vcf"_s;
const QString kCardPattern = u"*.vcf"_s;
const QString kMeFileName = u".me"_s;
constexpr qsizetype kMaxIdentifierLength = 1024;
constexpr int kSettleMilliseconds = 150;
// Names the files of records whose UID is not a plain UUID.
const QUuid kFileNameNamespace = QUuid(u"5f1c7a4e-2f1b-4c55-9a57-3c9e1f0b6d21"_s);

std::unique_ptr<AddressBook> &sharedBook()
{
    static std::unique_ptr<AddressBook> book;
    return book;
}

QString fileNameFor(const QString &uid)
{
    if (PathSafety::isUniqueIdentifierForm(uid))
        return uid;
    return QUuid::createUuidV5(kFileNameNamespace, uid).toString(QUuid::WithoutBraces).toUpper();
}

// The value of `changed` wherever it differs from `base`, else that of `theirs`.
template<typename T, typename... Fields>
void applyChangedFields(T &theirs, const T &base, const T &changed, Fields T::*...fields)
{
    ((changed.*fields != base.*fields ? void(theirs.*fields = changed.*fields) : void()), ...);
}

ContactCard mergedPerson(ContactCard theirs, const ContactCard &base, const ContactCard &changed)
{
    using C = ContactCard;
    applyChangedFields(theirs, base, changed, &C::firstName, &C::lastName, &C::middleName, &C::title, &C::suffix, &C::nickname, &C::organization,
                       &C::department, &C::showAsCompany, &C::phones, &C::emails, &C::addresses, &C::relatedNames, &C::primaryPhoneIndex, &C::primaryEmailIndex,
                       &C::primaryAddressIndex, &C::primaryRelatedNameIndex, &C::note, &C::imageData, &C::otherVCardLines);
    QStringList names = base.customFields.keys() + changed.customFields.keys();
    names.removeDuplicates();
    const auto valueOf = [](const ContactCard &card, const QString &name) {
        const auto it = card.customFields.constFind(name);
        return it == card.customFields.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    for (const QString &name : std::as_const(names)) {
        const std::optional<QString> value = valueOf(changed, name);
        if (value == valueOf(base, name))
            continue;
        if (value)
            theirs.customFields.insert(name, *value);
        else
            theirs.customFields.remove(name);
    }
    return theirs;
}

ContactGroup mergedGroup(ContactGroup theirs, const ContactGroup &base, const ContactGroup &changed)
{
    applyChangedFields(theirs, base, changed, &ContactGroup::name, &ContactGroup::otherVCardLines);
    for (const QString &member : base.memberIds) {
        if (!changed.memberIds.contains(member))
            theirs.memberIds.removeAll(member);
    }
    for (const QString &member : changed.memberIds) {
        if (!base.memberIds.contains(member) && !theirs.memberIds.contains(member))
            theirs.memberIds.append(member);
    }
    return theirs;
}

} // namespace

QString AddressBook::FileRecord::identifier() const
{
    return person ? person->uniqueId : group->uniqueId;
}

AddressBook &AddressBook::sharedAddressBook()
{
    std::unique_ptr<AddressBook> &book = sharedBook();
    if (!book) {
        QString folder = Defaults::standard().stringForKey(kDirectoryDefaultsKey);
        if (folder == u"~"_s || folder.startsWith(u"~/"_s))
            folder = QDir::homePath() + folder.mid(1);
        book = std::make_unique<AddressBook>(folder.isEmpty() ? defaultDirectory() : folder);
        // The folder watcher must go while the application still stands.
        static const bool dropAtExit = [] {
            qAddPostRoutine(&AddressBook::resetSharedAddressBook);
            return true;
        }();
        Q_UNUSED(dropAtExit);
    }
    return *book;
}

void AddressBook::resetSharedAddressBook()
{
    sharedBook().reset();
}

QString AddressBook::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/ZYR Software/Contacts"_s;
}

AddressBook::AddressBook(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_directory(QDir::cleanPath(directory))
{
    if (!QDir().mkpath(m_directory))
        qCWarning(lcFoundation, "could not make the address book folder %s", qUtf8Printable(m_directory));
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &AddressBook::checkForExternalChanges);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
    load();
}

AddressBook::~AddressBook() = default;

QString AddressBook::directory() const
{
    return m_directory;
}

// Reading the folder

std::optional<AddressBook::FileRecord> AddressBook::readFile(const QString &path) const
{
    QFile file(path);
    if (file.size() > VCard::kMaxInputBytes) {
        qCWarning(lcFoundation, "skipping the vCard file %s: larger than %lld bytes", qUtf8Printable(path), static_cast<long long>(VCard::kMaxInputBytes));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation, "skipping the vCard file %s: %s", qUtf8Printable(path), qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    QString error;
    const std::optional<QList<VCard>> cards = VCard::parse(file.read(VCard::kMaxInputBytes + 1), &error);
    if (!cards) {
        qCWarning(lcFoundation, "skipping the malformed vCard file %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return std::nullopt;
    }
    if (cards->size() > 1)
        qCWarning(lcFoundation, "the vCard file %s holds %lld cards; reading the first", qUtf8Printable(path), static_cast<long long>(cards->size()));
    const VCard &card = cards->first();
    // A card without UID gets one that stays the same as long as its file name does.
    const QString fallbackUid = QUuid::createUuidV5(kFileNameNamespace, QFileInfo(path).fileName()).toString(QUuid::WithoutBraces).toUpper();
    FileRecord record;
    if (ContactVCard::isGroup(card)) {
        record.group = ContactVCard::group(card);
        if (record.group->uniqueId.isEmpty())
            record.group->uniqueId = fallbackUid + ContactVCard::kGroupSuffix;
    } else {
        record.person = ContactVCard::person(card, m_customProperties);
        if (record.person->uniqueId.isEmpty())
            record.person->uniqueId = fallbackUid + ContactVCard::kPersonSuffix;
    }
    return record;
}

void AddressBook::load()
{
    const QDir folder(m_directory);
    for (const QString &name : folder.entryList({kCardPattern}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const std::optional<FileState> state = fileStamp(path);
        if (!state)
            continue;
        m_fileStates.insert(path, *state);
        std::optional<FileRecord> record = readFile(path);
        if (!record)
            continue;
        const QString identifier = record->identifier();
        if (m_pathOfRecord.contains(identifier)) {
            qCWarning(lcFoundation, "skipping the vCard file %s: its UID is that of %s", qUtf8Printable(path),
                      qUtf8Printable(m_pathOfRecord.value(identifier)));
            continue;
        }
        if (record->person)
            m_people.insert(identifier, *record->person);
        else
            m_groups.insert(identifier, *record->group);
        m_asOnDisk.insert(identifier, *record);
        m_pathOfRecord.insert(identifier, path);
        m_recordOfPath.insert(path, identifier);
    }
    m_me = readMe();
    watchFiles();
}

void AddressBook::watchFiles()
{
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (m_watcher.directories().isEmpty())
        m_watcher.addPath(m_directory);
    // Programs that rewrite a card in place change no folder entry.
    const QStringList files = m_fileStates.keys();
    if (!files.isEmpty())
        m_watcher.addPaths(files);
}

QString AddressBook::mePath() const
{
    return QDir(m_directory).filePath(kMeFileName);
}

QString AddressBook::readMe() const
{
    QFile file(mePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString identifier = QString::fromUtf8(file.read(kMaxIdentifierLength + 1)).trimmed();
    if (identifier.size() > kMaxIdentifierLength || identifier.contains(u'\n'))
        return {};
    return identifier;
}

void AddressBook::checkForExternalChanges()
{
    QStringList inserted;
    QStringList updated;
    QStringList deleted;

    const QDir folder(m_directory);
    QSet<QString> present;
    for (const QString &name : folder.entryList({kCardPattern}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const std::optional<FileState> state = fileStamp(path);
        if (!state)
            continue;
        present.insert(path);
        if (m_fileStates.value(path) == *state && m_fileStates.contains(path))
            continue;
        m_fileStates.insert(path, *state);
        // Removed here and not yet saved: the removal wins.
        if (m_filesToRemove.contains(path))
            continue;
        // A file being written by someone else may not parse yet; its next change is read.
        std::optional<FileRecord> record = readFile(path);
        if (!record)
            continue;
        const QString identifier = record->identifier();
        const QString formerIdentifier = m_recordOfPath.value(path);
        if (!formerIdentifier.isEmpty() && formerIdentifier != identifier) {
            if (m_unsaved.contains(formerIdentifier)) {
                // kept, but written to a file of its own
                m_pathOfRecord.remove(formerIdentifier);
            } else {
                forget(formerIdentifier);
                deleted.append(formerIdentifier);
            }
        }
        const QString ownPath = m_pathOfRecord.value(identifier);
        if (!ownPath.isEmpty() && ownPath != path) {
            qCWarning(lcFoundation, "skipping the vCard file %s: its UID is that of %s", qUtf8Printable(path), qUtf8Printable(ownPath));
            continue;
        }
        // Changes made here and not yet saved win over the other program's.
        if (m_unsaved.contains(identifier))
            continue;
        const bool known = m_people.contains(identifier) || m_groups.contains(identifier);
        const bool same = record->person ? m_people.value(identifier) == *record->person : m_groups.value(identifier) == *record->group;
        if (record->person) {
            m_groups.remove(identifier);
            m_people.insert(identifier, *record->person);
        } else {
            m_people.remove(identifier);
            m_groups.insert(identifier, *record->group);
        }
        m_asOnDisk.insert(identifier, *record);
        m_pathOfRecord.insert(identifier, path);
        m_recordOfPath.insert(path, identifier);
        if (!known)
            inserted.append(identifier);
        else if (!same)
            updated.append(identifier);
    }
    for (const QString &path : m_fileStates.keys()) {
        if (present.contains(path))
            continue;
        m_fileStates.remove(path);
        m_filesToRemove.removeAll(path);
        const QString identifier = m_recordOfPath.take(path);
        if (identifier.isEmpty() || m_unsaved.contains(identifier))
            continue;
        m_pathOfRecord.remove(identifier);
        m_asOnDisk.remove(identifier);
        if (m_people.remove(identifier) + m_groups.remove(identifier) > 0)
            deleted.append(identifier);
    }
    if (!m_meUnsaved)
        m_me = readMe();
    watchFiles();

    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(kDatabaseChangedExternallyNotification, this,
                                             {{kInsertedRecordsKey, inserted}, {kUpdatedRecordsKey, updated}, {kDeletedRecordsKey, deleted}});
}

void AddressBook::forget(const QString &identifier)
{
    m_people.remove(identifier);
    m_groups.remove(identifier);
    m_pathOfRecord.remove(identifier);
    m_asOnDisk.remove(identifier);
}

// People

QList<ContactCard> AddressBook::people() const
{
    return m_people.values();
}

std::optional<ContactCard> AddressBook::personForUniqueId(const QString &identifier) const
{
    const auto it = m_people.constFind(identifier);
    return it == m_people.cend() ? std::nullopt : std::optional<ContactCard>(*it);
}

QList<ContactCard> AddressBook::peopleWithCustomValue(const QString &propertyName, const QString &value) const
{
    QList<ContactCard> found;
    for (const ContactCard &person : m_people) {
        const auto field = person.customFields.constFind(propertyName);
        if (field != person.customFields.cend() && field->compare(value, Qt::CaseInsensitive) == 0)
            found.append(person);
    }
    return found;
}

bool AddressBook::customFieldsRegistered(const ContactCard &person) const
{
    for (const QString &name : person.customFields.keys()) {
        if (!m_customProperties.contains(name)) {
            qCWarning(lcFoundation, "the person property %s is not registered", qUtf8Printable(name));
            return false;
        }
    }
    return true;
}

bool AddressBook::addPerson(ContactCard &person)
{
    if (person.uniqueId.isEmpty())
        person.uniqueId = generateUniqueId() + ContactVCard::kPersonSuffix;
    if (!person.uniqueId.endsWith(ContactVCard::kPersonSuffix) || m_people.contains(person.uniqueId) || !customFieldsRegistered(person))
        return false;
    m_people.insert(person.uniqueId, person);
    m_unsaved.insert(person.uniqueId);
    return true;
}

bool AddressBook::updatePerson(const ContactCard &person)
{
    if (!m_people.contains(person.uniqueId) || !customFieldsRegistered(person))
        return false;
    m_people.insert(person.uniqueId, person);
    m_unsaved.insert(person.uniqueId);
    return true;
}

// Groups

QList<ContactGroup> AddressBook::groups() const
{
    return m_groups.values();
}

std::optional<ContactGroup> AddressBook::groupForUniqueId(const QString &identifier) const
{
    const auto it = m_groups.constFind(identifier);
    return it == m_groups.cend() ? std::nullopt : std::optional<ContactGroup>(*it);
}

QList<ContactGroup> AddressBook::groupsNamed(const QString &name) const
{
    QList<ContactGroup> found;
    for (const ContactGroup &group : m_groups) {
        if (group.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(group);
    }
    return found;
}

ContactGroup AddressBook::addGroup(const QString &name)
{
    ContactGroup group;
    group.uniqueId = generateUniqueId() + ContactVCard::kGroupSuffix;
    group.name = name;
    m_groups.insert(group.uniqueId, group);
    m_unsaved.insert(group.uniqueId);
    return group;
}

qsizetype AddressBook::memberIndex(const ContactGroup &group, const QString &personIdentifier) const
{
    // Members of cards from elsewhere may name people whose UID is itself a urn:uuid.
    static const QString urnUuid = u"urn:uuid:"_s;
    for (qsizetype i = 0; i < group.memberIds.size(); ++i) {
        const QString &member = group.memberIds[i];
        if (member == personIdentifier || urnUuid + member == personIdentifier)
            return i;
    }
    return -1;
}

QList<ContactCard> AddressBook::members(const QString &groupIdentifier) const
{
    QList<ContactCard> found;
    const auto group = m_groups.constFind(groupIdentifier);
    if (group == m_groups.cend())
        return found;
    for (const QString &member : group->memberIds) {
        if (std::optional<ContactCard> person = personForUniqueId(member))
            found.append(*person);
        else if (std::optional<ContactCard> person = personForUniqueId(u"urn:uuid:"_s + member))
            found.append(*person);
    }
    return found;
}

bool AddressBook::isMember(const QString &groupIdentifier, const QString &personIdentifier) const
{
    const auto group = m_groups.constFind(groupIdentifier);
    return group != m_groups.cend() && memberIndex(*group, personIdentifier) >= 0;
}

bool AddressBook::addMember(const QString &groupIdentifier, const QString &personIdentifier)
{
    const auto group = m_groups.find(groupIdentifier);
    if (group == m_groups.end() || !m_people.contains(personIdentifier) || memberIndex(*group, personIdentifier) >= 0)
        return false;
    group->memberIds.append(personIdentifier);
    m_unsaved.insert(groupIdentifier);
    return true;
}

bool AddressBook::removeMember(const QString &groupIdentifier, const QString &personIdentifier)
{
    const auto group = m_groups.find(groupIdentifier);
    if (group == m_groups.end())
        return false;
    const qsizetype index = memberIndex(*group, personIdentifier);
    if (index < 0)
        return false;
    group->memberIds.removeAt(index);
    m_unsaved.insert(groupIdentifier);
    return true;
}

bool AddressBook::removeRecord(const QString &identifier)
{
    if (m_people.remove(identifier) > 0) {
        for (auto group = m_groups.begin(); group != m_groups.end(); ++group) {
            for (qsizetype index; (index = memberIndex(*group, identifier)) >= 0;) {
                group->memberIds.removeAt(index);
                m_unsaved.insert(group.key());
            }
        }
        if (m_me == identifier) {
            m_me.clear();
            m_meUnsaved = true;
        }
    } else if (m_groups.remove(identifier) == 0) {
        return false;
    }
    m_unsaved.remove(identifier);
    const QString path = m_pathOfRecord.take(identifier);
    if (!path.isEmpty()) {
        m_recordOfPath.remove(path);
        m_filesToRemove.append(path);
    }
    return true;
}

// The user's own card

std::optional<ContactCard> AddressBook::me() const
{
    return m_me.isEmpty() ? std::nullopt : personForUniqueId(m_me);
}

bool AddressBook::setMe(const QString &personIdentifier)
{
    if (!personIdentifier.isEmpty() && !m_people.contains(personIdentifier))
        return false;
    if (m_me != personIdentifier) {
        m_me = personIdentifier;
        m_meUnsaved = true;
    }
    return true;
}

// Custom properties

bool AddressBook::registerPersonProperty(const QString &name)
{
    if (m_customProperties.contains(name))
        return true;
    const QString vCardName = ContactVCard::customPropertyName(name);
    if (name.isEmpty() || !ContactVCard::isCustomPropertyNameFree(name))
        return false;
    for (const QString &registered : std::as_const(m_customProperties)) {
        if (ContactVCard::customPropertyName(registered) == vCardName)
            return false;
    }
    m_customProperties.append(name);
    // Cards read before the registration keep the property among their other lines; the
    // records as read too, so that a save compares them field by field.
    const auto readAgain = [&](ContactCard &person) {
        const bool holdsIt = std::any_of(person.otherVCardLines.cbegin(), person.otherVCardLines.cend(), [&](const QString &line) {
            const std::optional<VCard::Property> property = VCard::parseLine(line.toUtf8());
            return property && property->name == vCardName;
        });
        if (holdsIt)
            person = ContactVCard::person(ContactVCard::vCard(person), m_customProperties);
    };
    for (ContactCard &person : m_people)
        readAgain(person);
    for (FileRecord &record : m_asOnDisk) {
        if (record.person)
            readAgain(*record.person);
    }
    return true;
}

QStringList AddressBook::personProperties() const
{
    return m_customProperties;
}

// vCards

std::optional<QByteArray> AddressBook::vCardRepresentation(const QString &personIdentifier) const
{
    const std::optional<ContactCard> person = personForUniqueId(personIdentifier);
    if (!person)
        return std::nullopt;
    return ContactVCard::vCard(*person).toByteArray();
}

std::optional<ContactCard> AddressBook::personFromVCard(const QByteArray &data, QString *error) const
{
    const std::optional<QList<VCard>> cards = VCard::parse(data, error);
    if (!cards)
        return std::nullopt;
    for (const VCard &card : *cards) {
        if (!ContactVCard::isGroup(card))
            return ContactVCard::person(card, m_customProperties);
    }
    if (error)
        *error = u"the data holds no person"_s;
    return std::nullopt;
}

QStringList AddressBook::importVCards(const QByteArray &data, QString *error)
{
    QStringList added;
    const std::optional<QList<VCard>> cards = VCard::parse(data, error);
    if (!cards)
        return added;
    for (const VCard &card : *cards) {
        if (ContactVCard::isGroup(card))
            continue;
        ContactCard person = ContactVCard::person(card, m_customProperties);
        if (m_people.contains(person.uniqueId))
            person.uniqueId.clear();
        if (addPerson(person))
            added.append(person.uniqueId);
    }
    return added;
}

// Saving

bool AddressBook::hasUnsavedChanges() const
{
    return !m_unsaved.isEmpty() || !m_filesToRemove.isEmpty() || m_meUnsaved;
}

QString AddressBook::newFilePath(const QString &identifier) const
{
    const QDir folder(m_directory);
    QString path = folder.filePath(fileNameFor(ContactVCard::uid(identifier)) + kCardExtension);
    // A person and a group may share a UID, and another program may have just made the file.
    if (m_recordOfPath.contains(path) || QFile::exists(path))
        path = folder.filePath(generateUniqueId() + kCardExtension);
    return path;
}

bool AddressBook::takeChangesFromDisk(const QString &identifier, const QString &path)
{
    const auto base = m_asOnDisk.constFind(identifier);
    if (base == m_asOnDisk.cend() || !QFileInfo::exists(path))
        return false;
    const std::optional<FileRecord> theirs = readFile(path);
    if (!theirs || theirs->identifier() != identifier)
        return false;
    if (theirs->person && base->person && *theirs->person != *base->person) {
        if (const auto mine = m_people.find(identifier); mine != m_people.end()) {
            *mine = mergedPerson(*theirs->person, *base->person, *mine);
            return true;
        }
    }
    if (theirs->group && base->group && *theirs->group != *base->group) {
        if (const auto mine = m_groups.find(identifier); mine != m_groups.end()) {
            *mine = mergedGroup(*theirs->group, *base->group, *mine);
            return true;
        }
    }
    return false;
}

bool AddressBook::writeRecord(const QString &identifier, QString *error)
{
    QByteArray data;
    if (const auto person = m_people.constFind(identifier); person != m_people.cend())
        data = ContactVCard::vCard(*person).toByteArray();
    else if (const auto group = m_groups.constFind(identifier); group != m_groups.cend())
        data = ContactVCard::vCard(*group).toByteArray();
    else
        return true; // gone since it changed
    QString path = m_pathOfRecord.value(identifier);
    if (path.isEmpty())
        path = newFilePath(identifier);
    if (!saveFileAtomically(path, data, error))
        return false;
    m_pathOfRecord.insert(identifier, path);
    m_recordOfPath.insert(path, identifier);
    if (const std::optional<FileState> state = fileStamp(path))
        m_fileStates.insert(path, *state);
    // As read back, so that the next save compares like with like.
    if (std::optional<FileRecord> written = readFile(path))
        m_asOnDisk.insert(identifier, *written);
    return true;
}

bool AddressBook::save(QString *error)
{
    bool ok = true;
    QString firstError;
    const auto fail = [&](const QString &reason) {
        qCWarning(lcFoundation, "%s", qUtf8Printable(reason));
        if (ok)
            firstError = reason;
        ok = false;
    };
    QStringList merged;
    for (const QString &identifier : QStringList(m_unsaved.cbegin(), m_unsaved.cend())) {
        if (const QString path = m_pathOfRecord.value(identifier); !path.isEmpty() && takeChangesFromDisk(identifier, path))
            merged.append(identifier);
        QString reason;
        if (writeRecord(identifier, &reason))
            m_unsaved.remove(identifier);
        else
            fail(reason);
    }
    for (const QString &path : QStringList(m_filesToRemove)) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            fail(u"could not remove %1"_s.arg(path));
            continue;
        }
        m_filesToRemove.removeAll(path);
        m_fileStates.remove(path);
    }
    if (m_meUnsaved) {
        QString reason;
        const bool written
            = m_me.isEmpty() ? (!QFile::exists(mePath()) || QFile::remove(mePath())) : saveFileAtomically(mePath(), m_me.toUtf8() + '\n', &reason);
        if (written)
            m_meUnsaved = false;
        else
            fail(reason.isEmpty() ? u"could not remove %1"_s.arg(mePath()) : reason);
    }
    watchFiles();
    if (!merged.isEmpty())
        NotificationCenter::defaultCenter().post(kDatabaseChangedExternallyNotification, this,
                                                 {{kInsertedRecordsKey, QStringList()}, {kUpdatedRecordsKey, merged}, {kDeletedRecordsKey, QStringList()}});
    if (!ok && error)
        *error = firstError;
    return ok;
}
