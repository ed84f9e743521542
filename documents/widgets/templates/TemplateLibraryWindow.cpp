/*
 * Lists the library's templates, edits the selected one as rich text or HTML, previews it with
 * sample data, prints it and sends additions, changes and deletions to the data service. A
 * selection fills m_workingCopy, a dictionary which the name, type and page set-up controls
 * change, while the text stays in the editors until commitChanges or preview joins the two. The
 * current tab tells whether editing is under way: outside the two editor tabs updateViews refills
 * the editors, so an editor tab must be left before the views are reloaded. Accepted additions and
 * deletions go onto an undo stack.
 */
#include "documents/widgets/templates/TemplateLibraryWindow.h"

#include "documents/layout/JUVDataLayout.h"
#include "documents/web/WebViewPDF.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "documents/widgets/DocumentDelivery.h"
#include "documents/widgets/DocumentWidgetsLogging.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/ZYRPDFView.h"
#include "documents/widgets/templates/DefaultTemplatesSheet.h"
#include "documents/widgets/templates/HTMLEditorController.h"
#include "documents/widgets/templates/RTFTemplateEditor.h"
#include "documents/widgets/templates/TemplateListModel.h"
#include "documents/widgets/templates/TemplateTagsDrawer.h"
#include "foundation/SharedInstances.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "shell/setup/DefaultTemplateLoader.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/reports/JUVSampleData.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QUndoCommand>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The tab identifiers are the object names of the stacked pages: showTab finds a page by them and
// currentTab reads them back, so a page's name must not be changed elsewhere.
const QString TemplateLibraryWindow::OverviewTab = u"OverviewTab"_s;
const QString TemplateLibraryWindow::RTFEditorTab = u"RTFEditorTab"_s;
const QString TemplateLibraryWindow::HTMLTab = u"HTMLTab"_s;
const QString TemplateLibraryWindow::PreviewTab = u"PreviewTab"_s;
const QString TemplateLibraryWindow::HTMLPreviewTab = u"HTMLPreviewTabView"_s;
const QString TemplateLibraryWindow::ScaleFactorKey = u"pdfScaleFactor"_s;
const QString TemplateLibraryWindow::FrameKey = u"TemplateWindow"_s;

namespace {

// The key of the window's geometry, written when a close goes through and read by the constructor.
const QString kFrameDefault = u"NSWindow Frame TemplateWindow"_s;

SharedInstance<TemplateLibraryWindow> &windowSlot()
{
    static constinit SharedInstance<TemplateLibraryWindow> slot(SharedInstances::Stage::Interface);
    return slot;
}

// Asked of the controller for each request rather than kept, so a command that waits on the undo
// stack uses the gateway current when it is undone or redone.
NetClientGateway gateway()
{
    return NetClientController::sharedInstance().gateway();
}

// A template change the service takes: adding sends the template, deleting sends it to be
// removed; undoing sends the opposite.
class TemplateRequest : public QUndoCommand
{
public:
    // With adds true a redo inserts and an undo deletes; with false it is the other way round. The
    // dictionary must therefore be fit for inserting in both cases.
    TemplateRequest(const QString &name, const QVariantMap &dictionary, bool adds)
        : QUndoCommand(name)
        , m_dictionary(dictionary)
        , m_adds(adds)
    {
    }

    // The request of the first redo was sent by the window, which tells a refusal.
    void redo() override
    {
        // QUndoStack::push calls redo at once. That first call finds m_sent false, sets it and
        // sends nothing; after an undo the next redo finds it true and sends. Without the flag
        // each addition or deletion would reach the service twice.
        if (std::exchange(m_sent, true))
            send(m_adds);
    }
    void undo() override { send(!m_adds); }

private:
    void send(bool add) const
    {
        // A refusal is only told: the undo stack has moved on all the same, as a command cannot
        // report failure to it.
        const bool taken = add ? gateway().insertNewTemplate(m_dictionary) : gateway().deleteTemplateWithInfo(m_dictionary);
        if (!taken)
            UserInterfaceServices::current().runAlert(
                UserInterfaceServices::AlertStyle::Critical, QObject::tr("Templates"),
                QObject::tr("The data service did not take the change of the template \"%1\".").arg(m_dictionary.value(u"name"_s).toString()));
    }

    QVariantMap m_dictionary;
    bool m_adds;
    bool m_sent = false;
};

// Renders the first page for a template's thumbnail. A PDF that does not load or has no page gives
// a null image. The document reads from the buffer and the buffer from the local data, so they are
// declared in that order and go in the reverse one.
QImage firstPage(const QByteArray &pdf)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    // Twice the thumbnail's size, so that fitting it smooths the text.
    const double scale = 2.0 * JUVTemplate::ThumbnailSize / std::max(points.width(), points.height());
    return document.render(0, (points * scale).toSize());
}

} // namespace

