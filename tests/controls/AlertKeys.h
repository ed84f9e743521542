#pragma once

#include "Gallery.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

// The ways a user leaves an alert without clicking a button by the pointer.
enum class AlertExit { Return, Escape, Close };

Q_DECLARE_METATYPE(AlertExit)

// Leaves the next alert box the way given, as its user would: Return and Escape go to the
// widget that has the keyboard, Close is the window's close (as the window manager's close
// button sends it). Before that the box is written as "<grabName>-light.png" and
// "<grabName>-dark.png" when a name is given. Answers, once the box is gone, the titles of
// its title, text and buttons and the title of the button it was left by.
class AlertLeaver
{
public:
    explicit AlertLeaver(AlertExit exit, const QString &grabName = {})
        : m_exit(exit)
        , m_grabName(grabName)
    {
        m_poll = std::make_unique<QTimer>();
        m_poll->setInterval(20);
        QObject::connect(m_poll.get(), &QTimer::timeout, [this] { poll(); });
        m_poll->start();
    }

    bool left() const { return m_left; }
    QString title;
    QString text;
    QStringList buttons;
    QString chosen;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_left)
            return;
        m_poll->stop();
        m_left = true;
        title = box->text();
        text = box->informativeText();
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        if (!m_grabName.isEmpty()) {
            const QPalette original = QApplication::palette();
            for (const auto &[suffix, palette] :
                 {std::pair{QStringLiteral("light"), Gallery::lightPalette()}, std::pair{QStringLiteral("dark"), Gallery::darkPalette()}}) {
                QApplication::setPalette(palette);
                Gallery::grab(*box, m_grabName + u'-' + suffix);
            }
            QApplication::setPalette(original);
        }
        switch (m_exit) {
        case AlertExit::Return: {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused && box->isAncestorOf(focused) ? focused : box, Qt::Key_Return);
            break;
        }
        case AlertExit::Escape: {
            QWidget *focused = QApplication::focusWidget();
            QTest::keyClick(focused && box->isAncestorOf(focused) ? focused : box, Qt::Key_Escape);
            break;
        }
        case AlertExit::Close:
            box->close();
            break;
        }
        // Each way out is taken at once; the box is still there until its loop ends.
        if (QAbstractButton *button = box->clickedButton())
            chosen = button->text();
    }

    AlertExit m_exit;
    QString m_grabName;
    std::unique_ptr<QTimer> m_poll;
    bool m_left = false;
};
