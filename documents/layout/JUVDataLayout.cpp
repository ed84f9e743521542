/*
 * Fills a document template with the values of clients, projects, events and invoice data, and
 * gives the result out as text, rich text, printed pages, PDF or an XML copy. An input method sets
 * m_template first; replaceTags then runs the fill from client down to project, event and log
 * entry, and the outputs read the m_result it leaves. beginFill keeps a copy of each line block,
 * and the replace methods cut the block from the text and put one filled copy in its place per
 * row. During a fill the methods share the line templates, the words known to be in the template,
 * the XML under construction and the first failure, which stops the client, project and event
 * loops.
 */
#include "documents/layout/JUVDataLayout.h"

#include "documents/Logging.h"
#include "documents/web/WebViewPDF.h"
#include "documents/web/ZYRHTMLPaginator.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/richtext/RtfPageSettings.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/text/TagReplacement.h"
#include "model/jobevents/UserLog.h"
#include "model/templates/JUVTemplate.h"
#include "transfer/clients/ClientSpec.h"
#include "transfer/jobevents/JobEventGroupSpec.h"
#include "transfer/jobevents/UserLogSpec.h"
#include "transfer/projects/ProjectSpec.h"
#include "transfer/reports/ReportJobEvent.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVarLengthArray>

using namespace Qt::StringLiterals;

using Block = LineBlocks::Kind;

namespace {

// One fixed context for free functions and members alike, so that translators find the texts of
// both in the same place.
QString trDataLayout(const char *text)
{
    return QCoreApplication::translate("JUVDataLayout", text);
}

// There is no default case, so a compiler can warn when a new line type is left out here. JobEvent
// leaves the switch and shares the last return.
Block blockOfType(JUVDataLayout::JobEventLineType type)
{
    switch (type) {
    case JUVDataLayout::JobEventLineType::FlatRate:
        return Block::FlatRate;
    case JUVDataLayout::JobEventLineType::Payment:
        return Block::Payment;
    case JUVDataLayout::JobEventLineType::Expense:
        return Block::Expense;
    case JUVDataLayout::JobEventLineType::NonBillable:
        return Block::NonBillable;
    case JUVDataLayout::JobEventLineType::JobEvent:
        break;
    }
    return Block::JobEvent;
}

// The block's range in the text, cut out when shorter than the kind's limit.
std::optional<LineBlocks::Range> cutBlock(FillText &text, Block kind)
{
    // The range comes back as it was before the cut, so callers use its location as the place for
    // their lines and not its length. It also comes back when the block was too long to cut, and
    // the block then stays in the text. A block of exactly the limit is cut.
    const std::optional<LineBlocks::Range> range = LineBlocks::find(text, kind);
    if (range && range->length <= LineBlocks::longestCut(kind))
        text.remove(range->location, range->length);
    return range;
}

// Filled lines put one after another at a place of a text. A plain text is cut there at
// the first line and its tail put back after the last, so that lines are appended where
// the text grows without copies, and the tail moves once rather than once a line; a
// document takes each line as it comes, since gathering lines in a second document would
// copy them again. Until the first line, the text may still be filled where it is.
class LineInserter
{
public:
    // Keeps a reference to the text, so the text must outlive the inserter, and once a line has
    // been added nothing else may change it until the inserter is gone.
    LineInserter(FillText &text, qsizetype position)
        : m_text(text)
        , m_position(position)
    {
    }
    // A copy would put the same tail back a second time when it is destroyed.
    LineInserter(const LineInserter &) = delete;
    LineInserter &operator=(const LineInserter &) = delete;
    ~LineInserter()
    {
        // The text is whole again only after this has run, which is why callers hold the inserter
        // in a scope of its own. With "ABCD", position 2 and the lines "x" and "y", the tail "CD"
        // is cut, the text grows from "AB" to "ABxy" and ends as "ABxyCD".
        if (m_tail && m_tail->length() > 0)
            m_text.insert(m_text.length(), *m_tail);
    }

    void add(const FillText &line)
    {
        cutTail();
        m_text.insert(m_position, line);
        m_position += line.length();
    }
    // A copy of the line with its words replaced.
    void addFilled(const FillText &line, const QList<std::pair<FillText::Word, QString>> &replacements)
    {
        cutTail();
        // The line's own length is no guide here, as the values are longer or shorter than their
        // tags. A 20 character line whose 6 character tag becomes a 10 character value makes the
        // text 24 longer, and the position moves by 24.
        const qsizetype before = m_text.length();
        m_text.insertFilled(m_position, line, replacements);
        m_position += m_text.length() - before;
    }
    // The text's length with the lines added so far.
    qsizetype length() const { return m_text.length() + (m_tail ? m_tail->length() : 0); }

private:
    void cutTail()
    {
        // m_tail is set even when nothing follows the position, so an empty tail also counts as
        // cut and the cut happens once. A rich text leaves it unset, so the destructor has nothing
        // to put back.
        if (m_tail || m_text.isRich())
            return;
        m_tail = m_text.mid(m_position, m_text.length() - m_position);
        m_text.remove(m_position, m_text.length() - m_position);
    }

