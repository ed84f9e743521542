#pragma once

#include "documents/tags/FillText.h"
#include "documents/tags/LineBlocks.h"
#include "documents/tags/TagTables.h"
#include "foundation/richtext/PageSetup.h"
#include "transfer/reports/ReportXmlElement.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ClientSpec;
class JobEventGroupSpec;
class QPainter;
class QPdfDocument;
class QPdfWriter;
class ZYRHTMLPaginator;
class JUVTemplate;
class KeyValueObject;
class ProjectSpec;
class QTextDocument;
class ReportJobEvent;

// The template engine. Given a template (rich text, or an HTML source filled as text),
// the clients of the document and its info dictionary, it fills the template: the
// miscellaneous tags, then one client line per client with its project lines, the job
// event lines of each kind, employee and employee log lines and account activity lines.
// While filling it builds the document's XML copy. Its outputs are the filled text, RTF,
// the XML copy and PDF made in memory with the template's page set-up.
//
// A fill either succeeds whole or fails with an error naming the cause, leaving no
// filled document behind.
class JUVDataLayout : public QObject
{
    Q_OBJECT

public:
    // Job event line types of replaceJobEvents().
    enum class JobEventLineType { JobEvent = 0, FlatRate = 1, Payment = 2, Expense = 3, NonBillable = 4 };

    // What a filled document may hold: what RtfReader accepts.
    static constexpr qsizetype DefaultMaximumLength = 256 * 1024 * 1024;

    explicit JUVDataLayout(QObject *parent = nullptr);
    ~JUVDataLayout() override;

    // ---- Inputs

    // The template's document (its HTML source, or its rich text) and its page set-up.
    // False with errorString() when its rich text cannot be read.
    bool loadTemplate(const JUVTemplate &documentTemplate);
    // Reads the RTF as the unfilled template, taking its paper and margins as the page
    // set-up. False with errorString() when it cannot be read.
    bool setRichTextData(const QByteArray &rtf);
    QByteArray richTextData() const { return m_richTextData; }
    void setAttributedTagsString(const QTextDocument &document);
    // An HTML template's source, its entity-encoded tags and markers decoded.
    void setHtmlSource(const QString &html);
    const FillText &attributedTagsString() const { return m_template; }
    bool isHtml() const { return m_template.format() == FillText::Format::Html; }
    // Decodes "&lt;TAG&gt;" of every known tag and marker (in any letter case) in the
    // HTML source; the page's other entities stay as written.
    void convertEncodedCharactersForTags();

    void setClients(const QList<std::shared_ptr<ClientSpec>> &clients) { m_clients = clients; }
    QList<std::shared_ptr<ClientSpec>> clients() const { return m_clients; }
    void setOtherInfo(const QVariantMap &info) { m_otherInfo = info; }
    QVariantMap otherInfo() const { return m_otherInfo; }
    PageSetup pageSetup() const { return m_pageSetup; }
    void setPageSetup(const PageSetup &pageSetup) { m_pageSetup = pageSetup; }
    // Callers that keep documents smaller, such as previews, may lower the limit.
    void setMaximumLength(qsizetype length) { m_maximumLength = length; }

    // ---- The fill

    // Fills the template anew. False, with errorString() and no document, when the fill
    // cannot be completed.
    bool replaceTags();
    QString errorString() const { return m_errorString; }

