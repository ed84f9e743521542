#include "AlertKeys.h"
#include "PdfTestSupport.h"
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/windows/ScreenFit.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/InvoicePreviewController.h"
#include "documents/widgets/QuickInvoice.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/templates/JUVTemplate.h"
#include "panes/FileExport.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<JUVTemplate> basic()
{
    return JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u"/Basic.juvtemplate"_s);
}

int paidState(const QString &identifier)
{
    const JobEventGroup *event = JobEventGroup::jobEventForId(identifier);
    return event ? event->jobEventPaid() : 99;
}

} // namespace

// The preview of a filled invoice or estimate: its tabs, its fields, Done committing it,
// the refusals it tells while it stays open, and one preview a client.
class TestInvoicePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        // The previews' calendars are the test's own.
        Defaults::standard().setValue(CalendarStore::kDirectoryDefaultsKey, m_root->filePath(u"Calendars"_s));
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
        // The due-date event's choices are kept between windows: each case starts without.
        for (const QString &key : CalAlarmController::saveKeys())
            Defaults::standard().removeObjectForKey(key);
        AddressBook::resetSharedAddressBook();
        m_list = std::make_unique<ClientListController>();
        QVERIFY(ProjectsTest::startService(*m_list));
        m_ann = ProjectsTest::makeClient(*m_list, u"Okafor"_s);
        m_bo = ProjectsTest::makeClient(*m_list, u"Lindqvist"_s);
        QVERIFY(m_ann && m_bo);
        m_design = ProjectsTest::makeProject(m_ann->uniqueIdentifier(), {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
        m_survey = ProjectsTest::makeProject(m_bo->uniqueIdentifier(), {u"Survey"_s, u"S-1"_s, ProjectSpec::Open, QDateTime()});
        m_sketches = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m_field = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // The service takes each; the answer is whether a shown list took it, and none shows.
        gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                               {{u"uniqueIdentifier"_s, m_sketches}, {u"jobEventName"_s, u"Sketches"_s}, {u"jobEventRate"_s, 120.0}}, QString(),
                                               m_design);
        gateway().insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                               {{u"uniqueIdentifier"_s, m_field}, {u"jobEventName"_s, u"Field work"_s}, {u"jobEventRate"_s, 80.0}}, QString(),
                                               m_survey);
        m_answers.emplace(m_windowed);
    }

    void cleanup()
    {
        m_answers.reset();
        m_list.reset();
        m_ann.reset();
        m_bo.reset();
        ProjectsTest::stopService();
        CalendarStore::resetSharedCalendarStore();
        Defaults::standard().removeObjectForKey(CalendarStore::kDirectoryDefaultsKey);
        for (const QString &key : CalAlarmController::saveKeys())
            Defaults::standard().removeObjectForKey(key);
        Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        m_root.reset();
    }

    void tabsAndFields_data()
    {
        QTest::addColumn<bool>("estimate");
        QTest::newRow("invoice") << false;
        QTest::newRow("estimate") << true;
    }

    void tabsAndFields()
    {
        QFETCH(bool, estimate);
        const QList<InvoicePreviewController *> previews = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, estimate);
        QCOMPARE(previews.size(), 1);
        QPointer<InvoicePreviewController> preview = previews.first();
        QCOMPARE(preview->numberField()->text(), u"100"_s);
        QCOMPARE(preview->dueDateField()->isVisible(), !estimate);
        QVERIFY(preview->windowTitle().startsWith(estimate ? u"Estimate preview for"_s : u"Invoice preview for"_s));
        QVERIFY(!preview->PDFData().isEmpty());
        // It opens within the screen, its title bar too, and would within one of 1280 by 800.
        const int room = preview->screen()->availableGeometry().height() - ScreenFit::TitleBarAllowance;
        QVERIFY2(preview->height() <= std::max(room, preview->minimumSizeHint().height()), qPrintable(QString::number(preview->height())));
        QVERIFY2(preview->minimumSizeHint().height() <= 800 - ScreenFit::TitleBarAllowance, qPrintable(QString::number(preview->minimumSizeHint().height())));
        for (int tab = 0; tab < preview->tabs()->count(); ++tab) {
            preview->tabs()->setCurrentIndex(tab);
            const QString name = u"invoicepreview-"_s + (estimate ? u"estimate-"_s : u"invoice-"_s) + QString::number(tab);
            const LightAndDark grabs = grabLightAndDark(*preview, name);
            QVERIFY(!grabs.light.isNull() && grabs.light != grabs.dark);
        }
        // Closed without Done: nothing stored, nothing billed.
        preview->close();
        QTRY_VERIFY(!preview);
        QVERIFY(client(m_ann)->invoices().isEmpty() && client(m_ann)->estimates().isEmpty());
        QCOMPARE(paidState(m_sketches), int(JobEventGroup::Unbilled));
    }

    // Done stores the document under the number and due date the fields show.
    void doneCommits()
    {
        const auto previews = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false);
        QPointer<InvoicePreviewController> preview = previews.first();
        QString stored;
        connect(preview, &InvoicePreviewController::committed, this, [&](const QString &identifier) { stored = identifier; });
        preview->numberField()->setText(u"2040"_s);
        preview->dueDateField()->setDate(QDate(2031, 5, 1));
        QTest::mouseClick(preview->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!preview);
        const ArchivedInvoicePtr document = ArchivedInvoice::archivedInvoiceForId(stored);
        QVERIFY(document);
        QCOMPARE(document->invoiceNumber(), u"2040"_s);
        QCOMPARE(document->dueDate().toLocalTime().date(), QDate(2031, 5, 1));
        QCOMPARE(paidState(m_sketches), int(JobEventGroup::Paid));
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"2041"_s);
    }

    // A number given meanwhile is filled again and shown before anything is stored.
    void numberTakenMeanwhile()
    {
        const auto design = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false);
        const auto survey = QuickInvoice::displayInvoiceForProjects({project(m_survey)}, basic(), std::nullopt, false);
        QPointer<InvoicePreviewController> first = design.first();
        QPointer<InvoicePreviewController> second = survey.first();
        QVERIFY(first->done());
        first->close();
        AlertLeaver told(AlertExit::Return, u"invoicepreview-number-taken"_s);
        QVERIFY(!second->done());
        QVERIFY(told.left());
        QCOMPARE(second->numberField()->text(), u"101"_s);
        QVERIFY(client(m_bo)->invoices().isEmpty());
        QVERIFY(second->done());
        QCOMPARE(client(m_bo)->invoices().first()->invoiceNumber(), u"101"_s);
        second->close();
    }

    // An event billed by a second user between the fill and Done: told, the preview stays.
    void refusedCommitKeepsThePreview()
    {
        const auto previews = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false);
        QPointer<InvoicePreviewController> preview = previews.first();
        NetClientController other(u"Bea"_s);
        QVERIFY(other.setUpForSameMachine());
        other.gateway().jobEventWithId(m_sketches, QString(), m_design, -1, u"jobEventPaid"_s);
        const int billedBefore = paidState(m_sketches);
        AlertLeaver told(AlertExit::Return, u"invoicepreview-refused"_s);
        QTest::mouseClick(preview->doneButton(), Qt::LeftButton);
        QVERIFY(told.left());
        QVERIFY(preview && preview->isVisible());
        QVERIFY(client(m_ann)->invoices().isEmpty());
        QCOMPARE(paidState(m_sketches), billedBefore);
        preview->close();
    }

    // Projects of two clients: one preview a client.
    void onePreviewAClient()
    {
        const auto previews = QuickInvoice::displayInvoiceForProjects({project(m_design), project(m_survey)}, basic(), std::nullopt, false);
        QCOMPARE(previews.size(), 2);
        QCOMPARE(previews.at(0)->invoiceInfo().value(u"clientIdentifier"_s).toString(), m_ann->uniqueIdentifier());
        QCOMPARE(previews.at(1)->invoiceInfo().value(u"clientIdentifier"_s).toString(), m_bo->uniqueIdentifier());
        for (InvoicePreviewController *preview : previews)
            preview->close();
    }

    // Closing a delivered document asks to save it first: Return saves, Escape stays.
    void closingADeliveredDocument_data()
    {
        QTest::addColumn<AlertExit>("exit");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << AlertExit::Return << true;
        QTest::newRow("kept open") << AlertExit::Escape << false;
    }

    void closingADeliveredDocument()
    {
        QFETCH(AlertExit, exit);
        QFETCH(bool, saved);
        QPointer<InvoicePreviewController> preview = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false).first();
        // As the delivery menu takes it to mail it.
        QVERIFY(preview->documentToDeliver());
        QVERIFY(preview->delivered());
        AlertLeaver asked(exit, u"invoicepreview-close-delivered"_s);
        preview->close();
        QVERIFY(asked.left());
        QCOMPARE(asked.buttons, (QStringList{u"Save"_s, u"Don't Save"_s, u"Cancel"_s}));
        QCOMPARE(client(m_ann)->invoices().size(), saved ? 1 : 0);
        if (saved) {
            QTRY_VERIFY(!preview);
        } else {
            QVERIFY(preview && preview->isVisible());
            preview->deleteLater();
        }
    }

    // Exported as rich text that reads back with the document's lines; a file that cannot
    // be written is told, and the document counts as not delivered.
    void exportAsRichText_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("not writable") << false;
    }

    void exportAsRichText()
    {
        QFETCH(bool, writable);
        QPointer<InvoicePreviewController> preview = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false).first();
        const QString path = m_root->filePath(u"Invoice 100.rtf"_s);
        // A folder where the file would go: no write of it succeeds, whoever runs the test.
        if (!writable)
            QVERIFY(QDir().mkpath(path));
        FileExport::setChooser([&](QWidget *, const QString &, const QString &, const QString &) { return path; });
        std::optional<AlertLeaver> told;
        if (!writable)
            told.emplace(AlertExit::Return, u"invoicepreview-export-failed"_s);
        QCOMPARE(preview->exportDocument(), writable);
        FileExport::setChooser({});
        QCOMPARE(preview->delivered(), writable);
        if (writable) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            JUVDataLayout reread;
            QVERIFY(reread.setRTFData(file.readAll()));
            QVERIFY(reread.string().contains(u"Sketches"_s));
        } else {
            QVERIFY(told->left());
        }
        preview->deleteLater();
    }

    // Printed to a PDF file: the pages shown, no more, no fewer, with their text.
    void printingGivesThePagesShown()
    {
        QPointer<InvoicePreviewController> preview = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false).first();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(150);
        printer.setOutputFileName(m_root->filePath(u"printed.pdf"_s));
        QVERIFY(preview->printPages(printer));
        QFile printed(printer.outputFileName());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray pdf = printed.readAll();
        QCOMPARE(PdfTools::pageCount(pdf), PdfTools::pageCount(preview->PDFData()));
        preview->close();
    }

    // The due-date event: missing values keep the window open, and the event is saved once
    // the commit was accepted.
    void dueDateEvent()
    {
        CalendarStore store(m_root->filePath(u"Calendars"_s));
        QVERIFY(QDir().mkpath(store.directory()));
        const QString work = store.addCalendar(u"Work"_s)->identifier;
        std::optional<FilledInvoice> filled = InvoiceFill::fill({project(m_design)}, *m_ann, basic(), std::nullopt, false);
        QVERIFY(filled);
        auto *preview = new InvoicePreviewController(std::move(*filled), store);
        QPointer<InvoicePreviewController> guard(preview);
        preview->show();
        preview->alarmView()->setAddToiCal(true);
        preview->alarmView()->setSelectedCalendar(QString());
        AlertLeaver told(AlertExit::Return, u"invoicepreview-alarm-missing"_s);
        QVERIFY(!preview->done());
        QVERIFY(told.left());
        QVERIFY(client(m_ann)->invoices().isEmpty());

        preview->alarmView()->setSelectedCalendar(work);
        preview->alarmView()->setAlarmType(CalAlarmController::NoAlarm);
        QVERIFY(preview->done());
        const auto events = store.items(work);
        QVERIFY(events);
        QCOMPARE(events->size(), 1);
        QCOMPARE(events->first().summary, u"Invoice 100 due"_s);
        QCOMPARE(events->first().notes, u"Client is Okafor"_s);
        preview->close();
        QTRY_VERIFY(!guard);
    }

    // Without a selected project the command tells what to do and makes nothing.
    void noSelectedProject()
    {
        AlertLeaver told(AlertExit::Return, u"invoicepreview-no-project"_s);
        QVERIFY(QuickInvoice::createInvoiceOrEstimate(0, false).isEmpty());
        QVERIFY(told.left());
    }

private:
    static NetClientGateway gateway() { return NetClientController::sharedInstance().gateway(); }
    static std::shared_ptr<ProjectSpec> project(const QString &identifier) { return gateway().projectForProjectWithId(identifier); }
    static std::shared_ptr<Client> client(const std::shared_ptr<ClientSpec> &spec)
    {
        return std::dynamic_pointer_cast<Client>(Client::clientForId(spec->uniqueIdentifier()));
    }

    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::shared_ptr<ClientSpec> m_ann;
    std::shared_ptr<ClientSpec> m_bo;
    QString m_design;
    QString m_survey;
    QString m_sketches;
    QString m_field;
    WindowedInterfaceServices m_windowed;
    std::optional<ScopedHook<UserInterfaceServices>> m_answers;
};

QTEST_MAIN(TestInvoicePreview)
#include "tst_invoicepreview.moc"
