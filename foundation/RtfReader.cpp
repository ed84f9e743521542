/*
 * Turns RTF bytes into the text, tables, pictures and page settings of a QTextDocument.
 * RtfReader::read() prepares the document and runs a Parser, which splits the bytes in one pass
 * into groups, control words and text. Each open group has a GroupState, copied from the group
 * around it, whose dest decides what words and text mean. Text gathers as bytes, is decoded into a
 * run and goes out through flushRun() to the body or a table cell, so a change of format must
 * flush first. An error does not take back what was read before it.
 */
#include "foundation/RtfReader.h"

#include "foundation/RtfCodePage.h"
#include "foundation/RtfCursorSink.h"
#include "foundation/RtfTableBuilder.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Lengths beyond this many twips (about 700 inches) are damage, not layout.
constexpr int maximumTwips = 1000000;
// Larger sizes are cut to this: 3276 half-points are 1638 points.
constexpr int maximumHalfPoints = 3276;
// Further stops of a paragraph are dropped, which keeps its tab and leader lists bounded.
constexpr int maximumTabStops = 64;
// controlWord() keeps one letter more than this for the lookup, so an overlong word is not cut
// down to a known one; the letters beyond are consumed all the same.
constexpr int maximumKeywordLength = 32;

// What the words and text of a group are for. keyword() filters control words by it, text() and
// appendString() route characters by it. An inner group starts with the value of the group around
// it, so groups within a skipped one are skipped too.
enum class Dest : quint8 {
    Text,
    Skip,
    FontTable,
    ColorTable,
    Picture,
    FieldInstruction,
    // Lets nothing through but the title; the text of other entries is dropped.
    Info,
    Title,
    Shape,
    ShapeName,
    ShapeValue,
    // Its words go to tableKeyword() alone, and its text is dropped.
    NestTableProps,
    Upr,
};

// What a control word means to the reader; several words may share one value. The order matters:
// the destinations come first and end with Ud, because controlWord() tests kw <= Kw::Ud to see
// whether a word after \* is a destination it knows. A new destination has to be added before Ud.
enum class Kw : quint16 {
    // destinations
    FontTable,
    ColorTable,
    SkippedDestination,
    Info,
    Title,
    Pict,
    Field,
    FieldInstruction,
    FieldResult,
    Shape,
    ShapeInstance,
    ShapeResult,
    ShapeProperty,
    ShapeName,
    ShapeValue,
    ShapePicture,
    NestTableProps,
    Upr,
    Ud,
    // document and section
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCodePage,
    DefaultFont,
    DefaultTab,
    PaperWidth,
    PaperHeight,
    MarginLeft,
    MarginRight,
    MarginTop,
    MarginBottom,
    Landscape,
    SectionDefault,
    SectionBreakNone,
    SectionBreakPage,
    Section,
    // characters
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    UnderlineDotted,
    UnderlineDash,
    UnderlineDashDot,
    UnderlineDashDotDot,
    UnderlineWave,
    StrikeOut,
    Caps,
    SmallCaps,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Down,
    Font,
    FontSize,
    Foreground,
    Background,
    Hidden,
    // font table entries
    FamilyRoman,
    FamilySwiss,
    FamilyModern,
    FamilyScript,
    FamilyDecor,
    FamilyNil,
    Charset,
    CodePage,
    // colour table entries
    Red,
    Green,
    Blue,
    // pictures and shapes
    PngBlip,
    JpegBlip,
    // Formats that are read over: their hex data is not gathered, and finishPicture() inserts
    // nothing.
    OtherBlip,
    PicGoalWidth,
    PicGoalHeight,
    PicScaleX,
    PicScaleY,
    ShapeLeft,
    ShapeTop,
    ShapeRight,
    ShapeBottom,
    // paragraphs
    Pard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineMultiple,
    TabPosition,
    TabBar,
    TabRight,
    TabCenter,
    TabDecimal,
    LeaderDot,
    LeaderHyphen,
    LeaderUnderline,
    LeaderThick,
    LeaderEquals,
    LeaderMiddleDot,
    PageBreakBefore,
    Keep,
    RightToLeft,
    LeftToRight,
    InTable,
    TableNesting,
    // tables
    RowDefault,
    RowLeft,
    RowGap,
    RowAlignLeft,
    RowAlignCenter,
    RowAlignRight,
    RowHeader,
    RowPadding,
    RowPaddingUnit,
    RowBorder,
    CellBorder,
    // Paragraph borders are not kept. The word is known so that the style, width and colour words
    // after it do not land on the row or cell border named before.
    ParagraphBorder,
    BorderStyle,
    BorderWidth,
    BorderColour,
    CellShading,
    CellTop,
    CellCenter,
    CellBottom,
    CellPadding,
    CellPaddingUnit,
    CellMergeFirst,
    CellMerge,
    CellVerticalMergeFirst,
    CellVerticalMerge,
    CellX,
    Cell,
    Row,
    NestCell,
    NestRow,
    // text
    Par,
    Line,
    Tab,
    Page,
    Unicode,
    UnicodeSkip,
    Character,
};

// The meaning of a word in the table. arg is fixed by the word itself; the number written after
// the word in the document travels apart from it, as parameter.
struct Keyword
{
    Kw kw;
    int arg = 0; // side, character or style the word stands for
};