// Replaces the PDF behind a view. The three members form a chain, the document reading from the
// buffer and the buffer from data, so it is taken apart from the view downwards before data
// changes and put together again from data upwards. Empty data leaves the view without a document,
// which is how a picture is cleared.
void TemplateLibraryWindow::ShownPdf::show(ZYRPDFView &view, const QByteArray &pdf)
{
    view.setDocument(nullptr);
    document.close();
    buffer.close();
    data = pdf;
    if (data.isEmpty())
        return;
    // QBuffer ignores setBuffer while it is open, hence the close above.
    buffer.setBuffer(&data);
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    view.setDocument(&document);
}

// Made at the first call, and again at the first call after resetSharedWindow has emptied the
// slot. References from before a reset must not be kept.
TemplateLibraryWindow &TemplateLibraryWindow::sharedWindow()
{
    SharedInstance<TemplateLibraryWindow> &slot = windowSlot();
    if (!slot)
        slot.reset(new TemplateLibraryWindow(TemplatesWindowController::sharedTemplatesController(), JUVTemplate::defaultTemplatesRoot()));
    return *slot;
}

void TemplateLibraryWindow::resetSharedWindow()
{
    windowSlot().reset();
}

void TemplateLibraryWindow::showLibrary()
{
    TemplateLibraryWindow &window = sharedWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

void TemplateLibraryWindow::registerDefaults()
{
    // Only a fallback for users who have not stored a scale. The constructor registers it before
    // it reads the key.
    Defaults::standard().registerDefaults({{ScaleFactorKey, 0.65}});
}

// The order of the steps matters. The overview tab and the settings create the model, the table,
// the picture view and the fields which the selection handler and updateViews use, so both come
// before the library's signal is connected and before the first updateViews at the end.
TemplateLibraryWindow::TemplateLibraryWindow(TemplatesWindowController &library, const QString &defaultsRoot, QWidget *parent)
    : QMainWindow(parent)
    , m_library(library)
{
    registerDefaults();
    setObjectName(FrameKey);
    setWindowTitle(tr("Templates"));
    // QUndoStack takes a limit only while it is empty, so it is set before anything can be pushed.
    m_undo.setUndoLimit(100);

    m_tabs = new QStackedWidget(this);
    m_tabs->setObjectName(u"tabView"_s);
    m_editor = new RTFTemplateEditor(this);
    m_htmlEditor = new HTMLEditorController(this);
    m_pdfPreview = new ZYRPDFView(this);
    m_htmlPreview = new ZYRPDFView(this);

    // Wraps the content in a page that bears the identifier as its object name. The vertical
    // layout is relied on later: the editor bars and the Done rows are inserted at its top through
    // a cast to QVBoxLayout.
    const auto page = [this](const QString &identifier, QWidget *content) {
        auto *tab = new QWidget(m_tabs);
        tab->setObjectName(identifier);
        auto *layout = new QVBoxLayout(tab);
        layout->addWidget(content, 1);
        m_tabs->addWidget(tab);
        return tab;
    };
    page(OverviewTab, makeOverviewTab());
    makeSettings();
    // Only the two editor tabs enter the map, and showTab uses that to know where the shared
    // settings belong.
    m_editorBars.insert(RTFEditorTab, makeEditorBar(page(RTFEditorTab, m_editor)));
    m_editorBars.insert(HTMLTab, makeEditorBar(page(HTMLTab, m_htmlEditor->view())));
    for (const auto &[identifier, view] : {std::pair{PreviewTab, m_pdfPreview}, std::pair{HTMLPreviewTab, m_htmlPreview}}) {
        QWidget *tab = page(identifier, view);
        auto *done = new QPushButton(tr("Done"), tab);
        done->setObjectName(u"doneWithPreview"_s);
        connect(done, &QPushButton::clicked, this, &TemplateLibraryWindow::doneWithPreview);
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(done);
        static_cast<QVBoxLayout *>(tab->layout())->insertLayout(0, row);
    }
    setCentralWidget(m_tabs);
    m_drawer = new TemplateTagsDrawer(this);
    addDockWidget(Qt::RightDockWidgetArea, m_drawer);
    m_drawer->hide();

    // The stored scale first, then the save names, under which a kept scale wins.
    m_pdfView->setScaleFactor(Defaults::standard().doubleForKey(ScaleFactorKey));
    m_pdfView->setSaveName(u"TemplatePreviewAttributes"_s);
    m_pdfPreview->setSaveName(u"InvoicePreview"_s);

    m_sheet = new DefaultTemplatesSheet(defaultsRoot, this);
    connect(m_sheet, &QDialog::accepted, this, &TemplateLibraryWindow::chooseTemplate);
    NotificationCenter::defaultCenter().addObserver(this, u"didChangeUsersABUniqueID"_s, nullptr, [this](const Notification &) { m_sheet->forgetGroups(); });

    connect(&m_library, &TemplatesWindowController::listChanged, this, &TemplateLibraryWindow::listChanged);

    restoreGeometry(Defaults::standard().dataForKey(kFrameDefault));
    // Without stored geometry restoreGeometry changes nothing, and the window gets this first
    // size.
    if (!Defaults::standard().hasStoredValue(kFrameDefault))
        resize(900, 620);
    showTab(OverviewTab);
    updateViews();
}

// The PDF documents are members and die before the views, which are child widgets deleted by the
// base class. The views let go of them here so that none is left pointing at a destroyed document.
TemplateLibraryWindow::~TemplateLibraryWindow()
{
    m_pdfView->setDocument(nullptr);
    m_pdfPreview->setDocument(nullptr);
    m_htmlPreview->setDocument(nullptr);
}

QWidget *TemplateLibraryWindow::makeOverviewTab()
{
    m_model = new TemplateListModel(m_library, this);
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(u"templateList"_s);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Dropping between rows moves templates instead of overwriting the row below the pointer; the
    // model reports the outcome through rowsDropped.
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->setDropIndicatorShown(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setDefaultSectionSize(36);
    m_tableView->setIconSize(QSize(32, 32));
    m_tableView->horizontalHeader()->setSectionResizeMode(TemplateListModel::NameColumn, QHeaderView::Stretch);
    connect(m_tableView, &QTableView::doubleClicked, this, &TemplateLibraryWindow::showEditView);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Set while listChanged restores the selection. Handling those changes here would
        // overwrite the working copy in the middle of an edit.
        if (m_ignoreSelection)
            return;
        rememberSelection();
        loadWorkingCopy();
        updateViews();
    });
    connect(m_model, &TemplateListModel::rowsDropped, this, [this](int first, int count) {
        // The dropped rows become the selection again, over all columns. Three rows dropped at row
        // 2 select rows 2 to 4, as 2 + 3 - 1 = 4.
        m_tableView->selectionModel()->select(QItemSelection(m_model->index(first, 0), m_model->index(first + count - 1, TemplateListModel::ColumnCount - 1)),
                                              QItemSelectionModel::ClearAndSelect);
    });

    m_pdfView = new ZYRPDFView(this);
    m_pdfView->setObjectName(u"templatePicture"_s);

    auto *buttons = new QHBoxLayout;
    for (const auto &[name, text, action] : {std::tuple{u"makeNewTemplate"_s, tr("Add…"), &TemplateLibraryWindow::makeNewTemplate},
                                             std::tuple{u"deleteSelectedTemplate"_s, tr("Delete"), &TemplateLibraryWindow::deleteSelectedTemplate},
                                             std::tuple{u"beginEditing"_s, tr("Edit"), &TemplateLibraryWindow::beginEditing},
                                             std::tuple{u"toggleInfoView"_s, tr("Tags"), &TemplateLibraryWindow::toggleInfoView}}) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    }
    auto *defaults = new QToolButton(this);
    defaults->setObjectName(u"loadDefaults"_s);
    defaults->setText(tr("Default Templates"));
    defaults->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(defaults);
    const QList<std::pair<QString, int>> kinds = {{tr("Load Default Invoices"), int(JUVTemplate::InvoiceType)},
                                                  {tr("Load Default Statements"), int(JUVTemplate::StatementType)},
                                                  {tr("Load Default Reports"), int(JUVTemplate::ReportType)}};
    for (const auto &kind : kinds) {
        const int type = kind.second;
        menu->addAction(kind.first, this, [this, type] { loadDefaultTemplates(type); });
    }
    defaults->setMenu(menu);
    buttons->addWidget(defaults);
    buttons->addStretch();
    auto *left = new QWidget(this);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tableView, 1);
    column->addLayout(buttons);
    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(m_pdfView);
    split->setStretchFactor(1, 1);
    return split;
}

