/*
 * Runs the template library window against a service and client in this process, with five
 * rich-text templates named A to E. Each test works the window, its list model or its dialogs,
 * lets the change travel through the gateway to the service, and waits for the service's answer to
 * reach the shared library and the list. Modal alerts and dialogs block the call that opens them,
 * so timers set up beforehand answer them. Templates are found again by identifiers derived from
 * their first names. The window, hooks, client, service and data folder depend on one another and
 * are made and taken down in a fixed order.
 */
#include "PdfTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/shared/PaintedPictures.h"
#include "controls/windows/WindowedInterfaceServices.h"
#include "documents/tags/LineBlocks.h"
#include "documents/web/HTMLTemplateThumbnail.h"
#include "documents/web/WebPageHost.h"
#include "documents/widgets/MarginController.h"
#include "documents/widgets/TemplatesWindowController.h"
#include "documents/widgets/ZYRPDFView.h"
#include "documents/widgets/templates/DefaultTemplatesSheet.h"
#include "documents/widgets/templates/RTFTemplateEditor.h"
#include "documents/widgets/templates/TemplateLibraryWindow.h"
#include "documents/widgets/templates/TemplateListModel.h"
#include "documents/widgets/templates/TemplatePageView.h"
#include "documents/widgets/templates/TemplateTagsController.h"
#include "documents/widgets/templates/TemplateTagsDrawer.h"
#include "foundation/interface/PictureHooks.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/clients/Client.h"
#include "model/clients/ClientList.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "network/service/ServerController.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Version 5 identifiers are computed from the name, so the same name gives the same identifier in
// every test without keeping the template. After a rename the old name still has to be passed:
// "Dee" is found with the identifier of "D".
QString idOf(const QString &name)
{
    return QUuid::createUuidV5(QUuid(), name).toString(QUuid::WithoutBraces).toUpper();
}

// Makes a one-line template whose text is "Template " and the name; the preview, printing and tag
// tests compare that text. The name goes into the RTF unescaped, so it should be plain ASCII
// without braces or backslashes.
JUVTemplatePtr richTextTemplate(const QString &name, int index)
{
    JUVTemplatePtr made = JUVTemplate::create();
    made->setName(name);
    made->setIndex(index);
    made->setUniqueIdentifier(idOf(name));
    made->setRTFData("{\\rtf1\\ansi {\\fonttbl\\f0 Helvetica;}\\f0\\fs24 Template " + name.toUtf8() + "\\par}");
    return made;
}

QStringList shownNames(const TemplateListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row, TemplateListModel::NameColumn)).toString());
    return names;
}

QStringList selectedNames(const TemplateLibraryWindow &window)
{
    QStringList names;
    QModelIndexList rows = window.tableView()->selectionModel()->selectedRows();
    // The selection model does not promise row order, so the indexes are sorted to make the names
    // comparable with the list from top to bottom.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex &row : rows)
        names.append(row.data().toString());
    return names;
}

// Clicks the buttons of those titles in the next alerts, one an alert, as their user
// would, and keeps what each said.
class AlertAnswer
{
public:
    // Has to be made before the call that opens the alert, because that call does not return until
    // the alert is closed. The timer keeps firing in the alert's own event loop and answers from
    // there.
    explicit AlertAnswer(const QStringList &buttons)
        : m_buttons(buttons)
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }
    explicit AlertAnswer(const QString &button)
        : AlertAnswer(QStringList{button})
    {
    }

    bool answered() const { return !titles.isEmpty(); }
    QString title() const { return titles.value(0); }
    QString text() const { return texts.value(0); }
    // Both lists grow by one entry for each alert seen, so the same position in them belongs to
    // the same alert. An alert without the wanted button is recorded too.
    QStringList titles;
    QStringList texts;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that was just answered may still be the active one at the next tick, so it is
        // remembered and passed over. The guarded pointer clears itself when the box is deleted,
        // so a later box at the same address is not mistaken for it.
        if (!box || !box->isVisible() || box == m_last || m_buttons.isEmpty())
            return;
        m_last = box;
        titles.append(box->text());
        texts.append(box->informativeText());
        const QString wanted = m_buttons.takeFirst();
        // With the last title used up the polling ends, and a further alert would not be answered
        // here.
        if (m_buttons.isEmpty())
            m_poll.stop();
        for (QAbstractButton *button : box->buttons())
            if (button->text() == wanted) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        // No button has the wanted title: the box is asked to close, so that the blocked call can
        // return and the test can fail on its checks.
        box->close();
    }

    QStringList m_buttons;
    QPointer<QMessageBox> m_last;
    QTimer m_poll;
};

} // namespace

