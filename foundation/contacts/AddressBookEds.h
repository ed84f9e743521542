#pragma once

#include "foundation/contacts/AddressBookStore.h"

#include <memory>

// The address book of the desktop's contacts service (Evolution Data Server, through
// libebook): people are the contacts of one of its address books, read and written as
// vCards; groups are the categories of those contacts, each with an identifier made from
// its name and its members in the order of their names; the user's own card is the
// service's self contact. Other programs' changes arrive through a live view of the book,
// on the GLib main loop that Qt's event dispatcher runs. When the service goes away the
// store answers from what it read, refuses writes, and connects again.
class AddressBookEds : public AddressBookStore
{
public:
    // The address book of the source with that UID, else the user's default one; nothing
    // (with the reason) when the service does not answer on the session bus.
    static std::unique_ptr<AddressBookEds> open(const QString &sourceUid, QString *error);
    // The same, or one that connects once the service answers, holding nothing till then.
    static std::unique_ptr<AddressBookEds> openOrWait(const QString &sourceUid);
    ~AddressBookEds() override;

    void setCustomProperties(const QStringList &names) override;
    void setChangeHandler(ChangeHandler handler) override;
    QList<Record> load() override;
    QString readMe() const override;
    std::optional<Record> read(const QString &identifier) const override;
    QString newGroupIdentifier(const QString &name) const override;
    std::optional<Record> write(const Record &record, QString *error) override;
    bool remove(const QString &identifier, QString *error) override;
    bool writeMe(const QString &identifier, QString *error) override;

    struct Private;

private:
    explicit AddressBookEds(const QString &sourceUid);

    std::unique_ptr<Private> d;
};
