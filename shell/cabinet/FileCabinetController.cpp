/*
 * Shows the files attached to the current project as an outline and carries out adding, removing,
 * sorting, opening and time tracking. Adding and removing don't touch the model directly: a
 * request goes to the service, and the list changes when the answer comes in through
 * addAssociatedFile() or removeAssociatedFile(). That answer has to arrive before the send
 * returns, as answered() checks for it right then. Outside the loading of a project, an answer
 * that changes the list also updates the files menus handed out and posts ChangedNotification.
 * Opening passes through openable() before launch().
 */
#include "shell/cabinet/FileCabinetController.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/SharedUndoStack.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/FileManager.h"
#include "shell/ShellLogging.h"
#include "shell/cabinet/FileCabinetModel.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Role = PaneRegistry::Role;

const QString FileCabinetController::ChangedNotification = u"associatedFilesChanged"_s;
const QString FileCabinetController::SortOrderKey = u"fileCabinetSortOrder"_s;
const QString FileCabinetController::PresetsChangedNotification = u"customJobEventsChanged"_s;

namespace {

const QString DesktopEntryType = u"application/x-desktop"_s;

// Looked up at each use and not kept, since panes register and unregister themselves. The callers
// test the result for null.
ShellPane *jobEventList()
{
    return PaneRegistry::shared().pane(Role::JobEventList);
}

} // namespace

// The order matters. buildView() comes first because applyStoredSortOrder() and
// setCurrentProject() work on the model, the outline and the menu it creates. The pane becomes the
// receiver and registers itself after that, so others find it complete.
FileCabinetController::FileCabinetController(Defaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults ? *defaults : Defaults::standard())
{
    buildView();
    applyStoredSortOrder();
    setCurrentProject(nullptr, false);
    m_previousReceiver = FileCabinetReceiver::exchange(this);
    PaneRegistry::shared().registerPane(Role::FileCabinet, this);
    NotificationCenter::defaultCenter().addObserver(this, PresetsChangedNotification, nullptr, [this](const Notification &) { refreshPresetsMenu(); });
    connect(&SubsystemEntries::shared(), &SubsystemEntries::entriesChanged, this, &FileCabinetController::validateActionMenu);
    // Other programs may change the files while this one is in the background, so the list is
    // compared with the disk on return. An application object without a GUI lacks the signal and
    // is passed over.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refreshAssociatedFilesToThoseOnDisk();
        });
    }
}

FileCabinetController::~FileCabinetController()
{
    PaneRegistry::shared().unregisterPane(Role::FileCabinet, this);
    // The earlier receiver is put back only if this pane is still the current one; otherwise a
    // receiver set later would be pushed out.
    if (&FileCabinetReceiver::current() == this)
        FileCabinetReceiver::setCurrent(m_previousReceiver);
    NotificationCenter::defaultCenter().removeObserver(this);
    // The view is created without a parent, so it is deleted here. If the pointer is already null,
    // the delete does nothing.
    delete m_view.data();
}

const QList<AssociatedFilePtr> &FileCabinetController::associatedFiles() const
{
    return m_model->files();
}

// --- The view ---

void FileCabinetController::buildView()
{
    m_view = new QWidget;
    m_view->setObjectName(u"fileCabinetPane"_s);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_model = new FileCabinetModel(this);
    m_outline = new FileCabinetOutlineView;
    m_outline->setObjectName(u"fileCabinetOutlineView"_s);
    m_outline->setModel(m_model);
    m_outline->setDataSource(this);
    m_outline->setHeaderHidden(true);
    m_outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setDragDropMode(QAbstractItemView::DragDrop);
    // A drop attaches the file where it lies, so the default action is a link, not a move or copy.
    m_outline->setDefaultDropAction(Qt::LinkAction);
    m_outline->setDropIndicatorShown(false);
    m_outline->setIconSize(QSize(AssociatedFile::IconSize, AssociatedFile::IconSize));
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_outline, 1);
    // Queued: the requests and a possible alert must not run inside the drop event.
    connect(
        m_model, &FileCabinetModel::pathsDropped, this,
        [this](const QStringList &paths) {
            closePopupInspector();
            addFilesAtPaths(paths);
        },
        Qt::QueuedConnection);
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (AssociatedFile *file = m_model->fileAt(index))
            file->setExpanded(true);
    });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (AssociatedFile *file = m_model->fileAt(index))
            file->setExpanded(false);
    });

    // Built before the button below, which takes m_actionMenu; the button and a right click on the
    // outline open the same menu.
    buildActionMenu();
    buildInspector();
    connect(m_outline, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &point) { m_actionMenu->popup(m_outline->viewport()->mapToGlobal(point)); });
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 4, 2);
    auto *action = new QToolButton;
    action->setObjectName(u"fileCabinetActionButton"_s);
    action->setText(tr("Actions"));
    action->setToolTip(tr("Actions"));
    action->setPopupMode(QToolButton::InstantPopup);
    action->setMenu(m_actionMenu);
    bar->addWidget(action);
    bar->addStretch(1);
    layout->addLayout(bar);
}

