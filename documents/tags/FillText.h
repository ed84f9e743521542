#pragma once

#include "foundation/text/TagReplacement.h"

#include <QList>
#include <QSet>
#include <QString>

#include <bitset>
#include <memory>
#include <optional>

class QTextCursor;
class QTextDocument;
class QTextDocumentFragment;

// The text a fill works on: rich text (a QTextDocument, whose character formats follow
// the text) or a plain source such as an HTML page. Copies are deep.
//
// Filled values are kept from ever reading as tags or markers: their brackets are held
// as private stand-ins until finish() puts them back, so no value moves a block or
// fills again. In an HTML source values are escaped as well.
class FillText
{
public:
    enum class Format { Rich, Plain, Html };

    FillText();
    static FillText fromDocument(const QTextDocument &document);
    static FillText fromPlainText(const QString &text, Format format);
    FillText(const FillText &other);
    // A copy of the text and its formats alone, without the document's own settings: what a
    // line needs before it goes into the document. Quicker than a whole copy, which matters
    // as a line template is copied once for every value filled into it.
    FillText lineCopy() const;
    FillText &operator=(const FillText &other);
    FillText(FillText &&) noexcept;
    FillText &operator=(FillText &&) noexcept;
    ~FillText();

    Format format() const { return m_format; }
    bool isRich() const { return m_format == Format::Rich; }
    qsizetype length() const;
    // Exact search from a position; -1 when absent.
    qsizetype indexOf(const QString &needle, qsizetype from = 0) const;
    FillText mid(qsizetype position, qsizetype length) const;
    void remove(qsizetype position, qsizetype length);
    void insert(qsizetype position, const FillText &piece);
    // Every occurrence of the tag's forms (TagReplacement) becomes the value as text.
    void replaceTag(const QString &tag, const QString &value);
    void replaceForms(const TagReplacement::Forms &forms, const QString &value);
    // Removes a marker or tag wherever it is written, in either form.
    void removeTag(const QString &tag) { replaceTag(tag, QString()); }
    // A "<…>" or "[…]" of the text, case-folded as the tag search compares them.
    struct Word
    {
        qsizetype position;
        qsizetype length;
        QString folded;
    };
    // The bracketed forms bracketedWords() looks for.
    class WordForms
    {
    public:
        void add(QStringView form);
        qsizetype longest() const { return m_longest; }
        bool contains(QStringView word) const { return m_hashes.contains(foldedHash(word)); }
        // Whether some form holds the ASCII character, in either case; a word holding one
        // that none holds is none of them. Other characters are not told apart.
        bool mayHold(QChar c) const { return c.unicode() >= 128 || m_characters.test(foldedAscii(c.unicode())); }

    private:
        static char16_t foldedAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c; }

        qsizetype m_longest = 0;
        QSet<size_t> m_hashes;
        std::bitset<128> m_characters;
    };
    // The words of the text that may be one of the forms (their foldedHash() is one of the
    // forms'), in the text's order: a bracketed form that none of them equals is not in the
    // text.
    QList<Word> bracketedWords(const WordForms &forms) const;
    // Words kept with a text that is copied often unchanged, such as a line template; a
    // change of the text forgets them. Line copies keep them.
    void rememberWords(const QList<Word> &words) { m_words = words; }
    const std::optional<QList<Word>> &rememberedWords() const { return m_words; }
    // Each word, in the text's order and none overlapping, becomes its value as text.
    void replaceWords(const QList<std::pair<Word, QString>> &replacements);
    // What inserting a lineCopy() of the line with its words replaced gives, without the
    // copies: a rich line goes into the document once and is filled there.
    void insertFilled(qsizetype position, const FillText &line, const QList<std::pair<Word, QString>> &replacements);
    // A hash of the text that ignores letter case.
    static size_t foldedHash(QStringView text);
    // Whether bracketedWords() finds the form wherever it is written.
    static bool isBracketed(const QString &form);
    // Puts back the characters that filled values held; a value's own stand-in characters
    // stay as typed.
    void finish();
    // The value with its brackets held, for a rich text that more tags are replaced in
    // elsewhere; releaseHeld() puts them back.
    static QString heldValue(const QString &value) { return FillText().guardedValue(value); }
    static void releaseHeld(QTextDocument &document);

    QString plainText() const;
    // The rich text; null for a plain source.
    const QTextDocument *document() const { return m_document.get(); }
    // A document of the plain source as its text, or a copy of the rich text.
    std::unique_ptr<QTextDocument> toDocument() const;

private:
    QString guardedValue(const QString &value) const;
    void appendGuarded(QString &out, QStringView value) const;
    // The text with the words replaced, appended to out.
    void appendReplaced(QString &out, QStringView text, const QList<std::pair<Word, QString>> &replacements) const;
    // The words replaced in this document, each placed offset characters further on.
    void replaceWordsAt(QTextCursor &cursor, const QList<std::pair<Word, QString>> &replacements, qsizetype offset) const;

    void changed()
    {
        m_fragment.reset();
        m_words.reset();
    }

    Format m_format = Format::Plain;
    QString m_text;
    std::unique_ptr<QTextDocument> m_document;
    // The rich text as a fragment, kept for lineCopy() until the text changes.
    mutable std::shared_ptr<const QTextDocumentFragment> m_fragment;
    std::optional<QList<Word>> m_words;
};
