/*
 * Turns a QTextDocument into RTF bytes. The body is written first, because fonts and colours get
 * their table numbers when text, borders or shading first use them; the header with the finished
 * tables is then put in front. writeElements walks a frame and hands blocks to writeBlock and
 * tables to writeTable, which calls it again for each cell's content with the nesting level that
 * decides the paragraph and cell marks. The helpers append to one shared buffer, which write and
 * rowDefinition swap out when a part has to be kept apart.
 */
#include "foundation/richtext/RtfWriter.h"

#include "foundation/richtext/RtfCodePage.h"
#include "foundation/richtext/RtfFormat.h"
#include "foundation/richtext/RtfTableBuilder.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// RTF measures in twentieths of a point. The result is rounded to the nearest, so 12.34 points
// become 247.
int twips(qreal points)
{
    return int(std::lround(points * 20.0));
}

// Solid and any style not listed become a single line. Callers test for BorderStyle_None first, as
// it would come out as a line too.
const char *borderStyleWord(QTextFrameFormat::BorderStyle style)
{
    switch (style) {
    case QTextFrameFormat::BorderStyle_Dotted:
        return "\\brdrdot";
    case QTextFrameFormat::BorderStyle_Dashed:
        return "\\brdrdash";
    case QTextFrameFormat::BorderStyle_Double:
        return "\\brdrdb";
    case QTextFrameFormat::BorderStyle_DotDash:
        return "\\brdrdashd";
    case QTextFrameFormat::BorderStyle_DotDotDash:
        return "\\brdrdashdd";
    case QTextFrameFormat::BorderStyle_Groove:
        return "\\brdrengrave";
    case QTextFrameFormat::BorderStyle_Ridge:
        return "\\brdremboss";
    case QTextFrameFormat::BorderStyle_Inset:
        return "\\brdrinset";
    case QTextFrameFormat::BorderStyle_Outset:
        return "\\brdroutset";
    default:
        return "\\brdrs";
    }
}

// Null means that no word is to be written.
const char *underlineWord(QTextCharFormat::UnderlineStyle style)
{
    switch (style) {
    case QTextCharFormat::NoUnderline:
        return nullptr;
    case QTextCharFormat::DashUnderline:
        return "\\uldash";
    case QTextCharFormat::DotLine:
        return "\\uld";
    case QTextCharFormat::DashDotLine:
        return "\\uldashd";
    case QTextCharFormat::DashDotDotLine:
        return "\\uldashdd";
    case QTextCharFormat::WaveUnderline:
    case QTextCharFormat::SpellCheckUnderline:
        return "\\ulwave";
    default:
        return "\\ul";
    }
}

// Null for a tab without a leader, or with one not listed here.
const char *leaderWord(int leader)
{
    switch (leader) {
    case RtfFormat::DotLeader:
        return "\\tldot";
    case RtfFormat::HyphenLeader:
        return "\\tlhyph";
    case RtfFormat::UnderlineLeader:
        return "\\tlul";
    case RtfFormat::ThickLineLeader:
        return "\\tlth";
    case RtfFormat::EqualsLeader:
        return "\\tleq";
    case RtfFormat::MiddleDotLeader:
        return "\\tlmdot";
    default:
        return nullptr;
    }
}

const char *familyWord(QFont::StyleHint hint)
{
    switch (hint) {
    case QFont::Serif:
        return "\\froman";
    case QFont::SansSerif:
        return "\\fswiss";
    case QFont::TypeWriter:
        return "\\fmodern";
    case QFont::Cursive:
        return "\\fscript";
    case QFont::Decorative:
        return "\\fdecor";
    default:
        return "\\fnil";
    }
}

