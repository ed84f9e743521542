/*
 * Keeps an invoice, report or statement template in memory and moves it between a dictionary, a
 * keyed archive, a folder on disk and the bundled defaults. Dictionaries from storage pass through
 * setValuesFromDictionary(), which checks key and type before it takes a value. A template's
 * folder is named by its identifier: writeToDisk() builds a new one and swaps it in, while a
 * second, temporary folder holds the HTML being worked on and is what the URL request points to.
 * The format decides which content counts: rich text lives in the RTF data, HTML in the index text
 * plus an archive of supporting files. Here null data means "not given", which differs from empty
 * data in what is stored and written.
 */
#include "model/templates/JUVTemplate.h"

#include "foundation/interface/PictureHooks.h"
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
#include "model/store/StoredForm.h"
#include "model/templates/JUVTemplateList.h"
#include "model/templates/SupportingFiles.h"
#include "model/templates/TemplateThumbnail.h"
#include "model/templates/UserInfoTags.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace Qt::StringLiterals;

const QString JUVTemplate::ArchiveClassName = u"JUVTemplate"_s;
const QString JUVTemplate::AttributesFileName = u"Attributes"_s;
const QString JUVTemplate::RichTextFileName = u"RichText.rtfd"_s;
const QString JUVTemplate::IndexFileName = u"index.html"_s;
const QString JUVTemplate::TempIndexFileName = u"temp.html"_s;
// Belongs to the attributes of a template folder and is no key of the dictionary form, so the
// import removes it before the values are taken.
const QString JUVTemplate::HideFromDefaultSetKey = u"hideFromDefaultSet"_s;

namespace {

const QString TemplateTypeKey = u"templateType"_s;
const QString TemplateFormatKey = u"templateFormat"_s;
const QString TemplateIdentifierKey = u"uniqueIdentifier"_s;
const QString IndexKey = u"index"_s;
const QString TemplatePrintInfoDataKey = u"printInfoData"_s;
const QString NameKey = u"name"_s;
const QString RTFDataKey = u"RTFData"_s;
const QString HTMLStringKey = u"HTMLString"_s;
const QString SupportingFilesDataKey = u"supportingFilesData"_s;
const QString ThumbnailImageDataKey = u"thumbnailImageData"_s;
// Names the entry of the keyed archive that holds the whole dictionary. It is not a key inside
// that dictionary and so is absent from knownKeys().
const QString TemplateDictionaryKey = u"dictionary"_s;
const QString Extension = u"juvtemplate"_s;

const QString InvoiceFolderName = u"Default_Invoice_Templates"_s;
const QString ReportFolderName = u"Default_Report_Templates"_s;
const QString StatementFolderName = u"Default_Statement_Templates"_s;
const QString BasicFolderName = u"Basic.juvtemplate"_s;
const QString HTMLInvoiceFolderName = u"HTML_Invoice.juvtemplate"_s;
// templateVersion() searches the HTML for these two texts, quotes included.
const QString BodyClassText = u"class=\"juvo_body\""_s;
const QString HeaderClassText = u"class=\"juvo_header\""_s;

// A key missing from this list is refused by setValuesFromDictionary(). A new key also needs its
// place in hasStoredType(), which otherwise expects bytes for it.
const QStringList &knownKeys()
{
    static const QStringList keys{TemplateTypeKey, TemplateFormatKey,      TemplateIdentifierKey, IndexKey, TemplatePrintInfoDataKey, NameKey, RTFDataKey,
                                  HTMLStringKey,   SupportingFilesDataKey, ThumbnailImageDataKey};
    return keys;
}

// The type each stored key must carry; numbers may be integers, reals or booleans.
bool hasStoredType(const QString &key, const QVariant &value)
{
    if (key == TemplateTypeKey || key == TemplateFormatKey || key == IndexKey)
        return StoredForm::hasKind(value, StoredForm::Kind::Number);
    if (key == TemplateIdentifierKey || key == NameKey || key == HTMLStringKey)
        return StoredForm::hasKind(value, StoredForm::Kind::String);
    // Print info, RTF, supporting files and thumbnail arrive here; each is stored as bytes.
    return StoredForm::hasKind(value, StoredForm::Kind::Data);
}

// The context text is part of the lookup: changing it would lose the existing translations of
// these strings.
QString tr(const char *text)
{
    return QCoreApplication::translate("JUVTemplate", text);
}

// A template folder to import comes from outside: a link in place of one of its own
// files could reach anywhere, so it is refused as the supporting files' links are.
bool refusedLink(const QString &path)
{
    // Tests just the last part of the path. A file inside a package therefore needs one call for
    // the package and another for the file.
    if (!QFileInfo(path).isSymLink())
        return false;
    qCWarning(lcModel) << "the template file" << path << "is a symbolic link; it is left out";
    return true;
}

// A folder without attributes is an ordinary case and gives nullopt without a warning; a file that
// cannot be read or holds no dictionary is logged.
std::optional<QVariantMap> readAttributes(const QString &folderPath)
{
    const QString path = QDir(folderPath).filePath(JUVTemplate::AttributesFileName);
    if (!QFileInfo::exists(path) || refusedLink(path))
        return std::nullopt;
    QString error;
    const auto value = PropertyList::readFile(path, &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        qCWarning(lcModel) << "couldn't read template attributes" << path << error;
        return std::nullopt;
    }
    return value->toMap();
}

// The RTF of a package read through the rich-text codec, or of an empty text.
QByteArray normalizedRichText(const QString &packagePath, QTextDocument *document)
{
    // Cleared first, so a package that cannot be read leaves an empty document and not earlier
    // text.
    document->clear();
    if (const auto rtf = RichTextPackage::read(packagePath)) {
        RtfReader reader;
        // Damage is logged and does not stop the import; what the reader put into the document is
        // still used.
        if (!reader.read(*rtf, document))
            qCWarning(lcModel) << "template rich text" << packagePath << "is damaged:" << reader.errorString();
    }
    return RtfWriter().write(document);
}

// QSaveFile writes beside the target and replaces it at commit(), so a failure in any step of the
// chain leaves the earlier file in place. A null text writes an empty file.
bool writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

} // namespace