    FillText &m_text;
    // Where the next line goes, moved past each line added, so that lines come out in the order
    // they were given.
    qsizetype m_position;
    std::optional<FillText> m_tail;
};

// The event's entry of the XML copy from the texts its line just showed, by key, instead
// of reading and formatting its values again; what the line did not show is read now. A
// job event tag's text is what the entry writes of the same value.
ReportXmlElement xmlEntry(const KeyValueObject &event, const QList<std::pair<QString, QString>> &shown)
{
    // The texts are handed on by position, in the order of XMLReportKeys, so every key adds one
    // text even when its line had no tag for it.
    QStringList texts;
    for (const QString &key : JobEventGroupSpec::XMLReportKeys()) {
        const auto text = std::find_if(shown.cbegin(), shown.cend(), [&key](const std::pair<QString, QString> &value) { return value.first == key; });
        texts.append(text != shown.cend() ? text->second : TagTables::valueText(TagTables::Kind::JobEvent, event.valueForKey(key)));
    }
    return JobEventGroupSpec::XMLReportNode(texts);
}

const KeyValueObject *valuesOf(const std::variant<const JobEventGroupSpec *, const ReportJobEvent *> &row)
{
    // Both row types convert to their common base, and a null row stays a null pointer, which
    // callers test before they look up values.
    return std::visit([](const auto *event) -> const KeyValueObject * { return event; }, row);
}

// The timer log entries of the row: copies of a job event copy, stored entries of a report row.
QList<const KeyValueObject *> logOf(const std::variant<const JobEventGroupSpec *, const ReportJobEvent *> &row)
{
    // The pointers are borrowed from the row, which has to keep its entries while the list is in
    // use. A null row gives an empty list.
    QList<const KeyValueObject *> entries;
    std::visit(
        [&entries](const auto *event) {
            if (event) {
                for (const auto &entry : event->userLog())
                    entries.append(entry.get());
            }
        },
        row);
    return entries;
}

// Puts both kinds of event behind one row type, so that replaceJobEventRows is written once. The
// rows are plain pointers into the caller's list, which must stay alive until they have been
// filled in.
template<class Row>
QList<std::variant<const JobEventGroupSpec *, const ReportJobEvent *>> rowsOf(const QList<std::shared_ptr<Row>> &events)
{
    QList<std::variant<const JobEventGroupSpec *, const ReportJobEvent *>> rows;
    rows.reserve(events.size());
    for (const std::shared_ptr<Row> &event : events)
        rows.append(event.get());
    return rows;
}

// A line that begins a page is laid out exactly at the end of the page before, which
// would draw it there too, clipped from sight but kept in the page's text. Each page draws
// the lines that begin on it, with this much of either edge left out.
constexpr qreal PageEdge = 0.5;

// The rich text's lengths are points, while the document layout takes tab stops, the space
// between paragraphs, line heights, frame and table lengths and image sizes as pixels of 96
// an inch and scales them to its device: they are given to it as such. A paragraph's left
// and right indents and its first line's indent it takes in the device's own units, which
// are points here, so they stay as they are.
constexpr qreal LayoutPixelsPerPoint = 96.0 / 72.0;

// Percentages and variable lengths have no unit and pass unchanged. A fixed length of 72 points
// becomes 72 * 96 / 72 = 96 layout pixels.
QTextLength inLayoutPixels(const QTextLength &length)
{
    return length.type() == QTextLength::FixedLength ? QTextLength(QTextLength::FixedLength, length.rawValue() * LayoutPixelsPerPoint) : length;
}

// Works through a frame and the frames inside it. The factor is applied to whatever the format
// holds, so running it twice on one document would scale its lengths twice.
void scaleFrameLengths(QTextFrame *frame)
{
    QTextFrameFormat format = frame->frameFormat();
    for (const int property :
         {QTextFormat::FrameBorder, QTextFormat::FrameMargin, QTextFormat::FramePadding, QTextFormat::FrameTopMargin, QTextFormat::FrameBottomMargin,
          QTextFormat::FrameLeftMargin, QTextFormat::FrameRightMargin, QTextFormat::TableCellSpacing, QTextFormat::TableCellPadding}) {
        // A length that was not set stays unset, so the layout goes on using its own default for
        // it.
        if (format.hasProperty(property))
            format.setProperty(property, format.doubleProperty(property) * LayoutPixelsPerPoint);
    }
    if (format.hasProperty(QTextFormat::FrameWidth))
        format.setWidth(inLayoutPixels(format.width()));
    if (format.hasProperty(QTextFormat::FrameHeight))
        format.setHeight(inLayoutPixels(format.height()));
    // A table takes its format through QTextTable::setFormat. The table format is made from the
    // frame format already scaled above, so borders and margins go in together with the column
    // widths.
    if (auto *table = qobject_cast<QTextTable *>(frame)) {
        QTextTableFormat tableFormat = format.toTableFormat();
        QList<QTextLength> widths = tableFormat.columnWidthConstraints();
        for (QTextLength &width : widths)
            width = inLayoutPixels(width);
        tableFormat.setColumnWidthConstraints(widths);
        table->setFormat(tableFormat);
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                // cellAt gives the same merged cell for every place it covers, so a cell is scaled
                // only at its first row and column. Otherwise a padding of 6 in a cell spanning
                // two columns would become 8 and then 10.67.
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextCharFormat cellFormat = cell.format();
                for (const int property : {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding, QTextFormat::TableCellLeftPadding,
                                           QTextFormat::TableCellRightPadding, QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                                           QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder}) {
                    if (cellFormat.hasProperty(property))
                        cellFormat.setProperty(property, cellFormat.doubleProperty(property) * LayoutPixelsPerPoint);
                }
                cell.setFormat(cellFormat);
            }
        }
    } else {
        frame->setFrameFormat(format);
    }
    // Nested tables and frames carry lengths of their own and are reached only through their
    // parent.
    for (QTextFrame *child : frame->childFrames())
        scaleFrameLengths(child);
}

// The document's lengths, points, as the layout takes them.
void toLayoutPixels(QTextDocument &document)
{
    // One edit block around all the changes lets the document deal with them together at the end
    // instead of after every paragraph. Call this once per document, on a copy made for printing,
    // since it overwrites the lengths in points.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        for (const int property : {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin}) {
            if (format.hasProperty(property))
                format.setProperty(property, format.doubleProperty(property) * LayoutPixelsPerPoint);
        }
        QList<QTextOption::Tab> tabs = format.tabPositions();
        for (QTextOption::Tab &tab : tabs)
            tab.position *= LayoutPixelsPerPoint;
        // A paragraph without tab stops is not given an empty list, so its format does not gain a
        // property it never had.
        if (!tabs.isEmpty())
            format.setTabPositions(tabs);
        // A proportional height is a percentage and single height has no length, so neither is
        // scaled. A fixed height of 18 points becomes 24, while 150 percent stays 150.
        if (format.hasProperty(QTextFormat::LineHeight) && format.lineHeightType() != QTextBlockFormat::ProportionalHeight
            && format.lineHeightType() != QTextBlockFormat::SingleHeight)
            format.setLineHeight(format.lineHeight() * LayoutPixelsPerPoint, format.lineHeightType());
        QTextCursor(block).setBlockFormat(format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (image.hasProperty(QTextFormat::ImageWidth))
                image.setWidth(image.width() * LayoutPixelsPerPoint);
            if (image.hasProperty(QTextFormat::ImageHeight))
                image.setHeight(image.height() * LayoutPixelsPerPoint);
            // A fragment is a run of characters with one format, so the selection covers its full
            // length: equal images standing side by side share a fragment and have to change
            // together.
            QTextCursor selected(&document);
            selected.setPosition(fragment.position());
            selected.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            selected.setCharFormat(image);
        }
    }
    // Starts below the root frame, whose margin printedDocument sets by itself.
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        scaleFrameLengths(frame);
    cursor.endEditBlock();
}

// The printed pages' device: 72 dots an inch, so that the points of the rich text (font
// sizes, indents, tab stops, images) are its units.
void setUpPrintedPages(QPdfWriter &writer, const PageSetup &pageSetup)
{
    // Must come before printedDocument, since the text is laid out for the resolution the writer
    // has by then.
    writer.setResolution(72);
    writer.setCreator(QCoreApplication::applicationName());
    writer.setPageLayout(pageSetup.pageLayout());
}

} // namespace

JUVDataLayout::JUVDataLayout(QObject *parent)
    : QObject(parent)
{
}

// Defined here because the unique_ptr to the paginator can be destroyed only where
// ZYRHTMLPaginator is a complete type, as its include makes it in this place.
JUVDataLayout::~JUVDataLayout() = default;

// ---- Inputs

bool JUVDataLayout::loadTemplate(const JUVTemplate &documentTemplate)
{
    // False is returned only for rich text that cannot be read; the earlier template, page setup
    // and template folder are then still in place.
    if (documentTemplate.templateFormat() != JUVTemplate::RichTextFormat) {
        setHtmlSource(documentTemplate.HTMLString());
    } else if (!setRichTextData(documentTemplate.RTFData())) {
        return false;
    }
    // Comes after the rich text has been read, so a page setup stored with the template wins over
    // the one written in its rich text. Without one, rich text keeps its own settings and a web
    // template keeps the setup the layout already had.
    if (const std::optional<PageSetup> pageSetup = documentTemplate.printInfo())
        m_pageSetup = *pageSetup;
    m_templateFolder.clear();
    // The temporary folder is tried before the template's own. When neither is an existing folder,
    // m_templateFolder stays empty rather than keeping that of the template loaded before.
    for (const std::optional<QString> &folder : {documentTemplate.tempFolderPath(), documentTemplate.folderPath()}) {
        if (folder && QFileInfo(*folder).isDir()) {
            m_templateFolder = *folder;
            break;
        }
    }
    return true;
}

bool JUVDataLayout::setRichTextData(const QByteArray &rtf)
{
    m_richTextData = rtf;
    // Reading goes into a local document, so a failed read changes neither m_template nor
    // m_pageSetup. m_richTextData already holds the new bytes by then.
    QTextDocument document;
    RtfReader reader;
    const bool read = reader.read(rtf, &document);
    if (!read) {
        m_errorString = trDataLayout("The template's rich text cannot be read: %1").arg(reader.errorString());
        return false;
    }
    m_pageSetup = PageSetup(reader.pageSettings().pageLayout());
    m_template = FillText::fromDocument(document);
    return true;
}

void JUVDataLayout::setAttributedTagsString(const QTextDocument &document)
{
    // Takes the text alone; the page setup stays as it was set before.
    m_template = FillText::fromDocument(document);
}

void JUVDataLayout::setHtmlSource(const QString &html)
{
    // A web template is filled as its own source text, without being parsed. Tags typed in an
    // editor may stand there with their brackets written as character entities, so they are
    // converted before anything looks for them.
    m_template = FillText::fromPlainText(html, FillText::Format::Html);
    convertEncodedCharactersForTags();
}

