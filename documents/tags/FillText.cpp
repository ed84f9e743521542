#include "documents/tags/FillText.h"

#include "foundation/text/TagReplacement.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Brackets of filled values, held as characters of the private use area while a fill
// runs.
constexpr std::array<std::pair<char16_t, char16_t>, 4> HeldBrackets{{
    {u'<', u'\uF8F0'},
    {u'>', u'\uF8F1'},
    {u'[', u'\uF8F2'},
    {u']', u'\uF8F3'},
}};
// Put before a value's own stand-in (or one of itself), so that finishing keeps the
// character as typed instead of reading it as a held bracket.
constexpr char16_t HeldAsTyped = u'\uF8F4';
constexpr bool isHeldCharacter(char16_t c)
{
    return c >= HeldBrackets.front().second && c <= HeldAsTyped;
}
// The held characters as references of an HTML source, in the same order.
constexpr std::array<QLatin1StringView, 5> HeldReferences{"&#xF8F0;"_L1, "&#xF8F1;"_L1, "&#xF8F2;"_L1, "&#xF8F3;"_L1, "&#xF8F4;"_L1};

// What a paginated page fills with its page numbers.
constexpr std::array<QLatin1StringView, 2> PageTags{"[PAGE NO.]"_L1, "[TOTAL PAGES]"_L1};

char16_t bracketOf(char16_t held)
{
    return HeldBrackets[held - HeldBrackets.front().second].first;
}

// A fill's documents keep no undo steps: nothing undoes them, and keeping the steps of
// thousands of edits costs time and memory.
std::unique_ptr<QTextDocument> withoutUndo(std::unique_ptr<QTextDocument> document)
{
    document->setUndoRedoEnabled(false);
    return document;
}

QTextCursor selection(QTextDocument &document, qsizetype position, qsizetype length)
{
    QTextCursor cursor(&document);
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    return cursor;
}

// A paragraph's format and the format of its paragraph mark.
struct ParagraphFormat
{
    QTextBlockFormat block;
    QTextCharFormat chars;

    static ParagraphFormat of(const QTextBlock &block) { return {block.blockFormat(), block.charFormat()}; }
    void applyTo(const QTextBlock &block) const
    {
        QTextCursor cursor(block);
        cursor.setBlockFormat(this->block);
        cursor.setBlockCharFormat(chars);
    }
};

// After a piece of several paragraphs went in at the position: the paragraph it begins in
// holds the piece's first paragraph and takes its format, the paragraphs within keep
// theirs, and the paragraph it ends in holds the text's own tail and keeps the tail's.
void keepParagraphFormats(QTextDocument &document, qsizetype position, const QTextDocument &piece, const ParagraphFormat &tail)
{
    QTextBlock source = piece.firstBlock();
    QTextBlock target = document.findBlock(int(position));
    for (int i = 0; i + 1 < piece.blockCount() && target.isValid(); ++i) {
        ParagraphFormat::of(source).applyTo(target);
        source = source.next();
        target = target.next();
    }
    if (target.isValid())
        tail.applyTo(target);
}

} // namespace

FillText::FillText() = default;
FillText::FillText(FillText &&) noexcept = default;
FillText &FillText::operator=(FillText &&) noexcept = default;
FillText::~FillText() = default;

FillText::FillText(const FillText &other)
    : m_format(other.m_format)
    , m_text(other.m_text)
    , m_document(other.m_document ? withoutUndo(std::unique_ptr<QTextDocument>(other.m_document->clone())) : nullptr)
{
}

FillText FillText::lineCopy() const
{
    if (!m_document) {
        FillText copy(*this);
        copy.m_words = m_words;
        return copy;
    }
    if (!m_fragment)
        m_fragment = std::make_shared<const QTextDocumentFragment>(m_document.get());
    FillText copy;
    copy.m_format = m_format;
    copy.m_document = withoutUndo(std::make_unique<QTextDocument>());
    QTextCursor(copy.m_document.get()).insertFragment(*m_fragment);
    // A fragment brings the formats of the paragraphs it starts, not of the one it begins in.
    ParagraphFormat::of(m_document->firstBlock()).applyTo(copy.m_document->firstBlock());
    copy.m_words = m_words;
    return copy;
}

