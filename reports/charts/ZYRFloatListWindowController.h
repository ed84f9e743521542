#pragma once

#include "reports/charts/ZYRItemsWindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class GraphTransactionsModel;
class QPropertyAnimation;

// The transactions list of a slice: its window made on first need, the line items it lists
// by date, and the panel's fade and growth when it is shown on its own.
class ZYRFloatListWindowController : public QObject
{
    Q_OBJECT

public:
    explicit ZYRFloatListWindowController(QObject *parent = nullptr);
    ~ZYRFloatListWindowController() override;

    ZYRItemsWindow *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    GraphTransactionsModel *model() const { return m_model; }

    QVariantList items() const;
    void setItems(const QVariantList &items);

    // Fades a visible panel out in steps of a tenth every 0.05 s, then closes it with its
    // opacity back at full; nothing while a fade runs or when the panel is not shown.
    void fadeAwayWindow();
    bool isFading() const { return m_fadeAwayInProgress; }
    // Shows the panel with its top left corner at `topLeft`, 200 points narrower and lower
    // than its size, and grows it to its size.
    void showWindowByAnimatingFromPoint(const QPoint &topLeft);

private:
    void decrementWindowAlpha();

    GraphTransactionsModel *m_model;
    QPointer<ZYRItemsWindow> m_window;
    QTimer m_fadeTimer;
    qreal m_alpha = 1.0;
    bool m_fadeAwayInProgress = false;
};
