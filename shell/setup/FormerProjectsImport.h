#pragma once

#include <QStringList>

class Defaults;
class ServerController;

// The question whether to import the former product's projects, and the import itself
// into the in-process data: projects whose client no longer exists are listed to the user,
// never dropped unseen.
namespace FormerProjectsImport {

// The user default set once the question was asked.
inline const QString UpgradeCheckCompleteKey = QStringLiteral("upgradeCheckComplete");

// Asks and imports. At launch (`fromMenu` false) a missing data file asks nothing and only
// marks the question asked. True when the question was asked. `service` (the shared one
// when none) sends every connected client its clients after an import.
bool importOldProjects(Defaults &defaults, bool fromMenu, ServerController *service = nullptr);

// Imports the data file's projects; the names of those no client took.
QStringList importProjects(const QByteArray &data);

} // namespace FormerProjectsImport
