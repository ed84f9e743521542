#pragma once

#include <QComboBox>

// An editable combo box that takes the highlighted item of its open list as its value
// when the user leaves the list with Tab, Backtab or Return. Tab and Backtab then move
// the focus on; Return is consumed, so an editor in a table row stays open.
class ZYRMComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ZYRMComboBox(QWidget *parent = nullptr);

    bool zyrmIsPopupVisible() const { return m_popupVisible; }

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The highlighted row of the open list, or -1.
    int highlightedRow() const;
    void takeHighlightedItem(int row);

    bool m_popupVisible = false;
};
