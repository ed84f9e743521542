/*
 * Keeps one entry of a file cabinet in step with the disk and converts it to and from two stored
 * forms, a dictionary and a keyed archive. Entries made from a dictionary also go into a
 * class-wide table of weak pointers, so that they can be found by identifier. Folder contents are
 * read one level at a time: asking a non-leaf entry for its children lists the folder, reuses the
 * entries that have not changed and marks reused folders stale, so that their own level is read
 * again on the next request. Children are owned by their parent through shared pointers and point
 * back with a plain pointer, which the parent's destructor clears. Icons come from the installed
 * picture hooks and may be empty.
 */
#include "model/projects/AssociatedFile.h"

#include "foundation/interface/PictureHooks.h"
#include "foundation/objects/ChangeNotifications.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/Logging.h"
#include "model/store/StoredForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTextStream>

using namespace Qt::StringLiterals;

// Must stay above g_associatedFileRegistered: objects at namespace scope in one source file are
// initialised from top to bottom, and that registration reads this name.
const QString AssociatedFile::ArchiveClassName = u"AssociatedFile"_s;

namespace {
// These texts are the keys of both the stored dictionary and the keyed archive, so changing one
// makes the values saved under it unreadable.
const QString PathKey = u"path"_s;
const QString NameOfJobEventKey = u"nameOfJobEvent"_s;
const QString FileIdentifierKey = u"uniqueIdentifier"_s;
const QString ActionKey = u"action"_s;
const QString FileNameKey = u"fileName"_s;
const QString ImageKey = u"image"_s;
const QString SymbolicLinkKey = u"symbolicLink"_s;
const QString ModificationDateKey = u"modificationDate"_s;
// This key and the next one serve change notifications. Neither is in StoredKeys, because children
// and the derived flag are not saved.
const QString ChildrenKey = u"children"_s;
const QString CanAssociateJobEventKey = u"canAssociateJobEvent"_s;

// Every stored key with the kind of its value.
const StoredForm::KeyKind StoredKeys[] = {
    {PathKey, StoredForm::Kind::String},         {NameOfJobEventKey, StoredForm::Kind::String}, {FileIdentifierKey, StoredForm::Kind::String},
    {ActionKey, StoredForm::Kind::Number},       {FileNameKey, StoredForm::Kind::String},       {ImageKey, StoredForm::Kind::Data},
    {SymbolicLinkKey, StoredForm::Kind::String}, {ModificationDateKey, StoredForm::Kind::Date},
};

// Hidden entries count here, so a folder holding just dot files has contents, although
// updateDirectories makes no children for them. Qt lists symbolic links with a missing target only
// when System is set.
constexpr QDir::Filters ListedEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// The modification date of the file, following a link; none when it cannot be read.
QDateTime listedModificationDate(const QFileInfo &info)
{
    return info.exists() ? info.lastModified() : QDateTime();
}

// The first entry answers it: a large folder is not listed whole.
bool hasContents(const QString &path)
{
    // For a plain file or a missing path the iterator finds nothing, so the answer is false and
    // such an entry counts as a leaf.
    return !path.isEmpty() && QDirIterator(path, ListedEntries).hasNext();
}

// The leaf test for an entry the folder listing found: only a folder without extension
// is opened.
bool isListedLeaf(const AssociatedFile &file, const QFileInfo &listed)
{
    // The tests run from cheap to costly. A folder "Plans.bundle" is a leaf by its suffix alone,
    // while "Plans" has to be opened and is a leaf only when it is empty.
    return !listed.isDir() || !listed.suffix().isEmpty() || !hasContents(file.path());
}

using Table = QHash<QString, std::weak_ptr<AssociatedFile>>;

// Built on first use, so it is ready even for a call made while other source files are still
// initialising their globals.
Table &tableByIdentifier()
{
    static Table table;
    return table;
}

// Finds an entry and tidies up on the way: when the weak pointer has expired, its key is dropped,
// which is why the table is taken by non-const reference. Null means either unknown or gone.
AssociatedFilePtr lookUp(Table &table, const QString &key)
{
    const auto it = table.constFind(key);
    if (it == table.cend())
        return {};
    // Locked before the test, so that the entry cannot go between the check and the return.
    AssociatedFilePtr file = it->lock();
    if (!file)
        table.remove(key);
    return file;
}

// The desktop entries that the freedesktop mimeapps.list files name as default for the
// type, in the order of precedence of those files.
QString defaultDesktopEntry(const QString &mimeType)
{
    QStringList files;
    // The order of this list is the order of precedence, since the first file with an answer ends
    // the search: configuration folders come before data folders, and in a data folder
    // mimeapps.list comes before defaults.list.
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files.append(dir + u"/mimeapps.list"_s);
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        files.append(dir + u"/applications/mimeapps.list"_s);
        files.append(dir + u"/applications/defaults.list"_s);
    }
    // The equals sign is part of the prefix so that "text/x-c" does not match a line for
    // "text/x-c++src".
    const QString prefix = mimeType + u'=';
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream stream(&file);
        bool inDefaults = false;
        QString line;
        while (stream.readLineInto(&line)) {
            line = line.trimmed();
            if (line.startsWith(u'[')) {
                // Other groups, such as added or removed associations, can hold lines for the same
                // type, so the flag is set anew at every group header.
                inDefaults = line == u"[Default Applications]"_s;
                continue;
            }
            if (!inDefaults || !line.startsWith(prefix))
                continue;
            // "text/plain=editor.desktop;viewer.desktop;" gives "editor.desktop". A line with
            // nothing after the equals sign gives no entries, and the search goes on.
            const QStringList entries = line.mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
            if (!entries.isEmpty())
                return entries.first().trimmed();
        }
    }
    return {};
}