// Built at the first call and then kept. The keys are views of string literals, which live as long
// as the program, so nothing is copied. The comparison minds case: \B is not \b.
const std::unordered_map<std::string_view, Keyword> &keywords()
{
    using BS = QTextFrameFormat::BorderStyle;
    static const std::unordered_map<std::string_view, Keyword> table = {
        {"fonttbl", {Kw::FontTable}},
        {"colortbl", {Kw::ColorTable}},
        {"info", {Kw::Info}},
        {"title", {Kw::Title}},
        {"pict", {Kw::Pict}},
        {"field", {Kw::Field}},
        {"fldinst", {Kw::FieldInstruction}},
        {"fldrslt", {Kw::FieldResult}},
        {"shp", {Kw::Shape}},
        {"shpinst", {Kw::ShapeInstance}},
        {"shprslt", {Kw::ShapeResult}},
        {"sp", {Kw::ShapeProperty}},
        {"sn", {Kw::ShapeName}},
        {"sv", {Kw::ShapeValue}},
        {"shppict", {Kw::ShapePicture}},
        {"nesttableprops", {Kw::NestTableProps}},
        {"upr", {Kw::Upr}},
        {"ud", {Kw::Ud}},
        // Destinations whose text is not part of the body.
        {"stylesheet", {Kw::SkippedDestination}},
        {"header", {Kw::SkippedDestination}},
        {"headerl", {Kw::SkippedDestination}},
        {"headerr", {Kw::SkippedDestination}},
        {"headerf", {Kw::SkippedDestination}},
        {"footer", {Kw::SkippedDestination}},
        {"footerl", {Kw::SkippedDestination}},
        {"footerr", {Kw::SkippedDestination}},
        {"footerf", {Kw::SkippedDestination}},
        {"footnote", {Kw::SkippedDestination}},
        {"ftnsep", {Kw::SkippedDestination}},
        {"ftnsepc", {Kw::SkippedDestination}},
        {"ftncn", {Kw::SkippedDestination}},
        {"aftnsep", {Kw::SkippedDestination}},
        {"aftnsepc", {Kw::SkippedDestination}},
        {"aftncn", {Kw::SkippedDestination}},
        {"annotation", {Kw::SkippedDestination}},
        {"nonshppict", {Kw::SkippedDestination}},
        {"nonesttables", {Kw::SkippedDestination}},
        {"shptxt", {Kw::SkippedDestination}},
        {"shpgrp", {Kw::SkippedDestination}},
        {"do", {Kw::SkippedDestination}},
        {"pn", {Kw::SkippedDestination}},
        {"xe", {Kw::SkippedDestination}},
        {"tc", {Kw::SkippedDestination}},
        {"txe", {Kw::SkippedDestination}},
        {"revtbl", {Kw::SkippedDestination}},
        {"listtable", {Kw::SkippedDestination}},
        {"listoverridetable", {Kw::SkippedDestination}},
        {"template", {Kw::SkippedDestination}},
        {"objdata", {Kw::SkippedDestination}},
        // document and section
        {"ansi", {Kw::Ansi}},
        {"mac", {Kw::Mac}},
        {"pc", {Kw::Pc}},
        {"pca", {Kw::Pca}},
        {"ansicpg", {Kw::AnsiCodePage}},
        {"deff", {Kw::DefaultFont}},
        {"deftab", {Kw::DefaultTab}},
        {"paperw", {Kw::PaperWidth}},
        {"paperh", {Kw::PaperHeight}},
        {"pgwsxn", {Kw::PaperWidth}},
        {"pghsxn", {Kw::PaperHeight}},
        {"margl", {Kw::MarginLeft}},
        {"margr", {Kw::MarginRight}},
        {"margt", {Kw::MarginTop}},
        {"margb", {Kw::MarginBottom}},
        {"marglsxn", {Kw::MarginLeft}},
        {"margrsxn", {Kw::MarginRight}},
        {"margtsxn", {Kw::MarginTop}},
        {"margbsxn", {Kw::MarginBottom}},
        {"landscape", {Kw::Landscape}},
        {"lndscpsxn", {Kw::Landscape}},
        {"sectd", {Kw::SectionDefault}},
        {"sbknone", {Kw::SectionBreakNone}},
        {"sbkpage", {Kw::SectionBreakPage}},
        {"sbkeven", {Kw::SectionBreakPage}},
        {"sbkodd", {Kw::SectionBreakPage}},
        {"sect", {Kw::Section}},
        // characters
        {"plain", {Kw::Plain}},
        {"b", {Kw::Bold}},
        {"i", {Kw::Italic}},
        {"ul", {Kw::Underline}},
        {"uldb", {Kw::Underline}},
        {"ulth", {Kw::Underline}},
        {"ulw", {Kw::Underline}},
        {"ulnone", {Kw::UnderlineNone}},
        {"uld", {Kw::UnderlineDotted}},
        {"ulthd", {Kw::UnderlineDotted}},
        {"uldash", {Kw::UnderlineDash}},
        {"ulthdash", {Kw::UnderlineDash}},
        {"ulldash", {Kw::UnderlineDash}},
        {"uldashd", {Kw::UnderlineDashDot}},
        {"ulthdashd", {Kw::UnderlineDashDot}},
        {"uldashdd", {Kw::UnderlineDashDotDot}},
        {"ulthdashdd", {Kw::UnderlineDashDotDot}},
        {"ulwave", {Kw::UnderlineWave}},
        {"ulhwave", {Kw::UnderlineWave}},
        {"ululdbwave", {Kw::UnderlineWave}},
        {"strike", {Kw::StrikeOut}},
        {"striked", {Kw::StrikeOut}},
        {"caps", {Kw::Caps}},
        {"scaps", {Kw::SmallCaps}},
        {"super", {Kw::Super}},
        {"sub", {Kw::Sub}},
        {"nosupersub", {Kw::NoSuperSub}},
        {"up", {Kw::Up}},
        {"dn", {Kw::Down}},
        {"f", {Kw::Font}},
        {"fs", {Kw::FontSize}},
        {"cf", {Kw::Foreground}},
        {"cb", {Kw::Background}},
        {"chcbpat", {Kw::Background}},
        {"highlight", {Kw::Background}},
        {"v", {Kw::Hidden}},
        // font table
        {"froman", {Kw::FamilyRoman}},
        {"fswiss", {Kw::FamilySwiss}},
        {"fmodern", {Kw::FamilyModern}},
        {"fscript", {Kw::FamilyScript}},
        {"fdecor", {Kw::FamilyDecor}},
        {"fnil", {Kw::FamilyNil}},
        {"ftech", {Kw::FamilyNil}},
        {"fbidi", {Kw::FamilyNil}},
        {"fcharset", {Kw::Charset}},
        {"cpg", {Kw::CodePage}},
        // colour table
        {"red", {Kw::Red}},
        {"green", {Kw::Green}},
        {"blue", {Kw::Blue}},
        // pictures and shapes
        {"pngblip", {Kw::PngBlip}},
        {"jpegblip", {Kw::JpegBlip}},
        {"emfblip", {Kw::OtherBlip}},
        {"wmetafile", {Kw::OtherBlip}},
        {"macpict", {Kw::OtherBlip}},
        {"pmmetafile", {Kw::OtherBlip}},
        {"dibitmap", {Kw::OtherBlip}},
        {"wbitmap", {Kw::OtherBlip}},
        {"picwgoal", {Kw::PicGoalWidth}},
        {"pichgoal", {Kw::PicGoalHeight}},
        {"picscalex", {Kw::PicScaleX}},
        {"picscaley", {Kw::PicScaleY}},
        {"shpleft", {Kw::ShapeLeft}},
        {"shptop", {Kw::ShapeTop}},
        {"shpright", {Kw::ShapeRight}},
        {"shpbottom", {Kw::ShapeBottom}},
        // paragraphs
        {"pard", {Kw::Pard}},
        {"ql", {Kw::AlignLeft}},
        {"qc", {Kw::AlignCenter}},
        {"qr", {Kw::AlignRight}},
        {"qj", {Kw::AlignJustify}},
        {"qd", {Kw::AlignJustify}},
        {"li", {Kw::LeftIndent}},
        {"lin", {Kw::LeftIndent}},
        {"ri", {Kw::RightIndent}},
        {"rin", {Kw::RightIndent}},
        {"fi", {Kw::FirstIndent}},
        {"sb", {Kw::SpaceBefore}},
        {"sa", {Kw::SpaceAfter}},
        {"sl", {Kw::LineSpacing}},
        {"slmult", {Kw::LineMultiple}},
        {"tx", {Kw::TabPosition}},
        {"tb", {Kw::TabBar}},
        {"tqr", {Kw::TabRight}},
        {"tqc", {Kw::TabCenter}},
        {"tqdec", {Kw::TabDecimal}},
        {"tldot", {Kw::LeaderDot}},
        {"tlhyph", {Kw::LeaderHyphen}},
        {"tlul", {Kw::LeaderUnderline}},
        {"tlth", {Kw::LeaderThick}},
        {"tleq", {Kw::LeaderEquals}},
        {"tlmdot", {Kw::LeaderMiddleDot}},
        {"pagebb", {Kw::PageBreakBefore}},
        {"keep", {Kw::Keep}},
        {"rtlpar", {Kw::RightToLeft}},
        {"ltrpar", {Kw::LeftToRight}},
        {"intbl", {Kw::InTable}},
        {"itap", {Kw::TableNesting}},
        // tables
        {"trowd", {Kw::RowDefault}},
        {"trleft", {Kw::RowLeft}},
        {"trgaph", {Kw::RowGap}},
        {"trql", {Kw::RowAlignLeft}},
        {"trqc", {Kw::RowAlignCenter}},
        {"trqr", {Kw::RowAlignRight}},
        {"trhdr", {Kw::RowHeader}},
        {"trpaddt", {Kw::RowPadding, RtfTop}},
        {"trpaddl", {Kw::RowPadding, RtfLeft}},
        {"trpaddb", {Kw::RowPadding, RtfBottom}},
        {"trpaddr", {Kw::RowPadding, RtfRight}},
        {"trpaddft", {Kw::RowPaddingUnit, RtfTop}},
        {"trpaddfl", {Kw::RowPaddingUnit, RtfLeft}},
        {"trpaddfb", {Kw::RowPaddingUnit, RtfBottom}},
        {"trpaddfr", {Kw::RowPaddingUnit, RtfRight}},
        {"trbrdrt", {Kw::RowBorder, RtfTop}},
        {"trbrdrl", {Kw::RowBorder, RtfLeft}},
        {"trbrdrb", {Kw::RowBorder, RtfBottom}},
        {"trbrdrr", {Kw::RowBorder, RtfRight}},
        {"trbrdrh", {Kw::RowBorder, 4}},
        {"trbrdrv", {Kw::RowBorder, 5}},
        {"clbrdrt", {Kw::CellBorder, RtfTop}},
        {"clbrdrl", {Kw::CellBorder, RtfLeft}},
        {"clbrdrb", {Kw::CellBorder, RtfBottom}},
        {"clbrdrr", {Kw::CellBorder, RtfRight}},
        {"brdrt", {Kw::ParagraphBorder}},
        {"brdrl", {Kw::ParagraphBorder}},
        {"brdrb", {Kw::ParagraphBorder}},
        {"brdrr", {Kw::ParagraphBorder}},
        {"brdrbtw", {Kw::ParagraphBorder}},
        {"brdrbar", {Kw::ParagraphBorder}},
        {"box", {Kw::ParagraphBorder}},
        {"brdrs", {Kw::BorderStyle, BS::BorderStyle_Solid}},
        {"brdrth", {Kw::BorderStyle, BS::BorderStyle_Solid}},
        {"brdrsh", {Kw::BorderStyle, BS::BorderStyle_Solid}},
        {"brdrhair", {Kw::BorderStyle, BS::BorderStyle_Solid}},
        {"brdrtriple", {Kw::BorderStyle, BS::BorderStyle_Double}},
        {"brdrdb", {Kw::BorderStyle, BS::BorderStyle_Double}},
        {"brdrdot", {Kw::BorderStyle, BS::BorderStyle_Dotted}},
        {"brdrdash", {Kw::BorderStyle, BS::BorderStyle_Dashed}},
        {"brdrdashsm", {Kw::BorderStyle, BS::BorderStyle_Dashed}},
        {"brdrdashd", {Kw::BorderStyle, BS::BorderStyle_DotDash}},
        {"brdrdashdd", {Kw::BorderStyle, BS::BorderStyle_DotDotDash}},
        {"brdrengrave", {Kw::BorderStyle, BS::BorderStyle_Groove}},
        {"brdremboss", {Kw::BorderStyle, BS::BorderStyle_Ridge}},
        {"brdrinset", {Kw::BorderStyle, BS::BorderStyle_Inset}},
        {"brdroutset", {Kw::BorderStyle, BS::BorderStyle_Outset}},
        {"brdrnone", {Kw::BorderStyle, BS::BorderStyle_None}},
        {"brdrnil", {Kw::BorderStyle, BS::BorderStyle_None}},
        {"brdrtbl", {Kw::BorderStyle, BS::BorderStyle_None}},
        {"brdrw", {Kw::BorderWidth}},
        {"brdrcf", {Kw::BorderColour}},
        {"clcbpat", {Kw::CellShading}},
        {"clvertalt", {Kw::CellTop}},
        {"clvertalc", {Kw::CellCenter}},
        {"clvertalb", {Kw::CellBottom}},
        // Word, and every reader after it, swaps the meaning of \clpadl and \clpadt.
        {"clpadl", {Kw::CellPadding, RtfTop}},
        {"clpadt", {Kw::CellPadding, RtfLeft}},
        {"clpadb", {Kw::CellPadding, RtfBottom}},
        {"clpadr", {Kw::CellPadding, RtfRight}},
        {"clpadfl", {Kw::CellPaddingUnit, RtfTop}},
        {"clpadft", {Kw::CellPaddingUnit, RtfLeft}},
        {"clpadfb", {Kw::CellPaddingUnit, RtfBottom}},
        {"clpadfr", {Kw::CellPaddingUnit, RtfRight}},
        {"clmgf", {Kw::CellMergeFirst}},
        {"clmrg", {Kw::CellMerge}},
        {"clvmgf", {Kw::CellVerticalMergeFirst}},
        {"clvmrg", {Kw::CellVerticalMerge}},
        {"cellx", {Kw::CellX}},
        {"cell", {Kw::Cell}},
        {"row", {Kw::Row}},
        {"nestcell", {Kw::NestCell}},
        {"nestrow", {Kw::NestRow}},
        // text
        {"par", {Kw::Par}},
        {"line", {Kw::Line}},
        {"lbr", {Kw::Line}},
        {"tab", {Kw::Tab}},
        {"page", {Kw::Page}},
        {"u", {Kw::Unicode}},
        {"uc", {Kw::UnicodeSkip}},
        {"emdash", {Kw::Character, 0x2014}},
        {"endash", {Kw::Character, 0x2013}},
        {"emspace", {Kw::Character, 0x2003}},
        {"enspace", {Kw::Character, 0x2002}},
        {"qmspace", {Kw::Character, 0x2005}},
        {"bullet", {Kw::Character, 0x2022}},
        {"lquote", {Kw::Character, 0x2018}},
        {"rquote", {Kw::Character, 0x2019}},
        {"ldblquote", {Kw::Character, 0x201C}},
        {"rdblquote", {Kw::Character, 0x201D}},
        {"zwj", {Kw::Character, 0x200D}},
        {"zwnj", {Kw::Character, 0x200C}},
        {"zwbo", {Kw::Character, 0x200B}},
        {"ltrmark", {Kw::Character, 0x200E}},
        {"rtlmark", {Kw::Character, 0x200F}},
    };
    return table;
}