// Creating a template also changes PageSetup::shared(), since the defaults are set there before
// its data is copied into the template. Code that uses the shared setup afterwards, such as the
// fallback in makeThumbnail(), sees these values.
JUVTemplate::JUVTemplate()
    : m_uniqueIdentifier(generateUniqueId())
    , m_name(tr("Default"))
{
    PageSetup &shared = PageSetup::shared();
    shared.setHorizontalPagination(PageSetup::Pagination::FitToPage);
    shared.setHorizontallyCentered(false);
    shared.setVerticallyCentered(false);
    QPageLayout layout = shared.pageLayout();
    layout.setOrientation(QPageLayout::Portrait);
    // The unit comes before the margins because QPageLayout reads them in its current unit: 72
    // points are one inch, while 72 millimetres would be almost three.
    layout.setUnits(QPageLayout::Point);
    layout.setMargins(QMarginsF(72.0, 72.0, 72.0, 72.0));
    shared.setPageLayout(layout);
    m_printInfoData = shared.data();
}

JUVTemplate::~JUVTemplate() = default;

// A shared pointer must own the template, as makeThumbnail() calls shared_from_this().
JUVTemplatePtr JUVTemplate::create()
{
    return std::make_shared<JUVTemplate>();
}

// Entries that are refused leave the constructor's defaults standing, and the result is a template
// in any case. The URL is set last because it depends on the identifier, which the dictionary may
// have changed.
JUVTemplatePtr JUVTemplate::initWithDictionary(const QVariantMap &dictionary)
{
    JUVTemplatePtr made = create();
    made->setValuesFromDictionary(dictionary);
    made->updateURLRequest();
    return made;
}

void JUVTemplate::registerArchiveClass()
{
    Archivable::registerClass<JUVTemplate>(ArchiveClassName);
}

