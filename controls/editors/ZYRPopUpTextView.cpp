/*
 * Runs a notes text view in a borderless window of its own and reports its closing to a delegate.
 * open() builds and shows the window; the closing keys and a stopEditing post both lead to
 * windowWillClose(), where m_windowOpen lets only the first call through.
 */
#include "controls/editors/ZYRPopUpTextView.h"

#include "controls/shared/ChildWindows.h"
#include "controls/shared/StopEditing.h"

#include <QKeyEvent>
#include <QVBoxLayout>

ZYRPopUpTextView::ZYRPopUpTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Every poster counts, this view included.
    StopEditing::observe(this, nullptr, [this] { windowWillClose(); });
}

void ZYRPopUpTextView::keyPressEvent(QKeyEvent *event)
{
    // The main Return key does not match, so it goes on to QTextEdit as a line break.
    const bool keypadEnter = event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier);
    if (event->key() == Qt::Key_Tab || keypadEnter) {
        windowWillClose();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ZYRPopUpTextView::windowWillClose()
{
    if (!m_windowOpen)
        return;
    // Cleared before the delegate runs, so a stopEditing post made from within closeNotesWindow()
    // cannot report a second time. The window itself is neither hidden nor deleted here.
    m_windowOpen = false;
    if (m_delegate)
        m_delegate->closeNotesWindow(this, m_currentEditor);
}

ZYRPopUpTextView *ZYRPopUpTextView::open(QWidget *parentWindow, const QRect &screenFrame, const QString &notes, NotesPopUpDelegate *delegate, QObject *editor)
{
    auto *window = new QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new ZYRPopUpTextView(window);
    view->document()->setDocumentMargin(8);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setPlainText(notes);
    view->setDelegate(delegate);
    view->setCurrentEditor(editor);
    layout->addWidget(view);
    window->setGeometry(screenFrame);
    // Over the main window it is one of its child windows, which "stopEditing" closes.
    if (parentWindow && ChildWindows::ofMainWindow().parentWindow() == parentWindow)
        ChildWindows::ofMainWindow().addChildWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    return view;
}