// The character formatting of a group; the defaults are what \plain returns to. charFormat()
// compares whole states to see whether its cached format still fits, and since the comparison is
// defaulted, a new field takes part in it by itself.
struct CharState
{
    int font = -1; // -1: the default font
    int size = 24; // half-points
    // An index into the colour table, as is background. -1, like an index past the end of the
    // table, leaves the colour unset.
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

// The paragraph formatting of a group, with lengths in twips, a twentieth of a point each. It also
// holds the table level of the paragraph, so replacing it as a whole, as \pard does, takes the
// paragraph out of its table.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0;
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    // Above 0 it is a share of a line in 240ths when lineMultiple is set, and else a least height;
    // below 0 it is an exact height; 0 sets nothing.
    int lineSpacing = 0;
    bool lineMultiple = false;
    QList<QTextOption::Tab> tabs;
    // Runs beside tabs: entry i is the leader of stop i. The two lists must grow together.
    QList<int> leaders;
    // The words for the kind and the leader come before the position, so both wait here for the
    // next \tx, which uses and resets them.
    QTextOption::TabType nextTabType = QTextOption::LeftTab;
    int nextLeader = RtfReader::NoLeader;
    bool pageBreakBefore = false;
    bool keep = false;
    bool rightToLeft = false;
    bool inTable = false;
    // From \itap. Above 0 it outweighs inTable.
    int nesting = 0;
};

// What a closing brace restores. openGroup() copies it for the new group, so formatting passes
// inward and a change made inside a group ends with it.
struct GroupState
{
    Dest dest = Dest::Text;
    Dest uprDest = Dest::Text;
    int unicodeSkip = 1;
    CharState chars;
    ParaState para;
    // Being part of the group, a row defined in an inner group is gone when that group closes. The
    // word that ends the row has to come in the same group or deeper.
    RtfRowDefinition row;
    // The link target, set by \fldrslt for the text of its group and of the groups inside it.
    QString href;
};

// An entry of the font table, found by its \f number. An empty family or AnyStyle leaves that part
// of the character format unset.
struct Font
{
    QString family;
    int codePage = 0; // 0: the document's
    QFont::StyleHint hint = QFont::AnyStyle;
};

// Png and Jpeg are the kinds that get inserted; Unknown means that no format word has come yet.
enum class PictureKind : quint8 { Unknown, Png, Jpeg, Other };

// The picture being read. Goal sizes are twips, with 0 for not given, and scales are percent.
struct Picture
{
    PictureKind kind = PictureKind::Unknown;
    QByteArray data;
    // The first half of a byte whose second hex digit is still to come, -1 when there is none. It
    // is kept between calls of text(), as a line break in the data may split a pair of digits.
    int pendingNibble = -1;
    int goalWidth = 0;
    int goalHeight = 0;
    int scaleX = 100;
    int scaleY = 100;
    // The picture is the value of a shape property: it is handed to the shape and inserted when
    // the shape closes.
    bool forShape = false;
    qsizetype depth = -1; // group depth of the \pict group, -1 when none is open
};

// An open \shp group, of which one is held at a time. Its edges are twips and give the size of its
// picture.
struct Shape
{
    qsizetype depth = -1;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    QString propertyName;
    // Once this is set, the \shprslt group is skipped, or the same picture would come twice.
    std::optional<Picture> picture;
};

// A field whose group is open. Fields form a stack, as the result of one may hold another; depth
// tells closeGroup() when to drop the entry.
struct Field
{
    qsizetype depth;
    QString instruction;
};

// -1 for a character that is no hex digit, which callers use to stop or to pass over it.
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

// ASCII only and the same in each locale, unlike isalpha(), so a byte above 127 does not become
// part of a control word.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// One argument of a field instruction: a quoted text (with \\ and \" escapes) or a word.
QString takeFieldArgument(QStringView &rest)
{
    rest = rest.trimmed();
    QString argument;
    if (rest.startsWith(u'"')) {
        // An escape loses its backslash and keeps the character behind it. Other backslashes stay,
        // so "C:\dir" comes out unchanged.
        qsizetype i = 1;
        for (; i < rest.size() && rest[i] != u'"'; ++i) {
            if (rest[i] == u'\\' && i + 1 < rest.size() && (rest[i + 1] == u'\\' || rest[i + 1] == u'"'))
                ++i;
            argument += rest[i];
        }
        // Steps over the closing quote. When there is none, i already stands at the end and
        // std::min keeps it there.
        rest = rest.mid(std::min(i + 1, rest.size()));
    } else {
        qsizetype i = 0;
        while (i < rest.size() && !rest[i].isSpace())
            ++i;
        argument = rest.first(i).toString();
        rest = rest.mid(i);
    }
    return argument;
}

