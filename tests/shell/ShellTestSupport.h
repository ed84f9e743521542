#pragma once

#include "tests/controls/Gallery.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "model/clients/ClientList.h"
#include "network/client/NetClientController.h"
#include "network/service/ServerController.h"
#include "shell/registry/PaneRegistry.h"
#include "shell/registry/ShellPane.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/InterfaceHooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <tuple>

// Alerts as "title", in order, instead of windows; every alert answers its default button.
class RecordedAlerts : public UserInterfaceServices
{
public:
    int runAlert(AlertStyle, const QString &title, const QString &, const QStringList &, int) override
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
    int runAlert(AlertStyle, const QString &title, const QString &text, const QStringList &buttons, int) override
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

// The grabs of a window under the light and the dark palette.
struct LightAndDark
{
    QImage light;
    QImage dark;
};

// Writes what `grab` answers under a light and a dark palette as "<name>-light.png" and
// "<name>-dark.png" under $JUVO_GALLERY_DIR, for review by eye; answers both grabs.
inline LightAndDark grabLightAndDark(const std::function<QImage()> &grab, const QString &name)
{
    QString dir = qEnvironmentVariable("JUVO_GALLERY_DIR");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("juvo-gallery"));
    QDir().mkpath(dir);
    const QPalette original = QApplication::palette();
    LightAndDark grabs;
    for (const auto &[suffix, palette, image] :
         {std::tuple{QStringLiteral("light"), original, &grabs.light}, std::tuple{QStringLiteral("dark"), Gallery::darkPalette(), &grabs.dark}}) {
        QApplication::setPalette(palette);
        QApplication::processEvents();
        *image = grab();
        image->save(QDir(dir).filePath(name + u'-' + suffix + QStringLiteral(".png")));
    }
    QApplication::setPalette(original);
    return grabs;
}

// The widget, likewise.
inline LightAndDark grabLightAndDark(QWidget &widget, const QString &name)
{
    return grabLightAndDark([&widget] { return widget.grab().toImage(); }, name);
}

// The cells of `view` that show a text, in a grab of `top` (the view or a window holding
// it), whose text stands out from its ground by less than `minimum`, each as
// "row,column: text (ratio)". Selected cells are drawn in the palette's own highlight and
// are left out, as are cells not wholly shown.
inline QStringList lowContrastCells(const QImage &grab, const QWidget &top, const QAbstractItemView &view, double minimum = 4.5)
{
    QStringList low;
    const QAbstractItemModel *model = view.model();
    const QRect shown = view.viewport()->rect();
    const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QRect cell = view.visualRect(index).intersected(shown);
                // A cell the viewport's edge cuts may show no part of its text.
                if (text.trimmed().isEmpty() || cell != view.visualRect(index) || cell.width() < 8 || cell.height() < 8)
                    continue;
                if (view.selectionModel() && view.selectionModel()->isSelected(index))
                    continue;
                const double ratio = Gallery::textContrast(grab, QRect(view.viewport()->mapTo(&top, cell.topLeft()), cell.size()));
                if (ratio < minimum)
                    low.append(QStringLiteral("%1,%2: %3 (%4)").arg(row).arg(column).arg(text).arg(ratio, 0, 'f', 2));
            }
            if (model->hasChildren(model->index(row, 0, parent)))
                visit(model->index(row, 0, parent));
        }
    };
    visit(view.rootIndex());
    return low;
}

// The visible sections of a header too narrow for their titles.
inline QStringList clippedHeaderTitles(const QHeaderView &header)
{
    QStringList clipped;
    for (int logical = 0; logical < header.count(); ++logical) {
        if (header.isSectionHidden(logical))
            continue;
        if (header.sectionSize(logical) < header.sectionSizeHint(logical))
            clipped.append(header.model()->headerData(logical, header.orientation(), Qt::DisplayRole).toString());
    }
    return clipped;
}

// The cells of the view's columns too narrow for their values, as "row,column: text".
inline QStringList clippedValues(const QAbstractItemView &view, const QList<int> &columns)
{
    QStringList clipped;
    const QAbstractItemModel *model = view.model();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        for (int column : columns) {
            const QModelIndex index = model->index(row, column, view.rootIndex());
            if (view.visualRect(index).width() < view.sizeHintForIndex(index).width())
                clipped.append(QStringLiteral("%1,%2: %3").arg(row).arg(column).arg(index.data().toString()));
        }
    }
    return clipped;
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
