#pragma once

#include "controls/shared/ZYRObject.h"
#include "controls/windows/PopUpListTableView.h"
#include "foundation/objects/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QEvent;
class QRect;
class QStringListModel;
class QWidget;

// A delegate of the completion list that hears of the user's choice.
class PopUpListDelegate
{
public:
    virtual ~PopUpListDelegate() = default;
    // "popUpListDidChooseSelection" from the list controller.
    virtual void popUpListDidChooseSelection(const Notification &notification) = 0;
};

// The completion list: entries shown under a text field, as a child window or inside a
// view, narrowed to those that begin with the text typed, and the user's choice posted as
// "popUpListDidChooseSelection". One shared instance, built from the interface file
// "PopUpList" (a window holding the list's table). Main thread only.
class PopUpListController
    : public QObject
    , public ZYRObject<PopUpListController>
{
    Q_OBJECT
    friend class ZYRObject<PopUpListController>;

public:
    static const QString DidChooseSelectionNotification; // "popUpListDidChooseSelection"
    static const QString SearchStringChangedNotification; // "popUpListSearchStringChanged"
    static const QString SearchStringKey; // "popUpListSearchString"
    static const QString EventKey; // "popUpListEventKey"
    static const QString ObjectValueKey; // "popUpListObjectValue"
    static const QString TextMovementKey; // "NSTextMovement"

    ~PopUpListController() override;

    // The interface file "PopUpList": a window whose table ("_tableView") fills it.
    static QWidget *buildInterface(QObject *owner);

    // The entries, sorted; all of them shown.
    void setTableDataArray(const QStringList &entries);
    QStringList tableDataArray() const { return m_tableDataArray; }

    // The delegate hears of choices when it is a PopUpListDelegate. Not owned.
    void setDelegate(QObject *delegate);
    QObject *delegate() const { return m_delegate; }

    void setRespondsToSearching(bool responds) { m_respondsToSearching = responds; }
    bool respondsToSearching() const { return m_respondsToSearching; }
    // Narrows the list on "popUpListSearchStringChanged" from that sender.
    void registerToReceiveSearchNotificationFrom(const void *sender);
    void popUpListSearchStringChanged(const Notification &notification);

    // Shows the list in `view` at `rect`, or as a child window of `window` at `rect` (in
    // screen coordinates); nothing when there are no entries.
    void showOnView(QWidget *view, const QRect &rect);
    void showOnWindow(QWidget *window, const QRect &rect);
    bool usesWindowInsteadOfSubview() const { return m_usesWindowInsteadOfSubview; }

    // Selects the first shown entry equal to the text ignoring case.
    void selectItemWithString(const QString &text);

    PopUpListTableView *tableView() const { return m_tableView; }
    QWidget *window() const;

    // Takes the list down and posts the choice of `row` (-1 or past the end: no entry).
    void userSelectedRow(int row, QEvent *event);

private:
    PopUpListController();

    QPointer<QWidget> m_listWindow;
    // Lives in the list's window, or in the view it is shown on.
    QPointer<PopUpListTableView> m_tableView;
    QStringListModel *m_model;
    QObject *m_delegate = nullptr;
    QPointer<QObject> m_delegateGuard;
    NotificationCenter::ObserverId m_delegateObserver = 0;
    QStringList m_tableDataArray; // shown
    QStringList m_dataArray; // all
    bool m_respondsToSearching = false;
    bool m_usesWindowInsteadOfSubview = true;
    bool m_delegateRespondsToSelectors = false;
};
