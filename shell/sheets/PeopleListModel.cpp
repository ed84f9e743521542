/*
 * Holds one flat list of rows, filled from an address book or from remote client copies; each fill
 * replaces the whole list inside a model reset. Groups and people share one row type, and only
 * group rows carry member identifiers. Views read the rows through roles, while
 * personIdentifiers() turns chosen rows into people and mimeData() turns those into vCards. The
 * book pointer also decides whether rows can be dragged; it is not owned, so the book must outlive
 * its use here.
 */
#include "shell/sheets/PeopleListModel.h"

#include "foundation/contacts/AddressBook.h"
#include "transfer/clients/ClientSpec.h"

#include <QCollator>
#include <QIcon>
#include <QMimeData>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString PeopleListModel::VCardMimeType = u"text/vcard"_s;

PeopleListModel::PeopleListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Copies what the rows need, so later changes in the book show only after another call. A null
// book leaves the list empty and makes isRemote() true.
void PeopleListModel::setAddressBook(AddressBook *book)
{
    beginResetModel();
    m_book = book;
    m_rows.clear();
    QList<Row> groups;
    QList<Row> people;
    if (book) {
        for (const ContactGroup &group : book->groups())
            groups.append({group.uniqueId, group.name, {}, {}, {}, group.memberIds, true});
        for (const ContactCard &person : book->people())
            people.append({person.uniqueId, person.zyrmFormattedCompanyFirstLastName(), person.firstName, person.lastName, person.organization, {}, false});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&collator](const Row &left, const Row &right) { return collator.compare(left.name, right.name) < 0; };
    // Groups and people are sorted apart, so that joining them keeps the groups on top. The stable
    // sort leaves equal names in the book's order.
    std::stable_sort(groups.begin(), groups.end(), byName);
    std::stable_sort(people.begin(), people.end(), byName);
    m_rows = groups + people;
    endResetModel();
}

void PeopleListModel::setRemotePeople(const QList<std::shared_ptr<ClientSpec>> &people)
{
    beginResetModel();
    // Without a book the rows cannot be dragged. Null entries are skipped below, and the given
    // order is kept.
    m_book = nullptr;
    m_rows.clear();
    for (const auto &person : people) {
        if (person)
            m_rows.append({person->uniqueIdentifier(), person->clientName(), person->firstName(), person->lastName(), person->clientCompany(), {}, false});
    }
    endResetModel();
}

QStringList PeopleListModel::personIdentifiers(const QModelIndexList &rows) const
{
    // A selection may come in any order and name a row twice, so row numbers are collected once
    // and sorted first. Indexes of another model, such as a filter on top of this one, are ignored
    // and must be mapped before the call.
    QList<int> ordered;
    for (const QModelIndex &index : rows) {
        if (index.isValid() && index.model() == this && !ordered.contains(index.row()))
            ordered.append(index.row());
    }
    std::sort(ordered.begin(), ordered.end());
    QStringList identifiers;
    for (int row : std::as_const(ordered)) {
        const Row &each = m_rows.at(row);
        // A selected group with members a and b, followed by the selected person b, gives a, b.
        for (const QString &identifier : each.group ? each.members : QStringList{each.identifier}) {
            if (!identifiers.contains(identifier))
                identifiers.append(identifier);
        }
    }
    return identifiers;
}

int PeopleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PeopleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The placeholder is for display alone; the name roles stay empty, so a search does not
        // find it.
        return row.name.isEmpty() ? tr("No Name") : row.name;
    case Qt::DecorationRole:
        return QIcon::fromTheme(row.group ? u"folder"_s : u"avatar-default"_s);
    case IdentifierRole:
        return row.identifier;
    case IsGroupRole:
        return row.group;
    case FirstNameRole:
        return row.firstName;
    case LastNameRole:
        return row.lastName;
    case CompanyRole:
        return row.company;
    default:
        return {};
    }
}

Qt::ItemFlags PeopleListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_book)
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QHash<int, QByteArray> PeopleListModel::roleNames() const
{
    // The base names are kept, and the added ones must match the text the search filter looks for.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdentifierRole, "uniqueIdentifier");
    names.insert(IsGroupRole, "isGroup");
    names.insert(FirstNameRole, "firstName");
    names.insert(LastNameRole, "lastName");
    names.insert(CompanyRole, "clientCompany");
    return names;
}

QStringList PeopleListModel::mimeTypes() const
{
    return {VCardMimeType};
}

QMimeData *PeopleListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!m_book)
        return nullptr;
    // A dragged group yields its members' cards, each once, joined into one byte array. People
    // without a vCard are left out; with no card at all the result is null and the view starts no
    // drag.
    QByteArray cards;
    for (const QString &identifier : personIdentifiers(indexes)) {
        if (const std::optional<QByteArray> card = m_book->vCardRepresentation(identifier))
            cards += *card;
    }
    if (cards.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(VCardMimeType, cards);
    return data;
}
