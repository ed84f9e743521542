#pragma once

#include <QDialog>

class AddressBook;
class PeoplePicker;
class QPushButton;

// The sheet that chooses the user's own card from the people picker: a person, never a
// group. The owner takes chosenPerson() when the sheet is accepted.
class CardPickerSheet : public QDialog
{
    Q_OBJECT

public:
    explicit CardPickerSheet(QWidget *parent);

    // Shows the book's people with the card of `current` as the current row, and opens.
    void openWithCard(AddressBook &book, const QString &current);
    // The last selected row that is a person; empty for none.
    QString chosenPerson() const;
    PeoplePicker *picker() const { return m_picker; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    PeoplePicker *m_picker = nullptr;
    QPushButton *m_choose = nullptr;
};