void JUVDataLayout::convertEncodedCharactersForTags()
{
    if (m_template.format() != FillText::Format::Html) {
        qCInfo(lcDocuments) << "got nil string from attributedTagsString";
        return;
    }
    // Only the names of known tags and markers, in their own and their localized form, are put
    // into the pattern, so other encoded brackets of the page stay visible text. Each name is
    // escaped, as it may hold characters with a meaning in a pattern.
    static const QRegularExpression encoded = [] {
        QStringList names;
        for (const QString &tag : TagTables::allTags() + LineBlocks::allMarkers()) {
            names.append(QRegularExpression::escape(tag.mid(1, tag.size() - 2)));
            const QString localized = TagReplacement::localizedForm(tag);
            // A localized form takes part only when it has brackets with at least one character
            // between them, because the outer two characters are cut off.
            if (localized.size() > 2 && localized.startsWith(u'<') && localized.endsWith(u'>'))
                names.append(QRegularExpression::escape(localized.mid(1, localized.size() - 2)));
        }
        return QRegularExpression(u"&lt;(%1)&gt;"_s.arg(names.join(u'|')), QRegularExpression::CaseInsensitiveOption);
    }();
    QString source = m_template.plainText();
    // The captured name goes back in as it was typed, so upper and lower case in the template
    // survive the conversion.
    source.replace(encoded, u"<\\1>"_s);
    m_template = FillText::fromPlainText(source, FillText::Format::Html);
}

bool JUVDataLayout::templateShowsProjects() const
{
    // Looks for any project or event tag, or the start of a block that shows them, in both forms
    // and in any case. replaceInfoForClient needs the answer to tell a template that cannot show
    // several projects from one, such as a plain statement, that does not mention projects at all.
    const QString text = m_template.plainText();
    QStringList tags;
    for (const TagTables::Kind kind : {TagTables::Kind::Project, TagTables::Kind::JobEvent})
        for (const TagTables::Entry &entry : TagTables::table(kind))
            tags.append(entry.tag);
    for (const Block kind : {Block::Project, Block::JobEvent, Block::FlatRate, Block::Payment, Block::Expense, Block::NonBillable})
        tags.append(LineBlocks::beginMarker(kind));
    return std::any_of(tags.cbegin(), tags.cend(), [&text](const QString &tag) {
        return text.contains(TagReplacement::localizedForm(tag), Qt::CaseInsensitive)
            || text.contains(TagReplacement::localizedForm(TagReplacement::otherForm(tag)), Qt::CaseInsensitive);
    });
}

bool JUVDataLayout::templateHasBlock(Block kind) const
{
    // Asks the untouched template and not the text being filled, whose blocks disappear as they
    // are cut.
    return LineBlocks::find(m_template, kind).has_value();
}

// ---- The fill

void JUVDataLayout::fail(const QString &error)
{
    // Keeps the first reason, as later ones are often its consequences. Nothing is thrown: the
    // loops over clients, projects and events test m_failure before the next row, and replaceTags
    // turns it into its result.
    if (m_failure.isEmpty())
        m_failure = error;
}

void JUVDataLayout::checkLength(const FillText &text)
{
    checkLength(text.length());
}

void JUVDataLayout::checkLength(qsizetype length)
{
    // A length equal to the limit passes. Callers check after adding a line, so the text may
    // exceed the limit by that line before a loop stops.
    if (length > m_maximumLength)
        fail(trDataLayout("The filled document would be longer than %1 characters.").arg(m_maximumLength));
}

const std::optional<FillText> &JUVDataLayout::lineTemplate(Block kind) const
{
    // Has a value only between beginFill and endFill, and only for a block that the template holds
    // and that is not too long.
    return m_lineTemplates[size_t(kind)];
}

JUVDataLayout::PreparedTag JUVDataLayout::PreparedTag::of(const QString &key, const QString &tag, FillText::WordForms &wordForms)
{
    // Words are given only when both forms are bracketed or empty, since a scan for bracketed
    // words would miss anything else. The list then has two entries, own form first, with an empty
    // word for an empty form; an empty list means the whole text has to be searched.
    PreparedTag prepared{key, TagReplacement::formsOf(tag), {}};
    const std::array<const QString *, 2> forms{&prepared.forms.own, &prepared.forms.other};
    if (std::all_of(forms.cbegin(), forms.cend(), [](const QString *form) { return form->isEmpty() || FillText::isBracketed(*form); })) {
        for (const QString *form : forms) {
            prepared.words.append(form->toCaseFolded());
            wordForms.add(*form);
        }
    }
    return prepared;
}

// Tells which forms of the tag may stand in a text with these words. No value means that neither
// is there; without a word list, or for a tag that words cannot show, both forms come back because
// nothing can be ruled out.
std::optional<TagReplacement::Forms> JUVDataLayout::PreparedTag::formsIn(const QSet<QString> *words) const
{
    if (!words || this->words.isEmpty())
        return forms;
    // words holds the own form's word, then the other form's.
    TagReplacement::Forms held = forms;
    if (!words->contains(this->words[0]))
        held.own.clear();
    if (!words->contains(this->words[1]))
        held.other.clear();
    if (held.own.isEmpty() && held.other.isEmpty())
        return std::nullopt;
    return held;
}

const JUVDataLayout::Prepared &JUVDataLayout::prepared() const
{
    // Built at the first use of a fill and then shared by its lines, since working out the forms
    // of every tag again for each line would be slow. beginFill drops it.
    if (m_prepared)
        return *m_prepared;
    // The word forms of all tables and markers are collected in one set, so that a single scan of
    // a text finds the words of every kind at once.
    Prepared &made = m_prepared.emplace();
    for (size_t i = 0; i < made.tables.size(); ++i) {
        PreparedTable &table = made.tables[i];
        table.bracketed = true;
        for (const TagTables::Entry &entry : TagTables::table(TagTables::Kind(i))) {
            const PreparedTag tag = PreparedTag::of(entry.key, entry.tag, made.wordForms);
            // One tag that words cannot show is enough to make fillTable search for the whole
            // table tag by tag.
            table.bracketed = table.bracketed && !tag.words.isEmpty();
            for (const QString &word : tag.words) {
                // The word is entered before its tag is appended, so the list's present size is
                // the index the tag is about to get: 0 for the first. When two tags share a word,
                // the first in the table keeps it.
                if (!word.isEmpty() && !table.entryOfWord.contains(word))
                    table.entryOfWord.insert(word, table.tags.size());
            }
            table.tags.append(tag);
        }
    }
    for (size_t i = 0; i < made.markers.size(); ++i) {
        made.markers[i]
            = {PreparedTag::of({}, LineBlocks::beginMarker(Block(i)), made.wordForms), PreparedTag::of({}, LineBlocks::endMarker(Block(i)), made.wordForms)};
    }
    return made;
}

void JUVDataLayout::removeMarker(FillText &text, Block kind, MarkerEnd end, const QSet<QString> *words) const
{
    removeMarkerTags(text, {&prepared().markers[size_t(kind)][size_t(end)]}, words);
}

void JUVDataLayout::removeMarkers(FillText &text, Block kind, const QSet<QString> *words) const
{
    const std::array<PreparedTag, 2> &markers = prepared().markers[size_t(kind)];
    removeMarkerTags(text, {&markers[0], &markers[1]}, words);
}

