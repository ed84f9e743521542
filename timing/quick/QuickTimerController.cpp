/*
 * Shows a list of timed events in a window with two layouts and moves events in and out of that
 * list. A table model reads the shared QuickTimerList directly. A change of the list resets the
 * model, which refreshes the choice boxes and buttons, while timer ticks arrive as notifications
 * and only repaint. Events come in from the user, from a property list file or from a bus signal,
 * and leave by a confirmed deletion or by being sent to the service. Widgets exist only after
 * loadWindow(), so code reachable earlier checks for them first.
 */
#include "timing/quick/QuickTimerController.h"

#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"
#include "model/jobevents/CustomJobEvents.h"
#include "network/client/JobEventRequestBatch.h"
#include "network/client/NetClientController.h"
#include "panes/jobevents/CustomJobEventsController.h"
#include "panes/jobevents/JobEventListController.h"
#include "panes/projects/ProjectListDragAndDrop.h"
#include "shell/exchange/InterAppCommunication.h"
#include "timing/TimingLogging.h"
#include "timing/quick/QuickTimerList.h"
#include "transfer/ValueCopies.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/JobEventSpecFactory.h"
#include "transfer/projects/ProjectSpec.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Keys and names shared beyond this class: the first is a settings key, the second names the
// window and begins the key of its frame, the third is compared with the first argument of a bus
// signal.
const QString QuickTimerController::FullViewDefault = u"QTWindowInFullView"_s;
const QString QuickTimerController::FrameName = u"QuickTimerWindow"_s;
const QString QuickTimerController::WidgetNotification = u"eventsFromJuvoWidgetAvailable"_s;

namespace {

// Gives the key "QuickTimerWindow Frame", used for both writing and reading the frame, so the two
// can't drift apart.
QString frameDefault()
{
    return QuickTimerController::FrameName + u" Frame"_s;
}

// Looks strings up in the controller's translation context. The table model below has no Q_OBJECT,
// so its own tr() would search under its base class instead.
QString text(const char *source)
{
    return QCoreApplication::translate("QuickTimerController", source);
}

// A value of a received signal with nested maps and lists as Qt values.
QVariant plainValue(const QVariant &value, int depth = 0)
{
    // Nesting comes from another program, so the recursion is bounded. Depths 0 to 8 are converted
    // and anything deeper becomes an invalid value. Each variant wrapper takes a level too: a map
    // (0) holding a wrapped (1) list (2) of wrapped (3) maps (4) reaches its wrapped entries at 5
    // and their values at 6.
    if (depth > 8)
        return {};
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant(), depth + 1);
    // Values that Qt has already turned into ordinary types, such as strings and numbers, end the
    // recursion here.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;
    // The const matters: on a non-const QDBusArgument, calls such as beginMapEntry() and endMap()
    // choose the overloads that write a message instead of reading one.
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() == QDBusArgument::MapType) {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Reading moves the argument forward, so the key has to be taken before its value, and
            // both before the entry is closed.
            const QVariant key = argument.asVariant();
            const QVariant entry = argument.asVariant();
            argument.endMapEntry();
            map.insert(key.toString(), plainValue(entry, depth + 1));
        }
        argument.endMap();
        return map;
    }
    if (argument.currentType() == QDBusArgument::ArrayType) {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list.append(plainValue(argument.asVariant(), depth + 1));
        argument.endArray();
        return list;
    }
    // Other kinds of argument, such as structures, are not converted and give an invalid value.
    return {};
}

// The window's frame when last laid out; the window manager keeps it on the screens.
QRect storedFrame()
{
    const QVariantList values = Defaults::standard().arrayForKey(frameDefault());
    // Anything but four numbers, including nothing stored yet, gives a null rectangle.
    // loadWindow() finds it not valid and then leaves the window's position alone.
    if (values.size() != 4)
        return {};
    return QRect(values.at(0).toInt(), values.at(1).toInt(), values.at(2).toInt(), values.at(3).toInt());
}

} // namespace