// Bytes are compared unsigned, since char may be signed and a value such as 0x89 would then never
// match.
bool startsWith(const QByteArray &data, std::initializer_list<unsigned char> signature)
{
    if (data.size() < qsizetype(signature.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char byte : signature) {
        if (static_cast<unsigned char>(data[i++]) != byte)
            return false;
    }
    return true;
}

using Element = std::variant<QTextBlock, QTextFrame *>;

// Holds the state of writing one document. The font and colour tables are not reset between calls,
// so each document gets a Writer of its own.
class Writer
{
public:
    Writer(const QTextDocument *document, const RtfPageSettings &page)
        : m_document(document)
        , m_page(page)
    {
    }

    QByteArray write();

private:
    void writeElements(QTextFrame::iterator begin, QTextFrame::iterator end, int level, qreal width);
    void writeBlock(const QTextBlock &block, int level, const char *endMark);
    void writeTable(QTextTable *table, int level, qreal width);
    void writeParagraphProperties(const QTextBlockFormat &format, int level);
    void writeCharacterProperties(const QTextCharFormat &format);
    void writeImage(const QTextImageFormat &format);
    void writeText(QStringView text);
    void writeNumber(const char *word, qint64 value);
    QByteArray rowDefinition(QTextTable *table, int row, const std::vector<int> &edges);

    int fontIndex(const QString &family, QFont::StyleHint hint);
    int colourIndex(const QColor &colour);

    const QTextDocument *m_document;
    RtfPageSettings m_page;
    // Where the write methods append; whoever swaps it out must put it back or take the result.
    QByteArray m_out;
    // The position in this list is the font's number in the file; m_fontHints runs parallel to it.
    QStringList m_fonts;
    QList<QFont::StyleHint> m_fontHints;
    QHash<QString, int> m_fontIndexes;
    QList<QRgb> m_colours;
    QHash<QRgb, int> m_colourIndexes;
    // The address of the hyperlink field now open in the output, empty when none is.
    QString m_link;
};

void Writer::writeNumber(const char *word, qint64 value)
{
    m_out += word;
    m_out += QByteArray::number(value);
}

// Families are told apart by name alone: the hint of the first use goes into the font table, later
// ones are ignored.
int Writer::fontIndex(const QString &family, QFont::StyleHint hint)
{
    const auto found = m_fontIndexes.constFind(family);
    if (found != m_fontIndexes.constEnd())
        return *found;
    m_fonts.append(family);
    m_fontHints.append(hint);
    m_fontIndexes.insert(family, int(m_fonts.size()) - 1);
    return int(m_fonts.size()) - 1;
}

// Alpha is set to opaque before the lookup, so colours that differ only in transparency share one
// entry. The first colour gets number 1.
int Writer::colourIndex(const QColor &colour)
{
    const QRgb rgb = colour.rgb() | 0xFF000000u;
    const auto found = m_colourIndexes.constFind(rgb);
    if (found != m_colourIndexes.constEnd())
        return *found;
    m_colours.append(rgb);
    m_colourIndexes.insert(rgb, int(m_colours.size())); // index 0 is the automatic colour
    return int(m_colours.size());
}

QByteArray Writer::write()
{
    const QFont defaultFont = m_document->defaultFont();
    // Registered before anything else, so the default font gets number 0, which \deff0 in the
    // header refers to.
    fontIndex(defaultFont.family(), defaultFont.styleHint());

    writeElements(m_document->rootFrame()->begin(), m_document->rootFrame()->end(), 0, m_page.textWidth());
    // The tables are complete from here on: nothing written for the header adds a font or a
    // colour.
    QByteArray body = std::exchange(m_out, QByteArray());

    m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1";
    writeNumber("\\deftab", twips(m_document->defaultTextOption().tabStopDistance()));
    m_out += "\n{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        writeNumber("{\\f", i);
        m_out += familyWord(m_fontHints[i]);
        m_out += "\\fcharset0 ";
        writeText(m_fonts[i]);
        m_out += ";}";
    }
    // The lone semicolon is the automatic colour's empty entry, which makes the colours that
    // follow start at 1.
    m_out += "}\n{\\colortbl;";
    for (const QRgb rgb : std::as_const(m_colours)) {
        writeNumber("\\red", qRed(rgb));
        writeNumber("\\green", qGreen(rgb));
        writeNumber("\\blue", qBlue(rgb));
        m_out += ';';
    }
    m_out += "}\n{\\*\\generator Juvo;}";
    const QString title = m_document->metaInformation(QTextDocument::DocumentTitle);
    if (!title.isEmpty()) {
        m_out += "{\\info{\\title ";
        writeText(title);
        m_out += "}}";
    }
    m_out += '\n';
    writeNumber("\\paperw", twips(m_page.paperSize.width()));
    writeNumber("\\paperh", twips(m_page.paperSize.height()));
    writeNumber("\\margl", twips(m_page.margins.left()));
    writeNumber("\\margr", twips(m_page.margins.right()));
    writeNumber("\\margt", twips(m_page.margins.top()));
    writeNumber("\\margb", twips(m_page.margins.bottom()));
    if (m_page.landscape)
        m_out += "\\landscape";
    m_out += '\n';
    m_out += body;
    m_out += "}\n";
    return std::exchange(m_out, QByteArray());
}

void Writer::writeElements(QTextFrame::iterator begin, QTextFrame::iterator end, int level, qreal width)
{
    // Collected first because a block needs to know whether it is the last one and whether a table
    // comes after it.
    std::vector<Element> elements;
    for (QTextFrame::iterator it = begin; it != end; ++it) {
        if (QTextFrame *frame = it.currentFrame())
            elements.emplace_back(frame);
        else
            elements.emplace_back(it.currentBlock());
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const bool last = i + 1 == elements.size();
        if (QTextFrame *const *frame = std::get_if<QTextFrame *>(&elements[i])) {
            // Only tables raise the level. Other frames have no counterpart in the output, so
            // their content is written in place at the same level.
            if (auto *table = qobject_cast<QTextTable *>(*frame))
                writeTable(table, level + 1, width);
            else
                writeElements((*frame)->begin(), (*frame)->end(), level, width);
            continue;
        }
        const QTextBlock &block = std::get<QTextBlock>(elements[i]);
        // Qt keeps an empty block before a table that opens a frame; reading makes it again.
        if (i == 0 && !last && block.length() == 1 && !block.charFormat().hasProperty(QTextFormat::FontPointSize)
            && std::holds_alternative<QTextFrame *>(elements[1]) && qobject_cast<QTextTable *>(std::get<QTextFrame *>(elements[1]))) {
            continue;
        }
        const char *endMark = "\\par";
        // The last block of a cell carries the cell mark in place of \par; adding it after a \par
        // would leave an extra empty paragraph in the cell.
        if (level > 0 && last)
            endMark = level == 1 ? "\\cell" : "\\nestcell";
        writeBlock(block, level, endMark);
    }
}

// Starts by resetting paragraph and character properties, so nothing carries over from the
// paragraph before and only values that differ from the defaults need writing.
void Writer::writeParagraphProperties(const QTextBlockFormat &format, int level)
{
    m_out += "\\pard\\plain";
    if (level > 0) {
        m_out += "\\intbl";
        // \intbl alone means depth 1, so the depth is spelled out from 2 on.
        if (level > 1)
            writeNumber("\\itap", level);
    }
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignJustify)
        m_out += "\\qj";
    else if (alignment & Qt::AlignHCenter)
        m_out += "\\qc";
    else if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        m_out += "\\qr";
    if (format.leftMargin() != 0)
        writeNumber("\\li", twips(format.leftMargin()));
    if (format.rightMargin() != 0)
        writeNumber("\\ri", twips(format.rightMargin()));
    // Negative for a hanging indent: -18 points give \fi-360.
    if (format.textIndent() != 0)
        writeNumber("\\fi", twips(format.textIndent()));
    if (format.topMargin() != 0)
        writeNumber("\\sb", twips(format.topMargin()));
    if (format.bottomMargin() != 0)
        writeNumber("\\sa", twips(format.bottomMargin()));
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // With \slmult1, 240 stands for single spacing, so a line height of 150 per cent gives
        // 360.
        writeNumber("\\sl", std::lround(format.lineHeight() * 240.0 / 100.0));
        m_out += "\\slmult1";
        break;
    case QTextBlockFormat::FixedHeight:
        // The sign tells the two heights apart: a negative \sl is an exact height, a positive one
        // a minimum. A fixed 14 points gives -280.
        writeNumber("\\sl", -twips(format.lineHeight()));
        m_out += "\\slmult0";
        break;
    case QTextBlockFormat::MinimumHeight:
        writeNumber("\\sl", twips(format.lineHeight()));
        m_out += "\\slmult0";
        break;
    default:
        break;
    }
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    const QList<int> leaders = format.property(RtfFormat::TabLeadersProperty).value<QList<int>>();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        // The order matters: leader and kind apply to the next \tx, which completes the tab stop.
        // A leader list shorter than the tabs gives 0 for the rest.
        if (const char *leader = leaderWord(leaders.value(i)))
            m_out += leader;
        if (tabs[i].type == QTextOption::RightTab)
            m_out += "\\tqr";
        else if (tabs[i].type == QTextOption::CenterTab)
            m_out += "\\tqc";
        else if (tabs[i].type == QTextOption::DelimiterTab)
            m_out += "\\tqdec";
        writeNumber("\\tx", twips(tabs[i].position));
    }
    if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_out += "\\pagebb";
    if (format.nonBreakableLines())
        m_out += "\\keep";
    if (format.layoutDirection() == Qt::RightToLeft)
        m_out += "\\rtlpar";
}