QString JUVTemplate::pathExtension()
{
    return Extension;
}

// Takes each entry on its own, so one refusal neither stops the rest nor undoes what was set. From
// {name: "A", index: "x", other: 1} the name is taken, the index fails on its type, the last key
// is unknown, and the result is false.
bool JUVTemplate::setValuesFromDictionary(const QVariantMap &dictionary)
{
    bool all = true;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (!knownKeys().contains(it.key())) {
            qCInfo(lcModel) << "ignoring the unknown template key" << it.key();
            all = false;
            continue;
        }
        if (!hasStoredType(it.key(), it.value())) {
            qCWarning(lcModel) << "ignoring the template key" << it.key() << "whose value has the wrong type";
            all = false;
            continue;
        }
        // Supporting files take their own way because their archive must be readable before it is
        // accepted. The call stands left of && so that it still runs when an earlier entry has
        // failed.
        if (it.key() == SupportingFilesDataKey) {
            all = setSupportingFilesData(it.value().toByteArray()) && all;
            continue;
        }
        all = takeValueForKey(it.value(), it.key()) && all;
    }
    return all;
}

// Null fields are left out, while empty ones are stored, so a reader can tell "not given" from
// "empty". Supporting files are missing on purpose: each caller adds them from its own source, the
// folder or memory.
QVariantMap JUVTemplate::baseDictionary() const
{
    QVariantMap dictionary{{TemplateTypeKey, qint64(m_templateType)},
                           {TemplateFormatKey, qint64(m_templateFormat)},
                           {TemplateIdentifierKey, m_uniqueIdentifier},
                           {IndexKey, qint64(m_index)}};
    if (!m_printInfoData.isNull())
        dictionary.insert(TemplatePrintInfoDataKey, m_printInfoData);
    if (!m_name.isNull())
        dictionary.insert(NameKey, m_name);
    if (!m_RTFData.isNull())
        dictionary.insert(RTFDataKey, m_RTFData);
    if (!m_HTMLString.isNull())
        dictionary.insert(HTMLStringKey, m_HTMLString);
    const QByteArray thumbnail = thumbnailImageData();
    if (!thumbnail.isEmpty())
        dictionary.insert(ThumbnailImageDataKey, thumbnail);
    return dictionary;
}

// Reads the supporting files from the template's folder on disk at each call; files held just in
// memory do not appear until they are written. Rich text gives null here and so has no such key.
QVariantMap JUVTemplate::dictionary() const
{
    QVariantMap dictionary = baseDictionary();
    const QByteArray files = archivedSupportFiles();
    if (!files.isNull())
        dictionary.insert(SupportingFilesDataKey, files);
    return dictionary;
}

// Unlike dictionary(), sends the supporting files held in memory and does not touch the disk.
QVariantMap JUVTemplate::dictionaryToSendToServer() const
{
    QVariantMap dictionary = baseDictionary();
    if (!m_supportingFilesData.isNull())
        dictionary.insert(SupportingFilesDataKey, m_supportingFilesData);
    return dictionary;
}

QVariantMap JUVTemplate::indexDictionary() const
{
    return {{TemplateIdentifierKey, m_uniqueIdentifier}, {IndexKey, qint64(m_index)}};
}

void JUVTemplate::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeValue(dictionary(), TemplateDictionaryKey);
}

// Fails just when the archive cannot be read or has no dictionary. Single entries that are refused
// are logged and keep their defaults, and the template still counts as loaded.
bool JUVTemplate::initWithCoder(KeyedUnarchiver &coder)
{
    const QVariant value = coder.decodeValue(TemplateDictionaryKey);
    if (coder.hasError())
        return false;
    if (value.typeId() != QMetaType::QVariantMap) {
        coder.fail(u"archived template has no dictionary"_s);
        return false;
    }
    setValuesFromDictionary(value.toMap());
    updateURLRequest();
    return true;
}

