/*
 * Puts a table model, field editor, window and menus over the list of job event presets that
 * CustomJobEvents holds. Changes made in the table, fields and buttons first ask okToModify; list
 * changes then go to CustomJobEvents, and changed() reloads the model and posts
 * ChangedNotification. Typing alters the selected preset in place and is saved when the window
 * closes. Job events taken from a project are copied and stripped of project state before they
 * join the list. The first controller built is the shared one, and outside the Server role a
 * controller also installs itself as presets receiver and import hook.
 */
#include "panes/jobevents/CustomJobEventsController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/DataManager.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "model/clients/ClientList.h"
#include "model/jobevents/JobEvent.h"
#include "model/jobevents/JobEventFactory.h"
#include "model/jobevents/TimedJobEvent.h"
#include "network/checkout/CheckoutController.h"
#include "network/client/ClientPermissionsController.h"
#include "network/client/NetClientGateway.h"
#include "panes/jobevents/JobEventPasteboard.h"
#include "panes/jobevents/PresetsTableModel.h"
#include "shell/main/AppController.h"
#include "shell/main/MainWindow.h"
#include "shell/registry/PaneRegistry.h"
#include "transfer/ValueCopies.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// Posted with the controller as sender, both after list changes and after each edit in the fields,
// so observers may hear it once a keystroke.
const QString CustomJobEventsController::ChangedNotification = u"customJobEventsChanged"_s;

namespace {

// Set by the first controller built and cleared only by that one's destructor. A controller built
// in between does not take its place.
CustomJobEventsController *s_sharedPresets = nullptr;

// When this permission rule is set, openCustomJobEvents shows the permissions alert instead of the
// window.
const QString PresetRateRule = u"jobEventRate"_s;
const QString RestoreDidFinish = u"RestoreDidFinish"_s;

// A number typed in the locale's form or the C form; none for other text.
std::optional<double> typedNumber(const QString &text)
{
    // Group separators are dropped before parsing: in US English "1,234.50" becomes "1234.50" and
    // gives 1234.5. Text the locale cannot read is tried in the C form, so "2.5" still gives 2.5
    // in French, where the decimal sign is a comma. Empty text gives none, and each caller decides
    // what that means.
    bool ok = false;
    QString trimmed = text.trimmed();
    trimmed.remove(QLocale().groupSeparator());
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

QIcon folderIcon()
{
    return QIcon::fromTheme(u"folder"_s);
}

// A preset keeps what an event is (kind, name, notes, rates, taxes) and none of what it
// was in its project: identifier, billing, time, log, timer, check-out and calendar link,
// at every level below it too.
void clearProjectState(JobEventGroup &event)
{
    for (const JobEventPtr &child : event.children())
        clearProjectState(*child);
    // A fresh identifier at every level keeps the preset apart from the event it was copied from,
    // and from a second preset made of the same event.
    event.setUniqueIdentifier(generateUniqueId());
    event.setCheckedout(false);
    event.setJobEventPaid(JobEventGroup::Unbilled);
    event.setJobEventTime(u"0:00:00"_s);
    event.setTimerRunning(false);
    // A single event of no calendar, as a new event is.
    event.setICalEventType(1);
    event.setICalLinkType(0);
    event.setCalEventID({});
    event.setRecurrences({});
    event.setRecurrenceJobEventIds({});
    // The user log and occurrence date are set through TimedJobEvent, so other kinds skip this
    // step.
    if (auto *timed = dynamic_cast<TimedJobEvent *>(&event)) {
        timed->setUserLog({});
        timed->setOccurrenceDate({});
    }
}

} // namespace

bool CustomJobEventsController::FormerImport::insertInCustomJobEvents(const JobEventPtr &preset) const
{
    // False tells the importer that nothing was added; the controller's own insertion would drop a
    // null silently.
    if (!preset)
        return false;
    m_owner.insertInCustomJobEvents(preset);
    return true;
}

CustomJobEventsController::CustomJobEventsController(QObject *parent, Role role)
    : QObject(parent)
    , m_role(role)
    , m_formerImport(*this)
{
    if (!s_sharedPresets)
        s_sharedPresets = this;
    CustomJobEvents::reloadJobEvents();
    m_model = new PresetsTableModel(this);
    // The model does not change the list itself: moves and cell edits come back through these two
    // handlers, so both pass the same permission check as the buttons.
    m_model->setMoveHandler([this](const QList<int> &rows, int row) { movePresets(rows, row); });
    m_model->setEditHandler([this](int row, const QString &key, const QVariant &value) {
        if (!okToModify()) {
            runRestrictionsAlert();
            return;
        }
        if (const JobEventPtr preset = m_model->preset(row)) {
            // The edit is made on the preset object itself, so the list needs no replacing; it is
            // saved, then the table and observers are told.
            preset->takeValueForKey(value, key);
            saveCustomJobEvents();
            changed();
        }
    });
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, RestoreDidFinish, nullptr, [this](const Notification &) { reloadAndAnnounce(); });
    // The server's presets are its own: it is neither checked out nor told of presets.
    if (m_role == Role::Server)
        return;
    center.addObserver(this, CheckoutController::WillCheckoutNotification, nullptr, [](const Notification &) { CustomJobEvents::prepareForCheckout(); });
    center.addObserver(this, ClientList::UserIsCheckedoutStatusChangedNotification, nullptr, [this](const Notification &) { reloadAndAnnounce(); });
    // The previous receiver and import hook are kept so that the destructor can put them back.
    m_previousReceiver = PresetsReceiver::exchange(this);
    m_previousImport = FormerImportHooks::exchange(&m_formerImport);
    PaneRegistry::shared().registerPane(PaneRegistry::Role::Presets, this);
}

