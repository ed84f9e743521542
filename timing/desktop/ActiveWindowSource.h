#pragma once

#include "timing/desktop/DesktopEntries.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

// The application in front and the title of its document, as the application monitor
// polls them.
struct FrontWindow
{
    QString appName; // the desktop entry's id, else WM_CLASS's class or the executable's name
    QString title; // the entry's localized name, else the same as appName
    QString windowTitle; // raw: the active window's, or that of the window a dialog is for
    QString executable;
    qint64 pid = 0;
    QImage icon;

    bool operator==(const FrontWindow &other) const
    {
        return appName == other.appName && title == other.title && windowTitle == other.windowTitle && pid == other.pid;
    }
};

// What the session tells of the front window. A poll that finds nothing changed since the
// last one asks the display nothing.
class ActiveWindowSource
{
public:
    virtual ~ActiveWindowSource() = default;
    // Nothing while no window of this display is active (the desktop, or a native
    // Wayland window in front).
    virtual std::optional<FrontWindow> frontWindow() = 0;
    // The session's applications, for document tracking's lookups and icons.
    virtual const DesktopEntries &desktopEntries() const = 0;
    // Runs the application with the desktop entry id (else the program of that name);
    // false when it could not be started.
    static bool launch(const DesktopEntries &entries, const QString &appName);
};

// The X11 display's EWMH window manager: `_NET_ACTIVE_WINDOW` and the titles, classes and
// processes of its windows, followed by property events on a connection of its own.
class X11ActiveWindowSource : public ActiveWindowSource
{
public:
    // Null with the reason when there is no X11 display or its window manager does not
    // announce the active window.
    static std::unique_ptr<X11ActiveWindowSource> open(QString *reason);
    ~X11ActiveWindowSource() override;

    std::optional<FrontWindow> frontWindow() override;
    const DesktopEntries &desktopEntries() const override { return m_entries; }
    // How many times the display was asked since the source opened: tests see an
    // unchanged poll ask nothing.
    quint64 displayReads() const { return m_reads; }

private:
    X11ActiveWindowSource();
    bool drainEvents();
    std::optional<FrontWindow> read();

    struct Private;
    std::unique_ptr<Private> d;
    DesktopEntries m_entries;
    std::optional<FrontWindow> m_last;
    quint64 m_reads = 0;
};
