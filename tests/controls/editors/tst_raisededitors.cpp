/*
 * Drives the raised text editors and the notes pop-up with mouse and key events, then checks the
 * value, the signals and the reports that result. An editor test creates its editor on the heap,
 * attaches signal spies where commits matter, and hands the editor to a Pane, which shows it in an
 * active window. A click in the cell opens the field editor; a key, a window resize or a
 * StopEditing post ends the edit. Spies and the formatter are declared before the Pane, so they
 * outlive the editor that the Pane deletes.
 */
#include "Gallery.h"
#include "controls/editors/PopUpTextEditor.h"
#include "controls/editors/ProjectRateEditor.h"
#include "controls/editors/ZYRPopUpTextView.h"
#include "controls/shared/StopEditing.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A window with the editor above a plain field.
struct Pane
{
    // Adding the editor to the layout makes it a child of the window, so it is deleted with this
    // Pane and the tests must not delete it. The wait is needed because a widget has keyboard
    // focus only while its window is active.
    explicit Pane(QWidget *editor)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        editor->setFixedSize(220, 60);
        // Gives Tab another widget to move the focus to.
        layout->addWidget(new QLineEdit(&window));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
};

// Stands in for both the delegate and the opening object, so one instance can record the report
// and check that it was passed back as the opener.
class RecordingOpener
    : public QObject
    , public NotesPopUpDelegate
{
public:
    void closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor) override
    {
        // Each call adds an entry, so a second report of the same text would show up as a longer
        // list.
        reports.append(textView->toPlainText());
        QCOMPARE(editor, this);
    }
    QStringList reports;
};

void clickCell(QWidget *editor, const QRectF &cell)
{
    QTest::mouseClick(editor, Qt::LeftButton, {}, cell.center().toPoint());
}

} // namespace