// The list's events as rows: name (editable), time, client, project and group.
class QuickTimerTableModel : public QAbstractTableModel
{
public:
    // The order is the order on screen and also the index into the titles in headerData(). A new
    // column goes before ColumnCount and needs a title there and a case in data().
    enum Column { Name, Time, Client, Project, Group, ColumnCount };

    explicit QuickTimerTableModel(QuickTimerList &list, QObject *parent)
        : QAbstractTableModel(parent)
        , m_list(list)
    {
        // The signal doesn't say which rows changed, so the whole model is reset. This also drops
        // the view's selection, which is why loadWindow() listens for modelReset.
        connect(&list, &QuickTimerList::eventsChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }

    QuickTimerEventPtr eventAt(int row) const { return m_list.objectInQuickTimerEventsAtIndex(row); }
    // Repaints the cells through dataChanged rather than a reset, so the selection survives each
    // tick. An empty list is left out because its last row would be -1, which makes no valid
    // index.
    void ticked()
    {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }

    // A table has no rows below a cell, so a valid parent answers 0, as Qt expects of a flat
    // model.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_list.countOfQuickTimerEvents()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QuickTimerEventPtr event = eventAt(index.row());
        // A row for which the list has no event gives an empty cell instead of a null dereference.
        if (!event)
            return {};
        if (role == Qt::DecorationRole && index.column() == Time)
            return event->isRunning() ? QIcon::fromTheme(u"media-playback-start"_s) : QVariant();
        // The edit role is answered like the display role, so the name editor opens with the
        // present name rather than empty.
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        switch (index.column()) {
        case Name:
            return event->jobEventName();
        case Time:
            return event->jobEventTime();
        case Client:
            return event->selectedClient() ? event->selectedClient()->clientName() : QString();
        case Project:
            return event->selectedProject() ? event->selectedProject()->projectName() : QString();
        case Group:
            return event->selectedJobEventGroup() ? event->selectedJobEventGroup()->jobEventName() : QString();
        default:
            return {};
        }
    }

    // Called when the name editor commits. Only the name can be written, and the list is saved at
    // once, so an edit needs no separate save step.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        const QuickTimerEventPtr event = eventAt(index.row());
        if (!event || role != Qt::EditRole || index.column() != Name)
            return false;
        event->setJobEventName(value.toString());
        m_list.saveQuickList();
        Q_EMIT dataChanged(index, index);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const titles[] = {"Name", "Time", "Client", "Project", "Group"};
        return section >= 0 && section < ColumnCount ? text(titles[section]) : QString();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
        if (index.column() == Name)
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QStringList mimeTypes() const override { return {ProjectListDragAndDrop::QuickTimerEventsMimeType}; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        // The view passes one index for each selected cell, so a row appears once per column. With
        // two rows selected, ten indexes arrive and two events are kept, in the order first met.
        QList<QuickTimerEventPtr> events;
        for (const QModelIndex &index : indexes) {
            const QuickTimerEventPtr event = eventAt(index.row());
            if (event && !events.contains(event))
                events.append(event);
        }
        return QuickTimerController::mimeDataForEvents(events);
    }

private:
    // Held by reference, not owned: the list must outlive the model.
    QuickTimerList &m_list;
};

namespace {

// The list deletes the selection on the Delete key and adds an event on a double click
// below the rows.
class EventsView : public QTableView
{
public:
    EventsView(QuickTimerController &controller, QWidget *parent)
        : QTableView(parent)
        , m_controller(controller)
    {
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // While a name is being edited these keys go to the base class, so correcting text doesn't
        // bring up the question about deleting the event.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && state() != EditingState) {
            m_controller.removeEvent();
            return;
        }
        QTableView::keyPressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // An invalid index means that no cell lies under the pointer. A double click on a row goes
        // to the base class, which can open the name editor.
        if (!indexAt(event->position().toPoint()).isValid()) {
            m_controller.newTimedEvent();
            return;
        }
        QTableView::mouseDoubleClickEvent(event);
    }

private:
    QuickTimerController &m_controller;
};

} // namespace

