/*
 * Colours text one line at a time by rules and default colours read from two property lists, with
 * user defaults able to replace a colour. Loading checks both files in full, so the colouring
 * steps can rely on non-empty marks and usable colours. An edit is first noted by noteEdit, then
 * the base class calls highlightBlock for the touched lines and goes on to the next line while a
 * line's state changes. Three things decide whether a line is coloured afresh or keeps its former
 * formats: the whole-pass flag, the automatic setting and the deferral timer.
 */
#include "documents/widgets/templates/HTMLSyntaxHighlighter.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/settings/Defaults.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The order is free, but the list must name each element: it drives both the check of the default
// colours and the filling of m_formats. An element left out would be drawn with an empty format.
constexpr std::array kSyntaxElements{HTMLSyntaxHighlighter::Element::Identifier, HTMLSyntaxHighlighter::Element::String,
                                     HTMLSyntaxHighlighter::Element::Preprocessor, HTMLSyntaxHighlighter::Element::Tag,
                                     HTMLSyntaxHighlighter::Element::Comment};

// Bits of the block state, so a line that ends inside both a tag and a comment has state 3.
constexpr int kInTag = 1;
constexpr int kInComment = 2;

// Reports through `error` and still returns the value. The caller reads several keys and tests
// `error` once at the end, so a later failure replaces an earlier message.
QString syntaxText(const QVariantMap &definition, const QString &key, QString *error)
{
    const QVariant value = definition.value(key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        *error = u"\"%1\" is not a text"_s.arg(key);
    return value.toString();
}

// One bad entry discards the entire list. A list that is present but empty is accepted and sets no
// error.
QStringList syntaxTexts(const QVariantMap &definition, const QString &key, QString *error)
{
    QStringList texts;
    const QVariant value = definition.value(key);
    if (value.typeId() != QMetaType::QVariantList) {
        *error = u"\"%1\" is not a list"_s.arg(key);
        return texts;
    }
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString || entry.toString().isEmpty()) {
            *error = u"\"%1\" holds an entry that is not a text"_s.arg(key);
            return {};
        }
        texts.append(entry.toString());
    }
    return texts;
}

// Returns an empty string on success, else the message to log. On failure `resources` may be half
// filled, so the caller must discard it.
QString readSyntaxResources(SyntaxResources &resources, const QString &definitionPath, const QString &colorsPath)
{
    QString error;
    const std::optional<QVariant> definitionFile = PropertyList::readFile(definitionPath, &error);
    if (!definitionFile || definitionFile->typeId() != QMetaType::QVariantMap)
        return u"%1: %2"_s.arg(definitionPath, definitionFile ? u"not a dictionary"_s : error);
    const QVariantMap definition = definitionFile->toMap();
    resources.commentStart = syntaxText(definition, u"BlockComment:Start"_s, &error);
    resources.commentEnd = syntaxText(definition, u"BlockComment:End"_s, &error);
    resources.tagStart = syntaxText(definition, u"HTMLTag:Start"_s, &error);
    resources.tagEnd = syntaxText(definition, u"HTMLTag:End"_s, &error);
    const QString charset = syntaxText(definition, u"Identifiers:Charset"_s, &error);
    const QStringList identifiers = syntaxTexts(definition, u"Identifiers"_s, &error);
    resources.directives = syntaxTexts(definition, u"PreprocessorDirectives"_s, &error);
    if (!error.isEmpty())
        return u"%1: %2"_s.arg(definitionPath, error);
    // The set has 0x10000 bits, one for each UTF-16 code unit, so no QChar can index past its end.
    for (const QChar c : charset)
        resources.identifierCharset.set(c.unicode());
    for (const QString &identifier : identifiers) {
        // An identifier is found as a whole run of charset characters, so it must be one.
        for (const QChar c : identifier) {
            if (!resources.identifierCharset.test(c.unicode()))
                return u"%1: the identifier \"%2\" is not made of \"Identifiers:Charset\""_s.arg(definitionPath, identifier);
        }
        // Stored folded because colorIdentifiers folds the run it looks up; both sides must keep
        // doing the same.
        resources.identifiers.insert(identifier.toCaseFolded());
        resources.longestIdentifier = std::max(resources.longestIdentifier, identifier.size());
    }

    const std::optional<QVariant> colorsFile = PropertyList::readFile(colorsPath, &error);
    if (!colorsFile || colorsFile->typeId() != QMetaType::QVariantMap)
        return u"%1: %2"_s.arg(colorsPath, colorsFile ? u"not a dictionary"_s : error);
    resources.colorDefaults = colorsFile->toMap();
    // Ten keys are checked, five elements in light and dark. readColors dereferences these
    // defaults without testing them, so this check must cover whatever it reads.
    for (const HTMLSyntaxHighlighter::Element element : kSyntaxElements) {
        for (const bool dark : {false, true}) {
            const QString key = HTMLSyntaxHighlighter::colorKey(element, dark);
            if (!HTMLSyntaxHighlighter::colorValue(resources.colorDefaults.value(key)))
                return u"%1: \"%2\" is not three or four numbers from 0 to 1"_s.arg(colorsPath, key);
        }
    }
    return {};
}

} // namespace

