#include "NetTestSupport.h"
#include "PdfTestSupport.h"
#include "ProjectsTestSupport.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/InvoiceCommit.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/hooks/ApplicationHooks.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class NetworkEdition : public ApplicationHooks
{
public:
    bool singleUserVersion() const override { return false; }
};

// A default template kept in the library's folder as the program keeps the templates it
// fills: HTML templates take their files from there.
std::shared_ptr<JUVTemplate> defaultTemplate(const QString &folder)
{
    std::shared_ptr<JUVTemplate> made = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u'/' + folder);
    return made->writeToDisk() ? made : nullptr;
}

} // namespace

// A network client's invoices and estimates committed to the data service in a process of
// its own over loopback TLS: the document stored as the service keeps it, exactly the
// listed events billed, the next number, and a commit refused whole when another user
// billed a listed event between the fill and Done.
class TestInvoiceCommitNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void commitEndToEnd_data();
    void commitEndToEnd();
    void billedByAnotherUserMeanwhile();

private:
    static NetClientGateway gateway() { return NetClientController::sharedInstance().gateway(); }
    // A flat-rate event of the project; its identifier.
    static QString addEvent(const QString &project, const QString &name, double rate);
    // The service's paid state of the project's event, or 99 when it sends none such.
    static int paidState(const QString &project, const QString &event);

    std::optional<QTemporaryDir> m_root;
    NetworkEdition m_edition;
    std::optional<ScopedHook<ApplicationHooks>> m_editionHook;
    RecordingAlerts m_alerts;
    std::optional<ScopedHook<UserInterfaceServices>> m_alertsHook;
    QProcess m_service;
    quint16 m_port = 0;
    std::unique_ptr<ClientListController> m_clients;
    std::shared_ptr<ClientSpec> m_client;
    QString m_design;
    QString m_audit;
};

void TestInvoiceCommitNetwork::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_root.emplace();
    const QString serverHome = m_root->filePath(u"server"_s);
    {
        // The service's own defaults, in the home it runs with.
        Defaults service(QDir(serverHome).filePath(u"config/ZYR Software/Juvo.plist"_s));
        service.setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"server/folder"_s));
        QVERIFY(service.synchronize());
    }
    Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->filePath(u"client"_s));
    Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
    Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
    AddressBook::resetSharedAddressBook();
    m_editionHook.emplace(m_edition);
    m_alertsHook.emplace(m_alerts);
    m_port = startService(m_service, serverHome, freeBasePort());
    QVERIFY(m_port != 0);
    m_clients = std::make_unique<ClientListController>();
    // This program's user is no listed user: it needs no password and no rule forbids it.
    NetClientController &me = NetClientController::sharedInstance();
    me.setPasswordPrompt([] { return QString(); });
    QVERIFY(me.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    QVERIFY(me.requestAllClients());
    m_client = ProjectsTest::makeClient(*m_clients, u"Okafor"_s);
    QVERIFY(m_client);
}

