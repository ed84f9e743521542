/*
 * Fills invoices and estimates from templates, commits them, and checks what the service then
 * holds. The usual path is InvoiceFill::fill() for a filled layout with its info,
 * InvoiceCommit::commit() to send it, and then the model classes, which can be read directly
 * because the service runs in the same process. Three things are checked throughout: the client's
 * stored documents, the paid state of the events, and the next invoice number. A refused commit
 * has to leave all three as they were. The last cases go round commit() and call the gateway with
 * documents altered by hand.
 */
#include "PdfTestSupport.h"
#include "ProjectsTestSupport.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/InvoiceCommit.h"
#include "foundation/dates/Clock.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/accounts/ArchivedStatement.h"
#include "model/clients/Client.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientGateway.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Loads straight from the folder of default invoice templates and writes nothing to the library,
// unlike invoiceTemplate() below.
std::shared_ptr<JUVTemplate> defaultTemplate(const QString &folder)
{
    return JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u'/' + folder);
}

// A default template, or the test's own HTML template of one web page, kept in the
// library's folder as the program keeps the templates it fills: HTML templates take their
// files from there.
std::shared_ptr<JUVTemplate> invoiceTemplate(const QString &folder)
{
    // The single page template lies with the test's data, whose path comes in as a macro; the
    // other names are looked up among the defaults.
    std::shared_ptr<JUVTemplate> made = folder == u"SinglePage.juvtemplate"_s
        ? JUVTemplate::initWithTemplateAtPath(QStringLiteral(JUVO_DOCUMENT_WIDGETS_TEST_DATA) + u'/' + folder)
        : defaultTemplate(folder);
    // Null when the template cannot be written to the library, so a caller never gets one whose
    // files are not there.
    return made->writeToDisk() ? made : nullptr;
}

// The service's own state of an event: its paid state (the service keeps an invoiced
// event as paid), or 99 when it is gone.
int paidState(const QString &identifier)
{
    // Asks the service's model and not a transfer object, so it shows what was really kept. The 99
    // makes a missing event fail a comparison with 0 and not pass for an unbilled one.
    const JobEventGroup *event = JobEventGroup::jobEventForId(identifier);
    return event ? event->jobEventPaid() : 99;
}

} // namespace

