#include "ValueControlRecorders.h"
#include "controls/editors/MarkupControl.h"
#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/ProjectRateEditor.h"
#include "controls/editors/TaxControl.h"
#include "controls/editors/WBTimeControl.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using namespace ValueControlRecorders;

enum class Way { Typed, Pasted, Dropped, MiddleClick };

// Puts text into a field editor the way a user would: keys, the paste shortcut, a drop
// where the caret stands, or the middle button with the text selected elsewhere.
void enter(QWidget *editor, QWidget *surface, Way way, const QString &text)
{
    // The value cells are empty here; the rate editor's caret stands after its text.
    const auto *plain = qobject_cast<QPlainTextEdit *>(editor);
    const QPoint at = plain ? plain->cursorRect().center() : editor->rect().center();
    switch (way) {
    case Way::Typed:
        QTest::keyClicks(editor, text);
        break;
    case Way::Pasted:
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(editor, QKeySequence::Paste);
        break;
    case Way::Dropped: {
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &drop);
        break;
    }
    case Way::MiddleClick:
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
        QTest::mouseClick(surface, Qt::MiddleButton, {}, at);
        break;
    }
}

// Typing judges each key on its own, the other ways the whole text at once; where that
// differs, `typed` is what the keys alone give.
void addWays(const char *control, const QString &text, const QVariant &stored, const std::optional<QVariant> &typed = {})
{
    const std::pair<Way, const char *> ways[] = {{Way::Typed, "typed"}, {Way::Pasted, "pasted"}, {Way::Dropped, "dropped"}, {Way::MiddleClick, "middle-click"}};
    for (const auto &[way, name] : ways)
        QTest::addRow("%s, %s \"%s\"", control, name, qPrintable(text))
            << QString::fromLatin1(control) << way << text << (way == Way::Typed ? typed.value_or(stored) : stored);
}

} // namespace

Q_DECLARE_METATYPE(Way)

class TestTextEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QLocale::setDefault(QLocale::c()); }

    // Every value cell takes text by every route exactly as typing does: a change typing
    // would refuse never reaches the stored value, and a refused one leaves the cell's
    // text as it was. The cell is cleared first, as a user replacing the value would.
    void everyRouteIsFilteredLikeTyping_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored"); // null: nothing written
        addWays("hours", u"7"_s, u"07:45"_s);
        addWays("hours", u"abc"_s, {});
        addWays("hours", u"12:30"_s, {}, u"12:45"_s);
        addWays("minutes", u"30"_s, u"00:30"_s);
        addWays("minutes", u"-:"_s, {});
        addWays("tax", u"12,5"_s, 12.5);
        addWays("tax", u"abc"_s, {});
        addWays("markup", u"30"_s, 30.0);
        addWays("markup", u"1e999"_s, {});
        addWays("discount", u"15"_s, 15.0);
        addWays("discount", u"x15"_s, {});
        addWays("rate", u"5"_s, 405.0);
        addWays("rate", u"abc"_s, {});
    }
    void everyRouteIsFilteredLikeTyping()
    {
        QFETCH(QString, control);
        QFETCH(Way, way);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        if (way == Way::MiddleClick && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no selection to insert with the middle button");

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        RecordingEvents events;
        Event event;
        event.identifier = u"e"_s;
        // The cell being entered starts at 0, so clearing it alone writes nothing.
        event.minutes = control == u"minutes" ? 0 : 45;
        events.selection = {event};
        RecordingProjects projects;
        NumberFormatter decimal;
        decimal.setLocale(QLocale::c());
        decimal.setNumberStyle(NumberFormatter::Style::Decimal);

        WBTimeControl *cells = nullptr;
        ProjectRateEditor *rate = nullptr;
        int commits = 0;
        if (control == u"rate") {
            rate = new ProjectRateEditor;
            rate->setFormatter(&decimal);
            rate->setValue(40.0);
            rate->setFixedSize(220, 60);
            connect(rate, &ZYRRaisedTextEditor::committed, this, [&commits] { ++commits; });
            layout->addWidget(rate);
        } else {
            if (control == u"tax")
                cells = new TaxControl;
            else if (control == u"markup")
                cells = new MarkupControl;
            else if (control == u"discount")
                cells = new ProjectDiscountControl;
            else
                cells = new WBTimeControl;
            cells->setController(&events);
            cells->setCurrentEvent(event, true);
            if (auto *discount = qobject_cast<ProjectDiscountControl *>(cells)) {
                discount->setProjectController(&projects);
                discount->setCurrentProject(projects.project);
            }
            cells->setFixedSize(120, 34);
            layout->addWidget(cells);
        }
        layout->addWidget(new QLineEdit(&window));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QString before;
        if (rate) {
            // The caret stands after the rate's text.
            QTest::mouseClick(rate, Qt::LeftButton, {}, rate->cellRect().center().toPoint());
            QVERIFY(rate->isEditing());
            before = rate->fieldEditor()->toPlainText();
            enter(rate->fieldEditor(), rate->fieldEditor()->viewport(), way, text);
        } else {
            const int cell = control == u"minutes" ? 1 : 0;
            QTest::mouseClick(cells, Qt::LeftButton, {}, cells->cellRect(cell).center().toPoint());
            QVERIFY(cells->isUsingFieldEditor());
            QTest::keyClick(cells->fieldEditor(), Qt::Key_Backspace);
            enter(cells->fieldEditor(), cells->fieldEditor(), way, text);
        }

        const QString shown = rate ? rate->fieldEditor()->toPlainText() : cells->fieldEditor()->text();
        // The time cells and the formatted rate refuse such text as it arrives; the number
        // cells take any short change, as typing does, and refuse it when the edit ends.
        const bool refusedOnEntry = control == u"hours" || control == u"minutes" || control == u"rate";
        if (stored.isNull() && refusedOnEntry)
            QCOMPARE(shown, before);
        QTest::keyClick(rate ? static_cast<QWidget *>(rate->fieldEditor()) : cells->fieldEditor(), Qt::Key_Tab);

        if (rate) {
            // A refused entry leaves the rate as it was; the edit still ends with a commit.
            QCOMPARE(commits, 1);
            QCOMPARE(rate->value().toDouble(), stored.isNull() ? 40.0 : stored.toDouble());
            return;
        }
        const QList<Write> writes = control == u"discount" ? projects.writes : events.writes;
        if (stored.isNull()) {
            QVERIFY2(writes.isEmpty(), qPrintable(writes.value(0).value.toString()));
        } else {
            QCOMPARE(writes.size(), 1);
            QCOMPARE(writes.first().value, stored);
        }
    }
};

QTEST_MAIN(TestTextEntry)
#include "tst_textentry.moc"
