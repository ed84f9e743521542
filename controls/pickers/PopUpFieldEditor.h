#pragma once

#include <QLineEdit>

// A text field's editor that works with the completion list: while the field's window
// has a child window (the list shown as one), Return and Tab choose in the list and the
// up and down arrows move in it; without one the arrows do nothing.
class PopUpFieldEditor : public QLineEdit
{
    Q_OBJECT

public:
    explicit PopUpFieldEditor(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The shared list's table when the list is up as a child window, else null.
    QWidget *listTarget() const;
};