// Invoices and estimates committed to the service in this process through the one
// request: the stored document read back, exactly the listed events billed, the next
// number, and the commits it refuses whole.
class TestInvoiceCommit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // commit() formats the expected total with the default locale and looks for it in the PDF, so
    // 366.60 needs its decimal point on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Gives each data row a service, client, projects and events of its own. Rows may therefore
    // count from the same start: no documents, and 100 as the next number.
    void init()
    {
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        // cleanup() leaves this key and the next one alone, so they are cleared here. Without a
        // stored number counting starts at 100, which the cases rely on, and a project left open
        // by one row must not affect another.
        Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
        Defaults::standard().removeObjectForKey(u"leaveProjectsOpenAfterInvoicing"_s);
        AddressBook::resetSharedAddressBook();
        m_list = std::make_unique<ClientListController>();
        QVERIFY(ProjectsTest::startService(*m_list));
        m_client = ProjectsTest::makeClient(*m_list, u"Okafor"_s);
        QVERIFY(m_client);
        const QString clientId = m_client->uniqueIdentifier();
        // Only the identifiers are kept; the cases fetch the projects anew when they need them.
        m_design = ProjectsTest::makeProject(clientId, {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
        m_audit = ProjectsTest::makeProject(clientId, {u"Audit"_s, u"A-2"_s, ProjectSpec::Open, QDateTime()});
        // Identifiers of events stay taken in the process, so each case makes its own. The
        // service takes each; the answer is whether a shown list took it, and none shows.
        m_events.clear();
        // The licence is taxed at 8.25 %.
        const QList<std::tuple<QString, QString, double, double>> events{
            {u"sketches"_s, m_design, 100.0, 0}, {u"hosting"_s, m_design, 40.0, 0}, {u"licence"_s, m_design, 80.0, 8.25}, {u"review"_s, m_audit, 200.0, 0}};
        for (const auto &[name, project, rate, tax] : events) {
            m_events.insert(name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            QVariantMap values{{u"uniqueIdentifier"_s, m_events.value(name)}, {u"jobEventName"_s, name}, {u"jobEventRate"_s, rate}};
            // An untaxed event gets neither key, so only the licence carries a tax rate.
            if (tax > 0) {
                values.insert(u"taxable"_s, 1);
                values.insert(u"tax1"_s, tax);
            }
            gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType, values, QString(), project);
        }
        // The answers of the inserts are not checked, so this makes sure that the last event
        // arrived: a missing one would give 99.
        QCOMPARE(paidState(m_events.value(u"review"_s)), 0);
    }

    // The list and client go before the service they came from, and the temporary folder is
    // deleted once nothing uses it any more.
    void cleanup()
    {
        m_list.reset();
        m_client.reset();
        ProjectsTest::stopService();
        Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        m_root.reset();
    }

    // Makes 24 rows: four templates, each as invoice and estimate, each with three choices of
    // events. The amounts are text so that they become exact decimals.
    void commit_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("discounted");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("taxes");

        // Rich text, HTML paginated in marked parts, and HTML printed whole as one page.
        for (const QString &folder : {u"Basic.juvtemplate"_s, u"Estimate.juvtemplate"_s, u"HTML_Invoice.juvtemplate"_s, u"SinglePage.juvtemplate"_s}) {
            for (const bool estimate : {false, true}) {
                const QByteArray kind = folder.toUtf8() + (estimate ? ", estimate" : ", invoice");
                // Only the listed event of a project is billed, not its other one.
                QTest::newRow(QByteArray(kind + ", one event of two").constData())
                    << folder << estimate << QStringList{u"sketches"_s} << false << u"100"_s << u"0"_s;
                // 100 and 40 from the design project and 200 from the audit give 340; the licence
                // of the design project stays out.
                QTest::newRow(QByteArray(kind + ", two projects").constData())
                    << folder << estimate << QStringList{u"sketches"_s, u"hosting"_s, u"review"_s} << false << u"340"_s << u"0"_s;
                // 100 and 80 taxed at 8.25 %, and 200 less 10 %: 360 and 6.60 of taxes.
                QTest::newRow(QByteArray(kind + ", taxed and discounted").constData())
                    << folder << estimate << QStringList{u"sketches"_s, u"licence"_s, u"review"_s} << true << u"366.60"_s << u"6.60"_s;
            }
        }
    }

    // Follows one document from the fill to its PDF. An estimate marks its listed events as paid
    // just as an invoice does; the two differ in the due date, the client's list they end up in,
    // and whether the next number moves on.
    void commit()
    {
        QFETCH(QString, folder);
        QFETCH(bool, estimate);
        QFETCH(QStringList, listed);
        QFETCH(bool, discounted);
        QFETCH(QString, amount);
        QFETCH(QString, taxes);

        if (discounted) {
            // Rate and flag are set before the projects are fetched for the fill, so the fill sees
            // them. The discount belongs to the audit project alone: its review drops from 200 to
            // 180, while the sketches and the licence keep their price.
            QVERIFY(gateway().projectWithId(m_audit, m_client->uniqueIdentifier(), 10.0, u"projectDiscountRate"_s));
            QVERIFY(gateway().projectWithId(m_audit, m_client->uniqueIdentifier(), 1, u"projectDiscounted"_s));
        }
        // Both projects are always passed to the fill, and this list alone decides which of their
        // events are billed.
        JobEventFilter filter;
        for (const QString &name : listed)
            filter.jobEventIds.append(m_events.value(name));
        std::optional<FilledInvoice> filled = InvoiceFill::fill(projects(), *m_client, invoiceTemplate(folder), filter, estimate);
        QVERIFY(filled);
        QString error;
        // Gives the identifier of the stored document, or nothing and a reason in error.
        const std::optional<QString> stored = InvoiceCommit::commit(*filled, &error);
        QVERIFY2(stored, qPrintable(error));

        // The stored document as the service keeps it.
        const ArchivedInvoicePtr document = ArchivedInvoice::archivedInvoiceForId(*stored);
        QVERIFY(document);
        QCOMPARE(document->isEstimate(), estimate);
        // An estimate is stored under the next number too, although it does not use it up.
        QCOMPARE(document->invoiceNumber(), u"100"_s);
        // Compared as decimals, since a double holds 366.60 only approximately.
        QCOMPARE(Decimal::fromDouble(document->invoiceAmount()), Decimal::fromString(amount));
        // Either tax may be absent and then counts as zero. The rows use only the first: 8.25 % of
        // 80 is 6.60.
        QCOMPARE(document->taxes1().value_or(Decimal::fromInt(0)) + document->taxes2().value_or(Decimal::fromInt(0)), Decimal::fromString(taxes));
        QCOMPARE(document->dueDate().isValid(), !estimate);
        QCOMPARE(document->clientIdentifier(), m_client->uniqueIdentifier());
        QVERIFY(!document->persistentPDFData().isEmpty());
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client);
        // The service is new for each row, so exactly one document may be in the list of its kind.
        QCOMPARE((estimate ? client->estimates() : client->invoices()).size(), 1);

        // Its PDF, read by poppler: each listed event's line with its amount, and the total;
        // a template of marked parts in pages of its own, with their numbers.
        PdfTools::keep(document->persistentPDFData());
        QCOMPARE(PdfTools::qpdfCheck(document->persistentPDFData()), 0);
        if (folder == u"HTML_Invoice.juvtemplate"_s)
            QVERIFY(PdfTools::text(document->persistentPDFData(), 1).simplified().contains(u"Page 1 of 1"_s));
        const QList<PdfTools::Word> words = PdfTools::words(document->persistentPDFData());
        // The lines show each event's own rate, before discount and tax: the review stands at
        // 200.00 even in the discounted rows, and only the total changes.
        const QHash<QString, QString> amounts{{u"sketches"_s, u"100.00"_s}, {u"hosting"_s, u"40.00"_s}, {u"licence"_s, u"80.00"_s}, {u"review"_s, u"200.00"_s}};
        for (const QString &name : listed)
            QVERIFY2(PdfTools::lineShows(words, name, amounts.value(name)), qPrintable(name));
        // Two decimals are forced, so 340 is looked for as 340.00. Matching the end of a word
        // allows for a currency sign in front of it.
        const QString total = QLocale().toString(Decimal::fromString(amount).toDouble(), 'f', 2);
        QVERIFY2(std::any_of(words.cbegin(), words.cend(), [&](const PdfTools::Word &word) { return word.text.endsWith(total); }), qPrintable(total));
        // Every tag filled, the page numbers of a paged template too.
        const QString text = PdfTools::text(document->persistentPDFData());
        // Tags are written with these characters, so none may be left in the text. A template
        // whose own wording used one would fail here as well.
        QVERIFY2(!text.contains(u'[') && !text.contains(u'<'), qPrintable(text));
        // Only the paged template prints page numbers; the single page one is left out by its
        // folder name. simplified() joins text that the PDF breaks over lines or spaces out.
        if (folder.startsWith(u"HTML"_s))
            QVERIFY2(text.simplified().contains(u"Page 1 of 1"_s), qPrintable(text));

        // Exactly the listed events are billed.
        for (const QString &name : m_events.keys())
            QCOMPARE(paidState(m_events.value(name)), listed.contains(name) ? int(JobEventGroup::Paid) : int(JobEventGroup::Unbilled));
        // An invoice passes its number; an estimate keeps the next one.
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), estimate ? u"100"_s : u"101"_s);
    }

    // A project whose events are all billed is closed, unless the workgroup leaves
    // projects open after invoicing.
    void projectsAfterTheCommit_data()
    {
        // An invalid variant means that the setting is not stored at all, which is the case that
        // closes projects.
        QTest::addColumn<QVariant>("leaveOpen");
        QTest::addColumn<int>("status");
        QTest::newRow("closed") << QVariant() << int(ProjectSpec::Closed);
        QTest::newRow("left open") << QVariant(1) << int(ProjectSpec::Open);
    }

    void projectsAfterTheCommit()
    {
        QFETCH(QVariant, leaveOpen);
        QFETCH(int, status);
        if (leaveOpen.isValid())
            Defaults::standard().setValue(u"leaveProjectsOpenAfterInvoicing"_s, leaveOpen);
        // The empty filter limits nothing, so all three events of the design project are billed
        // and none remains to keep it open.
        std::optional<FilledInvoice> filled = InvoiceFill::fill({project(m_design)}, *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        QVERIFY(filled);
        QVERIFY(InvoiceCommit::commit(*filled));
        // project() fetches the project again, so this is its status after the commit.
        QCOMPARE(project(m_design)->projectStatus(), status);
        // The audit was not invoiced, so it stays open in both rows.
        QCOMPARE(project(m_audit)->projectStatus(), int(ProjectSpec::Open));
    }

    // A statement carries no number and advances none.
    void statementAdvancesNoNumber()
    {
        // Built by hand and sent straight through the gateway. It lists no events, so the map of
        // stamps can be empty.
        auto statement = std::make_shared<ArchivedStatement>();
        statement->setClientIdentifier(m_client->uniqueIdentifier());
        statement->setDate(QDateTime::currentDateTimeUtc());
        QString error;
        QVERIFY2(gateway().commitArchivedDocument(statement, m_client->uniqueIdentifier(), {}, &error), qPrintable(error));
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QCOMPARE(client->statements().size(), 1);
        QVERIFY(client->invoices().isEmpty());
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"100"_s);
    }

    // Two previews filled before either is committed: the second takes the next number.
    void twoPreviews_data()
    {
        QTest::addColumn<bool>("firstFilledFirst");
        QTest::newRow("in the order filled") << true;
        QTest::newRow("in the other order") << false;
    }

    // Filling reads the next number without reserving it, so both documents start out with 100.
    // The first commit uses it up, and the second has to be renumbered to 101 whichever of the two
    // was filled first.
    void twoPreviews()
    {
        QFETCH(bool, firstFilledFirst);
        std::optional<FilledInvoice> design = InvoiceFill::fill({project(m_design)}, *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        std::optional<FilledInvoice> audit = InvoiceFill::fill({project(m_audit)}, *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        QVERIFY(design && audit);
        QCOMPARE(design->info.value(u"invoiceNumber"_s), audit->info.value(u"invoiceNumber"_s));
        // References, not copies: the commit changes the filled invoice it is given, and the
        // layout read at the end must be that same one.
        FilledInvoice &first = firstFilledFirst ? *design : *audit;
        FilledInvoice &second = firstFilledFirst ? *audit : *design;
        const auto firstId = InvoiceCommit::commit(first);
        QString error;
        const auto secondId = InvoiceCommit::commit(second, &error);
        // Both identifiers are dereferenced below, so neither may be empty.
        QVERIFY2(firstId && secondId, qPrintable(error));
        QCOMPARE(ArchivedInvoice::archivedInvoiceForId(*firstId)->invoiceNumber(), u"100"_s);
        QCOMPARE(ArchivedInvoice::archivedInvoiceForId(*secondId)->invoiceNumber(), u"101"_s);
        // The refilled document shows the number it is stored under.
        QVERIFY(second.layout->string().contains(u"101"_s));
        // Two invoices from 100 on leave 102 as the next number.
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"102"_s);
    }

    // What happens to a listed event between the fill and the commit refuses it whole.
    void refusals_data()
    {
        QTest::addColumn<QString>("change");
        // A piece of the expected message, so the case also shows that the commit was refused for
        // the right reason.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("billed by another user") << u"billed"_s << u"billed"_s;
        QTest::newRow("changed") << u"renamed"_s << u"changed"_s;
        QTest::newRow("deleted") << u"deleted"_s << u"gone"_s;
    }

    void refusals()
    {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        // Time stands still in this case except where it is advanced by hand, so the later change
        // gets a later stamp without waiting.
        FixedClock clock(QDateTime::currentDateTimeUtc());
        const ScopedHook<Clock> clockHook(clock);
        // With no filter all four events are listed, though only the review is changed afterwards.
        std::optional<FilledInvoice> filled = InvoiceFill::fill(projects(), *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        QVERIFY(filled);
        const QString review = m_events.value(u"review"_s);
        // The change comes later than the fill, as the stamps of changes count seconds.
        clock.advanceSeconds(5);
        // A second controller with a user of its own, so the change reaches the service from
        // another client while the filled invoice still holds the old state.
        NetClientController other(u"Bea"_s);
        QVERIFY(other.setUpForSameMachine());
        if (change == u"billed"_s)
            other.gateway().jobEventWithId(review, QString(), m_audit, -1, u"jobEventPaid"_s);
        else if (change == u"renamed"_s)
            other.gateway().jobEventWithId(review, QString(), m_audit, u"Second review"_s, u"jobEventName"_s);
        else
            other.gateway().removeJobEventWithIdOnServer(review, 0, QString(), m_audit);

        QString error;
        QVERIFY(!InvoiceCommit::commit(*filled, &error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client->invoices().isEmpty());
        // These two were not touched and could have been billed, but one unfit event holds back
        // the whole document. The review is not checked, as its state differs from row to row.
        QCOMPARE(paidState(m_events.value(u"sketches"_s)), 0);
        QCOMPARE(paidState(m_events.value(u"hosting"_s)), 0);
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"100"_s);
    }

    // Documents no preview makes, sent as they come: refused whole, nothing stored or billed.
    void hostileCommits_data()
    {
        // Names the one alteration made to an otherwise valid request, so that the refusal can be
        // traced to it.
        QTest::addColumn<QString>("attack");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no stamps") << u"no stamps"_s << u"changed"_s;
        QTest::newRow("an event listed twice") << u"twice"_s << u"twice"_s;
        QTest::newRow("an event of a project not listed") << u"unlisted project"_s << u"gone"_s;
        QTest::newRow("a project of another client") << u"other client"_s << u"another client"_s;
        QTest::newRow("a stored number") << u"stored number"_s << u"taken"_s;
        QTest::newRow("no number") << u"no number"_s << u"number"_s;
        QTest::newRow("a stored identifier") << u"stored identifier"_s << u"identifier"_s;
        QTest::newRow("no document") << u"no document"_s << u"could not be found"_s;
    }

    // Does by hand what a commit does: it makes the document and its stamps, then sends both
    // through the gateway. One of the parts is changed in between, so the checks of the service
    // itself have to catch it.
    void hostileCommits()
    {
        QFETCH(QString, attack);
        QFETCH(QString, refusal);
        std::optional<FilledInvoice> filled = InvoiceFill::fill({project(m_design)}, *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        QVERIFY(filled);
        auto document = InvoiceCommit::archivedInvoiceToCommit(*filled->layout, filled->info, filled->layout->PDFData());
        // Maps each listed event to the time of its last change as the fill saw it; the service
        // refuses an event whose stamp does not match.
        QVariantMap stamps = InvoiceCommit::fillStamps(*filled);
        QString clientId = m_client->uniqueIdentifier();
        const QString review = m_events.value(u"review"_s);
        if (attack == u"no stamps"_s) {
            stamps.clear();
        } else if (attack == u"twice"_s) {
            // Repeats the first identifier at the end: a list of a, b, c becomes a, b, c, a.
            document->setJobEventIDs(document->jobEventIDs() + document->jobEventIDs().mid(0, 1));
        } else if (attack == u"unlisted project"_s) {
            // The review belongs to the audit project, which the document does not list. It gets
            // its correct stamp as well, so the refusal cannot come from a missing stamp.
            document->setJobEventIDs(document->jobEventIDs() << review);
            stamps.insert(review, JobEventGroup::jobEventForId(review)->lastModifiedDate());
        } else if (attack == u"other client"_s) {
            // The document still belongs to the first client; only the client identifier sent with
            // it changes.
            const auto stranger = ProjectsTest::makeClient(*m_list, u"Stranger"_s);
            QVERIFY(stranger);
            clientId = stranger->uniqueIdentifier();
        } else if (attack == u"stored number"_s || attack == u"stored identifier"_s) {
            // This document was filled before the earlier invoice is committed, so both carry 100.
            // For the stored number that clash is all that is needed.
            std::optional<FilledInvoice> earlier = InvoiceFill::fill({project(m_audit)}, *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
            QVERIFY(earlier);
            const auto stored = InvoiceCommit::commit(*earlier);
            QVERIFY(stored);
            if (attack == u"stored identifier"_s) {
                // The identifier is to be the only clash, so the document also gets a number that
                // no invoice here uses.
                document->setUniqueIdentifier(*stored);
                document->setInvoiceNumber(u"555"_s);
            }
        } else if (attack == u"no number"_s) {
            document->setInvoiceNumberText(QString());
        }
        // Taken after the set-up above, because two of the cases have stored an invoice by now:
        // they start from one invoice and 101, the others from none and 100.
        const qsizetype before = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()))->invoices().size();
        const QString next = InvoiceFill::nextInvoiceNumber();

        QString error;
        const ArchivablePtr sent = attack == u"no document"_s ? ArchivablePtr() : ArchivablePtr(document);
        QVERIFY(!gateway().commitArchivedDocument(sent, clientId, stamps, &error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()))->invoices().size(), before);
        // Only the design events are checked, since the earlier invoice in two of the cases has
        // rightly billed the review.
        QCOMPARE(paidState(m_events.value(u"sketches"_s)), int(JobEventGroup::Unbilled));
        QCOMPARE(paidState(m_events.value(u"hosting"_s)), int(JobEventGroup::Unbilled));
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), next);
    }

    // A service that cannot write its client list: nothing stored, nothing billed.
    void serviceThatCannotWrite()
    {
        std::optional<FilledInvoice> filled = InvoiceFill::fill(projects(), *m_client, defaultTemplate(u"Basic.juvtemplate"_s), {}, false);
        QVERIFY(filled);
        const QString list = ClientList::filePath();
        QVERIFY(QFile::exists(list));
        // Read before the file is removed, so it can be put back at the end.
        const QByteArray kept = [&] {
            QFile file(list);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // A folder where the file is written: no write of it succeeds, whoever runs the test.
        QVERIFY(QFile::remove(list));
        // Makes a folder with the name of the file. Removing permissions instead would not stop a
        // test run by root.
        QVERIFY(QDir().mkpath(list));
        QString error;
        QVERIFY(!InvoiceCommit::commit(*filled, &error));
        // Only some message is required here, not a certain wording.
        QVERIFY(!error.isEmpty());
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client->invoices().isEmpty());
        // Iterating over the hash gives its values, the identifiers, so all four events are
        // checked.
        for (const QString &identifier : m_events)
            QCOMPARE(paidState(identifier), 0);
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"100"_s);
        // The folder has to go before a file of that name can be opened again. The old content is
        // put back so that cleanup() stops the service with its list in place.
        QVERIFY(QDir(list).removeRecursively());
        QFile restored(list);
        QVERIFY(restored.open(QIODevice::WriteOnly) && restored.write(kept) == kept.size());
    }

private:
    static NetClientGateway gateway() { return NetClientController::sharedInstance().gateway(); }
    // Asks the service on every call, so a project fetched after a change or a commit shows its
    // new state.
    static std::shared_ptr<ProjectSpec> project(const QString &identifier) { return gateway().projectForProjectWithId(identifier); }
    QList<std::shared_ptr<ProjectSpec>> projects() const { return {project(m_design), project(m_audit)}; }

    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::shared_ptr<ClientSpec> m_client;
    QString m_design;
    QString m_audit;
    // Event identifiers by the short names that the data rows use.
    QHash<QString, QString> m_events;
};

// Written out because QTEST_MAIN would make the application at once and leave no room for the two
// calls that must come before it.
int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    TestInvoiceCommit test;
    // Tells Qt Test where the sources lie, which QTEST_MAIN would otherwise do.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_invoicecommit.moc"
