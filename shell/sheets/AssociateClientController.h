#pragma once

#include <QDialog>

class AddressBook;
class ClientFilteringArrayController;
class PeopleListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// The sheet that links a client to another person of the address book. It only gathers
// the person; the client list asks the data service to re-link the client. A client
// stands for one person, so a group is refused with a message.
class AssociateClientController : public QDialog
{
    Q_OBJECT

public:
    explicit AssociateClientController(QWidget *parent = nullptr);

    // Shows the people of the book for the client of that name.
    void openWindow(AddressBook &book, const QString &clientName);

    QLabel *clientNameField() const { return m_clientName; }
    QLineEdit *searchField() const { return m_search; }
    QListView *peopleView() const { return m_people; }
    // Links the client to the selected person; a group, or nothing selected, links nothing.
    void ok();

Q_SIGNALS:
    void associate(const QString &personIdentifier);

private:
    QLabel *m_clientName = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_people = nullptr;
    PeopleListModel *m_model = nullptr;
    ClientFilteringArrayController *m_filter = nullptr;
};
