/*
 * Checks a month calendar through its cells, its month buttons and the keyboard. Each test sets a
 * selected day, which fills a grid of numbered cells, and then compares the cell tags, the month
 * label and the date sent in the signal. A day's tag is the month's start offset plus the day
 * minus one, and most expectations rest on that formula. Choosing a day announces it without
 * changing the selected day, while the month buttons do change it.
 */
#include "Gallery.h"
#include "controls/pickers/CalendarMonth.h"
#include "controls/pickers/ZYRCalendar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The calendar with its outlets, as the calendar window holds it.
struct CalendarWindow
{
    // The outlets are connected before a test sets a day, so the label already exists when the
    // month name is written to it.
    CalendarWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        auto *title = new QHBoxLayout;
        last = new QToolButton(&window);
        last->setText(u"<"_s);
        name = new QLabel(&window);
        name->setAlignment(Qt::AlignCenter);
        next = new QToolButton(&window);
        next->setText(u">"_s);
        title->addWidget(last);
        title->addWidget(name, 1);
        title->addWidget(next);
        layout->addLayout(title);
        calendar = new ZYRCalendar(&window);
        calendar->setMonthNameField(name);
        calendar->setLastMonthButton(last);
        calendar->setNextMonthButton(next);
        layout->addWidget(calendar);
        window.resize(200, 170);
    }
    // Owns the widgets below as its children; the pointers are just shortcuts and must not be
    // deleted separately.
    QWidget window;
    QToolButton *last;
    QToolButton *next;
    QLabel *name;
    ZYRCalendar *calendar;
};

// Midnight by default, which is also the time the month buttons leave behind.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

} // namespace

