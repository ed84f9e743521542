/*
 * Runs a plain-text editor for HTML source, with syntax colouring, optional indentation of new
 * lines, jumps to a line or character, and output as text or PDF. Three checkable or plain actions
 * are shared by the context menu and the view, and their setters keep the check marks in step when
 * called from code. An event filter on the view catches Return to insert the indentation and
 * palette changes to switch the colours. The view starts without a parent; once it is placed in a
 * window it may be destroyed before the controller, which then drops its pointer.
 */
#include "documents/widgets/templates/HTMLEditorController.h"

#include "documents/widgets/templates/HTMLSyntaxHighlighter.h"
#include "foundation/richtext/PageSetup.h"
#include "foundation/settings/Defaults.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The colour defaults are registered (never written) once a run, by the first editor.
void registerSyntaxColorDefaults()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Defaults::standard().registerDefaults(SyntaxResources::builtIn().colorDefaults);
}

// Tabs and spaces at the start of the line, as they stand; a line of blanks alone is returned
// whole.
QString leadingBlanks(const QString &line)
{
    qsizetype length = 0;
    while (length < line.size() && (line.at(length) == u'\t' || line.at(length) == u' '))
        ++length;
    return line.left(length);
}

} // namespace

HTMLEditorController::HTMLEditorController(QObject *parent)
    : QObject(parent)
    , m_view(new QPlainTextEdit)
{
    // The colour defaults must be registered before the highlighter below is given the settings.
    registerSyntaxColorDefaults();
    connect(m_view, &QObject::destroyed, this, [this] { m_view = nullptr; });
    m_view->setObjectName(u"HTMLSourceView"_s);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    m_view->setFont(font);
    // A tab is as wide as four spaces of the fixed font.
    m_view->setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(u' '));
    m_view->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &HTMLEditorController::showContextMenu);
    connect(m_view, &QPlainTextEdit::textChanged, this, &HTMLEditorController::textChanged);

    m_highlighter = new HTMLSyntaxHighlighter(m_view->document(), SyntaxResources::builtIn(), Defaults::standard(), this);
    followPalette();

    m_autoColoringAction = new QAction(tr("Auto Syntax Coloring"), m_view);
    m_autoColoringAction->setCheckable(true);
    // Checked before the signal is connected, so the setter does not run here; the state it
    // controls has to start out on as well.
    m_autoColoringAction->setChecked(true);
    connect(m_autoColoringAction, &QAction::toggled, this, &HTMLEditorController::setAutoSyntaxColoring);
    m_indentationAction = new QAction(tr("Maintain Indentation"), m_view);
    m_indentationAction->setCheckable(true);
    m_indentationAction->setChecked(true);
    connect(m_indentationAction, &QAction::toggled, this, &HTMLEditorController::setMaintainIndentation);
    m_goToAction = new QAction(tr("Go to Line or Character…"), m_view);
    m_goToAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // The shortcut works while the view or a child of it has the focus, which requires the action
    // to be added to the view, as done below.
    m_goToAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_goToAction, &QAction::triggered, this, &HTMLEditorController::showGoToPanel);
    m_view->addActions({m_autoColoringAction, m_indentationAction, m_goToAction});
}

HTMLEditorController::~HTMLEditorController()
{
    // A view never placed in a layout is still ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *HTMLEditorController::view() const
{
    return m_view;
}

void HTMLEditorController::setString(const QString &source)
{
    // A pending whole recolouring would leave the new text uncoloured until it ran.
    m_highlighter->cancelDeferredRecoloring();
    QString text = source;
    // The pairs go first: "a\r\nb" becomes "a\nb", whereas replacing single returns first would
    // give two breaks.
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    m_view->setPlainText(text);
    m_view->moveCursor(QTextCursor::Start);
}

QString HTMLEditorController::string() const
{
    return m_view->toPlainText();
}

QByteArray HTMLEditorController::plainTextData() const
{
    return string().toUtf8();
}

QByteArray HTMLEditorController::pdfData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in an inner block so that it is done with the buffer before the bytes
        // are returned. At 72 dots per inch one device unit is one point.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(PageSetup::shared().pageLayout());
        writer.setResolution(72);
        writer.setCreator(u"Juvo"_s);
        // A copy is changed and laid out, so the editor keeps its unwrapped lines.
        std::unique_ptr<QTextDocument> copy(m_view->document()->clone());
        copy->setDefaultFont(m_view->font());
        // On paper long lines wrap; the margins are the page set-up's.
        QTextOption option = copy->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        copy->setDefaultTextOption(option);
        copy->setDocumentMargin(0);
        // Laid out in points and paginated here, so that printing neither scales it nor adds
        // margins of its own to the page set-up's.
        copy->documentLayout()->setPaintDevice(&writer);
        // The page is the area inside the margins: 595 by 842 points with margins of 36 leave 523
        // by 770.
        copy->setPageSize(writer.pageLayout().paintRect(QPageLayout::Point).size());
        copy->print(&writer);
    }
    return data;
}

