/*
 * Lets the user choose one person's card from a people picker. openWithCard loads the book, marks
 * the present card and opens the sheet; Choose is enabled only while chosenPerson() gives a
 * person. No signal carries the choice, so the owner reads chosenPerson() after the dialog is
 * accepted.
 */
#include "shell/sheets/CardPickerSheet.h"
#include "shell/sheets/PeopleListModel.h"
#include "shell/sheets/PeoplePicker.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CardPickerSheet::CardPickerSheet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"peoplePickerWindow"_s);
    setWindowTitle(tr("Your Card"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Choose the card that describes your business:"), this));
    m_picker = new PeoplePicker(this);
    m_picker->setObjectName(u"peoplePickerView"_s);
    m_picker->peopleView()->setSelectionMode(QAbstractItemView::SingleSelection);
    m_picker->peopleView()->setMinimumSize(320, 240);
    layout->addWidget(m_picker);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_choose = buttons->button(QDialogButtonBox::Ok);
    m_choose->setText(tr("Choose"));
    m_choose->setEnabled(false);
    // A group is no card.
    connect(m_picker, &PeoplePicker::selectionChanged, m_choose, [this] { m_choose->setEnabled(!chosenPerson().isEmpty()); });
    // Goes through the button because click() does nothing while it is disabled, so activating a
    // group does not close the sheet.
    connect(m_picker, &PeoplePicker::activated, m_choose, &QPushButton::click);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CardPickerSheet::openWithCard(AddressBook &book, const QString &current)
{
    m_picker->setAddressBook(&book);
    // Taken after the book is set, so the rows searched are those of this book.
    QAbstractItemModel *shown = m_picker->peopleView()->model();
    for (int row = 0; row < shown->rowCount(); ++row) {
        const QModelIndex index = shown->index(row, 0);
        // An empty identifier matches no row, so a user without a card starts with none marked
        // here. The same holds when the card is no longer in the book.
        if (!current.isEmpty() && index.data(PeopleListModel::IdentifierRole).toString() == current)
            m_picker->peopleView()->setCurrentIndex(index);
    }
    open();
    m_picker->searchField()->setFocus();
}

QString CardPickerSheet::chosenPerson() const
{
    return m_picker->selectedPerson();
}