void JUVDataLayout::removeMarkerTags(FillText &text, const QList<const PreparedTag *> &markers, const QSet<QString> *words) const
{
    // The template's words stand in when the caller has none. They are set only by replaceTags; in
    // a fill started by OwnFill they are missing, and each marker counts as possibly present.
    if (!words && m_templateWords)
        words = &*m_templateWords;
    QList<const PreparedTag *> held;
    for (const PreparedTag *marker : markers) {
        if (marker->formsIn(words))
            held.append(marker);
    }
    if (held.isEmpty())
        return;
    // A plain text is searched quicker than its words are found, unless they were found
    // already; a document is not.
    if ((!text.isRich() && !text.rememberedWords())
        || std::any_of(held.cbegin(), held.cend(), [](const PreparedTag *marker) { return marker->words.isEmpty(); })) {
        // Both forms are searched in the whole text, which also finds markers that are not
        // bracketed words.
        for (const PreparedTag *marker : std::as_const(held))
            text.replaceForms(marker->forms, QString());
        return;
    }
    // One pass over the text's words instead of a search for each form.
    const QList<FillText::Word> textWords = text.rememberedWords() ? *text.rememberedWords() : text.bracketedWords(prepared().wordForms);
    QList<std::pair<FillText::Word, QString>> removals;
    qsizetype removedUntil = 0;
    for (const FillText::Word &word : textWords) {
        // Words are taken in text order, and one that starts inside a word already chosen is
        // skipped, so that no two removals overlap. After a word at 10 of length 8 the next may
        // start at 18, not at 14.
        if (word.position < removedUntil
            || std::none_of(held.cbegin(), held.cend(), [&word](const PreparedTag *marker) { return marker->words.contains(word.folded); }))
            continue;
        removals.append({word, QString()});
        removedUntil = word.position + word.length;
    }
    text.replaceWords(removals);
}

QSet<QString> JUVDataLayout::fillTable(FillText &text, TagTables::Kind kind, const Lookup &lookup, const QSet<QString> *known) const
{
    // Replaces the tags of one table with looked up values and returns the words the text held
    // before, so that the caller can rule out later steps without another scan. An empty lookup
    // turns the tags into empty text, which is how stray tags are removed.
    const Prepared &prepared = this->prepared();
    const PreparedTable &table = prepared.tables[size_t(kind)];
    if (!known && m_templateWords)
        known = &*m_templateWords;
    // The known words may include some the text has lost, but must not lack any it holds, or its
    // tags would be left standing. When none belongs to this table, the text is not scanned at
    // all.
    if (known && table.bracketed && std::none_of(known->cbegin(), known->cend(), [&table](const QString &word) { return table.entryOfWord.contains(word); }))
        return *known;
    const QList<FillText::Word> words = text.rememberedWords() ? *text.rememberedWords() : text.bracketedWords(prepared.wordForms);
    QSet<QString> held;
    for (const FillText::Word &word : words)
        held.insert(word.folded);
    if (!table.bracketed) {
        // A form the words cannot show: each tag in turn, searched in the whole text.
        for (const PreparedTag &tag : table.tags) {
            // The words found still help for tags that have them: a tag known to be absent costs
            // neither a search nor a lookup.
            if (const std::optional<TagReplacement::Forms> forms = tag.formsIn(&held))
                text.replaceForms(*forms, lookup ? TagTables::valueText(kind, lookup(tag.key)) : QString());
        }
        return held;
    }
    text.replaceWords(tableReplacements(tablePlan(words, kind), kind, lookup));
    return held;
}

// Settles which words of a text will be replaced and by which table entry, without looking up
// values. Copies of a line have the same words at the same places, so one plan serves all the
// events of a block.
QList<JUVDataLayout::PlannedWord> JUVDataLayout::tablePlan(const QList<FillText::Word> &words, TagTables::Kind kind, const QSet<QString> *removed) const
{
    const PreparedTable &table = prepared().tables[size_t(kind)];
    QList<PlannedWord> plan;
    plan.reserve(words.size());
    qsizetype replacedUntil = 0;
    for (const FillText::Word &word : words) {
        if (word.position < replacedUntil)
            continue;
        const auto entry = table.entryOfWord.constFind(word.folded);
        if (entry != table.entryOfWord.cend())
            plan.append({word, *entry});
        else if (removed && removed->contains(word.folded))
            plan.append({word, -1});
        else
            continue;
        // Set only for a word that was planned, so a word passed over does not hide another one
        // that overlaps it.
        replacedUntil = word.position + word.length;
    }
    return plan;
}

QList<std::pair<FillText::Word, QString>> JUVDataLayout::tableReplacements(const QList<PlannedWord> &plan, TagTables::Kind kind, const Lookup &lookup,
                                                                           QList<std::pair<QString, QString>> *shown) const
{
    const PreparedTable &table = prepared().tables[size_t(kind)];
    // Each value looked up once. A line holds a few tags: a list of those looked up is
    // quicker than a hash.
    QList<std::pair<FillText::Word, QString>> replacements;
    replacements.reserve(plan.size());
    // Values found so far, by their entry in the table. A tag used twice in a line gives two
    // replacements from one lookup, and its key is added to shown once.
    QVarLengthArray<std::pair<qsizetype, QString>, 8> values;
    for (const auto &[word, entry] : plan) {
        if (entry < 0) {
            replacements.append({word, QString()});
            continue;
        }
        auto value = std::find_if(values.begin(), values.end(), [entry = entry](const std::pair<qsizetype, QString> &known) { return known.first == entry; });
        if (value == values.end()) {
            const QString &key = table.tags[entry].key;
            values.append({entry, lookup ? TagTables::valueText(kind, lookup(key)) : QString()});
            // Appending may move the array, so the iterator is taken again from its end.
            value = values.end() - 1;
            if (shown)
                shown->append({key, value->second});
        }
        replacements.append({word, value->second});
    }
    return replacements;
}

// Tells whether a line can skip the copy and the separate steps of replaceInfoForJobEventRow. Any
// doubt answers no: words not remembered, a table or marker that words cannot show, a log tag, or
// a marker of the employee log block.
bool JUVDataLayout::fillsWithJobEventTagsAlone(const FillText &line) const
{
    if (!line.rememberedWords())
        return false;
    const Prepared &prepared = this->prepared();
    const PreparedTable &userLog = prepared.tables[size_t(TagTables::Kind::UserLog)];
    if (!prepared.tables[size_t(TagTables::Kind::JobEvent)].bracketed || !userLog.bracketed)
        return false;
    QSet<QString> words;
    for (const FillText::Word &word : *line.rememberedWords()) {
        if (userLog.entryOfWord.contains(word.folded))
            return false;
        words.insert(word.folded);
    }
    const std::array<PreparedTag, 2> &logMarkers = prepared.markers[size_t(Block::EmployeeLog)];
    return !logMarkers[0].formsIn(&words) && !logMarkers[1].formsIn(&words);
}

void JUVDataLayout::rememberWords(FillText &text) const
{
    // What is stored are positions, so this belongs after the last change made by other means than
    // the text's own word replacement.
    text.rememberWords(text.bracketedWords(prepared().wordForms));
}

// Scans the text as it stands now, which matters after a block has been cut out of it.
QSet<QString> JUVDataLayout::heldWords(const FillText &text) const
{
    QSet<QString> words;
    for (const FillText::Word &word : text.bracketedWords(prepared().wordForms))
        words.insert(word.folded);
    return words;
}

FillText JUVDataLayout::beginFill()
{
    // Translations may have changed since the last fill.
    m_prepared.reset();
    // The failure and the XML of an earlier fill are cleared here, and m_projectXml is null until
    // a project is being filled.
    m_failure.clear();
    m_xml = ReportXmlElement(u"Invoice"_s);
    m_projectXml = nullptr;
    m_filling = true;

    // Both questions go to the template before any block is cut, and the answers hold for the
    // whole fill, however the text changes.
    m_templateShowsProjects = templateShowsProjects();
    for (size_t i = 0; i < m_templateBlocks.size(); ++i)
        m_templateBlocks[i] = templateHasBlock(Block(i));
    // Must be empty before replaceOtherInfo, which would otherwise skip tags because of words
    // remembered from another text.
    m_templateWords.reset();
    FillText working = m_template;
    // Done before the lines are copied, so the invoice's dates and other general values are
    // already in each line template and are not filled again per row.
    replaceOtherInfo(working);
    for (size_t i = 0; i < m_lineTemplates.size(); ++i) {
        const Block kind = Block(i);
        m_lineTemplates[i].reset();
        const std::optional<LineBlocks::Range> range = LineBlocks::find(working, kind);
        if (!range)
            continue;
        // The block gets no line template. The remaining blocks are still prepared, but the
        // failure keeps replaceTags from filling any client.
        if (range->length > LineBlocks::longestLineTemplate(kind)) {
            fail(trDataLayout("The block between %1 and %2 is longer than %3 characters.")
                     .arg(LineBlocks::beginMarker(kind), LineBlocks::endMarker(kind))
                     .arg(LineBlocks::longestLineTemplate(kind)));
            continue;
        }
        m_lineTemplates[i] = working.mid(range->location, range->length);
        // Every copy of a line starts with the template's words.
        rememberWords(*m_lineTemplates[i]);
    }
    return working;
}

