#pragma once

#include "model/former/FormerProductImport.h"
#include "model/jobevents/CustomJobEvents.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/NetClientReceivers.h"
#include "shell/registry/ShellPane.h"
#include "transfer/InterfaceHooks.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class JobEventGroupSpec;
class PresetsTableModel;
class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

// What the preset menus call: adding a job event, a group, a preset's copy, or a preset's
// copy in the selected group. `tag` is the preset's place in the presets list, -1 for none.
class PresetMenuTarget
{
public:
    virtual ~PresetMenuTarget() = default;
    virtual void addNewJobEvent() { }
    virtual void addNewJobEventGroup() { }
    virtual void addNewJobEventFromMenu(int tag) { Q_UNUSED(tag) }
    virtual void addNewChildJobEventFromMenu(int tag) { Q_UNUSED(tag) }
};

// The job event presets of the whole application (the model's CustomJobEvents) and their
// window. It takes the presets a workgroup server provides in place of the user's own,
// read-only, keeps the default rate settings, and builds the preset menus. Every change of
// the presets posts "customJobEventsChanged".
class CustomJobEventsController
    : public QObject
    , public ShellPane
    , public PresetsReceiver
    , public InterfaceHooks
{
    Q_OBJECT

public:
    static const QString ChangedNotification; // "customJobEventsChanged"

    // Whose presets it edits: the client's, which a server may provide, or a workgroup
    // server's own, which it provides to its users.
    enum class Role { Client, Server };

    // Reloads the presets. A client's also installs itself as the receiver of the server's
    // presets and as the store of the former product's presets, and registers as the
    // presets pane; a server's does none of that and is shown through editor().
    explicit CustomJobEventsController(QObject *parent = nullptr, Role role = Role::Client);
    ~CustomJobEventsController() override;

    // The live instance, or null.
    static CustomJobEventsController *sharedInstance();

    // Editing rights: never while the server provides the presets; a restricted user only
    // while not checked out.
    bool okToModify() const;
    bool canEdit() const { return !CustomJobEvents::usesServerJobEvents(); }
    // The default rate settings apply only where the presets may be edited.
    bool useDefaultRate() const;
    bool useDefaultTaxRates() const;
    QVariantMap defaultRateInfo() const { return CustomJobEvents::defaultRateInfo(); }
    void setDefaultRateInfo(const QVariantMap &info);
    void runRestrictionsAlert() const;

    // Appends the preset and saves.
    void insertInCustomJobEvents(const JobEventPtr &preset);
    // Appends the presets in order, then announces and saves them once.
    void insertInCustomJobEvents(const QList<JobEventPtr> &presets);
    void saveCustomJobEvents();
    // Presets made from the job event list's selected events; none while the server
    // provides them.
    void createJobEventFromTable(const QList<std::shared_ptr<JobEventGroupSpec>> &selected);
    // Presets made from the job events on the clipboard (the job event list's copy), each
    // appended; false, with an alert, when the presets may not change or the clipboard holds
    // no job events that can be read. What is on the clipboard may come from any program of
    // the desktop: it is read within the job event copies' bounds and classes, and the
    // presets it makes are saved once, however many there are. The window's Edit menu and
    // the typed shortcut run it.
    bool paste() override;
    // Moves the presets at the rows, keeping their order, to the place above `row` (-1 or
    // past the end: to the end).
    void movePresets(const QList<int> &rows, int row);

    // The preset menus; an item's data is the preset's place in the presets list.
    static QMenu *customEventsMenu(PresetMenuTarget &target, QWidget *parent = nullptr);
    static QMenu *customChildEventsMenu(PresetMenuTarget &target, QWidget *parent = nullptr);
    // One item a named timed preset, calling `chosen` with its place.
    static QMenu *customTimedEventsMenu(const std::function<void(int tag)> &chosen, QWidget *parent = nullptr);

    // The window.
    void openCustomJobEvents();
    QDialog *window();
    // The table and the fields without the window, for a window of the server's; made on
    // first use and owned by whoever takes it in.
    QWidget *editor();
    PresetsTableModel *tableModel() const { return m_model; }
    QTableView *tableView() const { return m_table; }
    // The editor's Paste, for the Edit menu of the window that holds it (its shortcut acts
    // only inside the editor, where the text fields paste text).
    QAction *pasteAction();
    void addJobEvent();
    void deleteJobEvent();
    // Takes the fields into the selected preset.
    void extractFields();
    void changeType(int type);
    void windowWillClose();

    // PresetsReceiver
    void setUsesServerJobEvents(bool uses) override;
    void setServerCustomJobEvents(const QList<ArchivablePtr> &presets) override;

    // InterfaceHooks
    std::shared_ptr<JobEventGroup> jobEventPresetMatchingName(const QString &name) const override;
    const InterfaceHooks *interfaceHooks() const override { return this; }

Q_SIGNALS:
    void canEditChanged(bool canEdit);

private:
    // The former product's presets, once each, at a single-user start.
    class FormerImport : public FormerImportHooks
    {
    public:
        explicit FormerImport(CustomJobEventsController &owner)
            : m_owner(owner)
        {
        }
        bool insertInCustomJobEvents(const JobEventPtr &preset) const override;

    private:
        CustomJobEventsController &m_owner;
    };

    // One item a named preset, tagged with its index (groups with the folder image) and
    // wired by the caller; "No Custom Job Events" when there is none, then "Edit...".
    static void addPresetItems(QMenu &menu, const std::function<void(QAction &item, int tag, bool isGroup)> &wire);
    // A preset made from the job event: of its kind, unpaid, without time or log, under new
    // identifiers; none for a kind the presets lack.
    static JobEventPtr presetFromJobEvent(const JobEventGroupSpec &event);
    void runPasteRefusal(const QString &text) const;
    void reloadAndAnnounce();
    void changed();
    void buildEditor();
    int selectedRow() const;
    void selectionChanged();
    void populateFields(const JobEventPtr &preset);
    void setFieldsEditable(bool editable);
    void setFieldsBlank();

    const Role m_role;
    PresetsTableModel *m_model = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QDialog> m_window;
    QTableView *m_table = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLineEdit *m_rateField = nullptr;
    QPlainTextEdit *m_notesView = nullptr;
    QCheckBox *m_taxableSwitch = nullptr;
    QLineEdit *m_tax1Field = nullptr;
    QLineEdit *m_tax2Field = nullptr;
    QCheckBox *m_markupSwitch = nullptr;
    QLineEdit *m_markupField = nullptr;
    QComboBox *m_typePopUp = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QAction *m_pasteAction = nullptr;
    // The rate as the field showed it: the preset's exact rate stays until the text changes.
    QString m_shownRate;
    int m_populating = 0;
    FormerImport m_formerImport;
    PresetsReceiver *m_previousReceiver = nullptr;
    const FormerImportHooks *m_previousImport = nullptr;
};
