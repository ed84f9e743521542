#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// Images by name, as the interface asks for them ("edit_mode.tif", "AquaTabNew"). The
// extension is not significant: a name is looked up in the Qt resources under
// ":/images/" (as given, then as PNG), then among the images the kit draws itself.
namespace ImageLookup {

// A null pixmap, with a log line, when no image has the name.
QPixmap imageNamed(const QString &name);

// Registers an image that is drawn in code; looked up by the name without extension.
void registerImage(const QString &name, std::function<QPixmap()> painter);

// The name without its extension: "edit_mode.tif" gives "edit_mode".
QString baseName(const QString &name);

} // namespace ImageLookup