class TestZYRCalendar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The offset is the number of blank cells before the 1st, with Sunday as 0. The February rows
    // cover the leap year rule: 1900 has 28 days because a century year must be divisible by 400,
    // while 2000 has 29.
    void monthLayout_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("days");
        QTest::newRow("February 1900") << QDate(1900, 2, 1) << 4 << 28;
        QTest::newRow("February 2000") << QDate(2000, 2, 1) << 2 << 29;
        QTest::newRow("February 2023") << QDate(2023, 2, 1) << 3 << 28;
        QTest::newRow("February 2024") << QDate(2024, 2, 1) << 4 << 29;
        QTest::newRow("starts on a Sunday") << QDate(2024, 9, 1) << 0 << 30;
        // Six blanks and 31 days need 37 cells, two more than five rows of seven hold. The 31st
        // has tag 36, in the sixth row.
        QTest::newRow("starts on a Saturday: sixth row") << QDate(2025, 3, 1) << 6 << 31;
    }
    void monthLayout()
    {
        QFETCH(QDate, month);
        QFETCH(int, offset);
        QFETCH(int, days);
        QCOMPARE(CalendarMonth::startOffset(month.year(), month.month()), offset);
        QCOMPARE(CalendarMonth::daysInMonth(month.year(), month.month()), days);

        CalendarWindow w;
        w.calendar->setSelectedDay(QDateTime(month.addDays(days - 1), QTime(12, 0)));
        QCOMPARE(w.calendar->startOffset(), offset);
        // The month name is compared in the C locale, so the result doesn't depend on the language
        // of the machine running the test.
        QCOMPARE(w.name->text(), QLocale::c().toString(month, u"MMMM yyyy"_s));
        for (int tag = 0; tag < CalendarMonth::Cells; ++tag) {
            // For February 2024, with offset 4 and 29 days, tags 4 to 32 hold the days 1 to 29.
            // The cells on either side must be blank and disabled.
            const bool inMonth = tag >= offset && tag < offset + days;
            QCOMPARE(w.calendar->cell(tag)->isEnabled(), inMonth);
            QCOMPARE(w.calendar->cell(tag)->text(), inMonth ? QString::number(tag - offset + 1) : QString());
        }
        // The last day is selected, in the row it needs.
        QCOMPARE(w.calendar->selectedTag(), offset + days - 1);
        QCOMPARE(w.calendar->cell(offset + days - 1)->isChecked(), true);
        Gallery::grab(w.window, u"calendar-"_s + month.toString(u"yyyy-MM"_s));
    }

    void choosingADayKeepsTheTime()
    {
        CalendarWindow w;
        w.calendar->setKeyIdentifier(u"startDate"_s);
        w.calendar->setSelectedDay(at(2024, 5, 3, 9, 30));
        QSignalSpy chosen(w.calendar, &ZYRCalendar::calendarMatrixDidChangeToDate);
        w.window.show();
        // May 2024 has offset 3, so the 15th is tag 3 + 14 = 17.
        QToolButton *fifteenth = w.calendar->cell(CalendarMonth::startOffset(2024, 5) + 14);
        QTest::mouseClick(fifteenth, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<ZYRCalendar *>(), w.calendar);
        // The day comes from the clicked cell and the time from the selected day, so 9:30
        // survives. The key identifier is sent back unchanged, telling the receiver which date was
        // being edited.
        QCOMPARE(chosen.at(0).at(1).toDateTime(), at(2024, 5, 15, 9, 30));
        QCOMPARE(chosen.at(0).at(2).toString(), u"startDate"_s);
        // The delegate decides what happens next; the selected day stays.
        QCOMPARE(w.calendar->selectedDay(), at(2024, 5, 3, 9, 30));
        Gallery::grab(w.window, u"calendar-chosen"_s);
    }

    // A day that the new month lacks becomes that month's last day: 31 January leads to 29
    // February in 2024 and to the 28th in 2023. The time isn't kept, as 8:15 turning into midnight
    // in the first row shows.
    void monthButtons_data()
    {
        QTest::addColumn<QDateTime>("selected");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QDateTime>("shown");
        QTest::newRow("back from January") << at(2024, 1, 10, 8, 15) << false << at(2023, 12, 10);
        QTest::newRow("on from December") << at(2023, 12, 10) << true << at(2024, 1, 10);
        QTest::newRow("31 January to leap February") << at(2024, 1, 31) << true << at(2024, 2, 29);
        QTest::newRow("31 January to February") << at(2023, 1, 31) << true << at(2023, 2, 28);
        QTest::newRow("31 March back to February") << at(2023, 3, 31) << false << at(2023, 2, 28);
        QTest::newRow("31 May to June") << at(2024, 5, 31) << true << at(2024, 6, 30);
    }
    void monthButtons()
    {
        QFETCH(QDateTime, selected);
        QFETCH(bool, forward);
        QFETCH(QDateTime, shown);
        CalendarWindow w;
        w.calendar->setSelectedDay(selected);
        w.window.show();
        QTest::mouseClick(forward ? w.next : w.last, Qt::LeftButton);
        QCOMPARE(w.calendar->selectedDay(), shown);
        QCOMPARE(w.name->text(), QLocale::c().toString(shown.date(), u"MMMM yyyy"_s));
        QCOMPARE(w.calendar->selectedTag(), CalendarMonth::tagForDate(shown.date()));
    }

    void keys_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("chosenDay"); // 0: nothing chosen
        QTest::addColumn<int>("selectedDay");
        // 2024-05-01 is a Wednesday (tag 3); the 10th is tag 12.
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << 10 << 10;
        QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter} << 10 << 10;
        QTest::newRow("Tab") << QList<int>{Qt::Key_Tab} << 10 << 10;
        QTest::newRow("right then Return") << QList<int>{Qt::Key_Right, Qt::Key_Return} << 11 << 11;
        // Down adds seven to the tag, from 12 to 19, which is the 17th. Arrows move the selected
        // cell without announcing a date.
        QTest::newRow("down a week") << QList<int>{Qt::Key_Down} << 0 << 17;
        // The first Up goes from tag 12 to 5, the 3rd. Another step would leave the grid, so the
        // remaining presses change nothing.
        QTest::newRow("up stops at the month's first row") << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up} << 0 << 3;
        QTest::newRow("other keys choose nothing") << QList<int>{Qt::Key_A} << 0 << 10;
    }
    void keys()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, chosenDay);
        QFETCH(int, selectedDay);
        CalendarWindow w;
        w.calendar->setSelectedDay(at(2024, 5, 10, 14, 0));
        QSignalSpy chosen(w.calendar, &ZYRCalendar::calendarMatrixDidChangeToDate);
        w.window.show();
        w.calendar->setFocus();
        for (int key : keys)
            QTest::keyClick(w.calendar, Qt::Key(key));
        QCOMPARE(chosen.size(), chosenDay ? 1 : 0);
        // A date chosen by key keeps the time as well, here 14:00.
        if (chosenDay)
            QCOMPARE(chosen.at(0).at(1).toDateTime(), at(2024, 5, chosenDay, 14, 0));
        QCOMPARE(w.calendar->selectedTag(), CalendarMonth::startOffset(2024, 5) + selectedDay - 1);
    }
};

QTEST_MAIN(TestZYRCalendar)
#include "tst_zyrcalendar.moc"
