/*
 * Drives the day timeline over a real job event list: the list's selection decides the day shown,
 * and drags, typed times and dates go to the service through the list. Mouse events are sent
 * straight to the view at heights worked out by y(), where an hour is 40 points and a quarter hour
 * 10. Results are read back with storedSpan(), so a box that moved only on screen does not pass.
 * The time zone is set once before the first test; fixture and timeline are built anew for each
 * test, with the hour settings stored before the view exists.
 */
#include "JobEventsTestSupport.h"

#include "controls/editors/ZYRRaisedTextEditor.h"
#include "controls/lists/JobEventOutlineView.h"
#include "controls/lists/ProjectsTableView.h"
#include "panes/jobevents/JobEventInspectorView.h"
#include "panes/workday/EndTimeControl.h"
#include "panes/workday/JEView.h"
#include "panes/workday/StartTimeControl.h"
#include "panes/workday/TimelineController.h"
#include "transfer/jobevents/RunningTimerRegistry.h"
#include "transfer/jobevents/TimedJobEventSpec.h"

#include <QApplication>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// The Workday tab over the job event list and the real in-process service: the day of
// the selection, drags on the timeline with the mouse, the time controls with the
// keyboard, and what the service stored of each.
class TestTimelineController : public QObject
{
    Q_OBJECT

private:
    // Declared before the timeline, which is built on the fixture's list. Members are destroyed in
    // reverse order, so the timeline goes first even without cleanup().
    JobEventsTest::Fixture f;
    // Made in init() and reset in cleanup(), so it is null outside a running test.
    std::unique_ptr<TimelineController> timeline;

    // Wall-clock times of the test's own zone (New York, set before anything reads it).
    static QDateTime on(int hour, int minute, int day = 3) { return QDateTime(QDate(2009, 3, day), QTime(hour, minute)); }

    // The 0 is the event type, a timed one; followsTheListSelection() passes 1 for a flat one.
    // Answers the new identifier, or an empty string when the add failed.
    QString timed(const QString &name, const QDateTime &start, const QDateTime &end)
    {
        return f.add(0, name, {{u"jobEventStartDate"_s, start}, {u"jobEventEndDate"_s, end}});
    }
    bool select(const QString &id) { return f.list->selectJobEvent(id); }
    // The view belongs to the timeline, so the reference must not be kept past cleanup().
    JEView &view() const { return *timeline->view(); }
    // Reads the service, not the widgets. An unknown identifier gives two invalid times, so a
    // comparison with real ones fails instead of reading through null.
    std::pair<QDateTime, QDateTime> storedSpan(const QString &id) const
    {
        const JobEventGroupSpecPtr stored = f.stored(id);
        return stored ? std::pair{stored->jobEventStartDate(), stored->jobEventEndDate()} : std::pair<QDateTime, QDateTime>{};
    }
    // The vertical middle of the row at an hour of the day (rows of 40 from 8:00).
    static qreal y(int hour, int minute = 0) { return (hour - 8) * 40 + minute * 40 / 60.0; }

    // Builds the event by hand and sends it at once, which lets a test stop in the middle of a
    // drag and look at the view.
    void mouse(QEvent::Type type, const QPointF &point, Qt::MouseButtons buttons)
    {
        // Qt's rule for mouse events: a move names no button as its cause and carries the held
        // ones in `buttons`, while a release names the left button and holds none.
        QMouseEvent event(type, point, view().mapToGlobal(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &event);
    }
    // Presses at `from`, moves by each travel in turn and lets go at the last.
    void drag(const QPointF &from, const QList<qreal> &travels)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QPointF at = from;
        // Each travel counts from the press point, not from the move before: {10, 20} ends 20
        // points down, not 30. An empty list makes a plain click.
        for (qreal travel : travels) {
            at = from + QPointF(0, travel);
            mouse(QEvent::MouseMove, at, Qt::LeftButton);
        }
        // The release comes at the last move's point, so it adds no travel of its own.
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Types into a cell of a time control and ends the edit with the key.
    static void type(StartTimeControl &control, int cell, const QString &text, Qt::Key key = Qt::Key_Tab, Qt::KeyboardModifiers modifiers = {})
    {
        // A click on the cell opens its editor, and what is typed takes the place of the shown
        // value: 7 typed over 14 gives 7, not 147. An empty text sends the closing key alone.
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.cellRect(cell).center().toPoint());
        // Without an editor there is nothing to type into. The check returns from this helper,
        // before the null editor could be used.
        QVERIFY(control.isUsingFieldEditor());
        QTest::keyClicks(control.fieldEditor(), text);
        QTest::keyClick(control.fieldEditor(), key, modifiers);
    }

private Q_SLOTS:
    // Qt Test calls this once, before the first init().
    void initTestCase()
    {
        // The zone has to be set before a local time is worked out; tzset() makes the C library
        // take it over. Without it the expected times would depend on the machine, above all on
        // the day the clocks change.
        qputenv("TZ", "America/New_York");
        tzset();
    }

