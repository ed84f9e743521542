/*
 * Keeps a property list that maps each user's name to the hash of the password. Setting a password
 * reads the whole map, changes one entry and replaces the file; a check reads the file again, so
 * nothing is cached and a change counts from the next check.
 */
#include "network/rules/UserPasswords.h"

#include "foundation/plist/PropertyList.h"
#include "foundation/settings/DataFolder.h"
#include "network/rules/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

const QString UserPasswords::FileName = u"Connected Users Passwords"_s;

namespace {

// A file that yields no dictionary counts as one without passwords, so passwordMatches() then
// refuses everyone.
QVariantMap storedPasswords()
{
    const std::optional<QVariant> stored = PropertyList::readFile(UserPasswords::filePath());
    return stored && stored->typeId() == QMetaType::QVariantMap ? stored->toMap() : QVariantMap();
}

} // namespace

QString UserPasswords::filePath()
{
    return QDir(DataFolder::savePath()).filePath(FileName);
}

bool UserPasswords::setPassword(const QString &name, const QString &password, QString *error)
{
    QVariantMap passwords = storedPasswords();
    if (password.isEmpty()) {
        passwords.remove(name);
    } else {
        const QByteArray hash = PasswordHash::make(password);
        if (hash.isEmpty()) {
            if (error)
                *error = u"No random bytes for the password's salt."_s;
            return false;
        }
        passwords.insert(name, QString::fromLatin1(hash));
    }
    const QByteArray data = PropertyList::toXml(passwords);
    QDir().mkpath(DataFolder::savePath());
    QSaveFile file(filePath());
    // Permissions are narrowed before the hashes are written, so they do not pass through a file
    // open to others. The old file stays in place until commit() replaces it.
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data) != data.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = u"The users' passwords cannot be written to %1."_s.arg(filePath());
        return false;
    }
    return true;
}

QByteArray UserPasswords::storedPassword(const QString &name)
{
    return storedPasswords().value(name).toString().toLatin1();
}

bool UserPasswords::passwordMatches(const QString &name, const QString &password)
{
    const QByteArray stored = storedPassword(name);
    // A user without an entry is refused before any hash is compared.
    return !stored.isEmpty() && PasswordHash::matches(stored, password);
}