// Turns attributes on but never off, so it has to follow \plain or stand in a group that ends with
// the run; otherwise bold would leak into the next text.
void Writer::writeCharacterProperties(const QTextCharFormat &format)
{
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = m_document->defaultFont().family();
    writeNumber("\\f", fontIndex(family, format.fontStyleHint()));
    qreal size = format.fontPointSize();
    if (size <= 0)
        size = m_document->defaultFont().pointSizeF();
    // \fs counts half points: 10.5 points give 21. When neither the format nor the default font
    // has a point size, as with a font set in pixels, 24 stands for 12 points.
    writeNumber("\\fs", size > 0 ? std::lround(size * 2) : 24);
    if (format.fontWeight() >= QFont::DemiBold)
        m_out += "\\b";
    if (format.fontItalic())
        m_out += "\\i";
    if (const char *underline = underlineWord(format.underlineStyle()))
        m_out += underline;
    if (format.fontStrikeOut())
        m_out += "\\strike";
    if (format.fontCapitalization() == QFont::AllUppercase)
        m_out += "\\caps";
    else if (format.fontCapitalization() == QFont::SmallCaps)
        m_out += "\\scaps";
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        m_out += "\\super";
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        m_out += "\\sub";
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        writeNumber("\\cf", colourIndex(format.foreground().color()));
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        writeNumber("\\chcbpat", colourIndex(format.background().color()));
}

