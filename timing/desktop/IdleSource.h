#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>

// What tells idle watching whether the user did anything since its last sample. Every
// kind of input counts: typing is work as much as moving the pointer. A sample never waits
// on another process.
class IdleSource
{
public:
    virtual ~IdleSource() = default;
    // Whether there was input since the previous sample; the first sample only takes its
    // reference and answers true.
    virtual bool inputSinceLastSample() = 0;
    // The kind of source, for the log: "X11", "GNOME", "KDE" or "pointer".
    virtual QString name() const = 0;

    // The best source the session offers: the X11 screen-saver extension on an X11
    // display, else the idle monitor of GNOME, else that of KDE Plasma on the session bus,
    // else the pointer's position (logged: typing alone then counts as idle).
    static std::unique_ptr<IdleSource> forSession();
};

// A source that counts the session's idle time: input happened when the counter did not
// grow since the previous sample.
class IdleCounterSource : public IdleSource
{
public:
    bool inputSinceLastSample() override;

protected:
    // The session's idle time in milliseconds, or nothing when unknown just now (which
    // counts as input).
    virtual std::optional<quint64> idleMilliseconds() = 0;

private:
    std::optional<quint64> m_previous;
};

// The X11 screen-saver extension's time since the last input of any client.
class X11IdleSource : public IdleCounterSource
{
public:
    // Null when the display is not X11 or lacks the extension.
    static std::unique_ptr<X11IdleSource> open();
    ~X11IdleSource() override;
    QString name() const override { return QStringLiteral("X11"); }
    std::optional<quint64> idleMilliseconds() override;

private:
    X11IdleSource() = default;
    struct Private;
    std::unique_ptr<Private> d;
};

// The idle time a desktop's service on the session bus tells, asked without waiting: each
// sample sends a question and uses the last answer that came back.
class DBusIdleSource
    : public QObject
    , public IdleCounterSource
{
    Q_OBJECT

public:
    enum class Desktop { GNOME, KDE };
    // Null when the desktop's service is not on the session bus.
    static std::unique_ptr<DBusIdleSource> open(Desktop desktop);
    QString name() const override;
    std::optional<quint64> idleMilliseconds() override;

private:
    explicit DBusIdleSource(Desktop desktop);
    void ask();

    Desktop m_desktop;
    std::optional<quint64> m_answer;
    bool m_fresh = false;
    bool m_asking = false;
};

// The pointer's position: only a move counts as input.
class PointerIdleSource : public IdleSource
{
public:
    bool inputSinceLastSample() override;
    QString name() const override { return QStringLiteral("pointer"); }

private:
    std::optional<QPoint> m_previous;
};