void FileCabinetController::buildActionMenu()
{
    m_actionMenu = new QMenu(m_view);
    m_actionMenu->setObjectName(u"fileCabinetActionMenu"_s);
    m_openItem = m_actionMenu->addAction(tr("Open"), this, &FileCabinetController::openAssociatedFile);
    m_presetsMenu = new QMenu(tr("New Event and Start Time"), m_actionMenu);
    m_presetsMenu->setObjectName(u"fileCabinetPresetsMenu"_s);
    m_actionMenu->addMenu(m_presetsMenu);
    m_startTimeItem = m_actionMenu->addAction(tr("Start Time"), this, &FileCabinetController::startTimeOnSelectedEvent);
    m_revealItem = m_actionMenu->addAction(tr("Show in File Manager"), this, &FileCabinetController::revealInFileManager);
    m_infoItem = m_actionMenu->addAction(tr("Get Info"), this, &FileCabinetController::getInfo);
    m_actionMenu->addSeparator();
    m_addItem = m_actionMenu->addAction(tr("Add Files…"), this, &FileCabinetController::addNewFile);
    m_removeItem = m_actionMenu->addAction(tr("Remove from Cabinet"), this, &FileCabinetController::deleteFile);
    m_actionMenu->addSeparator();
    for (const auto &[tag, title] : {std::pair{int(SortByName), tr("Sort by Name")}, std::pair{int(SortByDate), tr("Sort by Date")}}) {
        // The tag is copied by an init-capture because C++17 doesn't allow a structured binding to
        // be captured directly. The item's data holds the same number for validateActionMenu().
        QAction *item = m_actionMenu->addAction(title, this, [this, tag = tag] { sortFiles(tag); });
        item->setData(tag);
        item->setCheckable(true);
        m_sortItems.append(item);
    }
    connect(m_actionMenu, &QMenu::aboutToShow, this, &FileCabinetController::validateActionMenu);
    // Comes last because it ends in validateActionMenu(), which uses all the actions created
    // above.
    refreshPresetsMenu();
}

void FileCabinetController::refreshPresetsMenu()
{
    m_presetsMenu->clear();
    // Choosing a preset starts tracking time, so untimed presets are left out, as are nameless
    // ones. The action keeps the name and not the preset, so it doesn't depend on the preset
    // object living on.
    for (const JobEventPtr &preset : CustomJobEvents::customJobEvents()) {
        if (preset->jobEventType() != JobEventGroup::TimedType || preset->jobEventName().isEmpty())
            continue;
        const QString name = preset->jobEventName();
        m_presetsMenu->addAction(name, this, [this, name] { addCustomEventAndTime(name); });
    }
    validateActionMenu();
}

// Brings the items in line with the selection, the project, the selected job event and the
// availability of document tracking. It runs again whenever the menu is about to show, so a change
// of selection needs no signal of its own for the menu.
void FileCabinetController::validateActionMenu()
{
    const bool selected = selectedFile() != nullptr;
    const ShellPane *events = jobEventList();
    const std::shared_ptr<JobEventGroupSpec> event = events ? events->selectedJobEvent() : nullptr;
    const bool tracking = canTrackDocuments();
    m_openItem->setEnabled(selected);
    m_presetsMenu->menuAction()->setEnabled(selected && tracking && events && !m_presetsMenu->isEmpty());
    m_startTimeItem->setEnabled(selected && tracking && event && event->canHaveTimer());
    m_revealItem->setEnabled(selected);
    m_infoItem->setEnabled(selected);
    m_addItem->setEnabled(m_currentProject != nullptr);
    m_removeItem->setEnabled(selected && rootNodeSelected());
    const QVariant stored = m_defaults.objectForKey(SortOrderKey);
    // With nothing stored neither item is checked, as the files then stand in the order sent.
    // Otherwise both sides are reduced to "is it by date", so a stored number other than
    // SortByDate checks the name item, just as applyStoredSortOrder() sorts by name for it.
    for (QAction *item : std::as_const(m_sortItems))
        item->setChecked(stored.isValid() && (item->data().toInt() == SortByDate) == (m_defaults.integerForKey(SortOrderKey) == SortByDate));
    // The action menu is built before the inspector and already runs this method, so the button
    // may not exist yet.
    if (m_inspectorStartTime)
        m_inspectorStartTime->setEnabled(m_startTimeItem->isEnabled());
}

