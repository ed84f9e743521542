/*
 * Shows one contact card as a form of text fields and writes the edits back to the address book.
 * The constructor fills the fields from the card; Save puts them onto a copy of it, updates the
 * person in the book and then saves the book. The dialog closes as accepted only when both steps
 * succeed, so a failed save leaves the typed text on screen. The book is held by reference and
 * must outlive the dialog.
 */
#include "shell/sheets/ContactCardEditor.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/interface/UserInterfaceServices.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The constructor pairs these keys with its labels and values by position, so a new key needs an
// entry at the same place in both lists. editedCard() looks the fields up by key.
const QStringList ContactCardEditor::FieldKeys
    = {u"firstName"_s, u"lastName"_s, u"organization"_s, u"email"_s, u"phone"_s, u"street"_s, u"city"_s, u"state"_s, u"zip"_s, u"country"_s};

namespace {

// Gives a reference to edit in place, after appending a default value to an empty list. An index
// outside the list falls back to the first entry: with two values, 1 gives the second, while -1
// and 2 give the first.
template<typename Value>
Value &primary(QList<Value> &values, int index)
{
    if (values.isEmpty())
        values.append(Value{});
    return values[index >= 0 && index < values.size() ? index : 0];
}

} // namespace

ContactCardEditor::ContactCardEditor(AddressBook &book, const ContactCard &card, bool editable, QWidget *parent)
    : QDialog(parent)
    , m_book(book)
    , m_card(card)
{
    setObjectName(u"contactCardEditor"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(card.zyrmFormattedCompanyFirstLastName());
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const QStringList labels{tr("First Name:"), tr("Last Name:"), tr("Company:"), tr("Email:"), tr("Phone:"),
                             tr("Street:"),     tr("City:"),      tr("State:"),   tr("Zip:"),   tr("Country:")};
    const std::optional<ContactCard::Address> address = card.primaryAddress();
    const QStringList values{card.firstName,
                             card.lastName,
                             card.organization,
                             card.primaryEmail(),
                             card.primaryPhone(),
                             address ? address->street : QString(),
                             address ? address->city : QString(),
                             address ? address->state : QString(),
                             address ? address->zip : QString(),
                             address ? address->country : QString()};
    for (qsizetype at = 0; at < FieldKeys.size(); ++at) {
        auto *field = new QLineEdit(values.at(at), this);
        field->setObjectName(FieldKeys.at(at));
        field->setReadOnly(!editable);
        form->addRow(labels.at(at), field);
        m_fields.insert(FieldKeys.at(at), field);
    }
    layout->addLayout(form);
    // A read-only card gets just Close, which has the reject role, so its buttons do not lead to
    // save().
    auto *buttons = new QDialogButtonBox(editable ? QDialogButtonBox::Save | QDialogButtonBox::Cancel : QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

ContactCard ContactCardEditor::editedCard() const
{
    // Starting from the whole card keeps the values that have no field here.
    ContactCard card = m_card;
    const auto text = [this](const QString &key) { return m_fields.value(key)->text().trimmed(); };
    card.firstName = text(u"firstName"_s);
    card.lastName = text(u"lastName"_s);
    card.organization = text(u"organization"_s);
    // Values the card never had stay absent rather than empty.
    if (!text(u"email"_s).isEmpty() || !card.emails.isEmpty())
        primary(card.emails, card.primaryEmailIndex).value = text(u"email"_s);
    if (!text(u"phone"_s).isEmpty() || !card.phones.isEmpty())
        primary(card.phones, card.primaryPhoneIndex).value = text(u"phone"_s);
    const QStringList parts{text(u"street"_s), text(u"city"_s), text(u"state"_s), text(u"zip"_s), text(u"country"_s)};
    // The five parts count together: a city alone creates an address for a card without one, while
    // clearing all five empties an existing address but does not remove it.
    if (!parts.join(QString()).isEmpty() || !card.addresses.isEmpty()) {
        ContactCard::Address &address = primary(card.addresses, card.primaryAddressIndex);
        address.street = parts.at(0);
        address.city = parts.at(1);
        address.state = parts.at(2);
        address.zip = parts.at(3);
        address.country = parts.at(4);
    }
    return card;
}

bool ContactCardEditor::save()
{
    QString error;
    // The book is saved only after it took the card. updatePerson() gives no error text, so its
    // failure leaves the error empty and leads to the message about the missing person.
    if (m_book.updatePerson(editedCard()) && m_book.save(&error))
        return true;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, tr("The Card Was Not Saved"),
                                              error.isEmpty() ? tr("The person is no longer in Contacts.") : error);
    return false;
}