    // Builds the timeline in a visible window, since the mouse, keyboard and picture tests need
    // real geometry and a drawn window.
    void init()
    {
        QVERIFY(f.start());
        // Both hours are stored before the view is made. Start 8 and end 5 show the rows from 8:00
        // to 21:00, and y() relies on the first row being 8:00.
        Defaults::standard().setValue(JEView::StartHourKey, 8);
        Defaults::standard().setValue(JEView::EndHourKey, 5);
        timeline = std::make_unique<TimelineController>(*f.list);
        QWidget *pane = timeline->paneView();
        // Fourteen hour rows in 560 points make 40 points each, the figure y() uses. Another
        // height would shift each press and travel in this class.
        view().setFixedSize(227, 560);
        pane->resize(300, 720);
        pane->show();
        // Waits until the window is really on screen; dragRedrawsWhatChanged() reads its pixels
        // from there.
        QVERIFY(QTest::qWaitForWindowExposed(pane));
    }

    void cleanup()
    {
        // The timeline was built on the fixture's list, so it has to go before the fixture is
        // stopped.
        timeline.reset();
        f.stop();
    }

    // Selects, in turn, an event, an event of another day, an event without a box, and nothing,
    // and checks the boxes, the header and the controls each time.
    void followsTheListSelection()
    {
        const QString design = timed(u"Design"_s, on(9, 0), on(10, 30));
        QVERIFY(!design.isEmpty());
        const QString review = timed(u"Review"_s, on(13, 0), on(14, 0));
        const QString other = timed(u"Other day"_s, on(9, 0, 4), on(10, 0, 4));
        // This one starts on the same day but is not timed, so it must get no box.
        QVERIFY(!f.add(1, u"Flat"_s, {{u"jobEventStartDate"_s, on(11, 0)}}).isEmpty());
        QVERIFY(!other.isEmpty() && !review.isEmpty());
        QVERIFY(select(review));
        // Design and Review are left: "Other day" lies on the 4th and "Flat" is not a timed event.
        QCOMPARE(view().jobEvents().size(), 2);
        QVERIFY(view().selectedJobEvent());
        QCOMPARE(view().selectedJobEvent()->identifier, review);
        // The expected text is made with the same locale, so the test does not depend on the
        // language of the machine.
        QCOMPARE(timeline->headerTextField()->text(), QLocale().toString(QDate(2009, 3, 3), QLocale::LongFormat));
        QCOMPARE(timeline->startTimeControl()->time(), u"13:00"_s);
        QCOMPARE(timeline->endTimeControl()->time(), u"14:00"_s);
        QCOMPARE(timeline->startDateField()->date(), QDate(2009, 3, 3));
        QVERIFY(timeline->startTimeControl()->isEnabled());
        // The order of the boxes is not relied on; Design is looked up by its identifier.
        for (const JEView::Item &item : view().jobEvents()) {
            // 9:00 lies one row of 40 below 8:00, so the top is 40, and an hour and a half makes a
            // height of 60.
            if (item.identifier == design)
                QCOMPARE(item.box.rect, QRectF(31, 40, 184, 60));
        }

        // An event of another day moves the whole timeline there: one box instead of two.
        QVERIFY(select(other));
        QCOMPARE(view().jobEvents().size(), 1);
        QCOMPARE(view().selectedJobEvent()->identifier, other);

        // A selection of no timed event shows that day's events with none selected.
        QVERIFY(select(u"Flat-id"_s));
        // The flat event starts on the 3rd, so that day's two boxes come back, but none of them
        // stands for the selection.
        QCOMPARE(view().jobEvents().size(), 2);
        QVERIFY(!view().selectedJobEvent());
        QVERIFY(!timeline->startTimeControl()->isEnabled());

        // With nothing selected there is no day either, so boxes, header and controls all fall
        // back to their empty state.
        f.list->outlineView()->selectionModel()->clearSelection();
        QVERIFY(view().jobEvents().isEmpty());
        QCOMPARE(timeline->headerTextField()->text(), u"No Timed Event Selected"_s);
        QVERIFY(!timeline->startTimeControl()->isEnabled());
        QVERIFY(!timeline->endDateField()->isEnabled());
        // Without an event the control shows midnight rather than the last event's time.
        QCOMPARE(timeline->startTimeControl()->time(), u"00:00"_s);
    }

    // The timeline follows the project list's selection through the job event list's
    // reload: another project's events never stay on it, and it follows the list back.
    void followsTheProjectList()
    {
        const QString review = timed(u"Review"_s, on(13, 0), on(14, 0));
        QVERIFY(!review.isEmpty());
        // An event is selected first, so the change of project below has something to clear away.
        QVERIFY(select(review));
        QCOMPARE(view().jobEvents().size(), 1);

        // The second project has no events here. The job event list reloads, and its lost
        // selection has to empty the timeline too.
        QVERIFY(f.choose(f.second));
        QVERIFY(view().jobEvents().isEmpty());
        QCOMPARE(timeline->headerTextField()->text(), u"No Timed Event Selected"_s);
        QVERIFY(!timeline->startTimeControl()->isEnabled());

        // Back on the first project the list selects the event it remembered.
        QVERIFY(f.choose(f.first));
        // Waited for, since the remembered selection may come back only once the event loop has
        // run.
        QTRY_VERIFY(f.list->selectedJobEvent());
        QCOMPARE(f.list->selectedJobEvent()->uniqueIdentifier(), review);
        QCOMPARE(view().jobEvents().size(), 1);
        QVERIFY(view().selectedJobEvent());
        QCOMPARE(view().selectedJobEvent()->identifier, review);
        // The controls have to be filled again as well, not just the boxes.
        QCOMPARE(timeline->startTimeControl()->time(), u"13:00"_s);
        // No project at all is the other way to lose the events; it has to end in the same empty
        // state as an empty project.
        f.projects->tableView()->selectionModel()->clearSelection();
        QTRY_VERIFY(!f.list->currentProject());
        QVERIFY(view().jobEvents().isEmpty());
        QCOMPARE(timeline->headerTextField()->text(), u"No Timed Event Selected"_s);
    }

