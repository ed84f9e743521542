/*
 * Carries a user's data over from the former product once: preferences, the data folder, the
 * address book group and the templates folder. A run check returns at once when the completed flag
 * is set in the defaults; otherwise it performs its steps in turn and sets the flag at the end.
 * Folders move only to places where nothing exists yet, by renaming or, failing that, by copying.
 * Problems in the folder and address book steps are logged, and the run goes on to the next step.
 */
#include "model/former/ClientListUpdating.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "foundation/settings/PreferenceImport.h"
#include "model/Logging.h"
#include "model/clients/ClientList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QString ClientListUpdating::UpdateCompletedKey = u"TovakToJuvoUpdateCompleted"_s;
const QString ClientListUpdating::OldGroupName = u"Tovak Clients"_s;
const QString ClientListUpdating::SingleUserBundleIdentifier = u"com.razavozizir.Juvo"_s;
const QString ClientListUpdating::ClientBundleIdentifier = u"com.razavozizir.JuvoClient"_s;
const QString ClientListUpdating::ServerBundleIdentifier = u"com.razavozizir.JuvoServer"_s;

namespace {

const QString OldFolderName = u"Tovak"_s;
const QString OldTemplatesFolderName = u"Tovak Templates"_s;
const QString TemplatesFolderName = u"Juvo Templates"_s;

// Whether anything, even a dangling link, is at the path.
bool occupied(const QString &path)
{
    // exists() follows a link and is false when its target is gone, so the link itself is tested
    // too.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The error handler of folder moves: every error is logged and the move goes on.
void proceedAfterError(const QString &description)
{
    qCWarning(lcModel).noquote() << description;
}

// Renames the folder; across file systems, copies what it can and removes what was copied.
bool moveFolder(const QString &from, const QString &to)
{
    // Without a former folder there is nothing to move; the callers log this like a failed move.
    if (!QFileInfo(from).isDir())
        return false;
    if (QDir().rename(from, to))
        return true;
    if (!QDir().mkpath(to)) {
        proceedAfterError(u"cannot make %1"_s.arg(to));
        return false;
    }
    bool complete = true;
    // Hidden and system entries are listed too, since an entry missed here would not be copied yet
    // would be deleted with the source folder.
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(source.relativeFilePath(path));
        const QFileInfo info = it.fileInfo();
        // A link to a folder is not recreated as a folder; it goes to the file copy below, and a
        // failed copy keeps the source in place.
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target)) {
                proceedAfterError(u"cannot make %1"_s.arg(target));
                complete = false;
            }
        } else if (!QFile::copy(path, target)) {
            proceedAfterError(u"cannot copy %1 to %2"_s.arg(path, target));
            complete = false;
        }
    }
    // One failed entry is enough to keep the whole source, including the entries that were copied.
    if (complete)
        QDir(from).removeRecursively();
    return complete;
}

} // namespace

ClientListUpdating::ClientListUpdating(Defaults &defaults, AddressBook &addressBook, const QString &bundleIdentifier)
    : m_defaults(defaults)
    , m_addressBook(addressBook)
    , m_bundleIdentifier(bundleIdentifier)
{
}

// Maps each of the three applications to its counterpart's preferences file; any other identifier
// comes back unchanged, without a .plist ending.
QString ClientListUpdating::formerPreferencesFileName(const QString &bundleIdentifier)
{
    if (bundleIdentifier == SingleUserBundleIdentifier)
        return u"com.razavozizir.Tovak.plist"_s;
    if (bundleIdentifier == ClientBundleIdentifier)
        return u"com.razavozizir.TovakClient.plist"_s;
    if (bundleIdentifier == ServerBundleIdentifier)
        return u"com.razavozizir.TovakServer.plist"_s;
    return bundleIdentifier;
}

bool ClientListUpdating::updateComplete() const
{
    return m_defaults.boolForKey(UpdateCompletedKey);
}

void ClientListUpdating::updatePreferences()
{
    updateStandardDefaultsWithBundleIdentifier(m_defaults, formerPreferencesFileName(m_bundleIdentifier));
}

// Both run checks test this flag, so after either one has finished, the other does nothing with
// the same defaults.
void ClientListUpdating::finish()
{
    m_defaults.setValue(UpdateCompletedKey, true);
    m_defaults.synchronize();
}

// The flag is set last, so a run cut short before that starts again from the first step next time.
void ClientListUpdating::runUpdateCheck()
{
    if (updateComplete())
        return;
    updatePreferences();
    moveTovakFilesToJuvoDirectory();
    moveAddressBookGroup();
    moveTovakTemplatesToJuvoTemplates();
    finish();
}

