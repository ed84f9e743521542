/*
 * Puts alerts, the beep and progress reports on the screen. Alerts run a modal message box and
 * answer with the index of the chosen button. Progress calls pass on to the shared progress
 * window, which startProgress and setProgressText create when needed, while advanceProgress and
 * stopProgress leave it alone if it does not exist.
 */
#include "controls/windows/WindowedInterfaceServices.h"

#include "controls/windows/ZYRProgressController.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int WindowedInterfaceServices::runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons, int cancelButton)
{
    QMessageBox box;
    box.setIcon(style == AlertStyle::Critical ? QMessageBox::Critical : (style == AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information));
    box.setText(title);
    box.setInformativeText(text);
    const QStringList titles = buttons.isEmpty() ? QStringList{QApplication::translate("WindowedInterfaceServices", "OK")} : buttons;
    // An index outside the list falls back to the first button: with two titles, a cancelButton of
    // 5 becomes 0.
    const int cancel = cancelButton >= 0 && cancelButton < titles.size() ? cancelButton : 0;
    QList<QAbstractButton *> made;
    // The box would take its only reject button for Escape and a close, whatever that
    // button does; the caller's cancel button is named instead.
    for (qsizetype i = 0; i < titles.size(); ++i)
        made.append(box.addButton(titles.at(i), i == cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    // The list is never empty here, because missing titles were replaced by a single OK.
    box.setDefaultButton(static_cast<QPushButton *>(made.first()));
    box.setEscapeButton(made.at(cancel));
    box.exec();
    // The index in the made list equals the index in the caller's titles, as the buttons were
    // added in that order. If no button of the list was clicked, the answer is the cancel button.
    const qsizetype chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? cancel : int(chosen);
}

void WindowedInterfaceServices::beep()
{
    QApplication::beep();
}

void WindowedInterfaceServices::startProgress(const QString &text, int maximum)
{
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.setMessage(text);
    // A maximum of 0 or less means the length of the work is unknown, and the bar only shows that
    // something is going on.
    if (maximum > 0) {
        // setMaxValue does not end the indeterminate state, so a bar left busy by an earlier task
        // has to be stopped first.
        progress.stopAnimation();
        progress.setMaxValue(maximum);
    } else {
        progress.startAnimation();
    }
}

void WindowedInterfaceServices::setProgressText(const QString &text)
{
    ZYRProgressController::sharedInstance().setMessage(text);
}

void WindowedInterfaceServices::advanceProgress(int steps)
{
    // Asking for the shared instance would create the window and bring it forward, so its
    // existence is checked first.
    if (ZYRProgressController::hasSharedInstance())
        ZYRProgressController::sharedInstance().incrementBy(steps);
}

void WindowedInterfaceServices::stopProgress()
{
    if (!ZYRProgressController::hasSharedInstance())
        return;
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    // hide() leaves the indeterminate state alone, so it is ended here for the next user of the
    // window.
    progress.stopAnimation();
    progress.hide();
}
