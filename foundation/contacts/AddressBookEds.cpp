/*
 * Keeps an address book in Evolution Data Server through libebook: its contacts become people, and
 * the category names they carry become groups. readContact() turns an EContact into a
 * StoredContact, and store() writes a contact and reads it back. The people and categories caches
 * hold the last known state, and groups() works the groups out from them on every call. A view
 * reports changes to the book; its callbacks drop the echoes of this book's own writes and hand
 * the rest to announce(), which updates the caches and calls the change handler. When the service
 * goes away the caches stay, a timer retries, and reconnect() announces the difference between the
 * caches and the service.
 */
#include "foundation/contacts/AddressBookEds.h"

#include "foundation/Logging.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/contacts/VCard.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>

// GLib's headers come last: they define macros (MIN, MAX, TRUE) that Qt's need not see.
#include <libebook/libebook.h>

using namespace Qt::StringLiterals;

namespace {

const QString kRegistryService = u"org.gnome.evolution.dataserver.Sources5"_s;
const char *const kSelfSchema = "org.gnome.evolution-data-server.addressbook";
// The constructor connects to "changed::self-contact-uid", which spells this key out again: change
// both together, or changes of the own card go unnoticed.
const char *const kSelfKey = "self-contact-uid";
// Makes a group's identifier from its name.
const QUuid kGroupNamespace = QUuid(u"8d3e6f2a-54c1-4b7e-9f0d-2a6c1e5b7d93"_s);
// Waits between attempts to reach the service again once it went away.
constexpr int kReconnectMilliseconds = 2000;

// Hands out the message and frees the error, leaving the pointer null so that the next GLib call
// can use it again. An error that was never set gives "unknown error".
QString takeError(GError *&error)
{
    const QString text = error ? QString::fromUtf8(error->message) : u"unknown error"_s;
    g_clear_error(&error);
    return text;
}

// Tells a contact that does not exist from one that could not be read; a null error is no match.
bool isNotFound(const GError *error)
{
    return g_error_matches(error, E_BOOK_CLIENT_ERROR, E_BOOK_CLIENT_ERROR_CONTACT_NOT_FOUND);
}

// A version 5 UUID is a hash of namespace and name, so a name gives the same identifier in every
// run and nothing has to be stored for it. The exact spelling counts: "Friends" and "friends" are
// two groups. Changing the namespace would give every group a new identifier.
QString groupIdentifier(const QString &name)
{
    return QUuid::createUuidV5(kGroupNamespace, name).toString(QUuid::WithoutBraces).toUpper() + ContactVCard::kGroupSuffix;
}

// A contact as the book keeps it: the person and its categories.
struct StoredContact
{
    ContactCard person;
    // Compared in order as well: the same categories in another order make the contact unequal to
    // the one kept, and so a change.
    QStringList categories;

