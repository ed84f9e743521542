/*
 * Joins a search field, a list view and two models into one widget. Text typed in the field goes
 * to the filter, which stands between the people model and the view. Indexes from the view
 * therefore belong to the filter and are mapped back before the people model uses them.
 */
#include "shell/sheets/PeoplePicker.h"

#include "shell/sheets/ClientFilteringArrayController.h"
#include "shell/sheets/PeopleListModel.h"

#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PeoplePicker::PeoplePicker(QWidget *parent)
    : QWidget(parent)
{
    m_model = new PeopleListModel(this);
    m_filter = new ClientFilteringArrayController(this);
    m_filter->setSourceModel(m_model);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    // Trimming makes a text of nothing but blanks count as no search.
    connect(m_search, &QLineEdit::textChanged, m_filter, [this](const QString &text) { m_filter->setSearchString(text.trimmed()); });
    layout->addWidget(m_search);
    m_people = new QListView(this);
    m_people->setObjectName(u"people"_s);
    m_people->setModel(m_filter);
    m_people->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_people->setDragEnabled(true);
    m_people->setDragDropMode(QAbstractItemView::DragOnly);
    connect(m_people, &QListView::doubleClicked, this, &PeoplePicker::activated);
    // The view gets its selection model for the filter in setModel(), so this connection must come
    // after that call.
    connect(m_people->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PeoplePicker::selectionChanged);
    layout->addWidget(m_people);
}

PeoplePicker::~PeoplePicker() = default;

void PeoplePicker::setAddressBook(AddressBook *book)
{
    // Clearing a field that holds text emits textChanged at once, so the filter is open before the
    // new rows arrive.
    m_search->clear();
    m_model->setAddressBook(book);
}

void PeoplePicker::setRemotePeople(const QList<std::shared_ptr<ClientSpec>> &people)
{
    m_search->clear();
    m_model->setRemotePeople(people);
}

QStringList PeoplePicker::selectedPersonIdentifiers() const
{
    QModelIndexList rows;
    for (const QModelIndex &index : m_people->selectionModel()->selectedRows())
        rows.append(m_filter->mapToSource(index));
    return m_model->personIdentifiers(rows);
}

QString PeoplePicker::selectedPerson() const
{
    // Walks the selection from its end and passes over groups. The filter forwards the roles'
    // values, so no mapping is needed.
    const QModelIndexList selected = m_people->selectionModel()->selectedIndexes();
    for (auto index = selected.crbegin(); index != selected.crend(); ++index) {
        if (!index->data(PeopleListModel::IsGroupRole).toBool())
            return index->data(PeopleListModel::IdentifierRole).toString();
    }
    return {};
}