// The identifier may come from a stored dictionary, so childPath() decides whether it can name a
// folder. An empty one is refused before that, as it would leave a name made of the extension
// alone.
std::optional<QString> JUVTemplate::folderPath() const
{
    if (m_uniqueIdentifier.isEmpty())
        return std::nullopt;
    return PathSafety::childPath(JUVTemplateList::savePath(), m_uniqueIdentifier + u'.' + Extension);
}

std::optional<QString> JUVTemplate::tempFolderPath() const
{
    if (m_uniqueIdentifier.isEmpty())
        return std::nullopt;
    return PathSafety::childPath(JUVTemplateList::tempSavePath(), m_uniqueIdentifier + u'.' + Extension);
}

// Null means that the format has no supporting files. An HTML template without a usable folder
// gives an archive of an empty list instead.
QByteArray JUVTemplate::archivedSupportFiles() const
{
    if (m_templateFormat == RichTextFormat)
        return {};
    const auto folder = folderPath();
    return archivedSupportFilesFromPath(folder.value_or(QString()));
}

// An empty path and a folder that cannot be read both end as an archive of no files; just the
// second is logged.
QByteArray JUVTemplate::archivedSupportFilesFromPath(const QString &folderPath)
{
    QString error;
    auto files
        = folderPath.isEmpty() ? std::optional<QList<SupportingFiles::File>>(QList<SupportingFiles::File>()) : SupportingFiles::readFolder(folderPath, &error);
    if (!files) {
        qCWarning(lcModel) << "couldn't read the supporting files:" << error;
        files = QList<SupportingFiles::File>();
    }
    return SupportingFiles::archive(*files);
}

// Null clears the files. Other data is unpacked once as a test and then kept in its archived form;
// when that fails, the earlier files stay.
bool JUVTemplate::setSupportingFilesData(const QByteArray &data)
{
    if (data.isNull()) {
        m_supportingFilesData = QByteArray();
        return true;
    }
    QString error;
    if (!SupportingFiles::unarchive(data, &error)) {
        qCWarning(lcModel) << "refusing the supporting files of template" << m_uniqueIdentifier << error;
        return false;
    }
    m_supportingFilesData = data;
    return true;
}

// The supporting files go first, because writeToDiskAtPath() reads them back from the folder for
// the copy it puts into the attributes.
bool JUVTemplate::writeFolderContents(const QString &folderPath) const
{
    if (!m_supportingFilesData.isNull() && !writeFileDataToPath(m_supportingFilesData, folderPath))
        return false;
    return writeToDiskAtPath(folderPath);
}

bool JUVTemplate::writeToDisk()
{
    const auto target = folderPath();
    if (!target) {
        qCWarning(lcModel) << "Couldn't write template to path: the identifier" << m_uniqueIdentifier << "cannot name a folder";
        return false;
    }
    const QString templates = JUVTemplateList::savePath();
    if (!QDir().mkpath(templates)) {
        qCWarning(lcModel) << "Couldn't write template to path" << templates;
        return false;
    }
    updateURLRequest();

    // The new folder is built beside the old one and swapped in whole, so it holds
    // exactly the files given now and a failed write leaves the old one as it was.
    QTemporaryDir fresh(QDir(templates).filePath(u".write-XXXXXX"_s));
    if (!fresh.isValid()) {
        qCWarning(lcModel) << "Couldn't write template to path" << *target << fresh.errorString();
        return false;
    }
    // Null and empty differ here: an archive with no files was given on purpose and empties the
    // folder of them, while null keeps the old ones.
    if (m_supportingFilesData.isNull() && m_templateFormat == HTMLFormat) {
        // Nothing new was given: the files already in the folder stay.
        const QByteArray kept = archivedSupportFilesFromPath(*target);
        if (!writeFileDataToPath(kept, fresh.path()))
            return false;
    }
    if (!writeFolderContents(fresh.path()))
        return false;

    // Lies beside the target, so both moves are plain renames in one folder, and takes its unique
    // name from the temporary folder: ".write-Ab12Cd" gives ".write-Ab12Cd.old".
    const QString retired = fresh.path() + u".old"_s;
    const bool hadFolder = QFileInfo::exists(*target);
    // The old folder has to step aside first, since a rename does not replace a folder that has
    // contents.
    if (hadFolder && !QDir().rename(*target, retired)) {
        qCWarning(lcModel) << "Couldn't write template to path" << *target;
        return false;
    }
    if (!QDir().rename(fresh.path(), *target)) {
        qCWarning(lcModel) << "Couldn't write template to path" << *target;
        // Puts the old template back when the new one could not take its place. The new folder is
        // still owned by fresh, which deletes it on return.
        if (hadFolder)
            QDir().rename(retired, *target);
        return false;
    }
    // The new folder has moved, so the temporary object must let go of its former path. The old
    // one is deleted after the swap has succeeded, and leftovers from that do not make the save
    // fail.
    fresh.setAutoRemove(false);
    if (hadFolder)
        QDir(retired).removeRecursively();
    return true;
}