// Registers the observers before any window exists, so events in the list follow changed projects
// and groups even if the window is never opened. Both the list and the bus connection come from
// the caller, and the list must outlive the controller.
QuickTimerController::QuickTimerController(QuickTimerList &list, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_bus(bus)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, CustomJobEventsController::ChangedNotification, nullptr, [this](const Notification &) { updateActionButtonMenu(); });
    center.addObserver(this, u"updateQuickTimerProjects"_s, nullptr, [this](const Notification &notification) {
        // The cast is not checked at run time: whoever posts this notification must pass a
        // ProjectSpec as its object, or null, which is skipped. The same holds for
        // JobEventGroupSpec in the next observer.
        if (const auto *project = static_cast<const ProjectSpec *>(notification.object)) {
            for (const QuickTimerEventPtr &event : m_list.quickTimerEvents())
                event->updateForChangedProject(*project);
        }
    });
    center.addObserver(this, JobEventListController::QuickTimerGroupsNotification, nullptr, [this](const Notification &notification) {
        if (const auto *group = static_cast<const JobEventGroupSpec *>(notification.object)) {
            for (const QuickTimerEventPtr &event : m_list.quickTimerEvents())
                event->updateForChangedEvent(*group);
        }
    });
    // Ticks and starts: the times and the compact layout's title.
    center.addObserver(this, u"updateStatusMenuItem"_s, nullptr, [this](const Notification &) {
        // Ticks can arrive before the window is first opened, when there is no model yet.
        if (m_model)
            m_model->ticked();
        updateButtons();
    });
    // The empty service and path match a signal from any sender and object. The slot therefore
    // checks the notification's name itself. QDBusConnection takes the slot as a string, so
    // renaming it must be done here, in the destructor and in the header together.
    if (m_bus.isConnected())
        m_bus.connect(QString(), QString(), InterAppCommunication::Interface, u"Notification"_s, this, SLOT(notificationArrived(QDBusMessage)));
}

QuickTimerController::~QuickTimerController()
{
    // The observers capture this object, so they are removed before anything they use is taken
    // down.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_bus.isConnected())
        m_bus.disconnect(QString(), QString(), InterAppCommunication::Interface, u"Notification"_s, this, SLOT(notificationArrived(QDBusMessage)));
    // The frame can only be read while the window exists, so it is saved before the deletion. The
    // window has no parent widget and is deleted here, together with the widgets and the model it
    // owns.
    if (m_window)
        saveFrame();
    delete m_window;
}

QString QuickTimerController::widgetEventsPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(u"ZYR Software/Juvo/Juvo Widget Events.plist"_s);
}

