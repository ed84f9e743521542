#pragma once

#include "controls/shared/ZYRObject.h"

#include <QObject>
#include <QPointer>

#include <QWidget>

// Opens the getting-started window, loading it on first use.
class GettingStarted
    : public QObject
    , public ZYRObject<GettingStarted>
{
    Q_OBJECT
    friend class ZYRObject<GettingStarted>;

public:
    ~GettingStarted() override;

    QWidget *window() const { return m_window; }
    bool isWindowOpen() const { return m_windowOpen; }

    // The "GettingStarted" interface.
    static QWidget *buildInterface(QObject *owner);

public Q_SLOTS:
    // Brings the program forward and shows the window as the active one with nothing
    // focused; the window is loaded the first time (a failed load only logs and beeps).
    void openWindow();

private:
    GettingStarted() = default;

    QPointer<QWidget> m_window;
    bool m_windowOpen = false;
};