    bool operator==(const StoredContact &other) const = default;
};

// The local books keep photos as files of their own, under the service's data folder: the
// card carries the picture. A link to anything else (another program's or a synced card) is
// dropped unread, so that no device stalls the reader and no private file is stored inline.
void inlineLocalImage(EContact *contact, EContactField field)
{
    // e_contact_get() hands out a copy of the photo, so each way out of this function has to free
    // it.
    EContactPhoto *photo = static_cast<EContactPhoto *>(e_contact_get(contact, field));
    if (!photo)
        return;
    const char *uri = photo->type == E_CONTACT_PHOTO_TYPE_URI ? e_contact_photo_get_uri(photo) : nullptr;
    if (!uri || !g_str_has_prefix(uri, "file://")) {
        e_contact_photo_free(photo);
        return;
    }
    // Copied before the photo is freed, since the URI points into it.
    const QString link = QString::fromUtf8(uri);
    e_contact_photo_free(photo);
    gchar *name = g_filename_from_uri(link.toUtf8().constData(), nullptr, nullptr);
    // A URI that names no local file leaves the path empty, which fails the file test below and
    // drops the link.
    const QString path = name ? QString::fromLocal8Bit(name) : QString();
    g_free(name);
    // Both paths are made canonical before they are compared, so a symbolic link or ".." inside
    // the folder cannot lead to a file outside it. A path that does not exist becomes empty.
    const QString folder = QFileInfo(QString::fromLocal8Bit(g_get_user_data_dir()) + u"/evolution/addressbook"_s).canonicalFilePath();
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    QByteArray data;
    // The slash belongs to the prefix: without it a sibling folder such as "addressbook-old" would
    // pass as well. isFile() leaves out folders and devices.
    if (!folder.isEmpty() && file.isFile() && file.filePath().startsWith(folder + u'/') && file.size() <= VCard::kMaxInputBytes) {
        QFile image(file.filePath());
        // As much as the file holds, not a buffer of the largest size for every picture.
        if (image.open(QIODevice::ReadOnly)) {
            // The one byte more shows whether the file grew since its size was taken. For a size
            // of 100, getting 100 bytes means that was all; getting 101 means there is more, and
            // the next read goes on to one byte past the limit, so that the test below can tell a
            // file that is too large.
            data = image.read(file.size() + 1);
            if (data.size() > file.size())
                data += image.read(VCard::kMaxInputBytes + 1 - data.size());
        }
    }
    // Also reached with no data when the file was missing, outside the folder or could not be
    // opened.
    if (data.isEmpty() || data.size() > VCard::kMaxInputBytes) {
        qCWarning(lcFoundation, "dropping the picture %s of a contact of the desktop address book: not a picture file of the book", qUtf8Printable(link));
        // Setting the field to null removes the link from the contact in memory; nothing is
        // written to the service here.
        e_contact_set(contact, field, nullptr);
        return;
    }
    // Guessed from the bytes alone, as no file name is passed. The guess is a GLib content type,
    // which has to be turned into a MIME type for the card.
    gchar *contentType = g_content_type_guess(nullptr, reinterpret_cast<const guchar *>(data.constData()), static_cast<gsize>(data.size()), nullptr);
    gchar *mimeType = g_content_type_get_mime_type(contentType);
    EContactPhoto *inlined = e_contact_photo_new();
    inlined->type = E_CONTACT_PHOTO_TYPE_INLINED;
    e_contact_photo_set_inlined(inlined, reinterpret_cast<const guchar *>(data.constData()), static_cast<gsize>(data.size()));
    e_contact_photo_set_mime_type(inlined, mimeType);
    // The contact takes a copy, so the photo made here is still ours to free.
    e_contact_set(contact, field, inlined);
    e_contact_photo_free(inlined);
    g_free(mimeType);
    g_free(contentType);
}

// The boolean field comes back packed in a pointer, not as an address.
bool isList(EContact *contact)
{
    return GPOINTER_TO_INT(e_contact_get(contact, E_CONTACT_IS_LIST)) != 0;
}

// Converts by way of vCard text, so that contacts of the service go through the same parser and
// the same ContactVCard mapping as other cards. Gives nothing for a contact list or a card that
// does not parse. The contact passed in is modified: its local pictures are inlined.
std::optional<StoredContact> readContact(EContact *contact, const QStringList &customProperties)
{
    // A contact list of the service is no person; its members are not ours to keep.
    if (isList(contact))
        return std::nullopt;
    // Has to come before the contact is turned into text, or the card would carry the file links
    // instead of the pictures.
    inlineLocalImage(contact, E_CONTACT_PHOTO);
    inlineLocalImage(contact, E_CONTACT_LOGO);
    gchar *text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
    const QByteArray data(text);
    g_free(text);
    QString error;
    std::optional<QList<VCard>> cards = VCard::parse(data, &error);
    if (!cards || cards->isEmpty()) {
        qCWarning(lcFoundation, "skipping a contact of the desktop address book: %s", qUtf8Printable(error));
        return std::nullopt;
    }
    VCard &card = cards->first();
    StoredContact stored;
    // The service's bookkeeping (its views add a sort name the card read alone lacks), and the
    // categories the book shows as groups.
    card.properties.removeIf([&](const VCard::Property &property) {
        return property.name == u"REV"_s || property.name == u"X-EVOLUTION-FILE-AS"_s || property.name == u"CATEGORIES"_s;
    });
    // Taken from the contact and not from the parsed card, whose CATEGORIES were just removed. The
    // list and its strings are ours to free.
    GList *names = static_cast<GList *>(e_contact_get(contact, E_CONTACT_CATEGORY_LIST));
    for (GList *name = names; name; name = name->next)
        stored.categories.append(QString::fromUtf8(static_cast<const char *>(name->data)));
    g_list_free_full(names, g_free);
    // A name listed twice would put the person into that group twice, as groups() adds a member
    // for each name.
    stored.categories.removeDuplicates();
    stored.person = ContactVCard::person(card, customProperties);
    return stored;
}

// Gives an empty string when the contact has no UID. The text belongs to the contact and is copied
// here.
QString uidOf(EContact *contact)
{
    return QString::fromUtf8(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_UID)));
}

} // namespace

struct AddressBookEds::Private
{
    // The store's destructor has disconnected already; a second call finds null pointers and does
    // nothing.
    ~Private() { disconnect(); }

    // Opens the book and starts its view. On failure the client is null again, so that the call
    // can simply be repeated.
    bool connect(QString *error);
    void disconnect();
    bool ensureConnected(QString *error);
    void reconnect();
    // Every contact, fresh from the service; nothing when it cannot be read.
    std::optional<QList<StoredContact>> fetch(const QString &query, QString *error) const;
    // Updates both caches together; it removes nothing, so contacts that are gone must be taken
    // out by the caller.
    void takeContacts(const QList<StoredContact> &contacts);
    QMap<QString, ContactGroup> groups() const;
    // Builds the group from the members given, without looking at the caches.
    std::optional<ContactGroup> groupNamed(const QString &name, const QList<StoredContact> &members) const;
    // The caller owns the contact. Null with an empty error means there is no such contact; null
    // with a text means it could not be read.
    EContact *contact(const QString &uid, QString *error) const;
    // Stores the contact, then keeps it as read back; nothing on failure.
    std::optional<StoredContact> store(EContact *contact, bool isNew, QString *error);
    bool setCategory(const QString &uid, const QString &name, bool member, QString *error);
    // Takes bare UIDs for what was removed, while the caches and the change handler use full
    // identifiers.
    void announce(const QList<StoredContact> &changed, const QStringList &removedUids);
    QString me() const;

