/*
 * Holds the shared list of templates in the library's order and tells the rest of the program when
 * it changes. The service pushes a whole list, a new template or a replacement, and the library
 * moves templates by position. A template's index is the sort key: the order stored in the user
 * defaults overrides the index it arrived with, then the list is sorted. Changes are told twice,
 * by a notification for listeners such as menus and by listChanged() with the kind of change. The
 * lists by type are filtered from m_templates at each call.
 */
#include "documents/widgets/TemplatesWindowController.h"

#include "documents/widgets/DocumentWidgetsLogging.h"
#include "foundation/SharedInstances.h"
#include "foundation/objects/NotificationCenter.h"
#include "foundation/settings/Defaults.h"
#include "model/templates/JUVTemplate.h"
#include "network/client/NetClientController.h"
#include "network/client/NetClientGateway.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QString TemplatesWindowController::MenuChangedNotification = u"invoiceTemplateMenuChanged"_s;
const QString TemplatesWindowController::TemplateOrderKey = u"invoiceTemplateOrder"_s;
// Differs from MenuChangedNotification in the case of its first letter alone. Pushes post that one
// and moveTemplates() posts this one, so a listener interested in both has to observe both.
const QString TemplatesWindowController::ReorderedNotification = u"InvoiceTemplateMenuChanged"_s;

namespace {

// Ends after the connection, which may push templates until it closes.
SharedInstance<TemplatesWindowController> &templatesSlot()
{
    static constinit SharedInstance<TemplatesWindowController> slot(SharedInstances::Stage::Model);
    return slot;
}

using TemplateList = QList<std::shared_ptr<JUVTemplate>>;

// Keeps the order of the list it is given, which the unsorted getters and the statement menu rely
// on.
TemplateList ofType(const TemplateList &templates, int type)
{
    TemplateList found;
    for (const auto &jobTemplate : templates) {
        if (jobTemplate && jobTemplate->templateType() == type)
            found.append(jobTemplate);
    }
    return found;
}

// Stable, so that templates of one place keep the order they arrived in.
TemplateList byIndex(TemplateList templates)
{
    std::stable_sort(templates.begin(), templates.end(), [](const auto &a, const auto &b) { return a->index() < b->index(); });
    return templates;
}

} // namespace

TemplatesWindowController &TemplatesWindowController::sharedTemplatesController()
{
    return templatesSlot().ensure();
}

void TemplatesWindowController::resetSharedTemplatesController()
{
    templatesSlot().reset();
}

TemplatesWindowController::TemplatesWindowController() = default;

TemplatesWindowController::~TemplatesWindowController() = default;

// Replaces the whole list, leaving out null entries. The stored places must be applied before
// sorting, and the local files are written before announce(), so that a listener finds them on
// disk.
void TemplatesWindowController::setTemplates(const std::optional<QList<std::shared_ptr<JUVTemplate>>> &templates)
{
    m_templates.clear();
    for (const auto &jobTemplate : templates.value_or(TemplateList()))
        if (jobTemplate)
            m_templates.append(jobTemplate);
    applyStoredOrder();
    for (const auto &jobTemplate : std::as_const(m_templates))
        writeLocalFiles(jobTemplate);
    sortByIndex();
    announce();
    Q_EMIT listChanged(ListChange::WholeList, QString());
}

void TemplatesWindowController::insertObjectInTemplatesAtIndex(const std::shared_ptr<JUVTemplate> &jobTemplate, qsizetype)
{
    if (!jobTemplate)
        return;
    // A new template always goes first, before the former first one.
    jobTemplate->setIndex(0);
    // The former first template may have index 0 as well. Being in front, the new one wins that
    // tie in the stable sort: N0, A0, B1 stays in this order and renumber() makes it N0, A1, B2.
    // Listeners to announce() already see the right order, though the numbers are settled just
    // after it.
    m_templates.prepend(jobTemplate);
    writeLocalFiles(jobTemplate);
    sortByIndex();
    announce();
    renumber();
    // Comes after renumber(), so the stored order holds the new numbers; otherwise the next whole
    // push would sort by the old ones.
    writeOrder();
    Q_EMIT listChanged(ListChange::Inserted, jobTemplate->uniqueIdentifier());
}

void TemplatesWindowController::replaceObjectInTemplatesAtIndex(qsizetype, const std::shared_ptr<JUVTemplate> &jobTemplate)
{
    if (!jobTemplate)
        return;
    // The pushed index is a hint: the template is found by its identifier.
    const auto held = std::find_if(m_templates.begin(), m_templates.end(),
                                   [&](const auto &candidate) { return candidate->uniqueIdentifier() == jobTemplate->uniqueIdentifier(); });
    // A template the list does not hold is ignored: it is not added, and nothing is announced.
    if (held == m_templates.end())
        return;
    // The place is read from the held template before that is overwritten, so an edited template
    // does not jump. A stored place, applied below, still takes precedence.
    jobTemplate->setIndex((*held)->index());
    *held = jobTemplate;
    writeLocalFiles(jobTemplate);
    applyStoredOrder();
    sortByIndex();
    renumber();
    announce();
    Q_EMIT listChanged(ListChange::Replaced, jobTemplate->uniqueIdentifier());
}

QList<std::shared_ptr<JUVTemplate>> TemplatesWindowController::invoiceTemplates() const
{
    return ofType(m_templates, JUVTemplate::InvoiceType);
}