void TemplateLibraryWindow::makeSettings()
{
    m_settings = new QWidget(this);
    m_settings->setObjectName(u"settings"_s);
    m_settings->hide();
    m_nameField = new QLineEdit(m_settings);
    m_nameField->setObjectName(u"templateName"_s);
    // textEdited comes only from typing, not from setText, so loadWorkingCopy can fill the field
    // without writing back into the dictionary it reads from.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString &name) { m_workingCopy.insert(u"name"_s, name); });
    m_typeBox = new QComboBox(m_settings);
    m_typeBox->setObjectName(u"templateType"_s);
    m_typeBox->addItem(tr("Invoice"), int(JUVTemplate::InvoiceType));
    m_typeBox->addItem(tr("Report"), int(JUVTemplate::ReportType));
    m_typeBox->addItem(tr("Statement"), int(JUVTemplate::StatementType));
    // As with the name, activated comes only from the user's choice and not from setCurrentIndex.
    // The type is read from the row's data because the rows are not in the order of any type
    // number.
    connect(m_typeBox, &QComboBox::activated, this, [this](int row) { templateTypeChanged(m_typeBox->itemData(row).toInt()); });
    m_formatBox = new QComboBox(m_settings);
    m_formatBox->setObjectName(u"templateFormat"_s);
    m_formatBox->addItem(tr("Rich Text"), int(JUVTemplate::RichTextFormat));
    m_formatBox->addItem(tr("HTML"), int(JUVTemplate::HTMLFormat));
    // The format is the editor's: a template changes it only by becoming a report.
    m_formatBox->setEnabled(false);
    auto *row = new QHBoxLayout(m_settings);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_nameField, 1);
    row->addWidget(m_typeBox);
    row->addWidget(m_formatBox);
}