// Writes the content of the current format and then the attributes. One part that fails does not
// keep the next from being written, but makes the result false.
bool JUVTemplate::writeToDiskAtPath(const QString &folderPath) const
{
    if (!QDir().mkpath(folderPath)) {
        qCWarning(lcModel).noquote() << u"Couldn't write template to path %1"_s.arg(folderPath);
        return false;
    }
    const QDir folder(folderPath);
    bool ok = true;
    if (m_templateFormat == RichTextFormat && !m_RTFData.isNull()) {
        QString error;
        if (!RichTextPackage::write(folder.filePath(RichTextFileName), m_RTFData, &error)) {
            qCWarning(lcModel).noquote() << u"Couldn't write template data %1 to disk"_s.arg(m_uniqueIdentifier) << error;
            ok = false;
        }
    }
    // A null text leaves an index already in the folder alone; an empty text writes an empty one.
    if (m_templateFormat == HTMLFormat && !m_HTMLString.isNull() && !writeText(folder.filePath(IndexFileName), m_HTMLString)) {
        qCWarning(lcModel).noquote() << u"Couldn't write template data %1 to disk"_s.arg(m_uniqueIdentifier);
        ok = false;
    }
    // Written last, so its copy of the supporting files is what the folder holds.
    QVariantMap stored = baseDictionary();
    if (m_templateFormat != RichTextFormat)
        stored.insert(SupportingFilesDataKey, archivedSupportFilesFromPath(folderPath));
    const QString attributes = folder.filePath(AttributesFileName);
    QString error;
    if (!PropertyList::writeFile(attributes, stored, PropertyList::Format::Xml, &error)) {
        qCWarning(lcModel).noquote() << u"Couldn't write template to path %1"_s.arg(attributes) << error;
        ok = false;
    }
    return ok;
}

// Writes straight into the live folder, without the swap that writeToDisk() makes. With no files
// in memory it does nothing and still reports success.
bool JUVTemplate::writeSupportingFilesToDisk() const
{
    const auto target = folderPath();
    return target && writeFileDataToPath(m_supportingFilesData, *target);
}

// The whole archive is unpacked before the first file is written, so a damaged one leaves the
// folder as it was.
bool JUVTemplate::writeFileDataToPath(const QByteArray &data, const QString &folderPath)
{
    if (data.isNull())
        return true;
    QString error;
    const auto files = SupportingFiles::unarchive(data, &error);
    if (!files || !SupportingFiles::writeIntoFolder(folderPath, *files, &error)) {
        qCWarning(lcModel) << "couldn't write supporting file for HTML template" << error;
        return false;
    }
    return true;
}

// Deletes the folder and its contents for good; nothing is moved elsewhere. A folder that is
// already gone counts as success, as QDir has nothing left to remove.
bool JUVTemplate::writeToDeleteDirectory() const
{
    const auto target = folderPath();
    if (!target || !QDir(*target).removeRecursively()) {
        qCWarning(lcModel).noquote() << u"couldn't delete template at path %1"_s.arg(target.value_or(m_uniqueIdentifier));
        return false;
    }
    return true;
}

