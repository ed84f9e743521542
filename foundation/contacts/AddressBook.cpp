/*
 * Holds people and groups in memory, lets callers edit them there, and writes the edits to an
 * AddressBookStore when save() is called. The working maps are paired with copies of each record
 * as last read from or written to the store, and two sets name the records waiting to be written
 * or removed. An edit changes the working maps and these sets; the copies as stored stay behind as
 * the base of a three-way merge. save() carries out removals, then merges and writes people, then
 * groups, then the user's own card. Changes reported by the store arrive in takeChanges(), which
 * leaves records with pending edits to that later merge.
 */
#include "foundation/contacts/AddressBook.h"

#include "foundation/Logging.h"
#include "foundation/SharedInstances.h"
#include "foundation/contacts/AddressBookEds.h"
#include "foundation/contacts/AddressBookFolder.h"
#include "foundation/contacts/AddressBookStore.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/settings/Defaults.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// Posted with the three lists of identifiers below. Besides takeChanges(), save() posts it when it
// merged stored changes into a record or when the store gave a person another identifier, so
// observers may be called in the middle of a save.
const QString AddressBook::kDatabaseChangedExternallyNotification = u"AddressBookDatabaseChangedExternally"_s;
const QString AddressBook::kInsertedRecordsKey = u"ABInsertedRecords"_s;
const QString AddressBook::kUpdatedRecordsKey = u"ABUpdatedRecords"_s;
const QString AddressBook::kDeletedRecordsKey = u"ABDeletedRecords"_s;
const QString AddressBook::kDirectoryDefaultsKey = u"AddressBookDirectory"_s;
// Empty until a store has been settled on. Any value other than kDesktopStore leads to the folder.
const QString AddressBook::kStoreDefaultsKey = u"AddressBookStore"_s;
const QString AddressBook::kDesktopStore = u"desktop"_s;
const QString AddressBook::kFolderStore = u"folder"_s;

