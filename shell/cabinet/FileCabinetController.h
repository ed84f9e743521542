#pragma once

#include "controls/lists/FileCabinetOutlineView.h"
#include "model/projects/AssociatedFile.h"
#include "network/client/NetClientReceivers.h"
#include "shell/registry/ShellPane.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class Defaults;
class FileCabinetModel;
class ProjectSpec;
class QLabel;
class QMenu;
class QPushButton;

// The File Cabinet tab of the info pane: the files and folders of the selected project as
// the service sends them, added by the open sheet, a drop or a paste, removed with Delete,
// opened, shown in the file manager, and opened so that the document monitor runs a job
// event's timer while the document is in use. Every change is a request to the service;
// the list changes only when its answer arrives, and a request the service did not carry
// out is told to the user before the list is fetched again. Installs itself as the
// receiver of the file pushes and registers as the file cabinet pane; undone when it dies.
class FileCabinetController
    : public QObject
    , public ShellPane
    , public FileCabinetReceiver
    , public FileCabinetDataSource
{
    Q_OBJECT

public:
    static const QString ChangedNotification; // "associatedFilesChanged"
    static const QString SortOrderKey; // "fileCabinetSortOrder"
    static const QString PresetsChangedNotification; // "customJobEventsChanged"
    enum SortTag { SortByName = 0, SortByDate = 1 };

    // Why a file of the list is not opened.
    enum class Openable { Yes, Missing, NotARegularFile, Executable, DesktopEntry };
    Q_ENUM(Openable)

    // `defaults` null: the standard user defaults.
    explicit FileCabinetController(Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~FileCabinetController() override;

    FileCabinetOutlineView *outlineView() const { return m_outline; }
    FileCabinetModel *model() const { return m_model; }
    // The menu of a file: open, the presets that open it tracked by a new event, start
    // time on the selected event, show in the file manager, information, add, remove and
    // the sort commands. Its second item holds the presets.
    QMenu *actionMenu() const { return m_actionMenu; }
    std::shared_ptr<ProjectSpec> currentProject() const { return m_currentProject; }
    // The top-level files in the service's order.
    const QList<AssociatedFilePtr> &associatedFiles() const;

    // ShellPane
    QWidget *paneView() override { return m_view; }
    bool isFirstResponderController() const override;
    // Empties the list and, with a project, asks the service for its files.
    void setCurrentProject(const std::shared_ptr<ProjectSpec> &project, bool reload) override;
    bool getInfo() override;
    // Files and folders on the clipboard, as a drop would add them.
    bool paste() override;
    bool canPaste() const override;

    // FileCabinetReceiver: the service's answers. Removals and replacements go by the
    // file's identifier, whatever index comes with them.
    void addAssociatedFile(const AssociatedFilePtr &file, qint64 index) override;
    void removeAssociatedFile(const AssociatedFilePtr &file, qint64 index) override;
    void replaceAssociatedFileWithId(const QString &identifier, const AssociatedFilePtr &file) override;
    QString shownProjectIdentifier() const override;

    // FileCabinetDataSource
    // The file's path: expanded folders are kept by it.
    QVariant uniqueValueForObservedObject(const QModelIndex &item) const override;
    // The open sheet on the project list's window.
    void addNewFile() override;
    // The selected top-level files leave the list; a file inside a folder beeps.
    void deleteFile() override;
    void showPopUpInspectorAtPoint(const QPoint &windowPoint) override;

    // Reads the folders from disk again, keeping the expanded ones expanded by path.
    void refreshAssociatedFilesToThoseOnDisk();
    // Requests; false when the service did not carry it out, which was told to the user.
    bool insertInAssociatedFiles(const AssociatedFilePtr &file, qint64 index);
    bool removeInAssociatedFiles(const AssociatedFilePtr &file, qint64 index);
    // Appends a new entry for each existing path, in order; the number added.
    int addFilesAtPaths(const QStringList &paths);
    // The open sheet's answer.
    void openPanelDidEnd(const QStringList &paths) { addFilesAtPaths(paths); }
    void closePopupInspector();

    // Whether a file of the list may be opened: only an existing regular file (after
    // links) that is neither executable nor a desktop entry. `target` gets the file the
    // path leads to.
    static Openable openable(const QString &path, QString *target = nullptr);
    // Opens the file through its file URL, or tells the user why not, naming the path.
    bool openFile(const AssociatedFile &file);
    bool openAssociatedFile();
    bool revealInFileManager();
    // Opens the file so that the document monitor runs the job event's timer while it is
    // in use; false when the file may not be opened or no monitor is registered.
    bool openFileTrackWithEventID(const AssociatedFile &file, const QString &jobEventIdentifier);
    // The selected file, tracked by the job event list's selected event; the "No Event
    // Selected" alert without one.
    bool startTimeOnSelectedEvent();
    // The selected file, tracked by a new event made from the preset of the name.
    bool addCustomEventAndTime(const QString &presetName);
    bool canTrackDocuments() const;

    // Tag SortByDate: newest first; any other: by name. Stored for the next run.
    void sortFiles(int tag);
    // A new menu the caller owns: one item a named top-level file, opening that file; "No
    // Files" alone, disabled, for an empty list. While it lives it follows the list change
    // by change, and is built again only for a new project.
    QMenu *menuOfFiles(QWidget *parent = nullptr);
    // The selection, top to bottom.
    QList<AssociatedFilePtr> selectedFiles() const;
    AssociatedFilePtr selectedFile() const;
    // Whether the last selected row is a top-level file.
    bool rootNodeSelected() const;

private:
    void buildView();
    void buildInspector();
    void buildActionMenu();
    void refreshPresetsMenu();
    void validateActionMenu();
    void populateInspector();
    void applyStoredSortOrder();
    // Runs a change that resets the rows, keeping the expanded folders and the selection
    // by path; the change gets the expanded paths.
    void keepingExpansion(const std::function<void(const QSet<QString> &expanded)> &change);
    void postChanged();
    void fillMenuOfFiles(QMenu *menu);
    QAction *menuItemOfFile(const AssociatedFilePtr &file, QMenu *menu);
    void addToMenusOfFiles(const AssociatedFilePtr &file);
    void removeFromMenusOfFiles(const QString &identifier);
    void refused();
    bool launch(const QString &target, const QString &path);
    // Sends the request about the file; true when the service's answer about that file
    // came with it, as it does before the reply of a request carried out.
    bool answered(const QString &identifier, const std::function<bool()> &send);

    Defaults &m_defaults;
    QPointer<QWidget> m_view;
    FileCabinetOutlineView *m_outline = nullptr;
    FileCabinetModel *m_model = nullptr;
    QMenu *m_actionMenu = nullptr;
    QMenu *m_presetsMenu = nullptr;
    QAction *m_openItem = nullptr;
    QAction *m_startTimeItem = nullptr;
    QAction *m_revealItem = nullptr;
    QAction *m_infoItem = nullptr;
    QAction *m_addItem = nullptr;
    QAction *m_removeItem = nullptr;
    QList<QAction *> m_sortItems;
    QWidget *m_inspector = nullptr;
    QLabel *m_inspectorName = nullptr;
    QLabel *m_inspectorPath = nullptr;
    QLabel *m_inspectorDate = nullptr;
    QPushButton *m_inspectorStartTime = nullptr;
    std::shared_ptr<ProjectSpec> m_currentProject;
    QList<QPointer<QMenu>> m_filesMenus;
    FileCabinetReceiver *m_previousReceiver = nullptr;
    // While the service sends a project's list: one notification at its end.
    bool m_loading = false;
    QString m_awaited;
    bool m_answered = false;
};