QList<std::shared_ptr<JUVTemplate>> TemplatesWindowController::orderedInvoiceTemplates() const
{
    return byIndex(invoiceTemplates());
}

QList<std::shared_ptr<JUVTemplate>> TemplatesWindowController::reportTemplates() const
{
    return ofType(m_templates, JUVTemplate::ReportType);
}

QList<std::shared_ptr<JUVTemplate>> TemplatesWindowController::orderedReportTemplates() const
{
    return byIndex(reportTemplates());
}

QList<std::shared_ptr<JUVTemplate>> TemplatesWindowController::statementTemplates() const
{
    return ofType(m_templates, JUVTemplate::StatementType);
}

// The index counts sorted invoice templates, so it is not a position in templates().
std::shared_ptr<JUVTemplate> TemplatesWindowController::templateAtIndex(qsizetype index) const
{
    const TemplateList ordered = orderedInvoiceTemplates();
    if (index < 0 || index >= ordered.size())
        return nullptr;
    return ordered.at(index);
}

std::shared_ptr<JUVTemplate> TemplatesWindowController::currentTemplate() const
{
    if (m_currentTemplateId.isEmpty())
        return nullptr;
    const auto found
        = std::find_if(m_templates.cbegin(), m_templates.cend(), [this](const auto &each) { return each->uniqueIdentifier() == m_currentTemplateId; });
    return found == m_templates.cend() ? nullptr : *found;
}

void TemplatesWindowController::setCurrentTemplate(const std::shared_ptr<JUVTemplate> &jobTemplate)
{
    // Only the identifier is kept, so a template that leaves the list and is pushed again later is
    // current once more.
    m_currentTemplateId = jobTemplate ? jobTemplate->uniqueIdentifier() : QString();
}

bool TemplatesWindowController::refreshTemplates() const
{
    return NetClientController::sharedInstance().gateway().fetchTemplates();
}

qsizetype TemplatesWindowController::moveTemplates(QList<qsizetype> rows, qsizetype row)
{
    // Sorting lets unique() find repeated rows, which would otherwise take a neighbouring template
    // out as well, and lets the rows be taken from the end below.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](qsizetype each) { return each < 0 || each >= m_templates.size(); });
    if (rows.isEmpty())
        return -1;
    row = std::clamp<qsizetype>(row, 0, m_templates.size());
    // The gap moves up by every dragged row above it.
    const qsizetype above = std::count_if(rows.cbegin(), rows.cend(), [row](qsizetype each) { return each < row; });
    TemplateList block;
    // Taking from the highest position down keeps the lower positions valid; prepending restores
    // the block's order.
    for (auto each = rows.crbegin(); each != rows.crend(); ++each)
        block.prepend(m_templates.takeAt(*each));
    // With A B C D E, rows 1 and 3 and the gap at 4, two rows lie above the gap. B and D are taken
    // out, A C E remain, and the block goes in at 4 - 2 = 2, giving A C B D E.
    const qsizetype first = row - above;
    for (qsizetype offset = 0; offset < block.size(); ++offset)
        m_templates.insert(first + offset, block.at(offset));
    renumber();
    writeOrder();
    NotificationCenter::defaultCenter().post(ReorderedNotification, this);
    Q_EMIT listChanged(ListChange::Reordered, QString());
    return first;
}

// Gives templates their stored places without sorting; the caller sorts afterwards. Entries for
// templates no longer in the list do nothing, and templates without an entry keep their index.
void TemplatesWindowController::applyStoredOrder()
{
    const QVariantList order = Defaults::standard().arrayForKey(TemplateOrderKey);
    for (const QVariant &entry : order) {
        const QVariantMap place = entry.toMap();
        const QString identifier = place.value(u"uniqueIdentifier"_s).toString();
        bool numbered = false;
        const int index = place.value(u"index"_s).toInt(&numbered);
        // A damaged entry names no place: its template keeps the one it arrived with.
        if (identifier.isEmpty() || !numbered)
            continue;
        for (const auto &jobTemplate : std::as_const(m_templates)) {
            if (jobTemplate->uniqueIdentifier() == identifier) {
                jobTemplate->setIndex(index);
                break;
            }
        }
    }
}

void TemplatesWindowController::sortByIndex()
{
    m_templates = byIndex(m_templates);
}

// Closes gaps and ties by counting from 0 in list order, so the list must already be in its final
// order.
void TemplatesWindowController::renumber()
{
    int index = 0;
    for (const auto &jobTemplate : std::as_const(m_templates))
        jobTemplate->setIndex(index++);
}

void TemplatesWindowController::writeOrder() const
{
    QVariantList order;
    // These dictionaries are what applyStoredOrder() reads back, by the keys "uniqueIdentifier"
    // and "index".
    for (const auto &jobTemplate : m_templates)
        order.append(jobTemplate->indexDictionary());
    Defaults::standard().setValue(TemplateOrderKey, order);
}

void TemplatesWindowController::writeLocalFiles(const std::shared_ptr<JUVTemplate> &jobTemplate) const
{
    // Rich text templates are left out. A failed write is logged, and the template stays in the
    // list.
    if (jobTemplate->templateFormat() != JUVTemplate::RichTextFormat && !jobTemplate->writeLocalFilesToDisk())
        qCWarning(lcDocumentWidgets) << "Couldn't write the local files of template" << jobTemplate->name();
}

void TemplatesWindowController::announce()
{
    NotificationCenter::defaultCenter().post(MenuChangedNotification, this);
}
