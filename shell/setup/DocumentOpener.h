#pragma once

#include <QString>

#include <optional>

class QWidget;

// The documents the file manager, the command line or a drop hands the program: project
// files (".juvo"), project search items (".juvomditem") and template folders
// (".juvtemplate").
namespace DocumentOpener {

enum class Kind { ProjectFile, SearchItem, Template, Other };

Kind kindOf(const QString &path);

// The project file a search item names in the data folder's "Projects", wherever the item
// lies; nothing for an item that is unreadable or names no project by a stored identifier.
std::optional<QString> projectFileForSearchItem(const QString &itemPath);

// Whether the folder is a link or holds one anywhere inside it: a link could bring in any
// file of the user's.
bool holdsLink(const QString &folder);

// Opens the document as its kind asks: a project file or the project of a search item is
// selected in the client list; a template folder without links is added to the templates
// once the user agrees, since every connected user gets it. False when it was refused.
bool openFile(const QString &path);

// Template folders dropped on the window are opened as above.
void acceptTemplateDrops(QWidget *window);

} // namespace DocumentOpener