    static void contactsChanged(EBookClientView *, const GSList *contacts, gpointer self);
    static void contactsRemoved(EBookClientView *, const GSList *uids, gpointer self);
    static void backendDied(EClient *, gpointer self);
    static void selfChanged(GSettings *, const gchar *, gpointer self);

    // Empty until the first connection when the default book was asked for; connect() then fills
    // it in.
    QString sourceUid;
    ESourceRegistry *registry = nullptr; // the process's, never released
    // Set exactly while the book is connected: load(), read() and ensureConnected() go by it, so a
    // failed connection must not leave it behind.
    EBookClient *client = nullptr;
    EBookClientView *view = nullptr;
    GSettings *settings = nullptr;
    QStringList customProperties;
    ChangeHandler changeHandler;

    // Shares its keys with the categories below: both are inserted and removed together, and
    // groups() looks up the person for each entry there.
    QMap<QString, ContactCard> people; // by identifier, as last read or written
    QHash<QString, QStringList> categories; // by person identifier
    // The service knows a group just by the contacts carrying its name, so one without members
    // exists here in memory alone.
    QSet<QString> emptyGroups; // names of groups made here that have no member yet
    // By UID, what this book's writes stored, oldest first, until the view shows them again:
    // a save may write a contact twice, and the first echo comes after the second write.
    QHash<QString, QList<StoredContact>> ownWrites;
    QTimer reconnectTimer;
};

bool AddressBookEds::Private::connect(QString *error)
{
    // Asked through Qt first, which never starts a bus of its own.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Not running is fine as long as the bus can start the service on demand; when neither holds,
    // the attempt ends before libebook is called.
    if (!bus || (!bus->isServiceRegistered(kRegistryService).value() && !bus->activatableServiceNames().value().contains(kRegistryService))) {
        *error = u"the desktop's address book service is not on the session bus"_s;
        return false;
    }
    GError *gerror = nullptr;
    // One registry for the process, kept to its end: the service's client library never
    // frees everything a registry caches.
    static ESourceRegistry *sharedRegistry = nullptr;
    if (!sharedRegistry) {
        sharedRegistry = e_source_registry_new_sync(nullptr, &gerror);
        if (!sharedRegistry) {
            *error = u"the desktop's address book service does not answer: %1"_s.arg(takeError(gerror));
            return false;
        }
    }
    registry = sharedRegistry;
    ESource *source
        = sourceUid.isEmpty() ? e_source_registry_ref_default_address_book(registry) : e_source_registry_ref_source(registry, sourceUid.toUtf8().constData());
    if (!source) {
        *error = u"the desktop has no address book %1"_s.arg(sourceUid);
        return false;
    }
    // Kept so that a later reconnect opens the same book, even if the user has chosen another
    // default meanwhile.
    if (sourceUid.isEmpty())
        sourceUid = QString::fromUtf8(e_source_get_uid(source));
    // A local book is connected at once; never wait for a network.
    EClient *connected = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &gerror);
    g_object_unref(source);
    if (!connected) {
        *error = u"could not open the desktop address book %1: %2"_s.arg(sourceUid, takeError(gerror));
        return false;
    }
    // Takes over the reference from connecting; disconnect() releases it.
    client = E_BOOK_CLIENT(connected);
    g_signal_connect(client, "backend-died", G_CALLBACK(backendDied), this);

    EBookQuery *all = e_book_query_any_field_contains("");
    gchar *query = e_book_query_to_string(all);
    e_book_query_unref(all);
    const bool viewing = e_book_client_get_view_sync(client, query, &view, nullptr, &gerror);
    g_free(query);
    if (!viewing) {
        *error = u"could not watch the desktop address book %1: %2"_s.arg(sourceUid, takeError(gerror));
        disconnect();
        return false;
    }
    // Without the initial notification the view reports later changes alone; the contacts already
    // there are read with fetch(). The flags have to be set before the view starts.
    e_book_client_view_set_flags(view, E_BOOK_CLIENT_VIEW_FLAGS_NONE, nullptr);
    g_signal_connect(view, "objects-added", G_CALLBACK(contactsChanged), this);
    g_signal_connect(view, "objects-modified", G_CALLBACK(contactsChanged), this);
    g_signal_connect(view, "objects-removed", G_CALLBACK(contactsRemoved), this);
    // Started before the callers fetch the contacts, so that a change made in between is still
    // reported. If the fetch already had it, contactsChanged() finds it equal to the caches and
    // drops it.
    e_book_client_view_start(view, &gerror);
    if (gerror) {
        *error = u"could not watch the desktop address book %1: %2"_s.arg(sourceUid, takeError(gerror));
        disconnect();
        return false;
    }
    return true;
}

