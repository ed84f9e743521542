#pragma once

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <bitset>
#include <optional>

class Defaults;

// What the source is coloured by: the syntax definition and the colour defaults, both
// application resources. Either missing or damaged leaves `valid` false, and the text plain.
struct SyntaxResources
{
    bool valid = false;
    QString commentStart, commentEnd;
    QString tagStart, tagEnd;
    std::bitset<0x10000> identifierCharset;
    QSet<QString> identifiers; // case-folded: tags and element names are read without regard to case
    qsizetype longestIdentifier = 0;
    QStringList directives;
    // The user-default keys of the colours (light and dark) with their arrays of numbers.
    QVariantMap colorDefaults;

    // One log line when either file is missing or damaged.
    static SyntaxResources load(const QString &definitionPath, const QString &colorsPath);
    // The program's own, read once a run.
    static const SyntaxResources &builtIn();
};

// Colours HTML source line by line: identifiers, double-quoted strings, directives to the
// line's end, then tags and comments, each step over the earlier where they overlap. Tags
// and comments run across lines through the block state. Every coloured run carries its
// colouring mode in the format property `ColoringModeProperty`.
class HTMLSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    enum class Element { Identifier, String, Preprocessor, Tag, Comment };

    static constexpr int ColoringModeProperty = QTextFormat::UserProperty + 0x132;
    // A typed edit recolours at most this many lines past itself; a longer change of a
    // comment or tag is left to the deferred whole recolouring.
    static constexpr int CascadeLimit = 100;
    static constexpr int DeferredDelayMs = 1500;

    // The colours come from `defaults` when stored there as three or four numbers from 0 to
    // 1, else from the resources; `defaults` must outlive the highlighter.
    HTMLSyntaxHighlighter(QTextDocument *document, const SyntaxResources &resources, Defaults &defaults, QObject *parent = nullptr);
    ~HTMLSyntaxHighlighter() override;

    static QString modeName(Element element);
    // The user default of an element's colour in a light or a dark palette.
    static QString colorKey(Element element, bool dark);
    // Three or four numbers from 0 to 1 (red, green, blue, alpha), else nothing.
    static std::optional<QColor> colorValue(const QVariant &value);

    QColor color(Element element) const;
    bool isEnabled() const { return m_resources.valid; }

    bool autoSyntaxColoring() const { return m_autoSyntaxColoring; }
    // Either way the whole text is coloured once; while off, edits keep the colours they had.
    void setAutoSyntaxColoring(bool on);

    bool darkPalette() const { return m_darkPalette; }
    void setDarkPalette(bool dark);

    void recolorCompleteFile();
    // Recolours the whole text 1.5 s after the last request; until then edits keep the
    // colours they had.
    void recolorCompleteFileDeferred();
    bool isRecoloringDeferred() const { return m_deferred.isActive(); }
    void cancelDeferredRecoloring() { m_deferred.stop(); }

protected:
    void highlightBlock(const QString &text) override;

private:
    void noteEdit(int position, int removed, int added);
    void readColors();
    void keepFormats();
    void colorIdentifiers(const QString &text);
    void colorStrings(const QString &text);
    void colorDirectives(const QString &text);
    bool colorDelimited(const QString &text, const QString &start, const QString &end, bool inside, const QTextCharFormat &format);

    const SyntaxResources &m_resources;
    Defaults &m_defaults;
    std::array<QTextCharFormat, 5> m_formats;
    QTimer m_deferred;
    bool m_autoSyntaxColoring = true;
    bool m_darkPalette = false;
    bool m_whole = false;
    // The last edit of the text, in document positions, and the lines recoloured past it.
    int m_editPosition = 0;
    int m_editRemoved = 0;
    int m_editAdded = 0;
    int m_cascade = 0;
};