void QuickTimerController::openWindow()
{
    if (!m_window)
        loadWindow();
    // Showing alone would not bring forward a window that is already open behind others, so it is
    // also raised and activated.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QuickTimerController::toggleWindow()
{
    if (windowShown()) {
        saveFrame();
        m_window->hide();
    } else
        openWindow();
}

bool QuickTimerController::windowShown() const
{
    return m_window && m_window->isVisible();
}

// Builds both layouts once and wires them to the list; callers first check that m_window is null.
// The view gets its model before its selection model is used, since setModel() replaces that
// object and connections to the earlier one would go silent. The stored layout is applied last,
// when both pages are in the stack.
void QuickTimerController::loadWindow()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(FrameName);
    window->setWindowTitle(text("Quick Timers"));
    // Closing this window doesn't count towards Qt's quitting when the last window closes, nor
    // does leaving it open keep the application running.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    m_window = window;
    m_stack = new QStackedWidget(window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // The window is the model's parent, so the two go away together.
    m_model = new QuickTimerTableModel(m_list, window);

    // The full layout: the events, their choices and the commands.
    m_fullView = new QWidget;
    m_fullView->resize(FullSize);
    auto *full = new QVBoxLayout(m_fullView);
    m_view = new EventsView(*this, m_fullView);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    full->addWidget(m_view);

    auto *choices = new QHBoxLayout;
    auto *clients = new QComboBox(m_fullView);
    auto *projects = new QComboBox(m_fullView);
    auto *groups = new QComboBox(m_fullView);
    for (QComboBox *box : {clients, projects, groups}) {
        // The boxes are sized for six characters rather than their longest entry, so a long client
        // or project name can't widen the layout.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        choices->addWidget(box, 1);
    }
    full->addLayout(choices);
    // The choice boxes show the current event's lists; choosing changes it.
    const auto fillChoices = [this, clients, projects, groups] {
        const QList<QuickTimerEventPtr> selected = selectedEvents();
        // The boxes describe one event only. With none or several selected they are emptied and
        // disabled.
        const QuickTimerEventPtr event = selected.size() == 1 ? selected.first() : nullptr;
        for (QComboBox *box : {clients, projects, groups}) {
            const QSignalBlocker blocker(box);
            box->clear();
            box->setEnabled(bool(event));
        }
        if (!event)
            return;
        clients->addItem(text("No Client"));
        for (const auto &client : event->possibleClients())
            clients->addItem(client->clientName());
        // Entry 0 is "No Client", so the boxes run one ahead of the lists. The client at list
        // position 2 is entry 3, and indexOf() answering -1 for no match becomes 0, the "No
        // Client" entry. Projects and groups work the same way.
        clients->setCurrentIndex(int(event->possibleClients().indexOf(event->selectedClient())) + 1);
        projects->addItem(text("No Project"));
        for (const auto &project : event->possibleProjects())
            projects->addItem(project->projectName());
        projects->setCurrentIndex(int(event->possibleProjects().indexOf(event->selectedProject())) + 1);
        groups->addItem(text("No Group"));
        for (const auto &group : event->possibleJobEventGroups())
            groups->addItem(group->jobEventName());
        groups->setCurrentIndex(int(event->possibleJobEventGroups().indexOf(event->selectedJobEventGroup())) + 1);
    };
    // Wraps a setter into a handler for a box. It asks for the selection again when the user
    // chooses, and does nothing unless exactly one event is selected. The closures are copied
    // because they outlive loadWindow().
    const auto choose = [this, fillChoices](const std::function<void(QuickTimerEvent &, int)> &apply) {
        return [this, fillChoices, apply](int index) {
            const QList<QuickTimerEventPtr> selected = selectedEvents();
            if (selected.size() != 1)
                return;
            // Undoes the shift made by the leading entry. Entry 3 gives position 2, and "No
            // Client" gives -1, for which QList::value() returns a null pointer, so the event's
            // choice is cleared.
            apply(*selected.first(), index - 1);
            m_list.saveQuickList();
            m_model->ticked();
            // The boxes are filled again from the event, so they show its lists as they stand
            // after the choice. The buttons follow because canCommit() is asked anew.
            fillChoices();
            updateButtons();
        };
    };
    connect(clients, &QComboBox::activated, this, choose([](QuickTimerEvent &event, int at) { event.setSelectedClient(event.possibleClients().value(at)); }));
    connect(projects, &QComboBox::activated, this,
            choose([](QuickTimerEvent &event, int at) { event.setSelectedProject(event.possibleProjects().value(at)); }));
    connect(groups, &QComboBox::activated, this,
            choose([](QuickTimerEvent &event, int at) { event.setSelectedJobEventGroup(event.possibleJobEventGroups().value(at)); }));

    auto *buttons = new QHBoxLayout;
    auto *add = new QToolButton(m_fullView);
    add->setText(u"+"_s);
    add->setToolTip(text("New Quick Timer"));
    connect(add, &QToolButton::clicked, this, [this] { newTimedEvent(); });
    auto *remove = new QToolButton(m_fullView);
    remove->setText(u"\u2212"_s);
    remove->setToolTip(text("Delete"));
    connect(remove, &QToolButton::clicked, this, &QuickTimerController::removeEvent);
    auto *action = new QToolButton(m_fullView);
    action->setText(text("Presets"));
    action->setPopupMode(QToolButton::InstantPopup);
    // Starts empty; updateActionButtonMenu() fills it at the end of loadWindow() and again
    // whenever the presets change.
    m_actionButtonMenu = new QMenu(action);
    action->setMenu(m_actionButtonMenu);
    auto *toggle = new QToolButton(m_fullView);
    toggle->setText(text("Start/Stop"));
    connect(toggle, &QToolButton::clicked, this, [this] {
        for (const QuickTimerEventPtr &event : selectedEvents())
            event->toggleTimer();
    });
    auto *commit = new QPushButton(text("File"), m_fullView);
    commit->setToolTip(text("File the selected events into their projects"));
    connect(commit, &QPushButton::clicked, this, [this] { committ(); });
    m_commitButton = commit;
    auto *compact = new QToolButton(m_fullView);
    compact->setText(text("Compact"));
    connect(compact, &QToolButton::clicked, this, &QuickTimerController::showMiniView);
    for (QWidget *button : std::initializer_list<QWidget *>{add, remove, action, toggle})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(compact);
    buttons->addWidget(commit);
    full->addLayout(buttons);
    // These need only a selection. The File button is kept apart because updateButtons() also
    // requires that every selected event can be filed.
    m_selectionButtons = {remove, toggle};

    // The compact layout: the first running event, else the first, with its start and stop.
    m_miniView = new QWidget;
    m_miniView->resize(MiniSize);
    auto *mini = new QHBoxLayout(m_miniView);
    auto *title = new QLabel(m_miniView);
    title->setObjectName(u"miniTitle"_s);
    title->setTextFormat(Qt::PlainText);
    auto *miniToggle = new QToolButton(m_miniView);
    miniToggle->setObjectName(u"miniToggle"_s);
    miniToggle->setText(text("Start/Stop"));
    auto *expand = new QToolButton(m_miniView);
    expand->setText(text("More"));
    connect(expand, &QToolButton::clicked, this, &QuickTimerController::showFullView);
    connect(miniToggle, &QToolButton::clicked, this, [this] {
        // The event is chosen by the same rule as the title in updateButtons(): the last of the
        // running timers, else the event in row 0. Keep both in step, or the button would act on
        // an event other than the one shown. With an empty list, the click makes a new event
        // instead.
        const QList<QuickTimerEventPtr> running = m_list.runningTimers();
        if (const QuickTimerEventPtr event = running.isEmpty() ? m_list.objectInQuickTimerEventsAtIndex(0) : running.last())
            event->toggleTimer();
        else
            m_list.makeNewQuickEventAndTime();
    });
    mini->addWidget(title, 1);
    mini->addWidget(miniToggle);
    mini->addWidget(expand);

    m_stack->addWidget(m_miniView);
    m_stack->addWidget(m_fullView);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, fillChoices] {
        fillChoices();
        updateButtons();
    });
    // Needed besides selectionChanged: a reset clears the selection model without emitting that
    // signal, and the boxes would keep showing an event that is no longer selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, fillChoices] {
        fillChoices();
        updateButtons();
    });
    fillChoices();
    updateActionButtonMenu();

    // The layout last chosen, where the window last stood.
    const QRect frame = storedFrame();
    // Only the position is restored here. The size follows from the layout that setLayout()
    // applies next, and setLayout() keeps the corner set here.
    if (frame.isValid())
        window->move(frame.topLeft());
    setLayout(Defaults::standard().boolForKey(FullViewDefault));
    updateButtons();
}

