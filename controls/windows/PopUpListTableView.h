#pragma once

#include <QTableView>

// The table of the completion list. Tab, Return and keypad Enter, and every click,
// report the selected row (-1 for none) as the user's choice.
class PopUpListTableView : public QTableView
{
    Q_OBJECT

public:
    explicit PopUpListTableView(QWidget *parent = nullptr);

    int selectedRow() const;

Q_SIGNALS:
    // `event` lives only while the signal is delivered.
    void userSelectedRow(int row, QEvent *event);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