void TestInvoiceCommitNetwork::init()
{
    // Each case bills its own projects' events.
    m_design = ProjectsTest::makeProject(m_client->uniqueIdentifier(), {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
    m_audit = ProjectsTest::makeProject(m_client->uniqueIdentifier(), {u"Audit"_s, u"A-2"_s, ProjectSpec::Open, QDateTime()});
    QVERIFY(!m_design.isEmpty() && !m_audit.isEmpty());
}

void TestInvoiceCommitNetwork::cleanupTestCase()
{
    m_client.reset();
    m_clients.reset();
    NetClientController::resetSharedInstance();
    // Ended as a quit ends it: it writes what it holds and says it went well.
    m_service.terminate();
    QVERIFY(m_service.waitForFinished(60'000));
    QCOMPARE(m_service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service.exitCode(), 0);
    ClientList::resetSharedInstance();
    Client::removeAllClients();
    AddressBook::resetSharedAddressBook();
    PaneRegistry::resetShared();
    m_alertsHook.reset();
    m_editionHook.reset();
    Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
    Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
    m_root.reset();
}

QString TestInvoiceCommitNetwork::addEvent(const QString &project, const QString &name, double rate)
{
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                           {{u"uniqueIdentifier"_s, identifier}, {u"jobEventName"_s, name}, {u"jobEventRate"_s, rate}}, QString(), project);
    return identifier;
}

int TestInvoiceCommitNetwork::paidState(const QString &project, const QString &event)
{
    for (const auto &each : gateway().jobEventSpecsForProjectWithId(project)) {
        if (each->uniqueIdentifier() == event)
            return each->jobEventPaid();
    }
    return 99;
}

void TestInvoiceCommitNetwork::commitEndToEnd_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("estimate");
    QTest::newRow("rich text invoice") << u"Basic.juvtemplate"_s << false;
    QTest::newRow("rich text estimate") << u"Estimate.juvtemplate"_s << true;
    QTest::newRow("paginated html invoice") << u"HTML_Invoice.juvtemplate"_s << false;
}

void TestInvoiceCommitNetwork::commitEndToEnd()
{
    QFETCH(QString, folder);
    QFETCH(bool, estimate);
    const QString sketches = addEvent(m_design, u"Sketches"_s, 100);
    const QString hosting = addEvent(m_design, u"Hosting"_s, 40);
    const QString review = addEvent(m_audit, u"Review"_s, 200);
    const QString next = InvoiceFill::nextInvoiceNumber();
    JobEventFilter filter;
    filter.jobEventIds = {sketches, review};
    std::optional<FilledInvoice> filled = InvoiceFill::fill({gateway().projectForProjectWithId(m_design), gateway().projectForProjectWithId(m_audit)},
                                                            *m_client, defaultTemplate(folder), filter, estimate);
    QVERIFY(filled);
    QString error;
    const std::optional<QString> stored = InvoiceCommit::commit(*filled, &error);
    QVERIFY2(stored, qPrintable(error));

    // The stored document as the service gives it back.
    const std::optional<QList<ArchivablePtr>> activities = gateway().accountActivitiesForClientWithId(m_client->uniqueIdentifier());
    QVERIFY(activities);
    ArchivedInvoicePtr document;
    for (const ArchivablePtr &each : *activities) {
        if (auto invoice = std::dynamic_pointer_cast<ArchivedInvoice>(each); invoice && invoice->uniqueIdentifier() == *stored)
            document = invoice;
    }
    QVERIFY(document);
    QCOMPARE(document->isEstimate(), estimate);
    QCOMPARE(document->invoiceNumber(), next);
    QCOMPARE(Decimal::fromDouble(document->invoiceAmount()), Decimal::fromString(u"300"_s));
    QCOMPARE(document->jobEventIDs().size(), 2);
    const std::optional<QVariant> data = gateway().invoiceInfoForArchivedInvoiceWithId(*stored);
    QVERIFY(data && data->isValid());
    QVERIFY(!data->toMap().value(u"persistentPDFData"_s).toByteArray().isEmpty());
    const QByteArray pdf = data->toMap().value(u"persistentPDFData"_s).toByteArray();
    PdfTools::keep(pdf);
    const QList<PdfTools::Word> words = PdfTools::words(pdf);
    QVERIFY(PdfTools::lineShows(words, u"Sketches"_s, u"100.00"_s));
    QVERIFY(PdfTools::lineShows(words, u"Review"_s, u"200.00"_s));

    // Exactly the listed events are billed; an invoice passes its number.
    QCOMPARE(paidState(m_design, sketches), int(JobEventGroupSpec::Paid));
    QCOMPARE(paidState(m_audit, review), int(JobEventGroupSpec::Paid));
    QCOMPARE(paidState(m_design, hosting), int(JobEventGroupSpec::Unbilled));
    QCOMPARE(InvoiceFill::nextInvoiceNumber(), estimate ? next : QString::number(next.toInt() + 1));
}

void TestInvoiceCommitNetwork::billedByAnotherUserMeanwhile()
{
    const QString sketches = addEvent(m_design, u"Sketches"_s, 100);
    const QString review = addEvent(m_audit, u"Review"_s, 200);
    const QString next = InvoiceFill::nextInvoiceNumber();
    std::optional<FilledInvoice> filled = InvoiceFill::fill({gateway().projectForProjectWithId(m_design), gateway().projectForProjectWithId(m_audit)},
                                                            *m_client, defaultTemplate(u"Basic.juvtemplate"_s), std::nullopt, false);
    QVERIFY(filled);
    const qsizetype before = gateway().accountActivitiesForClientWithId(m_client->uniqueIdentifier()).value_or(QList<ArchivablePtr>()).size();
    // The stamps of changes count seconds: the other user's change comes later than the fill.
    QTest::qWait(1100);
    NetClientController bea(u"Bea"_s);
    bea.setPasswordPrompt([] { return QString(); });
    QVERIFY(bea.createConnectionWithPort(m_port, u"127.0.0.1"_s));
    QVERIFY(bea.gateway().jobEventWithId(review, QString(), m_audit, -1, u"jobEventPaid"_s));
    QTRY_COMPARE(paidState(m_audit, review), int(JobEventGroupSpec::Paid));

    QString error;
    QVERIFY(!InvoiceCommit::commit(*filled, &error));
    QVERIFY2(error.contains(u"billed"_s), qPrintable(error));
    QCOMPARE(gateway().accountActivitiesForClientWithId(m_client->uniqueIdentifier()).value_or(QList<ArchivablePtr>()).size(), before);
    QCOMPARE(paidState(m_design, sketches), int(JobEventGroupSpec::Unbilled));
    QCOMPARE(InvoiceFill::nextInvoiceNumber(), next);
}

int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    TestInvoiceCommitNetwork test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_invoicecommitnetwork.moc"