// A failure gives back a fresh object rather than the half-filled one, with `valid` still false,
// which turns readColors and highlightBlock into no-ops.
SyntaxResources SyntaxResources::load(const QString &definitionPath, const QString &colorsPath)
{
    SyntaxResources resources;
    const QString error = readSyntaxResources(resources, definitionPath, colorsPath);
    if (!error.isEmpty()) {
        qCWarning(lcDocumentWidgets) << "HTML source shown without colours:" << error;
        return {};
    }
    resources.valid = true;
    return resources;
}

const SyntaxResources &SyntaxResources::builtIn()
{
    // Holds no stored object, so it is made once and never freed.
    static const auto *resources = new SyntaxResources(load(u":/syntax/SyntaxDefinition.plist"_s, u":/syntax/SyntaxColorDefaults.plist"_s));
    return *resources;
}

// The huge m_editAdded makes the first colouring count as lying within the edit: no line starts
// past it, so CascadeLimit does not cut that pass short. Half the maximum leaves room to add a
// position without overflow. The first real edit replaces it.
HTMLSyntaxHighlighter::HTMLSyntaxHighlighter(QTextDocument *document, const SyntaxResources &resources, Defaults &defaults, QObject *parent)
    : QSyntaxHighlighter(parent)
    , m_resources(resources)
    , m_defaults(defaults)
    , m_editAdded(std::numeric_limits<int>::max() / 2)
{
    m_deferred.setSingleShot(true);
    m_deferred.setInterval(DeferredDelayMs);
    connect(&m_deferred, &QTimer::timeout, this, &HTMLSyntaxHighlighter::recolorCompleteFile);
    readColors();
    // Connected before the base class connects its own, so the edit is known when lines
    // are recoloured.
    connect(document, &QTextDocument::contentsChange, this, &HTMLSyntaxHighlighter::noteEdit);
    setDocument(document);
}

HTMLSyntaxHighlighter::~HTMLSyntaxHighlighter()
{
    // The base class clears the document's formats as it goes, which reports an edit that
    // must not reach this half-destroyed object.
    if (document())
        disconnect(document(), &QTextDocument::contentsChange, this, &HTMLSyntaxHighlighter::noteEdit);
}

QString HTMLSyntaxHighlighter::modeName(Element element)
{
    switch (element) {
    case Element::Identifier:
        return u"SyntaxColoring:Identifier"_s;
    case Element::String:
        return u"SyntaxColoring:DoubleQuotedString"_s;
    case Element::Preprocessor:
        return u"SyntaxColoring:Preprocessor"_s;
    // Both share one mode, so the format property alone does not tell a tag from a comment.
    case Element::Tag:
    case Element::Comment:
        break;
    }
    return u"SyntaxColoring:MultiLineComment"_s;
}

// The dark key is the light one with a suffix: strings use "SyntaxColoring:Strings" and
// "SyntaxColoring:Strings:Dark".
QString HTMLSyntaxHighlighter::colorKey(Element element, bool dark)
{
    QString key;
    switch (element) {
    case Element::Identifier:
        key = u"SyntaxColoring:Identifiers"_s;
        break;
    case Element::String:
        key = u"SyntaxColoring:Strings"_s;
        break;
    case Element::Preprocessor:
        key = u"SyntaxColoring:Preprocessor"_s;
        break;
    case Element::Tag:
        key = u"SyntaxColoring:HTMLTags"_s;
        break;
    case Element::Comment:
        key = u"SyntaxColoring:Comments"_s;
        break;
    }
    return dark ? key + u":Dark"_s : key;
}

std::optional<QColor> HTMLSyntaxHighlighter::colorValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList numbers = value.toList();
    if (numbers.size() != 3 && numbers.size() != 4)
        return std::nullopt;
    // Alpha starts at 1, so three numbers give an opaque colour: 0.5, 0, 0 becomes a solid dark
    // red.
    std::array<double, 4> channels{0, 0, 0, 1};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QVariant &number = numbers.at(i);
        const int type = number.typeId();
        if (type != QMetaType::Double && type != QMetaType::Float && type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong
            && type != QMetaType::UInt)
            return std::nullopt;
        const double channel = number.toDouble();
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(channel >= 0 && channel <= 1))
            return std::nullopt;
        channels[size_t(i)] = channel;
    }
    return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]), float(channels[3]));
}