// Builds the row of buttons above an editor and returns it, so that showTab can put the settings
// at its front. Each editor tab has its own buttons but both share the one settings widget.
QHBoxLayout *TemplateLibraryWindow::makeEditorBar(QWidget *tab)
{
    auto *row = new QHBoxLayout;
    const QList<std::tuple<QString, QString, void (TemplateLibraryWindow::*)()>> actions = {
        {u"preview"_s, tr("Preview"), &TemplateLibraryWindow::preview},
        {u"doPageLayout"_s, tr("Page Layout…"), &TemplateLibraryWindow::doPageLayout},
        {u"showMargins"_s, tr("Margins…"), &TemplateLibraryWindow::showMargins},
        {u"printDocument"_s, tr("Print…"), &TemplateLibraryWindow::printDocument},
        {u"toggleInfoView"_s, tr("Tags"), &TemplateLibraryWindow::toggleInfoView},
        {u"cancelEditing"_s, tr("Cancel Editing"), &TemplateLibraryWindow::cancelEditing},
    };
    for (const auto &[name, text, action] : actions) {
        auto *button = new QPushButton(text, tab);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
    }
    auto *commit = new QPushButton(tr("Commit Changes"), tab);
    commit->setObjectName(u"commitChanges"_s);
    commit->setDefault(true);
    connect(commit, &QPushButton::clicked, this, &TemplateLibraryWindow::commitChanges);
    row->addWidget(commit);
    static_cast<QVBoxLayout *>(tab->layout())->insertLayout(0, row);
    return row;
}

// Gives the object name of the shown page, or an empty string while the stack has none.
QString TemplateLibraryWindow::currentTab() const
{
    return m_tabs->currentWidget() ? m_tabs->currentWidget()->objectName() : QString();
}

// An unknown identifier changes nothing. For an editor tab the name, type and format fields move
// into its bar first; for the other tabs the map gives a null bar and the fields stay where they
// were last.
void TemplateLibraryWindow::showTab(const QString &identifier)
{
    QWidget *tab = m_tabs->findChild<QWidget *>(identifier, Qt::FindDirectChildrenOnly);
    if (!tab)
        return;
    if (QHBoxLayout *bar = m_editorBars.value(identifier)) {
        // Taken from the other editor's bar, whose layout lets go of it.
        bar->insertWidget(0, m_settings, 1);
        m_settings->show();
    }
    m_tabs->setCurrentWidget(tab);
}

// The preview tabs do not count as editing, though closeEvent asks about unsaved changes there
// too.
bool TemplateLibraryWindow::isEditing() const
{
    const QString tab = currentTab();
    return tab == RTFEditorTab || tab == HTMLTab;
}

// With several rows selected, the last of the selected rows stands for the selection; it is the
// one edited, shown and previewed. Null when nothing is selected.
std::shared_ptr<JUVTemplate> TemplateLibraryWindow::selectedTemplate() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->templateAt(rows.last().row());
}

bool TemplateLibraryWindow::selectTemplate(const QString &identifier)
{
    const int row = m_model->rowOf(identifier);
    if (row < 0)
        return false;
    m_tableView->selectRow(row);
    return true;
}

// Keeps identifiers rather than rows or indexes, since a reset of the list makes those worthless.
void TemplateLibraryWindow::rememberSelection()
{
    m_selected.clear();
    for (const QModelIndex &row : m_tableView->selectionModel()->selectedRows())
        m_selected.append(m_model->data(row, TemplateListModel::IdentifierRole).toString());
}

