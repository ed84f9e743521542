// Loading 5,000 people from the desktop's address book service next to a folder holding
// the same cards, and a lookup of every person by identifier after the load. Runs on a
// private session bus: tests/foundation/with-eds.sh build/release/bench/bench_addressbook
#include "foundation/contacts/AddressBook.h"
#include "foundation/contacts/ContactVCard.h"
#include "foundation/objects/UniqueIdentifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <libebook/libebook.h>

using namespace Qt::StringLiterals;

namespace {

// Both the size of the data and the count each load is checked against. Below 10,000, the
// four-digit phone numbers stay distinct.
constexpr int kPeople = 5000;

ContactCard personNumber(int i)
{
    // Everything but the identifier follows from i, with surnames, companies and years repeating
    // as in a real book. For 731 this gives First731 Last0 of Company 52, phone +1 555 0731,
    // customer since 2001.
    ContactCard card;
    card.uniqueId = generateUniqueId() + ContactVCard::kPersonSuffix;
    card.firstName = u"First%1"_s.arg(i);
    card.lastName = u"Last%1"_s.arg(i % 731);
    card.organization = u"Company %1"_s.arg(i % 97);
    card.phones = {{u"work"_s, u"+1 555 %1"_s.arg(i, 4, 10, QChar(u'0'))}};
    card.emails = {{u"work"_s, u"person%1@example.org"_s.arg(i)}};
    card.addresses = {{u"work"_s, u"%1 Main Street"_s.arg(i), u"Springfield"_s, u"IL"_s, u"62701"_s, u"USA"_s, u"us"_s}};
    card.note = u"Customer since %1"_s.arg(1990 + i % 30);
    return card;
}

// The same people in a folder and in a book of the service's, made once.
struct Books
{
    Books()
    {
        // GLib wants the error null on entry to each call. One variable serves them all because
        // every failure ends the process through qFatal.
        GError *error = nullptr;
        ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
        if (!registry)
            qFatal("no address book service: %s", error->message);
        sourceUid = u"juvo-bench-"_s + generateUniqueId();
        // A source made without a D-Bus object is only a draft; the service knows nothing of it
        // until the commit below.
        ESource *source = e_source_new_with_uid(sourceUid.toUtf8().constData(), nullptr, nullptr);
        e_source_set_parent(source, "local-stub");
        e_source_set_display_name(source, "Bench");
        e_source_backend_set_backend_name(E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_ADDRESS_BOOK)), "local");
        if (!e_source_registry_commit_source_sync(registry, source, nullptr, &error))
            qFatal("could not make a book: %s", error->message);
        g_object_unref(source);
        // Asks the registry for its own source under that identifier, since the draft just
        // released is not the registered object. The reference returned is owned here.
        ESource *registered = e_source_registry_ref_source(registry, sourceUid.toUtf8().constData());
        // The -1 tells the client not to wait for the backend to report itself connected.
        EClient *client = e_book_client_connect_sync(registered, static_cast<guint32>(-1), nullptr, &error);
        if (!client)
            qFatal("could not open the book: %s", error->message);
        GSList *contacts = nullptr;
        for (int i = 0; i < kPeople; ++i) {
            const ContactCard person = personNumber(i);
            // Identifiers are generated afresh in each run, so the lookups can only get them from
            // this list.
            identifiers.append(person.uniqueId);
            // One serialisation feeds both sides, so the folder and the service hold the same
            // bytes for a person.
            const QByteArray card = ContactVCard::vCard(person).toByteArray();
            QFile file(QDir(folder.path()).filePath(ContactVCard::uid(person.uniqueId) + u".vcf"_s));
            if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size())
                qFatal("could not write %s", qPrintable(file.fileName()));
            // Prepending takes constant time, where appending would walk the list each time. The
            // order is reversed, which the count and the lookups by identifier do not depend on.
            contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(card.constData()));
        }
        if (!e_book_client_add_contacts_sync(E_BOOK_CLIENT(client), contacts, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error))
            qFatal("could not add the people: %s", error->message);
        // Releases the list and the contacts, whose references are still held here after the add.
        g_slist_free_full(contacts, g_object_unref);
        g_object_unref(client);
        g_object_unref(registered);
        g_object_unref(registry);
    }

    QTemporaryDir folder;
    QString sourceUid;
    QStringList identifiers;
};

Books &books()
{
    // Built by the first call and kept until the process exits, so the temporary folder outlives
    // every benchmark that reads it.
    static Books made;
    return made;
}

std::unique_ptr<AddressBook> open(bool desktop)
{
    if (!desktop)
        return std::make_unique<AddressBook>(books().folder.path());
    QString error;
    std::unique_ptr<AddressBook> book = AddressBook::desktopAddressBook(books().sourceUid, &error);
    if (!book)
        qFatal("%s", qPrintable(error));
    return book;
}

void BM_AddressBook_Load(benchmark::State &state)
{
    const bool desktop = state.range(0) == 1;
    // Builds the books before the timed loop; otherwise the first open() would count their
    // creation as loading.
    books();
    for (auto _ : state) {
        // Each pass opens a new address book, so nothing held by the last object is reused. Its
        // destruction at the end of the pass is timed too.
        const std::unique_ptr<AddressBook> book = open(desktop);
        if (book->people().size() != kPeople)
            state.SkipWithError("people missing");
    }
    state.SetLabel(desktop ? "desktop" : "folder");
}
BENCHMARK(BM_AddressBook_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddressBook_LookUpEveryPerson(benchmark::State &state)
{
    const bool desktop = state.range(0) == 1;
    // Opened once, outside the loop, so that only lookups are timed.
    const std::unique_ptr<AddressBook> book = open(desktop);
    for (auto _ : state) {
        // Without as_const, the loop over a non-const list could detach it and copy it.
        for (const QString &identifier : std::as_const(books().identifiers))
            benchmark::DoNotOptimize(book->personForUniqueId(identifier));
    }
    // One pass is 5,000 lookups, so the reported rate is per lookup, not per pass.
    state.SetItemsProcessed(state.iterations() * kPeople);
    state.SetLabel(desktop ? "desktop" : "folder");
}
BENCHMARK(BM_AddressBook_LookUpEveryPerson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
