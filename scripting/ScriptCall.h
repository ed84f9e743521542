#pragma once

#include "foundation/Hook.h"
#include "foundation/interface/UserInterfaceServices.h"

#include <QString>

// What the window would have said during one script call. While it stands, an alert opens
// no window and waits on nobody: it answers its cancel button and its text becomes the
// call's refusal; a beep is a refusal for the reason the caller gives. The progress window
// stays the window's.
class ScriptCall : public UserInterfaceServices
{
public:
    explicit ScriptCall(QString beepReason = {});
    ~ScriptCall() override;
    ScriptCall(const ScriptCall &) = delete;
    ScriptCall &operator=(const ScriptCall &) = delete;

    int runAlert(AlertStyle style, const QString &title, const QString &text, const QStringList &buttons, int cancelButton) override;
    void beep() override;
    void startProgress(const QString &text, int maximum) override;
    void setProgressText(const QString &text) override;
    void advanceProgress(int steps) override;
    void stopProgress() override;

    bool refused() const { return !m_refusal.isEmpty(); }
    // The first alert's title and text, or the beep's reason.
    QString refusal() const { return m_refusal; }

private:
    UserInterfaceServices &m_window;
    QString m_beepReason;
    QString m_refusal;
    ScopedHook<UserInterfaceServices> m_hook;
};
