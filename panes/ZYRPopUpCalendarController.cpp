/*
 * Runs one borderless calendar window that is built on the first show and reused afterwards. A
 * show stores the callbacks and the opener, presets the date and grows the window; a pick or a
 * loss of focus shrinks it, and orderOut hides it at the end. m_closing is set from the start of
 * the shrinking until the hiding, so that picks and further close requests in between are ignored.
 * Both movements go through animateTo, which lets one animation run at a time.
 */
#include "panes/ZYRPopUpCalendarController.h"

#include "controls/shared/ChildWindows.h"
#include "foundation/SharedInstances.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

SharedInstance<ZYRPopUpCalendarController> &sharedSlot()
{
    static constinit SharedInstance<ZYRPopUpCalendarController> shared(SharedInstances::Stage::Interface);
    return shared;
}

} // namespace

ZYRPopUpCalendarController &ZYRPopUpCalendarController::sharedPopUpCalendarController()
{
    // Also builds a new controller after resetShared has emptied the slot.
    if (!sharedSlot())
        sharedSlot().reset(new ZYRPopUpCalendarController);
    return *sharedSlot();
}

void ZYRPopUpCalendarController::resetShared()
{
    sharedSlot().reset();
}

ZYRPopUpCalendarController::ZYRPopUpCalendarController()
{
    // Once it has the focus, a click elsewhere, in the inspector or another window, closes
    // the picker.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // A null widget counts as outside, so the picker also closes when the focus leaves the
        // application. isShown() is tested before this runs, which guarantees that m_window
        // exists.
        const auto inside = [this](QWidget *widget) { return widget && (widget == m_window || m_window->isAncestorOf(widget)); };
        if (isShown() && !m_closing && inside(old) && !inside(now))
            animateOrderOut();
    });
}

ZYRPopUpCalendarController::~ZYRPopUpCalendarController()
{
    if (m_window) {
        // The window has no parent, so the controller deletes it, after taking it off the main
        // window's list of children.
        ChildWindows::ofMainWindow().removeChildWindow(m_window);
        delete m_window.data();
    }
}

void ZYRPopUpCalendarController::load()
{
    if (m_window)
        return;
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_window->setObjectName(u"ZYRPopUpCalendar"_s);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(2, 2, 2, 2);
    // The window grows from a point and shrinks into one.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_picker = new QCalendarWidget(m_window);
    m_picker->setObjectName(u"datePicker"_s);
    m_picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_picker);
    // Measured once here, because the window's own size changes with every animation.
    m_size = m_window->sizeHint();
    // A double click can emit both signals; picked ignores the second, as the first has already
    // set m_closing.
    connect(m_picker, &QCalendarWidget::clicked, this, &ZYRPopUpCalendarController::picked);
    connect(m_picker, &QCalendarWidget::activated, this, &ZYRPopUpCalendarController::picked);
}

bool ZYRPopUpCalendarController::isShown() const
{
    return m_window && m_window->isVisible();
}

void ZYRPopUpCalendarController::showDatePickerOnView(QWidget *view, const QRect &frame, Getter get, Setter set)
{
    if (!view)
        return;
    load();
    // Compared before the opener is overwritten below, or every show would look like a second one
    // from the same place.
    if (isShown() && m_openedFrom == view && m_openedFrame == frame) {
        animateOrderOut();
        return;
    }
    m_get = std::move(get);
    m_set = std::move(set);
    m_openedFrom = view;
    m_openedFrame = frame;
    // A show may interrupt the shrinking. The stopped animation never reaches orderOut, so the
    // flag has to be cleared here.
    m_closing = false;
    const QDateTime current = m_get ? m_get() : QDateTime();
    m_openedValue = current;
    {
        const QSignalBlocker quiet(m_picker);
        // The calendar shows local days: 23:30 UTC on the 4th is the 5th at UTC+2. Without a valid
        // value it shows today.
        m_picker->setSelectedDate(current.isValid() ? current.toLocalTime().date() : QDate::currentDate());
    }
    // A frame at (10, 20) sized 100 by 24 gives the point (116, 44) in the view.
    m_anchor = view->mapToGlobal(QPoint(frame.x() + frame.width() + 6, frame.y() + frame.height()));
    ChildWindows::ofMainWindow().addChildWindow(m_window);
    m_window->setGeometry(QRect(m_anchor, QSize(1, 1)));
    m_window->show();
    m_window->raise();
    // The picker's top-left corner sits a quarter of its width left of the point and a
    // third of its height above it.
    const QRect full(QPoint(m_anchor.x() - m_size.width() / 4, m_anchor.y() - m_size.height() / 3), m_size);
    // The focus moves in only after the growing, and the focus handler closes the picker only once
    // the focus has been inside.
    animateTo(full, [this] {
        m_window->activateWindow();
        m_picker->setFocus(Qt::PopupFocusReason);
    });
}

void ZYRPopUpCalendarController::picked(const QDate &date)
{
    if (!isShown() || m_closing)
        return;
    // A copy, so the setter may open the picker again, which replaces m_set, while it is still
    // running.
    const Setter set = m_set;
    const QDateTime now = m_get ? m_get() : QDateTime();
    const QDateTime before = now.isValid() ? now : m_openedValue;
    // The time of day the value had stays.
    const QDateTime chosen(date, before.isValid() ? before.toLocalTime().time() : QTime(0, 0));
    animateOrderOut();
    // Picking the day already set closes the picker without calling the setter.
    if (set && chosen != before)
        set(chosen);
}

void ZYRPopUpCalendarController::animateOrderOut()
{
    if (!isShown() || m_closing)
        return;
    m_closing = true;
    // At full size this point lies straight below or above the anchor, since the window opened a
    // quarter of its width to the left of it.
    const QPoint corner = m_window->mapToGlobal(QPoint(m_window->width() / 4, 10));
    animateTo(QRect(corner, QSize(1, 1)), [this] { orderOut(); });
}

void ZYRPopUpCalendarController::orderOut()
{
    ChildWindows::ofMainWindow().removeChildWindow(m_window);
    // Hiding can move the focus; m_closing is still set then, so the focus handler doesn't start
    // another close.
    m_window->hide();
    m_closing = false;
    m_openedFrom = nullptr;
    m_openedFrame = {};
}

void ZYRPopUpCalendarController::animateTo(const QRect &frame, std::function<void()> done)
{
    // Stopping an animation before its end doesn't emit finished, so the callback of the
    // interrupted one is dropped.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(AnimationMilliseconds);
    // Starting from the present geometry lets an interrupted movement carry on from where it
    // stands.
    animation->setStartValue(m_window->geometry());
    animation->setEndValue(frame);
    connect(animation, &QVariantAnimation::valueChanged, m_window, [window = m_window](const QVariant &value) {
        if (window)
            window->setGeometry(value.toRect());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, frame, done = std::move(done)] {
        if (m_window)
            m_window->setGeometry(frame);
        if (done)
            done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
