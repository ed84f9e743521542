/*
 * Turns a client, a project and a template into an invoice or estimate held as editable rich text,
 * which the user can print, mail, export or store in the archive. Opening checks the template and
 * the address card first, then creates the window, applies the page settings and fills the text as
 * a single undo group. The text document is from then on the source of the screen, the PDF, the
 * printout and the RTF, and one set of page settings lays out all four. Closing a window with
 * changes asks whether to save, and a failed save keeps it open.
 */
#include "documents/widgets/classic/ClassicInvoiceWindow.h"

#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/windows/ScreenFit.h"
#include "documents/classic/ClassicInvoiceText.h"
#include "documents/delivery/ArchivedInvoiceAutomation.h"
#include "documents/tags/FillText.h"
#include "documents/widgets/InvoiceFill.h"
#include "documents/widgets/classic/ClassicTemplate.h"
#include "documents/widgets/classic/ClassicTextReport.h"
#include "foundation/dates/Clock.h"
#include "foundation/interface/UserInterfaceServices.h"
#include "foundation/io/PathSafety.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"
#include "panes/clients/ClientListController.h"
#include "panes/projects/ProjectListController.h"
#include "shell/registry/SubsystemEntries.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/projects/ProjectSpec.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Looks a string up in the window's translation context, so that free functions and members draw
// on the same translations.
QString trClassic(const char *text)
{
    return QCoreApplication::translate("ClassicInvoiceWindow", text);
}

// The folder of the last RTF export, where saveAsRTFWithDialog opens its dialog the next time.
const QString SaveDirectoryKey = u"SaveRTFDDirectory"_s;

// Where the next window opens; each one further down and to the right.
QPoint s_cascadePoint;

// The editor of the paged mode draws where each page ends.
class PagedTextEdit : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;
    // Height of a page's text area in the editor's pixels, set by updatePageGeometry; 0 turns the
    // page lines off.
    qreal pageHeight = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The text is painted first, so the dashed lines lie on top of it.
        QTextEdit::paintEvent(event);
        if (pageHeight <= 0 || lineWrapMode() != FixedPixelWidth)
            return;
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
        // Page ends are counted in document coordinates, and the painter works in the viewport:
        // with pages of 864 pixels and the view scrolled down by 500, the first line is drawn at
        // 364.
        const int offset = verticalScrollBar()->value();
        const qreal height = document()->documentLayout()->documentSize().height();
        // Starts at the end of the first page and stops short of the text's end: a text 2000
        // pixels high with pages of 864 gets lines at 864 and 1728, and a text shorter than one
        // page gets none.
        for (qreal y = pageHeight; y < height; y += pageHeight)
            painter.drawLine(QPointF(0, y - offset), QPointF(lineWrapColumnOrWidth(), y - offset));
    }
};

// Keeps the paper of the shared page setup but sets portrait and margins of 72 points, which is
// one inch. The units change to points first, because setMargins takes its numbers in the layout's
// current units.
QPageLayout defaultLayout()
{
    QPageLayout layout = PageSetup::shared().pageLayout();
    layout.setUnits(QPageLayout::Point);
    layout.setOrientation(QPageLayout::Portrait);
    layout.setMargins(QMarginsF(72, 72, 72, 72));
    return layout;
}