class TestRaisedEditors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The same keys end differently: in notes Return adds a line break and Tab commits "a\nb"
    // without an action, while in the rate Return itself commits "a" and sends one action.
    void returnInNotesAndInTheRate_data()
    {
        QTest::addColumn<bool>("rate");
        QTest::addColumn<QString>("afterReturn");
        QTest::addColumn<int>("actions");
        QTest::newRow("notes: a line break") << false << u"a\nb"_s << 0;
        QTest::newRow("rate: Return ends the edit") << true << u"a"_s << 1;
    }
    void returnInNotesAndInTheRate()
    {
        QFETCH(bool, rate);
        QFETCH(QString, afterReturn);
        QFETCH(int, actions);
        ZYRRaisedTextEditor *editor = rate ? new ProjectRateEditor : new ZYRRaisedTextEditor;
        QSignalSpy committed(editor, &ZYRRaisedTextEditor::committed);
        QSignalSpy action(editor, &ZYRRaisedTextEditor::action);
        Pane pane(editor);
        Gallery::grab(*editor, rate ? u"rateeditor-idle"_s : u"raisededitor-idle"_s);
        clickCell(editor, editor->cellRect());
        QVERIFY(editor->isEditing());
        Gallery::grab(*editor, rate ? u"rateeditor-editing"_s : u"raisededitor-editing"_s);
        QTest::keyClicks(editor->fieldEditor(), u"a"_s);
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Return);
        // Only the notes row is still editing here; for the rate, Return has already closed the
        // edit.
        if (editor->isEditing()) {
            QTest::keyClicks(editor->fieldEditor(), u"b"_s);
            QTest::keyClick(editor->fieldEditor(), Qt::Key_Tab);
        }
        QVERIFY(!editor->isEditing());
        QCOMPARE(committed.count(), 1);
        QCOMPARE(committed.first().first().toString(), afterReturn);
        QCOMPARE(editor->value().toString(), afterReturn);
        QCOMPARE(action.count(), actions);
    }

    // A commit does not prove a change: Tab straight after the click still emits the old text. The
    // value is set before the spy exists, so only the edit's own signal is counted.
    void unchangedEditStillCommits()
    {
        auto *editor = new ZYRRaisedTextEditor;
        editor->setValue(u"Call back"_s);
        QSignalSpy committed(editor, &ZYRRaisedTextEditor::committed);
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Tab);
        QCOMPARE(committed.count(), 1);
        QCOMPARE(committed.first().first().toString(), u"Call back"_s);
    }

    // Clearing is a real commit of an empty value, unlike a refused text, which keeps 85.5. The
    // entry "$1,250.5" is read as 1250.5 and shown again as "$1,250.50".
    void rateThroughAFormatter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("commits");
        QTest::newRow("a number") << u"60"_s << QVariant(60.0) << u"$60.00"_s << 1;
        QTest::newRow("symbol and grouping") << u"$1,250.5"_s << QVariant(1250.5) << u"$1,250.50"_s << 1;
        QTest::newRow("cleared") << QString() << QVariant() << QString() << 1;
        // Not a number: the rate stays, nothing is committed, the user hears it.
        QTest::newRow("not a number") << u"sixty"_s << QVariant(85.5) << u"$85.50"_s << 0;
    }
    void rateThroughAFormatter()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(int, commits);
        struct Beeps : UserInterfaceServices
        {
            void beep() override { ++count; }
            int count = 0;
        } beeps;
        ScopedHook<UserInterfaceServices> hook(beeps);
        NumberFormatter currency;
        // The expected texts hold a dollar sign, grouping commas and a decimal point, so the
        // locale is fixed rather than taken from the machine.
        currency.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        currency.setNumberStyle(NumberFormatter::Style::Currency);
        auto *editor = new ProjectRateEditor;
        editor->setValue(85.5);
        editor->setFormatter(&currency);
        QCOMPARE(editor->stringValue(), u"$85.50"_s);
        QSignalSpy committed(editor, &ZYRRaisedTextEditor::committed);
        QSignalSpy action(editor, &ZYRRaisedTextEditor::action);
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        // The edit starts from the text the cell shows.
        QCOMPARE(editor->fieldEditor()->toPlainText(), u"$85.50"_s);
        editor->fieldEditor()->selectAll();
        QTest::keyClicks(editor->fieldEditor(), typed);
        // keyClicks sends nothing for an empty string, so the selected text has to be removed with
        // Delete.
        if (typed.isEmpty())
            QTest::keyClick(editor->fieldEditor(), Qt::Key_Delete);
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Return);
        QVERIFY(!editor->isEditing());
        QCOMPARE(editor->value(), value);
        QCOMPARE(editor->stringValue(), shown);
        QCOMPARE(committed.count(), commits);
        // A refused entry leaves the spy empty, and first() must not be called on an empty list.
        if (commits)
            QCOMPARE(committed.first().first(), value);
        QCOMPARE(action.count(), commits);
        // Exactly one of the two happens: a commit without a beep, or a beep without a commit.
        QCOMPARE(beeps.count, 1 - commits);
        Gallery::grab(*editor, u"rateeditor-formatted-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // Unlike Tab or Return, a resize drops the draft: nothing is committed and the value stays
    // empty. The editor has a fixed size, so it is the window that changes, not the editor's own
    // dimensions.
    void resizingTheWindowEndsTheEdit()
    {
        auto *editor = new ZYRRaisedTextEditor;
        QSignalSpy committed(editor, &ZYRRaisedTextEditor::committed);
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        QTest::keyClicks(editor->fieldEditor(), u"draft"_s);
        pane.window.resize(pane.window.width() + 40, pane.window.height() + 10);
        // Polls while events are processed, since the edit may end only after the resize has been
        // delivered.
        QTRY_VERIFY(!editor->isEditing());
        QCOMPARE(committed.count(), 0);
        QCOMPARE(editor->value().toString(), QString());
    }

    void clicksThatDoNothing()
    {
        auto *editor = new ZYRRaisedTextEditor;
        editor->setEditable(false);
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        QVERIFY(!editor->isEditing());
        // Editing is allowed again so that only the position of the next click can be the reason
        // it is ignored.
        editor->setEditable(true);
        QTest::mouseClick(editor, Qt::LeftButton, {}, QPoint(2, 2)); // outside the cell
        QVERIFY(!editor->isEditing());
    }

    // Tells a missing text from an empty one: the placeholder shows for std::nullopt, but not
    // after the user has deleted the text. selected() is 0 while the cell is edited and -1
    // afterwards.
    void popUpTextEditorPlaceholder()
    {
        auto *editor = new PopUpTextEditor;
        Pane pane(editor);
        QVERIFY(editor->showsPlaceholder());
        QCOMPARE(editor->placeHolderString(), u"name (optional)"_s);
        Gallery::grab(*editor, u"popuptexteditor-placeholder"_s);
        clickCell(editor, editor->cellRect());
        QVERIFY(editor->isUsingFieldEditor());
        QCOMPARE(editor->selected(), 0);
        QTest::keyClicks(editor->fieldEditor(), u"Lunch"_s);
        Gallery::grab(*editor, u"popuptexteditor-editing"_s);
        QCOMPARE(editor->stringValue(), u"Lunch"_s); // copied at every change
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Tab);
        QCOMPARE(editor->selected(), -1);
        Gallery::grab(*editor, u"popuptexteditor-value"_s);

        clickCell(editor, editor->cellRect());
        editor->fieldEditor()->selectAll();
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Delete);
        QTest::keyClick(editor->fieldEditor(), Qt::Key_Return);
        QCOMPARE(editor->stringValue(), QString());
        QVERIFY(!editor->showsPlaceholder());
        editor->setStringValue(std::nullopt);
        QVERIFY(editor->showsPlaceholder());
    }

    void popUpTextEditorNotEditable()
    {
        auto *editor = new PopUpTextEditor;
        editor->setEditable(false);
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        QVERIFY(!editor->isUsingFieldEditor());
    }

    // An editor ignores a stop request that names itself as the poster and obeys one posted
    // without a sender.
    void popUpTextEditorStopsOnAnotherPoster()
    {
        auto *editor = new PopUpTextEditor;
        Pane pane(editor);
        clickCell(editor, editor->cellRect());
        StopEditing::post(editor);
        QVERIFY(editor->isUsingFieldEditor());
        StopEditing::post();
        QVERIFY(!editor->isUsingFieldEditor());
        QCOMPARE(editor->selected(), -1);
    }

    // The value 0 stands for no key: that row closes the pop-up through a StopEditing post from
    // the main window.
    void notesPopUpReportsOnce_data()
    {
        QTest::addColumn<int>("closing");
        QTest::newRow("a click in a list") << 0;
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void notesPopUpReportsOnce()
    {
        QFETCH(int, closing);
        QWidget main;
        main.resize(400, 300);
        main.show();
        RecordingOpener opener;
        ZYRPopUpTextView *view
            = ZYRPopUpTextView::open(&main, QRect(main.mapToGlobal(QPoint(40, 40)), QSize(200, 120)), u"Bring the plans"_s, &opener, &opener);
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // Puts the caret behind the given text, so the typed words are appended to it.
        view->moveCursor(QTextCursor::End);
        QTest::keyClicks(view, u" and the keys"_s);
        Gallery::grab(*view->window(), u"notespopup"_s);
        if (closing == 0)
            StopEditing::post(&main);
        else
            QTest::keyClick(view, Qt::Key(closing), closing == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // The pop-up is already closed, so this post and the Tab after it must not add a second
        // report. The view is still used here, so closing must not delete it at once.
        StopEditing::post();
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(opener.reports, QStringList{u"Bring the plans and the keys"_s});
        QVERIFY(!view->isWindowOpen());
    }
};

QTEST_MAIN(TestRaisedEditors)
#include "tst_raisededitors.moc"
