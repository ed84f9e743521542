#pragma once

#include "foundation/Hook.h"

#include <QString>
#include <QStringList>

// What the headless libraries need of the user interface: alerts, the beep and the
// shared progress window. The shell installs its own implementation; without one, the
// default writes alerts to the log and answers with the default button, so the server
// and the tests run without any window.
class UserInterfaceServices : public Hook<UserInterfaceServices, UserInterfaceServices>
{
public:
    enum class AlertStyle { Warning, Informational, Critical };

    virtual ~UserInterfaceServices() = default;

    // Shows an alert and answers the index of the chosen button (an empty list means one
    // "OK" button). Return answers button 0, the default; Escape, closing the alert and
    // any other way out answer `cancelButton`. A question that can destroy data puts its
    // cancel button first, so that neither key nor a close can destroy anything.
    virtual int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons = {}, int cancelButton = 0);
    virtual void beep();

    // The shared progress window. A maximum of 0 shows an indeterminate bar.
    virtual void startProgress(const QString &text, int maximum);
    virtual void setProgressText(const QString &text);
    virtual void advanceProgress(int steps = 1);
    virtual void stopProgress();
};