// The document page by page on the device's page, laid out for it; nothing but the text, no
// page numbers. Whether it painted.
bool paintPages(const QTextDocument &source, QPagedPaintDevice &device)
{
    // Works on a clone, since the page size and the paint device set here would otherwise lay out
    // the text in the editor anew.
    std::unique_ptr<QTextDocument> document(source.clone());
    // The layout has to measure fonts at the device's resolution; with screen metrics the lines
    // would break in other places than the page size in device pixels calls for.
    document->documentLayout()->setPaintDevice(&device);
    const QSizeF body = device.pageLayout().paintRectPixels(device.logicalDpiX()).size();
    document->setPageSize(body);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const int pages = document->pageCount();
    for (int page = 0; page < pages; ++page) {
        // Beginning the painter has already opened the first page, so a new one is asked for only
        // between pages; otherwise the output would start with a blank sheet.
        if (page > 0)
            device.newPage();
        // Saved and restored around each page, so that the shift and the clip of one page do not
        // add up with those of the next.
        painter.save();
        // The document is one tall strip, of which each page shows a window: with a body 1000
        // pixels high, the page with index 2 shows 2000 to 3000, moved up by 2000.
        const QRectF shown(0, page * body.height(), body.width(), body.height());
        painter.translate(0, -shown.top());
        painter.setClipRect(shown);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = shown;
        // Text without a colour of its own takes it from the palette; black keeps it readable on
        // paper when the desktop uses light text on a dark ground.
        context.palette.setColor(QPalette::Text, Qt::black);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

// Points in the editor's pixels.
qreal pixelsPerPoint(const QWidget &widget)
{
    return widget.logicalDpiX() / 72.0;
}

} // namespace

QVariantMap ClassicInvoiceWindow::shippedTemplate()
{
    return ClassicTemplate::dictionary(ClassicTemplate::InvoiceFolder);
}

// Makes an empty window with default page settings. The address card, the estimate flag and the
// toolbar come from openInvoiceForClient, and the text from build, which has to run after them.
ClassicInvoiceWindow::ClassicInvoiceWindow(const ClientSpec &client, const std::shared_ptr<ProjectSpec> &project, const QVariantMap &templateDictionary)
    : m_document(new QTextDocument(this))
    , m_templateDictionary(templateDictionary)
    , m_clientIdentifier(client.uniqueIdentifier())
    , m_clientName(client.clientName())
    , m_project(project)
{
    // The window frees itself on closing, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_printInfo.setPageLayout(defaultLayout());
    m_printInfo.setHorizontalPagination(PageSetup::Pagination::FitToPage);
    m_textView = new PagedTextEdit(this);
    m_textView->setDocument(m_document);
    m_textView->setAcceptRichText(true);
    setCentralWidget(m_textView);
    // Notes the undo step at which each group ends, because one group can span several steps. With
    // ends at 12 and 15, undoing the second group and typing one that ends at 13 drops 15 and
    // leaves 12 and 13.
    connect(m_document, &QTextDocument::undoCommandAdded, this, [this] {
        // A new group drops the groups undone before it.
        const int end = m_document->availableUndoSteps();
        while (!m_groupEnds.isEmpty() && m_groupEnds.last() >= end)
            m_groupEnds.removeLast();
        m_groupEnds.append(end);
        updateEdited();
    });
    // Undoing and redoing add no command, so the handler above does not run for them; these two
    // signals keep the modified mark right in those cases.
    connect(m_document, &QTextDocument::undoAvailable, this, &ClassicInvoiceWindow::updateEdited);
    connect(m_document, &QTextDocument::contentsChanged, this, &ClassicInvoiceWindow::updateEdited);
    resize(ScreenFit::sizeWithinScreen(*this, QSize(680, 800)));
    // A null point means that no window has opened yet: the first one goes to 40, 40, the second
    // to 62, 62.
    if (s_cascadePoint.isNull())
        s_cascadePoint = QPoint(40, 40);
    move(s_cascadePoint);
    s_cascadePoint += QPoint(22, 22);
}

ClassicInvoiceWindow::~ClassicInvoiceWindow() = default;

// Returns null, after an alert, when the template holds no text or the client has no address card;
// both are tested before the window exists, so a refusal leaves nothing to clean up. Otherwise the
// window is shown and owns itself.
ClassicInvoiceWindow *ClassicInvoiceWindow::openInvoiceForClient(const ClientSpec &client, const std::shared_ptr<ProjectSpec> &project,
                                                                 const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents,
                                                                 const QVariantMap &templateDictionary)
{
    UserInterfaceServices &services = UserInterfaceServices::current();
    if (templateDictionary.value(ClassicInvoiceText::HeadKey).toByteArray().isEmpty()) {
        services.runAlert(UserInterfaceServices::AlertStyle::Critical, trClassic("Classic Invoice"), trClassic("The classic template holds no text."));
        return nullptr;
    }
    std::optional<ContactCard> card = ClientSpec::addressBookRecordForClientWithId(client.uniqueIdentifier());
    if (!card) {
        services.runAlert(UserInterfaceServices::AlertStyle::Critical, trClassic("Classic Invoice"),
                          trClassic("The client %1 has no address card to address the invoice to. Add one in the client's details.").arg(client.clientName()));
        return nullptr;
    }
    auto *window = new ClassicInvoiceWindow(client, project, templateDictionary);
    // The card and the estimate flag are set ahead of build, which reads the card for the address
    // and the flag to decide whether a number is drawn.
    window->m_card = std::move(card);
    window->m_estimate = project && project->projectDisplayCode() == ProjectSpec::EstimateList;
    window->setupToolbar(true);
    // Qt puts the modified mark in place of [*], driven by setWindowModified in updateEdited.
    window->setWindowTitle(client.clientName() + u"[*]"_s);
    // Forced, so that the page geometry is applied even if the paged flag already has this value.
    window->setHasMultiplePages(true, true);
    window->setPrintAttributes(templateDictionary.value(ClassicTemplate::PrintAttributesKey).toMap());
    window->build(jobEvents);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Works on exactly one selected project; none or several end in a warning and a null result.
ClassicInvoiceWindow *ClassicInvoiceWindow::openForSelectedProject()
{
    UserInterfaceServices &services = UserInterfaceServices::current();
    const ProjectListController *list = ProjectListController::sharedInstance();
    const QList<std::shared_ptr<ProjectSpec>> selected = list ? list->selectedProjects() : QList<std::shared_ptr<ProjectSpec>>();
    if (selected.size() != 1) {
        services.runAlert(UserInterfaceServices::AlertStyle::Warning, trClassic("Classic Invoice"),
                          trClassic("Select one project to make its classic invoice."));
        return nullptr;
    }
    // The invoice is built from the specs the gateway returns for the selection, not from the
    // list's own objects. A failed read, an empty answer and an unknown client all end in the same
    // alert.
    const auto projects = NetClientController::sharedInstance().gateway().projectSpecsForInvoiceFromProjects(selected);
    const auto client = ClientListController::clientSpecForId(selected.first()->clientIdentifier());
    if (!projects || projects->isEmpty() || !client) {
        services.runAlert(UserInterfaceServices::AlertStyle::Critical, trClassic("Classic Invoice"),
                          trClassic("The project could not be read from the data service."));
        return nullptr;
    }
    const std::shared_ptr<ProjectSpec> &project = projects->first();
    return openInvoiceForClient(*client, project, invoiceEvents(*project));
}

// Picks the rows to bill at the top level, leaving out retainers and rows that are children of a
// row already taken. Rows A, A1, R, B, with A1 a child of A and R a retainer, give A and B. This
// relies on a parent being listed before its children.
QList<std::shared_ptr<JobEventGroupSpec>> ClassicInvoiceWindow::invoiceEvents(const ProjectSpec &invoiceRows)
{
    QSet<const JobEventGroupSpec *> children;
    QSet<QString> retainers;
    for (const auto &retainer : invoiceRows.retainerEventsForInvoice())
        retainers.insert(retainer->uniqueIdentifier());
    QList<std::shared_ptr<JobEventGroupSpec>> events;
    for (const auto &row : invoiceRows.jobEvents()) {
        // Children are matched by object and retainers by identifier, so a child row has to be the
        // same object that its parent holds.
        if (children.contains(row.get()) || retainers.contains(row->uniqueIdentifier()))
            continue;
        for (const auto &child : row->children())
            children.insert(child.get());
        events.append(row);
    }
    return events;
}

void ClassicInvoiceWindow::registerEntries(SubsystemEntries &entries)
{
    entries.registerEntry(SubsystemEntries::Entry::OpenClassicInvoice, [] { openForSelectedProject(); });
    entries.registerEntry(SubsystemEntries::Entry::OpenClassicTextReport, [] { ClassicTextReport::openForSelectedClients(); });
}

// Fills the empty document and keeps the figures that save needs later. Meant to run once for a
// window, after the card and the estimate flag are set.
void ClassicInvoiceWindow::build(const QList<std::shared_ptr<JobEventGroupSpec>> &jobEvents)
{
    for (const auto &event : jobEvents) {
        event->setProjectSpec(m_project);
        m_jobEvents.append(event);
    }
    // An estimate gets no number. For an invoice this is the next free number at opening time;
    // save looks again, since another invoice may take it while the window is open.
    m_invoiceNumber = m_estimate ? QString() : InvoiceFill::nextInvoiceNumber();
    ClassicInvoiceText text(*m_document, m_templateDictionary, m_project);
    if (!m_invoiceNumber.isEmpty())
        text.setInvoiceNumber(m_invoiceNumber);
    // The opening is one undo group: undoing it leaves nothing to save.
    QTextCursor group(m_document);
    // The helpers below edit the document through cursors of their own; the open block joins their
    // edits into one undo group, and it has to be closed before the modified state is worked out.
    group.beginEditBlock();
    text.createTopOfInvoice();
    text.replaceUserPlacedStrings(true);
    ClassicInvoiceText::replaceNameAndAddressForClient(m_card, *m_document);
    text.removeUnwantedStrings();
    text.createMiddleOfInvoice(m_jobEvents);
    FillText::releaseHeld(*m_document);
    group.endEditBlock();
    // These are taken from the fill, and save stores them as they are: editing an amount or a date
    // in the text afterwards changes the text, not the stored values.
    m_invoiceAmount = text.invoiceAmount();
    m_dueDate = text.dueDate();
    m_billedIdentifiers = text.billedIdentifiers();
    updateEdited();
}

// Counts the undo groups that are in effect now. With ends at 12 and 15, undoing the later group
// puts the position at 12 and the count at 1; undoing both gives 0, which shouldClose takes as
// nothing to save.
int ClassicInvoiceWindow::changeCount() const
{
    const int position = m_document->availableUndoSteps();
    return int(std::count_if(m_groupEnds.cbegin(), m_groupEnds.cend(), [position](int end) { return end <= position; }));
}

void ClassicInvoiceWindow::updateEdited()
{
    setWindowModified(changeCount() > 0);
}

// Builds the toolbar with the mail menu, print, margins, page setup and the page switch; the Save
// As item is added only on request.
void ClassicInvoiceWindow::setupToolbar(bool withSaveItem)
{
    m_toolbar = addToolBar(trClassic("Document"));
    m_toolbar->setObjectName(u"My Document Toolbar Identifier"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(false);

    QPixmap mailIcon = QIcon::fromTheme(u"mail-send"_s, style()->standardIcon(QStyle::SP_ArrowForward)).pixmap(32, 32);
    m_mailButton = new AlwaysPopUpImage(mailIcon, QPixmap(), m_toolbar);
    m_mailButton->setObjectName(u"Mail Report Item Identifier"_s);
    m_mailButton->setFixedSize(32, 32);
    m_mailButton->setToolTip(mailLabel());
    // Each menu item carries its tag to mailInvoice. A false result with an empty error means that
    // the user cancelled or the tag is unknown, so the alert appears only when there is a text to
    // show.
    const auto addMail = [this](const QString &title, const QString &icon, int tag) {
        QAction *item = m_mailButton->addItemWithTitle(title, QIcon::fromTheme(icon), this, [this, tag] {
            QString error;
            if (!mailInvoice(tag, &error) && !error.isEmpty()) {
                UserInterfaceServices::current().beep();
                UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, trClassic("Error"), error);
            }
        });
        item->setData(tag);
    };
    addMail(trClassic("PDF Attachment"), u"mail-attachment"_s, PDFAttachment);
    m_mailButton->addSeparator();
    addMail(trClassic("Text Using Mail"), u"mail-message-new"_s, TextUsingMail);
    addMail(trClassic("PDF Attachment Using Mail"), u"mail-send"_s, PDFAttachmentUsingMail);
    addMail(trClassic("PDF Attachment Using Second Mail Program"), u"mail-forward"_s, SecondMailProgram);
    m_toolbar->addWidget(m_mailButton)->setObjectName(u"Mail Invoice With Mail Item Identifier"_s);
    if (withSaveItem) {
        QAction *save = m_toolbar->addAction(QIcon::fromTheme(u"document-save-as"_s, style()->standardIcon(QStyle::SP_DialogSaveButton)),
                                             trClassic("Save As..."), this, &ClassicInvoiceWindow::saveAsRTFWithDialog);
        save->setObjectName(u"SaveASRTFDItemIdentifier"_s);
        save->setToolTip(trClassic("Save invoice as an RTF file"));
    }
    QAction *print = m_toolbar->addAction(QIcon::fromTheme(u"document-print"_s, style()->standardIcon(QStyle::SP_FileIcon)), trClassic("Print"), this,
                                          &ClassicInvoiceWindow::printDocument);
    print->setObjectName(u"print"_s);
    print->setToolTip(trClassic("Print Your Invoice"));
    QAction *margins = m_toolbar->addAction(QIcon::fromTheme(u"document-page-setup"_s, style()->standardIcon(QStyle::SP_FileDialogDetailedView)),
                                            trClassic("Margins..."), this, &ClassicInvoiceWindow::showMargins);
    margins->setObjectName(u"margins"_s);
    QAction *layout = m_toolbar->addAction(QIcon::fromTheme(u"document-properties"_s, style()->standardIcon(QStyle::SP_FileDialogInfoView)),
                                           trClassic("Page Setup..."), this, &ClassicInvoiceWindow::doPageLayout);
    layout->setObjectName(u"pageSetup"_s);
    QAction *pages = m_toolbar->addAction(QIcon::fromTheme(u"view-paged"_s, style()->standardIcon(QStyle::SP_FileDialogListView)), trClassic("Pages"));
    // setHasMultiplePages finds the action by this name, so the two have to stay the same.
    pages->setObjectName(u"pages"_s);
    pages->setCheckable(true);
    pages->setChecked(true);
    // Connected after the check mark is set, so that building the toolbar does not switch the
    // mode.
    connect(pages, &QAction::toggled, this, [this](bool paged) { setHasMultiplePages(paged); });
}

QString ClassicInvoiceWindow::mailLabel() const
{
    return trClassic("E-Mail your invoice");
}

QString ClassicInvoiceWindow::documentKind() const
{
    return m_estimate ? trClassic("Estimate") : trClassic("Invoice");
}

// Switches between page width and window width. Without force, a call that changes nothing returns
// early and leaves the geometry and the focus alone.
void ClassicInvoiceWindow::setHasMultiplePages(bool paged, bool force)
{
    if (paged == m_hasMultiplePages && !force)
        return;
    m_hasMultiplePages = paged;
    if (QToolBar *bar = m_toolbar) {
        for (QAction *item : bar->actions()) {
            if (item->objectName() == u"pages"_s) {
                // Blocked, because the check mark is only following the mode here; its toggled
                // signal would call this method again.
                const QSignalBlocker blocker(item);
                item->setChecked(paged);
            }
        }
    }
    updatePageGeometry();
    m_textView->setFocus();
}

// Carries the page settings over to the editor: wrap width, page lines and scroll bar. It has to
// run after each change of m_printInfo or of the paged flag, or the screen no longer matches the
// printout.
void ClassicInvoiceWindow::updatePageGeometry()
{
    // The cast holds because the constructor creates m_textView as a PagedTextEdit.
    auto *view = static_cast<PagedTextEdit *>(m_textView);
    const qreal scale = pixelsPerPoint(*view);
    // The area inside the margins: Letter paper of 612 by 792 points with margins of 72 leaves 468
    // by 648, which at 96 dots per inch wraps at 624 pixels and draws a line every 864.
    const QRectF text = m_printInfo.pageLayout().paintRect(QPageLayout::Point);
    if (m_hasMultiplePages) {
        view->setLineWrapMode(QTextEdit::FixedPixelWidth);
        view->setLineWrapColumnOrWidth(int(std::lround(text.width() * scale)));
        view->pageHeight = text.height() * scale;
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        view->setLineWrapMode(QTextEdit::WidgetWidth);
        view->pageHeight = 0;
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // pageHeight is a plain field, so changing it repaints nothing by itself.
    view->viewport()->update();
}

// Counts on a clone, which leaves the editor's own layout alone. The unpaged mode counts as one
// page, and the paged mode gives at least 1.
int ClassicInvoiceWindow::numberOfPages() const
{
    if (!m_hasMultiplePages)
        return 1;
    // Laid out page by page as printing lays it out, at the editor's resolution.
    std::unique_ptr<QTextDocument> paged(m_document->clone());
    paged->documentLayout()->setPaintDevice(m_textView->viewport());
    paged->setPageSize(m_printInfo.pageLayout().paintRectPixels(m_textView->logicalDpiX()).size());
    return std::max(1, paged->pageCount());
}

// The way to replace the page settings as a whole, since it brings the editor's geometry along.
void ClassicInvoiceWindow::setPrintInfo(const PageSetup &printInfo)
{
    m_printInfo = printInfo;
    updatePageGeometry();
}

// Takes over page settings stored in a template. An empty map resets everything to the default
// layout; otherwise the values present are laid over the current settings.
void ClassicInvoiceWindow::setPrintAttributes(const QVariantMap &attributes)
{
    if (attributes.isEmpty()) {
        PageSetup fresh;
        fresh.setPageLayout(defaultLayout());
        fresh.setHorizontalPagination(PageSetup::Pagination::FitToPage);
        setPrintInfo(fresh);
        return;
    }
    QPageLayout layout = m_printInfo.pageLayout();
    // The paper and margin numbers below are in points, so the layout has to count in points
    // before the margins are set.
    layout.setUnits(QPageLayout::Point);
    const QSizeF paper(attributes.value(u"PaperSizeWidth"_s).toDouble(), attributes.value(u"PaperSizeHeight"_s).toDouble());
    // A missing key reads as 0, so the current paper stays unless both sides are given. The empty
    // margins set the minimum to zero, which lets small margins through below.
    if (paper.width() > 0 && paper.height() > 0)
        layout.setPageSize(QPageSize(paper, QPageSize::Point), QMarginsF());
    // Only the value 1 means landscape; other values give portrait, and a missing key keeps the
    // current orientation.
    if (attributes.contains(u"PaperOrientation"_s))
        layout.setOrientation(attributes.value(u"PaperOrientation"_s).toInt() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A margin without a stored value becomes 72 points, whatever the current layout has.
    const QMarginsF margins(attributes.value(u"LeftMargin"_s, 72).toDouble(), attributes.value(u"TopMargin"_s, 72).toDouble(),
                            attributes.value(u"RightMargin"_s, 72).toDouble(), attributes.value(u"BottomMargin"_s, 72).toDouble());
    layout.setMargins(margins);
    m_printInfo.setPageLayout(layout);
    setPrintInfo(m_printInfo);
}

// Hands this window's settings to the shared controller and becomes its delegate before the dialog
// opens, since the controller may still hold those of another window. doPageLayout does the same
// for the paper.
void ClassicInvoiceWindow::showMargins()
{
    MarginController &margins = MarginController::sharedInstance();
    margins.setPageSetup(m_printInfo);
    margins.setDelegate(this);
    margins.pageMargins();
}

void ClassicInvoiceWindow::doPageLayout()
{
    MarginController &margins = MarginController::sharedInstance();
    margins.setPageSetup(m_printInfo);
    margins.setDelegate(this);
    margins.doPageLayout();
}

// A window already stored, or marked so by closeSaved, closes without a question; otherwise
// shouldClose decides, and ignoring the event keeps the window open.
void ClassicInvoiceWindow::closeEvent(QCloseEvent *event)
{
    if (m_saved || shouldClose()) {
        // The window is deleted after closing, so the shared controller must not keep pointing to
        // it. A delegate set by another window stays.
        if (MarginController::sharedInstance().delegate() == this)
            MarginController::sharedInstance().setDelegate(nullptr);
        event->accept();
    } else {
        event->ignore();
    }
}

// True when the window may go: nothing changed, the user gave up the changes, or the save
// succeeded.
bool ClassicInvoiceWindow::shouldClose()
{
    if (changeCount() == 0)
        return true;
    UserInterfaceServices &services = UserInterfaceServices::current();
    const QString title = m_estimate ? trClassic("Save Estimate") : trClassic("Save Invoice");
    const QString text = (m_estimate ? trClassic("Do you want to save this estimate with client named %1")
                                     : trClassic("Do you want to save this invoice with client named %1"))
                             .arg(clientName());
    const int answer
        = services.runAlert(UserInterfaceServices::AlertStyle::Critical, title, text, {trClassic("Save"), trClassic("Don't Save"), trClassic("Cancel")}, 2);
    // The answer is the button's place in the list: 0 saves, 1 closes without saving, and anything
    // else counts as Cancel and keeps the window open.
    if (answer == 1)
        return true;
    if (answer != 0)
        return false;
    QString error;
    if (save(&error))
        return true;
    services.runAlert(UserInterfaceServices::AlertStyle::Critical, title, error);
    return false;
}

// Maps each billed identifier to the last modified date its event had in this window, for the
// gateway to receive with the commit. Retainers are added from the project, because invoiceEvents
// left them out of m_jobEvents.
QVariantMap ClassicInvoiceWindow::fillStamps() const
{
    QVariantMap stamps;
    QList<std::shared_ptr<JobEventGroupSpec>> all = ClassicInvoiceText::resolveChildrenForEvents(m_jobEvents);
    if (m_project)
        all += m_project->retainerEventsForInvoice();
    for (const auto &event : std::as_const(all)) {
        for (const auto &each : QList<std::shared_ptr<JobEventGroupSpec>>{event} + event->children()) {
            // Only what the text really billed gets a stamp: an event A with children A1 and A2,
            // of which A and A1 were billed, gives two entries. An event met twice still has one,
            // as the map is keyed by identifier.
            if (m_billedIdentifiers.contains(each->uniqueIdentifier()))
                stamps.insert(each->uniqueIdentifier(), each->lastModifiedDate());
        }
    }
    return stamps;
}

// Stores the invoice in the archive through the gateway. The number is checked first, so that the
// PDF and the RTF made after it carry the number that is stored. On failure the reason goes to
// error, if given, and the window stays unsaved.
bool ClassicInvoiceWindow::save(QString *error)
{
    auto failed = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_estimate) {
        // Another invoice took the number meanwhile: the text shows the next free one, and
        // the user saves what it shows.
        bool shown = false;
        bool free = false;
        const QString next = InvoiceFill::nextInvoiceNumber();
        // Both conversions run before the flags are read, as the comparison stands first. With
        // 1041 shown and 1043 next, the text changes to 1043 and this save fails; the next one
        // passes if 1043 is still free. A number that is not a plain integer skips the check.
        if (m_invoiceNumber.toLongLong(&shown) < next.toLongLong(&free) && shown && free) {
            const QString taken = m_invoiceNumber;
            m_invoiceNumber = next;
            ClassicInvoiceText::replaceShownInvoiceNumber(*m_document, next);
            return failed(trClassic("The invoice number %1 was given to another invoice meanwhile. The invoice now shows the next free number, %2; "
                                    "save again to store it.")
                              .arg(taken, next));
        }
    }
    // Made before the archive record, so a failed PDF ends the save with nothing sent.
    const QByteArray pdf = pdfData();
    if (pdf.isEmpty())
        return failed(trClassic("The invoice's PDF could not be made."));
    auto document = std::make_shared<ArchivedInvoice>();
    RtfWriter writer;
    writer.setPageSettings(RtfPageSettings::fromPageLayout(m_printInfo.pageLayout()));
    // The text is kept as RTF beside the PDF, both taken from the document as the user has edited
    // it.
    document->setInvoiceData(writer.write(m_document));
    document->setPersistentPDFData(pdf);
    document->setPrintAttributes(m_templateDictionary.value(ClassicTemplate::PrintAttributesKey).toMap());
    document->setPrintInfo(m_printInfo);
    if (!m_estimate) {
        document->setInvoiceNumber(m_invoiceNumber);
        document->setDueDate(m_dueDate);
    }
    document->setInvoiceAmount(m_invoiceAmount.toDouble());
    document->setDate(Clock::current().now());
    document->setClientIdentifier(m_clientIdentifier);
    document->setClientSpec(m_clientIdentifier, m_clientName);
    if (m_project) {
        document->setProjectNumber(m_project->projectNumber());
        document->setProjectIDs({m_project->uniqueIdentifier()});
    }
    document->setJobEventIDs(m_billedIdentifiers);
    document->setIsEstimate(m_estimate);
    QString reason;
    // An empty reason from the gateway is reported as no answer, so that the user does not get a
    // blank alert.
    if (!NetClientController::sharedInstance().gateway().commitArchivedDocument(document, m_clientIdentifier, fillStamps(), &reason))
        return failed(reason.isEmpty() ? trClassic("The data service did not answer.") : reason);
    // Set only once the commit has succeeded, and before the signal, so a listener that closes the
    // window meets no question.
    m_saved = true;
    Q_EMIT archivedInvoiceChanged(document->uniqueIdentifier());
    return true;
}

// Applies the window's own layout, so that paper and margins match the editor's pages. Full page
// stays off, which puts the painter's origin at the margins, where paintPages expects it.
void ClassicInvoiceWindow::printToPrinter(QPrinter &printer) const
{
    printer.setPageLayout(m_printInfo.pageLayout());
    printer.setFullPage(false);
    paintPages(*m_document, printer);
}

// Returns the document as PDF bytes, or an empty array if painting failed; save and mailPDF test
// for that.
QByteArray ClassicInvoiceWindow::pdfData() const
{
    // A printer of its own, so that the window's print settings stay as they are.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageLayout(m_printInfo.pageLayout());
    writer.setCreator(QCoreApplication::applicationName());
    if (!paintPages(*m_document, writer))
        return {};
    // paintPages has ended the painter by now, which completes the PDF; the bytes taken any
    // earlier would lack its end.
    buffer.close();
    return data;
}

void ClassicInvoiceWindow::printDocument()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_printInfo.pageLayout());
    auto *dialog = new QPrintDialog(&printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (dialog->exec() == QDialog::Accepted)
        printToPrinter(printer);
}

// The first address on the client's card, so the order there decides; empty without a card or an
// address.
QString ClassicInvoiceWindow::mailAddress() const
{
    return m_card && !m_card->emails.isEmpty() ? m_card->emails.first().value : QString();
}

// Writes the PDF to a private temporary folder and hands its path to the mail program. The file is
// left in place here, since the message refers to it by path.
bool ClassicInvoiceWindow::mailPDF(const QString &address, const QString &subject, QString *error) const
{
    const QString folder = PathSafety::privateTemporaryFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = trClassic("No private temporary folder could be made for the PDF.");
        return false;
    }
    // Named after the invoice number or, for an estimate, which has none, after the client, cut to
    // what a file name may hold by fileNamePart.
    const QString name = documentKind() + u' ' + ArchivedInvoiceAutomation::fileNamePart(m_invoiceNumber.isEmpty() ? clientName() : m_invoiceNumber);
    QSaveFile file(QDir(folder).filePath(name.trimmed() + u".pdf"_s));
    const QByteArray pdf = pdfData();
    // QSaveFile puts the file under its final name only on commit, so a failed or short write
    // leaves no half PDF to attach.
    if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        if (error)
            *error = trClassic("The PDF could not be written: %1").arg(file.errorString());
        return false;
    }
    return ArchivedInvoiceAutomation::runMail(ArchivedInvoiceAutomation::mailArguments(address, subject, QString(), file.fileName()), error);
}

