#pragma once

#include <QString>
#include <QStringList>

// How the application monitor names a window's document from its title.
namespace AppMonitorTitles {

// Symbols trimmed from both ends, only the part before the first " @" kept, the
// " - Name", " — Name" or " – Name" naming one of `applicationNames` and a leading "*"
// edit mark cut, then the last extension removed as from a file name: "*Report.odt -
// Writer" gives "Report". Empty when nothing is left; at most the stored bound long.
QString cleanedTitle(const QString &title, const QStringList &applicationNames);

// Menus take "&" as their mnemonic mark.
QString menuText(const QString &text);

} // namespace AppMonitorTitles
