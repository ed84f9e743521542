/*
 * Turns RTF bytes into the content of a QTextDocument in one forward pass. run() splits the input
 * into braces, control words and plain text: braces push and pop the state, keywords change it,
 * and text is collected until a brace or a formatting word sends it to a sink. The order matters,
 * because collected text takes the state in force when it is flushed, so flushRun() has to come
 * before a change of formatting. Tables are built apart from the text, and a closed one goes into
 * its parent's open cell or into the main text. RtfReader::read() prepares the document and passes
 * on the error and the page settings.
 */
#include "foundation/richtext/RtfReader.h"

#include "foundation/richtext/RtfParser.h"

#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;

namespace RtfParsing {

namespace {

    // Gives 0 to 15, or -1 for a character that is no hex digit.
    int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Accepts ASCII letters only, so the locale has no say in where a control word ends, as it
    // would with std::isalpha().
    bool isLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

} // namespace

// Reads until the outermost group closes or the input ends. On an error the text read so far stays
// in the document.
void Parser::run()
{
    while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\r' || *m_pos == '\n'))
        ++m_pos;
    // The length test keeps the view inside the data. The prefix also ensures that the first byte
    // opens a group, so state() is valid for whatever the loop reads.
    if (m_end - m_pos < 5 || std::string_view(m_pos, 5) != "{\\rtf") {
        fail(u"The data is not an RTF document."_s);
        return;
    }
    // m_done is set when the outermost group closes, so data after the last brace is ignored.
    while (m_pos < m_end && !m_done) {
        const char c = *m_pos;
        if (c == '{') {
            ++m_pos;
            openGroup();
        } else if (c == '}') {
            ++m_pos;
            closeGroup();
        } else if (c == '\\') {
            controlWord();
        } else if (c == '\r' || c == '\n') {
            // A bare line end in the source is not text; an escaped one reaches controlSymbol()
            // and ends a paragraph.
            ++m_pos;
        } else {
            const char *begin = m_pos;
            while (m_pos < m_end && *m_pos != '{' && *m_pos != '}' && *m_pos != '\\' && *m_pos != '\r' && *m_pos != '\n')
                ++m_pos;
            text(begin, m_pos - begin);
        }
    }
    // Groups are open here if the input ran out or the nesting limit stopped the loop. The limit
    // has already reported itself, hence the test of m_done.
    if (!m_stack.empty()) {
        if (!m_done)
            fail(u"The RTF document is cut short: %1 of its groups are not closed."_s.arg(m_stack.size()));
        m_done = false;
        // Closing the groups in the normal way commits what is still in progress and reaches
        // finishDocument() at depth 1.
        while (!m_stack.empty())
            closeGroup();
    }
    if (!m_title.isEmpty())
        m_document->setMetaInformation(QTextDocument::DocumentTitle, m_title.trimmed());
    // Tested after the groups are closed, since closing them still inserts tables. An earlier
    // message stays in place, as fail() keeps the first.
    if (m_tableContext.truncated)
        fail(u"A table of the RTF document is larger than the reader allows and was cut short."_s);
}

// Starts a group with a copy of the enclosing state, so that changes made inside end with it.
// Pending text belongs to the outer group and is flushed first. A brace also cancels a pending \*
// and any fallback characters not yet skipped.
void Parser::openGroup()
{
    flushRun();
    m_star = false;
    m_skipCharacters = 0;
    // Every stack entry is a full copy of the state, so the depth is bounded. No group is pushed
    // here; run() leaves its loop and closes those that are open.
    if (depth() >= RtfReader::MaximumGroupDepth) {
        fail(u"The RTF groups are nested more than %1 deep; the rest was not read."_s.arg(RtfReader::MaximumGroupDepth));
        m_done = true;
        return;
    }
    if (m_stack.empty())
        m_stack.emplace_back();
    else
        m_stack.push_back(m_stack.back());
}

// Ends the innermost group. Its text is flushed under its own formatting, then whatever began at
// this depth is finished, and the state is popped last, because the steps before it read state()
// and depth().
void Parser::closeGroup()
{
    if (m_stack.empty())
        return;
    flushRun();
    m_star = false;
    m_skipCharacters = 0;
    const GroupState &closing = state();
    // A font entry may end at the brace without a semicolon, so one that has an index and a name
    // is committed here.
    if (closing.dest == Dest::FontTable && m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty())
        commitFont();
    if (m_picture.depth == depth())
        finishPicture();
    if (m_shape && m_shape->depth == depth())
        finishShape();
    if (!m_fields.empty() && m_fields.back().depth == depth())
        m_fields.pop_back();
    // The outermost group is closing: finishDocument() reads the current state and so has to run
    // before the pop.
    if (depth() == 1) {
        finishDocument();
        m_done = true;
    }
    m_stack.pop_back();
}

// Puts tables that are still open into the text before the main sink is finished, so that their
// content is not lost. Needs the outermost group on the stack.
void Parser::finishDocument()
{
    closeTablesAbove(0);
    m_main.finish(blockFormat(), makeCharFormat(state().chars, {}));
}

// Reads one backslash sequence: letters, an optional signed number and one optional space. In
// "\li-720 x" the word is "li", the parameter is -720 and the text begins at "x".
void Parser::controlWord()
{
    ++m_pos; // the backslash
    if (m_pos >= m_end)
        return;
    if (!isLetter(*m_pos)) {
        controlSymbol(*m_pos++);
        return;
    }
    const char *begin = m_pos;
    while (m_pos < m_end && isLetter(*m_pos))
        ++m_pos;
    // An overlong word is cut one character past maximumKeywordLength, so it still exceeds that
    // length and is not taken for a keyword it merely begins with.
    const std::string_view word(begin, std::min<qsizetype>(m_pos - begin, maximumKeywordLength + 1));
    bool hasParameter = false;
    qint64 value = 0;
    bool negative = false;
    // A minus belongs to the parameter only when a digit follows; otherwise it stays in the input
    // as text.
    if (m_pos < m_end && *m_pos == '-' && m_pos + 1 < m_end && *(m_pos + 1) >= '0' && *(m_pos + 1) <= '9') {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_end && *m_pos >= '0' && *m_pos <= '9') {
        hasParameter = true;
        // Once value reaches 2^40 further digits are consumed but not added, so it stays below
        // about 1.1e13 and cannot overflow. The result is unaffected, since the clamp below cuts
        // it to the range of int anyway.
        if (value < (qint64(1) << 40))
            value = value * 10 + (*m_pos - '0');
        ++m_pos;
    }
    // This space only ends the control word; a second one would be text.
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos;
    value = std::clamp<qint64>(negative ? -value : value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const int parameter = int(value);

    const auto &table = keywords();
    const auto found = table.find(word);
    if (word == "bin") {
        // Binary data is skipped whatever it stands in, or it would be read as RTF.
        const qsizetype length = std::clamp<qsizetype>(parameter, 0, m_end - m_pos);
        // The word and its data together use up one fallback character, however long the data is.
        if (m_skipCharacters > 0)
            --m_skipCharacters;
        else if (state().dest == Dest::Picture)
            m_picture.data.append(m_pos, length);
        // The clamp of length keeps m_pos inside the input when the count is negative or larger
        // than what is left.
        m_pos += length;
        return;
    }
    // Among the fallback characters a whole control word counts as one, and it has no effect.
    if (m_skipCharacters > 0) {
        --m_skipCharacters;
        return;
    }
    // \* marks a destination that may be skipped when it is not known.
    const bool starred = std::exchange(m_star, false);
    // Relies on the order of the Kw enumeration: after \* a word counts as known only if it stands
    // no later than Kw::Ud. A starred word from further on is handled like an unknown one.
    const bool known = found != table.end() && (!starred || found->second.kw <= Kw::Ud);
    if (!known) {
        // An unknown word after \* makes the rest of the group skipped; without the star only the
        // word itself is ignored and the text after it is read.
        if (starred) {
            // Text collected before the word still belongs to the old destination, so it is
            // flushed before the switch to Skip.
            flushRun();
            state().dest = Dest::Skip;
        }
        return;
    }
    keyword(found->second, hasParameter, parameter);
}

// Handles a backslash followed by a character that is no letter; m_pos already stands behind that
// character.
void Parser::controlSymbol(char symbol)
{
    if (symbol == '\'') {
        // Two hex digits make one byte of the current code page: \'e9 gives 14 * 16 + 9 = 233. It
        // is stored undecoded, because in a double-byte code page it may be half a character.
        const int high = m_pos < m_end ? hexValue(*m_pos) : -1;
        if (high < 0)
            return;
        ++m_pos;
        const int low = m_pos < m_end ? hexValue(*m_pos) : -1;
        if (low < 0)
            return;
        ++m_pos;
        // The whole escape counts as one fallback character, not as four.
        if (m_skipCharacters > 0) {
            --m_skipCharacters;
            return;
        }
        const char byte = char(high * 16 + low);
        switch (state().dest) {
        case Dest::FontTable:
            // An escaped semicolon ends a font entry just as a plain one does in text().
            if (byte == ';')
                commitFont();
            else
                appendByte(byte);
            break;
        case Dest::Text:
            if (!state().chars.hidden)
                appendByte(byte);
            break;
        case Dest::FieldInstruction:
        case Dest::Title:
        case Dest::ShapeName:
            appendByte(byte);
            break;
        default:
            break;
        }
        return;
    }
    // Stands before the skip test, so \* uses up none of the fallback characters.
    if (symbol == '*') {
        m_star = true;
        return;
    }
    if (m_skipCharacters > 0) {
        --m_skipCharacters;
        return;
    }
    switch (symbol) {
    // An escaped backslash or brace goes through text() and so follows the destination like other
    // text.
    case '\\':
    case '{':
    case '}':
        text(&symbol, 1);
        break;
    case '~':
        appendCharacter(0x00A0);
        break;
    case '-':
        appendCharacter(0x00AD);
        break;
    case '_':
        appendCharacter(0x2011);
        break;
    // An escaped tab or line end means the same as the words \tab and \par and takes their path.
    // For an escaped CR LF only the CR gets here; run() drops the LF, so there is one paragraph
    // end and not two.
    case '\t':
        keyword({Kw::Tab}, false, 0);
        break;
    case '\r':
    case '\n':
        keyword({Kw::Par}, false, 0);
        break;
    default:
        break;
    }
}

// Routes plain text by destination. Body text, names and titles are kept as bytes for later
// decoding, the colour table needs only its separators, and picture data is turned from hex into
// bytes at once.
void Parser::text(const char *begin, qsizetype length)
{
    // Text straight after \* means that no destination word came, so the group is skipped.
    if (m_star) {
        m_star = false;
        state().dest = Dest::Skip;
        return;
    }
    // The fallback is counted in bytes. With 2 to skip and 5 bytes of text, 3 are kept; if the
    // text is shorter than the count, the remainder carries over to what follows.
    if (m_skipCharacters > 0) {
        const qsizetype skipped = std::min<qsizetype>(length, m_skipCharacters);
        begin += skipped;
        length -= skipped;
        m_skipCharacters -= int(skipped);
    }
    if (length == 0)
        return;
    switch (state().dest) {
    case Dest::Text:
        if (!state().chars.hidden)
            m_bytes.append(begin, length);
        break;
    case Dest::FieldInstruction:
    case Dest::Title:
    case Dest::ShapeName:
        m_bytes.append(begin, length);
        break;
    case Dest::FontTable:
        // One call may hold several entries or part of one, so the name collects in m_bytes until
        // a semicolon commits it.
        for (qsizetype i = 0; i < length; ++i) {
            if (begin[i] == ';')
                commitFont();
            else
                m_bytes.append(begin[i]);
        }
        break;
    case Dest::ColorTable:
        // The colour components arrive as keywords; a semicolon here completes the entry they
        // belong to.
        for (qsizetype i = 0; i < length; ++i) {
            if (begin[i] == ';')
                commitColour();
        }
        break;
    case Dest::Picture:
        // Data of a picture kind the reader has no use for is not stored.
        if (m_picture.kind == PictureKind::Other)
            break;
        for (qsizetype i = 0; i < length; ++i) {
            const int nibble = hexValue(begin[i]);
            if (nibble < 0)
                continue;
            // A line end can split the two digits of a byte across calls, so the first waits in
            // m_picture. "8" and then "9" give 8 * 16 + 9 = 137.
            if (m_picture.pendingNibble < 0) {
                m_picture.pendingNibble = nibble;
            } else {
                m_picture.data.append(char(m_picture.pendingNibble * 16 + nibble));
                m_picture.pendingNibble = -1;
            }
        }
        break;
    default:
        break;
    }
}

// Builds each code page on first use and keeps it. References handed out stay valid when others
// are added, as std::map does not move its elements.
RtfCodePage &Parser::codePage(int number)
{
    auto it = m_codePages.find(number);
    if (it == m_codePages.end())
        it = m_codePages.emplace(number, RtfCodePage(number)).first;
    return it->second;
}

// Picks the code page for m_bytes from the current state. A font name uses its own entry's code
// page, other text that of the current font or, at index -1, of the default font. Where none is
// stated the document's applies.
int Parser::codePageForText()
{
    if (state().dest == Dest::FontTable)
        return m_fontEntry.codePage > 0 ? m_fontEntry.codePage : m_documentCodePage;
    const int index = state().chars.font >= 0 ? state().chars.font : m_defaultFont;
    const auto font = m_fonts.find(index);
    if (font != m_fonts.end() && font->second.codePage > 0)
        return font->second.codePage;
    return m_documentCodePage;
}

// Decodes the pending bytes together, so that a character of two bytes is not torn apart. It has
// to run before the font or the destination changes, as both decide how the bytes are read and
// where they go.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString decoded = codePage(codePageForText()).decode(m_bytes);
    m_bytes.clear();
    appendString(decoded);
}

// Adds a character that is already Unicode. The bytes before it are decoded first, or it would
// overtake them.
void Parser::appendCharacter(char16_t character)
{
    flushBytes();
    appendString(QString(QChar(character)));
}

// Appends decoded text to the buffer of the current destination and drops it where there is none.
void Parser::appendString(const QString &text)
{
    switch (state().dest) {
    case Dest::Text:
        // Tested here as well as in text(), because characters from appendCharacter() do not pass
        // through there.
        if (!state().chars.hidden)
            m_run += text;
        break;
    case Dest::FontTable:
        m_fontName += text;
        break;
    case Dest::FieldInstruction:
        if (!m_fields.empty())
            m_fields.back().instruction += text;
        break;
    case Dest::Title:
        m_title += text;
        break;
    case Dest::ShapeName:
        if (m_shape)
            m_shape->propertyName += text;
        break;
    default:
        break;
    }
}

// Empties both buffers into the document with the current character format. Call it before
// changing the formatting, the table level or the group, or text already read would take on the
// new state.
void Parser::flushRun()
{
    flushBytes();
    if (m_run.isEmpty())
        return;
    const QString run = std::exchange(m_run, QString());
    // The current paragraph's level decides the target. A pending section break concerns the main
    // text, so text in a table does not use it up.
    const int level = paragraphLevel();
    if (level == 0)
        startSectionIfPending();
    sinkAt(level).insertText(run, charFormat());
}

// Works in two stages. Destinations other than body text first take the words they understand and
// ignore the rest; what remains is tried as a character, a destination and last as formatting.
void Parser::keyword(const Keyword &word, bool hasParameter, int parameter)
{
    const Dest dest = state().dest;
    switch (dest) {
    case Dest::Skip:
        return;
    case Dest::Upr:
        // Of the alternatives in such a group only the one introduced by Kw::Ud is read.
        if (word.kw == Kw::Ud)
            destinationKeyword(word);
        return;
    case Dest::FontTable:
        fontTableKeyword(word, parameter);
        return;
    case Dest::ColorTable:
        if (word.kw == Kw::Red)
            m_red = std::clamp(parameter, 0, 255);
        else if (word.kw == Kw::Green)
            m_green = std::clamp(parameter, 0, 255);
        else if (word.kw == Kw::Blue)
            m_blue = std::clamp(parameter, 0, 255);
        return;
    case Dest::Picture:
        pictureKeyword(word, parameter);
        return;
    case Dest::Info:
        if (word.kw == Kw::Title)
            destinationKeyword(word);
        return;
    case Dest::Shape:
        // The cases below dereference m_shape, so it must be set whenever the destination is
        // Shape.
        switch (word.kw) {
        case Kw::ShapeLeft:
            m_shape->left = parameter;
            break;
        case Kw::ShapeTop:
            m_shape->top = parameter;
            break;
        case Kw::ShapeRight:
            m_shape->right = parameter;
            break;
        case Kw::ShapeBottom:
            m_shape->bottom = parameter;
            break;
        case Kw::ShapeProperty:
        case Kw::ShapeName:
        case Kw::ShapeValue:
        case Kw::SkippedDestination:
            destinationKeyword(word);
            break;
        default:
            break;
        }
        return;
    case Dest::ShapeValue:
        if (word.kw == Kw::Pict)
            destinationKeyword(word);
        return;
    case Dest::FieldInstruction:
    case Dest::Title:
    case Dest::ShapeName:
        // These three words work in names and titles too, so they leave this switch and are
        // handled by the next one.
        if (word.kw == Kw::Unicode || word.kw == Kw::UnicodeSkip || word.kw == Kw::Character)
            break;
        if (word.kw == Kw::SkippedDestination)
            destinationKeyword(word);
        return;
    case Dest::NestTableProps:
        tableKeyword(word, parameter);
        return;
    case Dest::Text:
        break;
    }

    // These words add a character or change the skip count and leave the formatting alone, so the
    // current run can go on without a flush.
    switch (word.kw) {
    case Kw::Unicode:
        unicodeCharacter(parameter);
        return;
    case Kw::UnicodeSkip:
        state().unicodeSkip = std::clamp(parameter, 0, 64);
        return;
    case Kw::Character:
        appendCharacter(char16_t(word.arg));
        return;
    case Kw::Tab:
        appendCharacter(u'\t');
        return;
    case Kw::Line:
        appendCharacter(QChar::LineSeparator);
        return;
    default:
        break;
    }

    if (destinationKeyword(word))
        return;
    // The words from here on may change formatting or structure, so the text so far goes out under
    // the old state: in "a\b b" the "a" is inserted before bold is switched on.
    flushRun();
    // Each handler returns false for a word that is not its own, so the first one that knows the
    // word ends the search.
    if (characterKeyword(word, hasParameter, parameter) || paragraphKeyword(word, hasParameter, parameter) || tableKeyword(word, parameter)) {
        return;
    }
    documentKeyword(word, hasParameter, parameter);
}

// Handles document and section settings and the words that end a paragraph, section or page. It is
// the last handler, so a word it does not know is ignored.
void Parser::documentKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    const auto twips = [parameter] { return std::clamp(parameter, -maximumTwips, maximumTwips); };
    switch (word.kw) {
    case Kw::Ansi:
        m_documentCodePage = 1252;
        break;
    case Kw::Mac:
        m_documentCodePage = 10000;
        break;
    case Kw::Pc:
        m_documentCodePage = 437;
        break;
    case Kw::Pca:
        m_documentCodePage = 850;
        break;
    case Kw::AnsiCodePage:
        // Stores the number that the RtfCodePage object reports, which need not be the parameter.
        if (hasParameter && parameter > 0)
            m_documentCodePage = codePage(parameter).codePage();
        break;
    case Kw::DefaultFont:
        m_defaultFont = parameter;
        break;
    case Kw::DefaultTab:
        if (parameter > 0) {
            QTextOption option = m_document->defaultTextOption();
            // Twips to points: 720 / 20 = 36.
            option.setTabStopDistance(std::min(parameter, maximumTwips) / 20.0);
            m_document->setDefaultTextOption(option);
        }
        break;
    case Kw::PaperWidth:
        // A paper size of 0 or less is ignored and the earlier value stays, whereas a margin may
        // be 0 and a negative one becomes 0.
        if (parameter > 0)
            page.paperSize.setWidth(twips() / 20.0);
        break;
    case Kw::PaperHeight:
        if (parameter > 0)
            page.paperSize.setHeight(twips() / 20.0);
        break;
    case Kw::MarginLeft:
        page.margins.setLeft(std::max(0, twips()) / 20.0);
        break;
    case Kw::MarginRight:
        page.margins.setRight(std::max(0, twips()) / 20.0);
        break;
    case Kw::MarginTop:
        page.margins.setTop(std::max(0, twips()) / 20.0);
        break;
    case Kw::MarginBottom:
        page.margins.setBottom(std::max(0, twips()) / 20.0);
        break;
    case Kw::Landscape:
        page.landscape = true;
        break;
    case Kw::SectionDefault:
    case Kw::SectionBreakPage:
        m_sectionBreaksPage = true;
        break;
    case Kw::SectionBreakNone:
        m_sectionBreaksPage = false;
        break;
    case Kw::Section:
        // Ends the paragraph now but only notes the break, because the words that choose its kind
        // follow it: after \sect\sbknone there is no page break. The kind is set back to a page
        // break for each new section. In a table the word is ignored.
        if (paragraphLevel() == 0) {
            endParagraph();
            m_sectionPending = true;
            m_sectionBreaksPage = true;
        }
        break;
    case Kw::Par:
        endParagraph();
        break;
    case Kw::Page:
        if (paragraphLevel() == 0) {
            // A section break still waiting belongs before this page break. sinkAt(0) is called
            // for its effect of closing open tables, so that the break lands behind them.
            startSectionIfPending();
            sinkAt(0);
            m_main.pageBreak(blockFormat(), makeCharFormat(state().chars, {}));
        }
        break;
    default:
        break;
    }
}

