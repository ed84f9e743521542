#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QDateTime;
class ZYRCalendar;

// The one pop-up month calendar that edits the date columns of the job event and project
// lists. The list that opens it names the column and receives the chosen day.
class CalendarController : public QObject
{
    Q_OBJECT

public:
    // The chosen day and the column's identifier.
    using DateChosen = std::function<void(const QDateTime &date, const QString &identifier)>;

    static CalendarController &sharedInstance();
    // Tests: drops the window.
    static void resetSharedInstance();
    ~CalendarController() override;

    ZYRCalendar *calendar() const { return m_calendar; }
    QWidget *window() const;

    void setKeyIdentifier(const QString &identifier);
    // Replaces the receiver of the days chosen.
    void setDelegate(DateChosen delegate) { m_delegate = std::move(delegate); }
    void setSelectedDay(const QDateTime &day);

private:
    CalendarController();

    QPointer<QWidget> m_window;
    ZYRCalendar *m_calendar = nullptr;
    DateChosen m_delegate;
};