CustomJobEventsController::~CustomJobEventsController()
{
    PaneRegistry::shared().unregisterPane(PaneRegistry::Role::Presets, this);
    // Each hook is put back only while it is still this controller's. If another has been
    // installed since, restoring would throw that one out. A Server controller installed none, so
    // both tests fail for it.
    if (&FormerImportHooks::current() == &m_formerImport)
        FormerImportHooks::setCurrent(m_previousImport);
    if (&PresetsReceiver::current() == this)
        PresetsReceiver::setCurrent(m_previousReceiver);
    // The observers' callbacks capture this controller, so they must be gone before it is.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The window goes first and takes the editor with it when the editor was placed inside. An
    // editor without a parent has no other owner and is deleted here; one under another parent is
    // left to that parent.
    delete m_window.data();
    if (m_editor && !m_editor->parent())
        delete m_editor.data();
    if (s_sharedPresets == this)
        s_sharedPresets = nullptr;
}

CustomJobEventsController *CustomJobEventsController::sharedInstance()
{
    return s_sharedPresets;
}

bool CustomJobEventsController::okToModify() const
{
    // Presets from the server are closed to everyone. The user's own are closed only when the
    // permission is restricted and the user is checked out at the same time; either condition
    // alone leaves them open.
    if (CustomJobEvents::usesServerJobEvents())
        return false;
    return !ClientPermissionsController::restrictedPermission() || !ClientList::userIsCheckedout();
}

bool CustomJobEventsController::useDefaultRate() const
{
    // The stored setting counts only while the presets may be edited; otherwise the answer is
    // false whatever was stored. The tax rates below follow the same rule.
    return okToModify() && CustomJobEvents::useDefaultRate();
}

bool CustomJobEventsController::useDefaultTaxRates() const
{
    return okToModify() && CustomJobEvents::useDefaultTaxRates();
}

void CustomJobEventsController::setDefaultRateInfo(const QVariantMap &info)
{
    CustomJobEvents::setDefaultRateInfo(info);
}

void CustomJobEventsController::runRestrictionsAlert() const
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Custom Job Events"),
                                              tr("You can not edit these custom job events because they were provided by your system administrator."),
                                              {tr("OK")});
}