void JUVDataLayout::endFill()
{
    // m_failure is left alone, as the caller reads it after the fill has ended.
    for (std::optional<FillText> &line : m_lineTemplates)
        line.reset();
    m_templateWords.reset();
    m_filling = false;
}

// Lets the public replace methods work alone as well as inside a fill. With a fill running,
// m_layout is null and nothing is begun or ended; otherwise this object starts one for the line
// templates and ends it when it goes out of scope.
JUVDataLayout::OwnFill::OwnFill(JUVDataLayout &layout, FillText &text)
    : m_layout(layout.m_filling ? nullptr : &layout)
    , m_text(text)
{
    if (m_layout)
        m_layout->beginFill();
}

JUVDataLayout::OwnFill::~OwnFill()
{
    if (!m_layout)
        return;
    m_layout->endFill();
    // Replaces any earlier message, so m_errorString is empty after a fill that went well. The
    // caller's text is finished here, as no replaceTags will do it.
    m_layout->m_errorString = m_layout->m_failure;
    m_text.finish();
}

bool JUVDataLayout::replaceTags()
{
    // Results go first, so after a failed fill the outputs have nothing to give instead of showing
    // the previous document.
    m_result.reset();
    m_xmlString.clear();
    m_filledXml.reset();
    m_errorString.clear();
    FillText working = beginFill();
    // Values bring no brackets, so no text of this fill holds a marker the template does not.
    QSet<QString> templateWords = heldWords(working);
    // From here on every step may rely on these words, so they have to be those of the whole
    // working text, taken before the client block is cut.
    m_templateWords = std::move(templateWords);
    const std::optional<FillText> &clientLine = lineTemplate(Block::Client);
    // Without clients the client block stays as typed.
    std::optional<LineBlocks::Range> range = m_clients.isEmpty() ? std::nullopt : cutBlock(working, Block::Client);
    if (!range && m_clients.size() > 1)
        fail(trDataLayout("The template has no client line block (%1 … %2), so it cannot show more than one client.")
                 .arg(LineBlocks::beginMarker(Block::Client), LineBlocks::endMarker(Block::Client)));
    {
        // The scope ends the inserter, and thereby puts back the text behind the client block,
        // before the result is finished. The position 0 for a missing block is not used, as no
        // line is added then.
        LineInserter lines(working, range ? range->location : 0);
        for (const std::shared_ptr<ClientSpec> &client : std::as_const(m_clients)) {
            // Also protects the line template below: a block that is too long has a range but no
            // template, and the failure noted for it by beginFill ends the loop before clientLine
            // is read.
            if (!m_failure.isEmpty())
                break;
            if (range) {
                FillText line = clientLine->lineCopy();
                replaceInfoForClient(*client, line);
                lines.add(line);
            } else {
                // Without a block the single client is filled straight into the document. Several
                // clients do not get here, since the failure above has already stopped the loop.
                replaceInfoForClient(*client, working);
            }
            checkLength(lines.length());
            m_xml.addChild(client->XMLReportNode());
        }
    }
    m_xml.addChild(XMLNodeForOtherInfo());
    // Ended before the failure is looked at, so that both outcomes leave the layout ready for the
    // next fill.
    endFill();

    if (!m_failure.isEmpty()) {
        m_errorString = m_failure;
        qCWarning(lcDocuments).noquote() << u"cannot fill the template: %1"_s.arg(m_errorString);
        return false;
    }
    working.finish();
    m_result = std::move(working);
    // Only the tree is kept; XMLString writes it out when somebody asks. m_xml gets a fresh root,
    // ready for adding children.
    m_filledXml = std::exchange(m_xml, ReportXmlElement(u"Invoice"_s));
    return true;
}

void JUVDataLayout::replaceOtherInfo(FillText &text) const
{
    fillTable(text, TagTables::Kind::MiscInvoice, [this](const QString &key) { return m_otherInfo.value(key); });
}

void JUVDataLayout::replaceInfoForClient(const ClientSpec &client, FillText &filled)
{
    const Lookup lookup = [&client](const QString &key) { return client.valueForKey(key); };
    // Client and statement values go in while the text is still short, before the project lines
    // make it longer.
    fillTable(filled, TagTables::Kind::Client, lookup);
    fillTable(filled, TagTables::Kind::Statement, lookup);

    // Projects: one line each at the block's place. Without a block only one project can
    // be shown, and leaving the others out would bill events the document never shows.
    const QList<std::shared_ptr<ProjectSpec>> &projects = client.projectSpecs();
    const std::optional<FillText> &projectLine = lineTemplate(Block::Project);
    // The line template is asked for first, so a range found here can rely on projectLine having a
    // value.
    std::optional<LineBlocks::Range> range = projectLine && !projects.isEmpty() ? cutHeldBlock(filled, Block::Project) : std::nullopt;
    if (!range && !projects.isEmpty()) {
        qCInfo(lcDocuments).noquote() << u"Couldn't find %1 and %2 tags for project info"_s.arg(LineBlocks::beginMarker(Block::Project),
                                                                                                LineBlocks::endMarker(Block::Project));
        // Several projects without a block are an error only when the template mentions projects.
        // Otherwise the fill goes on, and the first project alone is used.
        if (projects.size() > 1 && m_templateShowsProjects)
            fail(trDataLayout("The template has no project line block (%1 … %2), so it cannot show the %3 projects of %4.")
                     .arg(LineBlocks::beginMarker(Block::Project), LineBlocks::endMarker(Block::Project))
                     .arg(projects.size())
                     .arg(client.clientNameForInvoice()));
    }
    {
        LineInserter lines(filled, range ? range->location : 0);
        for (const std::shared_ptr<ProjectSpec> &project : projects) {
            if (!m_failure.isEmpty())
                return;
            ReportXmlElement node = project->XMLReportNode();
            // replaceJobEventRows hangs its events on the node through this pointer. It is cleared
            // before the node goes out of scope, and the return above comes before it is set, so
            // it does not outlive the node.
            m_projectXml = &node;
            if (range) {
                FillText line = projectLine->lineCopy();
                replaceInfoForProject(project.get(), line);
                lines.add(line);
            } else {
                replaceInfoForProject(project.get(), filled);
            }
            m_projectXml = nullptr;
            // Added once the project is filled, so that the node goes into the copy with its
            // events.
            m_xml.addChild(node);
            checkLength(lines.length());
            // The first project has used up the tags in the text, so the others would have nowhere
            // to go.
            if (!range)
                break;
        }
    }

    // Account activities, or the overdue invoices where the template has no activity block.
    const bool allActivities = m_templateBlocks[size_t(Block::AccountActivity)];
    // The choice of block also chooses the list: a template with an account activity block shows
    // all activities, any other the overdue ones.
    const Block activityBlock = allActivities ? Block::AccountActivity : Block::OverdueInvoices;
    const QList<QVariantMap> activities = allActivities ? client.statementActivities() : client.overdueStatementActivities();
    if (activities.isEmpty()) {
        // Takes the activity tags and markers out, leaving blanks where a value would have stood.
        replaceInfoForAccountActivity(nullptr, filled);
    } else {
        const std::optional<FillText> &activityLine = lineTemplate(activityBlock);
        range = activityLine ? cutHeldBlock(filled, activityBlock) : std::nullopt;
        if (!range) {
            qCInfo(lcDocuments).noquote() << u"Couldn't find %1 and %2 tags for project info"_s.arg(LineBlocks::beginMarker(activityBlock),
                                                                                                    LineBlocks::endMarker(activityBlock));
            // Without a block there is one set of tags, and the first activity fills it.
            replaceInfoForAccountActivity(&activities.first(), filled);
        } else {
            LineInserter lines(filled, range->location);
            for (const QVariantMap &activity : activities) {
                FillText line = activityLine->lineCopy();
                replaceInfoForAccountActivity(&activity, line);
                lines.add(line);
                checkLength(lines.length());
            }
        }
    }

    // The whole client's text is searched once for what is left: its client markers are
    // removed at the words found, and each step of the stray pass skips the markers and
    // tags it does not hold, instead of searching again.
    rememberWords(filled);
    QSet<QString> held;
    for (const FillText::Word &word : *filled.rememberedWords())
        held.insert(word.folded);
    // Narrows the known words to what this client's text still holds. They are put back at the
    // end, as the next client's line starts again with the full words of the template.
    std::optional<QSet<QString>> templateWords = std::exchange(m_templateWords, std::move(held));
    removeMarkers(filled, Block::Client);
    deleteStrayTags(filled);
    m_templateWords = std::move(templateWords);
}

