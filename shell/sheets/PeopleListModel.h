#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <memory>

class AddressBook;
class ClientSpec;

// The people a new client can be made from: the groups and people of an address book, or
// the data service's people as client copies. Rows name their values by the roles
// "firstName", "lastName" and "clientCompany" for the search. People of the local book
// are dragged out as vCards.
class PeopleListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static const QString VCardMimeType; // "text/vcard"

    enum Role { IdentifierRole = Qt::UserRole + 1, IsGroupRole, FirstNameRole, LastNameRole, CompanyRole };
    Q_ENUM(Role)

    explicit PeopleListModel(QObject *parent = nullptr);

    // Groups first, then people, each by name.
    void setAddressBook(AddressBook *book);
    void setRemotePeople(const QList<std::shared_ptr<ClientSpec>> &people);
    bool isRemote() const { return m_book == nullptr; }

    // The people of the rows: a person for itself, a group for its members; each once,
    // in row order.
    QStringList personIdentifiers(const QModelIndexList &rows) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    struct Row
    {
        QString identifier;
        QString name;
        QString firstName;
        QString lastName;
        QString company;
        QStringList members;
        bool group = false;
    };

    QList<Row> m_rows;
    AddressBook *m_book = nullptr;
};
