#pragma once

#include "timing/quick/QuickTimerEvent.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantList>

class QDBusMessage;
class QMenu;
class QMimeData;
class QStackedWidget;
class QTableView;
class QuickTimerList;
class QuickTimerTableModel;
class QWidget;

// The quick timer window: the unfiled events in a full layout or a compact one, where the
// user adds, deletes and starts them, files the selected ones into their projects or drags
// them onto a project or the job event list. It also takes in the events a widget program
// of the session leaves in its file or announces on the bus.
class QuickTimerController : public QObject
{
    Q_OBJECT

public:
    static const QString FullViewDefault; // "QTWindowInFullView"
    static const QString FrameName; // "QuickTimerWindow"
    static const QString WidgetNotification; // "eventsFromJuvoWidgetAvailable"
    static constexpr QSize FullSize{460, 300};
    static constexpr QSize MiniSize{200, 64};
    // Widget events taken in at a time; a larger batch is refused whole.
    static constexpr qsizetype MaxWidgetEvents = 1000;
    // A widget file larger than this is not read.
    static constexpr qint64 MaxWidgetFileBytes = 16 * 1024 * 1024;

    // Listens for widget events on `bus`; the window is made on the first openWindow().
    QuickTimerController(QuickTimerList &list, const QDBusConnection &bus, QObject *parent = nullptr);
    ~QuickTimerController() override;

    // "<XDG_DATA_HOME>/ZYR Software/Juvo/Juvo Widget Events.plist".
    static QString widgetEventsPath();

    void openWindow();
    // The window shows and opens or hides, as the window menu's command does.
    void toggleWindow();
    bool windowShown() const;
    QWidget *window() const { return m_window; }
    QTableView *eventsView() const { return m_view; }

    // Keep the window's top-left corner; remembered in FullViewDefault.
    void showFullView();
    void showMiniView();
    bool inFullView() const;

    // Appended with the default rate when the presets use one, then saved.
    QuickTimerEventPtr newTimedEvent();
    // After the user confirms in a sheet, the selected events leave the list.
    void removeEvent();
    // Files the selected events that have a project; the ones the service took leave the
    // list, a refused one stays and the user is told. Answers how many were filed.
    int committ();

    QList<QuickTimerEventPtr> selectedEvents() const;
    void selectEvents(const QList<QuickTimerEventPtr> &events);
    // The drag of these events: running ones stop first, then their copies are archived.
    static QMimeData *mimeDataForEvents(const QList<QuickTimerEventPtr> &events);

    // The widget's file, once connected: its events are added, and the file goes once they
    // are saved, unless it changed since it was read. Answers how many were added.
    int loadWidgetEvents();
    // Adds one stopped event for each valid dictionary; none when there are more than
    // MaxWidgetEvents. Saves the list; answers how many were added, or -1 when none could be.
    int makeEventsFromWidgetEvents(const QVariantList &events);

private Q_SLOTS:
    void notificationArrived(const QDBusMessage &message);

private:
    void loadWindow();
    void setLayout(bool full);
    // Kept under FrameName, so the window opens where it last stood.
    void saveFrame() const;
    void updateActionButtonMenu();
    void updateButtons();

    QuickTimerList &m_list;
    QDBusConnection m_bus;
    QPointer<QWidget> m_window;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_fullView = nullptr;
    QWidget *m_miniView = nullptr;
    QTableView *m_view = nullptr;
    QuickTimerTableModel *m_model = nullptr;
    QMenu *m_actionButtonMenu = nullptr;
    QList<QWidget *> m_selectionButtons;
    QWidget *m_commitButton = nullptr;
};