bool ClassicInvoiceWindow::mailInvoice(int tag, QString *error)
{
    const QString address = mailAddress();
    // An estimate has no number, which leaves a blank at the end; the calls below trim it, so the
    // subject reads "Estimate".
    const QString subject = documentKind() + u' ' + m_invoiceNumber;
    switch (tag) {
    case TextUsingMail:
        return ArchivedInvoiceAutomation::runMail(ArchivedInvoiceAutomation::mailArguments(address, subject.trimmed(), m_document->toPlainText(), QString()),
                                                  error);
    case PDFAttachment: {
        const QString attachment = m_estimate ? trClassic("Estimate.pdf") : trClassic("Invoice.pdf");
        const int answer = UserInterfaceServices::current().runAlert(
            UserInterfaceServices::AlertStyle::Informational, trClassic("Email"),
            trClassic("Click OK to send email to %1 with %2 as an attachment.  If this address is not correct, change the order of your client's email "
                      "addresses on the client's card.")
                .arg(address, attachment),
            {trClassic("OK"), trClassic("Cancel")}, 1);
        // Cancelling returns false and leaves error empty, which the toolbar takes as no reason
        // for an alert.
        if (answer != 0)
            return false;
        return mailPDF(address, subject.trimmed(), error);
    }
    case PDFAttachmentUsingMail:
    case SecondMailProgram:
        return mailPDF(address, subject.trimmed(), error);
    default:
        return false;
    }
}

