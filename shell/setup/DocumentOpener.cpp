/*
 * Sorts a path by its suffix and opens it the way its kind needs, telling the user in an alert why
 * a document was refused. Project files, and the projects that search items point to, end at the
 * client list pane; template folders are checked for links, confirmed by the user and sent to the
 * data service. Drops on a window take the same path: an event filter picks out template folders
 * and hands each to openFile, so the checks and the question apply to them too.
 */
#include "shell/setup/DocumentOpener.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/plist/PropertyList.h"
#include "model/projects/Project.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/ShellLogging.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"

#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Search items are small; a large one is no item of ours.
constexpr qint64 MaximumSearchItemSize = 1 << 20;

// A document refused before any pane saw it: the user learns why, not only the log.
bool refuseDocument(const QString &path, const QString &why)
{
    qCInfo(lcShell).noquote() << "refused to open" << path << ":" << why;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QObject::tr("File Not Opened"),
                                              QObject::tr("\"%1\" could not be opened. %2").arg(QFileInfo(QDir::cleanPath(path)).fileName(), why));
    return false;
}

// Why a file cannot be read at all, or nothing when it can.
QString unreadableFileReason(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QObject::tr("There is no such file: it may have been moved or deleted.");
    if (!file.isFile())
        return QObject::tr("It is a folder, not a file.");
    if (!file.isReadable())
        return QObject::tr("You may not read it.");
    return {};
}

// False as well when no client list pane is registered.
bool openInClientList(const QString &path)
{
    ShellPane *clients = PaneRegistry::shared().pane(PaneRegistry::Role::ClientList);
    return clients && clients->openProjectFile(path);
}

// Refusals come before the question, so the user is not asked about a folder that could not be
// added anyway. The path should come without a trailing slash, as openFile passes it, since the
// alerts take the folder's name from it.
bool addTemplateFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (!folder.isDir() || DocumentOpener::holdsLink(path)) {
        qCWarning(lcShell).noquote() << "refused the template folder" << path << ": it is no folder or holds a link";
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QObject::tr("Template Not Added"),
                                                  QObject::tr("\"%1\" is not a template folder, or it links to files outside it.").arg(folder.fileName()));
        return false;
    }
    NetClientController &connection = NetClientController::sharedInstance();
    // A connection that stands, whatever the edition: the service keeps what is sent.
    if (!connection.connection() || !connection.connection()->isConnected()) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, QObject::tr("Template Not Added"),
                                                  QObject::tr("Juvo is not connected to its data, so the template cannot be added now."));
        return false;
    }
    const int answer = UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Informational, QObject::tr("Add Template?"),
        QObject::tr("Add the template \"%1\" to your templates? Every user connected to the same data gets it.").arg(folder.completeBaseName()),
        {QObject::tr("Cancel"), QObject::tr("Add Template")});
    // The answer is the index of the button: 0 is Cancel and 1 is Add Template, so anything but 1
    // leaves the templates alone.
    if (answer != 1)
        return false;
    const JUVTemplatePtr added = JUVTemplate::initWithTemplateAtPath(path);
    // The library's window comes forward, where the new template shows once the service has it.
    SubsystemEntries::shared().run(SubsystemEntries::Entry::ShowTemplates);
    if (!added || !connection.gateway().insertNewTemplate(added->dictionaryToSendToServer()))
        return false;
    SubsystemEntries::shared().run(SubsystemEntries::Entry::RefreshTemplates);
    return true;
}

// The template folders of a drag; empty when it holds anything else.
QStringList droppedTemplates(const QMimeData *data)
{
    QStringList folders;
    if (!data || !data->hasUrls())
        return folders;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        // One foreign item refuses the whole drag: two template folders and a text file give an
        // empty list, not two folders.
        if (!url.isLocalFile() || DocumentOpener::kindOf(url.toLocalFile()) != DocumentOpener::Kind::Template)
            return {};
        folders.append(url.toLocalFile());
    }
    return folders;
}