QColor HTMLSyntaxHighlighter::color(Element element) const
{
    return m_formats[size_t(element)].foreground().color();
}

// Fills m_formats for the current palette but recolours nothing; text already coloured changes at
// the next pass. A stored colour that cannot be used is logged and the default taken instead.
void HTMLSyntaxHighlighter::readColors()
{
    if (!m_resources.valid)
        return;
    for (const Element element : kSyntaxElements) {
        const QString key = colorKey(element, m_darkPalette);
        std::optional<QColor> chosen;
        if (m_defaults.hasStoredValue(key)) {
            chosen = colorValue(m_defaults.objectForKey(key));
            if (!chosen)
                qCInfo(lcDocumentWidgets) << "Ignored the stored colour" << key << "as it is not three or four numbers from 0 to 1";
        }
        QTextCharFormat &format = m_formats[size_t(element)];
        // The argument of value_or is evaluated even when a stored colour was found, so the
        // default must be readable in both cases; loading has made sure of that.
        format.setForeground(chosen.value_or(*colorValue(m_resources.colorDefaults.value(key))));
        format.setProperty(ColoringModeProperty, modeName(element));
    }
}

void HTMLSyntaxHighlighter::setAutoSyntaxColoring(bool on)
{
    m_autoSyntaxColoring = on;
    recolorCompleteFile();
}

// Formats are reread before the pass that applies them. The pass runs even while automatic
// colouring is off, as it is a whole one.
void HTMLSyntaxHighlighter::setDarkPalette(bool dark)
{
    if (dark == m_darkPalette)
        return;
    m_darkPalette = dark;
    readColors();
    recolorCompleteFile();
}

// Stopping the timer drops a pending request that this pass already fulfils. m_whole lifts the
// automatic setting and the cascade limit in highlightBlock; rehighlight works synchronously, so
// the flag covers exactly this pass.
void HTMLSyntaxHighlighter::recolorCompleteFile()
{
    m_deferred.stop();
    m_whole = true;
    rehighlight();
    m_whole = false;
}

void HTMLSyntaxHighlighter::recolorCompleteFileDeferred()
{
    m_deferred.start();
}

// Runs before the base class recolours the touched lines, giving keepFormats the edit to shift by
// and highlightBlock a new count of lines past it.
void HTMLSyntaxHighlighter::noteEdit(int position, int removed, int added)
{
    // Our own formats marking the line changed come here too, while a line is coloured.
    if (currentBlock().isValid())
        return;
    m_editPosition = position;
    m_editRemoved = removed;
    m_editAdded = added;
    m_cascade = 0;
}

void HTMLSyntaxHighlighter::highlightBlock(const QString &text)
{
    if (!m_resources.valid)
        return;
    // The base class starts a line with no formats, so returning without setting the old ones
    // again would strip its colours. The block state is left alone, which keeps the change from
    // spreading to further lines.
    if (!m_whole && (!m_autoSyntaxColoring || m_deferred.isActive())) {
        keepFormats();
        return;
    }
    // The state is -1 for the first line or one not coloured yet. Its bits are all set, so without
    // the clamp to 0 such a line would seem to begin inside both a tag and a comment.
    const int previous = std::max(previousBlockState(), 0);
    const int before = currentBlockState();

    // The order matters: a later setFormat replaces an earlier one where they overlap, so a string
    // within a comment ends up in the comment's colour.
    colorIdentifiers(text);
    colorStrings(text);
    colorDirectives(text);
    const bool inTag = colorDelimited(text, m_resources.tagStart, m_resources.tagEnd, previous & kInTag, m_formats[size_t(Element::Tag)]);
    const bool inComment = colorDelimited(text, m_resources.commentStart, m_resources.commentEnd, previous & kInComment, m_formats[size_t(Element::Comment)]);
    const int state = (inTag ? kInTag : 0) | (inComment ? kInComment : 0);

    // Lines touched by the edit itself do not count towards the limit. With one character added at
    // 100, counting begins with lines that start at 102 or later, so a long paste is coloured in
    // full.
    const bool pastEdit = currentBlock().position() > m_editPosition + m_editAdded;
    if (!m_whole && pastEdit && ++m_cascade >= CascadeLimit && state != before) {
        // Keeping the former state ends the cascade here; the rest waits for the whole pass.
        setCurrentBlockState(before);
        // While this timer runs, edits go through keepFormats and do not restart it, so the whole
        // pass comes even if typing goes on.
        m_deferred.start();
        return;
    }
    setCurrentBlockState(state);
}

