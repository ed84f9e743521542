/*
 * Drives the builder widget and checks which projects it lists and what the previews it makes
 * contain. Each case starts from the same data: init() points the process-wide defaults at a
 * temporary folder, starts the service and stores two clients with three projects and three
 * events, and cleanup() undoes this in turn. A case hands clients to a builder, directly or
 * through a posted notification, selects rows, and reads the clients and event identifiers back
 * from the previews' info. The defaults and shared controllers outlive a case, so whatever a case
 * changes there has to be reset.
 */
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/InvoiceBuilder.h"
#include "documents/widgets/InvoicePreviewController.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectFilter.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The test picks identifiers itself, so it can later name an event without asking the service
// which one it made.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Keeps the order of the list, so comparing the result also checks the order in which the builder
// shows its projects.
QStringList names(const QList<std::shared_ptr<ProjectSpec>> &projects)
{
    QStringList found;
    for (const auto &project : projects)
        found.append(project->projectName());
    return found;
}

} // namespace

// The invoice builder over the service in this process: the projects of the selected
// clients under the project list's filters, the template pop-up, the date range, and one
// preview a client.
class TestInvoiceBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before a widget exists, so dates and numbers are written alike whatever the machine's
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The folders go into the defaults before the shared stores are reset and the service starts,
    // so that these start out on the temporary folder and not on the user's data.
    void init()
    {
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        // The previews' calendars are the test's own.
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_root->filePath(u"Calendars"_s));
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().setValue(ProjectFilter::OptionsKey, QVariantMap{{ProjectFilter::flagKey(ProjectFilter::ShowOpen), 1}});
        AddressBook::resetSharedAddressBook();
        m_list = std::make_unique<ClientListController>();
        QVERIFY(ProjectsTest::startService(*m_list));
        m_ann = ProjectsTest::makeClient(*m_list, u"Okafor"_s);
        m_bo = ProjectsTest::makeClient(*m_list, u"Lindqvist"_s);
        // Both pointers are dereferenced in the lines below, so a client that was not made has to
        // end the set-up here.
        QVERIFY(m_ann && m_bo);
        ProjectsTest::makeProject(m_ann->uniqueIdentifier(), {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
        // Left out by the project list's filter of open projects.
        ProjectsTest::makeProject(m_ann->uniqueIdentifier(), {u"Archive"_s, u"D-0"_s, ProjectSpec::Closed, QDateTime()});
        const QString survey = ProjectsTest::makeProject(m_bo->uniqueIdentifier(), {u"Survey"_s, u"S-1"_s, ProjectSpec::Open, QDateTime()});
        // Events of the survey on the 1st, 10th and 20th of March, at nine.
        for (const int day : {1, 10, 20}) {
            // The identifier is sent along with the values and kept under its day, which is how
            // dateRange() turns a day into the identifier it expects.
            const QString id = newId();
            m_events.insert(day, id);
            NetClientController::sharedInstance().gateway().insertJobEventOfTypeOnServer(
                JobEventGroupSpec::FlatRateType,
                {{u"uniqueIdentifier"_s, id},
                 {u"jobEventName"_s, u"Visit %1"_s.arg(day)},
                 {u"jobEventRate"_s, 50.0},
                 {u"jobEventStartDate"_s, QDateTime(QDate(2026, 3, day), QTime(9, 0))}},
                QString(), survey);
        }
    }

    // The list and clients are let go before the service stops, and the folder goes last, since
    // resetting m_root deletes it from disk.
    void cleanup()
    {
        m_list.reset();
        m_ann.reset();
        m_bo.reset();
        ProjectsTest::stopService();
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
        TemplatesWindowController::resetSharedTemplatesController();
        // The two date keys are here because a builder writes its range to the defaults; a range
        // left behind would reach the builder of the next case.
        for (const QString &key : {ProjectFilter::OptionsKey, InvoiceBuilder::StartDateKey, InvoiceBuilder::EndDateKey, AddressBook::kDirectoryDefaultsKey,
                                   DataFolder::RootDirectoryKey})
            Defaults::standard().removeObjectForKey(key);
        m_root.reset();
    }

    // Two clients: the heading says so, both clients' open projects are listed, and the
    // projects of either make one preview a client.
    void twoClients()
    {
        InvoiceBuilder builder;
        builder.openInvoiceControllerForClient({m_ann, m_bo});
        QCOMPARE(builder.clientNameLabel()->text(), u"Multiple Clients Selected"_s);
        QCOMPARE(names(builder.projectSpecs()), (QStringList{u"Design"_s, u"Survey"_s}));
        // Nothing is selected after opening, so there is nothing to invoice until selectAll()
        // below.
        QVERIFY(!builder.generateButton()->isEnabled());
        grabLightAndDark(builder, u"invoicebuilder-two-clients"_s);
        builder.projectTable()->selectAll();
        QVERIFY(builder.generateButton()->isEnabled());
        grabLightAndDark(builder, u"invoicebuilder-selected"_s);

        const QList<InvoicePreviewController *> previews = builder.generateInvoice();
        QVERIFY(!builder.isVisible());
        QCOMPARE(previews.size(), 2);
        // The previews come in the order in which the clients were passed: Okafor's first, then
        // Lindqvist's.
        QCOMPARE(previews.at(0)->invoiceInfo().value(u"clientIdentifier"_s).toString(), m_ann->uniqueIdentifier());
        QCOMPARE(previews.at(1)->invoiceInfo().value(u"clientIdentifier"_s).toString(), m_bo->uniqueIdentifier());
        for (InvoicePreviewController *preview : previews)
            preview->close();
    }

    // The client list's selection reaches the builder while it is closed.
    void followsTheClientSelection()
    {
        // The builder is never opened here: constructing it is enough for it to take up the posted
        // selection.
        InvoiceBuilder builder;
        NotificationCenter::defaultCenter().post(ClientListController::ClientSelectionChanged, m_list.get(),
                                                 {{u"clients"_s, QVariantList{QVariant::fromValue(m_bo)}}});
        QCOMPARE(builder.clientNameLabel()->text(), m_bo->clientName());
        QCOMPARE(names(builder.projectSpecs()), QStringList{u"Survey"_s});
        // No clients changes nothing.
        NotificationCenter::defaultCenter().post(ClientListController::ClientSelectionChanged, m_list.get());
        QCOMPARE(names(builder.projectSpecs()), QStringList{u"Survey"_s});
    }

    void dateRange_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // The days are keys of m_events, listed in the order in which their events are expected in
        // the invoice.
        QTest::addColumn<QList<int>>("days");
        // The range's last day is the day an event starts: that event is in it.
        QTest::newRow("ending on an event's start") << QDate(2026, 3, 2) << QDate(2026, 3, 10) << QList<int>{10};
        QTest::newRow("starting on an event's start") << QDate(2026, 3, 10) << QDate(2026, 3, 31) << QList<int>{10, 20};
        // The event starts at nine, so a range of one day has to reach past the midnight that
        // begins it.
        QTest::newRow("one day") << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QList<int>{1};
        QTest::newRow("around all") << QDate(2026, 2, 1) << QDate(2026, 4, 1) << QList<int>{1, 10, 20};
    }

    void dateRange()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QList<int>, days);
        InvoiceBuilder builder;
        builder.openInvoiceControllerForClient({m_bo});
        // Switched on before the dates are set; the rows that leave out a day depend on it.
        builder.setUsesDateRange(true);
        builder.startDateField()->setDate(start);
        builder.endDateField()->setDate(end);
        // Setting the field is enough to store the date; there is no separate step of saving.
        QCOMPARE(Defaults::standard().objectForKey(InvoiceBuilder::EndDateKey).toDate(), end);
        builder.projectTable()->selectAll();
        const QList<InvoicePreviewController *> previews = builder.generateInvoice();
        QCOMPARE(previews.size(), 1);
        QStringList expected;
        for (const int day : days)
            expected.append(m_events.value(day));
        // Whole lists are compared, so a missing event, an extra one or another order fails. From
        // the 10th to the 31st, for example, gives the identifiers of days 10 and 20 and not that
        // of day 1.
        QCOMPARE(previews.first()->invoiceInfo().value(u"jobEventIds"_s).toStringList(), expected);
        previews.first()->close();
    }

    // The library's templates by name; the default template while none is chosen.
    void templates()
    {
        InvoiceBuilder builder;
        QVERIFY(builder.selectedInvoiceTemplate());
        // An empty pop-up and a usable template go together here: the choice falls back when the
        // library has given nothing to list.
        QCOMPARE(builder.templatePopUp()->count(), 0);
        auto estimate = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u"/Estimate.juvtemplate"_s);
        auto report = JUVTemplate::create();
        report->setTemplateType(JUVTemplate::ReportType);
        // One template of each type, so the count of one below shows that the report is left out
        // of the pop-up.
        TemplatesWindowController::sharedTemplatesController().setTemplates(QList<std::shared_ptr<JUVTemplate>>{estimate, report});
        builder.refreshInvoiceTemplatePopUp();
        QCOMPARE(builder.templatePopUp()->count(), 1);
        QCOMPARE(builder.templatePopUp()->itemText(0), estimate->name());
        // Shared pointers are compared, so this has to be the library's own object and not an
        // equal copy.
        QCOMPARE(builder.selectedInvoiceTemplate(), estimate);
        // An empty library leaves the pop-up as it was.
        TemplatesWindowController::sharedTemplatesController().setTemplates(std::nullopt);
        builder.refreshInvoiceTemplatePopUp();
        QCOMPARE(builder.templatePopUp()->count(), 1);
    }

private:
    // Optional, so that init() can make a new folder for each case and cleanup() can delete it.
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::shared_ptr<ClientSpec> m_ann;
    std::shared_ptr<ClientSpec> m_bo;
    // Event identifiers by day of March. Each init() overwrites the same three keys, so no
    // identifier of an earlier case remains.
    QHash<int, QString> m_events;
};

// The class is declared in a source file, so its moc output has to be included after it.
QTEST_MAIN(TestInvoiceBuilder)
#include "tst_invoicebuilder.moc"
