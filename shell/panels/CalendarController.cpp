/*
 * Keeps one borderless calendar window and hands each date picked in it to whichever list
 * currently uses it. A list sets the key identifier, the selected day and its delegate; the
 * calendar's change signal then calls that delegate with the date and identifier. The two setters
 * only forward to the calendar widget.
 */
#include "shell/panels/CalendarController.h"

#include "controls/pickers/ZYRCalendar.h"
#include "foundation/SharedInstances.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

SharedInstance<CalendarController> &calendarControllerSlot()
{
    static constinit SharedInstance<CalendarController> controller(SharedInstances::Stage::Interface);
    return controller;
}

} // namespace

CalendarController &CalendarController::sharedInstance()
{
    auto &slot = calendarControllerSlot();
    if (!slot)
        slot.reset(new CalendarController);
    return *slot;
}

void CalendarController::resetSharedInstance()
{
    calendarControllerSlot().reset();
}

CalendarController::CalendarController()
{
    // A borderless window the list places as a child window of the main window.
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    m_window->setObjectName(u"Calendar"_s);
    auto *layout = new QVBoxLayout(m_window);
    auto *title = new QHBoxLayout;
    auto *previous = new QToolButton;
    previous->setArrowType(Qt::LeftArrow);
    auto *next = new QToolButton;
    next->setArrowType(Qt::RightArrow);
    auto *month = new QLabel;
    month->setAlignment(Qt::AlignCenter);
    title->addWidget(previous);
    title->addWidget(month, 1);
    title->addWidget(next);
    layout->addLayout(title);
    m_calendar = new ZYRCalendar;
    m_calendar->setMonthNameField(month);
    m_calendar->setLastMonthButton(previous);
    m_calendar->setNextMonthButton(next);
    layout->addWidget(m_calendar);
    // The delegate is looked up when the signal arrives, so the one set last gets the date; with
    // none set the change is dropped.
    connect(m_calendar, &ZYRCalendar::calendarMatrixDidChangeToDate, this, [this](ZYRCalendar *, const QDateTime &date, const QString &identifier) {
        if (m_delegate)
            m_delegate(date, identifier);
    });
}

CalendarController::~CalendarController()
{
    // The window is created without a parent. If a later parent has already destroyed it, the
    // QPointer is null and the delete does nothing.
    delete m_window;
}

QWidget *CalendarController::window() const
{
    return m_window;
}

void CalendarController::setKeyIdentifier(const QString &identifier)
{
    m_calendar->setKeyIdentifier(identifier);
}

void CalendarController::setSelectedDay(const QDateTime &day)
{
    m_calendar->setSelectedDay(day);
}