// Writes one paragraph: its properties, a list marker if it has one, then its fragments, with
// hyperlink fields around those that share an address, and the given end mark.
void Writer::writeBlock(const QTextBlock &block, int level, const char *endMark)
{
    writeParagraphProperties(block.blockFormat(), level);
    if (block.length() == 1) {
        // The format goes on the mark itself, without a group, so that an empty line keeps its
        // font and height.
        writeCharacterProperties(block.charFormat());
        m_out += endMark;
        m_out += '\n';
        return;
    }
    m_out += '\n';
    if (const QTextList *list = block.textList()) {
        // Lists are not part of the codec; their markers stay as the text RTF shows for them.
        m_out += "{\\listtext ";
        writeCharacterProperties(block.charFormat());
        m_out += ' ';
        writeText(list->itemText(block));
        m_out += "\\tab}";
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString link = format.isAnchor() ? format.anchorHref() : QString();
        // Fragments with the same address in a row share one field, even when their formats
        // differ. The two closing braces end the result group and the field.
        if (link != m_link) {
            if (!m_link.isEmpty())
                m_out += "}}";
            m_link = link;
            if (!link.isEmpty()) {
                QString target = link;
                QByteArray instruction = "HYPERLINK ";
                // A bare "#" stays an address: an empty bookmark would read back as no link.
                if (target.startsWith(u'#') && target.size() > 1) {
                    // Four backslashes here are two in the file, which RTF reads as one: "#top"
                    // becomes HYPERLINK \l "top".
                    instruction += "\\\\l ";
                    target.remove(0, 1);
                }
                // This escapes for the field instruction; writeText then escapes for RTF, so one
                // backslash in an address is four in the file.
                target.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
                m_out += "{\\field{\\*\\fldinst " + instruction + '"';
                writeText(target);
                m_out += "\"}{\\fldrslt ";
            }
        }
        if (format.isImageFormat()) {
            // Equal images side by side form one fragment, with one character for each picture.
            for (qsizetype i = 0; i < fragment.length(); ++i)
                writeImage(format.toImageFormat());
            continue;
        }
        // The group keeps the run's properties from reaching the next one.
        m_out += '{';
        writeCharacterProperties(format);
        m_out += ' ';
        writeText(fragment.text());
        m_out += '}';
    }
    // A field must not cross the paragraph mark. Clearing the address makes the next paragraph
    // open a new field even for the same link.
    if (!m_link.isEmpty()) {
        m_out += "}}";
        m_link.clear();
    }
    // A page break after the paragraph; the reader ends the paragraph at it.
    if (level == 0 && (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter))
        m_out += "\\page";
    m_out += endMark;
    m_out += '\n';
}