    // The steps of replaceTags(), each on the text given: a line template's copy or the
    // whole document. Called outside a fill, the job event steps take their line templates
    // from the template and finish the text, as a fill does.
    void replaceOtherInfo(FillText &text) const;
    void replaceInfoForClient(const ClientSpec &client, FillText &text);
    // Without a project, empties every project tag and cuts the blocks within.
    void replaceInfoForProject(const ProjectSpec *project, FillText &text);
    // Job event lines are filled from job event copies or from report rows alike.
    void replaceJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &events, JobEventLineType type, FillText &text);
    void replaceJobEvents(const QList<std::shared_ptr<ReportJobEvent>> &rows, JobEventLineType type, FillText &text);
    void replaceEmployeesInfo(const QVariantList &employees, FillText &text);
    void replaceInfoForJobEvent(const JobEventGroupSpec *event, FillText &text);
    void replaceInfoForJobEvent(const ReportJobEvent *row, FillText &text);
    void replaceInfoForAccountActivity(const QVariantMap *activity, FillText &text);
    void deleteStrayTags(FillText &text);
    ReportXmlElement XMLNodeForOtherInfo() const;

    // The block of that kind in the unfilled template, markers included.
    bool templateHasBlock(LineBlocks::Kind kind) const;
    // Whether the template shows anything of a project: a project or job event tag or a
    // block of theirs. Without a project block such a template can show one project only.
    bool templateShowsProjects() const;

    // ---- Outputs

    // The filled document as plain text; for an HTML template, the filled source.
    QString string() const;
    const QTextDocument *textDocument() const;
    // The filled document as RTF with the page set-up; empty with errorString() when it
    // exceeds what RtfReader accepts.
    QByteArray RTFData();
    // Replaces the filled document by an already filled one, such as an archived invoice.
    bool setRTFData(const QByteArray &rtf);
    // The XML copy of the last fill, without indentation.
    QString XMLString() const;
    void setXMLString(const QString &xml)
    {
        m_filledXml.reset();
        m_xmlString = xml;
    }
    // Pages of the filled document as PDFData() prints them.
    int numberOfPages() const;
    // The filled document laid out once as PDFData() prints it, so that a screen, a
    // printer and the PDF break its pages alike. Drawn at 72 dots an inch: one unit a point.
    class PrintedPages
    {
    public:
        virtual ~PrintedPages() = default;
        virtual int pageCount() const = 0;
        // The text area of a page, in points.
        virtual QSizeF pageSize() const = 0;
        // Draws the page's text with the text area's top left at the painter's origin.
        virtual void drawPage(QPainter &painter, int page) const = 0;
    };
    // Null without a filled document.
    std::shared_ptr<const PrintedPages> printedPages() const;
    // The filled document printed on the page set-up into PDF in memory; empty, with the
    // fill's errorString(), when there is no filled document.
    QByteArray PDFData() const;

    // ---- Web pages (HTML templates)

    static const QString DidFinishLoadingWebFrameNotification; // "DataLayoutDidFinishLoadingWebFrame"
    static const QString DidFinishCreatingPaginatedPDFNotification; // "DataLayoutDidFinishCreatingPaginatedPDFFromHTML"
    static const QString PDFDocumentKey; // "PDFDocument"

    // The folder an HTML template's page takes its files from, and nothing outside it:
    // loadTemplate() sets the template's temporary folder, or its folder.
    QString templateFolder() const { return m_templateFolder; }
    void setTemplateFolder(const QString &folder) { m_templateFolder = folder; }
    // The filled page printed whole with margins of 48 points; kept as finishedPDFData()
    // and announced with DidFinishLoadingWebFrameNotification. Empty with *error, the fill's
    // error when the fill failed.
    QByteArray PDFDataFromWebView(QString *error = nullptr);
    QByteArray finishedPDFData() const { return m_finishedPDFData; }
    // Paginates the filled page on the paper of the page set-up (a template of marked
    // parts); on success posts DidFinishCreatingPaginatedPDFNotification with the
    // document, owned by the paginator, and sends didCreatePDFDocument.
    bool loadHTMLForPagination(QString *error = nullptr);
    // Made at the first pagination, kept while the engine lives.
    ZYRHTMLPaginator *htmlPaginator() const { return m_htmlPaginator.get(); }

Q_SIGNALS:
    void didCreatePDFDocument(QPdfDocument *document);