// Drops the connection but keeps people, categories and empty groups, which reconnect() compares
// with the service later. May be called at any stage of connecting, or twice.
void AddressBookEds::Private::disconnect()
{
    ownWrites.clear(); // a new view shows nothing of them
    if (view) {
        // The handlers go first: they hold a plain pointer to this object, and the view may
        // outlive our reference to it.
        g_signal_handlers_disconnect_by_data(view, this);
        e_book_client_view_stop(view, nullptr);
        g_clear_object(&view);
    }
    if (client) {
        g_signal_handlers_disconnect_by_data(client, this);
        g_clear_object(&client);
    }
}

// Defers the work to the event loop. The timer serves as the context object: if the store is
// destroyed first, the timer goes with it and the lambda, which holds a plain pointer, never runs.
void AddressBookEds::Private::backendDied(EClient *, gpointer self)
{
    auto *d = static_cast<Private *>(self);
    qCWarning(lcFoundation, "the desktop address book %s went away; answering from what was read", qUtf8Printable(d->sourceUid));
    // Not from within the client's own signal.
    QTimer::singleShot(0, &d->reconnectTimer, [d] {
        d->disconnect();
        d->reconnectTimer.start();
    });
}

// Called before each write. A failed attempt starts the timer, so further writes in the next 2000
// ms fail at once instead of blocking. A successful one may call the change handler before this
// returns, when the book changed while it was away.
bool AddressBookEds::Private::ensureConnected(QString *error)
{
    if (client)
        return true;
    // While the timer runs the service was just found away: no blocking attempt on each call.
    if (!reconnectTimer.isActive())
        reconnect();
    if (client)
        return true;
    if (error)
        *error = u"the desktop address book %1 is not available; nothing was written"_s.arg(sourceUid);
    return false;
}

// Expects no client. It connects, reads everything and announces what differs from the caches;
// each failure starts the single-shot timer again, which keeps the attempts going.
void AddressBookEds::Private::reconnect()
{
    QString error;
    if (!connect(&error)) {
        qCDebug(lcFoundation, "%s", qUtf8Printable(error));
        reconnectTimer.start();
        return;
    }
    std::optional<QList<StoredContact>> contacts = fetch({}, &error);
    if (!contacts) {
        qCDebug(lcFoundation, "%s", qUtf8Printable(error));
        // Without this the client would stay set, and later calls would take the book for
        // connected although its changes were never read in.
        disconnect();
        reconnectTimer.start();
        return;
    }
    reconnectTimer.stop();
    qCInfo(lcFoundation, "the desktop address book %s is back", qUtf8Printable(sourceUid));
    // What others changed while it was away.
    QStringList removed;
    QSet<QString> present;
    for (const StoredContact &contact : std::as_const(*contacts))
        present.insert(contact.person.uniqueId);
    // With A and B in the cache and a changed B and a new C in the service, A is announced as
    // removed, and B and C as changed.
    for (const QString &identifier : people.keys()) {
        if (!present.contains(identifier))
            removed.append(ContactVCard::uid(identifier));
    }
    QList<StoredContact> changed;
    for (const StoredContact &contact : std::as_const(*contacts)) {
        // An identifier not in the caches is compared with an empty card, so new contacts count as
        // changed. After openOrWait() found no service, this is how the whole book arrives.
        if (people.value(contact.person.uniqueId) != contact.person || categories.value(contact.person.uniqueId) != contact.categories)
            changed.append(contact);
    }
    if (!changed.isEmpty() || !removed.isEmpty())
        announce(changed, removed);
}

// Reads from the service and leaves the caches alone, so that callers can compare the two first.
// Contact lists and unreadable cards are left out without failing the whole.
std::optional<QList<StoredContact>> AddressBookEds::Private::fetch(const QString &query, QString *error) const
{
    QByteArray sexp = query.toUtf8();
    // No query given: builds the same one the view uses, so that both cover the same contacts.
    if (sexp.isEmpty()) {
        EBookQuery *all = e_book_query_any_field_contains("");
        gchar *text = e_book_query_to_string(all);
        sexp = text;
        g_free(text);
        e_book_query_unref(all);
    }
    GSList *found = nullptr;
    GError *gerror = nullptr;
    if (!e_book_client_get_contacts_sync(client, sexp.constData(), &found, nullptr, &gerror)) {
        *error = u"could not read the desktop address book %1: %2"_s.arg(sourceUid, takeError(gerror));
        return std::nullopt;
    }
    QList<StoredContact> contacts;
    for (GSList *item = found; item; item = item->next) {
        if (std::optional<StoredContact> contact = readContact(E_CONTACT(item->data), customProperties))
            contacts.append(*contact);
    }
    // Frees the list and the reference it holds on each contact; the results are copies.
    g_slist_free_full(found, g_object_unref);
    return contacts;
}

void AddressBookEds::Private::takeContacts(const QList<StoredContact> &contacts)
{
    for (const StoredContact &contact : contacts) {
        people.insert(contact.person.uniqueId, contact.person);
        categories.insert(contact.person.uniqueId, contact.categories);
    }
}

