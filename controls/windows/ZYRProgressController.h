#pragma once

#include "controls/shared/ZYRObject.h"

#include <QObject>
#include <QPointer>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

// The one progress window of the program: a message above a bar. Asking for the shared
// instance brings the window forward. Main thread only.
class ZYRProgressController
    : public QObject
    , public ZYRObject<ZYRProgressController>
{
    Q_OBJECT
    friend class ZYRObject<ZYRProgressController>;

public:
    ~ZYRProgressController() override;

    // Makes the instance and its window on first use; brings the window forward on
    // every call.
    static ZYRProgressController &sharedInstance();

    QWidget *window() const { return m_window; }
    QString message() const;
    double maxValue() const { return m_maxValue; }
    double value() const { return m_value; }
    bool isIndeterminate() const { return m_indeterminate; }
    bool isModal() const { return m_modal; }

    void setMessage(const QString &message);
    // Starts the bar again from 0 with that many steps.
    void setMaxValue(double maximum);
    // Advances the bar and repaints it at once, for callers that do not return to the
    // event loop while they work.
    void incrementBy(double amount);
    void startAnimation();
    void stopAnimation();
    // Shows the window as the program's only input target until hide().
    void showWindowAsModal();
    // Ends the modal state, empties the message, takes the Cancel button away and hides
    // the window.
    void hide();
    // Shows the Cancel button until hide(): a click posts "CancelFileCompress", which
    // stops a running compression, and hides the window.
    void setCancellable(bool cancellable);
    bool isCancellable() const;
    void cancel();

    // The "ProgressWindow" interface: a QLabel "messageField" above a QProgressBar
    // "progressIndicator", and a QPushButton "cancelButton", hidden.
    static QWidget *buildInterface(QObject *owner);

private:
    ZYRProgressController();
    void loadWindowFromNib();
    void showBar();

    QPointer<QWidget> m_window;
    QPointer<QLabel> m_messageField;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QPushButton> m_cancelButton;
    double m_maxValue = 100;
    double m_value = 0;
    bool m_indeterminate = false;
    bool m_modal = false;
};
