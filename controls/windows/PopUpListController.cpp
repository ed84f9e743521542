/*
 * Keeps a sorted list of entries and a narrowed copy of it, shows the narrowed copy in a table and
 * posts the user's choice through the notification centre. setTableDataArray fills both lists, a
 * search notification cuts the shown one down to a prefix, and showOnView or showOnWindow places
 * the table. The table's userSelectedRow signal then takes the list down and posts the choice,
 * which reaches the delegate through the observer made in setDelegate. Entries have to be set
 * before showing, since an empty shown list opens nothing.
 */
#include "controls/windows/PopUpListController.h"

#include "controls/ControlsLogging.h"
#include "controls/windows/InterfaceFiles.h"
#include "controls/windows/PopUpListTableView.h"
#include "foundation/text/StringCompare.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringListModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const QString PopUpListController::DidChooseSelectionNotification = u"popUpListDidChooseSelection"_s;
const QString PopUpListController::SearchStringChangedNotification = u"popUpListSearchStringChanged"_s;
const QString PopUpListController::SearchStringKey = u"popUpListSearchString"_s;
const QString PopUpListController::EventKey = u"popUpListEventKey"_s;
const QString PopUpListController::ObjectValueKey = u"popUpListObjectValue"_s;
const QString PopUpListController::TextMovementKey = u"NSTextMovement"_s;

namespace {

constexpr Qt::WindowFlags ListWindowFlags = Qt::Tool | Qt::FramelessWindowHint;

} // namespace

// The object name given to the table is what the constructor searches for; under another name the
// list would come up without a table. The window has no parent, so whoever loads it must delete
// it.
QWidget *PopUpListController::buildInterface(QObject *)
{
    auto *window = new QWidget(nullptr, ListWindowFlags);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new PopUpListTableView(window);
    table->setObjectName(u"_tableView"_s);
    layout->addWidget(table);
    return window;
}

PopUpListController::PopUpListController()
    : m_model(new QStringListModel(this))
{
    // "PopUpList" has to be registered before the shared instance is first asked for, as the load
    // is not tried again later.
    QWidget *window = InterfaceFiles::load(u"PopUpList"_s, this);
    m_tableView = window ? window->findChild<PopUpListTableView *>(u"_tableView"_s) : nullptr;
    // A window without the table is useless and is deleted here. Both pointers then stay null, and
    // the show methods return early on that.
    if (!m_tableView) {
        qCWarning(lcControls) << "Couldnt load PopUpList.nib";
        delete window;
        return;
    }
    m_listWindow = window;
    m_tableView->setModel(m_model);
    connect(m_tableView, &PopUpListTableView::userSelectedRow, this, &PopUpListController::userSelectedRow);
}

PopUpListController::~PopUpListController()
{
    if (m_delegateObserver)
        NotificationCenter::defaultCenter().removeObserver(m_delegateObserver);
    // Widgets may only go while the application still stands.
    if (QApplication::instance())
        delete m_listWindow;
}

QWidget *PopUpListController::window() const
{
    return m_listWindow;
}

void PopUpListController::setTableDataArray(const QStringList &entries)
{
    m_dataArray = entries;
    // The comparison is by case-sensitive code units, so "Zebra" sorts before "apple".
    std::sort(m_dataArray.begin(), m_dataArray.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    m_tableDataArray = m_dataArray;
    m_model->setStringList(m_tableDataArray);
}

void PopUpListController::setDelegate(QObject *delegate)
{
    // The old observer goes first, so that a replaced delegate hears of no further choices.
    if (m_delegateObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_delegateObserver);
        m_delegateObserver = 0;
    }
    m_delegate = delegate;
    m_delegateRespondsToSelectors = false;
    // A cross-cast from QObject to an unrelated interface: it gives null for a null delegate or
    // one that does not implement PopUpListDelegate. The flag then stays false and userSelectedRow
    // posts nothing at all.
    if (auto *chooser = dynamic_cast<PopUpListDelegate *>(delegate)) {
        m_delegateObserver
            = NotificationCenter::defaultCenter().addObserver(delegate, DidChooseSelectionNotification, this, [chooser](const Notification &notification) {
                  chooser->popUpListDidChooseSelection(notification);
              });
        m_delegateRespondsToSelectors = true;
    }
}

void PopUpListController::registerToReceiveSearchNotificationFrom(const void *sender)
{
    // Registering alone does not narrow the list; the handler ignores searches until
    // setRespondsToSearching(true).
    NotificationCenter::defaultCenter().addObserver(this, SearchStringChangedNotification, sender,
                                                    [this](const Notification &notification) { popUpListSearchStringChanged(notification); });
}