// Changes the character state of the current group. The caller has flushed the run already, so
// only text that follows is affected.
bool Parser::characterKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    CharState &c = state().chars;
    // A switch is on without a parameter or with one other than 0: \b and \b1 turn bold on, \b0
    // turns it off.
    const bool on = !hasParameter || parameter != 0;
    switch (word.kw) {
    case Kw::Plain:
        // Resets hidden text, colours and font as well, and the size to 24 half-points, which is
        // 12 points.
        c = CharState();
        return true;
    case Kw::Bold:
        c.bold = on;
        return true;
    case Kw::Italic:
        c.italic = on;
        return true;
    case Kw::Underline:
        // All underline kinds share one field, so a new kind replaces the last, and a 0 on one
        // kind removes whichever is set.
        c.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineNone:
        c.underline = QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineDotted:
        c.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineDash:
        c.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineDashDot:
        c.underline = on ? QTextCharFormat::DashDotLine : QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineDashDotDot:
        c.underline = on ? QTextCharFormat::DashDotDotLine : QTextCharFormat::NoUnderline;
        return true;
    case Kw::UnderlineWave:
        c.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline;
        return true;
    case Kw::StrikeOut:
        c.strikeOut = on;
        return true;
    case Kw::Caps:
        // Both kinds of capitals share one field, so switching either off also ends the other.
        c.capitalization = on ? QFont::AllUppercase : QFont::MixedCase;
        return true;
    case Kw::SmallCaps:
        c.capitalization = on ? QFont::SmallCaps : QFont::MixedCase;
        return true;
    case Kw::Super:
        c.verticalAlignment = QTextCharFormat::AlignSuperScript;
        return true;
    case Kw::Sub:
        c.verticalAlignment = QTextCharFormat::AlignSubScript;
        return true;
    case Kw::NoSuperSub:
        c.verticalAlignment = QTextCharFormat::AlignNormal;
        return true;
    case Kw::Up:
        // The distance is not kept: any value but 0 becomes plain superscript, and for Down
        // subscript.
        c.verticalAlignment = parameter != 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
        return true;
    case Kw::Down:
        c.verticalAlignment = parameter != 0 ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal;
        return true;
    case Kw::Font:
        // Not checked against the font table here; for an index without an entry makeCharFormat()
        // sets no family.
        c.font = parameter;
        return true;
    case Kw::FontSize:
        // A size of 0 or less is ignored and the last one stays.
        if (parameter > 0)
            c.size = std::min(parameter, maximumHalfPoints);
        return true;
    case Kw::Foreground:
        c.foreground = parameter;
        return true;
    case Kw::Background:
        c.background = parameter;
        return true;
    case Kw::Hidden:
        c.hidden = on;
        return true;
    default:
        return false;
    }
}

