/*
 * Asks whether to import the former product's projects and carries the import out. For its
 * duration the import hooks are wrapped in a recorder, which passes each call on and collects the
 * names of projects no client took; those names come back to the caller and are shown in an alert.
 * A user default remembers that the question was put, whichever answer was given.
 */
#include "shell/setup/FormerProjectsImport.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/settings/Defaults.h"
#include "model/former/FormerProductData.h"
#include "model/former/FormerProductImport.h"
#include "network/service/ServerController.h"
#include "shell/ShellLogging.h"

#include <QCoreApplication>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The hooks in place, noting each project no client took.
class UnfiledProjectsRecorder : public FormerImportHooks
{
public:
    // Keeps a reference, so the wrapped hooks must outlive the recorder.
    explicit UnfiledProjectsRecorder(const FormerImportHooks &inner)
        : m_inner(inner)
    {
    }
    bool insertProjectInClient(const ProjectPtr &project, const QString &clientIdentifier) const override
    {
        if (m_inner.insertProjectInClient(project, clientIdentifier))
            return true;
        unfiled.append(project->projectName());
        return false;
    }
    void writeClientsFile() const override { m_inner.writeClientsFile(); }
    bool insertInCustomJobEvents(const JobEventPtr &preset) const override { return m_inner.insertInCustomJobEvents(preset); }

    // Mutable because the hook methods are const and still have to note names.
    mutable QStringList unfiled;

private:
    const FormerImportHooks &m_inner;
};

QString importText(const char *text)
{
    return QCoreApplication::translate("FormerProjectsImport", text);
}

} // namespace

QStringList FormerProjectsImport::importProjects(const QByteArray &data)
{
    // The hooks are fetched before the recorder is installed, so it forwards to those in place and
    // not to itself.
    UnfiledProjectsRecorder recorder(FormerImportHooks::current());
    const ScopedHook<FormerImportHooks> installed(recorder);
    QString error;
    if (!FormerProductImport::updateProjects(data, &error))
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, importText("Import"),
                                                  importText("The projects of the earlier version could not be read. %1").arg(error));
    // Returned after a failed read too, with the names noted up to then.
    return recorder.unfiled;
}

bool FormerProjectsImport::importOldProjects(Defaults &defaults, bool fromMenu, ServerController *service)
{
    QFile file(FormerProductData::dataFilePath());
    const bool readable = file.open(QIODevice::ReadOnly);
    if (!readable && !fromMenu) {
        defaults.setValue(UpgradeCheckCompleteKey, true);
        return false;
    }
    UserInterfaceServices &interface = UserInterfaceServices::current();
    // Reached from the menu alone, where silence would leave the user's command unanswered. The
    // user default stays as it was.
    if (!readable) {
        interface.runAlert(UserInterfaceServices::AlertStyle::Informational, importText("Import"),
                           importText("There are no projects of an earlier version of Tovak to import."));
        return true;
    }
    const int answer = interface.runAlert(UserInterfaceServices::AlertStyle::Informational, importText("Import"),
                                          importText("Do you want to automatically import projects from an earlier version of Tovak?"),
                                          {importText("OK"), importText("Later")}, 1);
    // 0 is the index of OK. "Later" skips the import but still reaches the line that marks the
    // question asked.
    if (answer == 0) {
        // The import comes first, so that the refresh sends the clients with their new projects.
        const QStringList unfiled = importProjects(file.readAll());
        (service ? *service : ServerController::sharedInstance()).refreshClientsOfAllConnectedUsers();
        if (!unfiled.isEmpty()) {
            qCWarning(lcShell).noquote() << "former projects without their client:" << unfiled.join(u", "_s);
            interface.runAlert(UserInterfaceServices::AlertStyle::Warning, importText("Projects Not Imported"),
                               importText("These projects of the earlier version belong to a client that no longer exists, so they were not imported: "
                                          "%1. They stay in the earlier version's data.")
                                   .arg(unfiled.join(u", "_s)));
        }
    }
    defaults.setValue(UpgradeCheckCompleteKey, true);
    return true;
}
