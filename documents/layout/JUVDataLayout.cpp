#include "documents/layout/JUVDataLayout.h"

#include "documents/Logging.h"
#include "foundation/richtext/RtfPageSettings.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/text/TagReplacement.h"
#include "model/templates/JUVTemplate.h"
#include "spec/clients/ClientSpec.h"
#include "spec/jobevents/JobEventGroupSpec.h"
#include "spec/jobevents/UserLogSpec.h"
#include "spec/projects/ProjectSpec.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using Block = LineBlocks::Kind;

namespace {

QString trDataLayout(const char *text)
{
    return QCoreApplication::translate("JUVDataLayout", text);
}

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
    const std::optional<LineBlocks::Range> range = LineBlocks::find(text, kind);
    if (range && range->length <= LineBlocks::longestCut(kind))
        text.remove(range->location, range->length);
    return range;
}

// Points, the unit of the rich text, as the 96-dpi pixels QTextDocument::print lays out
// paginated documents in.
constexpr qreal PixelsPerPoint = 96.0 / 72.0;

} // namespace

JUVDataLayout::JUVDataLayout(QObject *parent)
    : QObject(parent)
{
}

JUVDataLayout::~JUVDataLayout() = default;

// ---- Inputs

bool JUVDataLayout::loadTemplate(const JUVTemplate &documentTemplate)
{
    if (documentTemplate.templateFormat() != JUVTemplate::RichTextFormat) {
        setHtmlSource(documentTemplate.HTMLString());
    } else if (!setRichTextData(documentTemplate.RTFData())) {
        return false;
    }
    if (const std::optional<PageSetup> pageSetup = documentTemplate.printInfo())
        m_pageSetup = *pageSetup;
    return true;
}

bool JUVDataLayout::setRichTextData(const QByteArray &rtf)
{
    m_richTextData = rtf;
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
    m_template = FillText::fromDocument(document);
}

void JUVDataLayout::setHtmlSource(const QString &html)
{
    m_template = FillText::fromPlainText(html, FillText::Format::Html);
    convertEncodedCharactersForTags();
}

void JUVDataLayout::convertEncodedCharactersForTags()
{
    if (m_template.format() != FillText::Format::Html) {
        qCInfo(lcDocuments) << "got nil string from attributedTagsString";
        return;
    }
    static const QRegularExpression encoded = [] {
        QStringList names;
        for (const QString &tag : TagTables::allTags() + LineBlocks::allMarkers()) {
            names.append(QRegularExpression::escape(tag.mid(1, tag.size() - 2)));
            const QString localized = TagReplacement::localizedForm(tag);
            if (localized.size() > 2 && localized.startsWith(u'<') && localized.endsWith(u'>'))
                names.append(QRegularExpression::escape(localized.mid(1, localized.size() - 2)));
        }
        return QRegularExpression(u"&lt;(%1)&gt;"_s.arg(names.join(u'|')), QRegularExpression::CaseInsensitiveOption);
    }();
    QString source = m_template.plainText();
    source.replace(encoded, u"<\\1>"_s);
    m_template = FillText::fromPlainText(source, FillText::Format::Html);
}

bool JUVDataLayout::templateShowsProjects() const
{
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
    return LineBlocks::find(m_template, kind).has_value();
}

// ---- The fill

void JUVDataLayout::fail(const QString &error)
{
    if (m_failure.isEmpty())
        m_failure = error;
}

void JUVDataLayout::checkLength(const FillText &text)
{
    if (text.length() > m_maximumLength)
        fail(trDataLayout("The filled document would be longer than %1 characters.").arg(m_maximumLength));
}

const std::optional<FillText> &JUVDataLayout::lineTemplate(Block kind) const
{
    return m_lineTemplates[size_t(kind)];
}

const JUVDataLayout::Prepared &JUVDataLayout::prepared() const
{
    if (m_prepared)
        return *m_prepared;
    Prepared &made = m_prepared.emplace();
    made.longestForm = 0;
    for (size_t i = 0; i < made.tables.size(); ++i) {
        for (const TagTables::Entry &entry : TagTables::table(TagTables::Kind(i))) {
            PreparedTag tag{entry.key, TagReplacement::formsOf(entry.tag), {}};
            const QStringList forms{tag.forms.own, tag.forms.other};
            if (std::all_of(forms.cbegin(), forms.cend(), [](const QString &form) { return form.isEmpty() || FillText::isBracketed(form); })) {
                for (const QString &form : forms) {
                    tag.words.append(form.toCaseFolded());
                    made.longestForm = std::max(made.longestForm, form.size());
                }
            }
            made.tables[i].append(tag);
        }
    }
    for (size_t i = 0; i < made.markers.size(); ++i)
        made.markers[i] = {TagReplacement::formsOf(LineBlocks::beginMarker(Block(i))), TagReplacement::formsOf(LineBlocks::endMarker(Block(i)))};
    return made;
}

