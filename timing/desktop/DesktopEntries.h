#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

// The desktop entries of the applications installed for the user and the system, read
// once from the XDG data folders ($XDG_DATA_HOME first, so the user's own entries win).
class DesktopEntries
{
public:
    struct Entry
    {
        QString id; // the file name without ".desktop", as file associations name it
        QString path;
        QString name; // localized
        QString icon;
        QString startupWMClass;
        QString program; // the absolute path of the Exec line's program, when found
    };

    DesktopEntries();

    // The entry whose id or StartupWMClass matches either part of WM_CLASS (ignoring
    // case), else the one whose program is the executable; null when none does.
    const Entry *match(const QString &instance, const QString &windowClass, const QString &executable) const;
    const Entry *entryForId(const QString &id) const;
    qsizetype count() const { return m_entries.size(); }

    // The theme's icon of the entry; null when the theme has none.
    static QIcon iconOf(const Entry &entry);
    // One entry file; nothing when it is not an application's visible entry.
    static std::optional<Entry> read(const QString &path, const QString &id);

private:
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_byKey; // id and StartupWMClass, lower case
    QHash<QString, qsizetype> m_byProgram;
};