// Exports a copy with the window's page settings. It does not mark the invoice as saved, so
// closing the window still asks about the archive.
bool ClassicInvoiceWindow::saveAsRTF(const QString &path, QString *error) const
{
    RtfWriter writer;
    writer.setPageSettings(RtfPageSettings::fromPageLayout(m_printInfo.pageLayout()));
    const QByteArray rtf = writer.write(m_document);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.commit()) {
        if (error)
            *error = trClassic("The file %1 could not be written: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

// Closes without the question about saving, since closeEvent tests m_saved before it calls
// shouldClose.
void ClassicInvoiceWindow::closeSaved()
{
    m_saved = true;
    close();
}

// Asks for a file and exports to it; false if the user cancels or the writing fails, with an alert
// only for the failure.
bool ClassicInvoiceWindow::saveAsRTFWithDialog()
{
    Defaults &defaults = Defaults::standard();
    QString folder = defaults.stringForKey(SaveDirectoryKey);
    // The remembered folder may have been removed or renamed since, in which case the home folder
    // takes its place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    // The number, else the client's name, else the window's title (a report's).
    QString base = !m_invoiceNumber.isEmpty() ? m_invoiceNumber : clientName();
    if (base.isEmpty())
        base = windowTitle().remove(u"[*]"_s);
    const QString proposed = ArchivedInvoiceAutomation::fileNamePart(base) + u".rtf"_s;
    const QString path = QFileDialog::getSaveFileName(this, trClassic("Save"), QDir(folder).filePath(proposed), trClassic("Rich Text (*.rtf)"));
    if (path.isEmpty())
        return false;
    // The folder is remembered before the writing, so a failed export also opens there the next
    // time.
    defaults.setValue(SaveDirectoryKey, QFileInfo(path).absolutePath());
    QString error;
    if (saveAsRTF(path, &error))
        return true;
    UserInterfaceServices::current().runAlert(UserInterfaceServices::AlertStyle::Critical, trClassic("Error"), error);
    return false;
}