void JUVDataLayout::removeMarkers(FillText &text, Block kind) const
{
    for (const TagReplacement::Forms &forms : prepared().markers[size_t(kind)])
        text.replaceForms(forms, QString());
}

void JUVDataLayout::fillTable(FillText &text, TagTables::Kind kind, const Lookup &lookup) const
{
    const Prepared &tags = prepared();
    // Values are looked up only for the tags the text holds: most lines hold few.
    const QSet<QString> words = text.bracketedWords(tags.longestForm);
    for (const PreparedTag &tag : tags.tables[size_t(kind)]) {
        TagReplacement::Forms forms = tag.forms;
        // words holds the own form's word, then the other form's.
        if (!tag.words.isEmpty()) {
            if (!words.contains(tag.words[0]))
                forms.own.clear();
            if (!words.contains(tag.words[1]))
                forms.other.clear();
            if (forms.own.isEmpty() && forms.other.isEmpty())
                continue;
        }
        text.replaceForms(forms, lookup ? TagTables::valueText(kind, lookup(tag.key)) : QString());
    }
}

bool JUVDataLayout::replaceTags()
{
    // Translations may have changed since the last fill.
    m_prepared.reset();
    m_result.reset();
    m_xmlString.clear();
    m_failure.clear();
    m_errorString.clear();
    m_xml = ReportXmlElement(u"Invoice"_s);
    m_projectXml = nullptr;

    m_templateShowsProjects = templateShowsProjects();
    for (size_t i = 0; i < m_templateBlocks.size(); ++i)
        m_templateBlocks[i] = templateHasBlock(Block(i));
    FillText working = m_template;
    replaceOtherInfo(working);
    for (size_t i = 0; i < m_lineTemplates.size(); ++i) {
        const Block kind = Block(i);
        m_lineTemplates[i].reset();
        const std::optional<LineBlocks::Range> range = LineBlocks::find(working, kind);
        if (!range)
            continue;
        if (range->length > LineBlocks::longestLineTemplate(kind)) {
            fail(trDataLayout("The block between %1 and %2 is longer than %3 characters.")
                     .arg(LineBlocks::beginMarker(kind), LineBlocks::endMarker(kind))
                     .arg(LineBlocks::longestLineTemplate(kind)));
            continue;
        }
        m_lineTemplates[i] = working.mid(range->location, range->length);
    }

    const std::optional<FillText> &clientLine = lineTemplate(Block::Client);
    // Without clients the client block stays as typed.
    std::optional<LineBlocks::Range> range = m_clients.isEmpty() ? std::nullopt : cutBlock(working, Block::Client);
    if (!range && m_clients.size() > 1)
        fail(trDataLayout("The template has no client line block (%1 … %2), so it cannot show more than one client.")
                 .arg(LineBlocks::beginMarker(Block::Client), LineBlocks::endMarker(Block::Client)));
    qsizetype position = range ? range->location : 0;
    for (const std::shared_ptr<ClientSpec> &client : std::as_const(m_clients)) {
        if (!m_failure.isEmpty())
            break;
        if (range) {
            FillText line = *clientLine;
            replaceInfoForClient(*client, line);
            working.insert(position, line);
            position += line.length();
        } else {
            replaceInfoForClient(*client, working);
        }
        checkLength(working);
        m_xml.addChild(client->XMLReportNode());
    }
    m_xml.addChild(XMLNodeForOtherInfo());
    for (std::optional<FillText> &line : m_lineTemplates)
        line.reset();

    if (!m_failure.isEmpty()) {
        m_errorString = m_failure;
        qCWarning(lcDocuments).noquote() << u"cannot fill the template: %1"_s.arg(m_errorString);
        return false;
    }
    working.finish();
    m_result = std::move(working);
    m_xmlString = QString::fromUtf8(m_xml.documentData());
    return true;
}

void JUVDataLayout::replaceOtherInfo(FillText &text) const
{
    fillTable(text, TagTables::Kind::MiscInvoice, [this](const QString &key) { return m_otherInfo.value(key); });
}