// Brings the buttons and the compact title in line with the selection and the running timers. It
// also runs on each status notification, possibly before the window is built, hence the check.
void QuickTimerController::updateButtons()
{
    if (!m_window)
        return;
    const QList<QuickTimerEventPtr> selected = selectedEvents();
    for (QWidget *button : std::as_const(m_selectionButtons))
        button->setEnabled(!selected.isEmpty());
    // File is enabled only when something is selected and each selected event can be filed. With
    // three selected and one that can't, it stays disabled.
    bool commit = !selected.isEmpty();
    for (const QuickTimerEventPtr &event : selected)
        commit = commit && event->canCommit();
    m_commitButton->setEnabled(commit);
    const QList<QuickTimerEventPtr> running = m_list.runningTimers();
    const QuickTimerEventPtr shown = running.isEmpty() ? m_list.objectInQuickTimerEventsAtIndex(0) : running.last();
    auto *title = m_miniView->findChild<QLabel *>(u"miniTitle"_s);
    // Both values are put in by one arg() call, so a name that itself contains "%2" is shown as
    // typed and isn't taken for the place of the time.
    title->setText(shown ? u"%1  %2"_s.arg(shown->jobEventName(), shown->jobEventTime()) : text("No Quick Timers"));
    m_miniView->findChild<QToolButton *>(u"miniToggle"_s)->setText(shown && shown->isRunning() ? text("Stop") : text("Start"));
}