// Reads the line's ranges as positions before the edit and sets them again at their places after
// it. With one character typed at 5, a range from 3 to 8 becomes 3 to 9. With three characters
// deleted at 5, a range from 6 to 10 becomes 5 to 7.
void HTMLSyntaxHighlighter::keepFormats()
{
    // The line's former formats, moved by the edit as typing moves attributed text.
    const QTextBlock block = currentBlock();
    const int edit = m_editPosition - block.position();
    // The block's length includes its line separator, so an edit at the very end of the line still
    // belongs to it. For an edit elsewhere the ranges stay as they are.
    const bool editHere = edit >= 0 && edit < block.length();
    // Starts and ends differ at the edit point itself: a start there stays and an end there moves
    // on, so a range touching the point from either side takes in the typed characters.
    const auto mapStart = [&](int position) {
        if (!editHere || position <= edit)
            return position;
        return position >= edit + m_editRemoved ? position - m_editRemoved + m_editAdded : edit + m_editAdded;
    };
    const auto mapEnd = [&](int position) {
        if (!editHere || position < edit)
            return position;
        return position >= edit + m_editRemoved ? position - m_editRemoved + m_editAdded : edit + m_editAdded;
    };
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        const int start = mapStart(range.start);
        const int end = mapEnd(range.start + range.length);
        // A range whose text was wholly deleted collapses to nothing and is dropped.
        if (end > start)
            setFormat(start, end - start, range.format);
    }
}

// Splits the line into runs of charset characters and looks up each run, folded. The length test
// comes first so that a long run costs neither a copy nor a lookup.
void HTMLSyntaxHighlighter::colorIdentifiers(const QString &text)
{
    const QTextCharFormat &format = m_formats[size_t(Element::Identifier)];
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length;) {
        if (!m_resources.identifierCharset.test(text.at(i).unicode())) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < length && m_resources.identifierCharset.test(text.at(end).unicode()))
            ++end;
        // Only a whole run counts: a match inside a longer word is skipped.
        if (end - i <= m_resources.longestIdentifier && m_resources.identifiers.contains(text.mid(i, end - i).toCaseFolded()))
            setFormat(int(i), int(end - i), format);
        i = end;
    }
}

// Pairs quotes within one line; no state carries a string to the next. A quote after a backslash
// does not close: in "a\"b" the opening quote is at 0, the one at 3 is passed over and the one at
// 5 closes, so six characters are coloured.
void HTMLSyntaxHighlighter::colorStrings(const QString &text)
{
    const QTextCharFormat &format = m_formats[size_t(Element::String)];
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'"', from);
        if (open < 0)
            return;
        qsizetype close = text.indexOf(u'"', open + 1);
        while (close > 0 && text.at(close - 1) == u'\\')
            close = text.indexOf(u'"', close + 1);
        // An unclosed string is not coloured.
        if (close < 0)
            return;
        setFormat(int(open), int(close + 1 - open), format);
        from = close + 1;
    }
}

void HTMLSyntaxHighlighter::colorDirectives(const QString &text)
{
    const QTextCharFormat &format = m_formats[size_t(Element::Preprocessor)];
    for (const QString &directive : m_resources.directives) {
        // The first occurrence is enough, since the format runs to the end of the line and covers
        // later ones.
        const qsizetype at = text.indexOf(directive, 0, Qt::CaseInsensitive);
        if (at >= 0)
            setFormat(int(at), int(text.size() - at), format);
    }
}

// Returns whether the line ends inside the run, which becomes a bit of the block state. With marks
// [ and ], "a [b] c [d" colours 2 to 4, then 8 to the end, and returns true; a next line "d] e"
// starts inside and colours its first two characters. Both marks must be non-empty, as loading
// demands, or the loop would not advance.
bool HTMLSyntaxHighlighter::colorDelimited(const QString &text, const QString &start, const QString &end, bool inside, const QTextCharFormat &format)
{
    const int length = int(text.size());
    int from = 0;
    if (inside) {
        const int close = int(text.indexOf(end));
        // An empty line inside a run lands here too and passes the state on.
        if (close < 0) {
            setFormat(0, length, format);
            return true;
        }
        from = close + int(end.size());
        setFormat(0, from, format);
    }
    while (true) {
        const int open = int(text.indexOf(start, from));
        if (open < 0)
            return false;
        // The search starts behind the opening mark, so characters of that mark cannot serve as
        // part of the closing one.
        const int close = int(text.indexOf(end, open + start.size()));
        // Unclosed: coloured to the end of the text, through the following lines.
        if (close < 0) {
            setFormat(open, length - open, format);
            return true;
        }
        from = close + int(end.size());
        setFormat(open, from - open, format);
    }
}