void JUVDataLayout::replaceInfoForClient(const ClientSpec &client, FillText &filled)
{
    const Lookup lookup = [&client](const QString &key) { return client.valueForKey(key); };
    fillTable(filled, TagTables::Kind::Client, lookup);
    fillTable(filled, TagTables::Kind::Statement, lookup);

    // Projects: one line each at the block's place. Without a block only one project can
    // be shown, and leaving the others out would bill events the document never shows.
    const QList<std::shared_ptr<ProjectSpec>> &projects = client.projectSpecs();
    const std::optional<FillText> &projectLine = lineTemplate(Block::Project);
    std::optional<LineBlocks::Range> range = projectLine && !projects.isEmpty() ? cutBlock(filled, Block::Project) : std::nullopt;
    if (!range && !projects.isEmpty()) {
        qCInfo(lcDocuments).noquote() << u"Couldn't find %1 and %2 tags for project info"_s.arg(LineBlocks::beginMarker(Block::Project),
                                                                                                LineBlocks::endMarker(Block::Project));
        if (projects.size() > 1 && m_templateShowsProjects)
            fail(trDataLayout("The template has no project line block (%1 … %2), so it cannot show the %3 projects of %4.")
                     .arg(LineBlocks::beginMarker(Block::Project), LineBlocks::endMarker(Block::Project))
                     .arg(projects.size())
                     .arg(client.clientNameForInvoice()));
    }
    qsizetype position = range ? range->location : 0;
    for (const std::shared_ptr<ProjectSpec> &project : projects) {
        if (!m_failure.isEmpty())
            return;
        ReportXmlElement node = project->XMLReportNode();
        m_projectXml = &node;
        if (range) {
            FillText line = *projectLine;
            replaceInfoForProject(project.get(), line);
            filled.insert(position, line);
            position += line.length();
        } else {
            replaceInfoForProject(project.get(), filled);
        }
        m_projectXml = nullptr;
        m_xml.addChild(node);
        checkLength(filled);
        if (!range)
            break;
    }

    // Account activities, or the overdue invoices where the template has no activity block.
    const bool allActivities = m_templateBlocks[size_t(Block::AccountActivity)];
    const Block activityBlock = allActivities ? Block::AccountActivity : Block::OverdueInvoices;
    const QList<QVariantMap> activities = allActivities ? client.statementActivities() : client.overdueStatementActivities();
    if (activities.isEmpty()) {
        replaceInfoForAccountActivity(nullptr, filled);
    } else {
        const std::optional<FillText> &activityLine = lineTemplate(activityBlock);
        range = activityLine ? cutBlock(filled, activityBlock) : std::nullopt;
        position = range ? range->location : 0;
        for (const QVariantMap &activity : activities) {
            if (!range) {
                qCInfo(lcDocuments).noquote() << u"Couldn't find %1 and %2 tags for project info"_s.arg(LineBlocks::beginMarker(activityBlock),
                                                                                                        LineBlocks::endMarker(activityBlock));
                replaceInfoForAccountActivity(&activity, filled);
                break;
            }
            FillText line = *activityLine;
            replaceInfoForAccountActivity(&activity, line);
            filled.insert(position, line);
            position += line.length();
            checkLength(filled);
        }
    }

    removeMarkers(filled, Block::Client);
    deleteStrayTags(filled);
}

void JUVDataLayout::replaceInfoForProject(const ProjectSpec *project, FillText &filled)
{
    fillTable(filled, TagTables::Kind::Project, project ? Lookup([project](const QString &key) { return project->valueForKey(key); }) : Lookup());
    replaceEmployeesInfo(project ? project->valueForKey(u"formattedUserLogReportDictionaries"_s).toList() : QVariantList(), filled);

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
        replaceJobEvents(list("billableJobEvents") + list("nonPaymentFlatRateJobEvents"), JobEventLineType::JobEvent, filled);
    } else {
        replaceJobEvents(list("jobEvents"), JobEventLineType::JobEvent, filled);
    }
    if (m_templateBlocks[size_t(Block::NonBillable)])
        replaceJobEvents(project ? project->nonBillableJobEvents() : QList<std::shared_ptr<JobEventGroupSpec>>(), JobEventLineType::NonBillable, filled);
    if (expenses)
        replaceJobEvents(project ? project->expenseJobEvents() : QList<std::shared_ptr<JobEventGroupSpec>>(), JobEventLineType::Expense, filled);

    removeMarkers(filled, Block::Project);
}

void JUVDataLayout::replaceJobEvents(const QList<std::shared_ptr<JobEventGroupSpec>> &events, JobEventLineType type, FillText &filled)
{
    const Block kind = blockOfType(type);
    const std::optional<LineBlocks::Range> range = cutBlock(filled, kind);
    filled.replaceForms(prepared().markers[size_t(kind)][1], QString());
    const std::optional<FillText> &line = lineTemplate(kind);
    if (line && range) {
        ReportXmlElement element(u"jobevents"_s);
        qsizetype position = range->location;
        for (const std::shared_ptr<JobEventGroupSpec> &event : events) {
            if (!m_failure.isEmpty())
                return;
            FillText eventLine = *line;
            replaceInfoForJobEvent(event.get(), eventLine);
            filled.insert(position, eventLine);
            position += eventLine.length();
            checkLength(filled);
        }
        // The copy lists the events in the reverse of the document's order.
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            element.addChild((*it)->XMLReportNode());
        if (m_projectXml)
            m_projectXml->addChild(element);
    }
    removeMarkers(filled, kind);
}

