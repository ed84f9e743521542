/*
 * Drives the shared progress window and the alert boxes as callers do, and checks what a user
 * would see. The progress cases change the message, value or mode through
 * ZYRProgressController::sharedInstance(), then compare its getters with the bar inside its
 * window. That controller is one shared object, so it is reset around each case. Other cases go
 * through WindowedInterfaceServices, either to reach the same window or to run a modal alert,
 * whose answer must be arranged before the blocking call. The last case removes the window's
 * registered interface and puts it back.
 */
#include "AlertKeys.h"
#include "BeepCounter.h"
#include "controls/windows/InterfaceFiles.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "controls/windows/ZYRProgressController.h"
#include "foundation/io/ZYRFileCompress.h"
#include "foundation/objects/NotificationCenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Needs a loaded window, since findChild() is called on window() unchecked. It also asks
// sharedInstance(), which shows a hidden window again, so don't call it between hide() and a
// visibility check.
QProgressBar *bar()
{
    return ZYRProgressController::sharedInstance().window()->findChild<QProgressBar *>(u"progressIndicator"_s);
}
} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each data
// row. A slot ending in _data fills the rows for its namesake.
class TestProgressController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services.beeps = 0;
        ZYRProgressController::resetSharedInstance();
    }
    void cleanup() { ZYRProgressController::resetSharedInstance(); }

    void determinateWorkCountsUp()
    {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        QVERIFY(progress.window()->isVisible());
        progress.setMessage(u"Deleting projects"_s);
        progress.setMaxValue(8);
        progress.incrementBy(2);
        progress.incrementBy(2);
        QCOMPARE(progress.value(), 4.0);
        // The bar has its own whole-number scale, so fractions are compared: 4 of 8 is half of
        // bar()->maximum().
        QCOMPARE(bar()->value(), bar()->maximum() / 2);
        // A new maximum starts again from 0.
        progress.setMaxValue(3);
        QCOMPARE(progress.value(), 0.0);
        QCOMPARE(bar()->value(), 0);
        // Steps may be fractional: 1.5 of 3 is half. Adding 5 more would make 6.5 of 3, and the
        // bar must stop at its maximum.
        progress.incrementBy(1.5);
        QCOMPARE(bar()->value(), bar()->maximum() / 2);
        progress.incrementBy(5);
        QCOMPARE(bar()->value(), bar()->maximum());
    }

    void hideAndAskAgain()
    {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        progress.setMessage(u"Loading clients"_s);
        progress.setMaxValue(10);
        progress.incrementBy(3);
        progress.hide();
        // Checked through the held reference, because asking sharedInstance() again would bring
        // the window back.
        QVERIFY(!progress.window()->isVisible());
        QCOMPARE(progress.message(), QString());
        QVERIFY(!progress.isModal());

        ZYRProgressController &again = ZYRProgressController::sharedInstance();
        QCOMPARE(&again, &progress);
        QVERIFY(again.window()->isVisible());
        QCOMPARE(again.message(), QString());
        // Hiding clears the message and the modal state but not the count, so 3 of 10 is still
        // there.
        QCOMPARE(again.value(), 3.0);
    }

    void openLengthWorkAnimates()
    {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        progress.setMaxValue(4);
        progress.incrementBy(1);
        progress.startAnimation();
        QVERIFY(progress.isIndeterminate());
        // QProgressBar shows its busy state when minimum and maximum are both 0. Stopping must
        // therefore restore the old scale and position, here 1 of 4.
        QCOMPARE(bar()->maximum(), 0);
        progress.stopAnimation();
        QVERIFY(!progress.isIndeterminate());
        QVERIFY(bar()->maximum() > 0);
        QCOMPARE(bar()->value(), bar()->maximum() / 4);
    }

    void modalUntilHidden()
    {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        progress.showWindowAsModal();
        progress.setMessage(u"Backing up -- Please be patient"_s);
        progress.startAnimation();
        QVERIFY(progress.isModal());
        QCOMPARE(progress.window()->windowModality(), Qt::ApplicationModal);
        QVERIFY(progress.window()->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), progress.window());
        progress.stopAnimation();
        progress.hide();
        QVERIFY(!progress.isModal());
        // hide() has to undo the modality as well, or the next plain progress window would block
        // the application's other windows.
        QCOMPARE(progress.window()->windowModality(), Qt::NonModal);
        QVERIFY(!progress.window()->isVisible());
        QCOMPARE(progress.message(), QString());
    }

    void cancelButtonPostsTheCancelAndHides()
    {
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        auto *cancel = progress.window()->findChild<QPushButton *>(u"cancelButton"_s);
        QVERIFY(cancel);
        QVERIFY(!cancel->isVisible());
        int cancels = 0;
        QObject observer;
        // The handler holds a reference to the local count, so the observer is removed at the end
        // of the case, before that count goes away.
        NotificationCenter::defaultCenter().addObserver(&observer, ZYRFileCompress::CancelNotification, nullptr,
                                                        [&cancels](const Notification &) { ++cancels; });
        progress.setMessage(u"Backing up"_s);
        progress.startAnimation();
        progress.setCancellable(true);
        QVERIFY(cancel->isVisible());
        // One click ends the whole run: the notification is posted once, the window hides, the
        // animation stops and the cancellable state is dropped.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        QVERIFY(!progress.window()->isVisible());
        QVERIFY(!progress.isIndeterminate());
        // The next run shows no Cancel unless it asks for one.
        QVERIFY(!progress.isCancellable());
        // A child of a hidden window reports itself as not visible whatever its own state, so the
        // window must be shown for the next check to mean anything.
        ZYRProgressController::sharedInstance().window()->show();
        QVERIFY(!cancel->isVisible());
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }

    void headlessCallersReachTheWindow()
    {
        WindowedInterfaceServices windowed;
        UserInterfaceServices &services = windowed;
        services.startProgress(u"Upgrading data..."_s, 4);
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        QVERIFY(progress.window()->isVisible());
        QCOMPARE(progress.message(), u"Upgrading data..."_s);
        services.advanceProgress();
        services.advanceProgress(2);
        // The call without an argument counts as 1, so 1 + 2 gives 3 of 4.
        QCOMPARE(progress.value(), 3.0);
        services.setProgressText(u"Almost there"_s);
        QCOMPARE(progress.message(), u"Almost there"_s);
        // A length of 0 means the amount of work is unknown, which switches to the animated bar.
        services.startProgress(u"Loading clients"_s, 0);
        QVERIFY(progress.isIndeterminate());
        services.stopProgress();
        QVERIFY(!progress.isIndeterminate());
        QVERIFY(!progress.window()->isVisible());
    }

    void alertsAnswerTheChosenButton()
    {
        WindowedInterfaceServices windowed;
        // Queued before runAlert() blocks, this fires inside the alert's own event loop, when the
        // box is the active modal widget.
        QTimer::singleShot(0, this, [] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), u"Server Error"_s);
            QCOMPARE(box->defaultButton()->text(), u"Retry"_s);
            // The button is found by its text, because the platform decides the order in the box.
            // The answer is the position in the caller's list, 1 for Cancel.
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == u"Cancel"_s)
                    button->click();
            }
        });
        QCOMPARE(windowed.runAlert(UserInterfaceServices::AlertStyle::Warning, u"Server Error"_s, u"The change was refused."_s, {u"Retry"_s, u"Cancel"_s}), 1);
    }

    // Return gives the default button, the first; Escape and a close give the cancel
    // button the caller names, never the box's own pick of a reject button.
    void alertsAreLeftByTheirCancelButton_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("cancelButton");
        QTest::addColumn<AlertExit>("exit");
        QTest::addColumn<int>("answer");

        const QStringList deleting{u"Cancel"_s, u"Delete"_s};
        const QStringList moving{u"OK"_s, u"Cancel"_s};
        const QStringList restoring{u"Cancel"_s, u"Restore Data Only"_s, u"Restore Data and People"_s};
        const QStringList upgrading{u"Onward"_s, u"Quit to Edit"_s, u"Quit to Download"_s};
        // onReturn is 0 throughout, as the first button is the default. onEscape equals cancel as
        // long as that is a valid position; 7 with two buttons falls back to 0.
        const struct
        {
            const char *name;
            QStringList buttons;
            int cancel;
            int onReturn;
            int onEscape;
        } layouts[] = {
            {"one button", {}, 0, 0, 0},
            {"cancel first, destroying second", deleting, 0, 0, 0},
            {"cancel second", moving, 1, 0, 1},
            {"cancel first of three", restoring, 0, 0, 0},
            {"cancel in the middle of three", upgrading, 1, 0, 1},
            {"cancel past the buttons", deleting, 7, 0, 0},
        };
        for (const auto &layout : layouts) {
            QTest::addRow("%s, Return", layout.name) << layout.buttons << layout.cancel << AlertExit::Return << layout.onReturn;
            QTest::addRow("%s, Escape", layout.name) << layout.buttons << layout.cancel << AlertExit::Escape << layout.onEscape;
            QTest::addRow("%s, closed", layout.name) << layout.buttons << layout.cancel << AlertExit::Close << layout.onEscape;
        }
    }

    void alertsAreLeftByTheirCancelButton()
    {
        QFETCH(QStringList, buttons);
        QFETCH(int, cancelButton);
        QFETCH(AlertExit, exit);
        QFETCH(int, answer);
        WindowedInterfaceServices windowed;
        // Only the Return rows get a name, one per layout. It is cut at the first comma, so
        // "cancel second, Return" gives "alert-cancel-second".
        const QString grabName
            = exit == AlertExit::Return ? u"alert-"_s + QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0).replace(u' ', u'-') : QString();
        // Must exist before runAlert(), which doesn't return until the alert has been left.
        AlertLeaver leaver(exit, grabName);
        const int answered = windowed.runAlert(UserInterfaceServices::AlertStyle::Critical, u"Delete Client"_s,
                                               u"Delete 1 selected client? This action can not be undone."_s, buttons, cancelButton);
        QVERIFY(leaver.left());
        QCOMPARE(answered, answer);
        // An empty list still shows one button, OK, so answer 0 is valid there too.
        const QStringList shown = buttons.isEmpty() ? QStringList{u"OK"_s} : buttons;
        QCOMPARE(leaver.chosen, shown.at(answer));
        // Every button is shown, the layout's order aside.
        QCOMPARE(QSet<QString>(leaver.buttons.begin(), leaver.buttons.end()), QSet<QString>(shown.begin(), shown.end()));
    }

    void missingInterfaceLeavesNoWindow()
    {
        InterfaceFiles::unregisterInterface(u"ProgressWindow"_s);
        // Has to come before the call that warns. Qt Test also fails the case if the announced
        // message never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Failed to load ProgressWindow.nib");
        ZYRProgressController &progress = ZYRProgressController::sharedInstance();
        QCOMPARE(m_services.beeps, 1);
        QCOMPARE(progress.window(), nullptr);
        // With no window these calls must do nothing harmful, and the message stays empty instead
        // of being stored.
        progress.setMessage(u"nothing"_s);
        progress.setMaxValue(2);
        progress.incrementBy(1);
        progress.showWindowAsModal();
        progress.hide();
        QCOMPARE(progress.message(), QString());
        // The registration isn't part of the controller that cleanup() resets, so the case
        // restores it itself.
        InterfaceFiles::registerInterface(u"ProgressWindow"_s, ZYRProgressController::buildInterface);
    }

private:
    // One object serves all the cases, so init() has to zero its count.
    BeepCounter m_services;
};

QTEST_MAIN(TestProgressController)
#include "tst_progresscontroller.moc"