// Fills one project's tags, then its employees and event blocks. A null project gives empty lists
// and values, which cuts the blocks and blanks the tags; deleteStrayTags relies on that.
void JUVDataLayout::replaceInfoForProject(const ProjectSpec *project, FillText &filled)
{
    fillTable(filled, TagTables::Kind::Project, project ? Lookup([project](const QString &key) { return project->valueForKey(key); }) : Lookup());
    replaceEmployeesInfo(project ? project->valueForKey(u"formattedUserLogReportDictionaries"_s).toList() : QVariantList(), filled);

    // The blocks the template has decide how events are divided among the lines.
    // filterExpenseEvents is told whether expenses have a block of their own.
    const bool expenses = m_templateBlocks[size_t(Block::Expense)];
    const bool flatRates = m_templateBlocks[size_t(Block::FlatRate)];
    const bool payments = m_templateBlocks[size_t(Block::Payment)];
    const auto list = [project, expenses](const char *key) {
        return project ? project->filterExpenseEvents(expenses, QString::fromLatin1(key)) : QList<std::shared_ptr<JobEventGroupSpec>>();
    };
    if (flatRates && payments) {
        replaceJobEvents(list("nonPaymentFlatRateJobEvents"), JobEventLineType::FlatRate, filled);
        replaceJobEvents(list("paymentFlatRateJobEvents"), JobEventLineType::Payment, filled);
        replaceJobEvents(list("billableJobEvents"), JobEventLineType::JobEvent, filled);
    } else if (flatRates) {
        replaceJobEvents(list("flatRateJobEvents"), JobEventLineType::FlatRate, filled);
        replaceJobEvents(list("nonFlatRateJobEvents"), JobEventLineType::JobEvent, filled);
    } else if (payments) {
        replaceJobEvents(list("paymentFlatRateJobEvents"), JobEventLineType::Payment, filled);
        // With a payment block but no flat rate block, flat rates that are not payments join the
        // job event lines, after the billable events, so that they still appear.
        replaceJobEvents(list("billableJobEvents") + list("nonPaymentFlatRateJobEvents"), JobEventLineType::JobEvent, filled);
    } else {
        replaceJobEvents(list("jobEvents"), JobEventLineType::JobEvent, filled);
    }
    // Without this block the non-billable list is not used at all; no other line type takes it
    // over.
    if (m_templateBlocks[size_t(Block::NonBillable)])
        replaceJobEvents(project ? project->nonBillableJobEvents() : QList<std::shared_ptr<JobEventGroupSpec>>(), JobEventLineType::NonBillable, filled);
    if (expenses)
        replaceJobEvents(project ? project->expenseJobEvents() : QList<std::shared_ptr<JobEventGroupSpec>>(), JobEventLineType::Expense, filled);

    removeMarkers(filled, Block::Project);
}

void JUVDataLayout::replaceJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &events, JobEventLineType type, FillText &filled)
{
    // Must be a named object that lives until the method returns, because its destructor ends the
    // fill and reports the error.
    const OwnFill fill(*this, filled);
    replaceJobEventRows(rowsOf(events), type, filled);
}

void JUVDataLayout::replaceJobEvents(const QList<std::shared_ptr<ReportJobEvent>> &rows, JobEventLineType type, FillText &filled)
{
    const OwnFill fill(*this, filled);
    replaceJobEventRows(rowsOf(rows), type, filled);
}

// Fills the block of one line type with a line per event and adds the events to the project's XML.
// With no events the block is still cut, so an empty list leaves no sample line in the document.
void JUVDataLayout::replaceJobEventRows(const QList<JobEventRow> &events, JobEventLineType type, FillText &filled)
{
    const Block kind = blockOfType(type);
    const std::optional<LineBlocks::Range> range = cutHeldBlock(filled, kind);
    removeMarker(filled, kind, MarkerEnd::End);
    const std::optional<FillText> &line = lineTemplate(kind);
    // Stays true when in doubt. It becomes false only when the lines leave the markers out
    // themselves and the text around them was seen to hold none, which saves a search through the
    // finished lines.
    bool markersLeft = true;
    if (line && range) {
        ReportXmlElement element(u"jobevents"_s);
        // A line of job event tags alone is filled where it goes, without copies of its own,
        // and leaves its block's markers out as it goes in: the text around the lines is
        // searched for markers of the block only when it held some before.
        const bool tagsAlone = fillsWithJobEventTagsAlone(*line);
        // No value means that a marker of this block cannot be found as a word. The lines then go
        // in with their markers, which are removed from the whole text at the end.
        const std::optional<QSet<QString>> lineMarkers = tagsAlone ? markerWords(kind) : std::nullopt;
        if (lineMarkers) {
            // Scanned after the block has been cut and before lines go in, so the words are those
            // of the surrounding text alone.
            const QSet<QString> around = heldWords(filled);
            const std::array<PreparedTag, 2> &markers = prepared().markers[size_t(kind)];
            markersLeft = markers[0].formsIn(&around) || markers[1].formsIn(&around);
        }
        QList<ReportXmlElement> entries;
        entries.reserve(events.size());
        {
            LineInserter lines(filled, range->location);
            QList<std::pair<QString, QString>> shown;
            // Every line has the template's words.
            const QList<PlannedWord> plan
                = tagsAlone ? tablePlan(*line->rememberedWords(), TagTables::Kind::JobEvent, lineMarkers ? &*lineMarkers : nullptr) : QList<PlannedWord>();
            for (const JobEventRow &event : events) {
                if (!m_failure.isEmpty())
                    return;
                const KeyValueObject *values = valuesOf(event);
                // Holds the texts of the current event only. For a line filled the longer way it
                // stays empty, and xmlEntry reads the values from the event, which therefore must
                // not be null in this list.
                shown.clear();
                if (tagsAlone) {
                    lines.addFilled(*line,
                                    tableReplacements(
                                        plan, TagTables::Kind::JobEvent, [values](const QString &key) { return values->valueForKey(key); }, &shown));
                } else {
                    FillText eventLine = line->lineCopy();
                    replaceInfoForJobEventRow(event, eventLine);
                    lines.add(eventLine);
                }
                entries.append(xmlEntry(*values, shown));
                checkLength(lines.length());
            }
        }
        // The copy lists the events in the reverse of the document's order.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            element.addChild(*it);
        // Null outside a project, as during the stray pass or when a caller fills a single block;
        // the entries are then dropped.
        if (m_projectXml)
            m_projectXml->addChild(element);
    }
    if (markersLeft)
        removeMarkers(filled, kind);
}

std::optional<QSet<QString>> JUVDataLayout::markerWords(Block kind) const
{
    QSet<QString> words;
    for (const PreparedTag &marker : prepared().markers[size_t(kind)]) {
        // One marker that words cannot show makes the set useless for leaving markers out, so
        // there is no answer rather than a partial one.
        if (marker.words.isEmpty())
            return std::nullopt;
        for (const QString &word : marker.words) {
            if (!word.isEmpty())
                words.insert(word);
        }
    }
    return words;
}

