/*
 * Declares the state of a single-pass RTF parser that fills a QTextDocument. A stack of GroupState
 * copies holds the formatting in force. Text moves from m_bytes (still encoded) to m_run (decoded)
 * and then to a sink, which is either the main cursor or the open cell of the innermost table. A
 * picture, shape or field in progress is kept outside the stack and records the group depth at
 * which it ends. A Parser serves one run() call, after which error and page hold the results.
 */
#pragma once

#include "foundation/richtext/RtfCodePage.h"
#include "foundation/richtext/RtfCursorSink.h"
#include "foundation/richtext/RtfFormat.h"
#include "foundation/richtext/RtfKeywords.h"
#include "foundation/richtext/RtfPageSettings.h"
#include "foundation/richtext/RtfTableBuilder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextOption>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

// The RTF reader's parser: the body and tables in RtfReader.cpp, the destinations (font
// and colour tables, pictures, shapes, fields) in RtfDestinations.cpp.
namespace RtfParsing {

// Lengths beyond this many twips (about 700 inches) are damage, not layout.
constexpr int maximumTwips = 1000000;
// 3276 half-points are 1638 points; larger font sizes are cut to this.
constexpr int maximumHalfPoints = 3276;
constexpr int maximumTabStops = 64;

// Where the text and keywords of the current group go: text() and keyword() both branch on it, and
// a destination without a case in text() drops its text.
enum class Dest : quint8 {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Picture,
    FieldInstruction,
    Info,
    Title,
    Shape,
    ShapeName,
    ShapeValue,
    NestTableProps,
    Upr,
};

// Character formatting as indices and flags; makeCharFormat() resolves them against the font and
// colour tables.
struct CharState
{
    int font = -1; // -1: the default font
    int size = 24; // half-points
    // Index into the colour table; -1 or an index outside it leaves the colour unset.
    int foreground = -1;
    int background = -1;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    QTextCharFormat::VerticalAlignment verticalAlignment = QTextCharFormat::AlignNormal;
    QFont::Capitalization capitalization = QFont::MixedCase;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool hidden = false;

    friend bool operator==(const CharState &, const CharState &) = default;
};

// Paragraph formatting with lengths in twips, 20 to the point, which blockFormat() converts.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    // Above 0 a minimum height, or a proportion of 240 when lineMultiple is set; below 0 an exact
    // height; 0 sets nothing.
    int lineSpacing = 0;
    bool lineMultiple = false;
    QList<QTextOption::Tab> tabs;
    // Runs parallel to tabs: entry i is the leader of tab i, so both have to grow together.
    QList<int> leaders;
    // The tab's type and leader are stated before its position, so they wait here for it.
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    int nextLeader = RtfFormat::NoLeader;
    bool pageBreakBefore = false;
    bool keep = false;
    bool rightToLeft = false;
    bool inTable = false;
    // Table depth of the paragraph; above 0 it takes precedence over inTable.
    int nesting = 0;
};

// What a closing brace restores: openGroup() pushes a copy of the top entry and closeGroup() drops
// it.
struct GroupState
{
    Dest dest = Dest::Text;
    Dest uprDest = Dest::Text;
    int unicodeSkip = 1;
    CharState chars;
    ParaState para;
    RtfRowDefinition row;
    QString href;
};

struct Font
{
    QString family;
    int codePage = 0; // 0: the document's
    QFont::StyleHint hint = QFont::AnyStyle;
};

enum class PictureKind : quint8 { Unknown, Png, Jpeg, Other };

struct Picture
{
    PictureKind kind = PictureKind::Unknown;
    QByteArray data;
    // First hex digit of a byte whose second has not come yet, or -1.
    int pendingNibble = -1;
    int goalWidth = 0;
    int goalHeight = 0;
    int scaleX = 100;
    int scaleY = 100;
    bool forShape = false;
    qsizetype depth = -1; // group depth of the \pict group, -1 when none is open
};