// The working text starts as the stored HTML and is then kept, so later calls do not overwrite
// edits in it. The index is written with false because the URL is set once at the end.
bool JUVTemplate::writeLocalFilesToDisk()
{
    if (m_tempHTMLString.isNull())
        m_tempHTMLString = m_HTMLString;
    const auto folder = tempFolderPath();
    if (!folder)
        return false;
    bool ok = writeFileDataToPath(m_supportingFilesData, *folder);
    if (!m_tempHTMLString.isNull())
        ok = writeTempIndexFileLocallyUpdateURLRequest(false) && ok;
    updateURLRequest();
    return ok;
}

// Creates the temporary folder when needed, so it can be called without writeLocalFilesToDisk()
// before it.
bool JUVTemplate::writeTempIndexFileLocallyUpdateURLRequest(bool update)
{
    const auto folder = tempFolderPath();
    if (!folder || !QDir().mkpath(*folder))
        return false;
    const bool ok = writeText(QDir(*folder).filePath(TempIndexFileName), m_tempHTMLString);
    if (update)
        updateURLRequest();
    return ok;
}

// Must run again after a change of the identifier or of the working text being null, as both shape
// the URL. An identifier "A1" with a working text points to A1.juvtemplate/temp.html in the
// temporary folder, without one to index.html there. Whether the file exists is not checked.
void JUVTemplate::updateURLRequest()
{
    const auto folder = tempFolderPath();
    if (!folder) {
        m_URLRequest = QUrl();
        return;
    }
    m_URLRequest = QUrl::fromLocalFile(QDir(*folder).filePath(m_tempHTMLString.isNull() ? IndexFileName : TempIndexFileName));
}

// One marker is enough for version 4, in any letter case. The closing quote belongs to the marker,
// so class="juvo_body" counts and class="juvo_body wide" does not. Rich text without HTML gives 3.
int JUVTemplate::templateVersion() const
{
    if (m_HTMLString.contains(BodyClassText, Qt::CaseInsensitive) || m_HTMLString.contains(HeaderClassText, Qt::CaseInsensitive))
        return 4;
    return 3;
}

// Without stored data there is no setup of its own, and the callers here fall back to
// PageSetup::shared().
std::optional<PageSetup> JUVTemplate::printInfo() const
{
    if (m_printInfoData.isEmpty())
        return std::nullopt;
    return PageSetup::fromData(m_printInfoData);
}

QByteArray JUVTemplate::thumbnailImageData() const
{
    if (m_thumbnailImage.isNull())
        return {};
    return UserInfoTags::imageData(m_thumbnailImage, "TIFF");
}

// Bytes that cannot be decoded give a null image, so the thumbnail then counts as missing and
// baseDictionary() leaves it out.
void JUVTemplate::setThumbnailImageData(const QByteArray &data)
{
    m_thumbnailImage = data.isEmpty() ? QImage() : QImage::fromData(data);
}

QString JUVTemplate::typeName() const
{
    return m_templateFormat == RichTextFormat ? tr("RTF") : tr("HTML");
}

QString JUVTemplate::templateTypeName() const
{
    switch (m_templateType) {
    case InvoiceType:
        return tr("Invoice");
    case ReportType:
        return tr("Report");
    // A stored type may be any number; whatever is neither invoice nor report is named as a
    // statement.
    default:
        return tr("Statement");
    }
}

// The line break belongs to the first run, so the two formats meet at the start of the second
// line: "Default", then "RTF - Invoice".
AttributedText JUVTemplate::attributedTitle() const
{
    AttributedText title(m_name + u'\n', mainTitleAttributes());
    title.append(u"%1 - %2"_s.arg(typeName(), templateTypeName()), subtitleAttributes());
    return title;
}

QTextCharFormat JUVTemplate::mainTitleAttributes()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setForeground(Qt::black);
        f.setFontPointSize(13);
        return f;
    }();
    return format;
}

