/*
 * Keeps the templates in memory as one list and moves them between the data folder, the default
 * template folders and keyed archives. Loading turns each template folder into a JUVTemplate, and
 * the folder's name and contents take precedence over its attributes. The shared list is built on
 * first request and stays in a slot until it is reset. List position and a template's own index
 * are separate: inserting and removing change only the position, while the per-kind order sorts by
 * index.
 */
#include "model/templates/JUVTemplateList.h"

#include "foundation/SharedInstances.h"
#include "foundation/io/PathSafety.h"
#include "foundation/objects/UniqueIdentifier.h"
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/richtext/RichTextPackage.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/settings/DataFolder.h"
#include "model/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

SharedInstance<JUVTemplateList> &templateListSlot()
{
    static constinit SharedInstance<JUVTemplateList> list(SharedInstances::Stage::Model);
    return list;
}

// Builds one template from its folder in three steps: attributes, HTML source, rich text. The
// later steps override what the attributes set. Missing or unreadable attributes give a template
// with default values instead of dropping the folder, and a warning is logged only when the file
// exists.
JUVTemplatePtr loadTemplateFolder(const QFileInfo &entry)
{
    const QDir folder(entry.filePath());
    JUVTemplatePtr loaded;
    QString error;
    const auto attributes = PropertyList::readFile(folder.filePath(JUVTemplate::AttributesFileName), &error);
    if (attributes && attributes->typeId() == QMetaType::QVariantMap) {
        loaded = JUVTemplate::initWithDictionary(attributes->toMap());
    } else {
        if (QFileInfo::exists(folder.filePath(JUVTemplate::AttributesFileName)))
            qCWarning(lcModel) << "couldn't read template attributes" << entry.filePath() << error;
        loaded = JUVTemplate::create();
    }
    // The folder names the template, whatever its attributes say.
    const QString folderName = entry.completeBaseName();
    if (loaded->uniqueIdentifier() != folderName)
        loaded->setUniqueIdentifier(folderName);

    // The HTML source is replaced only when the whole file decodes as UTF-8. With an invalid byte
    // sequence, the source from the attributes stays.
    QFile index(folder.filePath(JUVTemplate::IndexFileName));
    if (index.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = index.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString html = utf8.decode(bytes);
        if (!utf8.hasError())
            loaded->setHTMLString(html);
    }

    // The rich text passes through a document, so RTFData holds RTF from RtfWriter. When the
    // package cannot be read, the document stays empty and its RTF is stored.
    QTextDocument document;
    if (const auto rtf = RichTextPackage::read(folder.filePath(JUVTemplate::RichTextFileName)))
        RtfReader().read(*rtf, &document);
    loaded->setRTFData(RtfWriter().write(&document));
    return loaded;
}

} // namespace

JUVTemplateList &JUVTemplateList::sharedTemplateList()
{
    if (!templateListSlot()) {
        // The instance enters the slot before it loads, so a request for the shared list during
        // loading finds it instead of starting another.
        templateListSlot() = std::make_unique<JUVTemplateList>();
        templateListSlot()->loadTemplates();
    }
    return *templateListSlot();
}

void JUVTemplateList::resetSharedTemplateList()
{
    templateListSlot().reset();
}

void JUVTemplateList::loadTemplates()
{
    m_templates.clear();
    const QFileInfoList entries = QDir(savePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != JUVTemplate::pathExtension() || entry.fileName().startsWith(u'.'))
            continue;
        JUVTemplatePtr loaded = loadTemplateFolder(entry);
        // An index of -1 means none was stored, so the template takes its list position: with two
        // templates loaded, the third gets 2. Stored indexes are kept, so two templates can share
        // one.
        if (loaded->index() == -1)
            loaded->setIndex(int(m_templates.size()));
        m_templates.append(loaded);
    }
}

// Creates new template objects. Pointers taken earlier still refer to the old ones, which are no
// longer in the list.
void JUVTemplateList::reloadTemplatesFromDisk()
{
    m_templates.clear();
    loadTemplates();
}

void JUVTemplateList::insertObjectInTemplatesAtIndex(const JUVTemplatePtr &item, qsizetype index)
{
    // Clamping accepts an out-of-range index: in a list of four, -3 inserts at the front and 10
    // appends.
    m_templates.insert(std::clamp<qsizetype>(index, 0, m_templates.size()), item);
}

void JUVTemplateList::removeObjectFromTemplatesAtIndex(qsizetype index)
{
    if (index >= 0 && index < m_templates.size())
        m_templates.removeAt(index);
}

QList<JUVTemplatePtr> JUVTemplateList::orderedTemplates(int templateType) const
{
    QList<JUVTemplatePtr> ordered;
    for (const JUVTemplatePtr &item : m_templates) {
        if (item->templateType() == templateType)
            ordered.append(item);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const JUVTemplatePtr &a, const JUVTemplatePtr &b) { return a->index() < b->index(); });
    return ordered;
}

int JUVTemplateList::installDefaultTemplates()
{
    if (!m_templates.isEmpty())
        return 0;
    int added = 0;
    for (int type : {JUVTemplate::InvoiceType, JUVTemplate::ReportType, JUVTemplate::StatementType}) {
        const QDir folder(JUVTemplate::defaultTemplatesFolder(type));
        const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString path = folder.filePath(name);
            if (!JUVTemplate::templateAtPathIsPartOfDefaults(path))
                continue;
            JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(path);
            // The identifier names the folder and the index is part of the stored attributes, so
            // both must be set before writeToDisk.
            imported->setUniqueIdentifier(generateUniqueId());
            imported->setIndex(int(m_templates.size()));
            // A template that could not be written is left out of the list. As the index comes
            // from the list size, the next one reuses the number and no gap appears.
            if (!imported->writeToDisk())
                continue;
            m_templates.append(imported);
            ++added;
        }
    }
    return added;
}

QByteArray JUVTemplateList::archivedTemplates() const
{
    JUVTemplate::registerArchiveClass();
    QVariantList list;
    // Each item is stored as ArchivablePtr, the type templatesFromArchive asks for when it reads
    // the list back.
    for (const JUVTemplatePtr &item : m_templates)
        list.append(QVariant::fromValue(ArchivablePtr(item)));
    QString error;
    const QByteArray data = KeyedArchiver::archivedValue(list, &error);
    if (data.isEmpty())
        qCWarning(lcModel) << "couldn't archive the templates:" << error;
    return data;
}

std::optional<QList<JUVTemplatePtr>> JUVTemplateList::templatesFromArchive(const QByteArray &data, QString *error)
{
    JUVTemplate::registerArchiveClass();
    const auto value = KeyedUnarchiver::unarchivedValue(data, error, {JUVTemplate::ArchiveClassName});
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantList) {
        if (error)
            *error = u"archive holds no list of templates"_s;
        return std::nullopt;
    }
    QList<JUVTemplatePtr> templates;
    for (const QVariant &item : value->toList()) {
        // A value of another type gives a null pointer here, and one such entry rejects the whole
        // archive. An empty list is valid and gives an empty result.
        auto typed = std::dynamic_pointer_cast<JUVTemplate>(item.value<ArchivablePtr>());
        if (!typed) {
            if (error)
                *error = u"archive holds something other than templates"_s;
            return std::nullopt;
        }
        templates.append(typed);
    }
    return templates;
}

QString JUVTemplateList::savePath()
{
    return QDir(DataFolder::savePath()).filePath(u"Templates"_s);
}

QString JUVTemplateList::tempSavePath()
{
    return PathSafety::privateTemporaryFolder();
}
