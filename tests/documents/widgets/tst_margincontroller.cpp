/*
 * Tests the margin controller through its real dialogs: a unit code is stored in the defaults, the
 * window is set as delegate, a page set-up is given, and pageMargins() opens a dialog that stays
 * open while the test types and clicks. Confirmed margins come back through the delegate into the
 * window's list, which the tests read to tell an accepted run from a refused or cancelled one.
 * doPageLayout() differs in that it returns only after its dialog is answered, so a timer queued
 * beforehand does the answering. Controller and stored unit are shared state, reset around each
 * run.
 */
#include "documents/widgets/MarginController.h"
#include "foundation/settings/Defaults.h"
#include "tests/shell/ShellTestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A document window that takes the margins.
class MarginsWindow
    : public QWidget
    , public MarginController::Delegate
{
public:
    // Overrides the delegate's method and hides QWidget's own window(), which isn't virtual. The
    // const_cast is needed because the method is const but must return a widget that can be
    // changed.
    QWidget *window() const override { return hasWindow ? const_cast<MarginsWindow *>(this) : nullptr; }
    void setPageSetup(const PageSetup &pageSetup) override { received.append(pageSetup); }

    // Cleared to act as a delegate that has no window to offer.
    bool hasWindow = true;
    // One entry per hand-over, in order, so its size tells how often margins were delivered and an
    // empty list means none were.
    QList<PageSetup> received;
};

// Portrait Letter, 612 by 792 points, with the same margin on each side; 72 gives one inch all
// round.
PageSetup letterWithMargins(double points)
{
    // The last argument sets the minimum margins to zero, so the layout itself doesn't hold back
    // small values such as 0.
    return PageSetup(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(points, points, points, points), QPageLayout::Point, QMarginsF()));
}

// Finds a field by object name, so "left" looks for "leftMargin"; gives null if the dialog has no
// such line edit.
QLineEdit *field(QDialog *dialog, const QString &name)
{
    return dialog->findChild<QLineEdit *>(name + u"Margin"_s);
}

// This order also governs the typed lists in the data rows. It is not the order of QMarginsF,
// which takes left, top, right, bottom.
const QStringList kFields{u"left"_s, u"right"_s, u"top"_s, u"bottom"_s};

