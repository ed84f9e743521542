#include "timing/desktop/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MaxEntryBytes = 256 * 1024;

// The localized keys in the order the desktop entry rules prefer them.
QStringList localeKeys(const QString &key)
{
    const QString name = QLocale().name(); // "de_CH"
    QStringList keys;
    keys << u"%1[%2]"_s.arg(key, name);
    if (const qsizetype underscore = name.indexOf(u'_'); underscore > 0)
        keys << u"%1[%2]"_s.arg(key, name.left(underscore));
    keys << key;
    return keys;
}

QString execProgram(const QString &exec)
{
    QStringList words = QProcess::splitCommand(exec);
    // "env VAR=x program" starts the program after the assignments.
    if (!words.isEmpty() && words.first() == u"env"_s) {
        words.removeFirst();
        while (!words.isEmpty() && words.first().contains(u'='))
            words.removeFirst();
    }
    if (words.isEmpty())
        return {};
    const QString program = words.first();
    const QString found = program.startsWith(u'/') ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

} // namespace

DesktopEntries::DesktopEntries()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QSet<QString> seen;
    for (const QString &folder : folders) {
        QDirIterator files(folder, {u"*.desktop"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Entries in sub-folders take the folder into their id: "kde4-app".
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(8);
            id.replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            std::optional<Entry> entry = read(path, id);
            if (!entry)
                continue;
            const qsizetype index = m_entries.size();
            m_byKey.insert(entry->id.toLower(), index);
            if (!entry->startupWMClass.isEmpty() && !m_byKey.contains(entry->startupWMClass.toLower()))
                m_byKey.insert(entry->startupWMClass.toLower(), index);
            if (!entry->program.isEmpty() && !m_byProgram.contains(entry->program))
                m_byProgram.insert(entry->program, index);
            m_entries.append(std::move(*entry));
        }
    }
}

std::optional<DesktopEntries::Entry> DesktopEntries::read(const QString &path, const QString &id)
{
    QFile file(path);
    if (file.size() > MaxEntryBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> values;
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMain || line.startsWith(u'#') || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    if (values.value(u"Type"_s) != u"Application"_s || values.value(u"Hidden"_s) == u"true"_s)
        return std::nullopt;
    Entry entry;
    entry.id = id;
    entry.path = path;
    for (const QString &key : localeKeys(u"Name"_s)) {
        if (values.contains(key)) {
            entry.name = values.value(key);
            break;
        }
    }
    if (entry.name.isEmpty())
        return std::nullopt;
    entry.icon = values.value(u"Icon"_s);
    entry.startupWMClass = values.value(u"StartupWMClass"_s);
    entry.program = execProgram(values.value(u"Exec"_s));
    return entry;
}

const DesktopEntries::Entry *DesktopEntries::match(const QString &instance, const QString &windowClass, const QString &executable) const
{
    for (const QString &key : {windowClass, instance}) {
        if (key.isEmpty())
            continue;
        if (const auto it = m_byKey.constFind(key.toLower()); it != m_byKey.cend())
            return &m_entries.at(*it);
    }
    if (!executable.isEmpty()) {
        if (const auto it = m_byProgram.constFind(executable); it != m_byProgram.cend())
            return &m_entries.at(*it);
    }
    return nullptr;
}

const DesktopEntries::Entry *DesktopEntries::entryForId(const QString &id) const
{
    const auto it = m_byKey.constFind(id.toLower());
    if (it == m_byKey.cend() || m_entries.at(*it).id.compare(id, Qt::CaseInsensitive) != 0)
        return nullptr;
    return &m_entries.at(*it);
}

QIcon DesktopEntries::iconOf(const Entry &entry)
{
    if (entry.icon.isEmpty())
        return {};
    if (QFileInfo(entry.icon).isAbsolute())
        return QIcon(entry.icon);
    return QIcon::fromTheme(entry.icon);
}
