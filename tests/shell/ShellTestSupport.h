#pragma once

#include "foundation/interface/UserInterfaceServices.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/InterfaceHooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <functional>

// Alerts as "title", in order, instead of windows; every alert answers its default button.
class RecordedAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &) override
    {
        titles.append(title);
        return 0;
    }
    QStringList titles;
};

// Alerts as their titles and texts, in order, answered with the button the test chose (0
// the default); beeps counted.
class AnsweringAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &buttons) override
    {
        titles.append(title);
        texts.append(text);
        lastButtons = buttons;
        return answer;
    }
    void beep() override { ++beeps; }
    QStringList titles;
    QStringList texts;
    QStringList lastButtons;
    int answer = 0;
    int beeps = 0;
};

// Where the desktop was asked to open files, instead of opening them. A test that uses it
// lists this header among its sources, for its meta-object.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

// A pane that records what the shell asks of it.
class RecordingPane : public ShellPane
{
public:
    QWidget *paneView() override { return view; }
    bool isFirstResponderController() const override { return hasFocus; }
    void updateForPermissionSettings(const QVariantMap &rules) override { receivedRules.append(rules); }
    bool getInfo() override
    {
        calls.append(QStringLiteral("getInfo"));
        return true;
    }
    bool printDocument() override
    {
        calls.append(QStringLiteral("print"));
        return true;
    }
    void beginSearch(const QString &text, int type) override { calls.append(QStringLiteral("search %1 %2").arg(text).arg(type)); }
    void setIsSelectedPane(bool selected) override { calls.append(selected ? QStringLiteral("selected") : QStringLiteral("unselected")); }
    void refreshClientsMaintainSelection() override { calls.append(QStringLiteral("refresh")); }
    QList<int> selectedRows() const override { return rows; }
    const InterfaceHooks *interfaceHooks() const override { return hooks; }

    QWidget *view = nullptr;
    bool hasFocus = false;
    QList<int> rows;
    const InterfaceHooks *hooks = nullptr;
    QList<QVariantMap> receivedRules;
    QStringList calls;
};

// Writes what `grab` answers under a light and a dark palette as "<name>-light.png" and
// "<name>-dark.png" under $JUVO_GALLERY_DIR, for review by eye.
inline void grabLightAndDark(const std::function<QImage()> &grab, const QString &name)
{
    QString dir = qEnvironmentVariable("JUVO_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("juvo-gallery"));
    QDir().mkpath(dir);
    const QPalette original = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    for (const auto &[suffix, palette] : {std::pair{QStringLiteral("light"), original}, std::pair{QStringLiteral("dark"), dark}}) {
        QApplication::setPalette(palette);
        QApplication::processEvents();
        grab().save(QDir(dir).filePath(name + u'-' + suffix + QStringLiteral(".png")));
    }
    QApplication::setPalette(original);
}

// The widget, likewise.
inline void grabLightAndDark(QWidget &widget, const QString &name)
{
    grabLightAndDark([&widget] { return widget.grab().toImage(); }, name);
}

// Puts the window, frameless, where a placement test's frame says in the screen's available
// area (negative coordinates count from its far edges); false when it does not stand there.
inline bool placeOnScreen(QWidget &window, const QRect &frame)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QRect placed = frame.translated(available.topLeft());
    if (frame.x() < 0)
        placed.moveLeft(available.right() + 1 + frame.x());
    if (frame.y() < 0)
        placed.moveTop(available.bottom() + 1 + frame.y());
    window.hide();
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(placed);
    window.show();
    return QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([&] { return window.geometry() == placed; });
}

// Drops what a test's program made: the connection, the in-process service, the client
// list with its check-out flag, and the shell's registries.
inline void resetProgramState()
{
    NetClientController::resetSharedInstance();
    ServerController::resetSharedInstance();
    ClientList::setUserIsCheckedout(false);
    ClientList::resetSharedInstance();
    PaneRegistry::resetShared();
    SubsystemEntries::resetShared();
}