void CustomJobEventsController::changed()
{
    // The model is reloaded before the notification goes out, so an observer that looks at the
    // table finds the new rows.
    if (m_model)
        m_model->reload();
    NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

void CustomJobEventsController::reloadAndAnnounce()
{
    CustomJobEvents::reloadJobEvents();
    changed();
}

void CustomJobEventsController::saveCustomJobEvents()
{
    CustomJobEvents::saveCustomJobEvents();
}

void CustomJobEventsController::insertInCustomJobEvents(const JobEventPtr &preset)
{
    if (!preset)
        return;
    CustomJobEvents::insertInCustomJobEvents(preset);
    changed();
    // The new row is in the model only after changed() has reloaded it, so it is selected
    // afterwards. The table exists only once the editor was built; without it the insertion still
    // happens.
    if (m_table)
        m_table->selectRow(m_model->rowCount() - 1);
    saveCustomJobEvents();
}

void CustomJobEventsController::insertInCustomJobEvents(const QList<JobEventPtr> &presets)
{
    // Nulls are skipped, and a list with nothing else in it returns early, without a reload,
    // notification or save. Otherwise the whole batch shares one of each, and the last row ends up
    // selected.
    bool any = false;
    for (const JobEventPtr &preset : presets) {
        if (!preset)
            continue;
        CustomJobEvents::insertInCustomJobEvents(preset);
        any = true;
    }
    if (!any)
        return;
    changed();
    if (m_table)
        m_table->selectRow(m_model->rowCount() - 1);
    saveCustomJobEvents();
}

JobEventPtr CustomJobEventsController::presetFromJobEvent(const JobEventGroupSpec &event)
{
    // Presets are no stored job events: they stay out of the table of events by identifier.
    const DataManager::ClosedToAdditions closed;
    // The factory picks the class for the event's type; a type it makes nothing of yields null,
    // which callers have to filter out.
    JobEventPtr preset = JobEventFactory::jobEventByType(int(event.jobEventType()));
    if (!preset)
        return {};
    // The properties are copied first and the project state cleared second. In the other order the
    // copy could bring the project's values back.
    setPropertiesFromJobEventSpec(*preset, event);
    clearProjectState(*preset);
    return preset;
}

void CustomJobEventsController::createJobEventFromTable(const QList<std::shared_ptr<JobEventGroupSpec>> &selected)
{
    if (CustomJobEvents::usesServerJobEvents()) {
        runRestrictionsAlert();
        return;
    }
    QList<JobEventPtr> presets;
    for (const auto &event : selected) {
        // A null result may enter the list here, as insertInCustomJobEvents skips nulls.
        if (event)
            presets.append(presetFromJobEvent(*event));
    }
    insertInCustomJobEvents(presets);
}

void CustomJobEventsController::runPasteRefusal(const QString &text) const
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Custom Job Events"), text, {tr("OK")});
}

bool CustomJobEventsController::paste()
{
    // Every refusal below returns before the list is touched, so a failed paste leaves the presets
    // as they were.
    if (!okToModify()) {
        runRestrictionsAlert();
        return false;
    }
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(JobEventPasteboard::MimeType)) {
        runPasteRefusal(tr("The clipboard holds no job events. Copy job events from a project's list to make presets of them."));
        return false;
    }
    // No value means that the data could not be decoded at all. Data that decodes but yields no
    // preset is caught after the loop and gets the same message.
    const std::optional<QList<JobEventGroupSpecPtr>> copies = JobEventPasteboard::decode(data->data(JobEventPasteboard::MimeType));
    if (!copies) {
        runPasteRefusal(tr("The job events on the clipboard cannot be read. No preset was added."));
        return false;
    }
    QList<JobEventPtr> presets;
    for (const JobEventGroupSpecPtr &copy : *copies) {
        if (JobEventPtr preset = presetFromJobEvent(*copy))
            presets.append(preset);
    }
    if (presets.isEmpty()) {
        runPasteRefusal(tr("The job events on the clipboard cannot be read. No preset was added."));
        return false;
    }
    // One save and one announcement for all of them: a clipboard of many copies never
    // writes the presets file once a copy.
    insertInCustomJobEvents(presets);
    return true;
}

