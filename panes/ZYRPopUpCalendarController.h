#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QCalendarWidget;
class QVariantAnimation;
class QWidget;

// The pop-up date picker of the inspectors: a month calendar in a borderless window, a
// child window of the main window, that grows out of a point beside the button that
// opened it and shrinks back into a point when it closes. It closes as soon as a day is
// picked or the focus leaves it. What it edits is read and written through the callbacks
// of the last show.
class ZYRPopUpCalendarController : public QObject
{
    Q_OBJECT

public:
    using Getter = std::function<QDateTime()>;
    using Setter = std::function<void(const QDateTime &)>;

    static constexpr int AnimationMilliseconds = 120;

    static ZYRPopUpCalendarController &sharedPopUpCalendarController();
    // Tests: closes and drops the shared controller.
    static void resetShared();

    ~ZYRPopUpCalendarController() override;

    // Opens the picker 6 points right of `frame` (in `view`'s coordinates), level with its
    // bottom edge, showing the getter's date; a second show from the same frame of the same
    // view while it is open closes it instead, and one from elsewhere moves it there.
    void showDatePickerOnView(QWidget *view, const QRect &frame, Getter get, Setter set);
    // Shrinks the picker into its corner, then hides it.
    void animateOrderOut();

    QWidget *window() const { return m_window; }
    QCalendarWidget *datePicker() const { return m_picker; }
    bool isShown() const;
    // The window's size as laid out.
    QSize datePickerWindowSize() const { return m_size; }
    // Where the last show anchored the picker, on the screen.
    QPoint anchor() const { return m_anchor; }

private:
    ZYRPopUpCalendarController();
    void load();
    void picked(const QDate &date);
    void animateTo(const QRect &frame, std::function<void()> done);
    void orderOut();

    QPointer<QWidget> m_window;
    QCalendarWidget *m_picker = nullptr;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QWidget> m_openedFrom;
    QRect m_openedFrame;
    // The value when the picker opened: its time of day stays when the getter no longer
    // finds what it edits.
    QDateTime m_openedValue;
    QSize m_size;
    QPoint m_anchor;
    Getter m_get;
    Setter m_set;
    bool m_closing = false;
};