// The target of a HYPERLINK field: its address, or "#name" for a bookmark (\l).
QString hyperlinkTarget(const QString &instruction)
{
    QStringView rest = QStringView(instruction).trimmed();
    if (!rest.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
        return {};
    // HYPERLINK has 9 letters.
    rest = rest.mid(9);
    QString address;
    QString bookmark;
    // Takes at least one character each time round, so it ends. HYPERLINK "a.html" \l "top" gives
    // a.html#top, and with \l alone the result is #top.
    while (!rest.trimmed().isEmpty()) {
        rest = rest.trimmed();
        // The arguments of \o and \t are taken and dropped here; left in place they would be read
        // as the address. Other options are passed over without an argument.
        if (rest.startsWith(u'\\') && rest.size() > 1) {
            const QChar option = rest[1].toLower();
            rest = rest.mid(2);
            if (option == u'l')
                bookmark = takeFieldArgument(rest);
            else if (option == u'o' || option == u't')
                takeFieldArgument(rest);
        } else if (address.isEmpty()) {
            // The first argument that is not empty is the address; later ones are read and
            // dropped.
            address = takeFieldArgument(rest);
        } else {
            takeFieldArgument(rest);
        }
    }
    if (!bookmark.isEmpty())
        address += u'#' + bookmark;
    return address;
}

// Reads one document in one pass: run() is called once, and error and page then hold the results.
// It keeps pointers into the caller's bytes, which have to outlive it, and writes into the
// document while it reads.
class Parser
{
public:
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
    // Needs an open group. run() sees to that: the data has to begin with a brace, and reading
    // stops once the matching one has closed. The reference does not outlive a change of the
    // stack.
    GroupState &state() { return m_stack.back(); }
    qsizetype depth() const { return qsizetype(m_stack.size()); }

    // Keeps the first message and does not stop the reading; a caller that has to stop sets m_done
    // as well.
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
    // Closes from the innermost table outward until at most level tables are open.
    void closeTablesAbove(int level);
    void closeInnermostTable();
    void startSectionIfPending();
    void endParagraph();

    QTextCharFormat charFormat();
    QTextCharFormat makeCharFormat(const CharState &chars, const QString &href) const;
    QTextBlockFormat blockFormat() const;
    // Points into the state of the current group, so it is to be used at once and not kept.
    RtfBorder *borderTarget();

    const char *m_pos;
    const char *m_end;
    QTextDocument *m_document;
    std::vector<GroupState> m_stack;
    // A \* was read, and the next word or text decides what becomes of its group.
    bool m_star = false;
    // Ends the loop of run(): set when the first group closes and when the nesting is too deep.
    bool m_done = false;
    int m_skipCharacters = 0;

    QByteArray m_bytes; // 8-bit text not yet decoded
    QString m_run; // body text in the current character format

    int m_documentCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    // One decoder for each number, made when first needed. A std::map does not move its elements,
    // so a reference from codePage() stays valid while others are added.
    std::map<int, RtfCodePage> m_codePages;
    // The number of the font entry being read, -1 before its \f and after the entry was stored.
    int m_fontIndex = -1;
    Font m_fontEntry;
    QString m_fontName;
    // -1 for a component not named since the last semicolon, which tells an entry without a colour
    // from black.
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    // Given to each table builder. It holds the colour table, and truncated comes back set when a
    // table was cut short.
    RtfTableContext m_tableContext;

    Picture m_picture;
    std::optional<Shape> m_shape;
    std::vector<Field> m_fields;
    QString m_title;

    // Which border the style, width and colour words are about: the one a row or cell border word
    // named last. It is kept as kind and side, since a pointer into the row would dangle when
    // m_stack moves its elements.
    enum class BorderTarget : quint8 { None, Row, Cell };
    BorderTarget m_borderTarget = BorderTarget::None;
    int m_borderSide = 0;
    // The unit word for each side, -1 when none has come. A unit of 0 voids the padding; with
    // another value or none, the padding is read as twips. These stand outside the group state, so
    // \trowd has to reset them.
    std::array<int, 4> m_rowPaddingUnits{-1, -1, -1, -1};
    std::array<int, 4> m_cellPaddingUnits{-1, -1, -1, -1};

    // \sect only notes that a section ended. The page break waits for the next body text or
    // paragraph, so a \sect at the very end adds no page, and a \sbknone of the new section can
    // still call the break off.
    bool m_sectionPending = false;
    bool m_sectionBreaksPage = true;

    RtfCursorSink m_main;
    // back() is the innermost open table; the list is empty while the text stands in the body.
    std::vector<std::unique_ptr<RtfTableBuilder>> m_tables; // one a nesting level

    // The format charFormat() made last and the state it was made from. A change of the font or
    // colour table does not show in that state, so commitFont() and commitColour() clear
    // m_formatValid.
    CharState m_formatState;
    QString m_formatHref;
    QTextCharFormat m_format;
    bool m_formatValid = false;
};

// Reading ends when the first group closes, when the data runs out or when the nesting is too
// deep. In the last two cases the groups still open are closed here, so that finishDocument() runs
// and what was read is kept.
void Parser::run()
{
    while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\r' || *m_pos == '\n'))
        ++m_pos;
    // Checks the first five bytes and no version number: \rtf is not in the table of words, so
    // controlWord() passes over it together with its number.
    if (m_end - m_pos < 5 || std::string_view(m_pos, 5) != "{\\rtf") {
        fail(u"The data is not an RTF document."_s);
        return;
    }
    while (m_pos < m_end && !m_done) {
        const char c = *m_pos;
        if (c == '{') {
            ++m_pos;
            openGroup();
        } else if (c == '}') {
            ++m_pos;
            closeGroup();
        } else if (c == '\\') {
            // Steps over the backslash itself, unlike the brace branches above.
            controlWord();
        } else if (c == '\r' || c == '\n') {
            // A line end in the data is no text; a break in the text comes as \par or \line.
            ++m_pos;
        } else {
            const char *begin = m_pos;
            // Stops before a byte that means something to the loop, so text() gets plain content
            // in the longest possible pieces.
            while (m_pos < m_end && *m_pos != '{' && *m_pos != '}' && *m_pos != '\\' && *m_pos != '\r' && *m_pos != '\n')
                ++m_pos;
            text(begin, m_pos - begin);
        }
    }
    // Groups are left over when the data ended early or the depth limit was hit; m_done tells the
    // second case, which has its message already.
    if (!m_stack.empty()) {
        if (!m_done)
            fail(u"The RTF document is cut short: %1 of its groups are not closed."_s.arg(m_stack.size()));
        m_done = false;
        while (!m_stack.empty())
            closeGroup();
    }
    if (!m_title.isEmpty())
        m_document->setMetaInformation(QTextDocument::DocumentTitle, m_title.trimmed());
    // Asked last, as closing the groups above may still have finished a table.
    if (m_tableContext.truncated)
        fail(u"A table of the RTF document is larger than the reader allows and was cut short."_s);
}

void Parser::openGroup()
{
    // The text before the brace goes out first, while the state it was written in is still on top
    // of the stack.
    flushRun();
    m_star = false;
    m_skipCharacters = 0;
    // No group is pushed, so m_done has to end the loop, or the content behind this brace would be
    // read into the group outside.
    if (depth() >= RtfReader::MaximumGroupDepth) {
        fail(u"The RTF groups are nested more than %1 deep; the rest was not read."_s.arg(RtfReader::MaximumGroupDepth));
        m_done = true;
        return;
    }
    // The first group starts from the defaults, a further one as a copy of the group around it.
    // push_back() may be given an element of its own vector, even when it has to move the others.
    if (m_stack.empty())
        m_stack.emplace_back();
    else
        m_stack.push_back(m_stack.back());
}

// The order counts: text is flushed, and the picture, shape and field that began at this depth are
// finished, while the state of the group still stands, since they are placed by its paragraph and
// table level. The stack shrinks last.
void Parser::closeGroup()
{
    if (m_stack.empty())
        return;
    flushRun();
    m_star = false;
    m_skipCharacters = 0;
    const GroupState &closing = state();
    // An entry whose semicolon is missing is stored when its group ends, provided it has a number
    // and a name. flushRun() above has decoded the name by now.
    if (closing.dest == Dest::FontTable && m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty())
        commitFont();
    // depth() still counts the closing group, so it equals the depth noted when \pict was read in
    // that group.
    if (m_picture.depth == depth())
        finishPicture();
    if (m_shape && m_shape->depth == depth())
        finishShape();
    if (!m_fields.empty() && m_fields.back().depth == depth())
        m_fields.pop_back();
    // The outermost group is closing, and what follows it in the data is not read.
    if (depth() == 1) {
        finishDocument();
        m_done = true;
    }
    m_stack.pop_back();
}

// Runs while the outermost group is still on the stack, as both formats come from its state. The
// tables are closed first, so that they reach the body before its last paragraph is finished.
void Parser::finishDocument()
{
    closeTablesAbove(0);
    m_main.finish(blockFormat(), makeCharFormat(state().chars, {}));
}

// Reads a backslash and what belongs to it: a symbol, or a run of letters with an optional signed
// number and one blank. \li-720 gives the word li and the parameter -720; a word without a number
// has the parameter 0 and hasParameter false.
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
    const std::string_view word(begin, std::min<qsizetype>(m_pos - begin, maximumKeywordLength + 1));
    bool hasParameter = false;
    qint64 value = 0;
    bool negative = false;
    // A hyphen belongs to the number only when a digit follows; otherwise it stays in place and is
    // read as text.
    if (m_pos < m_end && *m_pos == '-' && m_pos + 1 < m_end && *(m_pos + 1) >= '0' && *(m_pos + 1) <= '9') {
        negative = true;
        ++m_pos;
    }
    while (m_pos < m_end && *m_pos >= '0' && *m_pos <= '9') {
        hasParameter = true;
        // The value stops growing beyond 2^40, far from the limits of qint64. Further digits are
        // still consumed, and the clamp below brings the result into the range of int.
        if (value < (qint64(1) << 40))
            value = value * 10 + (*m_pos - '0');
        ++m_pos;
    }
    // One blank ends the word and is no text; a second one is.
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos;
    value = std::clamp<qint64>(negative ? -value : value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const int parameter = int(value);

    const auto &table = keywords();
    const auto found = table.find(word);
    if (word == "bin") {
        // Binary data is skipped whatever it stands in, or it would be read as RTF.
        const qsizetype length = std::clamp<qsizetype>(parameter, 0, m_end - m_pos);
        if (m_skipCharacters > 0)
            --m_skipCharacters;
        else if (state().dest == Dest::Picture)
            m_picture.data.append(m_pos, length);
        // length was cut to the bytes that are left, so a count that is too large ends at the end
        // of the data.
        m_pos += length;
        return;
    }
    // The word is dropped together with its number, as one fallback character.
    if (m_skipCharacters > 0) {
        --m_skipCharacters;
        return;
    }
    // \* marks a destination that may be skipped when it is not known.
    const bool starred = std::exchange(m_star, false);
    // After \* a word has to be a destination to count as known: \*\b is in the table, but lies
    // beyond Kw::Ud and is treated as unknown.
    const bool known = found != table.end() && (!starred || found->second.kw <= Kw::Ud);
    if (!known) {
        // An unknown word with a star makes the rest of its group skipped. Without one, just the
        // word is ignored and the text after it stays.
        if (starred) {
            // Text gathered so far belongs to the old destination and has to leave before dest
            // changes.
            flushRun();
            state().dest = Dest::Skip;
        }
        return;
    }
    keyword(found->second, hasParameter, parameter);
}

// Handles a backslash before a byte that is no letter. m_pos already stands behind that byte.
void Parser::controlSymbol(char symbol)
{
    if (symbol == '\'') {
        // \'e9 gives 14 * 16 + 9 = 233. The digits are taken one at a time: when the second is no
        // hex digit, the escape is dropped and that character is read again as ordinary content.
        const int high = m_pos < m_end ? hexValue(*m_pos) : -1;
        if (high < 0)
            return;
        ++m_pos;
        const int low = m_pos < m_end ? hexValue(*m_pos) : -1;
        if (low < 0)
            return;
        ++m_pos;
        // Skipped only after both digits were consumed, or they would show up as text.
        if (m_skipCharacters > 0) {
            --m_skipCharacters;
            return;
        }
        const char byte = char(high * 16 + low);
        // The byte is gathered and not decoded alone, as two escapes may make up one character in
        // a multibyte code page.
        switch (state().dest) {
        case Dest::FontTable:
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
    // Takes up no fallback character; the star waits for the word behind it.
    if (symbol == '*') {
        m_star = true;
        return;
    }
    if (m_skipCharacters > 0) {
        --m_skipCharacters;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Goes the way of ordinary bytes, so it keeps its place among them and obeys the
        // destination.
        text(&symbol, 1);
        break;
    // The next three symbols are RTF's no-break space, optional hyphen and no-break hyphen, given
    // by their Unicode values.
    case '~':
        appendCharacter(0x00A0);
        break;
    case '-':
        appendCharacter(0x00AD);
        break;
    case '_':
        appendCharacter(0x2011);
        break;
    // A backslash before a tab or a line end stands for \tab or \par. Of a \r\n pair only the \r
    // is taken here; run() passes over the \n, so there is one paragraph end and not two.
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

// Takes raw bytes, still in a code page, and sorts them by destination. Body text is only gathered
// here; flushBytes() decodes it.
void Parser::text(const char *begin, qsizetype length)
{
    // Text right behind \* names no destination, so the rest of the group is skipped.
    if (m_star) {
        m_star = false;
        state().dest = Dest::Skip;
        return;
    }
    // Each byte is one fallback character: with 3 to skip and a piece of 5 bytes, the last 2 are
    // read. When the piece is shorter than the skip, the remainder is carried over to what
    // follows.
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
        // Hidden text is dropped before it is gathered. appendString() asks again, for characters
        // that come as words.
        if (!state().chars.hidden)
            m_bytes.append(begin, length);
        break;
    case Dest::FieldInstruction:
    case Dest::Title:
    case Dest::ShapeName:
        m_bytes.append(begin, length);
        break;
    // A semicolon ends an entry: commitFont() decodes the bytes gathered up to it and stores the
    // name.
    case Dest::FontTable:
        for (qsizetype i = 0; i < length; ++i) {
            if (begin[i] == ';')
                commitFont();
            else
                m_bytes.append(begin[i]);
        }
        break;
    // The components come as control words, so of the text only the semicolons matter. In
    // \colortbl;\red255; the first one makes entry 0, without a colour, and the second makes entry
    // 1, red.
    case Dest::ColorTable:
        for (qsizetype i = 0; i < length; ++i) {
            if (begin[i] == ';')
                commitColour();
        }
        break;
    case Dest::Picture:
        if (m_picture.kind == PictureKind::Other)
            break;
        for (qsizetype i = 0; i < length; ++i) {
            // Blanks and other bytes between the hex digits are passed over.
            const int nibble = hexValue(begin[i]);
            if (nibble < 0)
                continue;
            // Two digits make a byte: 4 and then F give 4 * 16 + 15 = 79.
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

RtfCodePage &Parser::codePage(int number)
{
    auto it = m_codePages.find(number);
    if (it == m_codePages.end())
        it = m_codePages.emplace(number, RtfCodePage(number)).first;
    return it->second;
}

// The code page for the bytes gathered so far. A font entry being read uses its own; elsewhere the
// current font decides, or the default font when none is chosen. The page of the document fills in
// where the font is unknown or names none.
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

// Decodes the gathered bytes in one go, as a multibyte character may be spread over plain text and
// hex escapes. The code page is that of the font in force now, so body text has to pass through
// here before the font or the group changes; flushRun() sees to that.
void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString decoded = codePage(codePageForText()).decode(m_bytes);
    m_bytes.clear();
    appendString(decoded);
}

// Adds a character known by its Unicode value. The bytes before it are decoded first, or it would
// overtake them.
void Parser::appendCharacter(char16_t character)
{
    flushBytes();
    appendString(QString(QChar(character)));
}

// Takes decoded text and adds it to what the destination collects. Destinations not named here
// drop it.
void Parser::appendString(const QString &text)
{
    switch (state().dest) {
    case Dest::Text:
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

// Sends the gathered body text to the sink of its table level in the format in force now. It has
// to run before a word or brace changes the character format, the table level or the group, or the
// text would take on what comes after it.
void Parser::flushRun()
{
    flushBytes();
    // Without text nothing further happens: an empty run starts no section and opens no table.
    if (m_run.isEmpty())
        return;
    const QString run = std::exchange(m_run, QString());
    const int level = paragraphLevel();
    // Only body text uses up a pending section break.
    if (level == 0)
        startSectionIfPending();
    sinkAt(level).insertText(run, charFormat());
}

// Filters a known word by the destination of its group; what passes goes through the handlers in
// turn. Words that merely add characters are dealt with first and leave the run open, so that the
// text around them stays in one piece. The others flush it before they change the format.
void Parser::keyword(const Keyword &word, bool hasParameter, int parameter)
{
    const Dest dest = state().dest;
    switch (dest) {
    case Dest::Skip:
        return;
    case Dest::Upr:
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
    // Words for the other document properties are ignored, so their text stays in this
    // destination, where text() drops it.
    case Dest::Info:
        if (word.kw == Kw::Title)
            destinationKeyword(word);
        return;
    case Dest::Shape:
        // This destination is set only while a shape is open, and the shape lasts until the group
        // around it closes, so m_shape holds a value here.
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
    // A shape property's text is not kept; the picture in it is the one thing looked for.
    case Dest::ShapeValue:
        if (word.kw == Kw::Pict)
            destinationKeyword(word);
        return;
    case Dest::FieldInstruction:
    case Dest::Title:
    case Dest::ShapeName:
        // Words for characters go on to the common switch below, as they are part of the collected
        // text. Formatting is ignored, so a \b within a field instruction changes nothing.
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

    // These do not flush: they add to the run or concern the fallback count, and the format stays
    // the same.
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
        // Breaks the line but not the paragraph: the text before and after it stays in one block.
        appendCharacter(QChar::LineSeparator);
        return;
    default:
        break;
    }

    // Destination words do their own flushing where they change the destination.
    if (destinationKeyword(word))
        return;
    flushRun();
    // The first handler that knows the word ends the chain. What none of them takes concerns the
    // document, a section or a break.
    if (characterKeyword(word, hasParameter, parameter) || paragraphKeyword(word, hasParameter, parameter) || tableKeyword(word, parameter)) {
        return;
    }
    documentKeyword(word, hasParameter, parameter);
}

// Turns the current group to a new destination and returns whether the word was one that does such
// a thing. The rest of the group follows it, and the closing brace brings the old one back. A case
// that changes dest flushes first, because appendString() goes by dest.
bool Parser::destinationKeyword(const Keyword &word)
{
    GroupState &s = state();
    switch (word.kw) {
    case Kw::FontTable:
        flushRun();
        s.dest = Dest::FontTable;
        m_fontIndex = -1;
        return true;
    case Kw::ColorTable:
        flushRun();
        s.dest = Dest::ColorTable;
        m_red = m_green = m_blue = -1;
        // A later colour table replaces the earlier one, and its indexes count from 0 again.
        m_tableContext.colours.clear();
        return true;
    case Kw::SkippedDestination:
        flushRun();
        s.dest = Dest::Skip;
        return true;
    case Kw::Info:
        flushRun();
        s.dest = Dest::Info;
        return true;
    case Kw::Title:
        flushRun();
        // A title counts only inside \info; elsewhere its group is skipped.
        s.dest = s.dest == Dest::Info ? Dest::Title : Dest::Skip;
        return true;
    case Kw::Pict:
        flushRun();
        // A picture still open keeps its data: a second \pict is skipped, as starting it would
        // wipe the first.
        if (m_picture.depth >= 0) {
            s.dest = Dest::Skip;
            return true;
        }
        m_picture = Picture();
        m_picture.depth = depth();
        // Read before dest changes below, since the old value tells whether the picture belongs to
        // a shape.
        m_picture.forShape = s.dest == Dest::ShapeValue;
        s.dest = Dest::Picture;
        return true;
    case Kw::Field:
        flushRun();
        // The destination stays as it is: \fldinst and \fldrslt in the groups inside say what
        // their text is for.
        m_fields.push_back({depth(), {}});
        return true;
    case Kw::FieldInstruction:
        flushRun();
        // Has to stand in a group inside that of its field. In the field's own group it would turn
        // the result into instruction as well.
        s.dest = !m_fields.empty() && m_fields.back().depth < depth() ? Dest::FieldInstruction : Dest::Skip;
        return true;
    case Kw::FieldResult:
        flushRun();
        if (!m_fields.empty()) {
            // The group of the instruction comes before this one and has closed, which flushed its
            // text, so the instruction is whole.
            const QString target = hyperlinkTarget(m_fields.back().instruction);
            // A field that is no link leaves href alone, so its result still belongs to a link
            // around the field.
            if (!target.isEmpty())
                s.href = target;
        }
        return true;
    case Kw::Shape:
        flushRun();
        if (m_shape) {
            s.dest = Dest::Skip;
        } else {
            m_shape.emplace();
            m_shape->depth = depth();
        }
        return true;
    case Kw::ShapeInstance:
        flushRun();
        // From here on the edges and properties of the shape are read, and its text is dropped.
        s.dest = m_shape ? Dest::Shape : Dest::Skip;
        return true;
    case Kw::ShapeResult:
        flushRun();
        if (m_shape && m_shape->picture)
            s.dest = Dest::Skip;
        return true;
    case Kw::ShapeProperty:
        // \sp just wraps a name and a value; \sn and \sv inside it do the work.
        return true;
    case Kw::ShapeName:
        flushRun();
        if (s.dest == Dest::Shape && m_shape) {
            m_shape->propertyName.clear();
            s.dest = Dest::ShapeName;
        } else {
            s.dest = Dest::Skip;
        }
        return true;
    case Kw::ShapeValue:
        flushRun();
        // The value of the property pib, the shape's picture, is the one that is read. The name
        // therefore has to come before its value.
        s.dest = s.dest == Dest::Shape && m_shape && m_shape->propertyName.trimmed() == u"pib"_s ? Dest::ShapeValue : Dest::Skip;
        return true;
    case Kw::ShapePicture:
        // \shppict wraps a \pict that is read as usual. Its counterpart \nonshppict repeats the
        // picture for older readers and is skipped.
        return true;
    case Kw::NestTableProps:
        flushRun();
        s.dest = Dest::NestTableProps;
        return true;
    case Kw::Upr:
        flushRun();
        s.uprDest = s.dest;
        s.dest = Dest::Upr;
        return true;
    case Kw::Ud:
        flushRun();
        s.dest = s.dest == Dest::Upr ? s.uprDest : Dest::Skip;
        return true;
    default:
        return false;
    }
}

// Words about the document, page and sections, and the ends of paragraphs and pages. Twips become
// points by a division by 20: \paperw12240 gives 612.
void Parser::documentKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    const auto twips = [parameter] { return std::clamp(parameter, -maximumTwips, maximumTwips); };
    switch (word.kw) {
    // This and the next three set the code page for text whose font names none of its own.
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
        // The number is asked of the decoder made for the parameter, so what is kept is the page
        // the decoder itself reports.
        if (hasParameter && parameter > 0)
            m_documentCodePage = codePage(parameter).codePage();
        break;
    case Kw::DefaultFont:
        m_defaultFont = parameter;
        break;
    case Kw::DefaultTab:
        // \deftab720 gives 720 / 20 = 36. A value of 0 or less leaves the distance read() has set.
        if (parameter > 0) {
            QTextOption option = m_document->defaultTextOption();
            option.setTabStopDistance(std::min(parameter, maximumTwips) / 20.0);
            m_document->setDefaultTextOption(option);
        }
        break;
    case Kw::PaperWidth:
        if (parameter > 0)
            page.paperSize.setWidth(twips() / 20.0);
        break;
    case Kw::PaperHeight:
        if (parameter > 0)
            page.paperSize.setHeight(twips() / 20.0);
        break;
    case Kw::MarginLeft:
        // A margin below 0 counts as 0, here and for the other three sides.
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
    // \sectd goes back to RTF's default, a section that starts on a new page.
    case Kw::SectionDefault:
    case Kw::SectionBreakPage:
        m_sectionBreaksPage = true;
        break;
    case Kw::SectionBreakNone:
        m_sectionBreaksPage = false;
        break;
    case Kw::Section:
        // Within a table a section break is ignored.
        if (paragraphLevel() == 0) {
            // The paragraph ends before the break is noted; the other way round endParagraph()
            // would use the break up for the last paragraph of the old section.
            endParagraph();
            m_sectionPending = true;
            // The new section breaks the page unless its own \sbknone says otherwise before its
            // first text.
            m_sectionBreaksPage = true;
        }
        break;
    case Kw::Par:
        endParagraph();
        break;
    case Kw::Page:
        if (paragraphLevel() == 0) {
            startSectionIfPending();
            // Called for its effect alone: it closes the tables still open, which puts them into
            // the body before the break.
            sinkAt(0);
            m_main.pageBreak(blockFormat(), makeCharFormat(state().chars, {}));
        }
        break;
    default:
        break;
    }
}

// Changes the character state of the group; keyword() has flushed the text before. Returns false
// for a word of another kind.
bool Parser::characterKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    CharState &c = state().chars;
    // \b and \b1 switch on, \b0 switches off.
    const bool on = !hasParameter || parameter != 0;
    switch (word.kw) {
    case Kw::Plain:
        // Takes back hidden text and the chosen font too; font -1 then means the default font.
        c = CharState();
        return true;
    case Kw::Bold:
        c.bold = on;
        return true;
    case Kw::Italic:
        c.italic = on;
        return true;
    case Kw::Underline:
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
        // How far the text is raised is not kept: a number other than 0 makes a superscript, while
        // 0 or no number ends it. \dn does the same for a subscript.
        c.verticalAlignment = parameter != 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal;
        return true;
    case Kw::Down:
        c.verticalAlignment = parameter != 0 ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal;
        return true;
    case Kw::Font:
        // Stored even when the font table has no such number; the text is then decoded in the
        // document's code page and gets no family.
        c.font = parameter;
        return true;
    case Kw::FontSize:
        // A size of 0 or less is ignored. \fs24 means 12 points.
        if (parameter > 0)
            c.size = std::min(parameter, maximumHalfPoints);
        return true;
    case Kw::Foreground:
        // Only the index is stored. makeCharFormat() looks it up, so one outside the colour table
        // gives no colour.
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

// Changes the paragraph state of the group. The state is read when a paragraph ends, so what
// counts is what holds at its \par and not at its first letter.
bool Parser::paragraphKeyword(const Keyword &word, bool hasParameter, int parameter)
{
    ParaState &p = state().para;
    // Worked out for each word alike; cases that take no length look at parameter instead.
    const int twips = std::clamp(parameter, -maximumTwips, maximumTwips);
    const auto leader = [&p](int value) { p.nextLeader = value; };
    switch (word.kw) {
    case Kw::Pard:
        // This drops \intbl and \itap as well: unless they are given again, what follows stands
        // outside tables.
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
        p.before = std::max(0, twips);
        return true;
    case Kw::SpaceAfter:
        p.after = std::max(0, twips);
        return true;
    case Kw::LineSpacing:
        // The sign is kept, as it tells an exact height from a least one.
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
        leader(RtfReader::DotLeader);
        return true;
    case Kw::LeaderHyphen:
        leader(RtfReader::HyphenLeader);
        return true;
    case Kw::LeaderUnderline:
        leader(RtfReader::UnderlineLeader);
        return true;
    case Kw::LeaderThick:
        leader(RtfReader::ThickLineLeader);
        return true;
    case Kw::LeaderEquals:
        leader(RtfReader::EqualsLeader);
        return true;
    case Kw::LeaderMiddleDot:
        leader(RtfReader::MiddleDotLeader);
        return true;
    case Kw::TabPosition:
        // \tqr\tldot\tx1440 gives a right tab at 1440 / 20 = 72 with a dot leader. A stop below 0
        // or beyond the limit is dropped, but the kind and leader meant for it are reset all the
        // same, or the next stop would get them.
        if (p.tabs.size() < maximumTabStops && twips >= 0) {
            // A decimal tab lines up on a full stop, whatever the language.
            p.tabs.append(QTextOption::Tab(twips / 20.0, p.nextTabType, p.nextTabType == QTextOption::DelimiterTab ? QChar(u'.') : QChar()));
            p.leaders.append(p.nextLeader);
        }
        p.nextTabType = QTextOption::LeftTab;
        p.nextLeader = RtfReader::NoLeader;
        return true;
    case Kw::TabBar:
        // Bar tabs draw a rule and stop nothing; Qt has no such thing.
        p.nextTabType = QTextOption::LeftTab;
        p.nextLeader = RtfReader::NoLeader;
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
        p.nesting = std::clamp(parameter, 0, RtfReader::MaximumTableDepth);
        return true;
    default:
        return false;
    }
}

// The border the next style, width or colour word changes, or null when there is none and the word
// is to be dropped. row.next is the cell still being described, which is why a cell's borders have
// to come before its \cellx.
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

// Builds the row definition in the state of the group and closes cells and rows. Cell words fill
// row.next until \cellx appends it to row.cells, so they always describe the cell whose \cellx is
// still to come.
bool Parser::tableKeyword(const Keyword &word, int parameter)
{
    RtfRowDefinition &row = state().row;
    const int twips = std::clamp(parameter, -maximumTwips, maximumTwips);
    switch (word.kw) {
    case Kw::RowDefault:
        row = RtfRowDefinition();
        m_borderTarget = BorderTarget::None;
        // The units lie outside the row, so a new row has to clear them too.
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
        // Unit and value may come in either order: a unit of 0 that came first voids the value
        // here, and one that comes later voids it in the next case. -1 marks a void padding.
        row.padding[word.arg] = m_rowPaddingUnits[word.arg] == 0 ? -1 : std::max(0, twips);
        return true;
    case Kw::RowPaddingUnit:
        m_rowPaddingUnits[word.arg] = parameter;
        if (parameter == 0)
            row.padding[word.arg] = -1;
        return true;
    case Kw::CellPadding:
        // Works as for the row, but on the cell being described, and \cellx clears the units
        // again.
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
        // Starts from a fresh border, so a side named twice keeps nothing of its first style.
        // Sides 4 and 5 come from \trbrdrh and \trbrdrv, beyond the four outer ones, so
        // row.borders has to have room for them.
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
    case Kw::CellMergeFirst:
        // The first cell of a horizontal merge needs no mark: the cells joined to it carry one.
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
        // \cellx gives the right edge of the cell, not its width. A cell past the bound is
        // dropped, but row.next is cleared below in either case, so that its settings do not pass
        // to the next cell.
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
        // \cell belongs to the outermost table, level 1. \nestcell belongs to the table the
        // paragraph stands in, which is at least at level 2 even when \itap is missing.
        const int level = word.kw == Kw::Cell ? 1 : std::max(2, paragraphLevel());
        RtfTextSink &sink = sinkAt(level);
        // The last paragraph of a cell has no \par of its own, so it is ended here before the cell
        // closes.
        sink.endParagraph(blockFormat(), makeCharFormat(state().chars, {}));
        // sinkAt() has made the table of this level the innermost one, so back() is the table that
        // owns the sink.
        m_tables.back()->closeCell();
        return true;
    }
    case Kw::Row:
    case Kw::NestRow: {
        const int level = std::min(word.kw == Kw::Row ? 1 : std::max(2, paragraphLevel()), RtfReader::MaximumTableDepth);
        // Tables deeper than the row are put into their cells before the row ends. sinkAt() would
        // do that too, but it also asks for an open cell, which the end of a row does not need.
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

// Words within the font table. \f starts an entry, the others describe it, and commitFont() stores
// it.
void Parser::fontTableKeyword(const Keyword &word, int parameter)
{
    switch (word.kw) {
    case Kw::Font:
        if (m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty())
            commitFont();
        m_fontIndex = parameter;
        m_fontEntry = Font();
        m_fontName.clear();
        break;
    case Kw::FamilyRoman:
        m_fontEntry.hint = QFont::Serif;
        break;
    case Kw::FamilySwiss:
        m_fontEntry.hint = QFont::SansSerif;
        break;
    case Kw::FamilyModern:
        m_fontEntry.hint = QFont::TypeWriter;
        break;
    case Kw::FamilyScript:
        m_fontEntry.hint = QFont::Cursive;
        break;
    case Kw::FamilyDecor:
        m_fontEntry.hint = QFont::Decorative;
        break;
    case Kw::FamilyNil:
        m_fontEntry.hint = QFont::AnyStyle;
        break;
    case Kw::Charset:
        // The charset gives the code page for text in this font, and for the bytes of the entry's
        // own name as well.
        m_fontEntry.codePage = RtfCodePage::fromCharset(parameter);
        break;
    case Kw::CodePage:
        // The later of \fcharset and \cpg wins. A number of 0 or less changes nothing.
        if (parameter > 0)
            m_fontEntry.codePage = parameter;
        break;
    case Kw::Unicode:
        unicodeCharacter(parameter);
        break;
    case Kw::UnicodeSkip:
        state().unicodeSkip = std::clamp(parameter, 0, 64);
        break;
    default:
        // Acts on destination words alone; formatting has no effect in the font table.
        destinationKeyword(word);
        break;
    }
}

void Parser::unicodeCharacter(int parameter)
{
    const int code = parameter < 0 ? parameter + 65536 : parameter;
    if (code >= 0 && code <= 0xFFFF)
        appendCharacter(char16_t(code));
    // Set even when the code was out of range, and only after the character went in: the fallback
    // that follows must not be read as text.
    m_skipCharacters = state().unicodeSkip;
}

// Ends an entry of the font table. The bytes are decoded first, while m_fontEntry still holds the
// code page they are written in. A name without a \f number is dropped.
void Parser::commitFont()
{
    flushBytes();
    if (m_fontIndex >= 0) {
        // Control characters are no part of a name, and the writer could not write them:
        // a family kept with them would read back as another font.
        m_fontName.removeIf([](QChar c) { return c.unicode() < 0x20; });
        m_fontEntry.family = m_fontName.trimmed();
        // A number given twice keeps the later entry.
        m_fonts[m_fontIndex] = m_fontEntry;
    }
    m_fontIndex = -1;
    m_fontEntry = Font();
    m_fontName.clear();
    // The cached format may have been made with the entry as it was before.
    m_formatValid = false;
}

// One component is enough for a colour, and missing ones count as 0: \red255; is pure red. With
// none the entry holds no colour but still takes its place, or the indexes after it would shift.
void Parser::commitColour()
{
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_tableContext.colours.append(std::nullopt);
    else
        m_tableContext.colours.append(QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
    m_red = m_green = m_blue = -1;
    m_formatValid = false;
}

// Words within a \pict group. Those not known here are ignored, apart from destinations to be
// skipped.
void Parser::pictureKeyword(const Keyword &word, int parameter)
{
    switch (word.kw) {
    case Kw::PngBlip:
        m_picture.kind = PictureKind::Png;
        break;
    case Kw::JpegBlip:
        m_picture.kind = PictureKind::Jpeg;
        break;
    case Kw::OtherBlip:
        m_picture.kind = PictureKind::Other;
        break;
    case Kw::PicGoalWidth:
        m_picture.goalWidth = std::clamp(parameter, 0, maximumTwips);
        break;
    case Kw::PicGoalHeight:
        m_picture.goalHeight = std::clamp(parameter, 0, maximumTwips);
        break;
    case Kw::PicScaleX:
        // At least 1 percent, so that scaling does not turn a wanted size into 0.
        m_picture.scaleX = std::clamp(parameter, 1, 10000);
        break;
    case Kw::PicScaleY:
        m_picture.scaleY = std::clamp(parameter, 1, 10000);
        break;
    default:
        // \picw and \pich give the pixels, which the image itself tells better.
        if (word.kw == Kw::SkippedDestination)
            destinationKeyword(word);
        break;
    }
    // Asked after each word, as data may have come before the one that names the format.
    if (m_picture.kind == PictureKind::Other)
        m_picture.data.clear();
}

// Taking the picture out resets m_picture, and with it the depth, so that the next \pict can be
// read.
void Parser::finishPicture()
{
    Picture picture = std::exchange(m_picture, Picture());
    // Other formats are left out without an error.
    if (picture.kind != PictureKind::Png && picture.kind != PictureKind::Jpeg) {
        return;
    }
    // The shape knows the size and place of its picture, so the insertion waits for finishShape().
    if (picture.forShape && m_shape) {
        m_shape->picture = std::move(picture);
        return;
    }
    QSizeF size;
    // Unless both goal sizes are given, size stays empty and the image keeps its own.
    if (picture.goalWidth > 0 && picture.goalHeight > 0) {
        size = QSizeF(picture.goalWidth * picture.scaleX / 100.0 / 20.0, picture.goalHeight * picture.scaleY / 100.0 / 20.0);
    }
    insertPicture(picture, size);
}

// Runs when the \shp group closes. A shape without a picture leaves nothing of its own.
void Parser::finishShape()
{
    std::optional<Shape> shape = std::exchange(m_shape, std::nullopt);
    if (!shape->picture)
        return;
    QSizeF size;
    // The edges of the shape go before the goal size of the picture: from 720 to 2160 twips is
    // 1440 / 20 = 72 points. Edges that do not span an area are not used.
    if (shape->right > shape->left && shape->bottom > shape->top)
        size = QSizeF((shape->right - shape->left) / 20.0, (shape->bottom - shape->top) / 20.0);
    else if (shape->picture->goalWidth > 0 && shape->picture->goalHeight > 0)
        size = QSizeF(shape->picture->goalWidth / 20.0, shape->picture->goalHeight / 20.0);
    insertPicture(*shape->picture, size);
}

// Puts the image where the current paragraph stands. The document gets the encoded bytes as a
// resource and the text a reference to their name. An image that cannot be read is left out with
// an error, and the reading goes on.
void Parser::insertPicture(const Picture &picture, QSizeF size)
{
    QByteArray data = picture.data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, picture.kind == PictureKind::Png ? "png" : "jpeg");
    if (!reader.canRead() || !reader.size().isValid()) {
        fail(u"An image of the RTF document could not be read."_s);
        return;
    }
    // Named after a hash of the bytes, so a picture used twice is one resource.
    const QString name = RtfReader::imageScheme() + u':' + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    m_document->addResource(QTextDocument::ImageResource, QUrl(name), data);
    QTextImageFormat format;
    format.setName(name);
    // Without a size the format says nothing and the image's own dimensions hold.
    if (!size.isEmpty()) {
        format.setWidth(size.width());
        format.setHeight(size.height());
    }
    // Text still waiting stands before the image and has to go in first.
    flushRun();
    sinkAt(paragraphLevel()).insertImage(format);
}

// 0 is the body and 1 the outermost table. \itap decides when it is above 0; \intbl alone means
// level 1.
int Parser::paragraphLevel()
{
    const ParaState &p = state().para;
    if (p.nesting > 0)
        return p.nesting;
    return p.inTable ? 1 : 0;
}

// Takes the innermost table off the list, then puts it into the open cell of the table around it,
// or into the body when it was the last. The pop has to come first, since back() is then the table
// outside. An empty table is dropped.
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

// RTF has no word that ends a table: it ends when content of a lower level follows or when the
// document does.
void Parser::closeTablesAbove(int level)
{
    while (int(m_tables.size()) > level)
        closeInnermostTable();
}

// Makes the open tables fit the level and returns where its content goes: the body, or the open
// cell of the innermost table. Going from level 1 to 2 opens a table inside the first; going back
// to 0 closes both. Call it right before writing and do not keep the reference, as closing a table
// ends its cells.
RtfTextSink &Parser::sinkAt(int level)
{
    // Content nested deeper than the limit goes into the deepest table allowed.
    level = std::min(level, RtfReader::MaximumTableDepth);
    closeTablesAbove(level);
    while (int(m_tables.size()) < level)
        m_tables.push_back(std::make_unique<RtfTableBuilder>(m_tableContext));
    if (m_tables.empty())
        return m_main;
    return m_tables.back()->openCell();
}

void Parser::startSectionIfPending()
{
    if (!m_sectionPending)
        return;
    m_sectionPending = false;
    // By now the words of the new section have been read, so \sbknone has had its say.
    if (m_sectionBreaksPage)
        m_main.breakBeforeNext();
}

// Ends the current paragraph at its table level. keyword() has flushed its text before, so only
// the formats are left to give.
void Parser::endParagraph()
{
    const int level = paragraphLevel();
    if (level == 0)
        startSectionIfPending();
    // The link is left out of the format here, so a paragraph's end is no part of it.
    sinkAt(level).endParagraph(blockFormat(), makeCharFormat(state().chars, {}));
}

// Long stretches of text often share one format, so the last one is used again while the character
// state and the link stay the same.
QTextCharFormat Parser::charFormat()
{
    const GroupState &s = state();
    if (!m_formatValid || !(m_formatState == s.chars) || m_formatHref != s.href) {
        m_formatState = s.chars;
        m_formatHref = s.href;
        m_format = makeCharFormat(s.chars, s.href);
        m_formatValid = true;
    }
    return m_format;
}

// Sets only what differs from the plain state, which leaves the other properties open. The size is
// the exception: it is set even at RTF's default, as the document's own default font may have
// another.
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
    // An index outside the table and an entry without a colour both give nothing, and the property
    // stays unset.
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

// Turns the paragraph state into a block format, twips into points by a division by 20. What is 0
// or off is left unset.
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
    // \sl360 with \slmult1 is 360 * 100 / 240 = 150 percent of a line. Without \slmult it is at
    // least 360 / 20 = 18 points, and \sl-360 is exactly 18 points, whatever \slmult says.
    if (p.lineSpacing > 0 && p.lineMultiple)
        format.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.lineSpacing > 0)
        format.setLineHeight(p.lineSpacing / 20.0, QTextBlockFormat::MinimumHeight);
    else if (p.lineSpacing < 0)
        format.setLineHeight(-p.lineSpacing / 20.0, QTextBlockFormat::FixedHeight);
    if (!p.tabs.isEmpty()) {
        format.setTabPositions(p.tabs);
        // A tab of QTextOption has no leader, so the leaders travel in a property of their own,
        // one for each tab in the same order. When no tab has a leader, the property is left out.
        if (std::any_of(p.leaders.begin(), p.leaders.end(), [](int leader) { return leader != RtfReader::NoLeader; }))
            format.setProperty(RtfReader::TabLeadersProperty, QVariant::fromValue(p.leaders));
    }
    if (p.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (p.keep)
        format.setNonBreakableLines(true);
    if (p.rightToLeft)
        format.setLayoutDirection(Qt::RightToLeft);
    return format;
}

} // namespace

// The part before the colon in the name of each picture resource; what follows is the hash of its
// bytes.
QString RtfReader::imageScheme()
{
    return u"rtfimage"_s;
}

// Replaces the whole content of the document. False does not mean that nothing came through: after
// damage within the data the document holds what could be read, and m_errorString the first
// message.
bool RtfReader::read(QByteArrayView rtf, QTextDocument *document)
{
    m_errorString.clear();
    m_pageSettings = RtfPageSettings();
    // Undo is off while the document is filled, so the many small insertions leave no steps
    // behind, and both ways out restore the caller's setting.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    // The title of the former content goes too, as the parser sets one only when the RTF names it.
    document->setMetaInformation(QTextDocument::DocumentTitle, QString());
    // Asked after the clearing, so an input that is too large leaves an empty document and not the
    // old text.
    if (rtf.size() > MaximumInputSize) {
        m_errorString = u"The RTF document is larger than %1 bytes."_s.arg(MaximumInputSize);
        document->setUndoRedoEnabled(undo);
        return false;
    }
    // Set before the parser runs, so that a \deftab in the data can replace it.
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(36.0); // RTF's default of half an inch
    document->setDefaultTextOption(option);

    Parser parser(rtf, document);
    parser.run();
    m_errorString = parser.error;
    m_pageSettings = parser.page;
    document->setUndoRedoEnabled(undo);
    return m_errorString.isEmpty();
}
