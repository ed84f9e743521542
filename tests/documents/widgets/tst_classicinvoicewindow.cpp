/*
 * Runs the classic invoice and text report windows against a service in the same process and
 * checks both the window and what the service holds afterwards. init starts the service on a new
 * data folder and builds one client with one discounted project and seven events, whose
 * identifiers m_events keeps by name; cleanup takes this down in reverse. Most tests get their
 * window from open(), act on it, then read the stored documents and paid states again by
 * identifier. Modal boxes block the call that opens them, so AlertClicker or a timer has to be in
 * place before that call. Mails end in a record file written by a hook script.
 */
#include "PdfTestSupport.h"
#include "ProjectsTestSupport.h"
#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/lists/ProjectsTableView.h"
#include "controls/windows/ScreenFit.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "documents/classic/ClassicInvoiceText.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/classic/ClassicInvoiceWindow.h"
#include "documents/widgets/classic/ClassicTextReport.h"
#include "foundation/io/PathSafety.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/jobevents/JobEventGroup.h"
#include "network/client/NetClientGateway.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrlQuery>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Looks the event up by identifier on every call, so it sees the present state and not a copy held
// by a window. 99 marks an event that was not found.
int paidState(const QString &identifier)
{
    const JobEventGroup *event = JobEventGroup::jobEventForId(identifier);
    return event ? event->jobEventPaid() : 99;
}

// Clicks the buttons of those titles in the next alert boxes, one a box, as its user
// would, and keeps what each box said.
class AlertClicker
{
public:
    // With a name, each box is written as "<name>-<n>-light.png" and "-dark.png" first.
    explicit AlertClicker(const QStringList &buttons, const QString &grabName = {})
        : m_buttons(buttons)
        , m_grabName(grabName)
    {
        // A modal box runs its own event loop inside the call that opened it, so the test cannot
        // go on to click it; the timer fires in that inner loop and does it. The object must
        // therefore exist before the call.
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(20);
    }

    // True as soon as one box has been met, even if titles are still waiting in the list.
    bool left() const { return !titles.isEmpty(); }
    // The three lists grow together, one entry a box: its main text, its informative text, and the
    // titles of its buttons.
    QStringList titles;
    QStringList texts;
    QList<QStringList> buttons;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box stays the active one for a while after its click, so m_last keeps it from being
        // counted twice. Once the titles are used up, further boxes are left alone.
        if (!box || !box->isVisible() || box == m_last || m_buttons.isEmpty())
            return;
        m_last = box;
        titles.append(box->text());
        texts.append(box->informativeText());
        QStringList shown;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            shown.append(button->text());
            if (button->text() == m_buttons.first())
                chosen = button;
        }
        buttons.append(shown);
        // The title is used up whether or not the box has such a button; a box without it is
        // recorded but not clicked.
        m_buttons.removeFirst();
        // The pictures have to be taken before the click, which closes the box.
        if (!m_grabName.isEmpty())
            grabLightAndDark(*box, m_grabName + u'-' + QString::number(titles.size()));
        if (chosen)
            QTest::mouseClick(chosen, Qt::LeftButton);
    }

    QStringList m_buttons;
    QString m_grabName;
    // A QPointer becomes null when the box is deleted, so a later box at the same address is not
    // mistaken for this one.
    QPointer<QMessageBox> m_last;
    // Being a member, the timer ends with the object, and its callback cannot run on a destroyed
    // clicker.
    QTimer m_poll;
};

// Brings every run of white space down to one space, so that text read from a PDF or a converted
// file can be compared with the window's text although the lines break elsewhere.
QString collapsed(QString text)
{
    return text.replace(QChar::ParagraphSeparator, u' ').replace(QChar::LineSeparator, u' ').simplified();
}

} // namespace

