#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;

// Interface files are built in code and registered by name; a controller loads one by
// name with itself as owner and wires its outlets from the widgets' object names.
namespace InterfaceFiles {

// Builds the window of the interface file; the owner is passed so the builder can
// connect actions. The caller owns the result.
using Builder = std::function<QWidget *(QObject *owner)>;

void registerInterface(const QString &name, Builder builder);
void unregisterInterface(const QString &name);
bool hasInterface(const QString &name);

// The built window, or null after writing "Failed to load <name>.nib" to the log and
// beeping when no interface of that name exists or its builder answers nothing.
QWidget *load(const QString &name, QObject *owner);

} // namespace InterfaceFiles
