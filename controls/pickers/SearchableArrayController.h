#pragma once

#include "foundation/contacts/ContactCard.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

// The people of the address book as a list that shows only those whose first name, last
// name or company contains the search text, ignoring case. A search field filters it
// while the user types when its text changes are connected to search().
class SearchableArrayController : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        UniqueIdRole = Qt::UserRole,
        FirstNameRole,
        LastNameRole,
        CompanyRole,
    };

    explicit SearchableArrayController(QObject *parent = nullptr);

    // All people; the shown ones are arranged again.
    void setContent(const QList<ContactCard> &people);
    QList<ContactCard> content() const { return m_content; }
    // The people shown, in the order of the content.
    QList<ContactCard> arrangedObjects() const { return m_arranged; }

    // Null or empty: no filter. Takes effect at the next arrangement.
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text) { m_searchString = text; }

    // A person (a new one, typically) that the next arrangement shows whatever the search;
    // forgotten after it.
    void setNewObj(const ContactCard &person) { m_newObj = person; }

    // The people of `objects` that the search keeps, in their order.
    QList<ContactCard> arrangeObjects(const QList<ContactCard> &objects);
    void rearrangeObjects();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    // Takes the text as the search text and arranges the people again.
    void search(const QString &text);

private:
    QList<ContactCard> m_content;
    QList<ContactCard> m_arranged;
    QString m_searchString;
    std::optional<ContactCard> m_newObj;
};
