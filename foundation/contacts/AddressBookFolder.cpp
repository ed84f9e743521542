#include "foundation/contacts/AddressBookFolder.h"

#include "foundation/Logging.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/UniqueIdentifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

const QString kCardExtension = u".vcf"_s;
const QString kCardPattern = u"*.vcf"_s;
const QString kMeFileName = u".me"_s;
constexpr qsizetype kMaxIdentifierLength = 1024;
constexpr int kSettleMilliseconds = 150;
// Names the files of records whose UID is not a plain UUID.
const QUuid kFileNameNamespace = QUuid(u"5f1c7a4e-2f1b-4c55-9a57-3c9e1f0b6d21"_s);

QString fileNameFor(const QString &uid)
{
    if (PathSafety::isUniqueIdentifierForm(uid))
        return uid;
    return QUuid::createUuidV5(kFileNameNamespace, uid).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

AddressBookFolder::AddressBookFolder(const QString &directory)
    : m_directory(QDir::cleanPath(directory))
{
    if (!QDir().mkpath(m_directory))
        qCWarning(lcFoundation, "could not make the address book folder %s", qUtf8Printable(m_directory));
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMilliseconds);
    QObject::connect(&m_settle, &QTimer::timeout, [this] { checkForExternalChanges(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));
}

QString AddressBookFolder::directory() const
{
    return m_directory;
}

void AddressBookFolder::setCustomProperties(const QStringList &names)
{
    m_customProperties = names;
}

void AddressBookFolder::setChangeHandler(ChangeHandler handler)
{
    m_changeHandler = std::move(handler);
}

// Reading the folder

std::optional<AddressBookStore::Record> AddressBookFolder::readFile(const QString &path) const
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
    // As much as the file holds: a buffer of the largest size for every card made loading a
    // folder of thousands take seconds. One more byte shows a file that grew past the limit.
    const qint64 expected = std::min<qint64>(file.size(), VCard::kMaxInputBytes) + 1;
    QByteArray data = file.read(expected);
    if (data.size() == expected)
        data += file.read(VCard::kMaxInputBytes + 1 - data.size());
    QString error;
    const std::optional<QList<VCard>> cards = VCard::parse(data, &error);
    if (!cards) {
        qCWarning(lcFoundation, "skipping the malformed vCard file %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return std::nullopt;
    }
    if (cards->size() > 1)
        qCWarning(lcFoundation, "the vCard file %s holds %lld cards; reading the first", qUtf8Printable(path), static_cast<long long>(cards->size()));
    const VCard &card = cards->first();
    // A card without UID gets one that stays the same as long as its file name does.
    const QString fallbackUid = QUuid::createUuidV5(kFileNameNamespace, QFileInfo(path).fileName()).toString(QUuid::WithoutBraces).toUpper();
    Record record;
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

QList<AddressBookStore::Record> AddressBookFolder::load()
{
    QList<Record> records;
    const QDir folder(m_directory);
    for (const QString &name : folder.entryList({kCardPattern}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const std::optional<FileStamp> state = fileStamp(path);
        if (!state)
            continue;
        m_fileStates.insert(path, *state);
        std::optional<Record> record = readFile(path);
        if (!record)
            continue;
        const QString identifier = record->identifier();
        if (m_pathOfRecord.contains(identifier)) {
            qCWarning(lcFoundation, "skipping the vCard file %s: its UID is that of %s", qUtf8Printable(path),
                      qUtf8Printable(m_pathOfRecord.value(identifier)));
            continue;
        }
        records.append(*record);
        m_pathOfRecord.insert(identifier, path);
        m_recordOfPath.insert(path, identifier);
    }
    watchFiles();
    return records;
}

std::optional<AddressBookStore::Record> AddressBookFolder::read(const QString &identifier) const
{
    const QString path = m_pathOfRecord.value(identifier);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    std::optional<Record> record = readFile(path);
    if (!record || record->identifier() != identifier)
        return std::nullopt;
    return record;
}

void AddressBookFolder::watchFiles()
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

QString AddressBookFolder::mePath() const
{
    return QDir(m_directory).filePath(kMeFileName);
}

QString AddressBookFolder::readMe() const
{
    QFile file(mePath());
    if (!file.open(QIODevice::ReadOnly)) {
        // A file this process cannot open, out of descriptors, still names the card: it is
        // gone only once the file is.
        if (!QFileInfo::exists(mePath()))
            m_me.clear();
        return m_me;
    }
    const QString identifier = QString::fromUtf8(file.read(kMaxIdentifierLength + 1)).trimmed();
    m_me = identifier.size() > kMaxIdentifierLength || identifier.contains(u'\n') ? QString() : identifier;
    return m_me;
}

void AddressBookFolder::checkForExternalChanges()
{
    Changes changes;
    const QDir folder(m_directory);
    QSet<QString> present;
    for (const QString &name : folder.entryList({kCardPattern}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        const std::optional<FileStamp> state = fileStamp(path);
        if (!state)
            continue;
        present.insert(path);
        if (m_fileStates.value(path) == *state && m_fileStates.contains(path))
            continue;
        m_fileStates.insert(path, *state);
        // A file being written by someone else may not parse yet; its next change is read.
        std::optional<Record> record = readFile(path);
        if (!record)
            continue;
        const QString identifier = record->identifier();
        const QString formerIdentifier = m_recordOfPath.value(path);
        if (!formerIdentifier.isEmpty() && formerIdentifier != identifier) {
            // A record the book keeps anyway is written to a file of its own.
            m_pathOfRecord.remove(formerIdentifier);
            changes.removed.append(formerIdentifier);
        }
        const QString ownPath = m_pathOfRecord.value(identifier);
        if (!ownPath.isEmpty() && ownPath != path) {
            qCWarning(lcFoundation, "skipping the vCard file %s: its UID is that of %s", qUtf8Printable(path), qUtf8Printable(ownPath));
            continue;
        }
        m_pathOfRecord.insert(identifier, path);
        m_recordOfPath.insert(path, identifier);
        changes.changed.append(*record);
    }
    for (const QString &path : m_fileStates.keys()) {
        // A folder that cannot be listed, its process out of descriptors, lists nothing: a
        // card is gone only once its file is.
        if (present.contains(path) || QFileInfo::exists(path))
            continue;
        m_fileStates.remove(path);
        const QString identifier = m_recordOfPath.take(path);
        if (identifier.isEmpty())
            continue;
        m_pathOfRecord.remove(identifier);
        changes.removed.append(identifier);
    }
    changes.me = readMe();
    watchFiles();
    if (m_changeHandler)
        m_changeHandler(changes);
}

// Writing

QString AddressBookFolder::newGroupIdentifier(const QString &name) const
{
    Q_UNUSED(name);
    return generateUniqueId() + ContactVCard::kGroupSuffix;
}

QString AddressBookFolder::newFilePath(const QString &identifier) const
{
    const QDir folder(m_directory);
    QString path = folder.filePath(fileNameFor(ContactVCard::uid(identifier)) + kCardExtension);
    // A person and a group may share a UID, and another program may have just made the file.
    if (m_recordOfPath.contains(path) || QFile::exists(path))
        path = folder.filePath(generateUniqueId() + kCardExtension);
    return path;
}

std::optional<AddressBookStore::Record> AddressBookFolder::write(const Record &record, QString *error)
{
    Record toWrite = record;
    if (toWrite.person) {
        // A UID is read back without blanks: one that would read back empty or as another
        // card's is replaced, and the book moves the person to the new identifier.
        const QString uid = ContactVCard::uid(toWrite.person->uniqueId);
        const QString trimmed = uid.trimmed();
        if (trimmed != uid)
            toWrite.person->uniqueId = (trimmed.isEmpty() || m_pathOfRecord.contains(trimmed + ContactVCard::kPersonSuffix) ? generateUniqueId() : trimmed)
                + ContactVCard::kPersonSuffix;
    }
    const QByteArray data = toWrite.person ? ContactVCard::vCard(*toWrite.person).toByteArray() : ContactVCard::vCard(*toWrite.group).toByteArray();
    const QString identifier = toWrite.identifier();
    // The reader skips a larger file: written, the record would be gone after a restart.
    if (data.size() > VCard::kMaxInputBytes) {
        if (error)
            *error = u"the card of %1 is larger than %2 bytes"_s.arg(identifier).arg(VCard::kMaxInputBytes);
        return std::nullopt;
    }
    QString path = m_pathOfRecord.value(identifier);
    if (path.isEmpty())
        path = newFilePath(identifier);
    if (!saveFileAtomically(path, data, error)) {
        // The rename may have happened before the folder sync failed: the file is the
        // record's now, or the next save would write a second card with its UID.
        if (QFileInfo::exists(path)) {
            m_pathOfRecord.insert(identifier, path);
            m_recordOfPath.insert(path, identifier);
        }
        return std::nullopt;
    }
    m_pathOfRecord.insert(identifier, path);
    m_recordOfPath.insert(path, identifier);
    if (const std::optional<FileStamp> state = fileStamp(path))
        m_fileStates.insert(path, *state);
    // As read back, so that the next save compares like with like.
    std::optional<Record> written = readFile(path);
    return written ? written : toWrite;
}

bool AddressBookFolder::remove(const QString &identifier, QString *error)
{
    const QString path = m_pathOfRecord.value(identifier);
    if (path.isEmpty())
        return true;
    if (QFile::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = u"could not remove %1"_s.arg(path);
        return false;
    }
    m_pathOfRecord.remove(identifier);
    m_recordOfPath.remove(path);
    m_fileStates.remove(path);
    return true;
}

bool AddressBookFolder::writeMe(const QString &identifier, QString *error)
{
    if (!identifier.isEmpty()) {
        if (!saveFileAtomically(mePath(), identifier.toUtf8() + '\n', error))
            return false;
        m_me = identifier;
        return true;
    }
    if (!QFile::exists(mePath()) || QFile::remove(mePath())) {
        m_me.clear();
        return true;
    }
    if (error)
        *error = u"could not remove %1"_s.arg(mePath());
    return false;
}

void AddressBookFolder::didSave()
{
    watchFiles();
}
