#include "shell/sheets/AddClientController.h"

#include "shell/sheets/ClientFilteringArrayController.h"
#include "shell/sheets/PeopleListModel.h"
#include "spec/clients/ClientSpec.h"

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

const QStringList AddClientController::NewClientInfoKeys
    = {u"firstName"_s, u"lastName"_s, u"company"_s, u"address"_s, u"city"_s, u"state"_s, u"zip"_s, u"country"_s, u"phone"_s, u"email"_s};

AddClientController::AddClientController(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"addClientSheet"_s);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Add Client"));
    m_model = new PeopleListModel(this);
    m_filter = new ClientFilteringArrayController(this);
    m_filter->setSourceModel(m_model);
    m_pages = new QStackedWidget(this);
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
    m_search = new QLineEdit(page);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_filter, [this](const QString &text) { m_filter->setSearchString(text.trimmed()); });
    layout->addWidget(m_search);
    m_people = new QListView(page);
    m_people->setObjectName(u"people"_s);
    m_people->setModel(m_filter);
    m_people->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_people->setDragEnabled(true);
    m_people->setDragDropMode(QAbstractItemView::DragOnly);
    m_people->setMinimumSize(320, 240);
    connect(m_people, &QListView::doubleClicked, this, &AddClientController::addSelectedPerson);
    layout->addWidget(m_people);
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
    connect(m_people->selectionModel(), &QItemSelectionModel::selectionChanged, m_add, [this] { m_add->setEnabled(!selectedPersonIdentifiers().isEmpty()); });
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
    const auto named = [this, create] {
        create->setEnabled(!(m_details.value(u"firstName"_s)->text().trimmed().isEmpty() && m_details.value(u"lastName"_s)->text().trimmed().isEmpty()
                             && m_details.value(u"company"_s)->text().trimmed().isEmpty()));
    };
    for (const QString &key : {u"firstName"_s, u"lastName"_s, u"company"_s})
        connect(m_details.value(key), &QLineEdit::textChanged, create, named);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddClientController::createNewClient);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    return page;
}

void AddClientController::runAsSheet(AddressBook *localBook, const QList<std::shared_ptr<ClientSpec>> &remotePeople, bool useRemotePeople)
{
    m_useRemote = useRemotePeople;
    if (useRemotePeople)
        m_model->setRemotePeople(remotePeople);
    else
        m_model->setAddressBook(localBook);
    m_search->clear();
    m_pages->setCurrentIndex(0);
    m_add->setEnabled(false);
    open();
    m_search->setFocus();
}

QStringList AddClientController::selectedPersonIdentifiers() const
{
    QModelIndexList rows;
    for (const QModelIndex &index : m_people->selectionModel()->selectedRows())
        rows.append(m_filter->mapToSource(index));
    return m_model->personIdentifiers(rows);
}

void AddClientController::addSelectedPerson()
{
    const QStringList identifiers = selectedPersonIdentifiers();
    if (identifiers.isEmpty())
        return;
    accept();
    Q_EMIT addABRecordsWithIds(identifiers);
}

void AddClientController::addNewPerson()
{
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
