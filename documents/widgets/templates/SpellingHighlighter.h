#pragma once

#include <QSyntaxHighlighter>

#include <memory>

// Marks the misspelt words of a text as the user types, by hunspell's dictionary of the
// language. Without a dictionary nothing is marked. The marks are drawn only: they are no
// part of the text and never stored.
class SpellingHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // The dictionary "<folder>/<language>.aff" and ".dic"; by default the system's for the
    // locale, else American English.
    explicit SpellingHighlighter(QTextDocument *document, const QString &folder = QStringLiteral("/usr/share/hunspell"), const QString &language = QString());
    ~SpellingHighlighter() override;

    bool hasDictionary() const { return m_dictionary != nullptr; }
    bool isCorrect(const QString &word) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    struct Dictionary;
    std::unique_ptr<Dictionary> m_dictionary;
};