void Writer::writeText(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'\\':
            m_out += "\\\\";
            continue;
        case u'{':
            m_out += "\\{";
            continue;
        case u'}':
            m_out += "\\}";
            continue;
        case u'\t':
            m_out += "\\tab ";
            continue;
        case QChar::LineSeparator:
            m_out += "\\line ";
            continue;
        case QChar::Nbsp:
            m_out += "\\~";
            continue;
        case QChar::SoftHyphen:
            m_out += "\\-";
            continue;
        case 0x2011:
            m_out += "\\_";
            continue;
        // Stands for an embedded object in Qt's text; images are written by writeImage.
        case QChar::ObjectReplacementCharacter:
            continue;
        default:
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            m_out += char(c);
            continue;
        }
        // Other control characters have no text form here and are dropped.
        if (c < 0x20)
            continue;
        writeNumber("\\u", c > 0x7FFF ? qint64(c) - 0x10000 : qint64(c));
        const int fallback = RtfCodePage::toWindows1252(c);
        if (fallback >= 0x80) {
            static const char digits[] = "0123456789abcdef";
            m_out += "\\'";
            m_out += digits[fallback >> 4];
            m_out += digits[fallback & 15];
        } else {
            m_out += '?';
        }
    }
}

// Finds the picture among the document's resources by its name. JPEG and PNG bytes go out
// unchanged and other data is encoded as PNG; a picture that is missing or cannot be read is left
// out without an error.
void Writer::writeImage(const QTextImageFormat &format)
{
    const QVariant resource = m_document->resource(QTextDocument::ImageResource, QUrl(format.name()));
    QByteArray data;
    bool jpeg = false;
    QSize pixels;
    if (resource.userType() == QMetaType::QByteArray) {
        data = resource.toByteArray();
        jpeg = startsWith(data, {0xFF, 0xD8, 0xFF});
        if (!jpeg && !startsWith(data, {0x89, 'P', 'N', 'G'})) {
            QImage image;
            image.loadFromData(data);
            // Cleared before encoding, so a failed load leaves no data and the picture is skipped
            // below.
            data.clear();
            if (!image.isNull()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "PNG");
            }
        }
    } else if (resource.canConvert<QImage>()) {
        const QImage image = resource.value<QImage>();
        if (!image.isNull()) {
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
    }
    if (data.isEmpty())
        return;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        // Asks the reader for the size alone, which does not need the whole picture decoded.
        pixels = QImageReader(&buffer).size();
    }
    if (!pixels.isValid())
        return;
    qreal width = format.width();
    qreal height = format.height();
    // Without a size, one pixel counts as one point. With one side given, the other follows the
    // proportions: 200 by 100 pixels at a width of 50 gives a height of 25.
    if (width <= 0 && height <= 0) {
        width = pixels.width();
        height = pixels.height();
    } else if (width <= 0) {
        width = height * pixels.width() / pixels.height();
    } else if (height <= 0) {
        height = width * pixels.height() / pixels.width();
    }
    m_out += jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
    writeNumber("\\picw", pixels.width());
    writeNumber("\\pich", pixels.height());
    writeNumber("\\picwgoal", twips(width));
    writeNumber("\\pichgoal", twips(height));
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        // The first line break also ends the number of \pichgoal, which would otherwise run into
        // the hexadecimal digits. Each line holds 64 bytes.
        m_out += '\n';
        m_out += QByteArrayView(hex).sliced(i, std::min<qsizetype>(128, hex.size() - i));
    }
    m_out += "}";
}