bool HTMLEditorController::autoSyntaxColoring() const
{
    return m_highlighter->autoSyntaxColoring();
}

// Serves both the action and callers in code. The blocker keeps setChecked() from emitting toggled
// and calling this again.
void HTMLEditorController::setAutoSyntaxColoring(bool on)
{
    m_highlighter->setAutoSyntaxColoring(on);
    const QSignalBlocker blocker(m_autoColoringAction);
    m_autoColoringAction->setChecked(on);
}

void HTMLEditorController::setMaintainIndentation(bool on)
{
    m_maintainIndentation = on;
    const QSignalBlocker blocker(m_indentationAction);
    m_indentationAction->setChecked(on);
}

void HTMLEditorController::goToLine(int line)
{
    if (line < 1)
        return;
    const QTextDocument *document = m_view->document();
    const QTextBlock block = document->findBlockByNumber(line - 1);
    if (!block.isValid()) {
        const QTextBlock last = document->lastBlock();
        selectAndShow(last.position(), last.position() + last.length() - 1);
        return;
    }
    // Through the line's break, when it has one.
    const QTextBlock next = block.next();
    selectAndShow(block.position(), next.isValid() ? next.position() : block.position() + block.length() - 1);
}

// Selects one character counted from 1, where a line break counts as one. Unlike goToLine(), a
// number past the end does nothing. In "ab\ncd" the document counts 6 with its closing separator,
// so 5 is the last number accepted.
void HTMLEditorController::goToCharacter(int character)
{
    const int length = m_view->document()->characterCount() - 1;
    if (character < 1 || character > length)
        return;
    selectAndShow(character - 1, character);
}

void HTMLEditorController::selectAndShow(int start, int end)
{
    QTextCursor cursor(m_view->document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}

void HTMLEditorController::showGoToPanel()
{
    auto *panel = new QDialog(m_view);
    panel->setObjectName(u"GoToPanel"_s);
    panel->setWindowTitle(tr("Go To"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    auto *number = new QSpinBox(panel);
    number->setRange(1, std::numeric_limits<int>::max());
    // Proposes the line of the cursor, counted from 1; it is selected below so that typing
    // replaces it.
    number->setValue(m_view->textCursor().blockNumber() + 1);
    auto *line = new QRadioButton(tr("Line"), panel);
    auto *character = new QRadioButton(tr("Character"), panel);
    line->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, panel);
    auto *form = new QFormLayout;
    form->addRow(tr("Number:"), number);
    form->addRow(QString(), line);
    form->addRow(QString(), character);
    auto *layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, panel, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    // The panel does not block, so the jump happens in this handler. The number is not checked
    // against the text here; the two methods deal with values out of range.
    connect(panel, &QDialog::accepted, this, [this, number, character] {
        if (character->isChecked())
            goToCharacter(number->value());
        else
            goToLine(number->value());
    });
    panel->open();
    number->selectAll();
    number->setFocus();
}

void HTMLEditorController::showContextMenu(const QPoint &position)
{
    // The caller owns the standard menu; the added actions belong to the view and outlive it.
    std::unique_ptr<QMenu> menu(m_view->createStandardContextMenu(position));
    menu->addSeparator();
    menu->addActions({m_autoColoringAction, m_indentationAction, m_goToAction});
    menu->exec(m_view->viewport()->mapToGlobal(position));
}

// Lightness runs from 0 to 255, so a base colour of 30 picks the dark colours and white the light
// ones.
void HTMLEditorController::followPalette()
{
    m_highlighter->setDarkPalette(m_view->palette().color(QPalette::Base).lightness() < 128);
}

bool HTMLEditorController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::PaletteChange) {
            followPalette();
        } else if (event->type() == QEvent::KeyPress && m_maintainIndentation) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Enter on the keypad carries the keypad modifier, which is ignored here. Return with
            // Shift, Ctrl or another modifier goes on to the view.
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_view->isReadOnly()) {
                insertLineBreakKeepingIndentation();
                // The event ends here; passing it on would add a second line break.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// Replaces the selection, if there is one, with a break and the indentation of the line it starts
// from. After "\t<p>" this inserts "\n\t".
void HTMLEditorController::insertLineBreakKeepingIndentation()
{
    QTextCursor cursor = m_view->textCursor();
    const int insertion = cursor.selectionStart();
    // The line holding the character before the insertion point; at the text's start, none.
    QString indentation;
    if (insertion > 0)
        indentation = leadingBlanks(m_view->document()->findBlock(insertion - 1).text());
    cursor.insertText(u"\n"_s + indentation);
    m_view->setTextCursor(cursor);
    m_view->ensureCursorVisible();
}