void CustomJobEventsController::movePresets(const QList<int> &rows, int row)
{
    if (!okToModify()) {
        runRestrictionsAlert();
        return;
    }
    // The work is done on a copy of the list, which is stored only at the end, so the early return
    // for an invalid row leaves the presets unchanged.
    QList<JobEventPtr> presets = CustomJobEvents::customJobEvents();
    QList<int> sorted = rows;
    // Sorted and without duplicates, so that a row named twice is taken out once and the moved
    // presets keep their order in the list: 3, 1, 3 becomes 1, 3.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<JobEventPtr> moved;
    int destination = row < 0 || row > presets.size() ? int(presets.size()) : row;
    for (int each : std::as_const(sorted)) {
        if (each < 0 || each >= presets.size())
            return;
        moved.append(presets.at(each));
        if (each < destination)
            --destination;
    }
    // Taken out from the last, so that every index still names the row it named.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        presets.removeAt(*it);
    for (qsizetype i = 0; i < moved.size(); ++i)
        presets.insert(destination + i, moved.at(i));
    CustomJobEvents::setCustomJobEvents(presets);
    changed();
    saveCustomJobEvents();
    if (m_table) {
        // The selection is made anew after the reload, following the presets to their new rows.
        m_table->clearSelection();
        for (qsizetype i = 0; i < moved.size(); ++i)
            m_table->selectionModel()->select(m_model->index(int(destination + i), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void CustomJobEventsController::setUsesServerJobEvents(bool uses)
{
    // Compared before and after the switch, so canEditChanged is sent only when the answer really
    // changed.
    const bool before = canEdit();
    CustomJobEvents::setUsesServerJobEvents(uses);
    if (before != canEdit())
        Q_EMIT canEditChanged(canEdit());
    // The fields are opened or closed again even without that signal; with no row selected they
    // stay closed.
    if (m_editor)
        setFieldsEditable(selectedRow() >= 0);
}

void CustomJobEventsController::setServerCustomJobEvents(const QList<ArchivablePtr> &presets)
{
    QList<JobEventPtr> events;
    for (const ArchivablePtr &object : presets) {
        // Objects of other classes, and nulls, fail the cast and are left out. The list is handed
        // over as the server's and is not saved here.
        if (auto event = std::dynamic_pointer_cast<JobEventGroup>(object))
            events.append(event);
    }
    CustomJobEvents::setServerCustomJobEvents(events);
    changed();
}

std::shared_ptr<JobEventGroup> CustomJobEventsController::jobEventPresetMatchingName(const QString &name) const
{
    return CustomJobEvents::customJobEventMatchingName(name);
}

// ---- Menus

void CustomJobEventsController::addPresetItems(QMenu &menu, const std::function<void(QAction &item, int tag, bool isGroup)> &wire)
{
    // A tag is the preset's position in the full list, nameless presets included, though those get
    // no item. With "Design", an empty name and "Travel", the items carry 0 and 2. Tags hold for
    // the list as it was when the menu was built.
    const QList<JobEventPtr> &presets = CustomJobEvents::customJobEvents();
    bool anyPreset = false;
    for (int tag = 0; tag < presets.size(); ++tag) {
        const JobEventPtr &preset = presets.at(tag);
        if (preset->jobEventName().isEmpty())
            continue;
        anyPreset = true;
        QAction *item = menu.addAction(preset->jobEventName());
        item->setData(tag);
        const bool isGroup = preset->jobEventType() == JobEventGroup::GroupType;
        if (isGroup)
            item->setIcon(folderIcon());
        // The caller decides what choosing the item does, which lets the two menus treat groups
        // differently.
        wire(*item, tag, isGroup);
    }
    if (!anyPreset)
        menu.addAction(tr("No Custom Job Events"))->setEnabled(false);
    menu.addSeparator();
    menu.addAction(tr("Edit..."), [] {
        // The controller is looked up when the item is chosen, not when the menu is built, so a
        // menu that outlives it does nothing here.
        if (CustomJobEventsController *presets = sharedInstance())
            presets->openCustomJobEvents();
    });
}

QMenu *CustomJobEventsController::customEventsMenu(PresetMenuTarget &target, QWidget *parent)
{
    // The actions keep a reference to the target, which must therefore live as long as the menu.
    // The fixed items carry -1, which is no position in the list.
    auto *menu = new QMenu(parent);
    QAction *add = menu->addAction(tr("Add Job Event"), [&target] { target.addNewJobEvent(); });
    add->setData(-1);
    QAction *group = menu->addAction(folderIcon(), tr("Add Job Event Group"), [&target] { target.addNewJobEventGroup(); });
    group->setData(-1);
    menu->addSeparator();
    addPresetItems(*menu, [&target](QAction &item, int tag, bool) {
        QObject::connect(&item, &QAction::triggered, &item, [&target, tag] { target.addNewJobEventFromMenu(tag); });
    });
    return menu;
}

QMenu *CustomJobEventsController::customChildEventsMenu(PresetMenuTarget &target, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Here -1 also reaches the target, as the sign for a child event made without a preset.
    menu->addAction(tr("Untitled"), [&target] { target.addNewChildJobEventFromMenu(-1); })->setData(-1);
    menu->addSeparator();
    addPresetItems(*menu, [&target](QAction &item, int tag, bool isGroup) {
        // A group holds no group: shown, but not to be chosen.
        if (isGroup)
            item.setEnabled(false);
        else
            QObject::connect(&item, &QAction::triggered, &item, [&target, tag] { target.addNewChildJobEventFromMenu(tag); });
    });
    return menu;
}

QMenu *CustomJobEventsController::customTimedEventsMenu(const std::function<void(int tag)> &chosen, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QList<JobEventPtr> &presets = CustomJobEvents::customJobEvents();
    // Tags count the whole list, not just the timed presets shown, so they match those of the
    // other menus. Unlike there, no item is added when nothing fits, and the menu may be empty.
    for (int tag = 0; tag < presets.size(); ++tag) {
        const JobEventPtr &preset = presets.at(tag);
        if (preset->jobEventType() != JobEventGroup::TimedType || preset->jobEventName().isEmpty())
            continue;
        menu->addAction(preset->jobEventName(), [chosen, tag] { chosen(tag); })->setData(tag);
    }
    return menu;
}

// ---- The window

QDialog *CustomJobEventsController::window()
{
    // Built on first use and kept, so closing and opening again shows the same widgets.
    if (m_window)
        return m_window;
    m_window = new QDialog(AppController::mainWindow());
    m_window->setObjectName(u"customJobEvents"_s);
    m_window->setWindowTitle(tr("Custom Job Events"));
    auto *layout = new QVBoxLayout(m_window);
    // The window keeps the main window's menus out while it is open: it has an Edit menu
    // of its own.
    auto *menus = new QMenuBar(m_window);
    menus->setObjectName(u"customJobEventsMenus"_s);
    QMenu *edit = menus->addMenu(tr("&Edit"));
    edit->setObjectName(u"editMenu"_s);
    layout->setMenuBar(menus);
    // The layout makes the window the editor's parent, and so its owner. This call also has to
    // come before m_pasteAction is used, because building the editor is what creates that action.
    layout->addWidget(editor(), 1);
    edit->addAction(m_pasteAction);
    // Also while the OK button has the keyboard.
    m_window->addAction(m_pasteAction);
    auto *ok = new QDialogButtonBox(QDialogButtonBox::Ok, m_window);
    layout->addWidget(ok);
    connect(ok, &QDialogButtonBox::accepted, m_window, &QDialog::accept);
    // Sent however the dialog ends, by OK, Escape or its close button, so there is no way out that
    // discards the edits.
    connect(m_window, &QDialog::finished, this, [this] { windowWillClose(); });
    return m_window;
}

QAction *CustomJobEventsController::pasteAction()
{
    // The action is made together with the editor, so asking for it builds the editor if need be.
    editor();
    return m_pasteAction;
}

QWidget *CustomJobEventsController::editor()
{
    if (!m_editor)
        buildEditor();
    return m_editor;
}

void CustomJobEventsController::buildEditor()
{
    // Made without a parent, as it may be placed in the window or elsewhere; until then the
    // destructor looks after it.
    m_editor = new QWidget;
    m_editor->setObjectName(u"customJobEventsEditor"_s);
    auto *layout = new QHBoxLayout(m_editor);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    m_table = new QTableView(m_editor);
    // Has to come before the connections to the selection model below, because setting a model
    // gives the view a new selection model.
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setDragDropMode(QAbstractItemView::InternalMove);
    // Drops go between rows instead of onto one, which would overwrite a preset.
    m_table->setDragDropOverwriteMode(false);
    m_table->setDropIndicatorShown(true);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(PresetsTableModel::NameColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->resizeSection(PresetsTableModel::TypeColumn, 24);
    left->addWidget(m_table);
    auto *buttons = new QHBoxLayout;
    // Ctrl+V anywhere in the presets but in their text fields, which paste text.
    m_pasteAction = new QAction(tr("Paste"), m_editor);
    m_pasteAction->setObjectName(u"paste"_s);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    m_pasteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_pasteAction, &QAction::triggered, this, &CustomJobEventsController::paste);
    m_editor->addAction(m_pasteAction);
    m_addButton = new QPushButton(u"+"_s, m_editor);
    m_addButton->setObjectName(u"add"_s);
    m_deleteButton = new QPushButton(u"-"_s, m_editor);
    m_deleteButton->setObjectName(u"delete"_s);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch();
    left->addLayout(buttons);
    layout->addLayout(left, 1);

    auto *form = new QFormLayout;
    m_typePopUp = new QComboBox(m_editor);
    const std::pair<QString, int> types[]
        = {{tr("Timed"), JobEventGroup::TimedType},     {tr("Flat Rate"), JobEventGroup::FlatRateType}, {tr("Quantity"), JobEventGroup::QuantityType},
           {tr("Payment"), JobEventGroup::PaymentType}, {tr("Group"), JobEventGroup::GroupType},        {tr("Mileage"), JobEventGroup::MileageType}};
    // The type travels as item data, so the order of the titles can change without changing what
    // is chosen or shown.
    for (const auto &[title, type] : types)
        m_typePopUp->addItem(title, type);
    m_nameField = new QLineEdit(m_editor);
    m_nameField->setObjectName(u"name"_s);
    m_rateField = new QLineEdit(m_editor);
    m_rateField->setObjectName(u"rate"_s);
    m_notesView = new QPlainTextEdit(m_editor);
    m_notesView->setObjectName(u"notes"_s);
    m_taxableSwitch = new QCheckBox(tr("Taxable"), m_editor);
    m_tax1Field = new QLineEdit(m_editor);
    m_tax1Field->setObjectName(u"tax1"_s);
    m_tax2Field = new QLineEdit(m_editor);
    m_tax2Field->setObjectName(u"tax2"_s);
    m_markupSwitch = new QCheckBox(tr("Markup"), m_editor);
    m_markupField = new QLineEdit(m_editor);
    m_markupField->setObjectName(u"markupRate"_s);
    form->addRow(tr("Type:"), m_typePopUp);
    form->addRow(tr("Name:"), m_nameField);
    form->addRow(tr("Rate:"), m_rateField);
    form->addRow(m_taxableSwitch);
    form->addRow(tr("Tax 1:"), m_tax1Field);
    form->addRow(tr("Tax 2:"), m_tax2Field);
    form->addRow(m_markupSwitch, m_markupField);
    form->addRow(tr("Notes:"), m_notesView);
    layout->addLayout(form, 1);

    connect(m_addButton, &QPushButton::clicked, this, &CustomJobEventsController::addJobEvent);
    connect(m_deleteButton, &QPushButton::clicked, this, &CustomJobEventsController::deleteJobEvent);
    // The signals activated, textEdited and clicked come from the user alone, so filling the
    // fields from code does not start an edit through them.
    connect(m_typePopUp, &QComboBox::activated, this, [this](int index) { changeType(m_typePopUp->itemData(index).toInt()); });
    for (QLineEdit *field : {m_nameField, m_rateField, m_tax1Field, m_tax2Field, m_markupField})
        connect(field, &QLineEdit::textEdited, this, &CustomJobEventsController::extractFields);
    // The notes have no such signal: textChanged also comes when code sets the text. Without the
    // test, populating would write half-filled fields back into the preset.
    connect(m_notesView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_populating)
            extractFields();
    });
    for (QCheckBox *box : {m_taxableSwitch, m_markupSwitch})
        connect(box, &QCheckBox::clicked, this, &CustomJobEventsController::extractFields);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CustomJobEventsController::selectionChanged);
    // A model reset empties the selection without sending selectionChanged, so the fields would go
    // on showing a preset that is no longer selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CustomJobEventsController::selectionChanged);
    // Brings the fields into their blank, closed state before anything is selected.
    selectionChanged();
}

void CustomJobEventsController::openCustomJobEvents()
{
    if (InterfaceHooks::current().permissionRuleIsSet(PresetRateRule)) {
        NetClientGateway::runPermissionsAlertPanel();
        return;
    }
    // Reloaded at every opening, as the window and its model are kept in between.
    m_model->reload();
    QDialog *dialog = window();
    dialog->setWindowModality(Qt::WindowModal);
    // Returns at once instead of waiting for the dialog; what belongs to closing happens in
    // windowWillClose.
    dialog->show();
    dialog->raise();
}

int CustomJobEventsController::selectedRow() const
{
    if (!m_table)
        return -1;
    // Several rows may be selected, in any order, and the fields show the lowest one in the table:
    // with rows 4 and 1 selected the answer is 4. With none selected, or no table yet, it is -1.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    int last = -1;
    for (const QModelIndex &index : rows)
        last = std::max(last, index.row());
    return last;
}

void CustomJobEventsController::selectionChanged()
{
    const JobEventPtr preset = m_model->preset(selectedRow());
    populateFields(preset);
    if (!preset)
        setFieldsBlank();
    // Comes last, since it decides from the selected preset's type which fields open.
    setFieldsEditable(preset != nullptr);
}

void CustomJobEventsController::populateFields(const JobEventPtr &preset)
{
    if (!m_editor || !preset)
        return;
    // A count rather than a flag, so nested filling stays marked until the outermost one is done.
    // While it is above zero extractFields does nothing.
    ++m_populating;
    const auto *leaf = dynamic_cast<const JobEvent *>(preset.get());
    if (leaf) {
        m_tax1Field->setText(QLocale().toString(leaf->tax1()));
        m_tax2Field->setText(QLocale().toString(leaf->tax2()));
        m_taxableSwitch->setChecked(leaf->taxable() != 0);
    }
    m_typePopUp->setCurrentIndex(m_typePopUp->findData(preset->jobEventType()));
    m_nameField->setText(preset->jobEventName());
    // The shown text is remembered so that extractFields can tell a typed rate from one merely
    // displayed.
    m_shownRate = PresetsTableModel::rateText(*preset);
    m_rateField->setText(m_shownRate);
    m_notesView->setPlainText(preset->jobEventNotes());
    m_markupSwitch->setChecked(preset->markup() != 0);
    m_markupField->setText(QLocale().toString(preset->markupRate()));
    --m_populating;
}

void CustomJobEventsController::setFieldsEditable(bool editable)
{
    if (!m_editor)
        return;
    const bool open = editable && canEdit();
    const JobEventPtr preset = m_model->preset(selectedRow());
    // A group has no rate, tax or markup to edit here, so only its name, type and notes open.
    const bool leaf = preset && preset->jobEventType() != JobEventGroup::GroupType;
    for (QWidget *field : {static_cast<QWidget *>(m_nameField), static_cast<QWidget *>(m_typePopUp)})
        field->setEnabled(open);
    for (QWidget *field : {static_cast<QWidget *>(m_taxableSwitch), static_cast<QWidget *>(m_tax1Field), static_cast<QWidget *>(m_tax2Field),
                           static_cast<QWidget *>(m_rateField), static_cast<QWidget *>(m_markupSwitch), static_cast<QWidget *>(m_markupField)})
        field->setEnabled(open && leaf);
    // Read-only instead of disabled, so long notes can still be scrolled and copied.
    m_notesView->setReadOnly(!open);
    // Needs no selected preset, unlike deletion; otherwise nothing could be added to an empty
    // list.
    m_addButton->setEnabled(canEdit());
    m_deleteButton->setEnabled(open);
}

void CustomJobEventsController::setFieldsBlank()
{
    if (!m_editor)
        return;
    ++m_populating;
    m_nameField->clear();
    m_rateField->clear();
    // Cleared with the field, so that no earlier preset's rate text is left for the next
    // comparison.
    m_shownRate.clear();
    m_notesView->clear();
    m_taxableSwitch->setChecked(false);
    m_markupSwitch->setChecked(false);
    m_markupField->setText(QLocale().toString(0));
    --m_populating;
}

void CustomJobEventsController::extractFields()
{
    // Writes the fields into the one preset they show, even when several rows are selected.
    // Nothing is saved here, as this runs at every keystroke.
    const int row = selectedRow();
    if (row < 0 || !m_editor || m_populating)
        return;
    if (!okToModify()) {
        runRestrictionsAlert();
        // The refused typing is replaced by the preset's stored values.
        populateFields(m_model->preset(row));
        return;
    }
    const JobEventPtr preset = m_model->preset(row);
    if (!preset)
        return;
    // Both the class and the stored type are asked, so an object that is marked as a group keeps
    // its taxes untouched.
    if (auto *leaf = dynamic_cast<JobEvent *>(preset.get()); leaf && preset->jobEventType() != JobEventGroup::GroupType) {
        // Empty or unreadable text counts as 0 for the taxes and the markup, while an unreadable
        // rate below leaves the old rate in place.
        leaf->setTax1(float(typedNumber(m_tax1Field->text()).value_or(0)));
        leaf->setTax2(float(typedNumber(m_tax2Field->text()).value_or(0)));
        leaf->setTaxable(m_taxableSwitch->isChecked() ? 1 : 0);
    }
    preset->setJobEventNotes(m_notesView->toPlainText());
    preset->setJobEventName(m_nameField->text());
    // The rate changes only when its text did: a rate finer than the field shows stays
    // exact, and a typed rate is read in double precision.
    if (m_rateField->text() != m_shownRate) {
        if (const std::optional<double> rate = typedNumber(m_rateField->text())) {
            preset->setJobEventRate(*rate);
            // The accepted text becomes the new basis for comparison. After "12" the rate is 12;
            // "12x" is no number, so rate and basis both stay, and removing the "x" changes
            // nothing more.
            m_shownRate = m_rateField->text();
        }
    }
    preset->setMarkup(m_markupSwitch->isChecked() ? 1 : 0);
    preset->setMarkupRate(float(typedNumber(m_markupField->text()).value_or(0)));
    const QModelIndex topLeft = m_model->index(row, 0);
    // Only the edited row is announced. Calling changed() would reload the model and could cost
    // the selection, and with it the fields, in the middle of typing.
    Q_EMIT m_model->dataChanged(topLeft, m_model->index(row, PresetsTableModel::ColumnCount - 1));
    NotificationCenter::defaultCenter().post(ChangedNotification, this);
}

void CustomJobEventsController::addJobEvent()
{
    if (!okToModify()) {
        runRestrictionsAlert();
        return;
    }
    {
        // Held while the new event is made and inserted, as a preset must not enter the table of
        // events by identifier.
        const DataManager::ClosedToAdditions closed;
        insertInCustomJobEvents(JobEventFactory::jobEventByType(JobEventGroup::TimedType));
    }
    // The insertion has selected the new row, so the name typed next belongs to the new preset.
    if (m_nameField)
        m_nameField->setFocus();
}

void CustomJobEventsController::deleteJobEvent()
{
    if (!okToModify()) {
        runRestrictionsAlert();
        return;
    }
    if (!m_table)
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Removed from the highest row down, so the rows still to go keep their numbers. Rows 1 and 3
    // of A, B, C, D: D goes first, then B, leaving A and C.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    QList<JobEventPtr> presets = CustomJobEvents::customJobEvents();
    for (int row : std::as_const(rows)) {
        if (row < presets.size())
            presets.removeAt(row);
    }
    CustomJobEvents::setCustomJobEvents(presets);
    changed();
    saveCustomJobEvents();
}

void CustomJobEventsController::changeType(int type)
{
    if (!okToModify()) {
        runRestrictionsAlert();
        return;
    }
    if (!m_table)
        return;
    QList<JobEventPtr> presets = CustomJobEvents::customJobEvents();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    QList<int> changedRows;
    // The replacements are presets too and stay out of the table of events while they are made.
    const DataManager::ClosedToAdditions closed;
    for (const QModelIndex &index : rows) {
        const int row = index.row();
        if (row >= presets.size())
            continue;
        // The type decides the class, so changing it takes a new object. The old preset's
        // dictionary carries its values over, with the new type put in place of the old.
        QVariantMap dictionary = presets.at(row)->customJobEventDictionary();
        dictionary.insert(u"jobEventType"_s, type);
        // When the factory makes nothing of the dictionary, the old preset stays at its row and is
        // not selected again.
        if (JobEventPtr replacement = JobEventFactory::jobEventByType(type, dictionary)) {
            replacement->setJobEventType(type);
            presets.replace(row, replacement);
            changedRows.append(row);
        }
    }
    CustomJobEvents::setCustomJobEvents(presets);
    changed();
    // Plain row numbers were kept because indexes taken before changed() do not outlast a model
    // reset. Selecting the rows again also refills the fields from the new objects.
    for (int row : std::as_const(changedRows))
        m_table->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CustomJobEventsController::windowWillClose()
{
    // Takes what the fields hold one last time, but only for a list that is not the server's and
    // without a restricted permission.
    if (!CustomJobEvents::listIsServers() && !ClientPermissionsController::restrictedPermission())
        extractFields();
    // The edits made in the fields and the changes of type have not been written until now.
    saveCustomJobEvents();
    NotificationCenter::defaultCenter().post(ChangedNotification, this);
}
