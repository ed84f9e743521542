#pragma once

#include <QByteArray>
#include <QObject>
#include <QPlainTextEdit>
#include <QString>

class HTMLSyntaxHighlighter;
class QAction;
class QWidget;

// The HTML source editor of the template library: a plain-text view without wrapping in
// the user's fixed-pitch font, coloured as the user types, that keeps a line's indentation
// on Return and goes to a line or a character by number. Its context menu holds the two
// toggles, checked while on, and the go-to panel.
class HTMLEditorController : public QObject
{
    Q_OBJECT

public:
    explicit HTMLEditorController(QObject *parent = nullptr);
    ~HTMLEditorController() override;

    // The editor widget (owned by the caller once placed in a layout).
    QWidget *view() const;
    void setString(const QString &source);
    // The source with "\n" line breaks, whatever breaks it was given with.
    QString string() const;
    // UTF-8 of the source.
    QByteArray plainTextData() const;
    // The source printed as text on the shared page set-up.
    QByteArray pdfData() const;

    QPlainTextEdit *textView() const { return m_view; }
    HTMLSyntaxHighlighter *highlighter() const { return m_highlighter; }

    bool autoSyntaxColoring() const;
    void setAutoSyntaxColoring(bool on);
    bool maintainIndentation() const { return m_maintainIndentation; }
    void setMaintainIndentation(bool on);

    // Lines count from 1, "\r\n" being one break; past the end, the last line is taken.
    void goToLine(int line);
    // Characters count from 1; outside the text nothing happens.
    void goToCharacter(int character);
    // The window-modal panel asking for a line or a character.
    void showGoToPanel();

    QAction *autoSyntaxColoringAction() const { return m_autoColoringAction; }
    QAction *maintainIndentationAction() const { return m_indentationAction; }
    QAction *goToAction() const { return m_goToAction; }

Q_SIGNALS:
    // Every edit.
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void insertLineBreakKeepingIndentation();
    void showContextMenu(const QPoint &position);
    void selectAndShow(int start, int end);
    void followPalette();

    // Null once the view is gone with the layout it was placed in.
    QPlainTextEdit *m_view = nullptr;
    HTMLSyntaxHighlighter *m_highlighter = nullptr;
    QAction *m_autoColoringAction = nullptr;
    QAction *m_indentationAction = nullptr;
    QAction *m_goToAction = nullptr;
    bool m_maintainIndentation = true;
};