void JUVDataLayout::replaceEmployeesInfo(const QVariantList &employees, FillText &filled)
{
    const std::optional<LineBlocks::Range> range = cutHeldBlock(filled, Block::Employee);
    removeMarker(filled, Block::Employee, MarkerEnd::End);
    const std::optional<FillText> &line = lineTemplate(Block::Employee);
    if (line && range) {
        // Each line goes in at the block's start, so they come out in reverse order.
        for (const QVariant &employee : employees) {
            FillText employeeLine = line->lineCopy();
            replaceInfoForEmployee(employee.toMap(), employeeLine);
            // The location stays the same for every line. Employees 1, 2 and 3 therefore read 3,
            // 2, 1 in the document.
            filled.insert(range->location, employeeLine);
        }
        checkLength(filled);
    }
    removeMarkers(filled, Block::Employee);
}

void JUVDataLayout::replaceInfoForEmployee(const QVariantMap &employee, FillText &filled) const
{
    fillTable(filled, TagTables::Kind::Employee, [&employee](const QString &key) { return employee.value(key); });
    removeMarkers(filled, Block::Employee);
}

void JUVDataLayout::replaceInfoForJobEvent(const JobEventGroupSpec *event, FillText &filled)
{
    const OwnFill fill(*this, filled);
    replaceInfoForJobEventRow(event, filled);
}

void JUVDataLayout::replaceInfoForJobEvent(const ReportJobEvent *row, FillText &filled)
{
    const OwnFill fill(*this, filled);
    replaceInfoForJobEventRow(row, filled);
}

// Fills one event's line together with its timer log. A null row is allowed: it has no log, so the
// event tags become blank and an employee log block is removed.
void JUVDataLayout::replaceInfoForJobEventRow(JobEventRow row, FillText &filled)
{
    const KeyValueObject *event = valuesOf(row);
    const QSet<QString> words
        = fillTable(filled, TagTables::Kind::JobEvent, event ? Lookup([event](const QString &key) { return event->valueForKey(key); }) : Lookup());
    // Filling adds no brackets, so a block the words do not hold is not in the text.
    const bool mayHoldLogBlock = mayHoldBlock(words, Block::EmployeeLog);

    const std::optional<FillText> &logLine = lineTemplate(Block::EmployeeLog);
    const QList<const KeyValueObject *> log = logOf(row);
    if (!log.isEmpty()) {
        const std::optional<LineBlocks::Range> range = logLine && mayHoldLogBlock ? cutHeldBlock(filled, Block::EmployeeLog) : std::nullopt;
        if (!range) {
            // Without a log block the first entry fills whatever log tags stand in the line. The
            // words were taken before the event's values went in, but still include every tag
            // left, so no new scan is needed.
            replaceInfoForUserLog(log.first(), filled, &words);
        } else {
            // The inserter ends with this branch and puts the rest of the line back before the
            // search for a remaining log block below.
            LineInserter lines(filled, range->location);
            for (const KeyValueObject *entry : log) {
                FillText line = logLine->lineCopy();
                replaceInfoForUserLog(entry, line);
                lines.add(line);
            }
        }
    }
    // An event without log entries keeps no employee log block.
    if (mayHoldLogBlock) {
        if (const std::optional<LineBlocks::Range> range = LineBlocks::find(filled, Block::EmployeeLog))
            filled.remove(range->location, range->length);
    }
}

void JUVDataLayout::replaceInfoForUserLog(const KeyValueObject *entry, FillText &filled, const QSet<QString> *words) const
{
    // Tags and markers are both checked against the caller's words, so a line without either costs
    // no search.
    fillTable(
        filled, TagTables::Kind::UserLog, [entry](const QString &key) { return entry ? entry->valueForKey(key) : QVariant(); }, words);
    removeMarkers(filled, Block::EmployeeLog, words);
}

std::optional<LineBlocks::Range> JUVDataLayout::cutHeldBlock(FillText &text, Block kind) const
{
    // Spares long texts a search for blocks that the template does not have. Outside replaceTags
    // there are no known words, and the text itself is searched.
    if (m_templateWords && !mayHoldBlock(*m_templateWords, kind))
        return std::nullopt;
    return cutBlock(text, kind);
}

bool JUVDataLayout::mayHoldBlock(const QSet<QString> &words, Block kind) const
{
    // A block needs both its markers. A false answer is certain, while a true one only says that
    // searching is worthwhile, as the markers may stand apart or in the wrong order.
    const std::array<PreparedTag, 2> &markers = prepared().markers[size_t(kind)];
    return markers[0].formsIn(&words) && markers[1].formsIn(&words);
}

void JUVDataLayout::replaceInfoForAccountActivity(const QVariantMap *activity, FillText &filled)
{
    fillTable(filled, TagTables::Kind::Activity, activity ? Lookup([activity](const QString &key) { return activity->value(key); }) : Lookup());
    // Markers of both kinds go, because the same method serves whichever of the two blocks the
    // template uses.
    removeMarkers(filled, Block::AccountActivity);
    removeMarkers(filled, Block::OverdueInvoices);
}

// Runs the ordinary fill with nothing to show, so that tags and blocks left over become empty
// text. The project node is set aside meanwhile, or the empty pass could add event lists to it.
void JUVDataLayout::deleteStrayTags(FillText &filled)
{
    ReportXmlElement *projectXml = std::exchange(m_projectXml, nullptr);
    replaceInfoForProject(nullptr, filled);
    // The cast picks the row type, since a bare nullptr would fit both pointers a row can hold.
    replaceInfoForJobEventRow(static_cast<const JobEventGroupSpec *>(nullptr), filled);
    m_projectXml = projectXml;
}

ReportXmlElement JUVDataLayout::XMLNodeForOtherInfo() const
{
    // Element names differ from the keys the values are stored under: duedatelong, for example,
    // takes its text from invoiceLongDueDate. The order of the list is the order in the XML copy.
    ReportXmlElement node(u"invoiceinfo"_s);
    for (const auto &[element, key] :
         {std::pair{"todaysdateshort", "todaysDateShort"}, std::pair{"todaysdatelong", "todaysDateLong"}, std::pair{"daysuntildue", "daysUntilDue"},
          std::pair{"duedatelong", "invoiceLongDueDate"}, std::pair{"duedateshort", "invoiceShortDueDate"}})
        node.addChild(
            ReportXmlElement(QString::fromLatin1(element), TagTables::valueText(TagTables::Kind::MiscInvoice, m_otherInfo.value(QString::fromLatin1(key)))));
    return node;
}

// ---- Outputs

QString JUVDataLayout::XMLString() const
{
    // The tree is written out at the first call and then dropped, and later calls return the kept
    // text. After a failed fill both are empty, because replaceTags clears them at its start.
    if (m_filledXml) {
        m_xmlString = QString::fromUtf8(m_filledXml->documentData());
        m_filledXml.reset();
    }
    return m_xmlString;
}

QString JUVDataLayout::string() const
{
    // For a web template this is the filled page source, which the web page outputs below turn
    // into PDF.
    return m_result ? m_result->plainText() : QString();
}

const QTextDocument *JUVDataLayout::textDocument() const
{
    return m_result ? m_result->document() : nullptr;
}

QByteArray JUVDataLayout::RTFData()
{
    if (!m_result)
        return {};
    RtfWriter writer;
    // The page setup travels inside the rich text, so that setRTFData can take it up again when
    // the text comes back.
    writer.setPageSettings(RtfPageSettings::fromPageLayout(m_pageSetup.pageLayout()));
    const std::unique_ptr<QTextDocument> document = m_result->toDocument();
    QByteArray rtf = writer.write(document.get());
    // Measured against the reader's own limit, so that no text is handed out that RtfReader would
    // not take back. The empty answer comes with a message here, but without one when nothing has
    // been filled.
    if (rtf.size() > RtfReader::MaximumInputSize) {
        m_errorString = trDataLayout("The document's rich text would be longer than %1 bytes.").arg(RtfReader::MaximumInputSize);
        return {};
    }
    return rtf;
}