// The same check without the data folder and the address book group, which stay untouched here.
void ClientListUpdating::runUpdateCheckForClientApp()
{
    if (updateComplete())
        return;
    updatePreferences();
    moveTovakTemplatesToJuvoTemplates();
    finish();
}

bool ClientListUpdating::moveTovakFilesToJuvoDirectory()
{
    if (occupied(JuvoDirectory())) {
        qCInfo(lcModel) << "Juvo directory already exist, not going to try and move contents from Tovak directory";
        return false;
    }
    if (!moveFolder(oldTovakDirectory(), JuvoDirectory())) {
        qCInfo(lcModel) << "Couldn't move old path to new Juvo path";
        return false;
    }
    return true;
}

bool ClientListUpdating::moveTovakTemplatesToJuvoTemplates()
{
    if (occupied(JuvoTemplatesDirectory())) {
        qCInfo(lcModel) << "Juvo Templates already exist, not going to try and move contents from Tovak Templates";
        return false;
    }
    if (!moveFolder(oldTovakTemplatesDirectory(), JuvoTemplatesDirectory())) {
        qCInfo(lcModel) << "Couldn't move old templates to new Juvo path";
        return false;
    }
    return true;
}

// Adds the members of the first group with the old name to the current group, which is reused when
// present and created otherwise. The old group is removed only after its members were added and a
// save was tried. When there is no old group, no new one is created either.
void ClientListUpdating::moveAddressBookGroup()
{
    const QList<ContactGroup> oldGroups = m_addressBook.groupsNamed(OldGroupName);
    if (oldGroups.isEmpty())
        return;
    std::optional<ContactGroup> found = JuvoGroupFromAddressBook();
    const ContactGroup group = found ? *found : createJuvoGroupInAddressBook();
    for (const QString &member : oldGroups.first().memberIds)
        m_addressBook.addMember(group.uniqueId, member);
    QString error;
    if (!m_addressBook.save(&error))
        qCWarning(lcModel) << "couldn't save the address book:" << error;
    deleteOldTovakGroupFromAddressBook();
}

// Takes the name from ClientList, so the update and the client list mean the same group; of
// several with that name, the first is used.
std::optional<ContactGroup> ClientListUpdating::JuvoGroupFromAddressBook() const
{
    const QList<ContactGroup> groups = m_addressBook.groupsNamed(ClientList::addressBookGroupName());
    if (groups.isEmpty())
        return std::nullopt;
    return groups.first();
}

// Saves at once, before any member is added. A failed save is only logged, and the group is
// returned all the same.
ContactGroup ClientListUpdating::createJuvoGroupInAddressBook()
{
    const ContactGroup group = m_addressBook.addGroup(ClientList::addressBookGroupName());
    QString error;
    if (!m_addressBook.save(&error))
        qCWarning(lcModel) << "couldn't save the address book:" << error;
    return group;
}

// Looks the group up again by name and removes the first match, the same choice
// moveAddressBookGroup makes when it reads the members.
void ClientListUpdating::deleteOldTovakGroupFromAddressBook()
{
    const QList<ContactGroup> groups = m_addressBook.groupsNamed(OldGroupName);
    if (groups.isEmpty())
        return;
    m_addressBook.removeRecord(groups.first().uniqueId);
    QString error;
    if (!m_addressBook.save(&error))
        qCWarning(lcModel) << "couldn't save the address book:" << error;
}

QString ClientListUpdating::oldTovakDirectory() const
{
    return QDir(DataFolder::rootDirectory()).filePath(OldFolderName);
}

QString ClientListUpdating::JuvoDirectory() const
{
    return DataFolder::savePath();
}

QString ClientListUpdating::oldTovakTemplatesDirectory() const
{
    return QDir(DataFolder::rootDirectory()).filePath(OldTemplatesFolderName);
}

// Shares its parent folder with the old templates folder, so that move is a change of name within
// one folder.
QString ClientListUpdating::JuvoTemplatesDirectory() const
{
    return QDir(DataFolder::rootDirectory()).filePath(TemplatesFolderName);
}

// A link to a folder counts as the folder; a plain file with that name does not.
bool ClientListUpdating::oldTovakDirectoryExists() const
{
    return QFileInfo(oldTovakDirectory()).isDir();
}

// Creates missing parent folders too and succeeds when the folder is already there. Called before
// moveTovakFilesToJuvoDirectory, it would make that method find the place occupied and move
// nothing.
bool ClientListUpdating::createJuvoDirectory() const
{
    return QDir().mkpath(JuvoDirectory());
}
