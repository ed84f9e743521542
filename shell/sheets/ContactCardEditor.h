#pragma once

#include "foundation/contacts/ContactCard.h"

#include <QDialog>
#include <QHash>

class AddressBook;
class QLineEdit;
class QPushButton;

// A small editor of one person's card in the address book: names, company, the primary
// e-mail address, phone and address. The desktop has no way to open one contact in the
// user's contacts program, so the client list shows and edits the card here. Other values
// of the card stay as they are.
class ContactCardEditor : public QDialog
{
    Q_OBJECT

public:
    // The fields, by the card value they edit.
    static const QStringList FieldKeys;

    ContactCardEditor(AddressBook &book, const ContactCard &card, bool editable, QWidget *parent = nullptr);

    QLineEdit *field(const QString &key) const { return m_fields.value(key); }
    // The card with the fields' values.
    ContactCard editedCard() const;
    // Writes the card to the book; false, with an alert, when it could not be written.
    bool save();

private:
    AddressBook &m_book;
    ContactCard m_card;
    QHash<QString, QLineEdit *> m_fields;
};
