/*
 * Checks names and identifiers as text before they are joined to a folder. identifierPath() tests
 * the identifier's form and then passes the whole file name through childPath(), so both checks
 * apply. Refusals come back as nothing or false, without a reason.
 */
#include "foundation/io/PathSafety.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace PathSafety {

namespace {
    const QString clientPrefix = u"com.razavozizir.Juvo.client-"_s;

    bool isHexDigit(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
} // namespace

bool isUniqueIdentifierForm(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The 36 characters are 32 digits and hyphens at these four places.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

bool isPrefixedClientIdentifierForm(QStringView text)
{
    // The prefix must match in case, though the digits after it may be in either.
    return text.startsWith(clientPrefix) && isUniqueIdentifierForm(text.mid(clientPrefix.size()));
}

bool isStoredIdentifier(QStringView text)
{
    return isUniqueIdentifierForm(text) || isPrefixedClientIdentifierForm(text);
}

bool isBareFileName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

std::optional<QString> childPath(const QString &folder, const QString &name)
{
    if (!isBareFileName(name))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

std::optional<QString> identifierPath(const QString &folder, const QString &identifier, const QString &extension)
{
    if (!isStoredIdentifier(identifier))
        return std::nullopt;
    // The extension is joined before the check, so one containing a slash is refused as well.
    return childPath(folder, extension.isEmpty() ? identifier : identifier + u'.' + extension);
}

bool isInside(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString target = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    // The added slash keeps "/data/ab" from passing as inside "/data/a"; the folder itself does
    // not count as inside.
    return target.startsWith(base + u'/');
}

QString privateTemporaryFolder()
{
    // QTemporaryDir makes its folder with mode 0700.
    static QTemporaryDir folder(QDir::tempPath() + u"/juvo-XXXXXX"_s);
    return folder.path();
}

} // namespace PathSafety
