#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QToolButton;

// A month calendar: 6 rows of 7 day buttons, Sunday first, under a title with the month
// and year and buttons for the previous and next month (outlets of the window that holds
// it). Choosing a day reports it with the identifier of the column being edited; the
// calendar itself keeps its selected day until told otherwise. Main thread only.
class ZYRCalendar : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRCalendar(QWidget *parent = nullptr);

    // The outlets: the title and the two month buttons, whose clicks change the month.
    void setMonthNameField(QLabel *field);
    void setLastMonthButton(QAbstractButton *button);
    void setNextMonthButton(QAbstractButton *button);
    QLabel *monthNameField() const { return m_monthNameField; }

    QDateTime selectedDay() const { return m_selectedDay; }
    void setSelectedDay(const QDateTime &day);
    QString keyIdentifier() const { return m_keyIdentifier; }
    void setKeyIdentifier(const QString &identifier) { m_keyIdentifier = identifier; }

    int startOffset() const { return m_startOffset; }
    // The day button of a tag, 0 to 41 row by row.
    QToolButton *cell(int tag) const;
    // The tag of the selected cell, or -1.
    int selectedTag() const;

    void refreshCalendar();
    void highlightSelectedDay();
    // Reports the selected cell's day at the time of day of the selected day.
    void choseDay();
    // One month forward for the next-month button, back for any other sender.
    void monthChanged(QObject *sender);

Q_SIGNALS:
    // The delegate's report of a chosen day.
    void calendarMatrixDidChangeToDate(ZYRCalendar *calendar, const QDateTime &date, const QString &identifier);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void moveSelection(int step);

    QPointer<QAbstractButton> m_lastMonthButton;
    QPointer<QLabel> m_monthNameField;
    QPointer<QAbstractButton> m_nextMonthButton;
    int m_startOffset = 0;
    QDateTime m_selectedDay;
    QString m_keyIdentifier;
    QButtonGroup *m_cells;
};