void FileCabinetController::buildInspector()
{
    m_inspector = new QWidget(m_view);
    m_inspector->setObjectName(u"fileCabinetInspector"_s);
    m_inspector->hide();
    auto *layout = new QVBoxLayout(m_inspector);
    auto *form = new QFormLayout;
    m_inspectorName = new QLabel;
    m_inspectorName->setObjectName(u"inspectorFileName"_s);
    m_inspectorPath = new QLabel;
    m_inspectorPath->setObjectName(u"inspectorPath"_s);
    m_inspectorPath->setWordWrap(true);
    m_inspectorPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_inspectorDate = new QLabel;
    m_inspectorDate->setObjectName(u"inspectorModificationDate"_s);
    form->addRow(tr("Name:"), m_inspectorName);
    form->addRow(tr("Where:"), m_inspectorPath);
    form->addRow(tr("Modified:"), m_inspectorDate);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(tr("Open"));
    open->setObjectName(u"inspectorOpen"_s);
    connect(open, &QPushButton::clicked, this, &FileCabinetController::openAssociatedFile);
    auto *reveal = new QPushButton(tr("Show in File Manager"));
    reveal->setObjectName(u"inspectorReveal"_s);
    connect(reveal, &QPushButton::clicked, this, &FileCabinetController::revealInFileManager);
    m_inspectorStartTime = new QPushButton(tr("Start Time"));
    m_inspectorStartTime->setObjectName(u"inspectorStartTime"_s);
    connect(m_inspectorStartTime, &QPushButton::clicked, this, &FileCabinetController::startTimeOnSelectedEvent);
    buttons->addWidget(open);
    buttons->addWidget(reveal);
    buttons->addWidget(m_inspectorStartTime);
    layout->addLayout(buttons);
}

// Without a selected file the labels are emptied, and a file with no valid date gets an empty
// date. The closing validateActionMenu() brings the inspector's Start Time button up to date as
// well.
void FileCabinetController::populateInspector()
{
    const AssociatedFilePtr file = selectedFile();
    m_inspectorName->setText(file ? file->fileName() : QString());
    m_inspectorPath->setText(file ? file->path() : QString());
    m_inspectorDate->setText(file && file->modificationDate().isValid() ? QLocale().toString(file->modificationDate(), QLocale::ShortFormat) : QString());
    validateActionMenu();
}

bool FileCabinetController::isFirstResponderController() const
{
    return m_outline->hasFocus();
}

// --- The project and its list ---

void FileCabinetController::setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool)
{
    // Emptied before the project changes, so that files of the old project aren't listed under the
    // new one.
    m_model->setFiles({});
    m_currentProject = project;
    m_model->setDropsAccepted(project != nullptr);
    if (project) {
        m_outline->setEmptyMessage(tr("Double Click\nto Add Files"));
        // The service's files come in through addAssociatedFile() while the request runs. The flag
        // keeps that method from updating the menus and posting a change for each file: a project
        // with 40 files ends in one refill per menu and one notification below.
        m_loading = true;
        NetClientController::sharedInstance().gateway().associatedFilesForProjectWithId(project->uniqueIdentifier());
        m_loading = false;
        refreshAssociatedFilesToThoseOnDisk();
    } else {
        m_outline->setEmptyMessage(tr("Select Project\nand Double Click\nto Add Files"));
    }
    // Menus that their owners have destroyed are null entries by now and must go before the loop
    // uses them.
    m_filesMenus.removeAll(nullptr);
    for (QMenu *menu : std::as_const(m_filesMenus))
        fillMenuOfFiles(menu);
    postChanged();
}