// The template library's window over the service in this process: the list's order and
// drops, the pushes and the selection, the picture, editing and its refusals, the sheet of
// default templates, deleting and undo, in both palettes.
class TestTemplateLibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The data folder is set before the shared list is reset, so that the list made next
        // belongs to this test's temporary directory.
        m_root.emplace();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        Defaults::standard().removeObjectForKey(TemplatesWindowController::TemplateOrderKey);
        JUVTemplateList::resetSharedTemplateList();
        QList<JUVTemplatePtr> stored;
        // The size is read before the append, which numbers the templates 0 to 4 in the order of
        // their names.
        for (const QString &name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s})
            stored.append(richTextTemplate(name, int(stored.size())));
        // The list is filled before the service is set up and the client connects, so the first
        // refresh already has five templates to bring.
        JUVTemplateList::sharedTemplateList().setTemplates(stored);
        ServerController::sharedInstance().setupSameMachineService();
        // The library is installed as the receiver before the client is set up, so that no
        // template list from the service comes in without a taker.
        m_receiver.emplace(TemplatesWindowController::sharedTemplatesController());
        QVERIFY(NetClientController::sharedInstance().setUpForSameMachine());
        QVERIFY(library().refreshTemplates());
        // The refresh only reports that the request was accepted. The templates come in through
        // the event loop, and the window is built once they are there.
        QTRY_COMPARE(library().templates().size(), 5);
        m_window = std::make_unique<TemplateLibraryWindow>(library(), JUVTemplate::defaultTemplatesRoot());
        m_window->setGeometry(40, 40, 1000, 700);
        m_window->show();
        m_window->activateWindow();
        // A widget takes the keyboard focus only in an active window, and the editing tests rely
        // on that focus.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // Taken down from the user's side inwards: the window holds a reference to the library and
        // the hook points at it, so both go before the library is reset. The temporary directory
        // goes last, when nothing uses its files any more.
        m_window.reset();
        m_receiver.reset();
        TemplatesWindowController::resetSharedTemplatesController();
        NetClientController::resetSharedInstance();
        ServerController::resetSharedInstance();
        JUVTemplateList::resetSharedTemplateList();
        ClientList::resetSharedInstance();
        Client::removeAllClients();
        Defaults::standard().removeObjectForKey(TemplatesWindowController::TemplateOrderKey);
        Defaults::standard().removeObjectForKey(DataFolder::RootDirectoryKey);
        m_root.reset();
    }

    // Rows dragged between rows land as one block at the gap less the dragged rows above
    // it; a drop onto a row is refused.
    void dropRows_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("dropRow");
        QTest::addColumn<bool>("ontoRow");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("selected");

        // Gap 4 lies between D and E. Both dragged rows stand above it, so the block lands at 4 -
        // 2 = 2, giving A, D, B, C, E.
        QTest::newRow("rows 1 and 2 at 4") << QList<int>{1, 2} << 4 << false << QStringList{u"A"_s, u"D"_s, u"B"_s, u"C"_s, u"E"_s}
                                           << QStringList{u"B"_s, u"C"_s};
        QTest::newRow("to the top") << QList<int>{3} << 0 << false << QStringList{u"D"_s, u"A"_s, u"B"_s, u"C"_s, u"E"_s} << QStringList{u"D"_s};
        // A drop row of -1 without a parent is how a view reports a drop on the empty space below
        // the last row; here it means the end of the list.
        QTest::newRow("below the last row") << QList<int>{0} << -1 << false << QStringList{u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"A"_s} << QStringList{u"A"_s};
        // Only A of the two dragged rows stands above gap 2, so the block starts at 2 - 1 = 1. A
        // and D become neighbours and keep their order.
        QTest::newRow("rows apart") << QList<int>{0, 3} << 2 << false << QStringList{u"B"_s, u"A"_s, u"D"_s, u"C"_s, u"E"_s} << QStringList{u"A"_s, u"D"_s};
        QTest::newRow("onto a row") << QList<int>{1} << 3 << true << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s} << QStringList();
    }

    void dropRows()
    {
        QFETCH(QList<int>, rows);
        QFETCH(int, dropRow);
        QFETCH(bool, ontoRow);
        QFETCH(QStringList, order);
        QFETCH(QStringList, selected);

        TemplateListModel &model = *m_window->listModel();
        int reordered = 0;
        // An accepted drop has to post one notification for the whole block and not one for each
        // row; a refused drop posts none.
        NotificationCenter::defaultCenter().addObserver(this, TemplatesWindowController::ReorderedNotification, &library(),
                                                        [&](const Notification &) { ++reordered; });
        QModelIndexList dragged;
        for (int row : rows)
            dragged.append(model.index(row, 0));
        std::unique_ptr<QMimeData> data(model.mimeData(dragged));
        // Follows Qt's drop convention: onto an item means a valid parent with row -1, between
        // items means the row of the gap with no parent.
        const QModelIndex parent = ontoRow ? model.index(dropRow, 0) : QModelIndex();
        const int row = ontoRow ? -1 : dropRow;
        QCOMPARE(model.canDropMimeData(data.get(), Qt::MoveAction, row, 0, parent), !ontoRow);
        // Called even where the check before it said no, because the model itself has to refuse
        // such a drop and leave the order alone.
        model.dropMimeData(data.get(), Qt::MoveAction, row, 0, parent);
        NotificationCenter::defaultCenter().removeObserver(this);

        QCOMPARE(shownNames(model), order);
        QCOMPARE(reordered, ontoRow ? 0 : 1);
        if (ontoRow)
            return;
        QCOMPARE(selectedNames(*m_window), selected);
        // The saved order holds an entry for each template with its identifier and its place, and
        // the places run from 0 without a gap.
        const QVariantList stored = Defaults::standard().arrayForKey(TemplatesWindowController::TemplateOrderKey);
        QCOMPARE(stored.size(), order.size());
        for (int place = 0; place < order.size(); ++place) {
            QCOMPARE(stored.at(place).toMap().value(u"uniqueIdentifier"_s).toString(), idOf(order.at(place)));
            QCOMPARE(stored.at(place).toMap().value(u"index"_s).toInt(), place);
        }
        // The service's next whole list keeps the order.
        QVERIFY(library().refreshTemplates());
        QTRY_COMPARE(shownNames(model), order);
    }

    // The service's pushes: a new template stands first and is selected, a changed one
    // keeps the selection, and a stored order wins over the order the service sends.
    void pushesKeepTheSelection()
    {
        TemplateListModel &model = *m_window->listModel();
        QVERIFY(m_window->selectTemplate(idOf(u"C"_s)));
        // The index of 9 sent along does not count: a template the stored order does not know goes
        // to the top.
        QVERIFY(gateway().insertNewTemplate(richTextTemplate(u"Fresh"_s, 9)->dictionaryToSendToServer()));
        QTRY_COMPARE(shownNames(model).value(0), u"Fresh"_s);
        QCOMPARE(selectedNames(*m_window), QStringList{u"Fresh"_s});

        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        // Starts from the template as the library has it and changes the name alone, so the
        // identifier stays. The model's row serves as the position in the library, which holds
        // because both are in the same order.
        QVariantMap renamed = library().templates().at(model.rowOf(idOf(u"D"_s)))->dictionaryToSendToServer();
        renamed.insert(u"name"_s, u"Dee"_s);
        QVERIFY(gateway().replaceTemplateWithId(idOf(u"D"_s), renamed));
        QTRY_COMPARE(shownNames(model), (QStringList{u"Fresh"_s, u"A"_s, u"B"_s, u"C"_s, u"Dee"_s, u"E"_s}));
        QCOMPARE(selectedNames(*m_window), QStringList{u"B"_s});

        // Each entry's index is the list's size before it is appended, so the places run from 0
        // for E to 5 for Fresh.
        QVariantList reversed;
        for (const QString &name : {u"E"_s, u"D"_s, u"C"_s, u"B"_s, u"A"_s, u"Fresh"_s})
            reversed.append(QVariantMap{{u"uniqueIdentifier"_s, idOf(name)}, {u"index"_s, reversed.size()}});
        Defaults::standard().setValue(TemplatesWindowController::TemplateOrderKey, reversed);
        QVERIFY(library().refreshTemplates());
        QTRY_COMPARE(shownNames(model), (QStringList{u"E"_s, u"Dee"_s, u"C"_s, u"B"_s, u"A"_s, u"Fresh"_s}));
        // B moves from row 2 to row 3 here, so the selection and the working copy have to follow
        // the identifier and not the row.
        QCOMPARE(selectedNames(*m_window), QStringList{u"B"_s});
        QCOMPARE(m_window->workingCopy().value(u"name"_s).toString(), u"B"_s);
    }

    // A rich-text template's picture is made once, then taken from its cache.
    void pictureMadeOnce()
    {
        QVERIFY(m_window->selectTemplate(idOf(u"A"_s)));
        QCOMPARE(m_window->picturesMade(), 1);
        QVERIFY(m_window->pdfView()->document());
        QCOMPARE(m_window->pdfView()->document()->pageCount(), 1);
        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        QVERIFY(m_window->selectTemplate(idOf(u"A"_s)));
        // Three selections, A, B and A again, but two pictures: the second visit to A finds the
        // one made before.
        QCOMPARE(m_window->picturesMade(), 2);
        QCOMPARE(m_window->pdfView()->scaleFactor(), 0.65);
        const LightAndDark grabs = grabLightAndDark(*m_window, u"templatelibrary-overview"_s);
        QVERIFY(!grabs.light.isNull() && grabs.light != grabs.dark);
    }

    // Typed edits go to the service on commit with a thumbnail of the page; cancelling
    // takes the template as stored again.
    void editingCommitsAndCancels()
    {
        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        m_window->beginEditing();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::RTFEditorTab);
        typeInEditor(u" with typed terms"_s);
        auto *name = m_window->findChild<QLineEdit *>(u"templateName"_s);
        name->selectAll();
        QTest::keyClicks(name, u"Bravo"_s);
        grabLightAndDark(*m_window, u"templatelibrary-rtfeditor"_s);
        QVERIFY(m_window->commitChanges());
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::OverviewTab);
        // Looks the template up anew on each call, since the library may hold another object for
        // it once the service has answered. The identifier is still that of "B" although the name
        // changes.
        const auto stored = [this] { return library().templates().at(m_window->listModel()->rowOf(idOf(u"B"_s))); };
        // The commit returns before the service's answer is in. Once the new name shows, the text
        // and the thumbnail have come with the same template and need no wait of their own.
        QTRY_COMPARE(stored()->name(), u"Bravo"_s);
        QVERIFY(stored()->RTFData().contains("with typed terms"));
        QVERIFY(!stored()->thumbnailImage().isNull());
        QCOMPARE(selectedNames(*m_window), QStringList{u"Bravo"_s});

        m_window->beginEditing();
        typeInEditor(u"dropped words"_s);
        m_window->cancelEditing();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::OverviewTab);
        // Both places are checked, because words left in the working copy would return with the
        // next edit even though the editor no longer shows them.
        QVERIFY(!m_window->editorController()->RTFData().contains("dropped words"));
        QVERIFY(!m_window->workingCopy().value(u"RTFData"_s).toByteArray().contains("dropped words"));
    }

    // The preview fills the edited text with the sample client; Done goes back to editing.
    void previewOnSampleData()
    {
        QVERIFY(m_window->selectTemplate(idOf(u"E"_s)));
        m_window->beginEditing();
        // The part between the markers is repeated for each project. The sample client has two, so
        // the line becomes "Template E for A Preview Project; Another Project;".
        typeInEditor(u" for<$BEGIN PROJECT LINE> <PROJECT NAME>;<$END PROJECT LINE>"_s);
        // No alert is expected. If one did open, this would close it, so the test fails with the
        // alert's text and does not hang.
        AlertAnswer unexpected(u"OK"_s);
        m_window->preview();
        QVERIFY2(!unexpected.answered(), qPrintable(unexpected.text()));
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::PreviewTab);
        QPdfDocument *shown = m_window->pdfPreview()->document();
        QVERIFY(shown);
        QCOMPARE(shown->pageCount(), 1);
        const QString text = shown->getAllText(0).text();
        QVERIFY2(text.contains(u"Template E for A Preview Project; Another Project;"_s), qPrintable(text));
        grabLightAndDark(*m_window, u"templatelibrary-preview"_s);
        m_window->doneWithPreview();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::RTFEditorTab);
        // The tag is still in the editor: the preview fills a copy and leaves the edited text as
        // it was.
        QVERIFY(m_window->editorController()->document()->toPlainText().contains(u"<PROJECT NAME>"_s));
    }

    // Closing on an editor tab asks; the answer saves, drops or keeps the edits.
    void closingOnAnEditorTabAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("tab");

        QTest::newRow("save") << u"Save"_s << true << true << TemplateLibraryWindow::OverviewTab;
        QTest::newRow("don't save") << u"Don't Save"_s << true << false << TemplateLibraryWindow::OverviewTab;
        QTest::newRow("cancel") << u"Cancel"_s << false << false << TemplateLibraryWindow::RTFEditorTab;
    }

    void closingOnAnEditorTabAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QFETCH(QString, tab);

        QVERIFY(m_window->selectTemplate(idOf(u"C"_s)));
        m_window->beginEditing();
        typeInEditor(u"kept or not"_s);
        AlertAnswer alert(answer);
        m_window->close();
        QVERIFY(alert.answered());
        QCOMPARE(alert.title(), u"Do you want to save changes to the selected template?"_s);
        QCOMPARE(alert.text(), u"If you do not save, your changes will be lost."_s);
        QCOMPARE(m_window->isVisible(), !closed);
        QCOMPARE(m_window->currentTab(), tab);
        // The typed words stay in the editor after Cancel, because editing goes on, and after
        // Save, because they are now the stored text. They are gone only when the window closes
        // without saving.
        QCOMPARE(m_window->editorController()->RTFData().contains("kept or not"), !closed || saved);
        const auto stored = [this] { return library().templates().at(m_window->listModel()->rowOf(idOf(u"C"_s))); };
        QTRY_COMPARE(stored()->RTFData().contains("kept or not"), saved);
    }

    // A commit, add or delete the service does not take is told; the edits stay, and
    // Save on closing keeps the window open.
    void refusalsAreTold()
    {
        QVERIFY(m_window->selectTemplate(idOf(u"D"_s)));
        m_window->beginEditing();
        typeInEditor(u"precious edit"_s);
        // Without its client the library has nothing to send through, so each change from here on
        // is refused.
        NetClientController::resetSharedInstance();

        {
            // Each answerer lives in a block of its own, so that its timer has stopped before the
            // next one starts; two of them would compete for the same alert.
            AlertAnswer told(u"OK"_s);
            QVERIFY(!m_window->commitChanges());
            QVERIFY(told.answered());
            QVERIFY(told.text().contains(u"Your changes are still here."_s));
        }
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::RTFEditorTab);
        QVERIFY(m_window->editorController()->RTFData().contains("precious edit"));

        {
            // Save commits, which the service refuses again: told, and the window stays.
            AlertAnswer save({u"Save"_s, u"OK"_s});
            m_window->close();
            // Two alerts in a row: the question whether to save, and after Save the news that the
            // commit failed.
            QCOMPARE(save.titles.size(), 2);
            QVERIFY(save.texts.last().contains(u"Your changes are still here."_s));
        }
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::RTFEditorTab);
        QVERIFY(m_window->editorController()->RTFData().contains("precious edit"));

        // Editing has to end first, as adding is refused in editing mode for a different reason
        // and that alert would be taken for the one expected here.
        m_window->cancelEditing();
        {
            AlertAnswer told(u"OK"_s);
            QVERIFY(!m_window->addTemplate(richTextTemplate(u"Refused"_s, 0)));
            QVERIFY(told.answered());
        }
        {
            AlertAnswer told({u"Delete"_s, u"OK"_s});
            m_window->deleteSelectedTemplate();
            // The first alert asks for confirmation and the second reports the failure, so the
            // refusal's text is the last one recorded.
            QCOMPARE(told.titles.size(), 2);
            QVERIFY(told.texts.last().contains(u"was not deleted"_s));
        }
        // A refused add or delete leaves no undo step, since undoing it would reverse something
        // that never happened.
        QCOMPARE(m_window->undoStack().count(), 0);
    }

    // The sheet offers the three groups of default templates; the chosen ones go to the
    // service, stand first and selected, and undo takes them away. While editing, adding
    // is refused.
    void addingFromTheSheet()
    {
        m_window->makeNewTemplate();
        DefaultTemplatesSheet &sheet = *m_window->newTemplateSheet();
        QTRY_VERIFY(sheet.isVisible());
        QCOMPARE(sheet.groups().size(), 3);
        QCOMPARE(sheet.groupList()->item(0)->text(), u"Invoices"_s);
        QCOMPARE(sheet.groupList()->item(1)->text(), u"Statements"_s);
        QCOMPARE(sheet.groupList()->item(2)->text(), u"Reports"_s);
        // The templates listed belong to the first group, which is shown before the user has
        // picked any.
        QCOMPARE(sheet.templateList()->count(), 3);
        // Nothing is added until a template is chosen; Return then leaves the sheet open.
        QAbstractButton *add = sheet.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QVERIFY(!add->isEnabled());
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        const QList<QListWidgetItem *> estimate = sheet.templateList()->findItems(u"Estimate"_s, Qt::MatchExactly);
        QCOMPARE(estimate.size(), 1);
        estimate.first()->setSelected(true);
        QVERIFY(add->isEnabled());
        grabLightAndDark(sheet, u"templatelibrary-sheet"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        // The chosen template travels to the service and back before it is listed, so the first
        // row is waited for.
        QTRY_COMPARE(shownNames(*m_window->listModel()).value(0), u"Estimate"_s);
        QCOMPARE(selectedNames(*m_window), QStringList{u"Estimate"_s});
        QCOMPARE(m_window->undoStack().undoText(), u"Add Template"_s);

        m_window->undoStack().undo();
        QTRY_COMPARE(shownNames(*m_window->listModel()), (QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}));

        QVERIFY(m_window->selectTemplate(idOf(u"A"_s)));
        m_window->beginEditing();
        AlertAnswer refused(u"OK"_s);
        m_window->makeNewTemplate();
        QVERIFY(refused.answered());
        QCOMPARE(refused.title(), u"Editing Mode"_s);
        // The sheet was closed by the addition above and has to stay closed when the window
        // refuses to open it.
        QVERIFY(!sheet.isVisible());
    }

    // Missing resource folders give empty groups, each with a log line.
    void missingDefaultFolders()
    {
        const QTemporaryDir empty;
        DefaultTemplatesSheet sheet(empty.path());
        // Each call allows for one message, and a message that is announced but never comes fails
        // the test, so all three groups have to write their line.
        for (int group = 0; group < 3; ++group)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No default templates in"_s));
        sheet.loadGroups();
        QCOMPARE(sheet.groups().size(), 3);
        for (const DefaultTemplatesSheet::Group &group : sheet.groups())
            QVERIFY(group.templates.isEmpty());
        // Read once: no more log lines until the user's card changes.
        sheet.loadGroups();
        DefaultTemplatesSheet &shown = *m_window->newTemplateSheet();
        shown.loadGroups();
        QVERIFY(shown.hasLoadedGroups());
        // The notification makes the sheet forget that it has read the groups, so the next load
        // reads them again.
        NotificationCenter::defaultCenter().post(u"didChangeUsersABUniqueID"_s, nullptr);
        QVERIFY(!shown.hasLoadedGroups());
    }

    // Deleting asks first; Cancel keeps the template, Delete sends it away, and undo
    // brings it back.
    void deletingAsksAndUndoes()
    {
        QVERIFY(m_window->selectTemplate(idOf(u"C"_s)));
        {
            AlertAnswer keep(u"Cancel"_s);
            m_window->deleteSelectedTemplate();
            QVERIFY(keep.answered());
            // C stands at position 2 of A to E, and the question has to be the one this template
            // words for itself.
            QCOMPARE(keep.title(), library().templates().at(2)->deleteMessageTitle());
        }
        QCOMPARE(library().templates().size(), 5);
        {
            AlertAnswer remove(u"Delete"_s);
            m_window->deleteSelectedTemplate();
            QVERIFY(remove.answered());
        }
        QTRY_COMPARE(shownNames(*m_window->listModel()), (QStringList{u"A"_s, u"B"_s, u"D"_s, u"E"_s}));
        QCOMPARE(m_window->undoStack().undoText(), u"Delete Template"_s);
        m_window->undoStack().undo();
        QTRY_COMPARE(library().templates().size(), 5);
        QVERIFY(shownNames(*m_window->listModel()).contains(u"C"_s));
    }

    // Page layout and margins from the window, answered in their dialogs, go into the
    // working copy and the editor's pages; printed from the print dialog to a PDF file, the
    // template's text stands where the page set-up puts it.
    void pageLayoutMarginsAndPrinting()
    {
        // The margin test types 144 and expects 144 points, so the result depends on this setting
        // of the units.
        Defaults::standard().setValue(MarginController::kUnitsKey, 2);
        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        // Decodes the page set-up from the working copy on every call, so it shows the state after
        // the latest dialog and not an earlier one.
        const auto working = [this] { return PageSetup::fromData(m_window->workingCopy().value(u"printInfoData"_s).toByteArray()).value().pageLayout(); };

        bool answered = false;
        // The page layout dialog blocks its caller, so the answer is queued beforehand and runs
        // inside the dialog's event loop. If the dialog never opens, the flag stays false and the
        // check after the call fails.
        QTimer::singleShot(0, this, [&answered] {
            auto *dialog = qobject_cast<QPageSetupDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Leaving the lambda early must still close the dialog, or the call that opened it
            // would never return. The guard is dismissed just before the dialog is accepted, so
            // that it does not reject it afterwards.
            auto end = qScopeGuard([dialog] { dialog->reject(); });
            dialog->findChild<QRadioButton *>(u"landscape"_s)->click();
            grabLightAndDark(*dialog, u"templatelibrary-pagelayout"_s);
            answered = true;
            end.dismiss();
            dialog->accept();
        });
        m_window->doPageLayout();
        QVERIFY(answered);
        QVERIFY(m_window->isEditing());
        QCOMPARE(working().orientation(), QPageLayout::Landscape);
        const QSizeF paper = working().fullRectPoints().size();
        QVERIFY(paper.width() > paper.height());
        // Page size and working copy have to agree: the editor lays out its pages on the landscape
        // paper as soon as the dialog is accepted.
        QCOMPARE(m_window->editorController()->pageView()->pageRectForPageNumber(0).size(), paper);

        // Unlike the page layout dialog, this sheet does not block, so the test can fill it in
        // directly after the call.
        m_window->showMargins();
        QDialog *sheet = MarginController::sharedInstance().window();
        QVERIFY(sheet && sheet->isVisible());
        auto *left = sheet->findChild<QLineEdit *>(u"leftMargin"_s);
        QVERIFY(left);
        left->selectAll();
        QTest::keyClick(left, Qt::Key_Backspace);
        // Typed over the emptied field as a user would, and applied with OK. The value then has to
        // show twice: in the working copy's margins and in where the editor's text area starts.
        QTest::keyClicks(left, u"144"_s);
        QTest::mouseClick(sheet->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(working().margins(QPageLayout::Point).left(), 144.0);
        QCOMPARE(m_window->editorController()->pageView()->documentRectForPageNumber(0).left(), 144.0);

        const QString printed = m_root->filePath(u"printed.pdf"_s);
        answered = false;
        QTimer::singleShot(0, this, [&answered, printed] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto end = qScopeGuard([dialog] { dialog->reject(); });
            auto *printers = dialog->findChild<QComboBox *>(u"printers"_s);
            QVERIFY(printers);
            // On the platforms where Qt shows its own print dialog, the entry for printing to a
            // file comes last in the list of printers.
            const int toFile = printers->count() - 1;
            printers->setCurrentIndex(toFile);
            // Setting the index from code does not emit this signal, which a combo box keeps for a
            // user's choice. It is sent by hand so that the dialog switches to file output and
            // enables the file name.
            Q_EMIT printers->activated(toFile);
            auto *file = dialog->findChild<QLineEdit *>(u"filename"_s);
            QVERIFY(file && file->isEnabled());
            file->selectAll();
            QTest::keyClick(file, Qt::Key_Backspace);
            QTest::keyClicks(file, printed);
            grabLightAndDark(*dialog, u"templatelibrary-print"_s);
            answered = true;
            end.dismiss();
            dialog->accept();
        });
        m_window->printDocument();
        QVERIFY(answered);
        QFile file(printed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QCOMPARE(PdfTools::pageCount(pdf), 1);
        QCOMPARE(PdfTools::qpdfCheck(pdf), 0);
        // The ink of "Template B" begins where the page set-up's margins put the text.
        const QRect ink = PdfTools::darkBounds(PdfTools::render(pdf, 1));
        // The page is drawn with one pixel to a point, so the left margin of 144 points shows as
        // ink at pixel 144, give or take two.
        QVERIFY2(!ink.isEmpty() && std::abs(ink.left() - 144) <= 2, qPrintable(u"%1, %2"_s.arg(ink.left()).arg(ink.top())));
        // The upper edge gets more room than the left one, because capitals begin somewhat below
        // the top of their line.
        QVERIFY2(std::abs(ink.top() - 72) < 12, qPrintable(QString::number(ink.top())));
        QPdfDocument read;
        QCOMPARE(read.load(printed), QPdfDocument::Error::None);
        QVERIFY2(std::abs(read.pagePointSize(0).width() - paper.width()) < 1 && std::abs(read.pagePointSize(0).height() - paper.height()) < 1,
                 qPrintable(u"%1 x %2"_s.arg(read.pagePointSize(0).width()).arg(read.pagePointSize(0).height())));
    }

    // The drawer's seven groups; tags dragged become their text, each on a line, and a
    // drag holding a group is refused.
    void tagDrawer()
    {
        m_window->toggleInfoView();
        QVERIFY(m_window->drawer()->isVisible());
        TemplateTagsModel &tags = *m_window->drawer()->tags();
        QStringList groups;
        for (int row = 0; row < tags.rowCount(); ++row)
            groups.append(tags.index(row, 0).data().toString());
        QCOMPARE(groups, (QStringList{u"Miscellaneous"_s, u"Statement"_s, u"Employee Tags"_s, u"User Log Tags"_s, u"Client"_s, u"Project"_s, u"Job Event"_s}));
        // Client is the fifth group in the order checked above, hence index 4; mouseDragTags()
        // relies on the same place.
        const QModelIndex client = tags.index(4, 0);
        QVERIFY(tags.rowCount(client) > 1);
        const QModelIndex first = tags.index(0, 0, client);
        const QModelIndex second = tags.index(1, 0, client);
        std::unique_ptr<QMimeData> dragged(tags.mimeData({first, second}));
        QVERIFY(dragged);
        // Each tag is followed by a line break, the last one included, so a dropped tag leaves the
        // text after it on a line of its own.
        QCOMPARE(dragged->text(), first.data().toString() + u'\n' + second.data().toString() + u'\n');
        QVERIFY(first.data().toString().startsWith(u'<'));
        // One group among the dragged rows is enough to refuse the whole drag; the tags beside it
        // are not carried on their own.
        QCOMPARE(tags.mimeData({first, client}), nullptr);
        QVERIFY(!(tags.flags(client) & Qt::ItemIsDragEnabled));
        m_window->drawer()->outlineView()->expand(client);
        grabLightAndDark(*m_window, u"templatelibrary-drawer"_s);
    }

    // The drawer's plain list: every line-block marker the fill knows and the page tags, in
    // the resource's order; dragged, they become their text, each on a line.
    void invoiceTagsList()
    {
        m_window->toggleInfoView();
        TemplateTagsController &list = *m_window->drawer()->invoiceTags();
        QCOMPARE(m_window->drawer()->invoiceTagsView()->model(), &list);
        QVERIFY(m_window->drawer()->invoiceTagsView()->isVisible());
        // Built from the markers the fill itself knows, so a marker added there but not to the
        // resource makes this test fail.
        const QStringList expected = LineBlocks::allMarkers() + QStringList{u"[PAGE NO.]"_s, u"[TOTAL PAGES]"_s};
        QCOMPARE(list.tags(), expected);
        QCOMPARE(list.rowCount(), expected.size());
        const QModelIndex first = list.index(0);
        const QModelIndex last = list.index(list.rowCount() - 1);
        QVERIFY(list.flags(first) & Qt::ItemIsDragEnabled);
        std::unique_ptr<QMimeData> dragged(list.mimeData({first, last}));
        QVERIFY(dragged);
        QCOMPARE(dragged->text(), u"<$BEGIN CLIENT LINE>\n[TOTAL PAGES]\n"_s);
        grabLightAndDark(*m_window->drawer(), u"templatelibrary-drawer-invoicetags"_s);
    }

    // A tag list that is missing or not a list of texts leaves no row it cannot show.
    void damagedInvoiceTags_data()
    {
        QTest::addColumn<QByteArray>("stored"); // nothing: no file at all
        QTest::addColumn<QStringList>("tags");
        // Only the opening of a property list; the rows below add a root element of their own and
        // close it.
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
        QTest::newRow("missing") << QByteArray() << QStringList();
        QTest::newRow("not a property list") << QByteArray("<$BEGIN CLIENT LINE>") << QStringList();
        // A readable property list with the wrong root: the tag inside the dictionary must not be
        // picked up.
        QTest::newRow("a dictionary") << head + "<dict><key>a</key><string>[PAGE NO.]</string></dict></plist>" << QStringList();
        // The number, the empty text and the dictionary are dropped and the two tags keep their
        // order. The escaped brackets of the second one come back as plain ones.
        QTest::newRow("texts among others") << head
                + "<array><string>[PAGE NO.]</string><integer>4</integer><string></string><dict/>"
                  "<string>&lt;$END CLIENT LINE&gt;</string></array></plist>"
                                            << QStringList{u"[PAGE NO.]"_s, u"<$END CLIENT LINE>"_s};
    }

    void damagedInvoiceTags()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, tags);
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"Invoice_Tags.plist"_s);
        // A null array stands for no file, which differs from an empty one. The file object ends
        // with this block, so its contents are on disk before the controller reads them.
        if (!stored.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        // The warning is expected just where the whole list is unusable; a list with some odd
        // entries is read without one.
        if (tags.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"The tag list .* cannot be read"_s));
        TemplateTagsController list(path);
        // Checks the model against Qt's rules for item models and reports a breach as a failure of
        // this test.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.tags(), tags);
        QCOMPARE(list.rowCount(), tags.size());
        for (int row = 0; row < list.rowCount(); ++row)
            QCOMPARE(list.index(row).data().toString(), tags.at(row));
    }

    // An HTML template: its picture is its page, its editor is the source, its thumbnail on
    // commit is its rendered first page, and its preview is the filled page.
    void htmlTemplate()
    {
        // Declared before the hook that points at it, so that it is destroyed after the hook has
        // been taken back.
        const HTMLTemplateThumbnail renderer;
        const ScopedHook<TemplateThumbnail> thumbnails(renderer);
        JUVTemplatePtr web = richTextTemplate(u"Web"_s, 0);
        web->setTemplateFormat(JUVTemplate::HTMLFormat);
        // The rich text from the helper is emptied, so what the window shows can come from the
        // HTML alone.
        web->setRTFData({});
        web->setHTMLString(u"<html><body style=\"background:#fff\"><h1>Web invoice</h1><p>For <CLIENT NAME></p></body></html>"_s);
        QVERIFY(gateway().insertNewTemplate(web->dictionaryToSendToServer()));
        // Nothing selects the template here: a newly pushed one is selected by the window itself.
        QTRY_COMPARE(selectedNames(*m_window), QStringList{u"Web"_s});
        QVERIFY(m_window->pdfView()->document());
        QCOMPARE(m_window->pdfView()->document()->pageCount(), 1);
        QVERIFY(m_window->pdfView()->document()->getAllText(0).text().contains(u"Web invoice"_s));

        m_window->beginEditing();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::HTMLTab);
        auto *source = m_window->findChild<QPlainTextEdit *>(u"HTMLSourceView"_s);
        QVERIFY(source);
        QVERIFY(source->toPlainText().contains(u"<h1>Web invoice</h1>"_s));
        // Typing goes in at the cursor, so it is moved behind the closing tag first and the markup
        // before it stays whole.
        source->moveCursor(QTextCursor::End);
        QTest::keyClicks(source, u"<!-- edited -->"_s);
        grabLightAndDark(*m_window, u"templatelibrary-html"_s);
        m_window->preview();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::HTMLPreviewTab);
        QVERIFY(m_window->htmlPreview()->document());
        QVERIFY(m_window->htmlPreview()->document()->getAllText(0).text().contains(u"Web invoice"_s));
        grabLightAndDark(*m_window, u"templatelibrary-htmlpreview"_s);
        m_window->doneWithPreview();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::HTMLTab);

        QVERIFY(m_window->commitChanges());
        const auto stored = [this, web] { return library().templates().at(m_window->listModel()->rowOf(web->uniqueIdentifier())); };
        QTRY_VERIFY(stored()->HTMLString().contains(u"<!-- edited -->"_s));
        // The page's heading, dark on white, is in the thumbnail: not an empty page.
        const QImage thumbnail = stored()->thumbnailImage();
        QVERIFY(!thumbnail.isNull());
        bool dark = false;
        // Stops at the first pixel darker than middle grey, since a single one shows that the
        // heading was drawn.
        for (int y = 0; y < thumbnail.height() && !dark; ++y)
            for (int x = 0; x < thumbnail.width() && !dark; ++x)
                dark = qGray(thumbnail.pixel(x, y)) < 128;
        QVERIFY(dark);
    }

    // Rows dragged with the pointer between rows of the list, on a display.
    void mouseDragRows()
    {
        // The drag is made by a real pointer through xdotool, which works on an X11 display only.
        if (QGuiApplication::platformName() != u"xcb"_s)
            QSKIP("needs the pointer of a display: tst_templatelibrary_x11 runs it");
        QTableView &list = *m_window->tableView();
        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        // Adds row 2 to the selected row 1, so that pulling at B takes C along.
        list.selectionModel()->select(m_window->listModel()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QRect from = list.visualRect(m_window->listModel()->index(1, 0));
        const QRect gap = list.visualRect(m_window->listModel()->index(4, 0));
        // One pixel below the upper edge of E counts as the gap above it, while the middle of the
        // row would be a drop onto E and be refused. This is the pointer's version of dropping
        // rows 1 and 2 at 4.
        dragWithPointer(list.viewport()->mapToGlobal(from.center()), list.viewport()->mapToGlobal(QPoint(gap.center().x(), gap.top() + 1)));
        QTRY_COMPARE(shownNames(*m_window->listModel()), (QStringList{u"A"_s, u"D"_s, u"B"_s, u"C"_s, u"E"_s}));
        QCOMPARE(selectedNames(*m_window), (QStringList{u"B"_s, u"C"_s}));
    }

    // A tag dragged with the pointer from the drawer into the rich-text editor's page, on a
    // display: dropped on the text it lands where it is dropped, dropped on the empty page
    // below the text at the text's end; each time followed by a line break.
    void mouseDragTags_data()
    {
        QTest::addColumn<qreal>("below"); // points under the middle of the first line
        QTest::addColumn<bool>("first");
        // Far enough down to miss the single line of text, yet still on the visible page.
        QTest::newRow("on the text") << 0.0 << true;
        QTest::newRow("on the empty page") << 200.0 << false;
    }

    void mouseDragTags()
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            QSKIP("needs the pointer of a display: tst_templatelibrary_x11 runs it");
        QFETCH(qreal, below);
        QFETCH(bool, first);
        QVERIFY(m_window->selectTemplate(idOf(u"B"_s)));
        m_window->beginEditing();
        QCOMPARE(m_window->currentTab(), TemplateLibraryWindow::RTFEditorTab);
        m_window->toggleInfoView();
        QTreeView &outline = *m_window->drawer()->outlineView();
        QTRY_VERIFY(outline.isVisible());
        const QModelIndex client = m_window->drawer()->tags()->index(4, 0);
        outline.expand(client);
        const QModelIndex tag = m_window->drawer()->tags()->index(0, 0, client);
        const QString tagText = tag.data().toString();
        outline.scrollTo(tag);
        // Gives the expanded and scrolled tree a moment to settle, as the pointer is sent to a
        // fixed place on the screen.
        QTest::qWait(100);

        RTFTemplateEditor &editor = *m_window->editorController();
        TemplatePageView &page = *editor.pageView();
        const QRectF lineBox = editor.document()->documentLayout()->blockBoundingRect(editor.document()->firstBlock());
        // The line's box is in the text's coordinates and goes through the scene to the view. Two
        // points from the left edge puts the drop before the first letter.
        const QPoint drop = page.mapFromScene(page.textItem()->mapToScene(lineBox.left() + 2, lineBox.center().y() + below));
        QVERIFY(page.viewport()->rect().contains(drop));
        dragWithPointer(outline.viewport()->mapToGlobal(outline.visualRect(tag).center()), page.viewport()->mapToGlobal(drop));
        // On the text the tag and its break come before "Template B"; on the empty page they
        // follow it directly, with no break between the text and the tag.
        const QString expected = first ? QString(tagText + u"\nTemplate B"_s) : QString(u"Template B"_s + tagText + u'\n');
        QTRY_COMPARE(editor.document()->toPlainText(), expected);
        if (first)
            grabLightAndDark(*m_window, u"templatelibrary-tag-dropped"_s);
    }