void TemplateLibraryWindow::restoreSelection(const QStringList &identifiers)
{
    QItemSelection selection;
    // Identifiers that are no longer in the list are left out, so a deleted template simply drops
    // out of the selection.
    for (const QString &identifier : identifiers)
        if (const int row = m_model->rowOf(identifier); row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, TemplateListModel::ColumnCount - 1));
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Brings the window in line after the library's list has changed. A newly inserted template
// becomes the selection, any other change keeps the templates that were selected before, found
// again by identifier. Selection, working copy and views follow in this order, as each is made
// from the one before.
void TemplateLibraryWindow::listChanged(TemplatesWindowController::ListChange change, const QString &identifier)
{
    const QStringList selected = m_selected;
    {
        // The list was reset; the passing selection is not the user's.
        const QScopedValueRollback ignoring(m_ignoreSelection, true);
        restoreSelection(change == TemplatesWindowController::ListChange::Inserted ? QStringList{identifier} : selected);
    }
    // The handler was silenced above, so the remembered identifiers are brought up to date by
    // hand.
    rememberSelection();
    // A push never takes the edits: the working copy stays until committed or cancelled.
    if (!isEditing())
        loadWorkingCopy();
    if (change == TemplatesWindowController::ListChange::Inserted)
        m_tableView->scrollTo(m_model->index(m_model->rowOf(identifier), 0));
    updateViews();
}

// Fills the working copy and the fields from the selected template, discarding whatever the
// working copy held; callers make sure no edit is lost. With nothing selected the dictionary is
// empty and the name is blank. A type or format that a box does not offer makes findData give -1,
// which leaves the box without a choice.
void TemplateLibraryWindow::loadWorkingCopy()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    m_workingCopy = selected ? selected->dictionary() : QVariantMap();
    m_nameField->setText(m_workingCopy.value(u"name"_s).toString());
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_workingCopy.value(u"templateType"_s).toInt()));
    m_formatBox->setCurrentIndex(m_formatBox->findData(m_workingCopy.value(u"templateFormat"_s).toInt()));
}

// Shows the selection in the editors and the picture. Outside the editor tabs the editor text
// comes from the working copy; inside them the editors are left alone, since they hold the user's
// unsaved text. The picture is made from the selected template itself, so it does not show edits
// that have not been committed.
void TemplateLibraryWindow::updateViews()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    // Nothing selected empties both editors and the picture, except during editing.
    if (!selected || m_ignoreSelection) {
        if (isEditing())
            return;
        m_editor->setRTFData({});
        setEditorHtml({});
        m_picture.show(*m_pdfView, {});
        return;
    }
    if (!isEditing()) {
        const std::shared_ptr<JUVTemplate> working = JUVTemplate::initWithDictionary(m_workingCopy);
        if (selected->templateFormat() == JUVTemplate::RichTextFormat) {
            m_editor->setPrintInfo(working->printInfo().value_or(PageSetup::shared()));
            m_editor->setRTFData(working->RTFData());
        } else {
            setEditorHtml(working->HTMLString());
        }
    }
    showPicture(*selected);
}

// Shows the template's PDF, made at most once for as long as the template keeps it cached. Rich
// text goes through the data layout, HTML of a version above 3 through the paginator, and older
// HTML through the web view.
void TemplateLibraryWindow::showPicture(JUVTemplate &shown)
{
    QByteArray pdf = shown.cachedPDFData();
    // An empty cached value counts as no picture, so the template is rendered for it.
    // m_picturesMade counts these renderings, including those that fail.
    if (pdf.isEmpty()) {
        ++m_picturesMade;
        const QPageLayout page = shown.printInfo().value_or(PageSetup::shared()).pageLayout();
        QString error;
        if (shown.templateFormat() == JUVTemplate::RichTextFormat) {
            JUVDataLayout layout;
            if (layout.setRTFData(shown.RTFData())) {
                // The template's own page set-up comes first; without one the layout keeps the
                // set-up it has after reading the RTF.
                layout.setPageSetup(shown.printInfo().value_or(layout.pageSetup()));
                pdf = layout.PDFData();
            }
            error = layout.errorString();
        } else {
            // The files are written before the folders are looked at, so that images the HTML
            // refers to can be found. The temporary folder is preferred, then the template's own;
            // if neither is a directory, the folder stays empty.
            shown.writeLocalFilesToDisk();
            QString folder;
            for (const std::optional<QString> &candidate : {shown.tempFolderPath(), shown.folderPath()})
                if (candidate && QFileInfo(*candidate).isDir()) {
                    folder = *candidate;
                    break;
                }
            if (shown.templateVersion() > 3) {
                // Made at the first paginated template and kept for the later ones.
                if (!m_paginator)
                    m_paginator = std::make_unique<ZYRHTMLPaginator>();
                // The full sheet in points, without margins: storePageSetup sets them to zero for
                // these versions, and the HTML lays out its own.
                m_paginator->setPageSize(page.fullRect(QPageLayout::Point).size());
                if (m_paginator->paginate(shown.HTMLString().toUtf8(), folder, &error))
                    pdf = m_paginator->pdfData();
            } else {
                pdf = WebViewPDF::PDFDataFromHtml(shown.HTMLString().toUtf8(), folder, page, &error);
            }
        }
        if (pdf.isEmpty())
            qCWarning(lcDocumentWidgets).noquote() << "No picture of the template" << shown.name() << error;
        shown.setCachedPDFData(pdf);
    }
    // Also called with an empty PDF, so that a failed rendering does not leave the picture of the
    // template shown before.
    m_picture.show(*m_pdfView, pdf);
}

