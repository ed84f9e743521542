#pragma once

#include <QDialog>
#include <QHash>
#include <QVariantMap>

#include <memory>

class AddressBook;
class ClientSpec;
class PeopleListModel;
class PeoplePicker;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

// The sheet that adds clients: people (or whole groups) picked from the local address book
// or, for a network client, from the data service's people, or a new person typed in. It
// only gathers the choice; the client list sends it to the data service. The list keeps
// one and shows it again for each use.
class AddClientController : public QDialog
{
    Q_OBJECT

public:
    // The keys of a new person's details, as the model makes the person from them.
    static const QStringList NewClientInfoKeys;

    explicit AddClientController(QWidget *parent = nullptr);
    ~AddClientController() override;

    // Shows the people picker over the window: the local book, or the service's people.
    void runAsSheet(AddressBook *localBook, const QList<std::shared_ptr<ClientSpec>> &remotePeople, bool useRemotePeople);
    bool useRemoteABPeople() const { return m_useRemote; }

    // The people picker's parts.
    QLineEdit *searchField() const;
    QListView *peopleView() const;
    PeopleListModel *people() const;
    // The selected people (a group for its members), in list order.
    QStringList selectedPersonIdentifiers() const;
    void addSelectedPerson();
    // Leaves the picker for the empty details of a new person.
    void addNewPerson();

    // The details of the new person.
    QLineEdit *detailField(const QString &key) const { return m_details.value(key); }
    QVariantMap newClientInfo() const;
    void createNewClient();

    bool showsNewPerson() const;

Q_SIGNALS:
    void addABRecordsWithIds(const QStringList &identifiers);
    void createNewClientWithInfo(const QVariantMap &info);

private:
    QWidget *buildPicker();
    QWidget *buildDetails();

    bool m_useRemote = false;
    QStackedWidget *m_pages = nullptr;
    PeoplePicker *m_picker = nullptr;
    QPushButton *m_add = nullptr;
    QHash<QString, QLineEdit *> m_details;
};
