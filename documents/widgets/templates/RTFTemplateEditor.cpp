/*
 * Edits a template's rich text on scaled pages under a ruler, with buttons for font and colour.
 * The document and the page set-up both belong to the page view; this widget keeps no copy, so
 * reading and writing go through that view. Text comes in and goes out as RTF, and the PDF is made
 * from that same RTF by a separate layout, not from the pages on screen.
 */
#include "documents/widgets/templates/RTFTemplateEditor.h"

#include "documents/layout/JUVDataLayout.h"
#include "documents/widgets/DocumentWidgetsLogging.h"
#include "documents/widgets/ScalingScrollView.h"
#include "documents/widgets/templates/SpellingHighlighter.h"
#include "documents/widgets/templates/TemplatePageView.h"
#include "documents/widgets/templates/TemplateRuler.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The ruler and the spelling highlighter are built from m_pages. Members are initialised in the
// order the class declares them, so m_pages must stay declared before both.
RTFTemplateEditor::RTFTemplateEditor(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new ScalingScrollView(this))
    , m_pages(new TemplatePageView)
    , m_ruler(new TemplateRuler(*m_pages, this))
    , m_spelling(new SpellingHighlighter(m_pages->document()))
{
    m_scroll->setWidget(m_pages);
    m_scroll->setBackgroundRole(QPalette::Dark);
    connect(m_scroll, &ScalingScrollView::scaleFactorChanged, m_pages, &TemplatePageView::setScale);
    connect(m_scroll, &ScalingScrollView::scaleFactorChanged, m_ruler, qOverload<>(&QWidget::update));
    // Comes after the two connections so that a scale change signalled here reaches the pages and
    // the ruler.
    m_scroll->restoreScaleFactor();

    auto *font = new QPushButton(tr("Font…"), this);
    font->setObjectName(u"fontButton"_s);
    connect(font, &QPushButton::clicked, this, &RTFTemplateEditor::chooseFont);
    auto *color = new QPushButton(tr("Colour…"), this);
    color->setObjectName(u"colorButton"_s);
    connect(color, &QPushButton::clicked, this, &RTFTemplateEditor::chooseColor);
    auto *bar = new QHBoxLayout;
    bar->addWidget(font);
    bar->addWidget(color);
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(m_ruler);
    layout->addWidget(m_scroll, 1);
    // Listens to the document, so changes made by code, such as loading a template, are reported
    // as well as typing.
    connect(m_pages->document(), &QTextDocument::contentsChanged, this, &RTFTemplateEditor::textChanged);
}

RTFTemplateEditor::~RTFTemplateEditor() = default;

QTextDocument *RTFTemplateEditor::document() const
{
    return m_pages->document();
}

// The current page set-up is written along with the text, so it is part of the result.
QByteArray RTFTemplateEditor::RTFData() const
{
    RtfWriter writer;
    writer.setPageSettings(RtfPageSettings::fromPageLayout(printInfo().pageLayout()));
    return writer.write(document());
}

// Empty input and unreadable input both end in an empty text; the latter is also logged, and
// clearing removes whatever was read before the failure. The view's current page set-up stays in
// force. The history is cleared last so that none of the steps before it can be undone.
void RTFTemplateEditor::setRTFData(const QByteArray &rtf)
{
    QTextDocument *text = document();
    if (rtf.isEmpty()) {
        text->clear();
    } else if (RtfReader reader; !reader.read(rtf, text)) {
        qCWarning(lcDocumentWidgets).noquote() << "The template's rich text cannot be read:" << reader.errorString();
        text->clear();
    }
    // Reading replaced the root frame's format: the pages set it again.
    m_pages->setPrintInfo(m_pages->printInfo());
    // A new text starts a new history: undo never brings back another template.
    text->clearUndoRedoStacks();
}

PageSetup RTFTemplateEditor::printInfo() const
{
    return m_pages->printInfo();
}

void RTFTemplateEditor::setPrintInfo(const PageSetup &pageSetup)
{
    m_pages->setPrintInfo(pageSetup);
    m_ruler->update();
}

// No attributes means the default page set-up. Otherwise just the margins change and the paper
// stays; a missing key reads as 0, so attributes holding only "LeftMargin" set the other three
// margins to 0.
void RTFTemplateEditor::setPrintAttributes(const std::optional<QVariantMap> &attributes)
{
    if (!attributes) {
        setPrintInfo(PageSetup());
        return;
    }
    PageSetup pageSetup = printInfo();
    QPageLayout layout = pageSetup.pageLayout();
    // QPageLayout refuses margins below its minimum, so the minimum goes to zero before the new
    // ones are set.
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF(attributes->value(u"LeftMargin"_s).toDouble(), attributes->value(u"TopMargin"_s).toDouble(),
                                attributes->value(u"RightMargin"_s).toDouble(), attributes->value(u"BottomMargin"_s).toDouble()));
    pageSetup.setPageLayout(layout);
    setPrintInfo(pageSetup);
}

// Returns an empty array, after logging the reason, when the layout cannot take the RTF.
QByteArray RTFTemplateEditor::PDFData() const
{
    JUVDataLayout layout;
    if (!layout.setRTFData(RTFData())) {
        qCWarning(lcDocumentWidgets).noquote() << "PDF print op failed:" << layout.errorString();
        return {};
    }
    layout.setPageSetup(printInfo());
    return layout.PDFData();
}

int RTFTemplateEditor::numberOfPages() const
{
    return m_pages->numberOfPages();
}

qreal RTFTemplateEditor::scaleFactor() const
{
    return m_scroll->scaleFactor();
}

// Inserting through the cursor replaces the selected text, if there is some.
void RTFTemplateEditor::addText(const QString &text)
{
    m_pages->textItem()->textCursor().insertText(text);
}

// Both steps are needed: the view must have the keyboard focus, and its scene must pass the keys
// on to the text item.
void RTFTemplateEditor::focusText()
{
    m_pages->setFocus();
    m_pages->scene()->setFocusItem(m_pages->textItem());
}

void RTFTemplateEditor::chooseFont()
{
    QTextCursor cursor = m_pages->textItem()->textCursor();
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, cursor.charFormat().font(), this, tr("Font"));
    if (!chosen)
        return;
    // The format holds nothing but the font, so merging it leaves the text's colour and other
    // properties alone.
    QTextCharFormat format;
    format.setFont(font);
    cursor.mergeCharFormat(format);
    // textCursor returned a copy. With no selection the merge changes just that copy's format for
    // the next typed text, which would be lost unless the cursor is handed back.
    m_pages->textItem()->setTextCursor(cursor);
}

void RTFTemplateEditor::chooseColor()
{
    QTextCursor cursor = m_pages->textItem()->textCursor();
    const QColor color = QColorDialog::getColor(cursor.charFormat().foreground().color(), this, tr("Text Colour"));
    // A cancelled dialog returns an invalid colour, and the text stays untouched.
    if (!color.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(color);
    // Merged rather than set, so a selection with several fonts keeps them.
    cursor.mergeCharFormat(format);
    m_pages->textItem()->setTextCursor(cursor);
}