QString TemplateLibraryWindow::editorHtml() const
{
    return m_htmlEditor->string();
}

void TemplateLibraryWindow::setEditorHtml(const QString &html)
{
    m_htmlEditor->setString(html);
}

void TemplateLibraryWindow::beginEditing()
{
    showEditView();
    if (isEditing() && currentTab() == HTMLTab)
        m_htmlEditor->textView()->viewport()->update();
}

// Opens the editor that fits the selected template's format and gives it the keyboard. The
// editor's text is not loaded here; updateViews has put it there while no editor tab was shown.
void TemplateLibraryWindow::showEditView()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    if (!selected)
        return;
    const bool richText = selected->templateFormat() == JUVTemplate::RichTextFormat;
    showTab(richText ? RTFEditorTab : HTMLTab);
    if (richText)
        m_editor->focusText();
    else
        m_htmlEditor->view()->setFocus();
}

void TemplateLibraryWindow::doneWithPreview()
{
    beginEditing();
}

// Joins the working copy with the editor's text, adds a thumbnail and sends the result to the
// service. False means that nothing was selected or the service refused; after a refusal the
// editor stays open with the text, and closeEvent uses the result to keep the window open.
bool TemplateLibraryWindow::commitChanges()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    if (!selected)
        return false;
    const std::shared_ptr<JUVTemplate> working = JUVTemplate::initWithDictionary(m_workingCopy);
    if (working->templateFormat() == JUVTemplate::RichTextFormat) {
        working->setRTFData(m_editor->RTFData());
        working->setThumbnailFromPicture(firstPage(m_editor->PDFData()));
    } else {
        working->setHTMLString(editorHtml());
        // The rendered first page, not the rich-text editor's.
        if (working->makeThumbnail() == JUVTemplate::ThumbnailResult::NotAvailable)
            qCWarning(lcDocumentWidgets).noquote() << "No thumbnail for the template" << working->name();
    }
    // Stored before sending, so that after a refusal the working copy already holds the text and
    // thumbnail and a second try starts from them.
    m_workingCopy = working->dictionary();
    if (!gateway().replaceTemplateWithId(working->uniqueIdentifier(), working->dictionaryToSendToServer())) {
        tell(tr("The changes of the template \"%1\" were not saved: the data service did not take them. Your changes are still here.").arg(working->name()));
        return false;
    }
    // The tab changes first: updateViews would otherwise still see an editor tab and leave the
    // editors as they are.
    showTab(OverviewTab);
    loadWorkingCopy();
    updateViews();
    return true;
}

// Drops the edits by reading the selected template again. Leaving the editor tab has to come first
// here as well, or updateViews would not refill the editors.
void TemplateLibraryWindow::cancelEditing()
{
    showTab(OverviewTab);
    loadWorkingCopy();
    updateViews();
}

void TemplateLibraryWindow::closeEvent(QCloseEvent *event)
{
    // The preview tabs are reached from an editor, so they ask as well; only the overview closes
    // without a question.
    if (currentTab() != OverviewTab) {
        const int answer = UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Critical, tr("Do you want to save changes to the selected template?"),
            tr("If you do not save, your changes will be lost."), {tr("Save"), tr("Don't Save"), tr("Cancel")}, 2);
        // The answers are positions in the button list: 0 saves, 1 discards, 2 cancels. Cancelling
        // keeps the window open, and so does a save that commitChanges reports as failed, since
        // closing then would lose the edits.
        if (answer == 2 || (answer == 0 && !commitChanges())) {
            event->ignore();
            return;
        }
        if (answer == 1)
            cancelEditing();
        showTab(OverviewTab);
    }
    Defaults::standard().setValue(kFrameDefault, saveGeometry());
    event->accept();
}