// Puts a rich text in the place of the filled result, along with its page setup. The template and
// the XML copy are not touched, and after a failed read the old result remains.
bool JUVDataLayout::setRTFData(const QByteArray &rtf)
{
    QTextDocument document;
    RtfReader reader;
    if (!reader.read(rtf, &document)) {
        m_errorString = trDataLayout("The document's rich text cannot be read: %1").arg(reader.errorString());
        return false;
    }
    m_pageSetup = PageSetup(reader.pageSettings().pageLayout());
    m_result = FillText::fromDocument(document);
    return true;
}

// Makes a separate copy of the result, laid out for the given device. The layout keeps a pointer
// to that device, so the device must outlive the document.
std::unique_ptr<QTextDocument> JUVDataLayout::printedDocument(QPdfWriter &device) const
{
    std::unique_ptr<QTextDocument> document = m_result ? m_result->toDocument() : std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    // Works on the copy, so m_result keeps its lengths in points for the rich text output.
    toLayoutPixels(*document);
    document->documentLayout()->setPaintDevice(&device);
    // Unhinted advances, as the page is drawn at any scale.
    document->setUseDesignMetrics(true);
    document->setDocumentMargin(0);
    // Pages are as large as the printable area, in points, which at 72 dots an inch are also the
    // device's units. An A4 sheet of 595 by 842 points with margins of 36 gives text pages of 523
    // by 770.
    document->setPageSize(m_pageSetup.pageLayout().paintRect(QPageLayout::Point).size());
    return document;
}

int JUVDataLayout::numberOfPages() const
{
    // Nothing is painted into this buffer; the writer is there because line and page breaks depend
    // on the device.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    setUpPrintedPages(writer, m_pageSetup);
    return printedDocument(writer)->pageCount();
}

namespace {

// The printed document with the device it is laid out for, which must outlive its layout.
class LaidOutPages : public JUVDataLayout::PrintedPages
{
public:
    LaidOutPages() { m_buffer.open(QIODevice::WriteOnly); }

    QPdfWriter &writer() { return m_writer; }
    // Has to be called before the pages are used, as the other methods read the document without a
    // test.
    void setDocument(std::unique_ptr<QTextDocument> document) { m_document = std::move(document); }

    int pageCount() const override { return m_document->pageCount(); }
    QSizeF pageSize() const override { return m_document->pageSize(); }
    void drawPage(QPainter &painter, int page) const override
    {
        const QSizeF size = m_document->pageSize();
        // The pages lie below one another in one tall document, counted from 0. With pages 770
        // high, page 2 covers 1540 to 2310, and the painter is moved up by 1540 to bring it to the
        // top.
        const QRectF view(QPointF(0, page * size.height()), size);
        painter.save();
        painter.translate(0, -view.top());
        // Narrows the painter's clip instead of replacing it, so a caller that draws part of a
        // page keeps its own limits.
        painter.setClipRect(view, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view.adjusted(0, PageEdge, 0, -PageEdge);
        // Text without a colour of its own takes the palette's, which in a dark desktop theme
        // could be white on white paper.
        context.palette.setColor(QPalette::Text, Qt::black);
        m_document->documentLayout()->draw(&painter, context);
        painter.restore();
    }

private:
    // Members are destroyed from the last to the first: the document goes before the writer it is
    // laid out for, and the writer before the buffer it writes to.
    QBuffer m_buffer;
    QPdfWriter m_writer{&m_buffer};
    std::unique_ptr<QTextDocument> m_document;
};

} // namespace

std::shared_ptr<const JUVDataLayout::PrintedPages> JUVDataLayout::printedPages() const
{
    if (!m_result)
        return nullptr;
    // The pages own their document and device, so a preview can go on drawing them after the
    // layout has been filled again.
    auto pages = std::make_shared<LaidOutPages>();
    setUpPrintedPages(pages->writer(), m_pageSetup);
    pages->setDocument(printedDocument(pages->writer()));
    return pages;
}

QByteArray JUVDataLayout::PDFData() const
{
    if (!m_result)
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The scope matters: the painter ends first, then the document goes and then the writer,
        // so the PDF is complete in data when it is returned.
        QPdfWriter writer(&buffer);
        setUpPrintedPages(writer, m_pageSetup);
        const std::unique_ptr<QTextDocument> document = printedDocument(writer);
        const QSizeF page = document->pageSize();
        QPainter painter(&writer);
        for (int i = 0; i < document->pageCount(); ++i) {
            // The writer opens with a first page of its own, so a new one is asked for only
            // between pages; otherwise the PDF would begin with a blank sheet.
            if (i > 0)
                writer.newPage();
            const QRectF view(QPointF(0, i * page.height()), page);
            painter.save();
            painter.translate(0, -view.top());
            painter.setClipRect(view);
            QAbstractTextDocumentLayout::PaintContext context;
            // Shrinks the area the layout is asked for by half a point at the top and bottom. On a
            // first page 770 high it ends at 769.5, so a line starting at 770 is left to the
            // second page.
            context.clip = view.adjusted(0, PageEdge, 0, -PageEdge);
            context.palette.setColor(QPalette::Text, Qt::black);
            document->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
    return data;
}

// ---- Web pages

const QString JUVDataLayout::DidFinishLoadingWebFrameNotification = u"DataLayoutDidFinishLoadingWebFrame"_s;
const QString JUVDataLayout::DidFinishCreatingPaginatedPDFNotification = u"DataLayoutDidFinishCreatingPaginatedPDFFromHTML"_s;
// Key of the QPdfDocument pointer in the values sent with the pagination notification.
const QString JUVDataLayout::PDFDocumentKey = u"PDFDocument"_s;

bool JUVDataLayout::hasFilledDocument(QString *error) const
{
    if (m_result)
        return true;
    // Gives the reason of the last failure when there is one, and otherwise says that no fill has
    // taken place. The caller may pass no error pointer.
    if (error)
        *error = !m_errorString.isEmpty() ? m_errorString : trDataLayout("The template has not been filled.");
    return false;
}

QByteArray JUVDataLayout::PDFDataFromWebView(QString *error)
{
    // Cleared before the first check, so that a failure leaves no PDF of an earlier document
    // behind.
    m_finishedPDFData.clear();
    if (!hasFilledDocument(error))
        return {};
    // The template folder goes along with the page source, so that files the page names relative
    // to it can be found.
    m_finishedPDFData = WebViewPDF::PDFDataFromHtml(string().toUtf8(), m_templateFolder, m_pageSetup.pageLayout(), error);
    // Posted after m_finishedPDFData is set and only when there is a PDF; a failure is reported
    // through the error alone.
    if (!m_finishedPDFData.isEmpty())
        NotificationCenter::defaultCenter().post(DidFinishLoadingWebFrameNotification, this);
    return m_finishedPDFData;
}

bool JUVDataLayout::loadHTMLForPagination(QString *error)
{
    if (!hasFilledDocument(error))
        return false;
    // Made at the first use and kept in a member, because the PDF document sent to observers comes
    // from it and has to stay valid after this method returns.
    if (!m_htmlPaginator)
        m_htmlPaginator = std::make_unique<ZYRHTMLPaginator>();
    // The paginator gets the full sheet, margins included, unlike printedDocument, which lays text
    // out in the printable area.
    m_htmlPaginator->setPageSize(m_pageSetup.pageLayout().fullRect(QPageLayout::Point).size());
    if (!m_htmlPaginator->paginate(string().toUtf8(), m_templateFolder, error))
        return false;
    QPdfDocument *document = m_htmlPaginator->pdfDocument();
    // Observers of the notification are told before those connected to the signal. Both get the
    // same document, and neither hears anything when pagination fails.
    NotificationCenter::defaultCenter().post(DidFinishCreatingPaginatedPDFNotification, this, {{PDFDocumentKey, QVariant::fromValue(document)}});
    Q_EMIT didCreatePDFDocument(document);
    return true;
}