void FileCabinetController::addAssociatedFile(const AssociatedFilePtr &file, qint64 index)
{
    // Noted ahead of the checks below, so that an answer about a file already listed still
    // confirms the pending request.
    if (file && file->uniqueIdentifier() == m_awaited)
        m_answered = true;
    // A file that is listed already (an answer repeated) stays once.
    if (!file || m_model->indexOfFile(file->uniqueIdentifier()) >= 0)
        return;
    file->checkIsLeaf();
    // The date is settled before the insertion because the model may be sorting by it.
    if (!file->modificationDate().isValid())
        file->refreshModificationDate();
    m_model->insertFile(file, qsizetype(index));
    if (m_loading)
        return;
    addToMenusOfFiles(file);
    postChanged();
}

void FileCabinetController::removeAssociatedFile(const AssociatedFilePtr &file, qint64)
{
    // Noted first here too: a removal counts as answered even if the file had already left the
    // list.
    if (file && file->uniqueIdentifier() == m_awaited)
        m_answered = true;
    if (!file || !m_model->removeFile(file->uniqueIdentifier()))
        return;
    removeFromMenusOfFiles(file->uniqueIdentifier());
    postChanged();
}

// Puts the given file in the place of the one listed under the identifier; the new file may carry
// a different identifier. If the old one isn't listed, nothing changes and nothing is posted. The
// menu items are exchanged and not just renamed, because an item holds on to the file object it
// was made for.
void FileCabinetController::replaceAssociatedFileWithId(const QString &identifier, const AssociatedFilePtr &file)
{
    if (!file)
        return;
    // A new identifier that is already listed would show that file twice.
    if (file->uniqueIdentifier() != identifier && m_model->indexOfFile(file->uniqueIdentifier()) >= 0)
        return;
    file->checkIsLeaf();
    bool replaced = false;
    keepingExpansion([&](const QSet<QString> &) { replaced = m_model->replaceFile(identifier, file); });
    if (!replaced)
        return;
    removeFromMenusOfFiles(identifier);
    addToMenusOfFiles(file);
    postChanged();
}

QString FileCabinetController::shownProjectIdentifier() const
{
    return m_currentProject ? m_currentProject->uniqueIdentifier() : QString();
}