private:
    // Presses at `from`, moves to `to` and lets go there, by xdotool on the display, while
    // this process takes the events.
    void dragWithPointer(QPoint from, QPoint to)
    {
        // The pointer is moved by a process of its own, because this one has to keep handling
        // events while the drag is under way.
        QProcess pointer;
        const auto at = [](QPoint point) { return QStringList{u"mousemove"_s, QString::number(point.x()), QString::number(point.y())}; };
        QStringList steps = at(from) + QStringList{u"sleep"_s, u"0.3"_s, u"mousedown"_s, u"1"_s, u"sleep"_s, u"0.3"_s};
        // Eight moves in equal parts, so the list sees a movement long enough to begin a drag and
        // then the pointer coming over the target. For a distance of 80 the steps are 10, 20 and
        // so on, and the last one is exactly the end point.
        for (int step = 1; step <= 8; ++step)
            steps += at(from + (to - from) * step / 8) + QStringList{u"sleep"_s, u"0.1"_s};
        steps += QStringList{u"sleep"_s, u"0.5"_s, u"mouseup"_s, u"1"_s};
        pointer.start(u"xdotool"_s, steps);
        QVERIFY(pointer.waitForStarted());
        // This wait keeps the event loop running; waitForFinished() would block it, and neither
        // the drag nor the drop would be handled.
        QTRY_VERIFY_WITH_TIMEOUT(pointer.state() == QProcess::NotRunning, 20000);
        QCOMPARE(pointer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pointer.exitCode(), 0);
    }

    // Types at the end of the rich-text editor's text, as its user would.
    void typeInEditor(const QString &text)
    {
        RTFTemplateEditor &editor = *m_window->editorController();
        // The cursor handed out is a copy, so moving it has no effect on the item until it is set
        // again.
        QTextCursor end = editor.pageView()->textItem()->textCursor();
        end.movePosition(QTextCursor::End);
        editor.pageView()->textItem()->setTextCursor(end);
        // The keys are sent to the view, which passes them on to the item with the focus, so the
        // text has to have it first.
        editor.focusText();
        QTest::keyClicks(editor.pageView(), text);
    }

    // Asked for anew on each call, because cleanup() resets the shared controller and a kept
    // reference would not survive the test.
    TemplatesWindowController &library() { return TemplatesWindowController::sharedTemplatesController(); }
    NetClientGateway gateway() { return NetClientController::sharedInstance().gateway(); }

    // Optional, so that init() gives each test a fresh directory and cleanup() deletes it at a
    // chosen moment.
    std::optional<QTemporaryDir> m_root;
    // These two services and their hooks last for the whole run. Each is declared before its hook,
    // so the hook is taken back while the service still exists.
    WindowedInterfaceServices m_alerts;
    const ScopedHook<UserInterfaceServices> m_answers{m_alerts};
    PaintedPictures m_pictures;
    const ScopedHook<PictureHooks> m_picturesHook{m_pictures};
    std::optional<ScopedHook<TemplateLibraryReceiver>> m_receiver;
    std::unique_ptr<TemplateLibraryWindow> m_window;
};

int main(int argc, char **argv)
{
    // Qt WebEngine takes its context attribute and the page host's scheme only before the
    // application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPageHost::registerScheme();
    QApplication app(argc, argv);
    // Made after the application, because its members install hooks for the interface as soon as
    // it is constructed.
    TestTemplateLibrary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_templatelibrary.moc"