// Watches a window for drags of template folders. Events it does not take answer false or go to
// the base class, so the window still handles other drags itself.
class TemplateDropFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Drag enter and drag move events both derive from QDropEvent, so this cast holds for
            // either type.
            auto *drag = static_cast<QDropEvent *>(event);
            if (droppedTemplates(drag->mimeData()).isEmpty())
                return false;
            drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList folders = droppedTemplates(drop->mimeData());
            if (folders.isEmpty())
                return false;
            // Accepted before the folders are opened, as each may stop at a question; the drop
            // counts as taken whatever the user answers.
            drop->acceptProposedAction();
            for (const QString &folder : folders)
                DocumentOpener::openFile(folder);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The suffix is what follows the last dot, compared with case: "a.juvo" is a project file, while
// "a.JUVO" and "a.juvo.bak" are Other. Only the name is looked at, not whether the path exists or
// is a folder.
DocumentOpener::Kind DocumentOpener::kindOf(const QString &path)
{
    // A folder path may end in a slash.
    const QString suffix = QFileInfo(QDir::cleanPath(path)).suffix();
    if (suffix == u"juvo"_s)
        return Kind::ProjectFile;
    if (suffix == u"juvomditem"_s)
        return Kind::SearchItem;
    if (suffix == u"juvtemplate"_s)
        return Kind::Template;
    return Kind::Other;
}

std::optional<QString> DocumentOpener::projectFileForSearchItem(const QString &itemPath)
{
    const QFileInfo item(itemPath);
    // Checked before reading, so that a huge file is never loaded; an item of exactly 1048576
    // bytes still passes.
    if (!item.isFile() || item.size() > MaximumSearchItemSize)
        return std::nullopt;
    const std::optional<QVariant> read = PropertyList::readFile(itemPath);
    if (!read || read->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant identifier = read->toMap().value(u"projectId"_s);
    // A number would turn into a string without complaint, so the stored type itself must be a
    // string.
    if (identifier.typeId() != QMetaType::QString)
        return std::nullopt;
    // Only a stored identifier names a file, and only inside "Projects".
    return PathSafety::identifierPath(Project::projectSavePath(), identifier.toString(), u"juvo"_s);
}

// The folder itself is tested on the cleaned path, because with a trailing slash the link would be
// followed and its target examined instead.
bool DocumentOpener::holdsLink(const QString &folder)
{
    if (QFileInfo(QDir::cleanPath(folder)).isSymLink())
        return true;
    // Hidden and System bring in dot files and links whose target is missing. Linked folders are
    // not descended into, which loses nothing, since the link itself already ends the search.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).isSymLink())
            return true;
    }
    return false;
}

bool DocumentOpener::openFile(const QString &path)
{
    const Kind kind = kindOf(path);
    // Handled ahead of the readability check, which refuses every folder.
    if (kind == Kind::Template)
        return addTemplateFolder(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (kind == Kind::Other) {
        return refuseDocument(path,
                              QObject::tr("Juvo opens project files (.juvo), project search items (.juvomditem) and template folders (.juvtemplate), "
                                          "and this is none of them."));
    }
    if (const QString why = unreadableFileReason(path); !why.isEmpty())
        return refuseDocument(path, why);
    if (kind == Kind::ProjectFile)
        return openInClientList(QFileInfo(path).absoluteFilePath());
    // The path comes from the identifier alone; whether that project file exists is not checked
    // here but left to the client list.
    if (const std::optional<QString> project = projectFileForSearchItem(path))
        return openInClientList(*project);
    return refuseDocument(path, QObject::tr("It names no project of your data."));
}

void DocumentOpener::acceptTemplateDrops(QWidget *window)
{
    // Without this Qt delivers no drag events to the window, and the filter would have nothing to
    // see. The window is the filter's parent and deletes it.
    window->setAcceptDrops(true);
    window->installEventFilter(new TemplateDropFilter(window));
}