// Runs a change that may reset the model, then restores the expanded rows, the current row and the
// selection. Rows are remembered by file path, since indexes taken before a reset are invalid
// after it. A selected path that no longer has a row simply drops out of the selection.
void FileCabinetController::keepingExpansion(const std::function<void(const QSet<QString> &expanded)> &change)
{
    const std::optional<QVariantList> expanded = m_outline->expandedState();
    QSet<QString> expandedPaths;
    for (const QVariant &path : expanded.value_or(QVariantList()))
        expandedPaths.insert(path.toString());
    // The reset drops the selection; the rows are found again by path.
    QStringList selected;
    for (const AssociatedFilePtr &file : selectedFiles())
        selected.append(file->path());
    // The change may destroy the object behind this pointer, so its path is copied now. Afterwards
    // the pointer is tested for null and not followed.
    const AssociatedFile *current = m_model->fileAt(m_outline->selectionModel()->currentIndex());
    const QString currentPath = current ? current->path() : QString();
    change(expandedPaths);
    if (expanded)
        m_outline->restoreExpandedStateWithArray(*expanded);
    QSet<QString> wanted(selected.cbegin(), selected.cend());
    // The current row can lie outside the selection, so its path is looked up in addition to the
    // selected ones.
    if (current)
        wanted.insert(currentPath);
    const QHash<QString, QModelIndex> rows = m_model->indexesOfPaths(wanted);
    QItemSelection kept;
    for (const QString &path : std::as_const(selected)) {
        if (const QModelIndex row = rows.value(path); row.isValid())
            kept.select(row, row);
    }
    QItemSelectionModel *selection = m_outline->selectionModel();
    // NoUpdate moves the current row without touching the selection, which the next step then
    // replaces as a whole. Even an empty set has to be applied there, as it clears what the view
    // may have selected meanwhile.
    if (const QModelIndex row = rows.value(currentPath); current && row.isValid())
        selection->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    selection->select(kept, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileCabinetController::refreshAssociatedFilesToThoseOnDisk()
{
    keepingExpansion([this](const QSet<QString> &expanded) { m_model->refreshFromDisk(expanded); });
}

void FileCabinetController::postChanged()
{
    NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

// The path is the key of a row: keepingExpansion() reads the outline's expanded state as paths and
// finds the rows again by them. Another key here would break that match.
QVariant FileCabinetController::uniqueValueForObservedObject(const QModelIndex &item) const
{
    const AssociatedFile *file = m_model->fileAt(item);
    return file ? QVariant(file->path()) : QVariant();
}

// --- Requests ---

void FileCabinetController::refused()
{
    UserInterfaceServices::current().runAlert(
        UserInterfaceServices::AlertStyle::Critical, tr("Server Error"),
        tr("The file could not be found and/or modified on the server.  Perhaps it was deleted by another user or is in use by another user."));
    // Loads the project again, so that the list goes back to what the service holds.
    setCurrentProject(m_currentProject, true);
}

// Sends a request and tells whether it was confirmed. Two things must hold: the send reports
// success, and an answer for this very identifier came in while it ran; an answer about another
// file doesn't count. The two members hold one request at a time, so `send` must not start another
// through this method.
bool FileCabinetController::answered(const QString &identifier, const std::function<bool()> &send)
{
    m_awaited = identifier;
    m_answered = false;
    const bool sent = send();
    m_awaited.clear();
    return sent && m_answered;
}

bool FileCabinetController::insertInAssociatedFiles(const AssociatedFilePtr &file, qint64 index)
{
    if (!file || !m_currentProject)
        return false;
    const QString project = m_currentProject->uniqueIdentifier();
    const bool added
        = answered(file->uniqueIdentifier(), [&] { return NetClientController::sharedInstance().gateway().insertAssociatedFile(*file, index, project); });
    // Files are not undone: an undo must not reach past a file added.
    sharedUndoStack().clear();
    // The undo stack is empty by now, whether or not the file was added.
    if (!added) {
        qCInfo(lcShell) << "the service did not add the file" << file->path();
        refused();
        return false;
    }
    return true;
}

bool FileCabinetController::removeInAssociatedFiles(const AssociatedFilePtr &file, qint64 index)
{
    if (!file || !m_currentProject)
        return false;
    const QString project = m_currentProject->uniqueIdentifier();
    // The lambda captures by reference, which holds because answered() runs it before returning
    // and doesn't keep it.
    if (!answered(file->uniqueIdentifier(), [&] { return NetClientController::sharedInstance().gateway().removeAssociatedFile(*file, index, project); })) {
        qCInfo(lcShell) << "the service did not remove the file" << file->path();
        refused();
        return false;
    }
    return true;
}

// Returns how many files were added. Paths that are empty, relative or missing are passed over,
// but a refused insertion ends the run: with five good paths and the third refused, the result is
// 2 and the last two aren't tried.
int FileCabinetController::addFilesAtPaths(const QStringList &paths)
{
    if (!m_currentProject)
        return 0;
    int added = 0;
    for (const QString &path : paths) {
        // A link is kept as the link the user chose, not its target.
        const QFileInfo info(path);
        // exists() follows links, so a link whose target is missing needs the second test to be
        // accepted.
        if (path.isEmpty() || !info.isAbsolute() || (!info.exists() && !info.isSymLink()))
            continue;
        const AssociatedFilePtr file = AssociatedFile::initWithFilePath(QDir::cleanPath(path));
        // The size is read anew on each pass, so the files line up at the end: with 3 files
        // listed, two new ones are sent with index 3 and then 4.
        if (!insertInAssociatedFiles(file, m_model->files().size()))
            break;
        ++added;
    }
    return added;
}

// The dialog blocks the project list's window where there is one, otherwise the outline's own.
// open() returns at once; the chosen paths reach openPanelDidEnd() later, and the dialog deletes
// itself when closed.
void FileCabinetController::addNewFile()
{
    QWidget *window = m_outline->window();
    if (ShellPane *projects = PaneRegistry::shared().pane(Role::ProjectList); projects && projects->paneView())
        window = projects->paneView()->window();
    auto *sheet = new QFileDialog(window, tr("Choose"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFileMode(QFileDialog::ExistingFiles);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QFileDialog::filesSelected, this, &FileCabinetController::openPanelDidEnd);
    sheet->open();
}

void FileCabinetController::deleteFile()
{
    const QList<AssociatedFilePtr> files = selectedFiles();
    for (const AssociatedFilePtr &file : files) {
        // Looked up for each file because a removal moves up those behind it: removing the files
        // at 1 and 2 sends index 1 twice.
        const qsizetype index = m_model->indexOfFile(file->uniqueIdentifier());
        // A file inside an attached folder has a parent and is no entry of the project, so it
        // can't be removed by itself. It gets a beep, and the rest of the selection is still
        // handled.
        if (index < 0 || file->parent()) {
            UserInterfaceServices::current().beep();
            continue;
        }
        // A refusal has already shown its alert and loaded the project again, so the remaining
        // files may no longer be the listed objects.
        if (!removeInAssociatedFiles(file, index))
            return;
    }
}

bool FileCabinetController::paste()
{
    const QStringList paths = FileCabinetModel::droppedPaths(QGuiApplication::clipboard()->mimeData());
    return !paths.isEmpty() && addFilesAtPaths(paths) > 0;
}

// Looks no further than the clipboard's paths. Whether the files exist is tested while adding, so
// paste() can still return false after this was true.
bool FileCabinetController::canPaste() const
{
    return m_currentProject && !FileCabinetModel::droppedPaths(QGuiApplication::clipboard()->mimeData()).isEmpty();
}

// --- Selection and the inspector ---

QList<AssociatedFilePtr> FileCabinetController::selectedFiles() const
{
    QModelIndexList rows = m_outline->selectionModel()->selectedRows();
    // The selection model promises no order. Sorting by position on screen gives the files from
    // top to bottom, which is what makes the last one in selectedFile() the lowest.
    std::sort(rows.begin(), rows.end(),
              [this](const QModelIndex &a, const QModelIndex &b) { return m_outline->visualRect(a).top() < m_outline->visualRect(b).top(); });
    QList<AssociatedFilePtr> files;
    for (const QModelIndex &row : std::as_const(rows)) {
        if (AssociatedFilePtr file = m_model->sharedFileAt(row))
            files.append(file);
    }
    return files;
}

// Picks the one file that single-file commands act on. The current row wins if it is selected, but
// a Ctrl-click can deselect the row it makes current. With rows 2, 5 and 7 selected and 5 clicked
// away, the answer is the file in row 7.
AssociatedFilePtr FileCabinetController::selectedFile() const
{
    const QModelIndex current = m_outline->selectionModel()->currentIndex();
    if (current.isValid() && m_outline->selectionModel()->isSelected(current))
        return m_model->sharedFileAt(current);
    const QList<AssociatedFilePtr> files = selectedFiles();
    return files.isEmpty() ? nullptr : files.last();
}

// Tells a file attached to the project itself from one shown inside an attached folder; Remove is
// enabled for the former.
bool FileCabinetController::rootNodeSelected() const
{
    const AssociatedFilePtr file = selectedFile();
    return file && !file->parent() && m_model->indexOfFile(file->uniqueIdentifier()) >= 0;
}

bool FileCabinetController::getInfo()
{
    const AssociatedFilePtr file = selectedFile();
    const QModelIndex row = file ? m_model->indexOf(file.get()) : QModelIndex();
    // Without a row to point at there is just a beep, and the result is still true.
    if (!row.isValid()) {
        UserInterfaceServices::current().beep();
        return true;
    }
    const QRect cell = m_outline->visualRect(row);
    showPopUpInspectorAtPoint(m_outline->viewport()->mapTo(m_outline->window(), cell.topLeft()));
    return true;
}

void FileCabinetController::showPopUpInspectorAtPoint(const QPoint &windowPoint)
{
    // An open popup is closed before the labels are filled, so it isn't seen changing to another
    // file.
    closePopupInspector();
    populateInspector();
    ArrowPopupWindow::popUpInspector(m_inspector, windowPoint, m_outline->window());
}

void FileCabinetController::closePopupInspector()
{
    ChildWindows::ofMainWindow().closeChildWindows();
}

// --- Opening ---

FileCabinetController::Openable FileCabinetController::openable(const QString &path, QString *target)
{
    const QFileInfo info(path);
    // Exists after links: a dangling link is missing.
    if (path.isEmpty() || !info.exists())
        return Openable::Missing;
    // From here on the link's target is judged: a link named notes.txt that leads to an executable
    // script yields Executable. The caller receives the same resolved path, so what it launches is
    // the path examined here. It is set for refused files too.
    const QString resolved = info.canonicalFilePath();
    const QFileInfo file(resolved);
    if (target)
        *target = resolved;
    if (!file.isFile())
        return Openable::NotARegularFile;
    // Both the link's own name and the target's are tested, since either may carry the suffix.
    for (const QString &name : {info.fileName(), file.fileName()}) {
        if (name.endsWith(u".desktop"_s, Qt::CaseInsensitive))
            return Openable::DesktopEntry;
    }
    // Finds launchers whose name doesn't show it; inherits() also covers types derived from the
    // desktop entry type.
    if (QMimeDatabase().mimeTypeForFile(resolved).inherits(DesktopEntryType))
        return Openable::DesktopEntry;
    // One execute bit is enough, whoever it is for: mode 0644 passes, 0744 and 0645 don't.
    if (file.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return Openable::Executable;
    return Openable::Yes;
}

// Opens the resolved target, while the path as listed appears in the log. True means that the
// desktop took the request, not that the document is on screen.
bool FileCabinetController::launch(const QString &target, const QString &path)
{
    closePopupInspector();
    // Through the file URL: the desktop picks the application, no shell reads the name.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target))) {
        qCWarning(lcShell).noquote() << u"Couldn't open file %1"_s.arg(path);
        return false;
    }
    return true;
}

bool FileCabinetController::openFile(const AssociatedFile &file)
{
    QString target;
    const Openable answer = openable(file.path(), &target);
    if (answer == Openable::Yes)
        return launch(target, file.path());
    QString why;
    // There is no default, so a compiler that checks switches can report an Openable value added
    // later. Yes has returned above and stands here to complete the list.
    switch (answer) {
    case Openable::Missing:
        why = tr("“%1” could not be found.");
        break;
    case Openable::NotARegularFile:
        why = tr("“%1” is not a document. Show it in the file manager to open it there.");
        break;
    case Openable::Executable:
        why = tr("“%1” is a program or script; the file cabinet does not run programs.");
        break;
    case Openable::DesktopEntry:
        why = tr("“%1” is a desktop launcher; the file cabinet does not run launchers.");
        break;
    case Openable::Yes:
        break;
    }
    qCWarning(lcShell).noquote() << u"Couldn't open file %1"_s.arg(file.path());
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Couldn't Open File"), why.arg(file.path()));
    return false;
}

bool FileCabinetController::openAssociatedFile()
{
    const AssociatedFilePtr file = selectedFile();
    return file && openFile(*file);
}

bool FileCabinetController::revealInFileManager()
{
    const AssociatedFilePtr file = selectedFile();
    if (!file)
        return false;
    FileManager::showItems({file->path()});
    return true;
}

bool FileCabinetController::canTrackDocuments() const
{
    return SubsystemEntries::shared().documentTrackingAvailable();
}

bool FileCabinetController::openFileTrackWithEventID(const AssociatedFile &file, const QString &jobEventIdentifier)
{
    QString target;
    if (jobEventIdentifier.isEmpty() || !canTrackDocuments())
        return false;
    // A file that can't be opened isn't tracked; openFile() tests it again and tells the user the
    // reason.
    if (openable(file.path(), &target) != Openable::Yes)
        return openFile(file);
    // The monitor knows a document by its window's title: the name without extension.
    const QString title = QFileInfo(file.path()).completeBaseName();
    // Announced before the launch, so that the monitor knows the title by the time the window
    // appears. Only the last extension is dropped: plan.v2.odt is tracked as "plan.v2".
    SubsystemEntries::shared().trackDocument(title, file.applicationNameForFile(), jobEventIdentifier);
    return launch(target, file.path());
}

bool FileCabinetController::startTimeOnSelectedEvent()
{
    const ShellPane *events = jobEventList();
    const std::shared_ptr<JobEventGroupSpec> event = events ? events->selectedJobEvent() : nullptr;
    if (!event) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("No Event Selected"),
                                                  tr("Opening this files causes the document monitor to track with the selected event, but no event is "
                                                     "selected.  Please select an event and try again."),
                                                  {tr("OK")});
        return false;
    }
    const AssociatedFilePtr file = selectedFile();
    // A missing file or an event that can't have a timer gives false without an alert, unlike the
    // missing event above.
    return file && event->canHaveTimer() && openFileTrackWithEventID(*file, event->uniqueIdentifier());
}

bool FileCabinetController::addCustomEventAndTime(const QString &presetName)
{
    ShellPane *events = jobEventList();
    const AssociatedFilePtr file = selectedFile();
    // Tested before the event is added, so that no new event is left behind when there is no file
    // to open or nothing to track it with.
    if (!events || !file || !canTrackDocuments())
        return false;
    const QString added = events->addCustomJobEventWithName(presetName);
    return !added.isEmpty() && openFileTrackWithEventID(*file, added);
}

// --- Sorting and the files menu ---

void FileCabinetController::applyStoredSortOrder()
{
    using Order = FileCabinetModel::SortOrder;
    const QVariant stored = m_defaults.objectForKey(SortOrderKey);
    // Three cases: nothing stored keeps the service's order, SortByDate sorts by date descending,
    // and another number sorts by name.
    const Order order = !stored.isValid() ? Order::AsSent : m_defaults.integerForKey(SortOrderKey) == SortByDate ? Order::DateDescending : Order::NameAscending;
    keepingExpansion([&](const QSet<QString> &) { m_model->setSortOrder(order); });
    validateActionMenu();
}

void FileCabinetController::sortFiles(int tag)
{
    // Stored first and then read back by applyStoredSortOrder(), so a choice from the menu and the
    // start of the pane take the same path.
    m_defaults.setValue(SortOrderKey, tag);
    applyStoredSortOrder();
}

// The menu belongs to the given parent. It is also remembered here, so that later additions and
// removals reach it while it lives.
QMenu *FileCabinetController::menuOfFiles(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    fillMenuOfFiles(menu);
    m_filesMenus.append(menu);
    return menu;
}

void FileCabinetController::fillMenuOfFiles(QMenu *menu)
{
    menu->clear();
    for (const AssociatedFilePtr &file : m_model->files()) {
        if (!file->fileName().isEmpty())
            menu->addAction(menuItemOfFile(file, menu));
    }
    // The placeholder is given no data, which is how addToMenusOfFiles() recognises it.
    if (menu->isEmpty())
        menu->addAction(tr("No Files"))->setEnabled(false);
}

QAction *FileCabinetController::menuItemOfFile(const AssociatedFilePtr &file, QMenu *menu)
{
    auto *item = new QAction(file->fileName(), menu);
    item->setData(file->uniqueIdentifier());
    // The item keeps its own file, whatever row is selected when it is chosen.
    const std::weak_ptr<AssociatedFile> kept = file;
    // The item holds the file weakly, so an open menu doesn't keep a removed file alive. If the
    // file is gone, choosing the item does nothing.
    connect(item, &QAction::triggered, this, [this, kept] {
        if (const AssociatedFilePtr chosen = kept.lock())
            openFile(*chosen);
    });
    return item;
}

void FileCabinetController::addToMenusOfFiles(const AssociatedFilePtr &file)
{
    if (file->fileName().isEmpty())
        return;
    // Its place among the named files, in the service's order.
    qsizetype place = 0;
    // Files without a name have no menu item and aren't counted: for a new file listed after "a",
    // a nameless one and "b", the place is 2.
    for (const AssociatedFilePtr &each : m_model->files()) {
        if (each == file)
            break;
        if (!each->fileName().isEmpty())
            ++place;
    }
    m_filesMenus.removeAll(nullptr);
    for (QMenu *menu : std::as_const(m_filesMenus)) {
        QList<QAction *> items = menu->actions();
        // The "No Files" item carries no file.
        if (items.size() == 1 && !items.first()->data().isValid())
            delete items.takeFirst();
        // value() gives null for a place past the end, and insertAction() appends when it gets
        // null. That covers both the last place and a menu that has just lost its placeholder.
        menu->insertAction(items.value(place), menuItemOfFile(file, menu));
    }
}

void FileCabinetController::removeFromMenusOfFiles(const QString &identifier)
{
    m_filesMenus.removeAll(nullptr);
    for (QMenu *menu : std::as_const(m_filesMenus)) {
        // Deleting an action takes it out of its menu, so the loop goes through a copy of the
        // list.
        const QList<QAction *> items = menu->actions();
        for (QAction *item : items) {
            if (item->data().toString() == identifier)
                delete item;
        }
        // Brings the placeholder back once the last file has gone, as fillMenuOfFiles() does for
        // an empty list.
        if (menu->isEmpty())
            menu->addAction(tr("No Files"))->setEnabled(false);
    }
}