// A file archived before anything read one would otherwise archive as nothing at all.
const bool g_associatedFileRegistered = (AssociatedFile::registerArchiveClass(), true);
} // namespace

// The placeholder path is ordinary text, not null, so the null checks on the path do not catch a
// new entry. The file name is empty but not null and is therefore stored, while the symbolic link
// starts null and is left out of the dictionary.
AssociatedFile::AssociatedFile()
    : m_path(QCoreApplication::translate("AssociatedFile", "No Path"))
    , m_nameOfJobEvent(u""_s)
    , m_uniqueIdentifier(zyrfGenerateUniqueId())
    , m_fileName(u""_s)
{
}

AssociatedFile::~AssociatedFile()
{
    for (const AssociatedFilePtr &child : std::as_const(m_children)) {
        // A child can outlive this entry through another shared pointer, and may by then have been
        // given to another parent, whose pointer must stay.
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
}

// The path has to be set before the modification date is refreshed, which reads it. The entry
// starts as a leaf even for a folder, so children() lists nothing until checkIsLeaf or setLeaf has
// changed that.
AssociatedFilePtr AssociatedFile::initWithFilePath(const QString &path)
{
    auto file = std::make_shared<AssociatedFile>();
    file->m_path = path;
    file->m_fileName = QFileInfo(path).fileName();
    file->refreshModificationDate();
    file->m_image = PictureHooks::current().fileTypeIcon(path, AssociatedFile::IconSize);
    return file;
}

AssociatedFilePtr AssociatedFile::loadWithDictionary(const QVariantMap &dictionary)
{
    auto file = std::make_shared<AssociatedFile>();
    file->m_keptValues = StoredForm::unknownValues(dictionary, StoredKeys);
    // Path, preset name and identifier are required; an entry lacking them keeps the
    // values of a new entry.
    if (dictionary.contains(PathKey))
        file->setPath(dictionary.value(PathKey).toString());
    if (dictionary.contains(NameOfJobEventKey))
        file->setNameOfJobEvent(dictionary.value(NameOfJobEventKey).toString());
    if (dictionary.contains(FileIdentifierKey))
        file->setUniqueIdentifier(dictionary.value(FileIdentifierKey).toString());
    // A missing action reads as 0, which is CreateJobEventAndStartTimer, the same as in a new
    // entry.
    file->setAction(dictionary.value(ActionKey).toUInt());
    // A missing file name becomes a null string, which dictionary() leaves out again, so loading
    // and saving does not add the key.
    file->setFileName(dictionary.value(FileNameKey).toString());
    if (dictionary.contains(ImageKey))
        file->setImage(dictionary.value(ImageKey).toByteArray());
    file->setSymbolicLink(dictionary.value(SymbolicLinkKey).toString());
    file->setModificationDate(dictionary.value(ModificationDateKey).toDateTime());
    // Has to follow the identifier, which is the table's key. If two dictionaries carry one
    // identifier, the entry loaded last is the one found.
    addAssociatedFile(file);
    return file;
}

QVariantMap AssociatedFile::dictionary() const
{
    // The action is widened to 64 bits so that OpenFileOnly is stored as 4294967295 and not as a
    // negative number.
    QVariantMap values{
        {PathKey, m_path},
        {NameOfJobEventKey, m_nameOfJobEvent},
        {FileIdentifierKey, m_uniqueIdentifier},
        {ActionKey, qint64(m_action)},
    };
    // Null and empty differ here: a null name is left out, an empty one is written.
    if (!m_fileName.isNull())
        values.insert(FileNameKey, m_fileName);
    if (!m_image.isEmpty())
        values.insert(ImageKey, m_image);
    if (!m_symbolicLink.isNull())
        values.insert(SymbolicLinkKey, m_symbolicLink);
    if (m_modificationDate.isValid())
        values.insert(ModificationDateKey, m_modificationDate);
    values.insert(m_keptValues);
    return values;
}

// To be asked before loadWithDictionary, which converts values without checking them; a text that
// is no number would load as action 0.
QString AssociatedFile::storedFormError(const QVariantMap &dictionary)
{
    return StoredForm::typeError(dictionary, StoredKeys);
}

// Kept values, children and the expanded state are not archived, so a copy made through an archive
// starts without them.
void AssociatedFile::encodeWithCoder(KeyedArchiver &coder) const
{
    if (!m_image.isEmpty())
        coder.encodeData(m_image, ImageKey);
    coder.encodeString(m_path, PathKey);
    coder.encodeString(m_fileName, FileNameKey);
    coder.encodeInt(m_action, ActionKey);
    coder.encodeString(m_nameOfJobEvent, NameOfJobEventKey);
    coder.encodeString(m_uniqueIdentifier, FileIdentifierKey);
    coder.encodeString(m_symbolicLink, SymbolicLinkKey);
    coder.encodeDate(m_modificationDate, ModificationDateKey);
}

// Path, preset name and identifier keep the constructor's values when the archive lacks them.
// Unlike loadWithDictionary, this does not enter the entry in the table; a caller who wants it
// found by identifier has to add it.
bool AssociatedFile::initWithCoder(KeyedUnarchiver &coder)
{
    m_image = coder.decodeData(ImageKey);
    if (coder.containsValueForKey(PathKey))
        m_path = coder.decodeString(PathKey);
    m_fileName = coder.decodeString(FileNameKey);
    // The cast turns both 4294967295 and -1 into OpenFileOnly.
    m_action = uint(coder.decodeInt(ActionKey));
    if (coder.containsValueForKey(NameOfJobEventKey))
        m_nameOfJobEvent = coder.decodeString(NameOfJobEventKey);
    if (coder.containsValueForKey(FileIdentifierKey))
        m_uniqueIdentifier = coder.decodeString(FileIdentifierKey);
    m_symbolicLink = coder.decodeString(SymbolicLinkKey);
    m_modificationDate = coder.decodeDate(ModificationDateKey);
    // The fields have been assigned by now, so after a false result the entry is not as it was
    // before.
    return !coder.hasError();
}

void AssociatedFile::registerArchiveClass()
{
    if (!Archivable::isRegistered(ArchiveClassName))
        Archivable::registerClass<AssociatedFile>(ArchiveClassName);
}

AssociatedFilePtr AssociatedFile::associatedFileForId(const QString &identifier)
{
    if (identifier.isNull()) {
        qCWarning(lcModel) << "can't get associated file with nil id";
        return {};
    }
    return lookUp(tableByIdentifier(), identifier);
}

// The key is the identifier at the time of the call. setUniqueIdentifier does not move the entry,
// so a change of identifier needs a removal before and an addition after.
void AssociatedFile::addAssociatedFile(const AssociatedFilePtr &file)
{
    if (file && !file->m_uniqueIdentifier.isNull())
        tableByIdentifier().insert(file->m_uniqueIdentifier, file);
}

void AssociatedFile::removeAssociatedFile(const AssociatedFilePtr &file)
{
    if (file && !file->m_uniqueIdentifier.isNull())
        tableByIdentifier().remove(file->m_uniqueIdentifier);
}

// A non-leaf folder that turns out empty is read again on each call. The result refers to the
// member list itself, so a later read or insertion changes what the caller holds.
const QList<AssociatedFilePtr> &AssociatedFile::children()
{
    if (!m_leaf && (m_stale || m_children.isEmpty()))
        updateDirectories();
    return m_children;
}

// The entries must not be null. Observers get one notification for the whole list, in contrast to
// insertObjectInChildren, which announces a single child with its position.
void AssociatedFile::setChildren(const QList<AssociatedFilePtr> &children)
{
    m_children = children;
    for (const AssociatedFilePtr &child : std::as_const(m_children))
        child->m_parent = this;
    notifyKeyedPropertyValueChanged(this, ChildrenKey);
}

void AssociatedFile::insertObjectInChildren(const AssociatedFilePtr &child, qsizetype index)
{
    if (!child)
        return;
    // In a list of three, index -1 becomes 0 and index 9 becomes 3. Observers are told the
    // corrected index.
    index = qBound(qsizetype(0), index, m_children.size());
    child->m_parent = this;
    m_children.insert(index, child);
    notifyKeyedRelationshipValueAdded(this, ChildrenKey, QVariant::fromValue(child), quint32(index));
}

void AssociatedFile::updateToLocalDirectories()
{
    updateDirectories();
}

// Rebuilds the child list in the order of the directory iterator, which is not sorted. An entry
// with an extension returns at once and keeps what it has, since packages show as one file.
void AssociatedFile::updateDirectories()
{
    if (!pathExtension().isEmpty())
        return;
    refreshModificationDate();
    m_stale = false;
    // The old children stay alive until the new ones have taken over their settings.
    QHash<QString, AssociatedFilePtr> previous;
    previous.reserve(m_children.size());
    for (const AssociatedFilePtr &child : std::as_const(m_children))
        previous.insert(child->m_path, child);
    // Observers first hear that the list is empty, then of each child as it is appended.
    setChildren({});
    const QDir folder(m_path);
    // One status read per entry: what the listing found gives the date and the kind.
    QDirIterator listing(m_path, ListedEntries);
    while (listing.hasNext()) {
        listing.next();
        const QFileInfo listed = listing.fileInfo();
        const QString name = listed.fileName();
        if (name.startsWith(u'.'))
            continue;
        // Built from this entry's own path, so an unchanged entry gets the same text as at the
        // last read and is found in the table of previous children.
        const QString path = folder.filePath(name);
        const AssociatedFilePtr known = previous.value(path);
        const bool isFolder = listed.isDir();
        // A link without a target gets an invalid date at every read. Invalid dates compare equal,
        // so such an entry can still count as unchanged.
        const QDateTime date = listedModificationDate(listed);
        // An unchanged entry stays the same, with its icon, settings and contents; one
        // replaced by another kind under the same date is not unchanged.
        if (known && known->m_listedAsFolder == isFolder && known->m_modificationDate == date) {
            const bool leaf = isListedLeaf(*known, listed);
            // If the leaf state differs, control falls through and a new entry replaces the known
            // one.
            if (leaf == known->m_leaf) {
                // Its contents are read again when next asked for, reusing the entries.
                known->m_stale = !leaf;
                insertObjectInChildren(known, m_children.size());
                continue;
            }
        }
        // A changed entry becomes a new object with a new identifier; the expanded state, action
        // and preset name are what it takes over from the old one.
        auto child = std::make_shared<AssociatedFile>();
        child->m_path = path;
        child->m_fileName = name;
        child->m_modificationDate = date;
        // Remembered for the next read, which compares it to notice a file that became a folder,
        // or the reverse.
        child->m_listedAsFolder = isFolder;
        child->m_image = PictureHooks::current().fileTypeIcon(path, IconSize);
        insertObjectInChildren(child, m_children.size());
        if (known) {
            child->setExpanded(known->expanded());
            child->setAction(known->action());
            child->setNameOfJobEvent(known->nameOfJobEvent());
        }
        // Needs the child's path, which is set above. The folder is opened just far enough to see
        // whether it has contents; its own children wait until they are asked for.
        child->m_leaf = isListedLeaf(*child, listed);
    }
}

void AssociatedFile::checkIsMissingOnDisk()
{
    // The check follows links, so a link whose target is gone counts as missing. An entry loaded
    // without an icon gets one here.
    m_isMissingOnDisk = m_path.isEmpty() || !QFileInfo::exists(m_path);
    if (m_image.isEmpty())
        m_image = PictureHooks::current().fileTypeIcon(m_path, IconSize);
}

// Needed for entries not made by a folder listing, which start as leaves. A plain file, a missing
// path and an empty folder are leaves too.
void AssociatedFile::checkIsLeaf()
{
    // A package (a folder with an extension) shows as one file.
    m_leaf = !hasContents(m_path) || !pathExtension().isEmpty();
}

void AssociatedFile::refreshModificationDate()
{
    // Without a path the old date stays. With a path to nothing, the date is cleared.
    if (m_path.isNull())
        return;
    m_modificationDate = listedModificationDate(QFileInfo(m_path));
}

QUrl AssociatedFile::fileURL() const
{
    if (m_path.isNull())
        return {};
    return QUrl::fromLocalFile(m_path);
}

QString AssociatedFile::applicationNameForFile() const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(m_path);
    QStringList types{type.name()};
    // The type itself comes first, then its ancestors, so a C source file without an application
    // of its own can fall back to the one set for plain text.
    types.append(type.allAncestors());
    for (const QString &name : std::as_const(types)) {
        QString entry = defaultDesktopEntry(name);
        if (entry.isEmpty())
            continue;
        if (entry.endsWith(u".desktop"_s))
            entry.chop(8);
        // Removing the eight characters of ".desktop" and decoding turns "my%20editor.desktop"
        // into "my editor".
        return QUrl::fromPercentEncoding(entry.toUtf8());
    }
    return {};
}

QString AssociatedFile::actionInfo() const
{
    switch (m_action) {
    case CreateJobEventAndStartTimer:
        return QCoreApplication::translate("AssociatedFile", "Create %1 and start timer").arg(m_nameOfJobEvent.isNull() ? u""_s : m_nameOfJobEvent);
    case StartTimerOnSelectedJobEvent:
        return QCoreApplication::translate("AssociatedFile", "Open file and start timer on selected event");
    case OpenFileOnly:
        return QCoreApplication::translate("AssociatedFile", "Open file");
    // The action is a plain number that may come from storage, so values outside the enumeration
    // can get here and give an empty text.
    default:
        return u""_s;
    }
}

void AssociatedFile::setAction(uint action)
{
    m_action = action;
    notifyKeyedPropertyValueChanged(this, ActionKey);
    // This flag is computed from the action and has no setter of its own to announce it.
    notifyKeyedPropertyValueChanged(this, CanAssociateJobEventKey);
}

QString AssociatedFile::pathExtension() const
{
    const QString name = QFileInfo(m_path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // "notes.txt" has its dot at 5 and gives "txt"; ".profile" has it at 0 and gives none.
    return dot > 0 ? name.mid(dot + 1) : QString();
}
