#pragma once

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <functional>
#include <type_traits>

// A field editor that puts every change of its text through one filter, whatever way the
// text arrives: typed, pasted (keys or context menu), dropped, inserted with the middle
// button or composed by an input method. A refused change leaves the text, the caret and
// the selection as they were. Only user input is filtered; setting the text is not.
template<typename Editor>
class FilteredEntry : public Editor
{
    static_assert(std::is_base_of_v<QLineEdit, Editor> || std::is_base_of_v<QPlainTextEdit, Editor>);

public:
    // The text before the change, where the change starts, how many characters it
    // replaces and with what.
    using Filter = std::function<bool(const QString &text, int start, int length, const QString &replacement)>;

    using Editor::Editor;

    void setFilter(Filter filter) { m_filter = std::move(filter); }

    QString currentText() const
    {
        if constexpr (std::is_base_of_v<QLineEdit, Editor>)
            return this->text();
        else
            return this->toPlainText();
    }

    // The change that turned `before` into `after`, taken at the caret or selection
    // [start, start + length) when the texts agree around it, else the smallest
    // differing span.
    struct Change
    {
        int start = 0;
        int length = 0;
        QString replacement;
    };
    static Change changeBetween(const QString &before, const QString &after, int start, int length)
    {
        const int kept = int(before.size()) - length;
        if (start >= 0 && length >= 0 && start + length <= before.size() && after.size() >= kept
            && QStringView(after).left(start) == QStringView(before).left(start)
            && QStringView(after).right(before.size() - start - length) == QStringView(before).mid(start + length))
            return {start, length, after.mid(start, after.size() - kept)};
        int prefix = 0;
        while (prefix < before.size() && prefix < after.size() && before.at(prefix) == after.at(prefix))
            ++prefix;
        int suffix = 0;
        while (suffix < before.size() - prefix && suffix < after.size() - prefix
               && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
            ++suffix;
        return {prefix, int(before.size()) - prefix - suffix, after.mid(prefix, after.size() - prefix - suffix)};
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        guarded([&] { Editor::keyPressEvent(event); });
    }
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        guarded([&] { Editor::inputMethodEvent(event); });
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        guarded([&] { Editor::contextMenuEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        guarded([&] { Editor::mouseReleaseEvent(event); });
    }
    void dropEvent(QDropEvent *event) override
    {
        // A drop inserts where it lands, not at the caret.
        int at = 0;
        if constexpr (std::is_base_of_v<QLineEdit, Editor>)
            at = this->cursorPositionAt(event->position().toPoint());
        else
            at = this->cursorForPosition(event->position().toPoint()).position();
        guarded([&] { Editor::dropEvent(event); }, at);
    }

private:
    struct State
    {
        QString text;
        int anchor = 0;
        int position = 0;
    };

    State state() const
    {
        if constexpr (std::is_base_of_v<QLineEdit, Editor>) {
            if (!this->hasSelectedText())
                return {this->text(), this->cursorPosition(), this->cursorPosition()};
            const int start = this->selectionStart();
            const int end = start + int(this->selectedText().size());
            return {this->text(), this->cursorPosition() == start ? end : start, this->cursorPosition()};
        } else {
            const QTextCursor cursor = this->textCursor();
            return {this->toPlainText(), cursor.anchor(), cursor.position()};
        }
    }

    void restore(const State &s)
    {
        if constexpr (std::is_base_of_v<QLineEdit, Editor>) {
            this->setText(s.text);
            this->setSelection(s.anchor, s.position - s.anchor);
        } else {
            this->setPlainText(s.text);
            QTextCursor cursor(this->document());
            cursor.setPosition(s.anchor);
            cursor.setPosition(s.position, QTextCursor::KeepAnchor);
            this->setTextCursor(cursor);
        }
    }

    template<typename Base>
    void guarded(Base &&base, int insertionPoint = -1)
    {
        if (!m_filter || m_judging) {
            base();
            return;
        }
        const State before = state();
        m_judging = true;
        base();
        m_judging = false;
        const QString after = currentText();
        if (after == before.text)
            return;
        int start = std::min(before.anchor, before.position);
        int length = std::abs(before.position - before.anchor);
        if (insertionPoint >= 0) {
            start = insertionPoint;
            length = 0;
        }
        const Change change = changeBetween(before.text, after, start, length);
        if (!m_filter(before.text, change.start, change.length, change.replacement))
            restore(before);
    }

    Filter m_filter;
    bool m_judging = false;
};