namespace {

SharedInstance<AddressBook> &sharedBook()
{
    // constinit lets the holder be set up without code running at start-up, so it can be used from
    // the first call, whatever the order in which other statics are initialised.
    static constinit SharedInstance<AddressBook> book(SharedInstances::Stage::Settings);
    return book;
}

// The value of `changed` wherever it differs from `base`, else that of `theirs`.
template<typename T, typename... Fields>
void applyChangedFields(T &theirs, const T &base, const T &changed, Fields T::*...fields)
{
    ((changed.*fields != base.*fields ? void(theirs.*fields = changed.*fields) : void()), ...);
}

// Three-way merge with the stored card as the starting point: a field edited here wins, any other
// keeps the stored value. With a note of "a" in base and "b" in theirs, an unedited "a" gives "b",
// while an edit to "c" gives "c". Lists such as phones are compared and taken whole, not entry by
// entry.
ContactCard mergedPerson(ContactCard theirs, const ContactCard &base, const ContactCard &changed)
{
    using C = ContactCard;
    // A field missing from this list takes the stored value, so a field added to ContactCard has
    // to be added here too, or edits to it are lost whenever a merge happens.
    applyChangedFields(theirs, base, changed, &C::firstName, &C::lastName, &C::middleName, &C::title, &C::suffix, &C::nickname, &C::organization,
                       &C::department, &C::showAsCompany, &C::phones, &C::emails, &C::addresses, &C::relatedNames, &C::primaryPhoneIndex, &C::primaryEmailIndex,
                       &C::primaryAddressIndex, &C::primaryRelatedNameIndex, &C::note, &C::imageData, &C::otherVCardLines);
    // The names of both cards are needed: a field removed here is found only in base, one added
    // here only in changed.
    QStringList names = base.customFields.keys() + changed.customFields.keys();
    names.removeDuplicates();
    // A missing field gives nullopt, which differs from an empty string, so removing a field and
    // emptying it are told apart.
    const auto valueOf = [](const ContactCard &card, const QString &name) {
        const auto it = card.customFields.constFind(name);
        return it == card.customFields.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    for (const QString &name : std::as_const(names)) {
        const std::optional<QString> value = valueOf(changed, name);
        if (value == valueOf(base, name))
            continue;
        if (value)
            theirs.customFields.insert(name, *value);
        else
            theirs.customFields.remove(name);
    }
    return theirs;
}

// Unlike the lists of a person, members are merged one by one. With base [A, B], changed [B, C]
// and theirs [A, B, D], A is taken out and C appended, which gives [B, D, C]: the stored order is
// kept and the addition made elsewhere survives.
ContactGroup mergedGroup(ContactGroup theirs, const ContactGroup &base, const ContactGroup &changed)
{
    applyChangedFields(theirs, base, changed, &ContactGroup::name, &ContactGroup::otherVCardLines);
    for (const QString &member : base.memberIds) {
        if (!changed.memberIds.contains(member))
            theirs.memberIds.removeAll(member);
    }
    for (const QString &member : changed.memberIds) {
        if (!base.memberIds.contains(member) && !theirs.memberIds.contains(member))
            theirs.memberIds.append(member);
    }
    return theirs;
}

} // namespace

// The store is chosen on the first call and kept until resetSharedAddressBook(). A recorded
// desktop choice comes first, then, when nothing has been chosen, an attempt at the desktop's
// book; whatever leaves no book behind ends with the folder.
AddressBook &AddressBook::sharedAddressBook()
{
    auto &book = sharedBook();
    if (book)
        return *book;
    Defaults &defaults = Defaults::standard();
    QString folder = defaults.stringForKey(kDirectoryDefaultsKey);
    // Only the user's own home is expanded: "~/Cards" becomes the home path followed by "/Cards",
    // while "~name/Cards" stays as written.
    if (folder == u"~"_s || folder.startsWith(u"~/"_s))
        folder = QDir::homePath() + folder.mid(1);
    // Must be noted before the default is filled in, since afterwards a folder set by the user
    // can't be told from the default one.
    const bool folderChosen = !folder.isEmpty();
    if (folder.isEmpty())
        folder = defaultDirectory();
    QString store = defaults.stringForKey(kStoreDefaultsKey);
    if (store == kDesktopStore) {
        // Chosen before: wait for the service rather than show other cards.
        book.reset(new AddressBook(AddressBookEds::openOrWait({}), nullptr));
        qCInfo(lcFoundation, "the address book is the desktop's default address book");
    } else if (store.isEmpty() && !folderChosen && AddressBookHooks::current().mayUseDesktopBook()) {
        // Clients may link to the cards of a folder that holds any: never leave them dangling.
        const bool folderHoldsCards = !QDir(folder).entryList({u"*.vcf"_s}, QDir::Files).isEmpty();
        QString error;
        if (!folderHoldsCards)
            book = desktopAddressBook({}, &error);
        // The outcome is recorded either way. A desktop book that could not be opened this time
        // therefore settles the choice on the folder, and later runs don't switch to other cards
        // once the desktop's book can be opened.
        store = book ? kDesktopStore : kFolderStore;
        defaults.setValue(kStoreDefaultsKey, store);
        if (book)
            qCInfo(lcFoundation, "the address book is the desktop's default address book, from now on");
        else
            qCInfo(lcFoundation, "the address book is the folder %s, from now on: %s", qUtf8Printable(folder),
                   folderHoldsCards ? "it holds cards already" : qUtf8Printable(error));
    }
    // Also reached when the user set a folder or the hooks rule out the desktop's book. Nothing is
    // recorded in these cases, so the choice is made again at the next start.
    if (!book) {
        book = std::make_unique<AddressBook>(folder);
        qCInfo(lcFoundation, "the address book is the folder %s", qUtf8Printable(folder));
    }
    return *book;
}

// Null when the store can't be opened; error, which may be null, is set only then.
std::unique_ptr<AddressBook> AddressBook::desktopAddressBook(const QString &sourceUid, QString *error)
{
    QString reason;
    std::unique_ptr<AddressBookEds> store = AddressBookEds::open(sourceUid, &reason);
    if (!store) {
        if (error)
            *error = reason;
        return nullptr;
    }
    return std::unique_ptr<AddressBook>(new AddressBook(std::move(store), nullptr));
}

void AddressBook::resetSharedAddressBook()
{
    sharedBook().reset();
}

QString AddressBook::defaultDirectory()
{
    // GenericDataLocation holds no application name, so the programs of one user that rely on this
    // default share the same folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/ZYR Software/Contacts"_s;
}

AddressBook::AddressBook(const QString &directory, QObject *parent)
    : AddressBook(std::make_unique<AddressBookFolder>(directory), parent)
{
}

// Takes over the store and loads all of its records at once. A record without a person is taken to
// hold a group. Each record is kept twice, as the working copy and as the base for later merges.
AddressBook::AddressBook(std::unique_ptr<AddressBookStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    for (const AddressBookRecord &record : m_store->load()) {
        if (record.person) {
            m_people.insert(record.identifier(), *record.person);
            m_peopleAsStored.insert(record.identifier(), *record.person);
        } else {
            m_groups.insert(record.identifier(), *record.group);
            m_groupsAsStored.insert(record.identifier(), *record.group);
        }
    }
    m_me = m_store->readMe();
    // Set after the load, so that takeChanges() compares reported changes with filled maps.
    m_store->setChangeHandler([this](const AddressBookChanges &changes) { takeChanges(changes); });
}

// Doesn't call save(): edits still pending are not written by the book. Defaulted in the source
// file, where the store's type is complete, as its unique_ptr needs for deletion.
AddressBook::~AddressBook() = default;

QString AddressBook::directory() const
{
    return m_store->directory();
}

// What other programs changed

void AddressBook::takeChanges(const AddressBookChanges &changes)
{
    QStringList inserted;
    QStringList updated;
    QStringList deleted;
    // Removals are handled before changes, so that a record reported as both ends up as updated.
    // Taking an identifier out of m_removed also spares save() a removal that has already happened
    // in the store.
    for (const QString &identifier : changes.removed) {
        // Removed here already, or changed here and not yet saved: the book's own wins.
        if (m_removed.remove(identifier) || m_unsaved.contains(identifier))
            continue;
        // Asked before forget(), which erases the answer. Records the book never held are dropped
        // without being reported.
        const bool known = m_people.contains(identifier) || m_groups.contains(identifier);
        forget(identifier);
        if (known)
            deleted.append(identifier);
    }
    for (const AddressBookRecord &record : changes.changed) {
        const QString identifier = record.identifier();
        // The copy as stored is left at its old version as well. That is what lets
        // takeStoredChanges() notice the difference at the next save and merge it.
        if (m_removed.contains(identifier) || m_unsaved.contains(identifier))
            continue;
        const bool known = m_people.contains(identifier) || m_groups.contains(identifier);
        // Compared before forget() too. It keeps a report of a known record whose content is
        // unchanged from being posted as an update.
        const bool same = record.person ? m_people.value(identifier) == *record.person : m_groups.value(identifier) == *record.group;
        forget(identifier);
        if (record.person) {
            m_people.insert(identifier, *record.person);
            m_peopleAsStored.insert(identifier, *record.person);
        } else {
            m_groups.insert(identifier, *record.group);
            m_groupsAsStored.insert(identifier, *record.group);
        }
        // removeAll() has to run first: for a record reported as removed and changed, known is
        // already false here, and its entry in deleted must go. Such a record is posted as
        // updated, not as deleted and inserted.
        if (deleted.removeAll(identifier) > 0 || known) {
            if (!same)
                updated.append(identifier);
        } else {
            inserted.append(identifier);
        }
    }
    // A choice made here and not yet saved outlasts the store's. A changed own card alone posts no
    // notification.
    if (!m_meUnsaved)
        m_me = changes.me;

    if (inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(kDatabaseChangedExternallyNotification, this,
                                             {{kInsertedRecordsKey, inserted}, {kUpdatedRecordsKey, updated}, {kDeletedRecordsKey, deleted}});
}

// Clears both kinds, so that an identifier that comes back as the other kind isn't left in two
// maps. The pending sets are not touched; takeChanges() calls this only for identifiers in neither
// of them.
void AddressBook::forget(const QString &identifier)
{
    m_people.remove(identifier);
    m_groups.remove(identifier);
    m_peopleAsStored.remove(identifier);
    m_groupsAsStored.remove(identifier);
}

// People

QList<ContactCard> AddressBook::people() const
{
    // These are copies: an edit to one takes effect only through updatePerson().
    return m_people.values();
}

std::optional<ContactCard> AddressBook::personForUniqueId(const QString &identifier) const
{
    const auto it = m_people.constFind(identifier);
    return it == m_people.cend() ? std::nullopt : std::optional<ContactCard>(*it);
}

// Looks through all people and compares whole values, ignoring case. A person without the property
// doesn't match, even when the value sought is empty.
QList<ContactCard> AddressBook::peopleWithCustomValue(const QString &propertyName, const QString &value) const
{
    QList<ContactCard> found;
    for (const ContactCard &person : m_people) {
        const auto field = person.customFields.constFind(propertyName);
        if (field != person.customFields.cend() && field->compare(value, Qt::CaseInsensitive) == 0)
            found.append(person);
    }
    return found;
}

// Fields must be registered because reading a vCard needs their names: an unregistered one would
// come back among the card's other lines instead of as a field.
bool AddressBook::customFieldsRegistered(const ContactCard &person) const
{
    for (const QString &name : person.customFields.keys()) {
        if (!m_customProperties.contains(name)) {
            qCWarning(lcFoundation, "the person property %s is not registered", qUtf8Printable(name));
            return false;
        }
    }
    return true;
}

// The person is taken by reference so that the caller learns the generated identifier; it is
// filled in even when the person is then refused. Refused are identifiers without the person
// suffix, ones already in the book, and unregistered fields.
bool AddressBook::addPerson(ContactCard &person)
{
    if (person.uniqueId.isEmpty())
        person.uniqueId = generateUniqueId() + ContactVCard::kPersonSuffix;
    if (!person.uniqueId.endsWith(ContactVCard::kPersonSuffix) || m_people.contains(person.uniqueId) || !customFieldsRegistered(person))
        return false;
    m_people.insert(person.uniqueId, person);
    m_unsaved.insert(person.uniqueId);
    return true;
}

// Replaces the whole card, so the caller should start from a fresh copy: an older one would undo
// edits made in the book since. Unknown identifiers are refused rather than added.
bool AddressBook::updatePerson(const ContactCard &person)
{
    if (!m_people.contains(person.uniqueId) || !customFieldsRegistered(person))
        return false;
    m_people.insert(person.uniqueId, person);
    m_unsaved.insert(person.uniqueId);
    return true;
}

// Groups

QList<ContactGroup> AddressBook::groups() const
{
    return m_groups.values();
}

std::optional<ContactGroup> AddressBook::groupForUniqueId(const QString &identifier) const
{
    const auto it = m_groups.constFind(identifier);
    return it == m_groups.cend() ? std::nullopt : std::optional<ContactGroup>(*it);
}

QList<ContactGroup> AddressBook::groupsNamed(const QString &name) const
{
    QList<ContactGroup> found;
    for (const ContactGroup &group : m_groups) {
        if (group.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(group);
    }
    return found;
}

// Only identifiers are compared, not names, so groups of the same name can exist side by side.
// When the identifier is already taken, the existing group is returned with its members and
// nothing is marked as unsaved.
ContactGroup AddressBook::addGroup(const QString &name)
{
    ContactGroup group;
    group.uniqueId = m_store->newGroupIdentifier(name);
    group.name = name;
    // A store that names groups after their names may hold it already.
    if (const auto existing = m_groups.constFind(group.uniqueId); existing != m_groups.cend())
        return *existing;
    m_groups.insert(group.uniqueId, group);
    m_unsaved.insert(group.uniqueId);
    return group;
}

// The index of the entry naming the person, or -1. An entry "1234" matches the person
// "urn:uuid:1234", but an entry "urn:uuid:1234" doesn't match a person "1234".
qsizetype AddressBook::memberIndex(const ContactGroup &group, const QString &personIdentifier) const
{
    // Members of cards from elsewhere may name people whose UID is itself a urn:uuid.
    static const QString urnUuid = u"urn:uuid:"_s;
    for (qsizetype i = 0; i < group.memberIds.size(); ++i) {
        const QString &member = group.memberIds[i];
        if (member == personIdentifier || urnUuid + member == personIdentifier)
            return i;
    }
    return -1;
}

// People in the order of the member list, found under the same two spellings as in memberIndex().
// Entries that name no person of the book, such as a group's identifier, are left out, so the
// result can be shorter than the list.
QList<ContactCard> AddressBook::members(const QString &groupIdentifier) const
{
    QList<ContactCard> found;
    const auto group = m_groups.constFind(groupIdentifier);
    if (group == m_groups.cend())
        return found;
    for (const QString &member : group->memberIds) {
        if (std::optional<ContactCard> person = personForUniqueId(member))
            found.append(*person);
        else if (std::optional<ContactCard> person = personForUniqueId(u"urn:uuid:"_s + member))
            found.append(*person);
    }
    return found;
}

bool AddressBook::isMember(const QString &groupIdentifier, const QString &personIdentifier) const
{
    const auto group = m_groups.constFind(groupIdentifier);
    return group != m_groups.cend() && memberIndex(*group, personIdentifier) >= 0;
}

// False for an unknown group or person, and for someone who is already a member under either
// spelling, so this adds no second entry for a person.
bool AddressBook::addMember(const QString &groupIdentifier, const QString &personIdentifier)
{
    const auto group = m_groups.find(groupIdentifier);
    if (group == m_groups.end() || !m_people.contains(personIdentifier) || memberIndex(*group, personIdentifier) >= 0)
        return false;
    group->memberIds.append(personIdentifier);
    m_unsaved.insert(groupIdentifier);
    return true;
}

// Takes out the first matching entry only; removeRecord() is the one that clears repeated ones.
bool AddressBook::removeMember(const QString &groupIdentifier, const QString &personIdentifier)
{
    const auto group = m_groups.find(groupIdentifier);
    if (group == m_groups.end())
        return false;
    const qsizetype index = memberIndex(*group, personIdentifier);
    if (index < 0)
        return false;
    group->memberIds.removeAt(index);
    m_unsaved.insert(groupIdentifier);
    return true;
}

// Removing a person also takes them out of the groups and clears the user's own card if it was
// theirs. The copy as stored stays until save() has removed the record from the store.
bool AddressBook::removeRecord(const QString &identifier)
{
    if (m_people.remove(identifier) > 0) {
        for (auto group = m_groups.begin(); group != m_groups.end(); ++group) {
            // Searches again from the start after each removal, since the indexes have shifted and
            // a person may be listed more than once, for instance under both spellings.
            for (qsizetype index; (index = memberIndex(*group, identifier)) >= 0;) {
                group->memberIds.removeAt(index);
                m_unsaved.insert(group.key());
            }
        }
        if (m_me == identifier) {
            m_me.clear();
            m_meUnsaved = true;
        }
    } else if (m_groups.remove(identifier) == 0) {
        return false;
    }
    // A record added and removed between two saves is no longer written, but it still enters
    // m_removed, so the store can be asked to remove an identifier it never held.
    m_unsaved.remove(identifier);
    m_removed.insert(identifier);
    return true;
}

// The user's own card

std::optional<ContactCard> AddressBook::me() const
{
    // Also nothing when the store names a card that isn't among the people.
    return m_me.isEmpty() ? std::nullopt : personForUniqueId(m_me);
}

// An empty identifier clears the choice. Setting the same card again leaves nothing to save.
bool AddressBook::setMe(const QString &personIdentifier)
{
    if (!personIdentifier.isEmpty() && !m_people.contains(personIdentifier))
        return false;
    if (m_me != personIdentifier) {
        m_me = personIdentifier;
        m_meUnsaved = true;
    }
    return true;
}

// Custom properties

bool AddressBook::registerPersonProperty(const QString &name)
{
    if (m_customProperties.contains(name))
        return true;
    const QString vCardName = ContactVCard::customPropertyName(name);
    if (name.isEmpty() || !ContactVCard::isCustomPropertyNameFree(name))
        return false;
    // Two names that map to the same vCard property could not be told apart when a card is read,
    // so the second is refused.
    for (const QString &registered : std::as_const(m_customProperties)) {
        if (ContactVCard::customPropertyName(registered) == vCardName)
            return false;
    }
    m_customProperties.append(name);
    m_store->setCustomProperties(m_customProperties);
    // Cards read before the registration keep the property among their other lines; the
    // records as read too, so that a save compares them field by field.
    const auto readAgain = [&](ContactCard &person) {
        // Only cards that hold the property are converted, by writing them as a vCard and reading
        // that with the new list of names.
        const bool holdsIt = std::any_of(person.otherVCardLines.cbegin(), person.otherVCardLines.cend(), [&](const QString &line) {
            const std::optional<VCard::Property> property = VCard::parseLine(line.toUtf8());
            return property && property->name == vCardName;
        });
        if (holdsIt)
            person = ContactVCard::person(ContactVCard::vCard(person), m_customProperties);
    };
    // The records are not marked as unsaved: a line only moves into a field, which is no edit by
    // the user.
    for (ContactCard &person : m_people)
        readAgain(person);
    for (ContactCard &person : m_peopleAsStored)
        readAgain(person);
    return true;
}

QStringList AddressBook::personProperties() const
{
    return m_customProperties;
}

// vCards

std::optional<QByteArray> AddressBook::vCardRepresentation(const QString &personIdentifier) const
{
    // Taken from the working copy, so unsaved edits are included.
    const std::optional<ContactCard> person = personForUniqueId(personIdentifier);
    if (!person)
        return std::nullopt;
    return ContactVCard::vCard(*person).toByteArray();
}

// Gives the first card that isn't a group and ignores the rest. The person is not added to the
// book.
std::optional<ContactCard> AddressBook::personFromVCard(const QByteArray &data, QString *error) const
{
    const std::optional<QList<VCard>> cards = VCard::parse(data, error);
    if (!cards)
        return std::nullopt;
    for (const VCard &card : *cards) {
        if (!ContactVCard::isGroup(card))
            return ContactVCard::person(card, m_customProperties);
    }
    if (error)
        *error = u"the data holds no person"_s;
    return std::nullopt;
}

// Returns the identifiers of the people added; they reach the store only with save(). Groups are
// skipped, and cards addPerson() refuses are left out without setting error, so an empty list
// alone doesn't mean the data was unreadable.
QStringList AddressBook::importVCards(const QByteArray &data, QString *error)
{
    QStringList added;
    const std::optional<QList<VCard>> cards = VCard::parse(data, error);
    if (!cards)
        return added;
    for (const VCard &card : *cards) {
        if (ContactVCard::isGroup(card))
            continue;
        ContactCard person = ContactVCard::person(card, m_customProperties);
        // An import replaces no one: a card whose identifier is taken comes in as a further person
        // under a new one.
        if (m_people.contains(person.uniqueId))
            person.uniqueId.clear();
        if (addPerson(person))
            added.append(person.uniqueId);
    }
    return added;
}

// Saving

bool AddressBook::hasUnsavedChanges() const
{
    return !m_unsaved.isEmpty() || !m_removed.isEmpty() || m_meUnsaved;
}

// Merges into the working copy what the store changed since the book last read or wrote the
// record, and tells whether it did. A record never stored has no base to compare with, and one
// gone from the store has nothing to merge; both are then written as they are here.
bool AddressBook::takeStoredChanges(const QString &identifier)
{
    const auto basePerson = m_peopleAsStored.constFind(identifier);
    const auto baseGroup = m_groupsAsStored.constFind(identifier);
    if (basePerson == m_peopleAsStored.cend() && baseGroup == m_groupsAsStored.cend())
        return false;
    const std::optional<AddressBookRecord> theirs = m_store->read(identifier);
    if (!theirs)
        return false;
    // Compared with the base rather than with the edited card: only this shows whether the store's
    // version has changed. The base itself moves on in writeRecord(), after a successful write.
    if (theirs->person && basePerson != m_peopleAsStored.cend() && *theirs->person != *basePerson) {
        if (const auto mine = m_people.find(identifier); mine != m_people.end()) {
            *mine = mergedPerson(*theirs->person, *basePerson, *mine);
            return true;
        }
    }
    if (theirs->group && baseGroup != m_groupsAsStored.cend() && *theirs->group != *baseGroup) {
        if (const auto mine = m_groups.find(identifier); mine != m_groups.end()) {
            *mine = mergedGroup(*theirs->group, *baseGroup, *mine);
            return true;
        }
    }
    return false;
}

// Writes the working copy and takes what the store returns as the new base for merging. On failure
// the maps are unchanged, so that the write can be tried again.
bool AddressBook::writeRecord(const QString &identifier, QString *error)
{
    AddressBookRecord record;
    if (const auto person = m_people.constFind(identifier); person != m_people.cend())
        record.person = *person;
    else if (const auto group = m_groups.constFind(identifier); group != m_groups.cend())
        record.group = *group;
    else
        return true; // gone since it changed
    const std::optional<AddressBookRecord> written = m_store->write(record, error);
    if (!written)
        return false;
    // As read back, so that the next save compares like with like.
    if (written->person && written->person->uniqueId != identifier) {
        // The store gave the person an identifier of its own: keep it under that one alone,
        // or the next save would add the person again.
        const QString &stored = written->person->uniqueId;
        ContactCard person = m_people.take(identifier);
        person.uniqueId = stored;
        m_people.insert(stored, person);
        m_peopleAsStored.remove(identifier);
        m_peopleAsStored.insert(stored, *written->person);
        // This reaches the groups in time because save() writes people first: a new group is then
        // written with the identifier the store knows.
        for (ContactGroup &group : m_groups)
            std::replace(group.memberIds.begin(), group.memberIds.end(), identifier, stored);
        if (m_me == identifier)
            m_me = stored;
        // For observers the person leaves under the old identifier and arrives under the new one,
        // so that they can drop what they hold under the old.
        NotificationCenter::defaultCenter().post(
            kDatabaseChangedExternallyNotification, this,
            {{kInsertedRecordsKey, QStringList{stored}}, {kUpdatedRecordsKey, QStringList()}, {kDeletedRecordsKey, QStringList{identifier}}});
    } else if (written->person) {
        m_peopleAsStored.insert(identifier, *written->person);
    } else
        m_groupsAsStored.insert(identifier, *written->group);
    return true;
}

// Goes on after a failure, so that one bad record doesn't hold up the others. What failed stays
// pending for the next call; each reason is logged, and the first is handed to the caller.
bool AddressBook::save(QString *error)
{
    bool ok = true;
    QString firstError;
    const auto fail = [&](const QString &reason) {
        qCWarning(lcFoundation, "%s", qUtf8Printable(reason));
        if (ok)
            firstError = reason;
        ok = false;
    };
    // Removals first, so that a record removed and added again is stored once more; then
    // people before groups, whose members a store may have to find.
    QStringList removed(m_removed.cbegin(), m_removed.cend());
    removed.sort();
    for (const QString &identifier : std::as_const(removed)) {
        QString reason;
        if (!m_store->remove(identifier, &reason)) {
            fail(reason);
            continue;
        }
        m_removed.remove(identifier);
        m_peopleAsStored.remove(identifier);
        m_groupsAsStored.remove(identifier);
    }
    QStringList unsaved(m_unsaved.cbegin(), m_unsaved.cend());
    // When one is a group and the other is not, the one that isn't comes first; otherwise the
    // identifiers decide. People "b" and "a" and a group "0" are written as "a", "b", then the
    // group.
    std::sort(unsaved.begin(), unsaved.end(), [](const QString &a, const QString &b) {
        const bool aIsGroup = a.endsWith(ContactVCard::kGroupSuffix);
        return aIsGroup != b.endsWith(ContactVCard::kGroupSuffix) ? !aIsGroup : a < b;
    });
    QStringList merged;
    for (const QString &identifier : std::as_const(unsaved)) {
        // Done right before the write, which would otherwise put the book's older values over the
        // stored changes. The record counts as merged even if the write fails, since the working
        // copy has changed by then.
        if (takeStoredChanges(identifier))
            merged.append(identifier);
        QString reason;
        if (writeRecord(identifier, &reason))
            m_unsaved.remove(identifier);
        else
            fail(reason);
    }
    // Comes after the records, because writing a person may have changed the identifier in m_me.
    if (m_meUnsaved) {
        QString reason;
        if (m_store->writeMe(m_me, &reason))
            m_meUnsaved = false;
        else
            fail(reason);
    }
    // Called even when some of the writes failed.
    m_store->didSave();
    if (!merged.isEmpty())
        NotificationCenter::defaultCenter().post(kDatabaseChangedExternallyNotification, this,
                                                 {{kInsertedRecordsKey, QStringList()}, {kUpdatedRecordsKey, merged}, {kDeletedRecordsKey, QStringList()}});
    if (!ok && error)
        *error = firstError;
    return ok;
}