// Matches the button's text exactly, so a reworded title yields null here.
QRadioButton *unitButton(QDialog *dialog, const QString &title)
{
    for (QRadioButton *button : dialog->findChildren<QRadioButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The dialog must contain a button box, since the result of the search is used without a check.
QPushButton *okButton(QDialog *dialog)
{
    return dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// The page set-up dialog once it shows.
QPageSetupDialog *shownPageSetupDialog()
{
    // Goes through the top-level widgets because the test holds no pointer to this dialog; hidden
    // ones are passed over, and null means none is showing.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QPageSetupDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Typed, or pasted where the text holds what no key types.
void type(QLineEdit *edit, const QString &text)
{
    // Clearing with a key press rather than setText() makes the line edit report a user's edit
    // through textEdited. With empty text nothing follows, so the field is left blank.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Characters below 0x20 are control characters: the line feed in "1\"\n2" sends the whole text
    // through the clipboard, while "0.5" is typed key by key.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20; })) {
        QGuiApplication::clipboard()->setText(text);
        edit->paste();
    } else {
        QTest::keyClicks(edit, text);
    }
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each data row where a
// function has a matching _data slot.
class TestMarginController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A unit stored by an earlier test would otherwise carry over. The controller is reset as
        // well, so a test can store its own unit before it first asks for the instance.
        Defaults::standard().removeObjectForKey(MarginController::kUnitsKey);
        MarginController::resetSharedInstance();
        m_window = std::make_unique<MarginsWindow>();
        m_window->resize(640, 480);
        m_window->show();
        // The dialogs are opened on this window, so it has to be on screen before a test goes on.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Runs after a failed test too. The controller goes first, while the window it has as delegate
    // and dialog parent still exists.
    void cleanup()
    {
        MarginController::resetSharedInstance();
        m_window.reset();
    }

    void firstUseIsInches()
    {
        MarginController &controller = MarginController::sharedInstance();
        QCOMPARE(Defaults::standard().objectForKey(MarginController::kUnitsKey).toInt(), 0);
        // A missing value could also read as 0 above, so this checks that first use really wrote
        // the unit.
        QVERIFY(Defaults::standard().hasStoredValue(MarginController::kUnitsKey));
        QCOMPARE(controller.convertToPoints(1), 72.0);
    }

    // The same 72 points appear in each row: 1 inch, 25.4 millimetres or 72 points. Code 7 matches
    // none of the three units and is shown as points.
    void fieldsShowTheStoredUnit_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("unitTitle");
        QTest::newRow("inches") << 0 << u"1"_s << u"Inches"_s;
        QTest::newRow("millimetres") << 1 << u"25.4"_s << u"Millimetres"_s;
        QTest::newRow("points") << 2 << u"72"_s << u"Points"_s;
        QTest::newRow("another code is points") << 7 << u"72"_s << u"Points"_s;
    }

    void fieldsShowTheStoredUnit()
    {
        QFETCH(int, unit);
        QFETCH(QString, shown);
        QFETCH(QString, unitTitle);
        // Stored before this test first asks for the shared instance, so the controller meets the
        // unit from the start.
        Defaults::standard().setValue(MarginController::kUnitsKey, unit);
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        controller.setPageSetup(letterWithMargins(72));
        controller.pageMargins();
        QDialog *dialog = controller.window();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        for (const QString &name : kFields)
            QCOMPARE(field(dialog, name)->text(), shown);
        QVERIFY(unitButton(dialog, unitTitle)->isChecked());
        QVERIFY(okButton(dialog)->isEnabled());
        // Spaces in the row name become hyphens, so the last row gives
        // "margins-another-code-is-points".
        grabLightAndDark(*dialog, u"margins-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        dialog->reject();
        QVERIFY(m_window->received.isEmpty());
    }

    // Guards against converting from the rounded text in the fields: 10.3 points show as 0.143
    // inches, and 0.143 times 72 would come back as 10.296.
    void switchingUnitsKeepsThePoints()
    {
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        PageSetup odd = letterWithMargins(72);
        // In QMarginsF order: left 72, top 50, right 10.3, bottom 90.
        odd.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(72, 50, 10.3, 90), QPageLayout::Point, QMarginsF()));
        controller.setPageSetup(odd);
        controller.pageMargins();
        QDialog *dialog = controller.window();
        QCOMPARE(field(dialog, u"left"_s)->text(), u"1"_s);
        QCOMPARE(field(dialog, u"right"_s)->text(), u"0.143"_s);

        QTest::mouseClick(unitButton(dialog, u"Millimetres"_s), Qt::LeftButton);
        QCOMPARE(Defaults::standard().objectForKey(MarginController::kUnitsKey).toInt(), 1);
        QCOMPARE(field(dialog, u"left"_s)->text(), u"25.4"_s);
        // 50 points are 50 / 72 * 25.4 = 17.6389 millimetres, shown with three decimals.
        QCOMPARE(field(dialog, u"top"_s)->text(), u"17.639"_s);
        QTest::mouseClick(unitButton(dialog, u"Points"_s), Qt::LeftButton);
        QCOMPARE(field(dialog, u"right"_s)->text(), u"10.3"_s);
        QTest::mouseClick(unitButton(dialog, u"Inches"_s), Qt::LeftButton);
        QCOMPARE(field(dialog, u"left"_s)->text(), u"1"_s);
        // An edit after the switches counts in the unit shown then.
        type(field(dialog, u"bottom"_s), u"2"_s);
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        QCOMPARE(m_window->received.size(), 1);
        const QMarginsF margins = m_window->received.first().pageLayout().margins(QPageLayout::Point);
        // Only the bottom changed, 2 inches being 144 points; the three untouched margins survive
        // the unit switches exactly.
        QCOMPARE(margins, QMarginsF(72, 50, 10.3, 144));
        QCOMPARE(controller.pageSetup(), m_window->received.first());
    }

    void typedMarginsApplied_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QMarginsF>("expected");
        QTest::newRow("half an inch everywhere") << 0 << QStringList(4, u"0.5"_s) << QMarginsF(36, 36, 36, 36);
        // Typed as left, right, top, bottom but expected as left, top, right, bottom: 12.7
        // millimetres at the top is the 36 in second place, and 254 at the bottom is 720.
        QTest::newRow("25.4 mm is an inch") << 1 << QStringList{u"25.4"_s, u"0"_s, u"12.7"_s, u"254"_s} << QMarginsF(72, 36, 0, 720);
        // Surrounding spaces and exponent notation both count as numbers, so " 300 " is 300 and
        // "1e2" is 100.
        QTest::newRow("points as typed") << 2 << QStringList{u"18.25"_s, u"0"_s, u" 300 "_s, u"1e2"_s} << QMarginsF(18.25, 300, 0, 100);
    }

    void typedMarginsApplied()
    {
        QFETCH(int, unit);
        QFETCH(QStringList, typed);
        QFETCH(QMarginsF, expected);
        Defaults::standard().setValue(MarginController::kUnitsKey, unit);
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        controller.setPageSetup(letterWithMargins(72));
        controller.pageMargins();
        QDialog *dialog = controller.window();
        for (int i = 0; i < 4; ++i)
            type(field(dialog, kFields.at(i)), typed.at(i));
        QVERIFY2(okButton(dialog)->isEnabled(), qPrintable(controller.problem()));
        QTest::mouseClick(okButton(dialog), Qt::LeftButton);
        QCOMPARE(m_window->received.size(), 1);
        const QMarginsF margins = m_window->received.first().pageLayout().margins(QPageLayout::Point);
        // Converted values may differ in the last digits, hence a tolerance; an absolute one also
        // works where the expected margin is 0.
        for (const auto &[got, want] : {std::pair{margins.left(), expected.left()}, std::pair{margins.top(), expected.top()},
                                        std::pair{margins.right(), expected.right()}, std::pair{margins.bottom(), expected.bottom()}})
            QVERIFY2(std::abs(got - want) < 1e-6, qPrintable(u"%1 instead of %2"_s.arg(got).arg(want)));
        // The paper stays.
        QCOMPARE(m_window->received.first().pageLayout().pageSize().id(), QPageSize::Letter);
    }

    void badMarginsKeepOKDisabled_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("letters") << 0 << u"left"_s << u"one inch"_s << u"The left margin is not a number."_s;
        QTest::newRow("empty") << 0 << u"top"_s << QString() << u"The top margin is not a number."_s;
        // The line feed makes type() paste this text instead of typing it.
        QTest::newRow("quote and line break") << 1 << u"right"_s << u"1\"\n2"_s << u"The right margin is not a number."_s;
        // Well-formed, but too large for a double, so it is refused like text that isn't a number.
        QTest::newRow("beyond a double") << 2 << u"bottom"_s << u"1e400"_s << u"The bottom margin is not a number."_s;
        QTest::newRow("not a number") << 2 << u"left"_s << u"nan"_s << u"The left margin is not a number."_s;
        QTest::newRow("infinity") << 2 << u"left"_s << u"inf"_s << u"The left margin is not a number."_s;
        QTest::newRow("negative") << 0 << u"right"_s << u"-0.25"_s << u"The right margin is negative."_s;
        // The other margins stay at 72 points: 7.5 inches is 540, and with 72 on the right the
        // whole width of 612 is used up, leaving exactly zero.
        QTest::newRow("no room across") << 0 << u"left"_s << u"7.5"_s << u"These margins leave no room to print on the page."_s;
        // 279.4 millimetres is 11 inches, the full height of Letter, even before the top margin is
        // added.
        QTest::newRow("no room down") << 1 << u"bottom"_s << u"279.4"_s << u"These margins leave no room to print on the page."_s;
    }

    void badMarginsKeepOKDisabled()
    {
        QFETCH(int, unit);
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        Defaults::standard().setValue(MarginController::kUnitsKey, unit);
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        const PageSetup original = letterWithMargins(72);
        controller.setPageSetup(original);
        controller.pageMargins();
        QDialog *dialog = controller.window();
        type(field(dialog, fieldName), typed);
        QVERIFY(!okButton(dialog)->isEnabled());
        QCOMPARE(controller.problem(), reason);
        QCOMPARE(dialog->findChild<QLabel *>(u"reason"_s)->text(), reason);
        // Return does not get past the disabled OK either.
        QTest::keyClick(field(dialog, fieldName), Qt::Key_Return);
        QVERIFY(m_window->received.isEmpty());
        QCOMPARE(controller.pageSetup(), original);
        // One picture of the refused state is enough, so the other rows take none.
        if (QString::fromLatin1(QTest::currentDataTag()) == u"negative"_s)
            grabLightAndDark(*dialog, u"margins-refused"_s);
        dialog->reject();
    }

    void cancelChangesNothing()
    {
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        const PageSetup original = letterWithMargins(72);
        controller.setPageSetup(original);
        controller.pageMargins();
        QDialog *dialog = controller.window();
        type(field(dialog, u"left"_s), u"2"_s);
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(m_window->received.isEmpty());
        QCOMPARE(controller.pageSetup(), original);
        // The next run starts from the page set-up, not from the cancelled text.
        controller.pageMargins();
        // 72 points show as "1"; a "2" here would mean the cancelled text had been kept.
        QCOMPARE(field(controller.window(), u"left"_s)->text(), u"1"_s);
        controller.window()->reject();
    }

    void withoutAWindowNothingRuns()
    {
        MarginController &controller = MarginController::sharedInstance();
        m_window->hasWindow = false;
        controller.setDelegate(m_window.get());
        // The expected warning has to be announced before the call that prints it, and the test
        // fails if it never comes. It is announced again below, for a null delegate.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't run margin window, delegate does not respond to selector 'window'");
        controller.pageMargins();
        QVERIFY(!controller.window());
        controller.setDelegate(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "Couldn't run margin window, delegate does not respond to selector 'window'");
        controller.pageMargins();
        QVERIFY(!controller.window());
    }

    void oneDialogServesEveryWindow()
    {
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        controller.pageMargins();
        // A QPointer turns null when the dialog is deleted, which the check after the block relies
        // on.
        QPointer<QDialog> dialog = controller.window();
        dialog->reject();
        {
            // The dialog is moved to this window as its child, so leaving the block destroys both.
            MarginsWindow other;
            other.show();
            controller.setDelegate(&other);
            controller.pageMargins();
            QCOMPARE(controller.window(), dialog.data());
            QCOMPARE(dialog->parentWidget(), &other);
            dialog->reject();
        }
        // Its window went with the dialog; the next run makes another.
        QVERIFY(!dialog);
        // The previous delegate was destroyed with the block, so a live one must be set before the
        // next run.
        controller.setDelegate(m_window.get());
        controller.pageMargins();
        QVERIFY(controller.window());
        QCOMPARE(controller.window()->parentWidget(), m_window.get());
        controller.window()->reject();
    }

    void minimumMarginsNeedAPrinter()
    {
        // With a default printer the button may be enabled, so the check only holds on a machine
        // without one.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("a printer is set up on this machine");
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        controller.pageMargins();
        QPushButton *minimum = nullptr;
        for (QPushButton *button : controller.window()->findChildren<QPushButton *>()) {
            if (button->text() == u"Use Minimum Margins"_s)
                minimum = button;
        }
        QVERIFY(minimum);
        QVERIFY(!minimum->isEnabled());
        controller.window()->reject();
    }

    void pageLayoutDialogAnswered()
    {
        MarginController &controller = MarginController::sharedInstance();
        controller.setDelegate(m_window.get());
        controller.setPageSetup(letterWithMargins(72));
        bool answered = false;
        // doPageLayout() doesn't return until the dialog ends, so the answer is queued first and
        // runs from the dialog's event loop. A failed check in here leaves only the lambda;
        // answered then stays false and fails the test outside.
        QTimer::singleShot(0, this, [&answered] {
            QPageSetupDialog *dialog = shownPageSetupDialog();
            QVERIFY(dialog);
            // Whatever fails below, the dialog ends.
            auto end = qScopeGuard([dialog] { dialog->reject(); });
            QCOMPARE(dialog->windowModality(), Qt::WindowModal);
            // The object names used from here on are those inside Qt's own dialog, not part of its
            // public interface.
            dialog->findChild<QRadioButton *>(u"landscape"_s)->click();
            auto *units = dialog->findChild<QComboBox *>(u"unitCombo"_s);
            QVERIFY(units);
            const int points = units->findData(QVariant::fromValue(QPageLayout::Point));
            QVERIFY(points >= 0);
            // As the user picks it.
            units->setCurrentIndex(points);
            // setCurrentIndex() doesn't emit activated, which is kept for a user's choice, so it
            // is sent by hand. The unit has to change before the values are set, so that 36 and
            // 100 count as points.
            Q_EMIT units->activated(points);
            dialog->findChild<QDoubleSpinBox *>(u"leftMargin"_s)->setValue(36);
            dialog->findChild<QDoubleSpinBox *>(u"bottomMargin"_s)->setValue(100);
            grabLightAndDark(*dialog, u"margins-pagelayout"_s);
            answered = true;
            // Without this the guard would still call reject() on leaving, after the dialog had
            // been accepted.
            end.dismiss();
            dialog->accept();
        });
        controller.doPageLayout();
        QVERIFY(answered);
        QCOMPARE(m_window->received.size(), 1);
        const QPageLayout layout = m_window->received.first().pageLayout();
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(layout.margins(QPageLayout::Point).left(), 36.0);
        QCOMPARE(layout.margins(QPageLayout::Point).bottom(), 100.0);

        // Cancelled: nothing handed back.
        QTimer::singleShot(0, this, [] {
            if (QPageSetupDialog *dialog = shownPageSetupDialog())
                dialog->close();
        });
        controller.doPageLayout();
        // Still the single entry from the accepted run.
        QCOMPARE(m_window->received.size(), 1);
    }

private:
    std::unique_ptr<MarginsWindow> m_window;
};

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestMarginController)
#include "tst_margincontroller.moc"