void QuickTimerController::updateActionButtonMenu()
{
    if (!m_actionButtonMenu)
        return;
    // The menu is rebuilt from scratch, as the presets may have been renamed, added or removed.
    // clear() also deletes the actions that the menu owns.
    m_actionButtonMenu->clear();
    m_actionButtonMenu->addActions(m_list.menuItemsOfCustomJobEvents(m_actionButtonMenu));
}

bool QuickTimerController::inFullView() const
{
    return m_stack && m_stack->currentWidget() == m_fullView;
}

void QuickTimerController::showFullView()
{
    if (!m_window)
        loadWindow();
    setLayout(true);
}

void QuickTimerController::showMiniView()
{
    if (!m_window)
        loadWindow();
    setLayout(false);
}

// Needs a built window, which showFullView() and showMiniView() see to. It records the choice and
// the resulting frame at once, so both survive without a regular close.
void QuickTimerController::setLayout(bool full)
{
    const QSize minimum = full ? FullSize : MiniSize;
    const QSize target = minimum;
    // The top-left corner stays; the window takes the layout's size.
    const QPoint corner = m_window->geometry().topLeft();
    m_stack->setCurrentWidget(full ? m_fullView : m_miniView);
    // The minimum changes before the geometry. Going from full to compact, the earlier minimum of
    // 460 by 300 would otherwise hold the window above 200 by 64. A full window at (100, 50) thus
    // becomes compact at (100, 50).
    m_window->setMinimumSize(minimum);
    m_window->setGeometry(QRect(corner, target));
    Defaults::standard().setValue(FullViewDefault, full);
    saveFrame();
}

void QuickTimerController::saveFrame() const
{
    // Without the window manager's frame: a window not yet shown is placed by its contents.
    const QRect frame = m_window->geometry();
    // storedFrame() reads these four numbers back by position, so their order must match there.
    Defaults::standard().setValue(frameDefault(), QVariantList{frame.x(), frame.y(), frame.width(), frame.height()});
}

// Behind the "+" button and the double click on empty space. The list is saved after the event's
// clients are updated, so the stored list includes what that step set.
QuickTimerEventPtr QuickTimerController::newTimedEvent()
{
    auto event = std::make_shared<QuickTimerEvent>();
    if (CustomJobEvents::useDefaultRate())
        event->setJobEventRate(CustomJobEvents::defaultRateInfo().value(CustomJobEvents::DefaultRateKey).toDouble());
    m_list.insertObjectInQuickTimerEventsAtIndex(event, -1);
    event->updatePossibleClients();
    m_list.saveQuickList();
    return event;
}

// Returns before the user has answered; the removal happens in the handler of the sheet's finished
// signal.
void QuickTimerController::removeEvent()
{
    const QList<QuickTimerEventPtr> selected = selectedEvents();
    if (selected.isEmpty() || !m_window)
        return;
    // The sheet is opened without blocking and deletes itself on closing, so nothing here has to
    // keep or free it.
    auto *sheet = new QMessageBox(QMessageBox::Critical, text("Delete"), text("Delete selected unfiled event(s)? This action can NOT be undone."),
                                  QMessageBox::NoButton, m_window);
    sheet->setObjectName(u"deleteSheet"_s);
    QPushButton *remove = sheet->addButton(text("Delete"), QMessageBox::DestructiveRole);
    // Return, Escape and a close keep the events: only a click on Delete removes them.
    sheet->setDefaultButton(sheet->addButton(text("Cancel"), QMessageBox::RejectRole));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The events are captured as they were selected when the question appeared. A list change in
    // the meantime may clear the selection, but the answer still applies to the events the user
    // was asked about.
    connect(sheet, &QMessageBox::finished, this, [this, sheet, remove, selected] {
        if (sheet->clickedButton() != remove)
            return;
        m_list.removeQuickTimerEvents(selected);
        m_list.saveQuickList();
    });
    sheet->open();
}

