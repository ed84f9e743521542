/*
 * Owns the model of the transactions list and its floating window, which are joined when the
 * window is first asked for. Items go into the model alone, so they can be set before a window
 * exists. The fade runs on a repeating timer that lowers a kept opacity, while the growth is a
 * separate geometry animation that deletes itself when it stops.
 */
#include "reports/charts/ZYRFloatListWindowController.h"

#include "reports/charts/GraphTransactionsModel.h"
#include "reports/charts/ZYRItemsWindow.h"

#include <QPropertyAnimation>
#include <QTreeView>

namespace {
constexpr int kFadeStepMs = 50;
constexpr qreal kFadeStep = 0.1;
constexpr int kGrowth = 200;
constexpr int kGrowMs = 250;
} // namespace

ZYRFloatListWindowController::ZYRFloatListWindowController(QObject *parent)
    : QObject(parent)
    , m_model(new GraphTransactionsModel(this))
{
    m_fadeTimer.setInterval(kFadeStepMs);
    connect(&m_fadeTimer, &QTimer::timeout, this, &ZYRFloatListWindowController::decrementWindowAlpha);
}

ZYRFloatListWindowController::~ZYRFloatListWindowController()
{
    // The window is made without a parent, so it is deleted here, before the model it shows goes
    // as this object's child.
    delete m_window;
}

ZYRItemsWindow *ZYRFloatListWindowController::window()
{
    if (!m_window) {
        m_window = new ZYRItemsWindow;
        m_window->resize(500, 400);
        m_window->outlineView()->setModel(m_model);
    }
    return m_window;
}

QVariantList ZYRFloatListWindowController::items() const
{
    return m_model->items();
}

void ZYRFloatListWindowController::setItems(const QVariantList &items)
{
    m_model->setItems(items);
}

void ZYRFloatListWindowController::fadeAwayWindow()
{
    if (!m_window || !m_window->isVisible() || m_fadeAwayInProgress)
        return;
    m_fadeTimer.start();
}

void ZYRFloatListWindowController::decrementWindowAlpha()
{
    if (!m_window) {
        m_fadeTimer.stop();
        m_fadeAwayInProgress = false;
        return;
    }
    // Ten ticks take the opacity from 1 to 0 and the eleventh closes the panel, about 0.55 s after
    // the start.
    if (m_alpha < 0.001) {
        m_fadeTimer.stop();
        m_window->close();
        m_alpha = 1.0;
        m_window->setWindowOpacity(m_alpha);
        m_fadeAwayInProgress = false;
        return;
    }
    m_fadeAwayInProgress = true;
    m_window->raise();
    m_alpha = std::max<qreal>(0, m_alpha - kFadeStep);
    // Ten steps of a tenth would stop a rounding short of nothing.
    if (m_alpha < kFadeStep / 2)
        m_alpha = 0;
    m_window->setWindowOpacity(m_alpha);
}

void ZYRFloatListWindowController::showWindowByAnimatingFromPoint(const QPoint &topLeft)
{
    ZYRItemsWindow *panel = window();
    const QRect target(topLeft, panel->size());
    // A panel of 500 by 400 starts at 300 by 200; no side starts below 1.
    const QRect start(topLeft, QSize(std::max(1, target.width() - kGrowth), std::max(1, target.height() - kGrowth)));
    panel->setGeometry(start);
    panel->show();
    panel->raise();
    auto *grow = new QPropertyAnimation(panel, "geometry", panel);
    grow->setDuration(kGrowMs);
    grow->setStartValue(start);
    grow->setEndValue(target);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}