    // Removes both hour settings and makes a view, as on a first start.
    void firstRunHours()
    {
        // Both keys were stored by init(), so they have to be removed for the view to find none.
        Defaults::standard().removeObjectForKey(JEView::EndHourKey);
        Defaults::standard().removeObjectForKey(JEView::StartHourKey);
        // A new view writes the first values.
        const JEView fresh(Defaults::standard());
        // The constructor alone wrote these; nothing has been asked of `fresh` yet.
        QCOMPARE(Defaults::standard().integerForKey(JEView::EndHourKey), 5);
        QCOMPARE(Defaults::standard().integerForKey(JEView::StartHourKey), 8);
        const QStringList first = fresh.hourLabels();
        // End hour 5 means 17:00, and four hours more make 21:00. From 8:00 to 21:00, both
        // counted, there are 14 labels.
        QCOMPARE(first.size(), 14);
        QCOMPARE(first.first(), u"8:00"_s);
        // The rows stay the same once the values are stored.
        QCOMPARE(view().hourLabels(), first);
        // 560 points over 14 rows give 40, so the stored first values lead to the geometry the
        // other tests use.
        QCOMPARE(view().rowHeight(), 40.0);
    }

    // "EndHour" counts afternoon hours (5: 5 pm) and the rows run four hours past it, never
    // into the next morning, whatever an earlier pop-up stored.
    void endHourStaysWithinTheDay_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("lastHour");
        // The last hour is 12 + 5 + 4 = 21.
        QTest::newRow("5 pm") << 5 << 21;
        // 0 stands for noon, so the rows end at 12 + 4 = 16.
        QTest::newRow("noon") << 0 << 16;
        // 12 + 8 + 4 = 24 is midnight, the last hour that still belongs to the day.
        QTest::newRow("8 pm, the latest") << 8 << 24;
        // Taken literally this would be 12 + 17 + 4 = 33. It is held at 8, so the rows end at 24.
        QTest::newRow("the clock hour 17") << 17 << 24;
        // A negative value is held at 0 and gives the same rows as noon.
        QTest::newRow("negative") << -3 << 16;
    }

    void endHourStaysWithinTheDay()
    {
        QFETCH(int, stored);
        QFETCH(int, lastHour);
        // The view exists already, so it has to read the setting when the labels are asked for,
        // not once at its creation.
        Defaults::standard().setValue(JEView::EndHourKey, stored);
        const QStringList labels = view().hourLabels();
        // First and last hour both have a label, hence the + 1: 21 - 8 + 1 = 14.
        QCOMPARE(labels.size(), lastHour - 8 + 1);
        // A capital H in the locale's short format stands for hours up to 23. The test follows the
        // locale instead of expecting one way of writing.
        const bool twentyFour = QLocale().timeFormat(QLocale::ShortFormat).contains(u'H');
        // Hour 24 is shown as 0 on a 24-hour clock and as 12 on a 12-hour one; hour 21 as 21 or 9.
        const int shown = twentyFour ? lastHour % 24 : (lastHour % 12 == 0 ? 12 : lastHour % 12);
        QCOMPARE(labels.last(), u"%1:00"_s.arg(shown));
        Defaults::standard().setValue(JEView::EndHourKey, 5);
    }

    // Ten points of travel are a quarter of an hour. A moved time lands on the quarter grid by
    // itself: in the first row the start goes from 9:07 to 9:30 and the end from 10:00 to 10:15,
    // so the length changes from 53 to 45 minutes.
    void drags_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<qreal>("pressY");
        QTest::addColumn<QList<qreal>>("travels");
        QTest::addColumn<QDateTime>("newStart");
        QTest::addColumn<QDateTime>("newEnd");
        // One step of a quarter row on the body.
        QTest::newRow("body, 9:07-10:00") << on(9, 7) << on(10, 0) << y(9, 30) << QList<qreal>{3, 10} << on(9, 30) << on(10, 15);
        // One point below the top edge takes hold of the start alone: 10 points down make it 9:15
        // and the end stays.
        QTest::newRow("top edge") << on(9, 0) << on(10, 0) << y(9) + 1 << QList<qreal>{10} << on(9, 15) << on(10, 0);
        // One point above the bottom edge takes hold of the end. The travel of 20 counts from the
        // press, so the end is 10:30, not 10:45.
        QTest::newRow("bottom edge") << on(9, 0) << on(10, 0) << y(10) - 1 << QList<qreal>{10, 20} << on(9, 0) << on(10, 30);
        // The top dragged past the end stays where it last was valid and sends that.
        QTest::newRow("top past the end") << on(9, 0) << on(9, 45) << y(9) + 1 << QList<qreal>{10, 20, 30, 40} << on(9, 30) << on(9, 45);
        // Two hours down: the new start lies past the stored end, and both land.
        QTest::newRow("body past its own end") << on(9, 0) << on(10, 0) << y(9, 30) << QList<qreal>{10, 20, 30, 40, 50, 60, 70, 80} << on(11, 0) << on(12, 0);
        // Negative travel goes up: 20 points make both times half an hour earlier.
        QTest::newRow("body up") << on(9, 0) << on(10, 0) << y(9, 30) << QList<qreal>{-10, -20} << on(8, 30) << on(9, 30);
        // Less than 2 points, or back where it started: nothing is sent.
        QTest::newRow("a twitch") << on(9, 0) << on(10, 0) << y(9, 30) << QList<qreal>{1} << on(9, 0) << on(10, 0);
        // The box did move on the way, but where it ends decides. Back at travel 0 there is
        // nothing to send and nothing to undo.
        QTest::newRow("there and back") << on(9, 0) << on(10, 0) << y(9, 30) << QList<qreal>{10, 0} << on(9, 0) << on(10, 0);
    }
    // Plays one whole gesture and compares what is stored, the undo stack and the box, then takes
    // the gesture back.
    void drags()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(qreal, pressY);
        QFETCH(QList<qreal>, travels);
        QFETCH(QDateTime, newStart);
        QFETCH(QDateTime, newEnd);
        const QString other = timed(u"Other"_s, on(16, 0), on(17, 0));
        const QString id = timed(u"Dragged"_s, start, end);
        // The other event is selected first, so the press has to change the selection, and the
        // boxes are rebuilt while the button is down.
        QVERIFY(select(other));
        // Counted after the two events were added, so only the drag can change it.
        const int undoBefore = sharedUndoStack().count();
        // The press selects the box and its row; the drag goes on with the rebuilt box.
        drag(QPointF(100, pressY), travels);
        QCOMPARE(f.list->selectedJobEvent()->uniqueIdentifier(), id);
        QVERIFY(!view().isMoving());
        // Both ends are compared, so an edge drag that also shifted the other end would fail.
        QCOMPARE(storedSpan(id), std::pair(newStart, newEnd));
        const bool moved = newStart != start || newEnd != end;
        // A gesture that changed a time makes one command, however many moves it had; one that
        // changed nothing makes none.
        QCOMPARE(sharedUndoStack().count(), undoBefore + (moved ? 1 : 0));
        QCOMPARE(f.alerts.titles, QStringList());
        // The box shows what was stored.
        QCOMPARE(view().selectedJobEvent()->box.start, newStart);
        // One undo takes the whole drag back.
        if (moved) {
            sharedUndoStack().undo();
            // Start and end come back together, so a body drag cannot be half undone.
            QCOMPARE(storedSpan(id), std::pair(start, end));
        }
    }

    // Random presses and drags over a day of overlapping events: whatever the gestures,
    // every stored event ends after it starts, and the boxes show what was stored.
    void randomDrags_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds give the same gestures on each run, so a failure can be repeated by the name
        // of its row.
        for (quint32 seed : {1u, 7u, 42u})
            QTest::addRow("seed %u", seed) << seed;
    }
    // Plays 25 made-up gestures in a row without a reset, so each one starts from what the others
    // left.
    void randomDrags()
    {
        QFETCH(quint32, seed);
        QStringList ids;
        // The events run from 9:00 to 10:30, 11:00 to 12:30 and so on up to 17:00 to 18:30. Half
        // an hour lies between neighbours at first, and the drags can bring them over each other.
        for (int i = 0; i < 5; ++i)
            ids.append(timed(u"Event %1"_s.arg(i), on(9 + i * 2, 0), on(10 + i * 2, 30)));
        QVERIFY(select(ids.first()));
        QRandomGenerator random(seed);
        const int undoBefore = sharedUndoStack().count();
        for (int gesture = 0; gesture < 25; ++gesture) {
            QList<qreal> travels;
            // The upper bound is not included: 0 to 5 moves, where 0 is a plain click, each
            // between -120 and 120 points from the press, which is three hours either way.
            for (int step = random.bounded(0, 6); step > 0; --step)
                travels.append(random.bounded(-120, 121));
            // The press may land on a body, an edge or no box at all.
            drag(QPointF(random.bounded(30, 220), random.bounded(0, 560)), travels);
            // No gesture may leave a drag open after the release, or the next press would start in
            // the middle of it.
            QVERIFY(!view().isMoving());
        }
        // Makes sure that at least one gesture changed a time. If none had, the checks below would
        // prove nothing.
        QVERIFY(sharedUndoStack().count() > undoBefore);
        QCOMPARE(f.alerts.titles, QStringList());
        for (const QString &id : std::as_const(ids)) {
            const auto [start, end] = storedSpan(id);
            // Strictly later: an event of no length would fail too. The identifier is printed to
            // show which event broke the rule.
            QVERIFY2(end > start, qPrintable(id));
        }
        for (const JEView::Item &item : view().jobEvents())
            QCOMPARE(std::pair(item.box.start, item.box.end), storedSpan(item.identifier));
    }

    // Stops between press and release to look at the state in the middle of a drag.
    void dragShowsTheMovingBox()
    {
        const QString id = timed(u"Design"_s, on(9, 0), on(10, 0));
        QVERIFY(select(id));
        mouse(QEvent::MouseButtonPress, QPointF(100, y(9, 30)), Qt::LeftButton);
        mouse(QEvent::MouseMove, QPointF(100, y(9, 30) + 10), Qt::LeftButton);
        QVERIFY(view().isMoving());
        // The box already shows the new start, 10 points or 15 minutes later, while the service
        // still has the old one.
        QCOMPARE(view().selectedJobEvent()->box.start, on(9, 15));
        // Nothing is sent while the button is down.
        QCOMPARE(storedSpan(id).first, on(9, 0));
        grabLightAndDark(*timeline->paneView(), u"workday-dragging"_s);
        mouse(QEvent::MouseButtonRelease, QPointF(100, y(9, 30) + 10), Qt::NoButton);
        // The release is what sends the change.
        QCOMPARE(storedSpan(id).first, on(9, 15));
    }

    // A drag redraws only what changed: what the window then shows is what a whole
    // drawing of the view shows, with no box left at its old place or width.
    void dragRedrawsWhatChanged_data()
    {
        // Each travel is drawn and compared separately, so the table lists the positions at which
        // something could be left behind.
        QTest::addColumn<QList<qreal>>("travels");
        QTest::newRow("a quarter down") << QList<qreal>{10};
        QTest::newRow("down and back") << QList<qreal>{10, 30, 0};
        // Design runs from 9:00 to 10:00. At 40 it reaches into Review, which runs from 10:30 to
        // 11:30, at 70 it lies across its end, and at 100 it starts at 11:30, just past it.
        QTest::newRow("over the neighbour and past it") << QList<qreal>{40, 70, 100};
        // 600 is more than the view's whole height of 560, so the pointer ends below it.
        QTest::newRow("below the view") << QList<qreal>{600};
    }
    // Compares the pixels on screen with a full drawing after each move. An area that should have
    // been redrawn and was not shows up as a difference.
    void dragRedrawsWhatChanged()
    {
        QFETCH(QList<qreal>, travels);
        const QString id = timed(u"Design"_s, on(9, 0), on(10, 0));
        QVERIFY(!timed(u"Review"_s, on(10, 30), on(11, 30)).isEmpty());
        QVERIFY(!timed(u"Calls"_s, on(13, 0), on(13, 45)).isEmpty());
        QVERIFY(select(id));
        // Lets the paints left from adding and selecting happen now, so the drag starts from a
        // finished picture.
        QApplication::processEvents();
        const QPointF press(100, y(9, 30));
        mouse(QEvent::MouseButtonPress, press, Qt::LeftButton);
        for (qreal travel : travels) {
            mouse(QEvent::MouseMove, press + QPointF(0, travel), Qt::LeftButton);
            // A move only asks for a repaint; the paint itself comes with the event loop.
            QApplication::processEvents();
            // The screen is read relative to the window, so the view's corner has to be known in
            // window coordinates.
            const QPoint at = view().mapTo(view().window(), QPoint(0, 0));
            const QImage shown = view().screen()->grabWindow(view().window()->winId(), at.x(), at.y(), view().width(), view().height()).toImage();
            // grab() draws the whole widget anew, so it cannot carry over old pixels.
            const QImage whole = view().grab().toImage();
            // The button is still down, so this is the picture during the drag and not the one
            // after it.
            QVERIFY(view().isMoving());
            // Brought to one format first, as images of different formats would differ even with
            // equal colours.
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
        }
        mouse(QEvent::MouseButtonRelease, press + QPointF(0, travels.last()), Qt::NoButton);
    }

    // Presses and releases without a move between them: on another box, beside the boxes, and as a
    // double click.
    void clicks()
    {
        const QString first = timed(u"First"_s, on(9, 0), on(10, 0));
        const QString second = timed(u"Second"_s, on(13, 0), on(14, 0));
        QVERIFY(select(first));
        // A click on the other box selects it and its row.
        mouse(QEvent::MouseButtonPress, QPointF(100, y(13, 30)), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(100, y(13, 30)), Qt::NoButton);
        QCOMPARE(view().selectedJobEvent()->identifier, second);
        // The click has to go back into the list as well, or timeline and list would show
        // different events.
        QCOMPARE(f.list->selectedJobEvent()->uniqueIdentifier(), second);
        QCOMPARE(timeline->startTimeControl()->time(), u"13:00"_s);
        // A click on no box leaves the fields blank and disabled.
        mouse(QEvent::MouseButtonPress, QPointF(100, y(11, 30)), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(100, y(11, 30)), Qt::NoButton);
        QVERIFY(!view().selectedJobEvent());
        QVERIFY(!timeline->startTimeControl()->isEnabled());
        // Trimmed, so a blank made of spaces counts as empty.
        QCOMPARE(timeline->startDateField()->text().trimmed(), QString());
        // A double click clears the fields and leaves no box selected.
        QVERIFY(select(first));
        QVERIFY(timeline->endTimeControl()->isEnabled());
        // A real double click reaches the widget as press, release, double click and release: Qt
        // sends the double click in place of the second press. The first click therefore selects
        // the box before the second clears it.
        mouse(QEvent::MouseButtonPress, QPointF(100, y(9, 30)), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(100, y(9, 30)), Qt::NoButton);
        mouse(QEvent::MouseButtonDblClick, QPointF(100, y(9, 30)), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, QPointF(100, y(9, 30)), Qt::NoButton);
        QVERIFY(!view().selectedJobEvent());
        QVERIFY(!timeline->endTimeControl()->isEnabled());
        QCOMPARE(timeline->endDateField()->text().trimmed(), QString());
        // None of the clicks may have moved the event they landed on.
        QCOMPARE(storedSpan(first), std::pair(on(9, 0), on(10, 0)));
    }

    // Cell 0 holds the hours and cell 1 the minutes. Typing into one of them keeps the other, so 7
    // in the hours of 14:25 gives 7:25.
    void timeEntry_data()
    {
        QTest::addColumn<bool>("end");
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("newStart");
        QTest::addColumn<QDateTime>("newEnd");
        // The event runs from 14:25 to 17:45.
        QTest::newRow("7 typed at 14:25") << false << 0 << u"7"_s << on(7, 25) << on(17, 45);
        QTest::newRow("start minutes") << false << 1 << u"40"_s << on(14, 40) << on(17, 45);
        QTest::newRow("end hours") << true << 0 << u"18"_s << on(14, 25) << on(18, 45);
        // One digit is enough: 5 means five minutes past, not fifty.
        QTest::newRow("end minutes") << true << 1 << u"5"_s << on(14, 25) << on(17, 5);
        // Hours go up to 23, so 24 is dropped instead of turning into midnight of the next day.
        QTest::newRow("24 hours sends nothing") << true << 0 << u"24"_s << on(14, 25) << on(17, 45);
        QTest::newRow("60 minutes sends nothing") << false << 1 << u"60"_s << on(14, 25) << on(17, 45);
        // A value in range that changes nothing must not be sent either.
        QTest::newRow("the shown value sends nothing") << false << 0 << u"14"_s << on(14, 25) << on(17, 45);
    }
    // Types one value into one cell and ends with Return. Rows that expect the old times also
    // expect no new command.
    void timeEntry()
    {
        QFETCH(bool, end);
        QFETCH(int, cell);
        QFETCH(QString, typed);
        QFETCH(QDateTime, newStart);
        QFETCH(QDateTime, newEnd);
        const QString id = timed(u"Typed"_s, on(14, 25), on(17, 45));
        QVERIFY(select(id));
        const int undoBefore = sharedUndoStack().count();
        // The end control is a kind of start control, so one reference serves both and type()
        // works on either.
        StartTimeControl &control = end ? *timeline->endTimeControl() : *timeline->startTimeControl();
        type(control, cell, typed, Qt::Key_Return);
        QCOMPARE(storedSpan(id), std::pair(newStart, newEnd));
        QCOMPARE(sharedUndoStack().count(), undoBefore + (newStart != on(14, 25) || newEnd != on(17, 45) ? 1 : 0));
        // Values out of range are dropped without telling the user, so no title may appear.
        QCOMPARE(f.alerts.titles, QStringList());
    }

    // A second end-time edit counts from the first one sent, never undoing it.
    void secondEndEdit()
    {
        // Two edits follow each other from 17:45: hours 18 give 18:45 and minutes 5 then give
        // 18:05. Had the second one counted from the first time shown, it would have stored 17:05.
        const QString id = timed(u"Late"_s, on(9, 0), on(17, 45));
        QVERIFY(select(id));
        EndTimeControl &control = *timeline->endTimeControl();
        type(control, 0, u"18"_s, Qt::Key_Tab);
        // Tab went on to the minutes.
        QVERIFY(control.isUsingFieldEditor());
        // The same control went from hours to minutes, so the second value can be typed without
        // another click.
        QCOMPARE(control.selected(), 1);
        QTest::keyClicks(control.fieldEditor(), u"5"_s);
        QTest::keyClick(control.fieldEditor(), Qt::Key_Return);
        QCOMPARE(storedSpan(id).second, on(18, 5));
        // A control that no pane shows the event to again counts from what it sent.
        EndTimeControl alone;
        // The control sends its edits through this controller, and no pane stands between the two.
        alone.setController(&f.list->editingController());
        alone.resize(90, 22);
        const QString other = timed(u"Alone"_s, on(9, 0), on(17, 45));
        QVERIFY(select(other));
        // The event is handed over this once and not again after the edits below.
        alone.setCurrentJobEvent(f.shown(other), true);
        alone.setHour(18);
        QCOMPARE(storedSpan(other).second, on(18, 45));
        // Counts from the 18:45 it sent itself, not from the 17:45 it was given.
        alone.setMinute(5);
        QCOMPARE(storedSpan(other).second, on(18, 5));
        // Its own date has to follow what it sent, since the next edit starts from there.
        QCOMPARE(alone.currentDate(), on(18, 5));
    }

    // The stepper works on the chosen cell and sends each step at once, with no key to finish it.
    void stepper()
    {
        const QString id = timed(u"Stepped"_s, on(9, 0), on(10, 0));
        QVERIFY(select(id));
        StartTimeControl &control = *timeline->endTimeControl();
        // The click chooses the hours, which gives the stepper its range and value.
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.cellRect(0).center().toPoint());
        QSpinBox *stepper = control.stepper();
        QVERIFY(stepper->isEnabled());
        // The hours end at 23, the same limit that makes typed 24 fail.
        QCOMPARE(stepper->maximum(), 23);
        QCOMPARE(stepper->value(), 10);
        stepper->stepUp();
        QCOMPARE(storedSpan(id).second, on(11, 0));
    }

    // The four cells form a ring: start hours, start minutes, end hours, end minutes, and back to
    // the start. Tab goes forward and Backtab goes back.
    void keysAcrossControls_data()
    {
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("toEnd");
        QTest::addColumn<int>("toCell");
        QTest::newRow("Tab from the start's hours") << false << 0 << int(Qt::Key_Tab) << 0 << false << 1;
        QTest::newRow("Tab from the start's minutes") << false << 1 << int(Qt::Key_Tab) << 0 << true << 0;
        // Going back from the first cell wraps to the last one, the end's minutes. Shift is given
        // too, as the keyboard sends it with Backtab.
        QTest::newRow("Backtab from the start's hours") << false << 0 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << 1;
        QTest::newRow("Backtab from the start's minutes") << false << 1 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << 0;
        // Going forward from the last cell wraps to the first.
        QTest::newRow("Tab from the end's minutes") << true << 1 << int(Qt::Key_Tab) << 0 << false << 0;
        QTest::newRow("Backtab from the end's hours") << true << 0 << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false << 1;
    }
    void keysAcrossControls()
    {
        QFETCH(bool, fromEnd);
        QFETCH(int, cell);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, toEnd);
        QFETCH(int, toCell);
        const QString id = timed(u"Keys"_s, on(9, 0), on(10, 0));
        QVERIFY(select(id));
        StartTimeControl *from = fromEnd ? timeline->endTimeControl() : timeline->startTimeControl();
        StartTimeControl *to = toEnd ? timeline->endTimeControl() : timeline->startTimeControl();
        // Nothing is typed, so the key alone is tried and the cell keeps its value.
        type(*from, cell, QString(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(to->isUsingFieldEditor());
        QCOMPARE(to->selected(), toCell);
        // -1 stands for no cell. When the keyboard moves to the other control, the one left behind
        // must not keep a cell chosen.
        if (to != from)
            QCOMPARE(from->selected(), -1);
        // Walking through the cells sends nothing, even though an editor was opened and closed.
        QCOMPARE(storedSpan(id), std::pair(on(9, 0), on(10, 0)));
    }

    // Return ends the edit without going on to another cell, unlike Tab, and tells the control's
    // owner once.
    void returnSendsTheAction()
    {
        const QString id = timed(u"Return"_s, on(9, 0), on(10, 0));
        QVERIFY(select(id));
        StartTimeControl &control = *timeline->startTimeControl();
        // The spy is set up before the typing, since the signal comes during it.
        QSignalSpy action(&control, &WBTimeControl::action);
        type(control, 1, u"30"_s, Qt::Key_Return);
        QCOMPARE(action.size(), 1);
        QCOMPARE(control.selected(), -1);
        QCOMPARE(storedSpan(id).first, on(9, 30));
    }

    // 8 March 2009: New York's clocks go from 2:00 to 3:00. A typed time is the time of
    // day stored, whichever side of the change either date lies.
    void daylightSavingDay()
    {
        // On this day 1:30 and 3:30 are one hour apart, because the hour from 2:00 is left out.
        const QString id = timed(u"Change"_s, on(1, 30, 8), on(5, 0, 8));
        QVERIFY(select(id));
        // Typing 3 over the hours of 1:30 must store 3:30. Adding two hours of elapsed time to
        // 1:30 would give 4:30.
        type(*timeline->startTimeControl(), 0, u"3"_s, Qt::Key_Return);
        QCOMPARE(storedSpan(id).first, on(3, 30, 8));
        QCOMPARE(storedSpan(id).first.time(), QTime(3, 30));
        type(*timeline->endTimeControl(), 0, u"4"_s, Qt::Key_Return);
        QCOMPARE(storedSpan(id).second.time(), QTime(4, 0));
        // The date is checked as well, so a time that slipped into a neighbouring day would fail.
        QCOMPARE(storedSpan(id).second.date(), QDate(2009, 3, 8));
    }

    // Changes the day and has to keep the time of day: 9:15 on the 3rd becomes 9:15 on the 2nd.
    void dateFields()
    {
        const QString id = timed(u"Dated"_s, on(9, 15), on(10, 0));
        QVERIFY(select(id));
        QDateEdit *field = timeline->startDateField();
        field->setDate(QDate(2009, 3, 2));
        // Setting the date does not finish an edit, so the signal is sent by hand.
        Q_EMIT field->editingFinished();
        QCOMPARE(storedSpan(id).first, on(9, 15, 2));
        // The same day sends nothing.
        const int undoBefore = sharedUndoStack().count();
        // The end date was not touched, so a finished edit without a change leaves the stack
        // alone.
        Q_EMIT timeline->endDateField()->editingFinished();
        QCOMPARE(sharedUndoStack().count(), undoBefore);
    }

    // Stores the time between start and end as the event's job time, and passes it on to a running
    // timer of the same event.
    void calculate()
    {
        // With no event selected there is nothing to count: the call answers false and beeps.
        QVERIFY(!timeline->calculate());
        QCOMPARE(f.alerts.beeps, 1);
        const QString id = timed(u"Counted"_s, on(9, 0), on(10, 30));
        QVERIFY(select(id));
        // A running copy on this client takes the time at once.
        auto running = std::make_shared<TimedJobEventSpec>();
        // The copy is a separate object. The shared identifier is what ties it to the stored
        // event.
        running->setUniqueIdentifier(id);
        QCOMPARE(running->uniqueIdentifier(), id);
        RunningTimerRegistry::current().insertInRunningTimers(running, -1);
        // The answer is kept and the copy taken out of the shared registry before the checks,
        // since a failed check returns at once and would leave it there.
        const bool sent = timeline->calculate();
        RunningTimerRegistry::current().removeInRunningTimers(running, 0);
        QVERIFY(sent);
        // From 9:00 to 10:30 is an hour and a half.
        QCOMPARE(running->shortJobEventTime(), u"01:30"_s);
        QVERIFY(f.stored(id)->jobEventTime().startsWith(u"01:30"_s));
    }

    // The job event inspector's Calculate sends its typed notes, then the time of the
    // inspector's event, even when the timeline has another box selected. Only a timed
    // event has it.
    void calculateFromTheInspector()
    {
        // From 9:00 to 11:45 is the 2:45 expected below, while the other event would give 0:30.
        // The result therefore tells which event was counted.
        const QString id = timed(u"Counted"_s, on(9, 0), on(11, 45));
        const QString other = timed(u"Beside"_s, on(13, 0), on(13, 30));
        QVERIFY(select(id));
        QCOMPARE(view().jobEvents().size(), 2);
        // Chooses another box on the timeline alone. The job event list, and with it the
        // inspector, stays on the first event.
        view().deselectAllJobEvents();
        view().selectJobEventWithId(other);
        QCOMPARE(view().selectedJobEvent()->identifier, other);
        JobEventInspectorView *inspector = f.list->inspectorView();
        QVERIFY(inspector->calculateButton()->isEnabled());
        // The notes are typed but not finished, so Calculate itself has to send them before it
        // stores the time.
        inspector->notesView()->editCell();
        inspector->notesView()->fieldEditor()->setPlainText(u"Counted from the dates"_s);
        const int undoBefore = sharedUndoStack().count();
        inspector->calculateButton()->click();
        QVERIFY(f.stored(id)->jobEventTime().startsWith(u"02:45"_s));
        // The event selected on the timeline keeps its time at zero: the inspector's event was
        // counted, not this one.
        QVERIFY(f.stored(other)->jobEventTime().startsWith(u"00:00"_s));
        QCOMPARE(f.stored(id)->jobEventNotes(), u"Counted from the dates"_s);
        // One command for the notes and one for the time.
        QCOMPARE(sharedUndoStack().count(), undoBefore + 2);
        // The time was sent last, so it is the first to be undone.
        sharedUndoStack().undo();
        QVERIFY(f.stored(id)->jobEventTime().startsWith(u"00:00"_s));

        const QString fee = f.add(JobEventGroupSpec::FlatRateType, u"Fee"_s);
        QVERIFY(select(fee));
        QVERIFY(!inspector->calculateButton()->isEnabled());
        const int undoBeforeFee = sharedUndoStack().count();
        // Called directly, past the disabled button: a fee has no span to count, so the list beeps
        // and records nothing.
        f.list->recalculateBillableHours();
        QCOMPARE(sharedUndoStack().count(), undoBeforeFee);
        // The one beep is from the fee, so the calculation before it went through without one.
        QCOMPARE(f.alerts.beeps, 1);
    }

    // Takes pictures of the empty tab and of a day with four events, among them an overlap and a
    // very short one.
    void gallery()
    {
        grabLightAndDark(*timeline->paneView(), u"workday-empty"_s);
        timed(u"Design"_s, on(9, 0), on(10, 30));
        // Starts half an hour before Design ends, so the picture shows how two overlapping boxes
        // are laid out.
        timed(u"Meeting"_s, on(10, 0), on(11, 0));
        const QString id = timed(u"Review"_s, on(13, 0), on(15, 15));
        // Five minutes are little more than 3 points at 40 an hour, which shows how the view draws
        // a box that small.
        timed(u"Call"_s, on(16, 0), on(16, 5));
        QVERIFY(select(id));
        // Makes sure the four boxes are there before the picture is taken.
        QCOMPARE(view().jobEvents().size(), 4);
        grabLightAndDark(*timeline->paneView(), u"workday-data"_s);
    }
};

QTEST_MAIN(TestTimelineController)
#include "tst_timelinecontroller.moc"