// Builds the row's properties as a separate string, because writeTable puts them before the cells
// of an outer table but after those of a nested one.
QByteArray Writer::rowDefinition(QTextTable *table, int row, const std::vector<int> &edges)
{
    // The buffer is swapped so the usual helpers can be used, and put back on return. Colours met
    // here still go into the shared table.
    const QByteArray saved = std::exchange(m_out, QByteArray());
    const QTextTableFormat tableFormat = table->format();
    m_out += "\\trowd";
    writeNumber("\\trleft", edges.front());
    const Qt::Alignment alignment = tableFormat.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        m_out += "\\trqc";
    else if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        m_out += "\\trqr";
    if (row < tableFormat.headerRowCount())
        m_out += "\\trhdr";
    const int padding = twips(tableFormat.cellPadding());
    for (const char *side : {"\\trpaddfl3\\trpaddl", "\\trpaddft3\\trpaddt", "\\trpaddfb3\\trpaddb", "\\trpaddfr3\\trpaddr"})
        writeNumber(side, padding);
    for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        // cellAt gives the same cell for every position it spans, so only its first column defines
        // it; the \cellx of that definition covers the whole span.
        if (cell.column() != column)
            continue;
        const QTextTableCellFormat format = cell.format().toTableCellFormat();
        // In rows below its first, a spanning cell is marked as continuing the merge above.
        if (cell.row() != row)
            m_out += "\\clvmrg";
        else if (cell.rowSpan() > 1)
            m_out += "\\clvmgf";
        if (format.verticalAlignment() == QTextCharFormat::AlignMiddle)
            m_out += "\\clvertalc";
        else if (format.verticalAlignment() == QTextCharFormat::AlignBottom)
            m_out += "\\clvertalb";

        // Word swaps the meaning of \clpadl and \clpadt.
        static const std::array<std::array<const char *, 3>, 4> words = {{
            {"\\clbrdrt", "\\clpadfl3", "\\clpadl"},
            {"\\clbrdrl", "\\clpadft3", "\\clpadt"},
            {"\\clbrdrb", "\\clpadfb3", "\\clpadb"},
            {"\\clbrdrr", "\\clpadfr3", "\\clpadr"},
        }};
        for (int side = RtfTop; side <= RtfRight; ++side) {
            const RtfCellSide &properties = rtfCellSides[side];
            // The table's own border stands in only when the cell has no such property; an
            // explicit width of 0 means no border.
            const qreal width = format.hasProperty(properties.width) ? format.doubleProperty(properties.width) : tableFormat.border();
            const auto style
                = QTextFrameFormat::BorderStyle(format.hasProperty(properties.style) ? format.intProperty(properties.style) : tableFormat.borderStyle());
            if (width > 0 && style != QTextFrameFormat::BorderStyle_None) {
                const QBrush brush = format.hasProperty(properties.brush) ? format.brushProperty(properties.brush) : tableFormat.borderBrush();
                m_out += words[side][0];
                m_out += borderStyleWord(style);
                // Keeps thin borders at 1 or more and wide ones within 255: 20 points would be
                // 400.
                writeNumber("\\brdrw", std::clamp(twips(width), 1, 255));
                writeNumber("\\brdrcf", colourIndex(brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color()));
            }
            const qreal padding = format.hasProperty(properties.padding) ? format.doubleProperty(properties.padding) : tableFormat.cellPadding();
            m_out += words[side][1];
            writeNumber(words[side][2], twips(padding));
        }
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            writeNumber("\\clcbpat", colourIndex(format.background().color()));
        // \cellx ends the definition of its cell, so the properties above must come before it.
        writeNumber("\\cellx", edges[size_t(column + cell.columnSpan())]);
    }
    return std::exchange(m_out, saved);
}

