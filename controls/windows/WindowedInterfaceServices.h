#pragma once

#include "foundation/interface/UserInterfaceServices.h"

// The interface services of the windowed program: alerts as message boxes, the
// desktop's beep, and the shared progress window. The shell installs it at start.
class WindowedInterfaceServices : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons = {}, int cancelButton = 0) override;
    void beep() override;

    void startProgress(const QString &text, int maximum) override;
    void setProgressText(const QString &text) override;
    void advanceProgress(int steps = 1) override;
    void stopProgress() override;
};
