/*
 * Stands in for a user interface by logging: alerts as warnings or information, the beep and
 * progress texts as debug output. Nothing here waits for a user.
 */
#include "foundation/interface/UserInterfaceServices.h"

#include "foundation/Logging.h"

int UserInterfaceServices::runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &, int)
{
    if (style == AlertStyle::Critical)
        qCWarning(lcFoundation).noquote() << title << text;
    else
        qCInfo(lcFoundation).noquote() << title << text;
    // The answer is 0 even where cancelButton names another button.
    return 0;
}

void UserInterfaceServices::beep()
{
    qCDebug(lcFoundation) << "beep";
}

void UserInterfaceServices::startProgress(const QString &text, int)
{
    qCDebug(lcFoundation).noquote() << text;
}

void UserInterfaceServices::setProgressText(const QString &text)
{
    qCDebug(lcFoundation).noquote() << text;
}

void UserInterfaceServices::advanceProgress(int) { }

void UserInterfaceServices::stopProgress() { }