QTextCharFormat JUVTemplate::subtitleAttributes()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat f;
        f.setForeground(Qt::gray);
        f.setFontPointSize(10);
        return f;
    }();
    return format;
}

// This and the next two spell the key out in the format text, so a renamed key has to be changed
// there too.
KeyPredicate JUVTemplate::invoiceTemplatesPredicate()
{
    return KeyPredicate::withFormat(u"templateType==%@"_s, {InvoiceType});
}

KeyPredicate JUVTemplate::reportTemplatesPredicate()
{
    return KeyPredicate::withFormat(u"templateType==%@"_s, {ReportType});
}

KeyPredicate JUVTemplate::statementTemplatesPredicate()
{
    return KeyPredicate::withFormat(u"templateType==%@"_s, {StatementType});
}

QString JUVTemplate::deleteMessageTitle() const
{
    return tr("Delete Template");
}

QString JUVTemplate::deleteMessage() const
{
    if (m_templateType == InvoiceType)
        return tr("Are you sure you want to delete the selected invoice templates?");
    return tr("Are you sure you want to delete the selected report templates?");
}

// The thumbnail comes last because it is drawn from the content just read. The template keeps the
// identifier that create() gave it, not the one in the folder.
JUVTemplatePtr JUVTemplate::initWithTemplateAtPath(const QString &folderPath)
{
    JUVTemplatePtr made = create();
    made->setValuesFromTemplateAtPath(folderPath);
    made->makeThumbnail();
    return made;
}

// The first template serves just to ask for the path that fits the default type and format; the
// one returned is a second, filled from that path.
JUVTemplatePtr JUVTemplate::initWithDefaultTemplate()
{
    const JUVTemplatePtr fresh = create();
    return initWithTemplateAtPath(fresh->defaultTemplatePath());
}

// A folder counts as a default unless its attributes say otherwise, so missing or unreadable
// attributes also give true.
bool JUVTemplate::templateAtPathIsPartOfDefaults(const QString &folderPath)
{
    const auto attributes = readAttributes(folderPath);
    if (!attributes || !attributes->contains(HideFromDefaultSetKey))
        return true;
    return !attributes->value(HideFromDefaultSetKey).toBool();
}

// Attributes are taken first because they set the format, which decides between the rich-text and
// the HTML branch.
void JUVTemplate::setValuesFromTemplateAtPath(const QString &folderPath)
{
    if (auto attributes = readAttributes(folderPath)) {
        // Dropping the stored identifier lets the same folder be imported twice as two templates;
        // with it, both would share one folder on disk.
        attributes->remove(TemplateIdentifierKey);
        attributes->remove(HideFromDefaultSetKey);
        setValuesFromDictionary(*attributes);
    }
    const QDir folder(folderPath);
    if (m_templateFormat != HTMLFormat) {
        QTextDocument document;
        const QString package = folder.filePath(RichTextFileName);
        // Both the package folder and the text inside it could be links, so each is tested. When
        // one is refused, the document stays empty.
        if (!refusedLink(package) && !refusedLink(QDir(package).filePath(RichTextPackage::TextFileName)))
            normalizedRichText(package, &document);
        replaceUserInfoInDocument(document);
        // Written from the document even when no package was read, so a rich-text template ends up
        // with the RTF of an empty text and not with null data.
        m_RTFData = RtfWriter().write(&document);
        return;
    }

    QString error;
    auto files = SupportingFiles::readFolder(folderPath, &error);
    if (!files) {
        qCWarning(lcModel) << "couldn't read the supporting files:" << error;
        files = QList<SupportingFiles::File>();
    }
    // The logo joins the supporting files in memory; the folder being read stays untouched.
    const QImage logo = UserInfoTags::companyLogo();
    if (!logo.isNull()) {
        // A file of the same name is taken out first, so the archive holds the logo once.
        files->removeIf([](const SupportingFiles::File &file) { return file.fileName == UserInfoTags::HtmlLogoFileName; });
        files->append({UserInfoTags::HtmlLogoFileName, UserInfoTags::imageData(logo, "PNG")});
    }
    setSupportingFilesData(SupportingFiles::archive(*files));

    QString html;
    QFile index(folder.filePath(IndexFileName));
    // The size is compared before reading, so an oversized index is never loaded into memory. If
    // the file is a link, too large or cannot be opened, nothing is read from it.
    if (!refusedLink(index.fileName()) && index.open(QIODevice::ReadOnly) && index.size() <= SupportingFiles::MaximumTotalSize)
        html = QString::fromUtf8(index.readAll());
    replaceUserInfoInText(html);
    m_HTMLString = html;

    // Has to follow the assignment of the HTML, which templateVersion() searches. Version 4 pages
    // get zero margins in place of the stored or shared ones.
    if (templateVersion() > 3) {
        PageSetup setup = printInfo().value_or(PageSetup::shared());
        QPageLayout layout = setup.pageLayout();
        // The minimum is lowered first, because QPageLayout in its standard mode does not accept
        // margins below it.
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(QMarginsF());
        setup.setPageLayout(layout);
        m_printInfoData = setup.data();
    }
}

