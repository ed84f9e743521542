/*
 * Lets the user pick the one person a client is linked to, from a searchable list of the address
 * book. The list shows the people model through a filter that follows the search field. openWindow
 * loads the book and opens the sheet; ok() checks the selected row, closes the sheet and emits
 * associate with the person's identifier.
 */
#include "shell/sheets/AssociateClientController.h"

#include "foundation/interface/UserInterfaceServices.h"
#include "shell/ShellLogging.h"
#include "shell/sheets/ClientFilteringArrayController.h"
#include "shell/sheets/PeopleListModel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AssociateClientController::AssociateClientController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"associateClientSheet"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Link Client"));
    m_model = new PeopleListModel(this);
    m_filter = new ClientFilteringArrayController(this);
    m_filter->setSourceModel(m_model);
    auto *layout = new QVBoxLayout(this);
    m_clientName = new QLabel(this);
    m_clientName->setObjectName(u"clientNameField"_s);
    // A client's name is free text; as plain text, characters such as "<b>" are shown instead of
    // being taken as markup.
    m_clientName->setTextFormat(Qt::PlainText);
    layout->addWidget(m_clientName);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_filter, [this](const QString &text) { m_filter->setSearchString(text.trimmed()); });
    layout->addWidget(m_search);
    m_people = new QListView(this);
    m_people->setModel(m_filter);
    m_people->setSelectionMode(QAbstractItemView::SingleSelection);
    m_people->setMinimumSize(320, 220);
    connect(m_people, &QListView::doubleClicked, this, &AssociateClientController::ok);
    layout->addWidget(m_people);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to ok() and not straight to accept(), so that a refused choice leaves the sheet open
    // for another try. A double click takes the same path.
    connect(buttons, &QDialogButtonBox::accepted, this, &AssociateClientController::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AssociateClientController::openWindow(AddressBook &book, const QString &clientName)
{
    m_model->setAddressBook(&book);
    // Clearing the field also resets the filter through textChanged, so the search of an earlier
    // use does not hide people.
    m_search->clear();
    m_clientName->setText(tr("Link \u201c%1\u201d to:").arg(clientName));
    open();
    m_search->setFocus();
}

void AssociateClientController::ok()
{
    const QModelIndexList selected = m_people->selectionModel()->selectedRows();
    // OK stays enabled without a selection, so the empty case is answered here with a beep.
    if (selected.isEmpty()) {
        qCInfo(lcShell) << "nil id from address book picker, can't set to client";
        UserInterfaceServices::current().beep();
        return;
    }
    const QModelIndex person = selected.constLast();
    if (person.data(PeopleListModel::IsGroupRole).toBool()) {
        UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Warning, tr("Choose a Person"),
                                                  tr("A client can be linked to one person only, not to a group."));
        return;
    }
    // Read before the sheet closes, while the selected index is still known to be valid.
    const QString identifier = person.data(PeopleListModel::IdentifierRole).toString();
    accept();
    Q_EMIT associate(identifier);
}
