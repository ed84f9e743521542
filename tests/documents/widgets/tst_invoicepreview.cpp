#include "AlertKeys.h"
#include "PdfTestSupport.h"
#include "ProjectsTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/windows/ScreenFit.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebDocumentPage.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/CalAlarmController.h"
#include "documents/widgets/InvoicePreviewController.h"
#include "documents/widgets/MultiplePageView.h"
#include "documents/widgets/QuickInvoice.h"
#include "documents/widgets/ScalingScrollView.h"
#include "foundation/calendar/CalendarStore.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/clients/Client.h"
#include "model/jobevents/JobEventGroup.h"
#include "model/templates/JUVTemplate.h"
#include "panes/FileExport.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QBuffer>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QUuid>
#include <QWebEngineView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The test's own HTML template of one web page, or a default template, kept in the
// library's folder as the program keeps the templates it fills: HTML templates take their
// files from there.
std::shared_ptr<JUVTemplate> invoiceTemplate(const QString &folder)
{
    const QString source = folder == u"SinglePage.juvtemplate"_s ? QStringLiteral(JUVO_DOCUMENT_WIDGETS_TEST_DATA) + u'/' + folder
                                                                 : JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u'/' + folder;
    std::shared_ptr<JUVTemplate> made = JUVTemplate::initWithTemplateAtPath(source);
    return made->writeToDisk() ? made : nullptr;
}

std::shared_ptr<JUVTemplate> basic()
{
    return invoiceTemplate(u"Basic.juvtemplate"_s);
}