void JUVTemplate::replaceUserInfoInDocument(QTextDocument &document) const
{
    UserInfoTags::replaceInDocument(document, UserInfoTags::userValues(), UserInfoTags::companyLogo());
}

void JUVTemplate::replaceUserInfoInText(QString &text) const
{
    UserInfoTags::replaceInHtml(text, UserInfoTags::userValues());
}

// Rich text is drawn at once and the image is set on return. For HTML the files are written to the
// temporary folder first, so that the renderer has something to load; Pending tells the caller not
// to expect the picture yet.
JUVTemplate::ThumbnailResult JUVTemplate::makeThumbnail()
{
    if (m_templateFormat != RichTextFormat) {
        const TemplateThumbnail &renderer = TemplateThumbnail::current();
        if (!renderer.rendersHtml())
            return ThumbnailResult::NotAvailable;
        writeLocalFilesToDisk();
        // Hands over a shared pointer, so this throws or fails for a template that no shared
        // pointer owns.
        return renderer.renderHtml(shared_from_this()) ? ThumbnailResult::Pending : ThumbnailResult::NotAvailable;
    }
    setThumbnailFromPicture(PictureHooks::current().richTextPage(m_RTFData, printInfo().value_or(PageSetup::shared())));
    return ThumbnailResult::Made;
}

void JUVTemplate::setThumbnailFromPicture(const QImage &picture)
{
    m_thumbnailImage = PictureHooks::current().fittedPicture(picture, ThumbnailSize);
}

QString JUVTemplate::defaultTemplatesRoot()
{
    // A path in the Qt resources built into the program, so the defaults can be read but not
    // written there.
    return u":/templates"_s;
}

// An unknown type gives an empty string, which defaultTemplatePath() passes on and
// loadDefaultTemplate() takes as "nothing to load".
QString JUVTemplate::defaultTemplatesFolder(int templateType)
{
    switch (templateType) {
    case InvoiceType:
        return QDir(defaultTemplatesRoot()).filePath(InvoiceFolderName);
    case ReportType:
        return QDir(defaultTemplatesRoot()).filePath(ReportFolderName);
    case StatementType:
        return QDir(defaultTemplatesRoot()).filePath(StatementFolderName);
    default:
        return {};
    }
}

// A rich-text invoice leads to ":/templates/Default_Invoice_Templates/Basic.juvtemplate"; the type
// picks the folder and the format the template in it.
QString JUVTemplate::defaultTemplatePath() const
{
    const QString folder = defaultTemplatesFolder(m_templateType);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(m_templateFormat == HTMLFormat ? HTMLInvoiceFolderName : BasicFolderName);
}

// Fills this template in place and keeps its identifier. No thumbnail is made here, unlike in
// initWithTemplateAtPath(), so a caller who wants one must ask for it.
void JUVTemplate::loadDefaultTemplate()
{
    const QString path = defaultTemplatePath();
    if (!path.isEmpty())
        setValuesFromTemplateAtPath(path);
}