private:
    using Lookup = std::function<QVariant(const QString &)>;

    // A tag or marker with its forms looked up once a fill.
    struct PreparedTag
    {
        QString key;
        TagReplacement::Forms forms;
        // The case-folded forms, or none when a form cannot be told absent cheaply.
        QStringList words;

        static PreparedTag of(const QString &key, const QString &tag, FillText::WordForms &wordForms);
        // The forms a text of these bracketed words may hold; all without words.
        std::optional<TagReplacement::Forms> formsIn(const QSet<QString> *words) const;
    };
    struct PreparedTable
    {
        QList<PreparedTag> tags;
        // The entry of each case-folded form, the first where entries share one.
        QHash<QString, qsizetype> entryOfWord;
        // Whether every form can be found among a text's bracketed words.
        bool bracketed;
    };
    struct Prepared
    {
        std::array<PreparedTable, 8> tables;
        // Begin and end marker of each block kind.
        std::array<std::array<PreparedTag, 2>, 11> markers;
        // Every form that can be found as a word.
        FillText::WordForms wordForms;
    };
    enum class MarkerEnd { Begin = 0, End = 1 };
    // Sets up the state of a fill; returns the template with its miscellaneous tags filled.
    FillText beginFill();
    void endFill();
    // A fill of its own for a step called outside one.
    class OwnFill
    {
    public:
        OwnFill(JUVDataLayout &layout, FillText &text);
        OwnFill(const OwnFill &) = delete;
        OwnFill &operator=(const OwnFill &) = delete;
        ~OwnFill();

    private:
        JUVDataLayout *m_layout;
        FillText &m_text;
    };
    const Prepared &prepared() const;
    void removeMarker(FillText &text, LineBlocks::Kind kind, MarkerEnd end, const QSet<QString> *words = nullptr) const;
    void removeMarkers(FillText &text, LineBlocks::Kind kind, const QSet<QString> *words = nullptr) const;
    void removeMarkerTags(FillText &text, const QList<const PreparedTag *> &markers, const QSet<QString> *words) const;
    // Returns the bracketed words the text held. Words known to hold all the text's may
    // spare the fill; during a fill the template's words are known to.
    QSet<QString> fillTable(FillText &text, TagTables::Kind kind, const Lookup &lookup, const QSet<QString> *known = nullptr) const;
    // A word of a text to fill with the table: the entry whose value it shows, or -1 when
    // it is removed.
    struct PlannedWord
    {
        FillText::Word word;
        qsizetype entry;
    };
    // The words that the table's tags and the removed words are, in the text's order and
    // none overlapping: the same for every copy of a line, so found once for all.
    QList<PlannedWord> tablePlan(const QList<FillText::Word> &words, TagTables::Kind kind, const QSet<QString> *removed = nullptr) const;
    // What the planned words become; each key looked up and its text, in *shown when given.
    QList<std::pair<FillText::Word, QString>> tableReplacements(const QList<PlannedWord> &plan, TagTables::Kind kind, const Lookup &lookup,
                                                                QList<std::pair<QString, QString>> *shown = nullptr) const;
    // The case-folded words of the block's markers; none when a form cannot be found as a word.
    std::optional<QSet<QString>> markerWords(LineBlocks::Kind kind) const;
    // Whether filling the job event line is filling its job event tags and nothing else:
    // no employee log block and no tag of a log entry.
    bool fillsWithJobEventTagsAlone(const FillText &line) const;
    void rememberWords(FillText &text) const;
    // The bracketed words of the text that are forms of a tag or marker, case-folded.
    QSet<QString> heldWords(const FillText &text) const;
    const std::optional<FillText> &lineTemplate(LineBlocks::Kind kind) const;
    // What a job event line is filled from; null empties its tags.
    using JobEventRow = std::variant<const JobEventGroupSpec *, const ReportJobEvent *>;
    void replaceJobEventRows(const QList<JobEventRow> &rows, JobEventLineType type, FillText &text);
    void replaceInfoForJobEventRow(JobEventRow row, FillText &text);
    void replaceInfoForUserLog(const KeyValueObject *entry, FillText &text, const QSet<QString> *words = nullptr) const;
    // The block's range, cut out as cutBlock() does, where the template may hold it.
    std::optional<LineBlocks::Range> cutHeldBlock(FillText &text, LineBlocks::Kind kind) const;
    // Whether a text of these bracketed words may hold the block.
    bool mayHoldBlock(const QSet<QString> &words, LineBlocks::Kind kind) const;
    void replaceInfoForEmployee(const QVariantMap &employee, FillText &text) const;
    void checkLength(const FillText &text);
    void checkLength(qsizetype length);
    void fail(const QString &error);
    std::unique_ptr<QTextDocument> printedDocument(QPdfWriter &device) const;
    // Whether a fill (or setRTFData()) left a document; else *error says why not.
    bool hasFilledDocument(QString *error) const;

    QByteArray m_richTextData;
    FillText m_template;
    QList<std::shared_ptr<ClientSpec>> m_clients;
    QVariantMap m_otherInfo;
    PageSetup m_pageSetup;
    qsizetype m_maximumLength = DefaultMaximumLength;

    // During a fill: the line templates taken from the template with its miscellaneous
    // tags filled, the XML copy, and the element of the project being filled.
    std::array<std::optional<FillText>, 11> m_lineTemplates;
    mutable std::optional<Prepared> m_prepared;
    ReportXmlElement m_xml{QStringLiteral("Invoice")};
    ReportXmlElement *m_projectXml = nullptr;
    bool m_templateShowsProjects = false;
    bool m_filling = false;
    // During a fill: the bracketed words of the template, which hold every marker any
    // text of the fill may hold; during a client's stray pass, the words its text holds.
    std::optional<QSet<QString>> m_templateWords;
    // Which blocks the unfilled template holds, found once a fill.
    std::array<bool, 11> m_templateBlocks{};
    QString m_failure;

    std::optional<FillText> m_result;
    // The XML copy of the last fill, written out when first asked for.
    mutable std::optional<ReportXmlElement> m_filledXml;
    mutable QString m_xmlString;
    QString m_templateFolder;
    QByteArray m_finishedPDFData;
    std::unique_ptr<ZYRHTMLPaginator> m_htmlPaginator;
    QString m_errorString;
};