WebDocumentPage *webPage(const InvoicePreviewController &preview)
{
    return preview.webView() ? static_cast<WebDocumentPage *>(preview.webView()->page()) : nullptr;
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
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<QString>("textTab");
        for (const bool estimate : {false, true}) {
            const QByteArray kind = estimate ? "estimate" : "invoice";
            QTest::addRow("rich text %s", kind.constData()) << u"Basic.juvtemplate"_s << estimate << u"RTFInvoicePreviewTab"_s;
            QTest::addRow("html paginated %s", kind.constData()) << u"HTML_Invoice.juvtemplate"_s << estimate << u"HTMLInvoicePreviewTab"_s;
            QTest::addRow("html one page %s", kind.constData()) << u"SinglePage.juvtemplate"_s << estimate << u"HTMLInvoicePreviewTab"_s;
        }
    }

    void tabsAndFields()
    {
        QFETCH(QString, folder);
        QFETCH(bool, estimate);
        QFETCH(QString, textTab);
        const QList<InvoicePreviewController *> previews
            = QuickInvoice::displayInvoiceForProjects({project(m_design)}, invoiceTemplate(folder), std::nullopt, estimate);
        QCOMPARE(previews.size(), 1);
        QPointer<InvoicePreviewController> preview = previews.first();
        QCOMPARE(preview->numberField()->text(), u"100"_s);
        QCOMPARE(preview->dueDateField()->isVisible(), !estimate);
        QVERIFY(preview->windowTitle().startsWith(estimate ? u"Estimate preview for"_s : u"Invoice preview for"_s));
        // The text in its own tab, the PDF beside it, and the PDF selected once made for a
        // web page.
        QCOMPARE(preview->tabs()->count(), 2);
        QCOMPARE(preview->tabs()->widget(0)->objectName(), textTab);
        QCOMPARE(preview->tabs()->widget(1)->objectName(), u"PDFInvoicePreviewTab"_s);
        QCOMPARE(preview->tabs()->currentIndex(), textTab == u"HTMLInvoicePreviewTab"_s ? 1 : 0);
        QCOMPARE(PdfTools::pageCount(preview->PDFData()), 1);
        QVERIFY(PdfTools::text(preview->PDFData()).contains(u"Sketches"_s));
        if (WebDocumentPage *page = webPage(*preview))
            QTRY_VERIFY_WITH_TIMEOUT(page->isLoaded(), 60000);
        // The totals of the document beside its fields.
        QVERIFY(preview->totalsView()->isVisible());
        QVERIFY2(preview->totalsView()->text().contains(u"Total: 120.00"_s), qPrintable(preview->totalsView()->text()));
        // It opens within the screen, its title bar too, and would within one of 1280 by 800.
        const int room = preview->screen()->availableGeometry().height() - ScreenFit::TitleBarAllowance;
        QVERIFY2(preview->height() <= std::max(room, preview->minimumSizeHint().height()), qPrintable(QString::number(preview->height())));
        QVERIFY2(preview->minimumSizeHint().height() <= 800 - ScreenFit::TitleBarAllowance, qPrintable(QString::number(preview->minimumSizeHint().height())));
        for (int tab = 0; tab < preview->tabs()->count(); ++tab) {
            preview->tabs()->setCurrentIndex(tab);
            const QString name = u"invoicepreview-"_s + QString(folder).remove(u".juvtemplate"_s).toLower() + (estimate ? u"-estimate-"_s : u"-invoice-"_s)
                + QString::number(tab);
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

    // Exported as rich text that reads back with the document's lines, or as the web
    // page's archive holding the page and its template's style sheet; a file that cannot be
    // written is told, and the document counts as not delivered.
    void exportDocument_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("writable");
        for (const QString &folder : {u"Basic.juvtemplate"_s, u"HTML_Invoice.juvtemplate"_s}) {
            QTest::newRow(qPrintable(folder + u", written"_s)) << folder << true;
            QTest::newRow(qPrintable(folder + u", not writable"_s)) << folder << false;
        }
    }

    void exportDocument()
    {
        QFETCH(QString, folder);
        QFETCH(bool, writable);
        QPointer<InvoicePreviewController> preview
            = QuickInvoice::displayInvoiceForProjects({project(m_design)}, invoiceTemplate(folder), std::nullopt, false).first();
        const bool html = preview->webView();
        const QString path = m_root->filePath(html ? u"Invoice 100.mhtml"_s : u"Invoice 100.rtf"_s);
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
        if (writable && html) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Its quoted-printable lines joined again.
            const QByteArray archive = file.readAll().replace("=\r\n", "");
            QVERIFY(archive.contains("Content-Type: multipart/related"));
            QVERIFY(archive.contains("Sketches"));
            // The style sheet beside the template, served to the view from its folder.
            QVERIFY(archive.contains("style.css"));
            QVERIFY(archive.contains("border-collapse"));
        } else if (writable) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            JUVDataLayout reread;
            QVERIFY(reread.setRTFData(file.readAll()));
            QVERIFY(reread.string().contains(u"Sketches"_s));
            // LibreOffice reads it as the same document: the line with its amount, on the
            // document's paper within its margins.
            const QString out = m_root->filePath(u"office-out"_s);
            const PdfTools::Result office = PdfTools::run(
                u"soffice"_s,
                {u"-env:UserInstallation=file://"_s + m_root->filePath(u"office"_s), u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, out, path});
            QCOMPARE(office.exitCode, 0);
            QFile converted(QDir(out).filePath(u"Invoice 100.pdf"_s));
            QVERIFY(converted.open(QIODevice::ReadOnly));
            const QByteArray pdf = converted.readAll();
            const QList<PdfTools::Word> words = PdfTools::words(pdf);
            QVERIFY(PdfTools::lineShows(words, u"Sketches"_s, u"120.00"_s));
            const QPageLayout paper = preview->pageView()->printInfo().pageLayout();
            QPdfDocument read;
            QBuffer buffer;
            buffer.setData(pdf);
            buffer.open(QIODevice::ReadOnly);
            read.load(&buffer);
            QCOMPARE(read.pagePointSize(0).toSize(), paper.fullRect(QPageLayout::Point).size().toSize());
            const QRectF text = paper.paintRect(QPageLayout::Point).adjusted(-2, -2, 2, 2);
            for (const PdfTools::Word &word : words)
                QVERIFY2(text.contains(word.box), qPrintable(word.text));
        } else {
            QVERIFY(told->left());
        }
        preview->deleteLater();
    }

    // Printed to a PDF file through the print dialog, from the tab shown: the pages shown,
    // no more, no fewer, with their text; a web page with the margins it is printed with.
    void printingGivesThePagesShown_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("tab");
        QTest::newRow("rich text, its pages") << u"Basic.juvtemplate"_s << u"RTFInvoicePreviewTab"_s;
        QTest::newRow("rich text, the PDF") << u"Basic.juvtemplate"_s << u"PDFInvoicePreviewTab"_s;
        QTest::newRow("web page") << u"SinglePage.juvtemplate"_s << u"HTMLInvoicePreviewTab"_s;
        QTest::newRow("web page, the PDF") << u"SinglePage.juvtemplate"_s << u"PDFInvoicePreviewTab"_s;
    }

    void printingGivesThePagesShown()
    {
        QFETCH(QString, folder);
        QFETCH(QString, tab);
        QPointer<InvoicePreviewController> preview
            = QuickInvoice::displayInvoiceForProjects({project(m_design)}, invoiceTemplate(folder), std::nullopt, false).first();
        preview->tabs()->setCurrentWidget(preview->findChild<QWidget *>(tab));
        const QString path = m_root->filePath(u"printed.pdf"_s);
        bool answered = false;
        // The dialog offers printing to a file where no printer is set up.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            // Closed whatever happens, so that a failure ends the test rather than hangs it.
            if (auto *file = dialog->findChild<QLineEdit *>(u"filename"_s)) {
                file->setText(path);
                answered = true;
                dialog->accept();
            }
            if (dialog->isVisible())
                dialog->reject();
        });
        answer.start(20);
        preview->printDocument();
        QVERIFY(answered);
        QVERIFY(preview->delivered());
        QFile printed(path);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray pdf = printed.readAll();
        PdfTools::keep(pdf);
        QCOMPARE(PdfTools::pageCount(pdf), PdfTools::pageCount(preview->PDFData()));
        // Printed as pictures of the pages: where the shown PDF's ink stands, the printed
        // one's stands too.
        const QRect shown = PdfTools::darkBounds(PdfTools::render(preview->PDFData(), 1));
        const QRect printedInk = PdfTools::darkBounds(PdfTools::render(pdf, 1));
        QVERIFY2(std::abs(shown.top() - printedInk.top()) <= 3 && std::abs(shown.left() - printedInk.left()) <= 3,
                 qPrintable(u"%1,%2 against %3,%4"_s.arg(shown.left()).arg(shown.top()).arg(printedInk.left()).arg(printedInk.top())));
        preview->deleteLater();
    }

    // The rich text as pages or as one column, and the page set-up changed through the
    // desktop's dialog: the pages, the PDF and the stored document follow it.
    void pagesAndPageSetup()
    {
        QPointer<InvoicePreviewController> preview = QuickInvoice::displayInvoiceForProjects({project(m_design)}, basic(), std::nullopt, false).first();
        QVERIFY(preview->hasMultiplePages());
        QCOMPARE(preview->richTextTab()->currentIndex(), 0);
        preview->pagesButton()->click();
        QVERIFY(!preview->hasMultiplePages());
        QCOMPARE(preview->numberOfPages(), 1);
        QVERIFY(preview->continuousView()->isVisible());
        QVERIFY(preview->continuousView()->toPlainText().contains(u"Sketches"_s));
        QCOMPARE(preview->continuousView()->horizontalScrollBar()->isVisible(), false);
        grabLightAndDark(*preview, u"invoicepreview-continuous"_s);
        preview->pagesButton()->click();
        QVERIFY(preview->hasMultiplePages());
        QVERIFY(preview->scrollView()->isVisible());

        bool answered = false;
        QTimer::singleShot(0, this, [&answered] {
            QPageSetupDialog *dialog = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<QPageSetupDialog *>(widget); shown && shown->isVisible())
                    dialog = shown;
            }
            QVERIFY(dialog);
            auto end = qScopeGuard([dialog] { dialog->reject(); });
            dialog->findChild<QRadioButton *>(u"landscape"_s)->click();
            grabLightAndDark(*dialog, u"invoicepreview-pagesetup"_s);
            answered = true;
            end.dismiss();
            dialog->accept();
        });
        preview->doPageLayout();
        QVERIFY(answered);
        QCOMPARE(preview->pageView()->printInfo().pageLayout().orientation(), QPageLayout::Landscape);
        QVERIFY(preview->pageView()->frameSize().width() > 792 - 1);
        QPdfDocument shown;
        QBuffer buffer;
        buffer.setData(preview->PDFData());
        buffer.open(QIODevice::ReadOnly);
        shown.load(&buffer);
        QVERIFY(shown.pagePointSize(0).width() > shown.pagePointSize(0).height());
        QString stored;
        connect(preview, &InvoicePreviewController::committed, this, [&](const QString &identifier) { stored = identifier; });
        QVERIFY(preview->done());
        const ArchivedInvoicePtr document = ArchivedInvoice::archivedInvoiceForId(stored);
        QVERIFY(document);
        QCOMPARE(document->printInfo().pageLayout().orientation(), QPageLayout::Landscape);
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

int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    TestInvoicePreview test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_invoicepreview.moc"