// The classic invoice window over the service in this process: opening bills nothing, Save
// stores the document shown and bills exactly its events, every other way out bills nothing,
// and the document is mailed, printed and saved as RTF as shown.
class TestClassicInvoiceWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Amounts such as $247.50 are compared as text, so the locale must not be that of the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // xdg-email hands its mailto address to a program of this name if it finds one on the
        // PATH. This one appends the address as a line to the file named by MAIL_RECORD, so no
        // mail program opens.
        const QString hook = m_bin.filePath(u"xdg-email-hook.sh"_s);
        QFile script(hook);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$MAIL_RECORD\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Put in front of the old PATH, which stays in use for the real programs; processes
        // started later inherit it.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    }

    void init()
    {
        // Each test has its own record file, so a mail process still running from an earlier test,
        // which keeps its old environment, cannot write into this one.
        m_record = m_bin.filePath(u"record-%1"_s.arg(++m_tests));
        qputenv("MAIL_RECORD", QFile::encodeName(m_record));
        m_root.emplace();
        // Both folders are set before the service starts, so that it works on this test's data.
        // Without a stored invoice number the numbering begins at 100.
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().setValue(AddressBook::kDirectoryDefaultsKey, m_root->filePath(u"Contacts"_s));
        Defaults::standard().removeObjectForKey(u"invoiceNumber"_s);
        AddressBook::resetSharedAddressBook();
        m_answers.emplace(m_windowed);
        m_list = std::make_unique<ClientListController>();
        QVERIFY(ProjectsTest::startService(*m_list));
        // Quotes and a line break where the mail carries them.
        m_client = ProjectsTest::makeClient(*m_list, u"O\"Brien 'and' Sons"_s);
        QVERIFY(m_client);
        const QString clientId = m_client->uniqueIdentifier();
        m_project = ProjectsTest::makeProject(clientId, {u"Design"_s, u"D-1"_s, ProjectSpec::Open, QDateTime()});
        NetClientGateway gateway = NetClientController::sharedInstance().gateway();
        // The rate and the switch are separate values; together they give the 10 % discount in the
        // expected totals.
        QVERIFY(gateway.projectWithId(m_project, clientId, 10.0, u"projectDiscountRate"_s));
        QVERIFY(gateway.projectWithId(m_project, clientId, 1, u"projectDiscounted"_s));
        QVERIFY(gateway.projectWithId(m_project, clientId, u"Line one\nline \"two\""_s, u"projectNotes"_s));
        m_events.clear();
        // The identifier is made here and not by the service, so tests can look an event up by its
        // name. A parent is given by name too and must have been added before its children.
        const auto add = [&](const QString &name, qint64 type, QVariantMap values, const QString &parent = {}) {
            m_events.insert(name, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            values.insert(u"uniqueIdentifier"_s, m_events.value(name));
            values.insert(u"jobEventName"_s, name);
            gateway.insertJobEventOfTypeOnServer(type, values, parent.isEmpty() ? QString() : m_events.value(parent), m_project);
        };
        // 90 minutes at 60 an hour come to 90.
        add(u"Sketching"_s, JobEventGroupSpec::TimedType, {{u"jobEventRate"_s, 60.0}, {u"minutes"_s, 90}});
        // The only event with a tax. After the discount its 100 is 90, and 10 % of that adds 9.
        add(u"Logo"_s, JobEventGroupSpec::FlatRateType, {{u"jobEventRate"_s, 100.0}, {u"taxable"_s, 1}, {u"tax1"_s, 10.0}});
        // 4 x 2.5 = 10.
        add(u"Prints"_s, JobEventGroupSpec::QuantityType, {{u"jobEventRate"_s, 2.5}, {u"quantity"_s, 4}});
        add(u"Courier"_s, JobEventGroupSpec::FlatRateType, {{u"jobEventRate"_s, 15.0}, {u"isExpense"_s, true}});
        // The group has no amount of its own; its two children, 30 and 20, are added under it.
        add(u"Phase"_s, JobEventGroupSpec::GroupType, {{u"expanded"_s, 1}});
        add(u"Fonts"_s, JobEventGroupSpec::FlatRateType, {{u"jobEventRate"_s, 30.0}}, u"Phase"_s);
        add(u"Colours"_s, JobEventGroupSpec::FlatRateType, {{u"jobEventRate"_s, 20.0}}, u"Phase"_s);
        // Makes sure that everything starts unbilled, or a later check for Paid would show
        // nothing.
        for (const QString &id : m_events)
            QCOMPARE(paidState(id), int(JobEventGroup::Unbilled));
    }

    void cleanup()
    {
        // The windows are gathered first and deleted afterwards. If deleting one takes another
        // with it, its QPointer turns null, and deleting null does nothing.
        QList<QPointer<ClassicInvoiceWindow>> open;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *classic = qobject_cast<ClassicInvoiceWindow *>(window))
                open.append(classic);
        }
        qDeleteAll(open);
        // The objects that use the service are let go before it stops, and the data folder is
        // removed only at the end.
        m_list.reset();
        m_client.reset();
        ProjectsTest::stopService();
        m_answers.reset();
        Defaults::standard().removeObjectForKey(AddressBook::kDirectoryDefaultsKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        m_root.reset();
        // Waits for processes started under the application, such as those for mail, to end, so
        // that none runs on into the next test.
        QTRY_VERIFY_WITH_TIMEOUT(qApp->findChildren<QProcess *>().isEmpty(), 20000);
    }

    // Save stores the document shown under the number it shows and bills exactly its events;
    // Don't Save, Cancel and a window destroyed open bill nothing.
    void closing_data()
    {
        QTest::addColumn<bool>("estimate");
        // An empty title stands for a window that is deleted without being closed. With both kinds
        // of document this makes eight rows.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("stored");
        for (const bool estimate : {false, true}) {
            const char *kind = estimate ? "estimate" : "invoice";
            QTest::addRow("%s, Save", kind) << estimate << u"Save"_s << true << true;
            QTest::addRow("%s, Don't Save", kind) << estimate << u"Don't Save"_s << true << false;
            QTest::addRow("%s, Cancel", kind) << estimate << u"Cancel"_s << false << false;
            QTest::addRow("%s, destroyed open", kind) << estimate << QString() << true << false;
        }
    }

    void closing()
    {
        QFETCH(bool, estimate);
        QFETCH(QString, button);
        QFETCH(bool, closes);
        QFETCH(bool, stored);
        // The QPointer shows later whether the window was deleted or kept.
        QPointer<ClassicInvoiceWindow> window = open(estimate);
        QVERIFY(window);
        QCOMPARE(window->isEstimate(), estimate);
        // Its toolbar and Save stay on the screen with the title bar above.
        QVERIFY(window->height() + ScreenFit::TitleBarAllowance <= window->screen()->availableGeometry().height());
        // An estimate has no number, while an invoice shows the next free one before anything is
        // stored.
        QCOMPARE(window->invoiceNumber(), estimate ? QString() : u"100"_s);
        // The timed and flat-rate events, the quantity and the group's two children.
        QCOMPARE(QSet<QString>(window->billedIdentifiers().cbegin(), window->billedIdentifiers().cend()),
                 (QSet<QString>{m_events.value(u"Sketching"_s), m_events.value(u"Logo"_s), m_events.value(u"Prints"_s), m_events.value(u"Courier"_s),
                                m_events.value(u"Fonts"_s), m_events.value(u"Colours"_s)}));
        // 90 + 100 + 10 + 15 + 30 + 20 = 265, less 10 %, plus 10 % tax of the logo's 90.
        QCOMPARE(window->invoiceAmount(), Decimal::fromString(u"247.5"_s));
        const QString text = window->document()->toPlainText();
        QVERIFY2(text.contains(u"Bill to:"_s) && text.contains(u"Sketching"_s) && text.contains(u"Colours"_s), qPrintable(text));
        // Opening bills nothing.
        for (const QString &id : m_events)
            QCOMPARE(paidState(id), int(JobEventGroup::Unbilled));
        // Filling in the document counts as one change, so a window nobody has edited still asks
        // before it closes.
        QCOMPARE(window->changeCount(), 1);
        QVERIFY(window->isWindowModified());
        // The page views are pictured in one row only, as the others would give the same images.
        if (!estimate && button == u"Save"_s) {
            QVERIFY(window->hasMultiplePages());
            grabLightAndDark(*window, u"classic-invoice-paged"_s);
            window->setHasMultiplePages(false);
            // Without pages the document is one continuous sheet, which counts as a single page.
            QCOMPARE(window->numberOfPages(), 1);
            grabLightAndDark(*window, u"classic-invoice-continuous"_s);
        }

        if (button.isEmpty()) {
            // The destructor asks nothing, and must not save or bill either.
            delete window;
        } else {
            // Has to stand before close(), which returns only after the question is answered.
            AlertClicker clicker({button}, button == u"Save"_s ? u"classic-invoice-save-%1"_s.arg(estimate ? u"estimate"_s : u"invoice"_s) : QString());
            window->close();
            QVERIFY(clicker.left());
            QCOMPARE(clicker.titles.first(), estimate ? u"Save Estimate"_s : u"Save Invoice"_s);
            QVERIFY2(clicker.texts.first().contains(m_client->clientName()), qPrintable(clicker.texts.first()));
            QCOMPARE(clicker.buttons.first(), (QStringList{u"Save"_s, u"Don't Save"_s, u"Cancel"_s}));
        }
        // A window that closes is deleted through a posted event, which is carried out here
        // because no event loop runs in between. After Cancel there is none and the window
        // remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.isNull(), closes);

        // The client is fetched by its identifier, since m_client is a separate specification
        // object that holds no documents to look at.
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client);
        const QList<ArchivedInvoicePtr> documents = estimate ? client->estimates() : client->invoices();
        QCOMPARE(documents.size(), stored ? 1 : 0);
        // This covers all seven events, the group included: it is not among the billed
        // identifiers, but is expected as paid together with its children.
        for (const QString &name : m_events.keys())
            QCOMPARE(paidState(m_events.value(name)), stored ? int(JobEventGroup::Paid) : int(JobEventGroup::Unbilled));
        // Only a stored invoice uses up the number. A stored estimate leaves it at 100.
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), stored && !estimate ? u"101"_s : u"100"_s);
        if (!stored)
            return;
        const ArchivedInvoicePtr document = documents.first();
        QCOMPARE(document->invoiceNumber(), estimate ? QString() : u"100"_s);
        QCOMPARE(Decimal::fromDouble(document->invoiceAmount()), Decimal::fromString(u"247.5"_s));
        QCOMPARE(document->clientIdentifier(), m_client->uniqueIdentifier());
        QCOMPARE(document->projectIDs(), QStringList{m_project});
        // Its PDF shows the text of the window: the number beside its label.
        const QString pdfText = collapsed(PdfTools::text(document->persistentPDFData()));
        QVERIFY2(pdfText.contains(estimate ? u"Invoice No. "_s : u"Invoice No. 100"_s), qPrintable(pdfText));
        QVERIFY2(pdfText.contains(u"Total: $247.50"_s), qPrintable(pdfText));
    }

    // Undoing every change, the opening included, leaves nothing to save: the window closes
    // without asking.
    void undoingEverythingAsksNothing()
    {
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        QTextEdit *view = window->textView();
        view->setFocus();
        view->moveCursor(QTextCursor::Start);
        QTest::keyClicks(view, u"Thank you"_s);
        // The opening is one change and the typing adds at least one more.
        QVERIFY(window->changeCount() >= 2);
        // Goes back past the typing to the opening itself, which can be undone like any edit.
        while (window->document()->isUndoAvailable())
            window->document()->undo();
        QCOMPARE(window->changeCount(), 0);
        QVERIFY(!window->isWindowModified());
        AlertClicker clicker({u"Save"_s});
        // The clicker is there so that an unexpected question would be answered and recorded,
        // where it would otherwise block the test for good.
        QVERIFY(window->close());
        QVERIFY(!clicker.left());
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client->invoices().isEmpty());
        for (const QString &id : m_events)
            QCOMPARE(paidState(id), int(JobEventGroup::Unbilled));
    }

    // Another invoice took the number shown: Save says so, shows the next free number where
    // the first was and stores nothing; the next Save stores that number.
    void numberTakenMeanwhile()
    {
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        QVERIFY(window->document()->toPlainText().contains(u"Invoice No. 100"_s));
        // Moves the service's counter on, as if another window had just stored number 100.
        QVERIFY(NetClientController::sharedInstance().gateway().setNextInvoiceNumber(u"101"_s));
        QString error;
        // The failed save still changes the window: number and text move on to 101, so that the
        // user can look at them before saving again.
        QVERIFY(!window->save(&error));
        QVERIFY2(error.contains(u"100"_s) && error.contains(u"101"_s), qPrintable(error));
        QVERIFY(window->document()->toPlainText().contains(u"Invoice No. 101"_s));
        QCOMPARE(window->invoiceNumber(), u"101"_s);
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client->invoices().isEmpty());
        QVERIFY2(window->save(&error), qPrintable(error));
        // The client object fetched before the second save shows the new invoice, so it need not
        // be fetched again.
        QCOMPARE(client->invoices().size(), 1);
        QCOMPARE(client->invoices().first()->invoiceNumber(), u"101"_s);
        QCOMPARE(InvoiceFill::nextInvoiceNumber(), u"102"_s);
    }

    // A refused Save keeps the window and its text, and tells why.
    void refusedSaveKeepsTheWindow()
    {
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        // Typed text makes the later comparison meaningful: a window filled in anew after the
        // refusal would have lost it.
        window->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->textView(), u"Kept"_s);
        const QString before = window->document()->toPlainText();
        // Another user billed an event meanwhile.
        NetClientController::sharedInstance().gateway().jobEventWithId(m_events.value(u"Logo"_s), QString(), m_project, -1, u"jobEventPaid"_s);
        // The change has to be in force before Save, or the window could still bill the event.
        QTRY_COMPARE(paidState(m_events.value(u"Logo"_s)), int(JobEventGroup::Paid));
        // Two boxes are expected: the question whether to save, and then the one telling of the
        // refusal, which is closed with OK.
        AlertClicker answers({u"Save"_s, u"OK"_s}, u"classic-invoice-refused"_s);
        window->close();
        // Both were answered inside close(), so they are complete here.
        QCOMPARE(answers.titles.size(), 2);
        QCOMPARE(answers.titles.last(), u"Save Invoice"_s);
        QVERIFY(!answers.texts.last().isEmpty());
        // A deletion already posted would be carried out now, so a window that is still there has
        // really been kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window);
        QCOMPARE(window->document()->toPlainText(), before);
        // The refusal covers the whole document: the events nobody else billed are left unbilled
        // too.
        QCOMPARE(paidState(m_events.value(u"Sketching"_s)), int(JobEventGroup::Unbilled));
    }

    // Mail through the real xdg-email: the text as the body, the PDF as the attachment,
    // quotes and line breaks intact.
    void mail_data()
    {
        // The tag is the number stored in the menu item's data, by which the test finds the item.
        QTest::addColumn<int>("tag");
        QTest::newRow("text using mail") << int(ClassicInvoiceWindow::TextUsingMail);
        QTest::newRow("PDF attachment using mail") << int(ClassicInvoiceWindow::PDFAttachmentUsingMail);
        QTest::newRow("PDF attachment, confirmed") << int(ClassicInvoiceWindow::PDFAttachment);
        QTest::newRow("second mail program") << int(ClassicInvoiceWindow::SecondMailProgram);
    }

    void mail()
    {
        QFETCH(int, tag);
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        const QList<QAction *> items = window->mailButton()->menu()->actions();
        // Separators are skipped because they have no data, which reads as 0 and could be taken
        // for a tag.
        QAction *item = *std::find_if(items.cbegin(), items.cend(), [tag](QAction *each) { return !each->isSeparator() && each->data().toInt() == tag; });
        // Only the row that asks for confirmation gets a clicker, and it must be in place before
        // the item is triggered.
        std::optional<AlertClicker> confirm;
        if (tag == ClassicInvoiceWindow::PDFAttachment)
            confirm.emplace(QStringList{u"OK"_s});
        item->trigger();
        if (confirm) {
            QVERIFY(confirm->left());
            QCOMPARE(confirm->titles.first(), u"Email"_s);
            QVERIFY2(confirm->texts.first().contains(u"Invoice.pdf"_s), qPrintable(confirm->texts.first()));
        }
        // The mail program is a separate process, so the record is looked at until something has
        // been written.
        QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 20000);
        // Line breaks inside an address are percent-encoded, so one line of the record is one
        // mail.
        const QStringList mails = record().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(mails.size(), 1);
        const QUrl mailto(mails.first());
        const QUrlQuery query(mailto);
        QCOMPARE(query.queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Invoice 100"_s);
        const QString shown = window->document()->toPlainText();
        QVERIFY(shown.contains(u"O\"Brien 'and' Sons"_s));
        QVERIFY(shown.contains(u"line \"two\""_s));
        if (tag == ClassicInvoiceWindow::TextUsingMail) {
            // Line breaks in a mailto body are written as CR LF, while the document's plain text
            // has LF alone.
            QCOMPARE(query.queryItemValue(u"body"_s, QUrl::FullyDecoded).replace(u"\r\n"_s, u"\n"_s), shown);
            QVERIFY(!query.hasQueryItem(u"attach"_s));
            return;
        }
        // The attachment is given as a file address, and the scheme is taken off to get the path.
        QFile attached(query.queryItemValue(u"attach"_s, QUrl::FullyDecoded).remove(u"file://"_s));
        QVERIFY2(attached.open(QIODevice::ReadOnly), qPrintable(attached.fileName()));
        // The PDF sent must lie in the private temporary folder, as it contains the client's data.
        QVERIFY(attached.fileName().startsWith(PathSafety::privateTemporaryFolder()));
        const QString mailed = collapsed(PdfTools::text(attached.readAll()));
        // The attachment holds the same words in the same order as the window, apart from white
        // space.
        QCOMPARE(mailed, collapsed(shown));
    }

    // Printing to a PDF file gives the text shown; the RTF file saved is read back by
    // LibreOffice.
    void printAndRTF()
    {
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        // Notes of their own that take the text onto a third page at least.
        QTextCursor end(window->document());
        end.movePosition(QTextCursor::End);
        for (int line = 1; line <= 90; ++line)
            end.insertText(u"\nNote %1"_s.arg(line));
        // Checked so that the print below covers pages in the middle and not only a first and a
        // last one.
        QVERIFY(window->numberOfPages() >= 3);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(u"printed.pdf"_s));
        window->printToPrinter(printer);
        QFile printed(printer.outputFileName());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        const QByteArray pdf = printed.readAll();
        // The printer's resolution differs from the screen's, yet the text must fall into the same
        // number of pages as in the window.
        QCOMPARE(PdfTools::pageCount(pdf), window->numberOfPages());
        QCOMPARE(collapsed(PdfTools::text(pdf)), collapsed(window->document()->toPlainText()));
        // The page set-up of the template: US letter with margins of 54 points.
        const QList<PdfTools::Word> words = PdfTools::words(pdf);
        QVERIFY(!words.isEmpty());
        // The page is 612 points wide, 8.5 inches of 72. The margin of 54 points is checked as 53,
        // which leaves one point for rounding.
        for (const PdfTools::Word &word : words)
            QVERIFY2(word.box.left() >= 53 && word.box.right() <= 612 - 53, qPrintable(word.text));

        QString error;
        // The folder does not exist, so the file cannot be written, and the call has to report
        // that and give a reason.
        QVERIFY(!window->saveAsRTF(dir.filePath(u"missing/invoice.rtf"_s), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(window->saveAsRTF(dir.filePath(u"invoice.rtf"_s), &error), qPrintable(error));
        // LibreOffice gets a profile inside the temporary folder, so that it neither depends on
        // the user's settings nor hands the job to an instance already running.
        const PdfTools::Result office = PdfTools::run(u"soffice"_s,
                                                      {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s, u"--convert-to"_s,
                                                       u"txt:Text"_s, u"--outdir"_s, dir.path(), dir.filePath(u"invoice.rtf"_s)});
        QCOMPARE(office.exitCode, 0);
        QFile converted(dir.filePath(u"invoice.txt"_s));
        QVERIFY(converted.open(QIODevice::ReadOnly));
        QCOMPARE(collapsed(QString::fromUtf8(converted.readAll())), collapsed(window->document()->toPlainText()));
    }

    // The toolbar's Save As proposes the number in the last folder used, writes the file
    // there and keeps the folder.
    void saveAsFromTheToolbar()
    {
        QPointer<ClassicInvoiceWindow> window = open();
        QVERIFY(window);
        QTemporaryDir dir;
        // The folder is remembered in the defaults, and setting it here decides where the dialog
        // opens.
        Defaults::standard().setValue(u"SaveRTFDDirectory"_s, dir.path());
        QAction *save = window->toolbar()->findChild<QAction *>(u"SaveASRTFDItemIdentifier"_s);
        QVERIFY(save);
        QString proposed;
        // trigger() returns only after the dialog has closed, so this is queued beforehand and
        // runs in the dialog's event loop, where it waits for the dialog to become active.
        QTimer::singleShot(0, [&proposed] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Read before Return is pressed, since that accepts the dialog and closes it.
            proposed = dialog->selectedFiles().value(0);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        save->trigger();
        QCOMPARE(proposed, dir.filePath(u"100.rtf"_s));
        QVERIFY(QFileInfo::exists(dir.filePath(u"100.rtf"_s)));
        QCOMPARE(Defaults::standard().stringForKey(u"SaveRTFDDirectory"_s), dir.path());
        // Removed again, so that no other test starts with a folder that no longer exists.
        Defaults::standard().removeObjectForKey(u"SaveRTFDDirectory"_s);
    }

    // The report of clients A then B with two projects each: B above A and each client's
    // second project above its first, the minutes carried into hours, the sums of the client
    // totals shown; closing without saving stores nothing.
    void textReport_data()
    {
        QTest::addColumn<bool>("projectLines");
        QTest::newRow("clients, projects and events") << true;
        // Clients only, with their sums.
        QTest::newRow("no project snippet") << false;
    }

    void textReport()
    {
        QFETCH(bool, projectLines);
        NetClientGateway gateway = NetClientController::sharedInstance().gateway();
        QList<ClassicTextReport::ReportClient> clients;
        // Minutes 30 + 35 + 30 + 35 = 130 over all clients.
        const QList<std::tuple<QString, QString, QString, int, double>> made{{u"Alder"_s, u"AlderOne"_s, u"a1"_s, 30, 10.0},
                                                                             {u"Alder"_s, u"AlderTwo"_s, u"a2"_s, 35, 20.0},
                                                                             {u"Birch"_s, u"BirchOne"_s, u"b1"_s, 30, 40.0},
                                                                             {u"Birch"_s, u"BirchTwo"_s, u"b2"_s, 35, 80.0}};
        // Each client has two rows in the table, so it is made at the first and found here at the
        // second.
        QHash<QString, std::shared_ptr<ClientSpec>> byName;
        for (const auto &[clientName, projectName, eventName, minutes, fee] : made) {
            if (!byName.contains(clientName)) {
                byName.insert(clientName, ProjectsTest::makeClient(*m_list, clientName));
                QVERIFY(byName.value(clientName));
                clients.append({byName.value(clientName), {}});
            }
            const QString project = ProjectsTest::makeProject(byName.value(clientName)->uniqueIdentifier(), {projectName, QString(), ProjectSpec::Open, {}});
            // The service takes each; the answer is whether a shown list took it, and none shows.
            gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::TimedType,
                                                 {{u"jobEventName"_s, eventName}, {u"minutes"_s, minutes}, {u"jobEventRate"_s, 0.0}}, QString(), project);
            // Time and money are kept in separate events: the timed one has a rate of 0 and this
            // one has no minutes. Alder thus has 30 + 35 minutes and 10 + 20 dollars.
            gateway.insertJobEventOfTypeOnServer(JobEventGroupSpec::FlatRateType,
                                                 {{u"jobEventName"_s, QString(eventName + u"-fee"_s)}, {u"jobEventRate"_s, fee}}, QString(), project);
            // The project is read back as the report sees it, after both its events have been
            // added.
            const auto reported = gateway.projectSpecsForReportFromProjects({gateway.projectForProjectWithId(project)});
            QVERIFY(reported && reported->size() == 1);
            // The project is added to its own client's entry, in the order made. The report is
            // expected to turn both orders round.
            for (auto &entry : clients) {
                if (entry.client == byName.value(clientName))
                    entry.projects.append(reported->first());
            }
        }
        QVariantMap reportTemplate = ClassicTextReport::shippedTemplate();
        // Without this part the lines of projects and events drop out, while the clients' sums,
        // checked below for both rows, must not change.
        if (!projectLines)
            reportTemplate.remove(u"RTF Project Line"_s);
        // Made on the heap because the window deletes itself after closing; the guard turns null
        // when it does.
        auto *report = new ClassicTextReport(reportTemplate);
        QPointer<ClassicTextReport> guard(report);
        report->setClients(clients);
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report));
        QCOMPARE(report->windowTitle(), u"Text Report[*]"_s);
        const QString text = report->document()->toPlainText();
        const QStringList order = projectLines
            ? QStringList{u"Birch"_s, u"BirchTwo"_s, u"b2"_s, u"BirchOne"_s, u"b1"_s, u"Alder"_s, u"AlderTwo"_s, u"a2"_s, u"AlderOne"_s, u"a1"_s}
            : QStringList{u"Birch"_s, u"Alder"_s};
        QCOMPARE(text.contains(u"AlderOne"_s), projectLines);
        qsizetype last = -1;
        for (const QString &part : order) {
            // Each search begins behind the last find, so a name that stands too early is not
            // found and gives -1, which fails the comparison.
            const qsizetype at = text.indexOf(part, last + 1);
            QVERIFY2(at > last, qPrintable(part + u" in "_s + text));
            last = at;
        }
        // 130 minutes are 2 hours and 10 minutes.
        QVERIFY2(text.contains(u"Time over all clients: 02:10"_s), qPrintable(text));
        // Each client has 65 minutes, hence 01:05 twice, with 10 + 20 = 30 and 40 + 80 = 120
        // dollars.
        QVERIFY2(text.contains(u"Total $30.00 in 01:05"_s) && text.contains(u"Total $120.00 in 01:05"_s), qPrintable(text));
        // The two client totals, 30 + 120.
        QVERIFY2(text.contains(u"Total: $150.00"_s), qPrintable(text));
        grabLightAndDark(*report, projectLines ? u"classic-text-report"_s : u"classic-text-report-clients"_s);

        AlertClicker clicker({u"Don't Save"_s});
        report->close();
        QVERIFY(clicker.left());
        QCOMPARE(clicker.titles.first(), u"Save Report"_s);
        QCOMPARE(clicker.texts.first(), u"Do you want to save this report?"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        for (const auto &entry : std::as_const(clients))
            QVERIFY(std::dynamic_pointer_cast<Client>(Client::clientForId(entry.client->uniqueIdentifier()))->invoices().isEmpty());
    }

    // Save of the report: the save dialog once the alert is gone, the file written, the
    // window closed; nothing stored on the service.
    void textReportSaved()
    {
        QTemporaryDir dir;
        Defaults::standard().setValue(u"SaveRTFDDirectory"_s, dir.path());
        auto *report = new ClassicTextReport;
        QPointer<ClassicTextReport> guard(report);
        // A client without projects is enough here, since only the file and the closing matter.
        report->setClients({{m_client, {}}});
        report->show();
        QVERIFY(QTest::qWaitForWindowExposed(report));
        // Mailed under its own name.
        for (QAction *item : report->mailButton()->menu()->actions()) {
            if (!item->isSeparator() && item->data().toInt() == ClassicInvoiceWindow::TextUsingMail)
                item->trigger();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!record().isEmpty(), 20000);
        QCOMPARE(QUrlQuery(QUrl(record().trimmed())).queryItemValue(u"subject"_s, QUrl::FullyDecoded), u"Text Report"_s);
        QString proposed;
        // Polls because the save dialog comes after the alert: while the alert is the active
        // window the cast gives null and the timer goes on. As a child of the report it ends with
        // it.
        QTimer *dialogs = new QTimer(report);
        QObject::connect(dialogs, &QTimer::timeout, [&proposed, dialogs] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped first, so that the dialog is accepted once, even if the timer would fire
            // again while the key is being handled.
            dialogs->stop();
            proposed = dialog->selectedFiles().value(0);
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        dialogs->start(20);
        // One title only, so the clicker answers the question and leaves later boxes alone.
        AlertClicker clicker({u"Save"_s});
        report->close();
        QVERIFY(clicker.left());
        // The window may still be open when close() returns, as the saving follows the alert, so
        // its deletion is waited for.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(proposed, dir.filePath(u"Text Report.rtf"_s));
        QVERIFY(QFileInfo::exists(proposed));
        const auto client = std::dynamic_pointer_cast<Client>(Client::clientForId(m_client->uniqueIdentifier()));
        QVERIFY(client->invoices().isEmpty() && client->estimates().isEmpty());
        Defaults::standard().removeObjectForKey(u"SaveRTFDDirectory"_s);
    }

    // The two entries the menus run: unavailable until registered, then each tells what
    // it needs when nothing is selected, and opens no window.
    void entries()
    {
        // The registry is shared, so it is emptied here to start unregistered and emptied again at
        // the end for the tests that follow.
        SubsystemEntries::resetShared();
        SubsystemEntries &entries = SubsystemEntries::shared();
        QVERIFY(!entries.available(SubsystemEntries::Entry::OpenClassicInvoice));
        QVERIFY(!entries.available(SubsystemEntries::Entry::OpenClassicTextReport));
        ClassicInvoiceWindow::registerEntries(entries);
        for (const auto &[entry, told] : {std::pair{SubsystemEntries::Entry::OpenClassicInvoice, u"Select one project"_s},
                                          std::pair{SubsystemEntries::Entry::OpenClassicTextReport, u"Select the clients"_s}}) {
            QVERIFY(entries.available(entry));
            // A new clicker for each entry, since running it blocks until the message is closed.
            AlertClicker clicker({u"OK"_s});
            // Running counts as done even when nothing was selected and all it did was to show the
            // message.
            QVERIFY(entries.run(entry));
            QVERIFY(clicker.left());
            QVERIFY2(clicker.texts.first().startsWith(told), qPrintable(clicker.texts.first()));
        }
        for (QWidget *window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ClassicInvoiceWindow *>(window));
        SubsystemEntries::resetShared();
    }

    // "Classic Invoice..." of the Projects menu is offered for exactly one selected project,
    // and opens the window of that one.
    void menuItemWantsOneProject_data()
    {
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void menuItemWantsOneProject()
    {
        QFETCH(int, selected);
        SubsystemEntries::resetShared();
        ClassicInvoiceWindow::registerEntries(SubsystemEntries::shared());
        // A second project, so that selecting two is possible and one is a real choice.
        QVERIFY(!ProjectsTest::makeProject(m_client->uniqueIdentifier(), {u"Upkeep"_s, u"U-1"_s, ProjectSpec::Open, QDateTime()}).isEmpty());
        ProjectListController projects;
        projects.paneView()->resize(900, 400);
        projects.paneView()->show();
        QVERIFY(m_list->selectClientWithIdentifier(m_client->uniqueIdentifier()));
        // The list is waited for until it holds both projects, as it need not be filled when the
        // client is selected.
        QTRY_COMPARE(projects.projects().size(), 2);
        // Clears a selection the list may have made itself, which would spoil the row for none.
        projects.tableView()->clearSelection();
        if (selected == 1) {
            const auto design = std::find_if(projects.projects().cbegin(), projects.projects().cend(),
                                             [&](const auto &project) { return project->uniqueIdentifier() == m_project; });
            QVERIFY(design != projects.projects().cend());
            QVERIFY(projects.selectProject(*design));
        } else if (selected == 2) {
            projects.tableView()->selectAll();
        }
        QCOMPARE(projects.selectedProjects().size(), selected);
        // The menu brings its items up to date when it is about to open, so the signal is sent by
        // hand and the menu itself stays closed.
        Q_EMIT projects.projectsMenu()->aboutToShow();
        auto *item = projects.projectsMenu()->findChild<QAction *>(u"classicInvoiceItem"_s);
        QVERIFY(item);
        QCOMPARE(item->isEnabled(), selected == 1);
        if (selected == 1) {
            item->trigger();
            // The window is found among the top-level ones because the menu item returns nothing.
            // cleanup deletes it.
            ClassicInvoiceWindow *window = nullptr;
            for (QWidget *each : QApplication::topLevelWidgets()) {
                if (auto *classic = qobject_cast<ClassicInvoiceWindow *>(each))
                    window = classic;
            }
            QVERIFY(window);
            QCOMPARE(window->clientName(), m_client->clientName());
            QVERIFY2(window->document()->toPlainText().contains(u"Sketching"_s), qPrintable(window->document()->toPlainText()));
        }
        SubsystemEntries::resetShared();
    }

private:
    // The window of the project's invoice rows; an estimate when the project lists estimates.
    ClassicInvoiceWindow *open(bool estimate = false)
    {
        // Every step that fails gives null, which the callers check before they use the window.
        const auto project = NetClientController::sharedInstance().gateway().projectForProjectWithId(m_project);
        if (!project)
            return nullptr;
        const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForInvoiceFromProjects({project});
        if (!projects || projects->isEmpty())
            return nullptr;
        // The project's display code is what makes the window an estimate, so it has to be set
        // before the window is opened.
        if (estimate)
            projects->first()->setProjectDisplayCode(ProjectSpec::EstimateList);
        ClassicInvoiceWindow *window
            = ClassicInvoiceWindow::openInvoiceForClient(*m_client, projects->first(), ClassicInvoiceWindow::invoiceEvents(*projects->first()));
        // A window that does not appear in time is not handed out; cleanup still finds and deletes
        // it.
        if (window && !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // Empty while the file does not exist yet, so callers can repeat the call until a mail has
    // been recorded.
    QString record() const
    {
        QFile file(m_record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Lives as long as the whole run, because the PATH names it and the hook script and the
    // records lie in it.
    QTemporaryDir m_bin;
    QString m_record;
    // Counts the runs of init, so each data row gets a number of its own.
    int m_tests = 0;
    // An optional, so that every test gets a new folder and the old one is deleted from disk on
    // reset.
    std::optional<QTemporaryDir> m_root;
    std::unique_ptr<ClientListController> m_list;
    std::shared_ptr<ClientSpec> m_client;
    QString m_project;
    // From an event's name to its identifier, filled again by init.
    QHash<QString, QString> m_events;
    // Stands before m_answers, which is built on it for each test and must be gone before it is
    // destroyed.
    WindowedInterfaceServices m_windowed;
    std::optional<ScopedHook<UserInterfaceServices>> m_answers;
};

// Provides the QApplication that windows, dialogs and the clipboard of input events rely on, and
// runs init and cleanup around each row.
QTEST_MAIN(TestClassicInvoiceWindow)
#include "tst_classicinvoicewindow.moc"
