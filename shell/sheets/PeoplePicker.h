#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class AddressBook;
class ClientFilteringArrayController;
class ClientSpec;
class PeopleListModel;
class QLineEdit;
class QListView;

// Our people picker: the groups and people of the address book (or the data service's
// people) under a search field, picked by selection or dragged out as vCards.
class PeoplePicker : public QWidget
{
    Q_OBJECT

public:
    explicit PeoplePicker(QWidget *parent = nullptr);
    ~PeoplePicker() override;

    // Shows the book's groups and people, or the service's people; the search is cleared.
    void setAddressBook(AddressBook *book);
    void setRemotePeople(const QList<std::shared_ptr<ClientSpec>> &people);

    QLineEdit *searchField() const { return m_search; }
    QListView *peopleView() const { return m_people; }
    PeopleListModel *people() const { return m_model; }
    // The selected people (a group for its members), each once, in list order.
    QStringList selectedPersonIdentifiers() const;
    // The last selected row that is a person, not a group; empty for none.
    QString selectedPerson() const;

Q_SIGNALS:
    void selectionChanged();
    // A row was double-clicked.
    void activated();

private:
    QLineEdit *m_search = nullptr;
    QListView *m_people = nullptr;
    PeopleListModel *m_model = nullptr;
    ClientFilteringArrayController *m_filter = nullptr;
};
