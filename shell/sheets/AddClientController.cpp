/*
 * Gathers clients to add, on a sheet with two pages: a people picker and a form for a new person.
 * runAsSheet chooses the source of the people and opens the first page; addNewPerson switches to
 * the second. Each page ends by closing the sheet and then emitting its own signal, with the
 * chosen identifiers or the typed details. Cancel on either page closes it without these signals.
 * The widgets live as long as the sheet, so what an earlier use left behind is reset on the way
 * in.
 */
#include "shell/sheets/AddClientController.h"

#include "shell/sheets/PeoplePicker.h"
#include "transfer/clients/ClientSpec.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The order matters: buildDetails pairs these keys with its labels by position. Each key also
// serves as the field's object name, its key in m_details and its key in the emitted details.
const QStringList AddClientController::NewClientInfoKeys
    = {u"firstName"_s, u"lastName"_s, u"company"_s, u"address"_s, u"city"_s, u"state"_s, u"zip"_s, u"country"_s, u"phone"_s, u"email"_s};

AddClientController::AddClientController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"addClientSheet"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Add Client"));
    m_pages = new QStackedWidget(this);
    // The order fixes the page numbers used elsewhere: 0 is the picker, 1 the new person's form.
    m_pages->addWidget(buildPicker());
    m_pages->addWidget(buildDetails());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
}

AddClientController::~AddClientController() = default;

QWidget *AddClientController::buildPicker()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    m_picker = new PeoplePicker(page);
    m_picker->peopleView()->setMinimumSize(320, 240);
    connect(m_picker, &PeoplePicker::activated, this, &AddClientController::addSelectedPerson);
    layout->addWidget(m_picker);
    auto *buttons = new QHBoxLayout;
    auto *newPerson = new QPushButton(tr("New Person..."), page);
    newPerson->setObjectName(u"newPerson"_s);
    connect(newPerson, &QPushButton::clicked, this, &AddClientController::addNewPerson);
    buttons->addWidget(newPerson);
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"), page);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = new QPushButton(tr("Add"), page);
    m_add->setObjectName(u"add"_s);
    m_add->setDefault(true);
    m_add->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, &AddClientController::addSelectedPerson);
    // Enabled state follows the selection, so Add is only offered when there is at least one
    // identifier to send.
    connect(m_picker, &PeoplePicker::selectionChanged, m_add, [this] { m_add->setEnabled(!selectedPersonIdentifiers().isEmpty()); });
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    return page;
}

QWidget *AddClientController::buildDetails()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *title = new QLabel(tr("New Person"), page);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *form = new QFormLayout;
    // Must keep the order and length of NewClientInfoKeys; a label out of place would put, say, a
    // city under the state's key.
    const QStringList labels{tr("First Name:"), tr("Last Name:"), tr("Company:"), tr("Address:"), tr("City:"),
                             tr("State:"),      tr("Zip:"),       tr("Country:"), tr("Phone:"),   tr("Email:")};
    for (qsizetype at = 0; at < NewClientInfoKeys.size(); ++at) {
        auto *field = new QLineEdit(page);
        field->setObjectName(NewClientInfoKeys.at(at));
        form->addRow(labels.at(at), field);
        m_details.insert(NewClientInfoKeys.at(at), field);
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, page);
    QPushButton *create = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
    create->setObjectName(u"create"_s);
    // A person needs a name or a company.
    create->setEnabled(false);
    // Spaces alone do not count: a first name of "  " with the other two empty leaves Create
    // disabled.
    const auto named = [this, create] {
        create->setEnabled(!(m_details.value(u"firstName"_s)->text().trimmed().isEmpty() && m_details.value(u"lastName"_s)->text().trimmed().isEmpty()
                             && m_details.value(u"company"_s)->text().trimmed().isEmpty()));
    };
    // Only the three fields read by the test need to trigger it.
    for (const QString &key : {u"firstName"_s, u"lastName"_s, u"company"_s})
        connect(m_details.value(key), &QLineEdit::textChanged, create, named);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddClientController::createNewClient);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    return page;
}

// Only the source picked by useRemotePeople is used; the other argument is ignored. The call
// returns at once, and the choice arrives later through the signals.
void AddClientController::runAsSheet(AddressBook *localBook, const QList<std::shared_ptr<ClientSpec>> &remotePeople, bool useRemotePeople)
{
    m_useRemote = useRemotePeople;
    if (useRemotePeople)
        m_picker->setRemotePeople(remotePeople);
    else
        m_picker->setAddressBook(localBook);
    // The last use may have ended on the new person's form, so the picker is brought back.
    m_pages->setCurrentIndex(0);
    m_add->setEnabled(false);
    open();
    m_picker->searchField()->setFocus();
}

QLineEdit *AddClientController::searchField() const
{
    return m_picker->searchField();
}

QListView *AddClientController::peopleView() const
{
    return m_picker->peopleView();
}

PeopleListModel *AddClientController::people() const
{
    return m_picker->people();
}

QStringList AddClientController::selectedPersonIdentifiers() const
{
    return m_picker->selectedPersonIdentifiers();
}

void AddClientController::addSelectedPerson()
{
    // Activating a row in the picker comes here without passing the Add button, so an empty
    // selection has to be caught again.
    const QStringList identifiers = selectedPersonIdentifiers();
    if (identifiers.isEmpty())
        return;
    // Closing comes first, so receivers of the signal run when the sheet is already hidden.
    accept();
    Q_EMIT addABRecordsWithIds(identifiers);
}

void AddClientController::addNewPerson()
{
    // Clearing a filled name or company field also runs the test in buildDetails, so Create is
    // disabled again for the empty form. There is no button back to the picker; runAsSheet returns
    // to it.
    for (QLineEdit *field : std::as_const(m_details))
        field->clear();
    m_pages->setCurrentIndex(1);
    m_details.value(u"firstName"_s)->setFocus();
}

bool AddClientController::showsNewPerson() const
{
    return m_pages->currentIndex() == 1;
}

QVariantMap AddClientController::newClientInfo() const
{
    // All the keys are present in the result, with an empty string for a field left blank, so a
    // receiver need not test for missing ones.
    QVariantMap info;
    for (const QString &key : NewClientInfoKeys)
        info.insert(key, m_details.value(key)->text().trimmed());
    return info;
}

void AddClientController::createNewClient()
{
    const QVariantMap info = newClientInfo();
    accept();
    Q_EMIT createNewClientWithInfo(info);
}