void JUVDataLayout::replaceEmployeesInfo(const QVariantList &employees, FillText &filled)
{
    const std::optional<LineBlocks::Range> range = cutBlock(filled, Block::Employee);
    filled.replaceForms(prepared().markers[size_t(Block::Employee)][1], QString());
    const std::optional<FillText> &line = lineTemplate(Block::Employee);
    if (line && range) {
        // Each line goes in at the block's start, so they come out in reverse order.
        for (const QVariant &employee : employees) {
            FillText employeeLine = *line;
            replaceInfoForEmployee(employee.toMap(), employeeLine);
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
    fillTable(filled, TagTables::Kind::JobEvent, event ? Lookup([event](const QString &key) { return event->valueForKey(key); }) : Lookup());

    const std::optional<FillText> &logLine = lineTemplate(Block::EmployeeLog);
    const QList<std::shared_ptr<UserLogSpec>> log = event ? event->userLog() : QList<std::shared_ptr<UserLogSpec>>();
    if (!log.isEmpty()) {
        const std::optional<LineBlocks::Range> range = logLine ? cutBlock(filled, Block::EmployeeLog) : std::nullopt;
        qsizetype position = range ? range->location : 0;
        for (const std::shared_ptr<UserLogSpec> &entry : log) {
            if (!range) {
                replaceInfoForUserLog(entry.get(), filled);
                break;
            }
            FillText line = *logLine;
            replaceInfoForUserLog(entry.get(), line);
            filled.insert(position, line);
            position += line.length();
        }
    }
    // An event without log entries keeps no employee log block.
    if (const std::optional<LineBlocks::Range> range = LineBlocks::find(filled, Block::EmployeeLog))
        filled.remove(range->location, range->length);
}

void JUVDataLayout::replaceInfoForUserLog(const UserLogSpec *entry, FillText &filled) const
{
    const KeyValueObject *object = entry;
    fillTable(filled, TagTables::Kind::UserLog, [object](const QString &key) { return object ? object->valueForKey(key) : QVariant(); });
    removeMarkers(filled, Block::EmployeeLog);
}

void JUVDataLayout::replaceInfoForAccountActivity(const QVariantMap *activity, FillText &filled)
{
    fillTable(filled, TagTables::Kind::Activity, activity ? Lookup([activity](const QString &key) { return activity->value(key); }) : Lookup());
    removeMarkers(filled, Block::AccountActivity);
    removeMarkers(filled, Block::OverdueInvoices);
}

void JUVDataLayout::deleteStrayTags(FillText &filled)
{
    ReportXmlElement *projectXml = std::exchange(m_projectXml, nullptr);
    replaceInfoForProject(nullptr, filled);
    replaceInfoForJobEvent(nullptr, filled);
    m_projectXml = projectXml;
}

ReportXmlElement JUVDataLayout::XMLNodeForOtherInfo() const
{
    ReportXmlElement node(u"invoiceinfo"_s);
    for (const auto &[element, key] :
         {std::pair{"todaysdateshort", "todaysDateShort"}, std::pair{"todaysdatelong", "todaysDateLong"}, std::pair{"daysuntildue", "daysUntilDue"},
          std::pair{"duedatelong", "invoiceLongDueDate"}, std::pair{"duedateshort", "invoiceShortDueDate"}})
        node.addChild(
            ReportXmlElement(QString::fromLatin1(element), TagTables::valueText(TagTables::Kind::MiscInvoice, m_otherInfo.value(QString::fromLatin1(key)))));
    return node;
}

// ---- Outputs

QString JUVDataLayout::string() const
{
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
    writer.setPageSettings(RtfPageSettings::fromPageLayout(m_pageSetup.pageLayout()));
    const std::unique_ptr<QTextDocument> document = m_result->toDocument();
    QByteArray rtf = writer.write(document.get());
    if (rtf.size() > RtfReader::MaximumInputSize) {
        m_errorString = trDataLayout("The document's rich text would be longer than %1 bytes.").arg(RtfReader::MaximumInputSize);
        return {};
    }
    return rtf;
}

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

std::unique_ptr<QTextDocument> JUVDataLayout::printedDocument() const
{
    std::unique_ptr<QTextDocument> document = m_result ? m_result->toDocument() : std::make_unique<QTextDocument>();
    const QRectF paint = m_pageSetup.pageLayout().paintRect(QPageLayout::Point);
    document->setDocumentMargin(0);
    document->setPageSize(paint.size() * PixelsPerPoint);
    return document;
}

int JUVDataLayout::numberOfPages() const
{
    return printedDocument()->pageCount();
}

QByteArray JUVDataLayout::PDFData() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setPageLayout(m_pageSetup.pageLayout());
        printedDocument()->print(&writer);
    }
    return data;
}
