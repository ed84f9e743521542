/*
 * Builds the getting-started window in code and shows it on request. openWindow() gets it through
 * InterfaceFiles under its registered name, and keeps it for later calls.
 */
#include "controls/windows/GettingStarted.h"

#include "controls/windows/InterfaceFiles.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

GettingStarted::~GettingStarted()
{
    // The window has no parent that would delete it. The guarded pointer is null if it is already
    // gone.
    delete m_window;
}

QWidget *GettingStarted::buildInterface(QObject *)
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("window"));
    window->setWindowTitle(QObject::tr("Getting Started"));
    auto *layout = new QVBoxLayout(window);
    auto *title = new QLabel(QObject::tr("Getting Started with Juvo"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);
    layout->addWidget(title);
    auto *steps = new QLabel(QObject::tr("1. Add a client with the + button under the client list.\n"
                                         "2. Add a project to the client.\n"
                                         "3. Record your work as job events, by hand or with a timer.\n"
                                         "4. Open the billing pane to make an invoice and record payments."));
    steps->setWordWrap(true);
    layout->addWidget(steps);
    layout->addStretch();
    window->resize(420, 220);
    return window;
}

void GettingStarted::openWindow()
{
    if (!m_window) {
        m_window = InterfaceFiles::load(QStringLiteral("GettingStarted"), this);
        // After a failed load the pointer stays null, so the next call tries again.
        if (!m_window)
            return;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Showing and activating can give a child the focus, so it is cleared last.
    if (QWidget *focused = m_window->focusWidget())
        focused->clearFocus();
    m_windowOpen = true;
}