// Changes the paragraph state of the current group. It reaches the document when the paragraph
// ends, so a word in the middle of a paragraph still applies to all of it.
bool Parser::paragraphKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    ParaState &p = state().para;
    const int twips = std::clamp(parameter, -maximumTwips, maximumTwips);
    const auto leader = [&p](int value) { p.nextLeader = value; };
    switch (word.kw) {
    case Kw::Pard:
        // Also clears inTable and nesting, so the paragraph belongs to the main text again unless
        // a table word follows.
        p = ParaState();
        m_borderTarget = BorderTarget::None;
        return true;
    case Kw::AlignLeft:
        p.alignment = Qt::AlignLeft;
        return true;
    case Kw::AlignCenter:
        p.alignment = Qt::AlignHCenter;
        return true;
    case Kw::AlignRight:
        p.alignment = Qt::AlignRight;
        return true;
    case Kw::AlignJustify:
        p.alignment = Qt::AlignJustify;
        return true;
    case Kw::LeftIndent:
        p.left = twips;
        return true;
    case Kw::RightIndent:
        p.right = twips;
        return true;
    case Kw::FirstIndent:
        p.first = twips;
        return true;
    case Kw::SpaceBefore:
        // Spacing cannot be negative, while the indents above can, as in a hanging first line.
        p.before = std::max(0, twips);
        return true;
    case Kw::SpaceAfter:
        p.after = std::max(0, twips);
        return true;
    case Kw::LineSpacing:
        p.lineSpacing = twips;
        return true;
    case Kw::LineMultiple:
        p.lineMultiple = parameter != 0;
        return true;
    case Kw::TabRight:
        p.nextTabType = QTextOption::RightTab;
        return true;
    case Kw::TabCenter:
        p.nextTabType = QTextOption::CenterTab;
        return true;
    case Kw::TabDecimal:
        p.nextTabType = QTextOption::DelimiterTab;
        return true;
    case Kw::LeaderDot:
        leader(RtfFormat::DotLeader);
        return true;
    case Kw::LeaderHyphen:
        leader(RtfFormat::HyphenLeader);
        return true;
    case Kw::LeaderUnderline:
        leader(RtfFormat::UnderlineLeader);
        return true;
    case Kw::LeaderThick:
        leader(RtfFormat::ThickLineLeader);
        return true;
    case Kw::LeaderEquals:
        leader(RtfFormat::EqualsLeader);
        return true;
    case Kw::LeaderMiddleDot:
        leader(RtfFormat::MiddleDotLeader);
        return true;
    case Kw::TabPosition:
        // A negative position, or one beyond the limit, is dropped. Otherwise tabs and leaders
        // each get one entry and stay parallel; 1440 twips make a stop at 72 points.
        if (p.tabs.size() < maximumTabStops && twips >= 0) {
            p.tabs.append(QTextOption::Tab(twips / 20.0, p.nextTabType, p.nextTabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
            p.leaders.append(p.nextLeader);
        }
        // Reset even when the stop was dropped, so that its type and leader do not pass to the
        // next one.
        p.nextTabType = QTextOption::LeftTab;
        p.nextLeader = RtfFormat::NoLeader;
        return true;
    case Kw::TabBar:
        // Bar tabs draw a rule and stop nothing; Qt has no such thing.
        p.nextTabType = QTextOption::LeftTab;
        p.nextLeader = RtfFormat::NoLeader;
        return true;
    case Kw::PageBreakBefore:
        p.pageBreakBefore = !hasParameter || parameter != 0;
        return true;
    case Kw::Keep:
        p.keep = !hasParameter || parameter != 0;
        return true;
    case Kw::RightToLeft:
        p.rightToLeft = true;
        return true;
    case Kw::LeftToRight:
        p.rightToLeft = false;
        return true;
    case Kw::InTable:
        p.inTable = true;
        return true;
    case Kw::TableNesting:
        // Bounds the number of table builders that one paragraph can ask for.
        p.nesting = std::clamp(parameter, 0, RtfReader::MaximumTableDepth);
        return true;
    default:
        return false;
    }
}

// Gives the border that style, width and colour words refer to, since they name no side
// themselves: the one opened last by RowBorder or CellBorder. Null means there is none, and the
// word is then ignored. The pointer leads into the current group's row, so do not keep it.
RtfBorder *Parser::borderTarget()
{
    RtfRowDefinition &row = state().row;
    switch (m_borderTarget) {
    case BorderTarget::Row:
        return &row.borders[m_borderSide];
    case BorderTarget::Cell:
        return &row.next.borders[m_borderSide];
    case BorderTarget::None:
        return nullptr;
    }
    return nullptr;
}

// Collects the row definition in the group's state and ends cells and rows. Cell properties gather
// in row.next until CellX gives the right edge and completes the cell.
bool Parser::tableKeyword(const Keyword &word, int parameter)
{
    RtfRowDefinition &row = state().row;
    const int twips = std::clamp(parameter, -maximumTwips, maximumTwips);
    switch (word.kw) {
    case Kw::RowDefault:
        row = RtfRowDefinition();
        // The border target and the units are members of the parser and not of the group, so a new
        // row has to reset them by hand.
        m_borderTarget = BorderTarget::None;
        m_rowPaddingUnits.fill(-1);
        m_cellPaddingUnits.fill(-1);
        return true;
    case Kw::RowLeft:
        row.left = twips;
        return true;
    case Kw::RowGap:
        row.gap = std::max(0, twips);
        return true;
    case Kw::RowAlignLeft:
        row.alignment = Qt::AlignLeft;
        return true;
    case Kw::RowAlignCenter:
        row.alignment = Qt::AlignHCenter;
        return true;
    case Kw::RowAlignRight:
        row.alignment = Qt::AlignRight;
        return true;
    case Kw::RowHeader:
        row.header = true;
        return true;
    case Kw::RowPadding:
        // Unit and value may come in either order, so both words test for unit 0. Unit 0 and then
        // 100 stores -1; 100 and then unit 0 also ends at -1.
        row.padding[word.arg] = m_rowPaddingUnits[word.arg] == 0 ? -1 : std::max(0, twips);
        return true;
    case Kw::RowPaddingUnit:
        m_rowPaddingUnits[word.arg] = parameter;
        if (parameter == 0)
            row.padding[word.arg] = -1;
        return true;
    case Kw::CellPadding:
        row.next.padding[word.arg] = m_cellPaddingUnits[word.arg] == 0 ? -1 : std::max(0, twips);
        return true;
    case Kw::CellPaddingUnit:
        m_cellPaddingUnits[word.arg] = parameter;
        if (parameter == 0)
            row.next.padding[word.arg] = -1;
        return true;
    case Kw::RowBorder:
        m_borderTarget = BorderTarget::Row;
        m_borderSide = word.arg;
        // Starts from a fresh border, so nothing of an earlier definition of this side remains.
        row.borders[word.arg] = RtfBorder();
        row.borders[word.arg].present = true;
        return true;
    case Kw::CellBorder:
        m_borderTarget = BorderTarget::Cell;
        m_borderSide = word.arg;
        row.next.borders[word.arg] = RtfBorder();
        row.next.borders[word.arg].present = true;
        return true;
    case Kw::ParagraphBorder:
        // Paragraph borders are not kept. Without this the style words after one would alter the
        // row or cell border opened before it.
        m_borderTarget = BorderTarget::None;
        return true;
    case Kw::BorderStyle:
        if (RtfBorder *border = borderTarget())
            border->style = QTextFrameFormat::BorderStyle(word.arg);
        return true;
    case Kw::BorderWidth:
        if (RtfBorder *border = borderTarget())
            border->width = std::clamp(parameter, 0, 255);
        return true;
    case Kw::BorderColour:
        if (RtfBorder *border = borderTarget())
            border->colour = parameter;
        return true;
    case Kw::CellShading:
        row.next.shading = parameter;
        return true;
    case Kw::CellTop:
        row.next.verticalAlignment = QTextCharFormat::AlignTop;
        return true;
    case Kw::CellCenter:
        row.next.verticalAlignment = QTextCharFormat::AlignMiddle;
        return true;
    case Kw::CellBottom:
        row.next.verticalAlignment = QTextCharFormat::AlignBottom;
        return true;
    // Needs no mark of its own: the cells merged into it carry horizontalMerge.
    case Kw::CellMergeFirst:
        return true;
    case Kw::CellMerge:
        row.next.horizontalMerge = true;
        return true;
    case Kw::CellVerticalMergeFirst:
        row.next.verticalMergeFirst = true;
        return true;
    case Kw::CellVerticalMerge:
        row.next.verticalMerge = true;
        return true;
    case Kw::CellX:
        // Cells beyond the limit are not stored, but row.next is reset all the same, so their
        // properties do not leak into a later cell.
        if (row.cells.size() < 2 * RtfTableBuilder::MaximumColumns) {
            row.next.right = twips;
            row.cells.append(row.next);
        }
        row.next = RtfCellDefinition();
        m_cellPaddingUnits.fill(-1);
        m_borderTarget = BorderTarget::None;
        return true;
    case Kw::Cell:
    case Kw::NestCell: {
        // Cell ends a cell of the outermost table; NestCell works at level 2 or deeper even if the
        // paragraph states no nesting.
        const int level = word.kw == Kw::Cell ? 1 : std::max(2, paragraphLevel());
        RtfTextSink &sink = sinkAt(level);
        // The last paragraph of a cell has no end of its own, so it is ended here, before the cell
        // closes. sinkAt() has made the builder of this level the last in m_tables.
        sink.endParagraph(blockFormat(), makeCharFormat(state().chars, {}));
        m_tables.back()->closeCell();
        return true;
    }
    case Kw::Row:
    case Kw::NestRow: {
        // Tables nested deeper are closed first, so that they land in this row's cell before it
        // ends. Missing builders are created without opening a cell, which sinkAt() would do.
        const int level = std::min(word.kw == Kw::Row ? 1 : std::max(2, paragraphLevel()), RtfReader::MaximumTableDepth);
        closeTablesAbove(level);
        while (int(m_tables.size()) < level)
            m_tables.push_back(std::make_unique<RtfTableBuilder>(m_tableContext));
        m_tables.back()->endRow(row, blockFormat(), makeCharFormat(state().chars, {}));
        return true;
    }
    default:
        return false;
    }
}

void Parser::unicodeCharacter(int parameter)
{
    // The parameter is a signed 16-bit number, so codes above 32767 are written as negative: -3913
    // + 65536 = 61623, which is U+F0B7. A character outside the 16-bit range comes as two
    // surrogates, one word each, which join up in the string.
    const int code = parameter < 0 ? parameter + 65536 : parameter;
    if (code >= 0 && code <= 0xFFFF)
        appendCharacter(char16_t(code));
    m_skipCharacters = state().unicodeSkip;
}

// 0 is the main text, 1 an outermost table and 2 or more a nested one. A stated nesting wins over
// inTable.
int Parser::paragraphLevel()
{
    const ParaState &p = state().para;
    if (p.nesting > 0)
        return p.nesting;
    return p.inTable ? 1 : 0;
}

// Needs an open table. The builder leaves m_tables before it is inserted, so that back() is then
// its parent; a table without content is dropped.
void Parser::closeInnermostTable()
{
    std::unique_ptr<RtfTableBuilder> table = std::move(m_tables.back());
    m_tables.pop_back();
    if (table->isEmpty())
        return;
    if (m_tables.empty()) {
        m_main.insertTable(std::move(table));
    } else {
        m_tables.back()->openCell().insertTable(std::move(table));
    }
}

// Works from the inside out, as each table goes into a cell of the one around it, which must still
// be there.
void Parser::closeTablesAbove(int level)
{
    while (int(m_tables.size()) > level)
        closeInnermostTable();
}

// Brings the open tables in line with the level and returns the place for text. From level 0 to 2
// it creates two builders; from 2 to 1 it inserts the inner table into the outer one's cell. The
// next call may close the table the reference belongs to, so do not keep it.
RtfTextSink &Parser::sinkAt(int level)
{
    level = std::min(level, RtfReader::MaximumTableDepth);
    closeTablesAbove(level);
    while (int(m_tables.size()) < level)
        m_tables.push_back(std::make_unique<RtfTableBuilder>(m_tableContext));
    if (m_tables.empty())
        return m_main;
    return m_tables.back()->openCell();
}

// Turns a waiting section break into a page break before the next block, unless its kind is
// without one. It is used up in both cases, so it acts once.
void Parser::startSectionIfPending()
{
    if (!m_sectionPending)
        return;
    m_sectionPending = false;
    if (m_sectionBreaksPage)
        m_main.breakBeforeNext();
}

// Ends the paragraph at its level with the block format in force now. An empty paragraph in the
// main text uses up a waiting section break too. The paragraph's own character format is made
// without the link.
void Parser::endParagraph()
{
    const int level = paragraphLevel();
    if (level == 0)
        startSectionIfPending();
    sinkAt(level).endParagraph(blockFormat(), makeCharFormat(state().chars, {}));
}

QTextCharFormat Parser::charFormat()
{
    const GroupState &s = state();
    // Rebuilds the format only when the character state or the link differs from last time. The
    // comparison does not cover the font and colour tables that the state's indices refer to.
    if (!m_formatValid || !(m_formatState == s.chars) || m_formatHref != s.href) {
        m_formatState = s.chars;
        m_formatHref = s.href;
        m_format = makeCharFormat(s.chars, s.href);
        m_formatValid = true;
    }
    return m_format;
}

// Resolves the indices of a character state into a Qt format. Apart from the size, values at their
// default are left unset, so the document's own defaults apply to them.
QTextCharFormat Parser::makeCharFormat(const CharState &chars, const QString &href) const
{
    QTextCharFormat format;
    const auto font = m_fonts.find(chars.font >= 0 ? chars.font : m_defaultFont);
    if (font != m_fonts.end()) {
        if (!font->second.family.isEmpty())
            format.setFontFamilies(QStringList{font->second.family});
        if (font->second.hint != QFont::AnyStyle)
            format.setFontStyleHint(font->second.hint);
    }
    // Half-points to points: 24 becomes 12.
    format.setFontPointSize(chars.size / 2.0);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline != QTextCharFormat::NoUnderline)
        format.setUnderlineStyle(chars.underline);
    if (chars.strikeOut)
        format.setFontStrikeOut(true);
    if (chars.capitalization != QFont::MixedCase)
        format.setFontCapitalization(chars.capitalization);
    if (chars.verticalAlignment != QTextCharFormat::AlignNormal)
        format.setVerticalAlignment(chars.verticalAlignment);
    // An index outside the table and an entry without a colour both give nullopt, and the property
    // then stays unset.
    const auto colour = [this](int index) -> std::optional<QColor> {
        const QList<std::optional<QColor>> &colours = m_tableContext.colours;
        return index >= 0 && index < colours.size() ? colours[index] : std::nullopt;
    };
    if (const std::optional<QColor> foreground = colour(chars.foreground))
        format.setForeground(*foreground);
    if (const std::optional<QColor> background = colour(chars.background))
        format.setBackground(*background);
    if (!href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href);
    }
    return format;
}

