/*
 * Keeps the full list of people and a filtered copy of it, and serves the copy to views as a flat
 * model. Each new content or search text passes through rearrangeObjects(), which filters
 * everything again and resets the model. A search text set without search() waits for the next
 * such pass.
 */
#include "controls/pickers/SearchableArrayController.h"

using namespace Qt::StringLiterals;

SearchableArrayController::SearchableArrayController(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SearchableArrayController::setContent(const QList<ContactCard> &people)
{
    m_content = people;
    rearrangeObjects();
}

QList<ContactCard> SearchableArrayController::arrangeObjects(const QList<ContactCard> &objects)
{
    if (m_searchString.isEmpty()) {
        // The unfiltered list shows the new person anyway, so the exception is used up here too.
        m_newObj.reset();
        return objects;
    }
    const QString search = m_searchString.toLower();
    QList<ContactCard> kept;
    for (const ContactCard &person : objects) {
        // The new person is matched by id, or by comparing the whole card while it has no id yet.
        const bool isNew = m_newObj && (m_newObj->uniqueId.isEmpty() ? *m_newObj == person : m_newObj->uniqueId == person.uniqueId);
        if (isNew || person.firstName.toLower().contains(search) || person.lastName.toLower().contains(search)
            || person.organization.toLower().contains(search))
            kept.append(person);
    }
    // One pass uses up the exception: after a direct call of arrangeObjects(), the next
    // rearrangeObjects() no longer favours the new person.
    m_newObj.reset();
    return kept;
}

void SearchableArrayController::rearrangeObjects()
{
    // The reset brackets the swap of m_arranged, so views drop their old indexes and selection.
    beginResetModel();
    m_arranged = arrangeObjects(m_content);
    endResetModel();
}

void SearchableArrayController::search(const QString &text)
{
    m_searchString = text;
    rearrangeObjects();
}

int SearchableArrayController::rowCount(const QModelIndex &parent) const
{
    // Rows have no children; a flat model must report 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant SearchableArrayController::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContactCard &person = m_arranged.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return person.zyrmFormattedCompanyFirstLastName();
    case UniqueIdRole:
        return person.uniqueId;
    case FirstNameRole:
        return person.firstName;
    case LastNameRole:
        return person.lastName;
    case CompanyRole:
        return person.organization;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchableArrayController::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(UniqueIdRole, "uniqueId");
    names.insert(FirstNameRole, "firstName");
    names.insert(LastNameRole, "lastName");
    names.insert(CompanyRole, "company");
    return names;
}