// Writes the rows of a table at the given level, 1 for one outside any other table. The width is
// the space available in points, used for per cent and free columns.
void Writer::writeTable(QTextTable *table, int level, qreal width)
{
    const QTextTableFormat format = table->format();
    const int columns = table->columns();

    // Column widths in points: fixed ones as they are, per cent ones of the width
    // available, free ones sharing what is left.
    const QList<QTextLength> constraints = format.columnWidthConstraints();
    std::vector<qreal> widths(size_t(columns), 0.0);
    qreal used = 0;
    int free = 0;
    for (int c = 0; c < columns; ++c) {
        // Columns without a constraint get a default QTextLength, which is variable.
        const QTextLength length = constraints.value(c);
        if (length.type() == QTextLength::FixedLength)
            widths[c] = length.rawValue();
        else if (length.type() == QTextLength::PercentageLength)
            widths[c] = length.rawValue() * width / 100.0;
        else
            ++free;
        used += widths[c];
    }
    for (int c = 0; c < columns; ++c) {
        if (constraints.value(c).type() == QTextLength::VariableLength)
            widths[c] = std::max<qreal>(18.0, (width - used) / free);
    }
    std::vector<int> edges(size_t(columns) + 1);
    edges[0] = twips(format.leftMargin());
    qreal sum = format.leftMargin();
    for (int c = 0; c < columns; ++c) {
        // Rounding the running sum keeps errors from adding up: three widths of 10.03 points end
        // at 602 twips, where rounding each would give 603. Edges rise by at least 1, so no cell
        // is without width.
        sum += std::max<qreal>(widths[c], 1.0);
        edges[size_t(c) + 1] = std::max(twips(sum), edges[size_t(c)] + 1);
    }

    // The break is a property of the table, so it is written ahead of the first row; nested tables
    // ignore it.
    if (level == 1 && (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
        m_out += "\\pard\\plain\\page\n";

    for (int row = 0; row < table->rows(); ++row) {
        const QByteArray definition = rowDefinition(table, row, edges);
        if (level == 1) {
            m_out += definition;
            m_out += '\n';
        }
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.column() != column)
                continue;
            // The row definition has a \cellx for this position too, so an empty cell must be
            // written or the following cells would move one column to the left.
            if (cell.row() != row) {
                QTextBlockFormat empty;
                writeParagraphProperties(empty, level);
                m_out += level == 1 ? "\\cell\n" : "\\nestcell\n";
                continue;
            }
            const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            // The space inside the padding, for nested tables: edges at 0 and 4000 with 5 points
            // on either side leave 190.
            const qreal inner
                = (edges[size_t(column + cell.columnSpan())] - edges[size_t(column)]) / 20.0 - cellFormat.leftPadding() - cellFormat.rightPadding();
            writeElements(cell.begin(), cell.end(), level, std::max<qreal>(inner, 18.0));
        }
        if (level == 1) {
            m_out += "\\row\n";
        } else {
            // A nested row is described after its cells. The \nonesttables group gives readers
            // that do not know nested tables a paragraph break instead.
            m_out += "{\\*\\nesttableprops";
            m_out += definition;
            m_out += "\\nestrow}{\\nonesttables\\par}\n";
        }
    }
}

} // namespace

QByteArray RtfWriter::write(const QTextDocument *document) const
{
    return Writer(document, m_pageSettings).write();
}