// Shows the edited template filled with sample data. It works on a template of its own made from
// the working copy and the editor's text, so neither the working copy nor the service is changed.
// Each failure is told and leaves the current tab in place, because the preview tab is shown only
// once its PDF has been handed over.
void TemplateLibraryWindow::preview()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    if (!selected)
        return;
    const std::shared_ptr<JUVTemplate> working = JUVTemplate::initWithDictionary(m_workingCopy);
    if (working->templateFormat() == JUVTemplate::RichTextFormat)
        working->setRTFData(m_editor->RTFData());
    else
        working->setHTMLString(editorHtml());
    working->writeLocalFilesToDisk();
    QString error;
    std::unique_ptr<JUVDataLayout> layout = InvoiceFill::dataLayoutFromTemplate(*working, &error);
    if (!layout) {
        tell(tr("The template cannot be previewed: %1").arg(error));
        return;
    }
    const std::shared_ptr<ClientSpec> client = JUVSampleData::clientSpecForPreview();
    // Clients and invoice information must be in the layout before replaceTags, which fills the
    // tags from them.
    layout->setClients({client});
    layout->setOtherInfo(InvoiceFill::invoiceInfoForClient(*client, client->projectSpecs()));
    if (!layout->replaceTags()) {
        tell(tr("The template cannot be previewed: %1").arg(layout->errorString()));
        return;
    }
    if (working->templateFormat() == JUVTemplate::RichTextFormat) {
        layout->setPageSetup(working->printInfo().value_or(layout->pageSetup()));
        // The layout goes at the end of this method; the view goes on reading the copy of the PDF
        // that m_preview keeps.
        m_preview.show(*m_pdfPreview, layout->PDFData());
        showTab(PreviewTab);
    } else if (working->templateVersion() > 3) {
        if (!layout->loadHTMLForPagination(&error)) {
            tell(tr("The template cannot be previewed: %1").arg(error));
            return;
        }
        m_preview.show(*m_pdfPreview, layout->htmlPaginator()->pdfData());
        showTab(PreviewTab);
    } else {
        const QByteArray pdf = layout->PDFDataFromWebView(&error);
        if (pdf.isEmpty()) {
            tell(tr("The template cannot be previewed: %1").arg(error));
            return;
        }
        // The older HTML has its own view and its own holder, so it does not displace the PDF of
        // the other preview tab.
        m_htmlPreviewPdf.show(*m_htmlPreview, pdf);
        showTab(HTMLPreviewTab);
    }
}

// The page set-up as edited but perhaps not committed. Where the working copy has none that can be
// read, the shared one is used.
PageSetup TemplateLibraryWindow::workingPageSetup() const
{
    return PageSetup::fromData(m_workingCopy.value(u"printInfoData"_s).toByteArray()).value_or(PageSetup::shared());
}

void TemplateLibraryWindow::doPageLayout()
{
    if (!selectedTemplate())
        return;
    // Entered before the panel opens, so that a change of the page shows in the editor and can be
    // committed or cancelled there.
    if (!isEditing())
        beginEditing();
    // The controller is shared, so it may still hold another user's delegate and page. Both are
    // set anew before its panel is opened.
    MarginController &margins = MarginController::sharedInstance();
    margins.setDelegate(&m_marginsDelegate);
    margins.setPageSetup(workingPageSetup());
    margins.doPageLayout();
}

void TemplateLibraryWindow::showMargins()
{
    if (!selectedTemplate())
        return;
    MarginController &margins = MarginController::sharedInstance();
    margins.setDelegate(&m_marginsDelegate);
    margins.setPageSetup(workingPageSetup());
    margins.pageMargins();
}

// Puts a page set-up into the working copy, where commitChanges picks it up, and into the
// rich-text editor, so that both agree. Nothing is sent to the service here.
void TemplateLibraryWindow::storePageSetup(const PageSetup &pageSetup)
{
    PageSetup stored = pageSetup;
    // A paginated page lays out its own margins.
    if (JUVTemplate::initWithDictionary(m_workingCopy)->templateVersion() > 3) {
        QPageLayout layout = stored.pageLayout();
        // The minimum goes first, because QPageLayout in its standard mode refuses margins below
        // the minimum and would keep the old ones.
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(QMarginsF());
        stored.setPageLayout(layout);
    }
    m_workingCopy.insert(u"printInfoData"_s, stored.data());
    m_editor->setPrintInfo(stored);
}

