#include "controls/windows/WindowedInterfaceServices.h"

#include "controls/windows/ZYRProgressController.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int WindowedInterfaceServices::runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons)
{
    QMessageBox box;
    box.setIcon(style == AlertStyle::Critical ? QMessageBox::Critical : (style == AlertStyle::Warning ? QMessageBox::Warning : QMessageBox::Information));
    box.setText(title);
    box.setInformativeText(text);
    const QStringList titles = buttons.isEmpty() ? QStringList{QApplication::translate("WindowedInterfaceServices", "OK")} : buttons;
    QList<QAbstractButton *> made;
    for (qsizetype i = 0; i < titles.size(); ++i)
        made.append(box.addButton(titles.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box.setDefaultButton(static_cast<QPushButton *>(made.first()));
    box.exec();
    const qsizetype chosen = made.indexOf(box.clickedButton());
    return chosen < 0 ? 0 : int(chosen);
}

void WindowedInterfaceServices::beep()
{
    QApplication::beep();
}

void WindowedInterfaceServices::startProgress(const QString &text, int maximum)
{
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.setMessage(text);
    if (maximum > 0) {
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
    if (ZYRProgressController::hasSharedInstance())
        ZYRProgressController::sharedInstance().incrementBy(steps);
}

void WindowedInterfaceServices::stopProgress()
{
    if (!ZYRProgressController::hasSharedInstance())
        return;
    ZYRProgressController &progress = ZYRProgressController::sharedInstance();
    progress.stopAnimation();
    progress.hide();
}