// Gives the selection as events, not rows, so callers can go on using it after the list changes
// and its row numbers shift. It is empty before the window is built.
QList<QuickTimerEventPtr> QuickTimerController::selectedEvents() const
{
    QList<QuickTimerEventPtr> events;
    if (!m_view)
        return events;
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // The selection model reports rows in no promised order. Sorting makes filing follow the list
    // from top to bottom.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : std::as_const(rows)) {
        if (const QuickTimerEventPtr event = m_list.objectInQuickTimerEventsAtIndex(row.row()))
            events.append(event);
    }
    return events;
}

void QuickTimerController::selectEvents(const QList<QuickTimerEventPtr> &events)
{
    if (!m_window)
        loadWindow();
    m_view->clearSelection();
    for (const QuickTimerEventPtr &event : events) {
        // An event that isn't in the list gives -1 and is passed over; the others are added to the
        // selection one by one.
        const qsizetype row = m_list.quickTimerEvents().indexOf(event);
        if (row >= 0)
            m_view->selectionModel()->select(m_model->index(int(row), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Sends the selected events one at a time and removes the accepted ones together at the end. With
// three selected, one lacking a project and one refused, it returns 1 and the other two stay in
// the list.
int QuickTimerController::committ()
{
    // A name being edited is taken first: its editor commits as it loses the focus.
    if (QWidget *focused = QApplication::focusWidget(); m_view && focused && m_view->isAncestorOf(focused))
        focused->clearFocus();
    if (!NetClientController::sharedInstance().isConnected()) {
        // Without a connection no timer is stopped and no event leaves the list; the user hears a
        // beep and the answer is 0.
        UserInterfaceServices::current().beep();
        qCWarning(lcTiming) << "not connected to remote server";
        return 0;
    }
    const NetClientGateway gateway = NetClientController::sharedInstance().gateway();
    QList<QuickTimerEventPtr> filed;
    QStringList refused;
    for (const QuickTimerEventPtr &event : selectedEvents()) {
        // An event that was never started gets the present moment as its start.
        if (!event->jobEventStartDate().isValid())
            event->setPrimitiveJobEventStartDate(Clock::current().now());
        if (event->isRunning())
            event->stopTimer();
        const std::shared_ptr<ProjectSpec> project = event->selectedProject();
        // An event without a project is neither filed nor reported as refused; it simply stays in
        // the list.
        if (!project)
            continue;
        const std::shared_ptr<JobEventGroupSpec> group = event->selectedJobEventGroup();
        // Each event has a batch of its own, because a batch is bound to one project and the
        // selected events may belong to different ones. So a refusal touches only that event.
        JobEventRequestBatch batch(gateway, project->uniqueIdentifier());
        batch.insert(KeyedArchiver::archivedData(*jobEventSpec(*event)), group ? group->uniqueIdentifier() : QString(), -1);
        const JobEventRequestBatch::Answer answer = batch.send();
        // The batch holds a single request, so its answer is entry 0. An answer without that entry
        // reads as false and counts as refused.
        if (answer.taken.value(0))
            filed.append(event);
        else
            refused.append(event->jobEventName());
    }
    m_list.removeQuickTimerEvents(filed);
    m_list.saveQuickList();
    if (!refused.isEmpty()) {
        qCWarning(lcTiming).noquote() << "the service did not file" << refused.join(u", "_s);
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, text("Not Filed"),
                                                  text("These events were not filed and stay in the list: %1").arg(refused.join(u", "_s)));
    }
    return int(filed.size());
}

// Static, so the table model can call it when a drag begins without knowing the controller. The
// caller takes ownership of the result; with no events it is null and there is nothing to drag.
QMimeData *QuickTimerController::mimeDataForEvents(const QList<QuickTimerEventPtr> &events)
{
    if (events.isEmpty())
        return nullptr;
    QList<JobEventGroupSpecPtr> specs;
    for (const QuickTimerEventPtr &event : events) {
        if (event->isRunning())
            event->stopTimer();
        specs.append(jobEventSpec(*event));
    }
    auto *data = new QMimeData;
    data->setData(ProjectListDragAndDrop::QuickTimerEventsMimeType, JobEventSpecFactory::dataWithJobEvents(specs));
    return data;
}

int QuickTimerController::loadWidgetEvents()
{
    const QString path = widgetEventsPath();
    QFile file(path);
    if (!file.exists())
        return 0;
    // The size is checked before anything is read, so an oversized file never gets into memory.
    if (file.size() > MaxWidgetFileBytes || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcTiming).noquote() << "widget events: cannot take" << path;
        return 0;
    }
    // The bytes are kept to the end, to be compared with the file's content just before it is
    // removed.
    const QByteArray read = file.readAll();
    file.close();
    QString error;
    const std::optional<QVariant> root = PropertyList::fromData(read, &error, PropertyList::Limits::untrusted());
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcTiming).noquote() << "widget events: unreadable file" << path << error;
        return 0;
    }
    const QVariant events = root->toMap().value(u"events"_s);
    // A missing list or an empty one adds nothing and leaves the file where it is.
    if (events.typeId() != QMetaType::QVariantList || events.toList().isEmpty())
        return 0;
    const int added = makeEventsFromWidgetEvents(events.toList());
    // A negative answer means that the batch was too large or the list couldn't be saved. The file
    // then stays, and the caller gets 0. An answer of 0, when no entry was valid, goes on to the
    // removal.
    if (added < 0)
        return 0;
    // The widget may have written new events meanwhile: those stay for the next time.
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != read) {
        qCWarning(lcTiming).noquote() << "widget events: the file changed while read; kept" << path;
        return added;
    }
    file.close();
    if (!file.remove())
        qCWarning(lcTiming).noquote() << "widget events: cannot remove" << path << file.errorString();
    return added;
}