// Turns the categories around. With A in "Work" and "Home" and B in "Work", it gives "Work" with A
// and B, and "Home" with A.
QMap<QString, ContactGroup> AddressBookEds::Private::groups() const
{
    QMap<QString, QList<ContactCard>> membersByName;
    // Looking the name up creates its entry, which gives a group without members. Should the name
    // turn up among the categories too, the members join the same entry.
    for (const QString &name : emptyGroups)
        membersByName[name];
    for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
        for (const QString &name : it.value())
            membersByName[name].append(people.value(it.key()));
    }
    QMap<QString, ContactGroup> found;
    for (auto it = membersByName.cbegin(); it != membersByName.cend(); ++it) {
        QList<StoredContact> members;
        for (const ContactCard &person : it.value())
            members.append({person, {}});
        const std::optional<ContactGroup> group = groupNamed(it.key(), members);
        found.insert(group->uniqueId, *group);
    }
    return found;
}

std::optional<ContactGroup> AddressBookEds::Private::groupNamed(const QString &name, const QList<StoredContact> &members) const
{
    QList<ContactCard> people;
    for (const StoredContact &member : members)
        people.append(member.person);
    // The members come from a hash, in no fixed order. Sorting by name and then by identifier
    // gives the same members the same list each time; otherwise announce(), which compares whole
    // groups, would report groups nobody touched.
    std::sort(people.begin(), people.end(), [](const ContactCard &a, const ContactCard &b) {
        const int order = a.zyrmFormattedCompanyFirstLastName().compare(b.zyrmFormattedCompanyFirstLastName(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.uniqueId < b.uniqueId;
    });
    ContactGroup group;
    group.uniqueId = groupIdentifier(name);
    group.name = name;
    for (const ContactCard &person : std::as_const(people))
        group.memberIds.append(person.uniqueId);
    return group;
}

EContact *AddressBookEds::Private::contact(const QString &uid, QString *error) const
{
    EContact *found = nullptr;
    GError *gerror = nullptr;
    if (e_book_client_get_contact_sync(client, uid.toUtf8().constData(), &found, nullptr, &gerror))
        return found;
    // A missing contact is no failure, so the error text stays as it was; callers tell the two
    // cases apart by it.
    if (isNotFound(gerror))
        g_clear_error(&gerror);
    else if (error)
        *error = u"could not read the contact %1 of the desktop address book: %2"_s.arg(uid, takeError(gerror));
    g_clear_error(&gerror);
    return nullptr;
}

std::optional<StoredContact> AddressBookEds::Private::store(EContact *contact, bool isNew, QString *error)
{
    // Empty when write() left the UID to the service; the UID the service answers then takes its
    // place.
    QString uid = uidOf(contact);
    GError *gerror = nullptr;
    gchar *addedUid = nullptr;
    const bool stored = isNew ? e_book_client_add_contact_sync(client, contact, E_BOOK_OPERATION_FLAG_NONE, &addedUid, nullptr, &gerror)
                              : e_book_client_modify_contact_sync(client, contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, &gerror);
    if (!stored) {
        *error = u"the desktop address book did not store the contact %1: %2"_s.arg(uid, takeError(gerror));
        return std::nullopt;
    }
    // Some books give a new contact a UID of their own.
    if (addedUid && *addedUid)
        uid = QString::fromUtf8(addedUid);
    g_free(addedUid);
    // As read back, so that the next save compares like with like.
    QString reason;
    // A failure from here on is reported although the service has the contact already: without the
    // card as read back, neither the caches nor the echo test would have anything to compare with.
    EContact *written = this->contact(uid, &reason);
    if (!written) {
        *error = reason.isEmpty() ? u"the desktop address book stored the contact %1 but does not give it back"_s.arg(uid) : reason;
        return std::nullopt;
    }
    std::optional<StoredContact> readBack = readContact(written, customProperties);
    g_object_unref(written);
    if (!readBack) {
        *error = u"the desktop address book stored the contact %1 unreadably"_s.arg(uid);
        return std::nullopt;
    }
    // The view will report this write as well, and contactsChanged() recognises it by this entry.
    ownWrites[uid].append(*readBack);
    takeContacts({*readBack});
    return readBack;
}

// Puts the contact into the group or takes it out. It starts from the contact as the service has
// it now, so its other fields keep their values.
bool AddressBookEds::Private::setCategory(const QString &uid, const QString &name, bool member, QString *error)
{
    QString reason;
    EContact *current = contact(uid, &reason);
    if (!current) {
        *error = reason.isEmpty() ? u"the desktop address book has no contact %1"_s.arg(uid) : reason;
        return false;
    }
    GList *names = static_cast<GList *>(e_contact_get(current, E_CONTACT_CATEGORY_LIST));
    const QByteArray wanted = name.toUtf8();
    // Compares the exact bytes, in line with groupIdentifier(), for which another spelling is
    // another group.
    GList *existing = g_list_find_custom(names, wanted.constData(), reinterpret_cast<GCompareFunc>(g_strcmp0));
    bool changed = false;
    if (member && !existing) {
        names = g_list_append(names, g_strdup(wanted.constData()));
        changed = true;
    } else if (!member && existing) {
        g_free(existing->data);
        names = g_list_delete_link(names, existing);
        changed = true;
    }
    bool ok = true;
    // A contact that is already as wanted is not written, so repeating a group's write costs reads
    // alone.
    if (changed) {
        e_contact_set(current, E_CONTACT_CATEGORY_LIST, names);
        ok = store(current, false, error).has_value();
    }
    g_list_free_full(names, g_free);
    g_object_unref(current);
    return ok;
}

void AddressBookEds::Private::announce(const QList<StoredContact> &changed, const QStringList &removedUids)
{
    // Worked out before the caches change: the service reports contacts alone, so changes of
    // groups have to be found by comparing before and after.
    const QMap<QString, ContactGroup> groupsBefore = groups();
    Changes changes;
    for (const StoredContact &contact : changed)
        changes.changed.append({contact.person, std::nullopt});
    // Has to come before the second groups() call, which reads the caches.
    takeContacts(changed);
    for (const QString &uid : removedUids) {
        const QString identifier = uid + ContactVCard::kPersonSuffix;
        people.remove(identifier);
        categories.remove(identifier);
        changes.removed.append(identifier);
    }
    const QMap<QString, ContactGroup> groupsAfter = groups();
    for (const ContactGroup &group : groupsAfter) {
        if (groupsBefore.value(group.uniqueId) != group)
            changes.changed.append({std::nullopt, group});
    }
    // A group whose last member left is gone from the service and is announced as removed, unless
    // it is among the empty groups kept here.
    for (const QString &identifier : groupsBefore.keys()) {
        if (!groupsAfter.contains(identifier))
            changes.removed.append(identifier);
    }
    // Passed with every announcement, changed or not. The handler runs last, when the caches
    // already hold the new state.
    changes.me = me();
    if (changeHandler)
        changeHandler(changes);
}

// Read from the desktop's settings each time and not from the service, so it works without a
// connection. Without a UID the result is empty, not a bare suffix.
QString AddressBookEds::Private::me() const
{
    if (!settings)
        return {};
    gchar *uid = g_settings_get_string(settings, kSelfKey);
    const QString identifier = uid && *uid ? QString::fromUtf8(uid) + ContactVCard::kPersonSuffix : QString();
    g_free(uid);
    return identifier;
}

void AddressBookEds::Private::contactsChanged(EBookClientView *, const GSList *contacts, gpointer self)
{
    auto *d = static_cast<Private *>(self);
    QList<StoredContact> changed;
    for (const GSList *item = contacts; item; item = item->next) {
        std::optional<StoredContact> contact = readContact(E_CONTACT(item->data), d->customProperties);
        if (!contact)
            continue;
        // This book's own writes come back as they were read back: nothing new. Compared by
        // content, so that another program's change within the same second is news.
        const QString &identifier = contact->person.uniqueId;
        // Example: a save writes a person as P1 and then as P2, so the list holds both while the
        // cache holds P2. The echo of P1 would look like a foreign change against the cache; found
        // in the list, it is dropped and P2 stays for its own echo. If P2 is reported first, P1
        // goes with it, as its echo is overtaken.
        if (const auto own = d->ownWrites.find(ContactVCard::uid(identifier)); own != d->ownWrites.end() && own->contains(*contact)) {
            own->remove(0, own->indexOf(*contact) + 1);
            if (own->isEmpty())
                d->ownWrites.erase(own);
            continue;
        }
        // Reported, but equal to what is known already, for instance because a fetch had read it.
        const auto known = d->people.constFind(identifier);
        if (known != d->people.cend() && *known == contact->person && d->categories.value(identifier) == contact->categories)
            continue;
        changed.append(*contact);
    }
    if (!changed.isEmpty())
        d->announce(changed, {});
}

void AddressBookEds::Private::contactsRemoved(EBookClientView *, const GSList *uids, gpointer self)
{
    auto *d = static_cast<Private *>(self);
    QStringList removed;
    for (const GSList *item = uids; item; item = item->next) {
        const QString uid = QString::fromUtf8(static_cast<const char *>(item->data));
        // Unknown here: removed by this book, or never read.
        if (d->people.contains(uid + ContactVCard::kPersonSuffix))
            removed.append(uid);
    }
    if (!removed.isEmpty())
        d->announce({}, removed);
}

// No contact changed, so the two empty lists make announce() pass on just the identifier of the
// own card.
void AddressBookEds::Private::selfChanged(GSettings *, const gchar *, gpointer self)
{
    auto *d = static_cast<Private *>(self);
    d->announce({}, {});
}

// The store

AddressBookEds::AddressBookEds(const QString &sourceUid)
    : d(std::make_unique<Private>())
{
    d->sourceUid = sourceUid;
    // Without the service's schemas there is no own card to keep.
    if (GSettingsSchema *schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(), kSelfSchema, TRUE)) {
        g_settings_schema_unref(schema);
        // g_settings_new() ends the program when the schema is not installed, hence the lookup
        // before it.
        d->settings = g_settings_new(kSelfSchema);
        g_signal_connect(d->settings, "changed::self-contact-uid", G_CALLBACK(Private::selfChanged), d.get());
    }
    d->reconnectTimer.setSingleShot(true);
    d->reconnectTimer.setInterval(kReconnectMilliseconds);
    QObject::connect(&d->reconnectTimer, &QTimer::timeout, [this] { d->reconnect(); });
}

// Settings signals carry a plain pointer to the private part, so they are cut off before it is
// destroyed.
AddressBookEds::~AddressBookEds()
{
    if (d->settings) {
        g_signal_handlers_disconnect_by_data(d->settings, d.get());
        g_clear_object(&d->settings);
    }
    d->disconnect();
}

// Gives null when the service cannot be reached, so that the caller can choose another store;
// openOrWait() is for a book that has to be this one.
std::unique_ptr<AddressBookEds> AddressBookEds::open(const QString &sourceUid, QString *error)
{
    std::unique_ptr<AddressBookEds> store(new AddressBookEds(sourceUid));
    if (!store->d->connect(error))
        return nullptr;
    return store;
}

// Always gives a store. Without a connection it starts out empty, and reconnect() delivers the
// contacts as changes once the service answers.
std::unique_ptr<AddressBookEds> AddressBookEds::openOrWait(const QString &sourceUid)
{
    std::unique_ptr<AddressBookEds> store(new AddressBookEds(sourceUid));
    QString error;
    if (!store->d->connect(&error)) {
        qCWarning(lcFoundation, "%s; trying again", qUtf8Printable(error));
        store->d->reconnectTimer.start();
    }
    return store;
}

// Applies to contacts read from now on; cards already in the caches are not converted again, so
// the names belong here before load().
void AddressBookEds::setCustomProperties(const QStringList &names)
{
    d->customProperties = names;
}

void AddressBookEds::setChangeHandler(ChangeHandler handler)
{
    d->changeHandler = std::move(handler);
}

QList<AddressBookStore::Record> AddressBookEds::load()
{
    QList<Record> records;
    if (!d->client)
        return records; // not connected yet; what is there comes as a change
    QString error;
    const std::optional<QList<StoredContact>> contacts = d->fetch({}, &error);
    if (!contacts) {
        qCWarning(lcFoundation, "%s", qUtf8Printable(error));
        return records;
    }
    // Fills the caches first, since the groups below are worked out from them.
    d->takeContacts(*contacts);
    for (const ContactCard &person : std::as_const(d->people))
        records.append({person, std::nullopt});
    for (const ContactGroup &group : d->groups())
        records.append({std::nullopt, group});
    return records;
}

QString AddressBookEds::readMe() const
{
    return d->me();
}

// Asks the service rather than the caches, so that a save sees what other programs stored
// meanwhile. The caches are not updated, and without a connection the answer is nothing.
std::optional<AddressBookStore::Record> AddressBookEds::read(const QString &identifier) const
{
    if (!d->client)
        return std::nullopt;
    QString error;
    if (identifier.endsWith(ContactVCard::kPersonSuffix)) {
        EContact *contact = d->contact(ContactVCard::uid(identifier), &error);
        if (!contact)
            return std::nullopt;
        std::optional<StoredContact> stored = readContact(contact, d->customProperties);
        g_object_unref(contact);
        if (!stored)
            return std::nullopt;
        return Record{stored->person, std::nullopt};
    }
    const std::optional<ContactGroup> known = d->groups().value(identifier);
    if (!known)
        return std::nullopt;
    EBookQuery *test = e_book_query_field_test(E_CONTACT_CATEGORIES, E_BOOK_QUERY_CONTAINS, known->name.toUtf8().constData());
    gchar *query = e_book_query_to_string(test);
    e_book_query_unref(test);
    std::optional<QList<StoredContact>> contacts = d->fetch(QString::fromUtf8(query), &error);
    g_free(query);
    if (!contacts)
        return std::nullopt;
    // The query matches parts of the text: asking for "Work" also finds contacts in "Workshop".
    // Just those carrying the exact name are members.
    contacts->removeIf([&](const StoredContact &contact) { return !contact.categories.contains(known->name); });
    return Record{std::nullopt, d->groupNamed(known->name, *contacts)};
}

// Follows from the name alone, so asking twice for one name gives the same identifier, not a
// second group.
QString AddressBookEds::newGroupIdentifier(const QString &name) const
{
    return groupIdentifier(name);
}

// Answers the record as the service stored it, which may differ from the one passed in, even in
// its UID; the caller has to go on with the answer.
std::optional<AddressBookStore::Record> AddressBookEds::write(const Record &record, QString *error)
{
    if (!d->ensureConnected(error))
        return std::nullopt;
    if (record.person) {
        const QString uid = ContactVCard::uid(record.person->uniqueId);
        QString reason;
        EContact *current = d->contact(uid, &reason);
        // Could not be read, which is not the same as missing: going on would add the person as a
        // new contact.
        if (!current && !reason.isEmpty()) {
            *error = reason;
            return std::nullopt;
        }
        // A list has no person to update, and storing one over it would wipe out its members.
        if (current && isList(current)) {
            g_object_unref(current);
            *error = u"the desktop address book keeps %1 as a contact list, not a person"_s.arg(uid);
            return std::nullopt;
        }
        EContact *contact = e_contact_new_from_vcard(ContactVCard::vCard(*record.person).toByteArray().constData());
        // libebook trims a UID: one it empties or turns into another contact's is left to the
        // service to make, and the book moves the person to it.
        if (!current && uidOf(contact) != uid) {
            const QString trimmed = uidOf(contact);
            EContact *taken = trimmed.isEmpty() ? nullptr : d->contact(trimmed, nullptr);
            if (trimmed.isEmpty() || taken)
                e_contact_set(contact, E_CONTACT_UID, nullptr);
            if (taken)
                g_object_unref(taken);
        }
        // Membership is the groups' business: keep the categories the contact has.
        if (current) {
            // Modifying replaces the whole contact, so categories missing here would take the
            // person out of its groups.
            GList *names = static_cast<GList *>(e_contact_get(current, E_CONTACT_CATEGORY_LIST));
            e_contact_set(contact, E_CONTACT_CATEGORY_LIST, names);
            g_list_free_full(names, g_free);
        }
        std::optional<StoredContact> stored = d->store(contact, current == nullptr, error);
        g_object_unref(contact);
        if (current)
            g_object_unref(current);
        if (!stored)
            return std::nullopt;
        return Record{stored->person, std::nullopt};
    }

    // A group is stored in its members. With A and B before and B and C now, A loses the category,
    // C gains it and B is not written. A failure ends the loop with the earlier members already
    // stored; writing again compares with the service afresh and does just the rest.
    const ContactGroup &group = *record.group;
    const std::optional<Record> before = read(group.uniqueId);
    const QStringList formerMembers = before ? before->group->memberIds : QStringList();
    for (const QString &member : formerMembers) {
        if (!group.memberIds.contains(member) && !d->setCategory(ContactVCard::uid(member), group.name, false, error))
            return std::nullopt;
    }
    for (const QString &member : group.memberIds) {
        if (!formerMembers.contains(member) && !d->setCategory(ContactVCard::uid(member), group.name, true, error))
            return std::nullopt;
    }
    // With no member left, no contact carries the name any more, so it is remembered here; with
    // members, the contacts themselves keep the group.
    if (group.memberIds.isEmpty())
        d->emptyGroups.insert(group.name);
    else
        d->emptyGroups.remove(group.name);
    const std::optional<ContactGroup> written = d->groups().value(groupIdentifier(group.name));
    return Record{std::nullopt, written ? *written : ContactGroup{groupIdentifier(group.name), group.name, {}, {}}};
}

// Removing a group takes its category off the members and leaves the people themselves in the
// book.
bool AddressBookEds::remove(const QString &identifier, QString *error)
{
    if (!d->ensureConnected(error))
        return false;
    if (identifier.endsWith(ContactVCard::kGroupSuffix)) {
        const std::optional<Record> stored = read(identifier);
        if (!stored)
            return true;
        for (const QString &member : stored->group->memberIds) {
            if (!d->setCategory(ContactVCard::uid(member), stored->group->name, false, error))
                return false;
        }
        d->emptyGroups.remove(stored->group->name);
        return true;
    }
    const QString uid = ContactVCard::uid(identifier);
    GError *gerror = nullptr;
    if (!e_book_client_remove_contact_by_uid_sync(d->client, uid.toUtf8().constData(), E_BOOK_OPERATION_FLAG_NONE, nullptr, &gerror)) {
        // A contact that is already gone counts as removed, so a repeated removal succeeds.
        if (!isNotFound(gerror)) {
            *error = u"the desktop address book did not remove the contact %1: %2"_s.arg(uid, takeError(gerror));
            return false;
        }
        g_clear_error(&gerror);
        return true;
    }
    // Taken out of the caches now, so that contactsRemoved() finds the UID unknown when the view
    // reports this removal, and does not announce it.
    d->people.remove(identifier);
    d->categories.remove(identifier);
    return true;
}

bool AddressBookEds::writeMe(const QString &identifier, QString *error)
{
    if (!d->settings) {
        *error = u"the desktop keeps no setting for the user's own card"_s;
        return false;
    }
    // Clearing touches the settings alone, so it works while the service is away.
    if (identifier.isEmpty()) {
        g_settings_set_string(d->settings, kSelfKey, "");
        return true;
    }
    if (!d->ensureConnected(error))
        return false;
    QString reason;
    EContact *contact = d->contact(ContactVCard::uid(identifier), &reason);
    if (!contact) {
        *error = reason.isEmpty() ? u"the desktop address book has no contact %1"_s.arg(identifier) : reason;
        return false;
    }
    GError *gerror = nullptr;
    // Goes through the service's library, which needs the contact itself; that is why the contact
    // is read first and a missing one refused.
    const bool set = e_book_client_set_self(d->client, contact, &gerror);
    g_object_unref(contact);
    if (!set)
        *error = u"could not make %1 the user's own card: %2"_s.arg(identifier, takeError(gerror));
    return set;
}
