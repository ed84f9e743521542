/*
 * Runs a small window with a message, a bar and an optional Cancel button. The constructor loads
 * the window by interface name, finds its widgets by object name and shows it. Changes to the
 * value, maximum or indeterminate state are kept in members, and showBar turns them into the bar's
 * range and position. hide() only puts the window away, and the next sharedInstance() call shows
 * it again. If loading fails, the widget pointers stay null and the display calls do nothing.
 */
#include "controls/windows/ZYRProgressController.h"

#include "controls/windows/InterfaceFiles.h"
#include "foundation/io/ZYRFileCompress.h"
#include "foundation/objects/NotificationCenter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// The bar counts in thousandths of the maximum, since QProgressBar counts in integers.
constexpr int BarSteps = 1000;
} // namespace

ZYRProgressController::ZYRProgressController()
{
    loadWindowFromNib();
    showBar();
}

ZYRProgressController::~ZYRProgressController()
{
    // The window has no parent that would delete it.
    delete m_window;
}

ZYRProgressController &ZYRProgressController::sharedInstance()
{
    // Has to be asked before the instance is fetched, as afterwards it would be true in any case.
    // A new instance has already shown its window in the constructor.
    const bool existed = hasSharedInstance();
    ZYRProgressController &controller = ZYRObject<ZYRProgressController>::sharedInstance();
    if (existed && controller.m_window) {
        controller.m_window->show();
        controller.m_window->raise();
        controller.m_window->activateWindow();
    }
    return controller;
}

// The three object names must match those looked up in loadWindowFromNib.
QWidget *ZYRProgressController::buildInterface(QObject *)
{
    auto *window = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setWindowTitle(QCoreApplication::applicationName());
    auto *layout = new QVBoxLayout(window);
    auto *message = new QLabel;
    message->setObjectName(QStringLiteral("messageField"));
    message->setMinimumWidth(320);
    layout->addWidget(message);
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("progressIndicator"));
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setVisible(false);
    layout->addWidget(buttons);
    return window;
}

void ZYRProgressController::loadWindowFromNib()
{
    if (!m_window) {
        m_window = InterfaceFiles::load(QStringLiteral("ProgressWindow"), this);
        if (!m_window)
            return;
        m_messageField = m_window->findChild<QLabel *>(QStringLiteral("messageField"));
        m_progressIndicator = m_window->findChild<QProgressBar *>(QStringLiteral("progressIndicator"));
        m_cancelButton = m_window->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        if (m_cancelButton)
            connect(m_cancelButton, &QPushButton::clicked, this, &ZYRProgressController::cancel);
    }
    // The size has to be settled before centring, because the position is worked out from the
    // frame's size.
    m_window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }
    m_window->show();
    m_window->raise();
}

QString ZYRProgressController::message() const
{
    return m_messageField ? m_messageField->text() : QString();
}

void ZYRProgressController::setMessage(const QString &message)
{
    if (m_messageField)
        m_messageField->setText(message);
}

// An indeterminate bar stays so until stopAnimation; the new maximum is kept but not shown before
// that.
void ZYRProgressController::setMaxValue(double maximum)
{
    m_value = 0;
    m_maxValue = maximum;
    showBar();
}

void ZYRProgressController::incrementBy(double amount)
{
    // The sum may run past the maximum; showBar limits only what is displayed.
    m_value += amount;
    showBar();
    if (m_progressIndicator)
        m_progressIndicator->repaint();
}

void ZYRProgressController::startAnimation()
{
    m_indeterminate = true;
    showBar();
}

void ZYRProgressController::stopAnimation()
{
    m_indeterminate = false;
    showBar();
}

void ZYRProgressController::showBar()
{
    if (!m_progressIndicator)
        return;
    if (m_indeterminate) {
        // An equal minimum and maximum of 0 is how QProgressBar is told to show a busy indicator.
        m_progressIndicator->setRange(0, 0);
        return;
    }
    m_progressIndicator->setRange(0, BarSteps);
    // A value of 10 out of 40 gives 0.25 and so step 250. A maximum of 0 or less shows an empty
    // bar instead of dividing by it.
    const double fraction = m_maxValue > 0 ? std::clamp(m_value / m_maxValue, 0.0, 1.0) : 0.0;
    m_progressIndicator->setValue(int(fraction * BarSteps));
}

void ZYRProgressController::showWindowAsModal()
{
    if (!m_window)
        return;
    // A change of modality takes effect only when a window is shown, so a visible one is hidden
    // first.
    m_window->hide();
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->show();
    m_window->raise();
    m_modal = true;
    // Lets the window appear before a caller starts work that does not return to the event loop.
    // Other pending events are handled here too, so callers must be ready for their handlers to
    // run.
    QCoreApplication::processEvents();
}

void ZYRProgressController::hide()
{
    if (!m_window)
        return;
    // Hidden before the modality is reset, for the same reason as in showWindowAsModal.
    if (m_modal) {
        m_window->hide();
        m_window->setWindowModality(Qt::NonModal);
        m_modal = false;
    }
    setMessage(QString());
    setCancellable(false);
    m_window->hide();
}

void ZYRProgressController::setCancellable(bool cancellable)
{
    // isVisibleTo tells whether the button would show along with its window, so the answer holds
    // while the window itself is hidden.
    if (!m_cancelButton || m_cancelButton->isVisibleTo(m_window) == cancellable)
        return;
    m_cancelButton->setVisible(cancellable);
    if (m_window)
        m_window->adjustSize();
}

bool ZYRProgressController::isCancellable() const
{
    return m_cancelButton && m_cancelButton->isVisibleTo(m_window);
}

void ZYRProgressController::cancel()
{
    // Posted before the window is put away, and without a sender.
    NotificationCenter::defaultCenter().post(ZYRFileCompress::CancelNotification, nullptr);
    stopAnimation();
    hide();
}