// Shared by the file and the bus signal. All entries are converted first and the list is touched
// afterwards, so the window opens only if at least one is valid. Of five entries with two invalid
// ones, three are added and 3 is returned.
int QuickTimerController::makeEventsFromWidgetEvents(const QVariantList &events)
{
    // A batch of 1000 is still taken, one of 1001 is refused whole with -1 before any entry is
    // looked at.
    if (events.size() > MaxWidgetEvents) {
        qCWarning(lcTiming) << "widget events: refused" << events.size() << "events, more than" << MaxWidgetEvents;
        return -1;
    }
    QList<QuickTimerEventPtr> made;
    for (const QVariant &value : events) {
        QString error;
        // An entry that isn't a dictionary is never parsed, so its error text stays empty and the
        // warning below supplies its own wording.
        const QuickTimerEventPtr event = value.typeId() == QMetaType::QVariantMap ? QuickTimerEvent::initWithWidgetDictionary(value.toMap(), &error) : nullptr;
        if (!event) {
            qCWarning(lcTiming).noquote() << "widget events: skipped an event with" << (error.isEmpty() ? u"no dictionary"_s : error);
            continue;
        }
        made.append(event);
    }
    if (made.isEmpty())
        return 0;
    openWindow();
    for (const QuickTimerEventPtr &event : std::as_const(made))
        m_list.insertObjectInQuickTimerEventsAtIndex(event, -1);
    // The count is reported only if the save succeeded; loadWidgetEvents() relies on this before
    // it removes the file.
    return m_list.saveQuickList() ? int(made.size()) : -1;
}

void QuickTimerController::notificationArrived(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The connection lets through every notification of this interface, so those with another name
    // are dropped here without a log entry.
    if (arguments.isEmpty() || arguments.at(0).toString() != WidgetNotification)
        return;
    qCInfo(lcTiming) << "Widget events available";
    // The second argument may be missing. The invalid value then becomes an empty map, no list is
    // found in it, and the message ends in the warning below.
    const QVariant userInfo = arguments.size() > 1 ? plainValue(arguments.at(1)) : QVariant();
    const QVariant events = userInfo.toMap().value(u"events"_s);
    if (events.typeId() != QMetaType::QVariantList) {
        qCWarning(lcTiming).noquote() << "widget events: a notification without a list of events from" << message.service();
        return;
    }
    makeEventsFromWidgetEvents(events.toList());
}