FillText &FillText::operator=(const FillText &other)
{
    if (this != &other) {
        FillText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

FillText FillText::fromDocument(const QTextDocument &document)
{
    FillText text;
    text.m_format = Format::Rich;
    text.m_document = withoutUndo(std::unique_ptr<QTextDocument>(document.clone()));
    return text;
}

FillText FillText::fromPlainText(const QString &source, Format format)
{
    FillText text;
    if (format == Format::Rich) {
        text.m_format = Format::Rich;
        text.m_document = withoutUndo(std::make_unique<QTextDocument>());
        text.m_document->setPlainText(source);
        return text;
    }
    text.m_format = format;
    text.m_text = source;
    return text;
}

qsizetype FillText::length() const
{
    return m_document ? m_document->characterCount() - 1 : m_text.size();
}

qsizetype FillText::indexOf(const QString &needle, qsizetype from) const
{
    if (!m_document)
        return m_text.indexOf(needle, from);
    const QTextCursor found = m_document->find(needle, int(from), QTextDocument::FindCaseSensitively);
    return found.isNull() ? -1 : found.selectionStart();
}

FillText FillText::mid(qsizetype position, qsizetype length) const
{
    FillText piece;
    piece.m_format = m_format;
    if (!m_document) {
        piece.m_text = m_text.mid(position, length);
        return piece;
    }
    piece.m_document = withoutUndo(std::make_unique<QTextDocument>());
    piece.m_document->setDefaultFont(m_document->defaultFont());
    const QTextDocumentFragment fragment = selection(*m_document, position, length).selection();
    QTextCursor(piece.m_document.get()).insertFragment(fragment);
    ParagraphFormat::of(m_document->findBlock(int(position))).applyTo(piece.m_document->firstBlock());
    return piece;
}

void FillText::remove(qsizetype position, qsizetype length)
{
    changed();
    if (!m_document) {
        m_text.remove(position, length);
        return;
    }
    // A cut of whole paragraphs up into the next one leaves that paragraph's tail, which
    // keeps its format.
    const QTextBlock first = m_document->findBlock(int(position));
    const QTextBlock last = m_document->findBlock(int(position + length));
    const std::optional<ParagraphFormat> kept = first != last && first.position() == position ? std::optional(ParagraphFormat::of(last)) : std::nullopt;
    selection(*m_document, position, length).removeSelectedText();
    if (kept)
        kept->applyTo(m_document->findBlock(int(position)));
}

void FillText::insert(qsizetype position, const FillText &piece)
{
    changed();
    if (!m_document) {
        const QString text = piece.m_document ? piece.plainText() : piece.m_text;
        // Lines mostly come at the end, where the text grows without being copied each time.
        if (position >= m_text.size())
            m_text.append(text);
        else
            m_text.insert(position, text);
        return;
    }
    QTextCursor cursor(m_document.get());
    cursor.setPosition(int(position));
    if (!piece.m_document) {
        cursor.insertText(piece.m_text);
        return;
    }
    // Inside an edit block, selecting the piece lays none of its text out.
    QTextCursor pieceEdit(piece.m_document.get());
    pieceEdit.beginEditBlock();
    const QTextDocumentFragment fragment(piece.m_document.get());
    pieceEdit.endEditBlock();
    const ParagraphFormat tail = ParagraphFormat::of(cursor.block());
    cursor.beginEditBlock();
    cursor.insertFragment(fragment);
    if (piece.m_document->blockCount() > 1)
        keepParagraphFormats(*m_document, position, *piece.m_document, tail);
    cursor.endEditBlock();
}

void FillText::insertFilled(qsizetype position, const FillText &line, const QList<std::pair<Word, QString>> &replacements)
{
    if (!m_document && !line.m_document && position >= m_text.size()) {
        changed();
        appendReplaced(m_text, line.m_text, replacements);
        return;
    }
    if (!m_document || !line.m_document) {
        FillText filled = line.lineCopy();
        filled.replaceWords(replacements);
        insert(position, filled);
        return;
    }
    changed();
    if (!line.m_fragment)
        line.m_fragment = std::make_shared<const QTextDocumentFragment>(line.m_document.get());
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    cursor.setPosition(int(position));
    const ParagraphFormat tail = ParagraphFormat::of(cursor.block());
    cursor.insertFragment(*line.m_fragment);
    if (line.m_document->blockCount() > 1)
        keepParagraphFormats(*m_document, position, *line.m_document, tail);
    replaceWordsAt(cursor, replacements, position);
    cursor.endEditBlock();
}

QString FillText::guardedValue(const QString &value) const
{
    QString guarded;
    guarded.reserve(value.size());
    appendGuarded(guarded, value);
    return guarded;
}

void FillText::appendGuarded(QString &out, QStringView value) const
{
    // The page tags of a paginated page are filled in the page's HTML as the web engine
    // writes it back, where a value's brackets are brackets again: a value that would read
    // as one is broken by an invisible word joiner.
    if (m_format == Format::Html
        && std::any_of(PageTags.cbegin(), PageTags.cend(), [value](QLatin1StringView tag) { return value.contains(tag, Qt::CaseInsensitive); })) {
        QString broken = value.toString();
        for (const QLatin1StringView tag : PageTags) {
            for (qsizetype at = broken.indexOf(tag, 0, Qt::CaseInsensitive); at >= 0; at = broken.indexOf(tag, at + 1, Qt::CaseInsensitive))
                broken.insert(at + 1, QChar(0x2060));
        }
        appendGuarded(out, broken);
        return;
    }
    // One pass: what QString::toHtmlEscaped() escapes in an HTML source, then the brackets
    // left held.
    const bool html = m_format == Format::Html;
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        QLatin1StringView entity;
        if (html) {
            switch (c) {
            case u'<':
                entity = "&lt;"_L1;
                break;
            case u'>':
                entity = "&gt;"_L1;
                break;
            case u'&':
                entity = "&amp;"_L1;
                break;
            case u'"':
                entity = "&quot;"_L1;
                break;
            case u'\'':
                entity = "&#39;"_L1;
                break;
            case u'\u2060':
                // As a reference, whatever encoding the page is read in.
                entity = "&#x2060;"_L1;
                break;
            default:
                // A value's own stand-ins would become markup in finish(): as references
                // they stay the characters typed.
                if (isHeldCharacter(c))
                    entity = HeldReferences[c - HeldBrackets.front().second];
                break;
            }
        }
        const auto held = std::find_if(HeldBrackets.cbegin(), HeldBrackets.cend(), [c](const auto &pair) { return pair.first == c; });
        if (entity.isEmpty() && held == HeldBrackets.cend() && !isHeldCharacter(c))
            continue;
        out.append(value.mid(from, i - from));
        if (!entity.isEmpty()) {
            out.append(entity);
        } else if (held != HeldBrackets.cend()) {
            out.append(QChar(held->second));
        } else {
            out.append(QChar(HeldAsTyped));
            out.append(QChar(c));
        }
        from = i + 1;
    }
    out.append(value.mid(from));
}

void FillText::replaceTag(const QString &tag, const QString &value)
{
    replaceForms(TagReplacement::formsOf(tag), value);
}

void FillText::replaceForms(const TagReplacement::Forms &forms, const QString &value)
{
    changed();
    if (m_document)
        TagReplacement::replaceForms(*m_document, forms, guardedValue(value));
    else
        TagReplacement::replaceForms(m_text, forms, guardedValue(value));
}

void FillText::WordForms::add(QStringView form)
{
    m_longest = std::max(m_longest, form.size());
    m_hashes.insert(foldedHash(form));
    for (const QChar c : form) {
        if (c.unicode() < 128)
            m_characters.set(foldedAscii(c.unicode()));
    }
}

QList<FillText::Word> FillText::bracketedWords(const WordForms &forms) const
{
    QString text = plainText();
    // The document search reads no-break spaces as blanks.
    if (m_document)
        text.replace(QChar::Nbsp, u' ');
    QList<Word> words;
    // Each opening bracket in turn, found by Qt's vectorised search of one character.
    qsizetype nextAngle = text.indexOf(u'<');
    qsizetype nextSquare = text.indexOf(u'[');
    while (nextAngle >= 0 || nextSquare >= 0) {
        const bool angle = nextSquare < 0 || (nextAngle >= 0 && nextAngle < nextSquare);
        const qsizetype i = angle ? nextAngle : nextSquare;
        if (angle)
            nextAngle = text.indexOf(u'<', i + 1);
        else
            nextSquare = text.indexOf(u'[', i + 1);
        const QChar close = angle ? u'>' : u']';
        const qsizetype end = std::min(text.size(), i + forms.longest());
        for (qsizetype j = i + 1; j < end; ++j) {
            const QChar at = text.at(j);
            if (at == close) {
                // Most bracketed words of a page are its markup: hashing them spares
                // making a string of each.
                const QStringView word = QStringView(text).mid(i, j - i + 1);
                if (forms.contains(word))
                    words.append({i, word.size(), word.toString().toCaseFolded()});
                break;
            }
            // Markup mostly holds a character no form holds ('"', '=', '/'): no need to
            // read on to its end.
            if (!forms.mayHold(at))
                break;
        }
    }
    return words;
}

void FillText::replaceWords(const QList<std::pair<Word, QString>> &replacements)
{
    if (replacements.isEmpty())
        return;
    changed();
    if (!m_document) {
        QString filled;
        filled.reserve(m_text.size());
        appendReplaced(filled, m_text, replacements);
        m_text = filled;
        return;
    }
    // One cursor for all: each cursor of a document is moved along with every edit.
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    replaceWordsAt(cursor, replacements, 0);
    cursor.endEditBlock();
}

void FillText::appendReplaced(QString &out, QStringView text, const QList<std::pair<Word, QString>> &replacements) const
{
    qsizetype from = 0;
    for (const auto &[word, value] : replacements) {
        out.append(text.mid(from, word.position - from));
        appendGuarded(out, value);
        from = word.position + word.length;
    }
    out.append(text.mid(from));
}

void FillText::replaceWordsAt(QTextCursor &cursor, const QList<std::pair<Word, QString>> &replacements, qsizetype offset) const
{
    // The last first, so the places of the others stay.
    for (auto it = replacements.crbegin(); it != replacements.crend(); ++it) {
        const qsizetype position = it->first.position + offset;
        // The format of the word's first character.
        cursor.setPosition(int(position + 1));
        const QTextCharFormat format = cursor.charFormat();
        cursor.setPosition(int(position));
        cursor.setPosition(int(position + it->first.length), QTextCursor::KeepAnchor);
        cursor.insertText(guardedValue(it->second), format);
    }
}

size_t FillText::foldedHash(QStringView text)
{
    // FNV-1a over the case-folded UTF-16 units.
    size_t hash = 14695981039346656037ULL;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        hash ^= unit < 0x80 ? (unit >= u'A' && unit <= u'Z' ? unit + 0x20 : unit) : c.toCaseFolded().unicode();
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool FillText::isBracketed(const QString &form)
{
    if (form.size() < 2)
        return false;
    const QChar open = form.front();
    const QChar close = open == u'<' ? u'>' : u']';
    // foldedHash() folds UTF-16 units alone, which is right outside surrogate pairs.
    return (open == u'<' || open == u'[') && form.back() == close && form.indexOf(close) == form.size() - 1
        && std::none_of(form.cbegin(), form.cend(), [](QChar c) { return c.isSurrogate(); });
}

void FillText::finish()
{
    changed();
    if (m_document) {
        releaseHeld(*m_document);
        return;
    }
    // One pass over the whole text, in place: the text only shrinks.
    const auto first = std::find_if(m_text.cbegin(), m_text.cend(), [](QChar c) { return isHeldCharacter(c.unicode()); });
    if (first == m_text.cend())
        return;
    QChar *data = m_text.data();
    qsizetype kept = first - m_text.cbegin();
    for (qsizetype i = kept; i < m_text.size(); ++i) {
        const char16_t c = data[i].unicode();
        if (c == HeldAsTyped && i + 1 < m_text.size() && isHeldCharacter(data[i + 1].unicode()))
            data[kept++] = data[++i];
        else if (isHeldCharacter(c) && c != HeldAsTyped)
            data[kept++] = QChar(bracketOf(c));
        else
            data[kept++] = data[i];
    }
    m_text.truncate(kept);
}

void FillText::releaseHeld(QTextDocument &document)
{
    static const QRegularExpression held(u"\\x{F8F4}[\\x{F8F0}-\\x{F8F4}]|[\\x{F8F0}-\\x{F8F3}]"_s);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (;;) {
        QTextCursor found = document.find(held, cursor);
        if (found.isNull())
            break;
        const QString text = found.selectedText();
        const char16_t last = text.back().unicode();
        // The format of the character that stays.
        QTextCursor kept(&document);
        kept.setPosition(found.selectionEnd());
        found.insertText(QString(QChar(text.size() == 2 ? last : bracketOf(last))), kept.charFormat());
        cursor = found;
    }
    cursor.endEditBlock();
}

QString FillText::plainText() const
{
    if (!m_document)
        return m_text;
    QString text = m_document->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

std::unique_ptr<QTextDocument> FillText::toDocument() const
{
    if (m_document)
        return std::unique_ptr<QTextDocument>(m_document->clone());
    auto document = std::make_unique<QTextDocument>();
    if (m_format == Format::Html)
        document->setHtml(m_text);
    else
        document->setPlainText(m_text);
    return document;
}
