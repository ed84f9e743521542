/*
 * Stands in for the window's user interface during a script's call, turning alerts and beeps into
 * a refusal text while progress still goes to the window's services.
 */
#include "scripting/ScriptCall.h"

#include "scripting/ScriptingLogging.h"

#include <utility>

using namespace Qt::StringLiterals;

ScriptCall::ScriptCall(QString beepReason)
    : m_window(UserInterfaceServices::current())
    , m_beepReason(beepReason.isEmpty() ? u"refused"_s : std::move(beepReason))
    , m_hook(*this)
{
}

ScriptCall::~ScriptCall() = default;

int ScriptCall::runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &, int cancelButton)
{
    qCInfo(lcScripting).noquote() << "script call refused:" << title << text;
    // The first reason is kept and later ones are only logged: title "A" with text "B" gives "A:
    // B".
    if (m_refusal.isEmpty())
        m_refusal = text.isEmpty() ? title : title + u": "_s + text;
    return cancelButton;
}

void ScriptCall::beep()
{
    // A beep carries no text, so it never replaces an alert's.
    if (m_refusal.isEmpty())
        m_refusal = m_beepReason;
}

void ScriptCall::startProgress(const QString &text, int maximum)
{
    m_window.startProgress(text, maximum);
}

void ScriptCall::setProgressText(const QString &text)
{
    m_window.setProgressText(text);
}

void ScriptCall::advanceProgress(int steps)
{
    m_window.advanceProgress(steps);
}

void ScriptCall::stopProgress()
{
    m_window.stopProgress();
}