struct Shape
{
    qsizetype depth = -1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    QString propertyName;
    std::optional<Picture> picture;
};

struct Field
{
    qsizetype depth;
    QString instruction;
};

class Parser
{
public:
    // Keeps raw pointers into data and to the document, so both must outlive the parser.
    Parser(QByteArrayView data, QTextDocument *document)
        : m_pos(data.data())
        , m_end(data.data() + data.size())
        , m_document(document)
        , m_main(QTextCursor(document))
    {
    }

    void run();

    QString error;
    RtfPageSettings page;

private:
    // Needs an open group; the reference ends with the next push or pop of m_stack.
    GroupState &state() { return m_stack.back(); }
    qsizetype depth() const { return qsizetype(m_stack.size()); }

    // Keeps the first message only and does not stop the parser; a caller that wants that sets
    // m_done.
    void fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
    }

    void openGroup();
    void closeGroup();
    void finishDocument();
    void controlWord();
    void controlSymbol(char symbol);
    void keyword(const Keyword &word, bool hasParameter, int parameter);
    bool destinationKeyword(const Keyword &word);
    void documentKeyword(const Keyword &word, bool hasParameter, int parameter);
    bool characterKeyword(const Keyword &word, bool hasParameter, int parameter);
    bool paragraphKeyword(const Keyword &word, bool hasParameter, int parameter);
    bool tableKeyword(const Keyword &word, int parameter);
    void fontTableKeyword(const Keyword &word, int parameter);
    void unicodeCharacter(int parameter);
    void pictureKeyword(const Keyword &word, int parameter);
    void text(const char *begin, qsizetype length);
    void appendByte(char byte) { m_bytes.append(byte); }
    void appendCharacter(char16_t character);
    void appendString(const QString &text);
    void flushBytes();
    void flushRun();
    int codePageForText();
    RtfCodePage &codePage(int number);

    void commitFont();
    void commitColour();
    void finishPicture();
    void finishShape();
    void insertPicture(const Picture &picture, QSizeF size);

    int paragraphLevel();
    RtfTextSink &sinkAt(int level);
    void closeTablesAbove(int level);
    void closeInnermostTable();
    void startSectionIfPending();
    void endParagraph();

    QTextCharFormat charFormat();
    QTextCharFormat makeCharFormat(const CharState &chars, const QString &href) const;
    QTextBlockFormat blockFormat() const;
    RtfBorder *borderTarget();

    const char *m_pos;
    const char *m_end;
    QTextDocument *m_document;
    std::vector<GroupState> m_stack;
    bool m_star = false;
    bool m_done = false;
    // Fallback characters still to be dropped after a Unicode character.
    int m_skipCharacters = 0;

    QByteArray m_bytes; // 8-bit text not yet decoded
    QString m_run; // body text in the current character format

    int m_documentCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    std::map<int, RtfCodePage> m_codePages;
    int m_fontIndex = -1;
    Font m_fontEntry;
    QString m_fontName;
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    RtfTableContext m_tableContext;

    Picture m_picture;
    std::optional<Shape> m_shape;
    std::vector<Field> m_fields;
    QString m_title;

    enum class BorderTarget : quint8 { None, Row, Cell };
    BorderTarget m_borderTarget = BorderTarget::None;
    int m_borderSide = 0;
    // -1 until a unit is stated; a unit of 0 makes the padding on that side count as not given.
    std::array<int, 4> m_rowPaddingUnits{-1, -1, -1, -1};
    std::array<int, 4> m_cellPaddingUnits{-1, -1, -1, -1};

    // A section break waits here until main text follows it.
    bool m_sectionPending = false;
    bool m_sectionBreaksPage = true;

    RtfCursorSink m_main;
    std::vector<std::unique_ptr<RtfTableBuilder>> m_tables; // one a nesting level

    // The format charFormat() built last, with the state and link it was built from.
    CharState m_formatState;
    QString m_formatHref;
    QTextCharFormat m_format;
    bool m_formatValid = false;
};

} // namespace RtfParsing