// Converts the current paragraph state from twips to points, so an indent of 720 becomes 36.
// Values at their default are left unset.
QTextBlockFormat Parser::blockFormat() const
{
    const ParaState &p = m_stack.back().para;
    QTextBlockFormat format;
    if (p.alignment != Qt::AlignLeft)
        format.setAlignment(p.alignment);
    if (p.left != 0)
        format.setLeftMargin(p.left / 20.0);
    if (p.right != 0)
        format.setRightMargin(p.right / 20.0);
    if (p.first != 0)
        format.setTextIndent(p.first / 20.0);
    if (p.before != 0)
        format.setTopMargin(p.before / 20.0);
    if (p.after != 0)
        format.setBottomMargin(p.after / 20.0);
    // 360 means 150 per cent with lineMultiple and at least 18 points without it; -360 means
    // exactly 18 points, whatever lineMultiple says.
    if (p.lineSpacing > 0 && p.lineMultiple)
        format.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.lineSpacing > 0)
        format.setLineHeight(p.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
    else if (p.lineSpacing < 0)
        format.setLineHeight(-p.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
    if (!p.tabs.isEmpty()) {
        format.setTabPositions(p.tabs);
        // Qt's tab stops have no leader, so the list travels as a custom property, and only when
        // at least one stop has one.
        if (std::any_of(p.leaders.begin(), p.leaders.end(), [](int leader) { return leader != RtfFormat::NoLeader; }))
            format.setProperty(RtfFormat::TabLeadersProperty, QVariant::fromValue(p.leaders));
    }
    if (p.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.keep)
        format.setNonBreakableLines(true);
    if (p.rightToLeft)
        format.setLayoutDirection(Qt::RightToLeft);
    return format;
}

} // namespace RtfParsing

QString RtfReader::imageScheme()
{
    return u"rtfimage"_s;
}

// Replaces the document's content. It returns false if there was any error, yet what could be read
// remains in the document. Undo is off while loading and gets its former setting back on both ways
// out.
bool RtfReader::read(QByteArrayView rtf, QTextDocument *document)
{
    m_errorString.clear();
    m_pageSettings = RtfPageSettings();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    document->setMetaInformation(QTextDocument::DocumentTitle, QString());
    // Tested after clear(), so input that is too large leaves an empty document and not the old
    // content.
    if (rtf.size() > MaximumInputSize) {
        m_errorString = u"The RTF document is larger than %1 bytes."_s.arg(MaximumInputSize);
        document->setUndoRedoEnabled(undo);
        return false;
    }
    // Set before parsing, so that a default tab width in the RTF data can replace it.
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(36.0); // RTF's default of half an inch
    document->setDefaultTextOption(option);

    RtfParsing::Parser parser(rtf, document);
    parser.run();
    m_errorString = parser.error;
    m_pageSettings = parser.page;
    document->setUndoRedoEnabled(undo);
    return m_errorString.isEmpty();
}