void PopUpListController::popUpListSearchStringChanged(const Notification &notification)
{
    if (!m_respondsToSearching)
        return;
    const QVariant search = notification.userInfo.value(SearchStringKey);
    m_tableDataArray.clear();
    // Without a search string nothing matches.
    if (search.isValid()) {
        const QString prefix = search.toString();
        // Each search starts from the full list, not from the last result, so deleting a typed
        // character brings entries back. With "Anna", "Annika" and "Bert", "Anni" leaves one entry
        // and going back to "Ann" leaves two.
        for (const QString &entry : std::as_const(m_dataArray)) {
            if (matchesBegginingOfString(prefix, entry))
                m_tableDataArray.append(entry);
        }
    }
    m_model->setStringList(m_tableDataArray);
    if (!m_tableView)
        return;
    // The first match is preselected so that Return takes it. With an empty search or no match the
    // selection is cleared, and Return then reports row -1.
    if (search.isValid() && !search.toString().isEmpty() && !m_tableDataArray.isEmpty())
        m_tableView->selectRow(0);
    else
        m_tableView->clearSelection();
}

void PopUpListController::showOnView(QWidget *view, const QRect &rect)
{
    if (m_tableDataArray.isEmpty() || !m_tableView)
        return;
    // userSelectedRow reads this flag to know which way to take the list down.
    m_usesWindowInsteadOfSubview = false;
    // Reparenting hides a widget, hence the show() below. From here on the rectangle counts in the
    // coordinates of the view.
    m_tableView->setParent(view);
    m_tableView->setGeometry(rect);
    m_tableView->show();
    m_model->setStringList(m_tableDataArray);
}

void PopUpListController::showOnWindow(QWidget *parentWindow, const QRect &rect)
{
    if (m_tableDataArray.isEmpty() || !m_listWindow)
        return;
    m_usesWindowInsteadOfSubview = true;
    // After showOnView the table may still sit in another view; adding it to the layout moves it
    // back into the list's window.
    if (m_tableView->parentWidget() != m_listWindow)
        m_listWindow->layout()->addWidget(m_tableView);
    // The flags are passed again because setParent without them would drop the window type and
    // embed the list in the parent. As a window of its own it takes its geometry in screen
    // coordinates. This call hides it too, so show() has to follow.
    m_listWindow->setParent(parentWindow, ListWindowFlags);
    m_listWindow->setGeometry(rect);
    m_listWindow->show();
    m_listWindow->raise();
    m_model->setStringList(m_tableDataArray);
}

void PopUpListController::selectItemWithString(const QString &text)
{
    if (!m_tableView)
        return;
    for (int row = 0; row < m_tableDataArray.size(); ++row) {
        // Text "berlin" finds the entry "Berlin". When nothing matches, the selection stays as it
        // was.
        if (m_tableDataArray.at(row).compare(text, Qt::CaseInsensitive) == 0) {
            m_tableView->selectRow(row);
            m_tableView->scrollTo(m_model->index(row));
            return;
        }
    }
}

// The list is taken down before the choice is posted, so the delegate finds it already gone. The
// row counts in the shown entries, not in the full list.
void PopUpListController::userSelectedRow(int row, QEvent *event)
{
    if (m_usesWindowInsteadOfSubview) {
        if (m_listWindow) {
            m_listWindow->hide();
            // Detached from its parent, the list's window outlives that parent and can be shown
            // again on another one.
            m_listWindow->setParent(nullptr, ListWindowFlags);
        }
    } else if (m_tableView && m_listWindow) {
        // Back into the list's window, which keeps it while it is not shown.
        m_tableView->hide();
        // The layout takes the table over from the view, so that it does not go down with the
        // view.
        m_listWindow->layout()->addWidget(m_tableView);
        // Undoes the explicit hide() only; the table is not seen while its window is hidden.
        // Without this the next showOnWindow would open an empty window.
        m_tableView->show();
    }
    if (!m_delegateRespondsToSelectors)
        return;
    int movement = 16; // Return
    // The event may also be a mouse press, so the type is checked before the cast. Clicks keep the
    // value for Return.
    if (event && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backtab)
            movement = 18;
        else if (key == Qt::Key_Tab)
            movement = 17;
    }
    QVariantMap userInfo{{EventKey, QVariant::fromValue(event)}, {TextMovementKey, movement}};
    // With three entries shown, rows -1 and 3 both post a choice without ObjectValueKey, which is
    // how an observer tells that no entry was chosen.
    if (row >= 0 && row < m_tableDataArray.size())
        userInfo.insert(ObjectValueKey, m_tableDataArray.at(row));
    NotificationCenter::defaultCenter().post(DidChooseSelectionNotification, this, userInfo);
}