void TemplateLibraryWindow::printDocument()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    if (!selected)
        return;
    QPrinter printer;
    // Set before the dialog opens, so that it starts with the template's paper and orientation and
    // the user's choice there has the last word.
    printer.setPageLayout(workingPageSetup().pageLayout());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The pages as documents print them, each filling its sheet: the text edited, else the
    // picture of the selected template. The text document's own printing would lay the
    // page set-up's margins inside the printer's.
    bool printed = false;
    if (isEditing() && selected->templateFormat() == JUVTemplate::RichTextFormat) {
        QByteArray pdf = m_editor->PDFData();
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::ReadOnly);
        // Reads from the local buffer, which therefore has to last until the pages are printed.
        QPdfDocument pages;
        pages.load(&buffer);
        printed = DocumentDelivery::printPages(pages, printer);
    } else {
        printed = DocumentDelivery::printPages(m_picture.document, printer);
    }
    if (!printed)
        tell(tr("The template could not be printed."));
}

void TemplateLibraryWindow::toggleInfoView()
{
    m_drawer->setVisible(!m_drawer->isVisible());
}

void TemplateLibraryWindow::templateTypeChanged(int type)
{
    m_workingCopy.insert(u"templateType"_s, type);
    // A report template is always rich text.
    if (type == JUVTemplate::ReportType) {
        m_workingCopy.insert(u"templateFormat"_s, int(JUVTemplate::RichTextFormat));
        m_formatBox->setCurrentIndex(m_formatBox->findData(int(JUVTemplate::RichTextFormat)));
    }
}

void TemplateLibraryWindow::loadDefaultTemplates(int templateType)
{
    DefaultTemplateLoader::loadTemplatesFromDirectory(JUVTemplate::defaultTemplatesFolder(templateType), false);
}

// Offers the default templates in a sheet. During editing it is refused, since a template added
// then would take over the selection. The sheet's open returns at once; the choice arrives later
// through accepted in chooseTemplate.
void TemplateLibraryWindow::makeNewTemplate()
{
    if (isEditing()) {
        UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Warning, tr("Editing Mode"),
            tr("Finish editing by clicking \"Commit Changes\" or \"Cancel Editing\", you will then be able to add a new template."));
        return;
    }
    m_sheet->loadGroups();
    m_sheet->open();
}

void TemplateLibraryWindow::chooseTemplate()
{
    for (const std::shared_ptr<JUVTemplate> &chosen : m_sheet->selectedTemplates()) {
        // Each copy gets its own identifier, so the same default template can be added several
        // times. It is in upper case and without braces, in the form "3F2A0C1E-...". A refused
        // template does not stop those after it.
        chosen->setUniqueIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        addTemplate(chosen);
    }
}

bool TemplateLibraryWindow::addTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate)
{
    const QVariantMap dictionary = jobTemplate->dictionaryToSendToServer();
    if (!gateway().insertNewTemplate(dictionary)) {
        tell(tr("The template \"%1\" was not added: the data service did not take it.").arg(jobTemplate->name()));
        return false;
    }
    // Pushed only once the service has taken the template, so the stack holds no addition that
    // never happened. The push's own redo sends nothing. The list is not touched here; it follows
    // through the library's listChanged.
    m_undo.push(new TemplateRequest(tr("Add Template"), dictionary, true));
    return true;
}

void TemplateLibraryWindow::deleteSelectedTemplate()
{
    const std::shared_ptr<JUVTemplate> selected = selectedTemplate();
    if (!selected || isEditing())
        return;
    // Cancel first: neither Return's default nor a close deletes.
    const int answer = UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, selected->deleteMessageTitle(),
                                                                 selected->deleteMessage(), {tr("Cancel"), tr("Delete")}, 0);
    if (answer != 1)
        return;
    // Collected before the first deletion, because a deletion may change the list and with it the
    // selected rows.
    QList<std::shared_ptr<JUVTemplate>> chosen;
    for (const QModelIndex &row : m_tableView->selectionModel()->selectedRows())
        chosen.append(m_model->templateAt(row.row()));
    for (const std::shared_ptr<JUVTemplate> &each : std::as_const(chosen))
        if (each)
            deleteTemplate(each);
}

bool TemplateLibraryWindow::deleteTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate)
{
    const QVariantMap dictionary = jobTemplate->dictionary();
    if (!gateway().deleteTemplateWithInfo(dictionary)) {
        tell(tr("The template \"%1\" was not deleted: the data service did not take the request.").arg(jobTemplate->name()));
        return false;
    }
    // The request keeps the form of the dictionary that adding sends, not the one just used for
    // deleting, because its undo inserts the template again.
    m_undo.push(new TemplateRequest(tr("Delete Template"), jobTemplate->dictionaryToSendToServer(), false));
    showTab(OverviewTab);
    updateViews();
    return true;
}

// Reports a failure in an alert under the window's title. Callers use it after the fact and then
// return, so it asks nothing.
void TemplateLibraryWindow::tell(const QString &text)
{
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, windowTitle(), text);
}
