#pragma once

#include <QPointer>
#include <QTextEdit>

class ZYRPopUpTextView;

// The opener of a notes pop-up: it takes the edited text when the pop-up closes.
class NotesPopUpDelegate
{
public:
    virtual ~NotesPopUpDelegate() = default;
    virtual void closeNotesWindow(ZYRPopUpTextView *textView, QObject *editor) = 0;
};

// The text of a notes pop-up. Tab, keypad Enter or any "stopEditing" closes it, and
// the delegate hears of it exactly once.
class ZYRPopUpTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit ZYRPopUpTextView(QWidget *parent = nullptr);

    void setDelegate(NotesPopUpDelegate *delegate) { m_delegate = delegate; }
    void setCurrentEditor(QObject *editor) { m_currentEditor = editor; }
    bool isWindowOpen() const { return m_windowOpen; }

    // Reports the text to the delegate unless that was done already.
    void windowWillClose();

    // Builds the pop-up: a borderless window at `screenFrame` over `parentWindow`, holding
    // a text view that shows `notes` and has the keyboard. The parent window owns it.
    static ZYRPopUpTextView *open(QWidget *parentWindow, const QRect &screenFrame, const QString &notes, NotesPopUpDelegate *delegate, QObject *editor);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    NotesPopUpDelegate *m_delegate = nullptr;
    QPointer<QObject> m_currentEditor;
    bool m_windowOpen = true;
};
