#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "model/accounts/ArchivedInvoice.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "model/templates/SupportingFiles.h"
#include "tests/DiskCutsShort.h"
#include "tests/FilesBelow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QByteArray rtfOf(const QString &text, bool bold = false)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(text, format);
    return RtfWriter().write(&document);
}

QString plainText(const QByteArray &rtf)
{
    QTextDocument document;
    RtfReader().read(rtf, &document);
    return document.toPlainText();
}

QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void writeAttributes(const QString &folder, const QVariantMap &attributes)
{
    QDir().mkpath(folder);
    QVERIFY(PropertyList::writeFile(QDir(folder).filePath(u"Attributes"_s), attributes, PropertyList::Format::Xml));
}

QList<SupportingFiles::File> filesOf(const QByteArray &data)
{
    return SupportingFiles::unarchive(data).value_or(QList<SupportingFiles::File>());
}

// Saves the content into the folder the way a user's data is saved: the file written, or
// nothing when the save is refused.
using Save = std::function<QString(const QString &folder, const QByteArray &content)>;

} // namespace

Q_DECLARE_METATYPE(Save)

class TestTemplate : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;

    QString templatesPath() const { return JUVTemplateList::savePath(); }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Defaults::standard().setValue(DataFolder::RootDirectoryKey, m_root->path());
        JUVTemplateList::resetSharedTemplateList();
    }

    void newTemplateHasDefaults()
    {
        const JUVTemplatePtr made = JUVTemplate::create();
        QCOMPARE(made->uniqueIdentifier().size(), 36);
        QCOMPARE(made->templateType(), 0);
        QCOMPARE(made->templateFormat(), 0);
        QCOMPARE(made->name(), u"Default"_s);
        QCOMPARE(made->index(), -1);
        const auto setup = made->printInfo();
        QVERIFY(setup);
        QCOMPARE(setup->pageLayout().margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
        QCOMPARE(setup->pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(setup->horizontalPagination(), PageSetup::Pagination::FitToPage);
        QVERIFY(!setup->isHorizontallyCentered());
        QCOMPARE(PageSetup::shared(), *setup);
    }

    void richTextTemplateRoundTripsThroughItsFolder()
    {
        const JUVTemplatePtr original = JUVTemplate::create();
        original->setTemplateType(JUVTemplate::StatementType);
        original->setName(u"Monthly"_s);
        original->setIndex(3);
        original->setRTFData(rtfOf(u"Statement for <CLIENT NAME>"_s, true));
        original->setThumbnailImage(QImage(16, 16, QImage::Format_ARGB32));
        QVERIFY(original->writeToDisk());

        const QString folder = *original->folderPath();
        QCOMPARE(entries(folder), (QStringList{u"Attributes"_s, u"RichText.rtfd"_s}));
        QVERIFY(!original->dictionary().contains(u"supportingFilesData"_s));

        JUVTemplateList list;
        list.loadTemplates();
        QCOMPARE(list.templates().size(), 1);
        const JUVTemplatePtr loaded = list.templates().first();
        QCOMPARE(loaded->uniqueIdentifier(), original->uniqueIdentifier());
        QCOMPARE(loaded->templateType(), 2);
        QCOMPARE(loaded->name(), u"Monthly"_s);
        QCOMPARE(loaded->index(), 3);
        QCOMPARE(loaded->printInfoData(), original->printInfoData());
        QCOMPARE(plainText(loaded->RTFData()), u"Statement for <CLIENT NAME>"_s);
        QCOMPARE(loaded->thumbnailImage().size(), QSize(16, 16));
    }

    void htmlTemplateFolderHoldsExactlyTheGivenFiles()
    {
        const JUVTemplatePtr html = JUVTemplate::create();
        html->setTemplateFormat(JUVTemplate::HTMLFormat);
        html->setHTMLString(u"<p>[CLIENT NAME]</p>"_s);
        QVERIFY(html->setSupportingFilesData(SupportingFiles::archive({{u"style.css"_s, "p{}"}, {u"old.png"_s, "png"}, {u"index.html"_s, "stale"}})));
        QVERIFY(html->writeToDisk());
        const QString folder = *html->folderPath();
        QCOMPARE(entries(folder), (QStringList{u"Attributes"_s, u"index.html"_s, u"old.png"_s, u"style.css"_s}));

        // A later write without a file leaves it out, whatever the folder held.
        QVERIFY(html->setSupportingFilesData(SupportingFiles::archive({{u"style.css"_s, "p{color:red}"}})));
        QVERIFY(html->writeToDisk());
        QCOMPARE(entries(folder), (QStringList{u"Attributes"_s, u"index.html"_s, u"style.css"_s}));
        QCOMPARE(entries(templatesPath()), QStringList{QFileInfo(folder).fileName()});

        JUVTemplateList list;
        list.loadTemplates();
        const JUVTemplatePtr loaded = list.templates().first();
        QCOMPARE(loaded->HTMLString(), u"<p>[CLIENT NAME]</p>"_s);
        const auto stored = filesOf(loaded->supportingFilesData());
        QCOMPARE(stored, (QList<SupportingFiles::File>{{u"index.html"_s, "<p>[CLIENT NAME]</p>"}, {u"style.css"_s, "p{color:red}"}}));
        QCOMPARE(filesOf(loaded->dictionary().value(u"supportingFilesData"_s).toByteArray()), stored);
    }

    void htmlTemplateWithoutFolderHasEmptySupportingFiles()
    {
        const JUVTemplatePtr html = JUVTemplate::create();
        html->setTemplateFormat(JUVTemplate::HTMLFormat);
        const QVariant files = html->dictionary().value(u"supportingFilesData"_s);
        QVERIFY(files.isValid());
        QCOMPARE(filesOf(files.toByteArray()).size(), 0);
        QVERIFY(!html->dictionaryToSendToServer().contains(u"supportingFilesData"_s));
    }

    void unsafeSupportingFilesAreRefusedBeforeAnyWrite_data()
    {
        QTest::addColumn<QList<SupportingFiles::File>>("files");
        const SupportingFiles::File good{u"good.css"_s, "x"};
        QTest::newRow("parent") << QList<SupportingFiles::File>{good, {u"../escape.txt"_s, "x"}};
        QTest::newRow("slash") << QList<SupportingFiles::File>{good, {u"a/b.txt"_s, "x"}};
        QTest::newRow("absolute") << QList<SupportingFiles::File>{good, {u"/tmp/x"_s, "x"}};
        QTest::newRow("empty") << QList<SupportingFiles::File>{good, {QString(), "x"}};
        QTest::newRow("dot dot") << QList<SupportingFiles::File>{good, {u".."_s, "x"}};
        QTest::newRow("attributes") << QList<SupportingFiles::File>{good, {u"Attributes"_s, "x"}};
        QTest::newRow("twice") << QList<SupportingFiles::File>{good, good};
        QList<SupportingFiles::File> many;
        for (int i = 0; i <= SupportingFiles::MaximumFileCount; ++i)
            many.append({u"f%1"_s.arg(i), "x"});
        QTest::newRow("too many") << many;
        QTest::newRow("too large") << QList<SupportingFiles::File>{good, {u"big.bin"_s, QByteArray(SupportingFiles::MaximumTotalSize, 'x')}};
    }

    void unsafeSupportingFilesAreRefusedBeforeAnyWrite()
    {
        QFETCH(QList<SupportingFiles::File>, files);
        const QString direct = QDir(m_root->path()).filePath(u"direct/inner"_s);
        QVERIFY(!SupportingFiles::writeIntoFolder(direct, files));
        QVERIFY(!SupportingFiles::writeIntoFolder(direct, {{u"a\0b"_s, "x"}}));
        QVERIFY(!QFileInfo::exists(direct));
        const QByteArray data = SupportingFiles::archive(files);
        QVERIFY(!SupportingFiles::unarchive(data));

        const JUVTemplatePtr html = JUVTemplate::create();
        html->setTemplateFormat(JUVTemplate::HTMLFormat);
        QVERIFY(!html->setSupportingFilesData(data));
        QVERIFY(html->supportingFilesData().isNull());
        const QString target = QDir(m_root->path()).filePath(u"unpack/inner"_s);
        QVERIFY(!JUVTemplate::writeFileDataToPath(data, target));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(QDir(m_root->path()).filePath(u"unpack/escape.txt"_s)));
    }

    void damagedSupportingFilesDataIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not a property list") << QByteArray("garbage");
        QTest::newRow("not a list") << PropertyList::toBinary(QVariantMap{{u"a"_s, 1}});
        QTest::newRow("entry without data") << PropertyList::toBinary(QVariantList{QVariantMap{{u"fileName"_s, u"a"_s}}});
        QTest::newRow("name not text") << PropertyList::toBinary(QVariantList{QVariantMap{{u"fileName"_s, 3}, {u"data"_s, QByteArray("x")}}});
    }

    void damagedSupportingFilesDataIsRefused()
    {
        QFETCH(QByteArray, data);
        QString error;
        QVERIFY(!SupportingFiles::unarchive(data, &error));
        QVERIFY(!error.isEmpty());
    }

    void folderEntriesThatAreNotFilesAreSkipped()
    {
        const QString folder = QDir(m_root->path()).filePath(u"t.juvtemplate"_s);
        writeFile(folder + u"/Attributes"_s, "x");
        writeFile(folder + u"/RichText.rtfd/TXT.rtf"_s, "{\\rtf1 x}");
        writeFile(folder + u"/a.css"_s, "css");
        writeFile(m_root->path() + u"/secret"_s, "secret");
        QVERIFY(QFile::link(m_root->path() + u"/secret"_s, folder + u"/link"_s));
        const auto files = filesOf(JUVTemplate::archivedSupportFilesFromPath(folder));
        QCOMPARE(files, (QList<SupportingFiles::File>{{u"a.css"_s, "css"}}));
        QCOMPARE(filesOf(JUVTemplate::archivedSupportFilesFromPath(folder + u"/missing"_s)).size(), 0);
    }

    void loadingTakesFolderNamesAndPlacesUnindexedTemplates()
    {
        const QDir templates(templatesPath());
        writeAttributes(templates.filePath(u"abc.juvtemplate"_s), {{u"uniqueIdentifier"_s, u"xyz"_s}, {u"index"_s, 5}, {u"name"_s, u"A"_s}});
        writeAttributes(templates.filePath(u"b.juvtemplate"_s), {{u"index"_s, -1}, {u"name"_s, u"B"_s}});
        writeAttributes(templates.filePath(u"c.juvtemplate"_s), {{u"index"_s, 5}, {u"name"_s, u"C"_s}, {u"bogus"_s, u"ignored"_s}});
        QDir().mkpath(templates.filePath(u"d.juvtemplate"_s)); // no attributes at all
        writeAttributes(templates.filePath(u"other.folder"_s), {{u"name"_s, u"Other"_s}});
        writeFile(templates.filePath(u"e.juvtemplate/index.html"_s), "\xff\xfe not utf-8");

        JUVTemplateList list;
        list.loadTemplates();
        QStringList ids, names;
        QList<int> indexes;
        for (const JUVTemplatePtr &item : list.templates()) {
            ids.append(item->uniqueIdentifier());
            names.append(item->name());
            indexes.append(item->index());
        }
        QCOMPARE(ids, (QStringList{u"abc"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
        QCOMPARE(names, (QStringList{u"A"_s, u"B"_s, u"C"_s, u"Default"_s, u"Default"_s}));
        QCOMPARE(indexes, (QList<int>{5, 1, 5, 3, 4}));
        // Every loaded template carries rich text, an empty one when it has no package.
        QCOMPARE(plainText(list.templates().at(1)->RTFData()), QString());
        QVERIFY(!list.templates().at(1)->RTFData().isEmpty());
        QVERIFY(list.templates().at(4)->HTMLString().isNull());
    }

    void onlyKnownKeysOfRightTypeAreTaken()
    {
        const JUVTemplatePtr made = JUVTemplate::initWithDictionary({{u"name"_s, u"Kept"_s},
                                                                     {u"templateType"_s, 1},
                                                                     {u"index"_s, u"seven"_s},
                                                                     {u"hideFromDefaultSet"_s, true},
                                                                     {u"typeName"_s, u"HTML"_s},
                                                                     {u"URLRequest"_s, u"file:///etc"_s}});
        QCOMPARE(made->name(), u"Kept"_s);
        QCOMPARE(made->templateType(), 1);
        QCOMPARE(made->index(), -1);
        QCOMPARE(made->typeName(), u"RTF"_s);
        QVERIFY(!made->URLRequest().toLocalFile().startsWith(u"/etc"_s));
    }

    void identifierThatIsNoFolderNameIsNotWritten_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("parent path") << u"../../outside"_s;
        QTest::newRow("slash") << u"a/b"_s;
        QTest::newRow("empty") << QString();
    }

    void identifierThatIsNoFolderNameIsNotWritten()
    {
        QFETCH(QString, identifier);
        const JUVTemplatePtr made = JUVTemplate::create();
        made->setUniqueIdentifier(identifier);
        QVERIFY(!made->writeToDisk());
        QVERIFY(!made->writeToDeleteDirectory());
        QCOMPARE(entries(templatesPath()), QStringList());
        QVERIFY(!QFileInfo::exists(QDir(templatesPath()).filePath(u"../../outside.juvtemplate"_s)));
    }

    void deleteRemovesTheFolder()
    {
        const JUVTemplatePtr made = JUVTemplate::create();
        QVERIFY(made->writeToDisk());
        QVERIFY(made->writeToDeleteDirectory());
        QVERIFY(!QFileInfo::exists(*made->folderPath()));
    }

    void previewFolderHoldsWorkingCopy()
    {
        const JUVTemplatePtr html = JUVTemplate::create();
        html->setTemplateFormat(JUVTemplate::HTMLFormat);
        html->setHTMLString(u"<p>stored</p>"_s);
        QVERIFY(html->setSupportingFilesData(SupportingFiles::archive({{u"style.css"_s, "p{}"}})));
        QVERIFY(html->writeLocalFilesToDisk());
        const QString folder = *html->tempFolderPath();
        QVERIFY(folder.startsWith(JUVTemplateList::tempSavePath()));
        QCOMPARE(entries(folder), (QStringList{u"style.css"_s, u"temp.html"_s}));
        QCOMPARE(html->URLRequest(), QUrl::fromLocalFile(folder + u"/temp.html"_s));

        html->setTempHTMLString(u"<p>edited</p>"_s);
        QVERIFY(html->writeTempIndexFileLocallyUpdateURLRequest(true));
        QFile temp(folder + u"/temp.html"_s);
        QVERIFY(temp.open(QIODevice::ReadOnly));
        QCOMPARE(temp.readAll(), QByteArray("<p>edited</p>"));

        html->setTempHTMLString(QString());
        html->updateURLRequest();
        QCOMPARE(html->URLRequest(), QUrl::fromLocalFile(folder + u"/index.html"_s));
    }

    void templateVersion_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("version");
        QTest::newRow("plain page") << u"<body><p>x</p></body>"_s << 3;
        QTest::newRow("body class") << u"<div class=\"juvo_body\">"_s << 4;
        QTest::newRow("header class in capitals") << u"<DIV CLASS=\"JUVO_HEADER\">"_s << 4;
        QTest::newRow("other class") << u"<div class=\"juvo_bodyx\">"_s << 3;
    }

    void templateVersion()
    {
        QFETCH(QString, html);
        QFETCH(int, version);
        const JUVTemplatePtr made = JUVTemplate::create();
        made->setTemplateFormat(JUVTemplate::HTMLFormat);
        made->setHTMLString(html);
        QCOMPARE(made->templateVersion(), version);
    }

    void namesAndMessagesByKind_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("message");
        const QString invoices = u"Are you sure you want to delete the selected invoice templates?"_s;
        const QString reports = u"Are you sure you want to delete the selected report templates?"_s;
        QTest::newRow("invoice") << 0 << u"Invoice"_s << invoices;
        QTest::newRow("report") << 1 << u"Report"_s << reports;
        QTest::newRow("statement") << 2 << u"Statement"_s << reports;
        QTest::newRow("unknown") << 7 << u"Statement"_s << reports;
    }

    void namesAndMessagesByKind()
    {
        QFETCH(int, type);
        QFETCH(QString, typeName);
        QFETCH(QString, message);
        const JUVTemplatePtr made = JUVTemplate::create();
        made->setTemplateType(type);
        made->setName(u"Plain"_s);
        QCOMPARE(made->templateTypeName(), typeName);
        QCOMPARE(made->deleteMessage(), message);
        QCOMPARE(made->attributedTitle().toPlainText(), u"Plain\nRTF - "_s + typeName);
    }

    void listTravelsAsKeyedArchive()
    {
        JUVTemplateList list;
        const JUVTemplatePtr first = JUVTemplate::create();
        first->setName(u"One"_s);
        const JUVTemplatePtr second = JUVTemplate::create();
        second->setTemplateFormat(JUVTemplate::HTMLFormat);
        second->setHTMLString(u"<p/>"_s);
        list.setTemplates({first, second});
        QString error;
        const auto copies = JUVTemplateList::templatesFromArchive(list.archivedTemplates(), &error);
        QVERIFY2(copies, qPrintable(error));
        QCOMPARE(copies->size(), 2);
        QCOMPARE(copies->at(0)->dictionary(), first->dictionary());
        QCOMPARE(copies->at(1)->HTMLString(), u"<p/>"_s);
    }

    void archivedDictionaryWithoutIdentifierKeepsNewOne()
    {
        const JUVTemplatePtr source = JUVTemplate::create();
        source->setName(u"From afar"_s);
        QVariantMap dictionary = source->dictionary();
        dictionary.remove(u"uniqueIdentifier"_s);
        KeyedArchiver archiver;
        archiver.encodeValue(dictionary, u"dictionary"_s);
        KeyedUnarchiver coder(archiver.finishEncoding());
        JUVTemplate made;
        const QString fresh = made.uniqueIdentifier();
        QVERIFY(made.initWithCoder(coder));
        QCOMPARE(made.name(), u"From afar"_s);
        QCOMPARE(made.uniqueIdentifier(), fresh);
    }

    void orderedTemplatesByKind()
    {
        JUVTemplateList list;
        auto make = [](int type, int index, const QString &name) {
            JUVTemplatePtr made = JUVTemplate::create();
            made->setTemplateType(type);
            made->setIndex(index);
            made->setName(name);
            return made;
        };
        list.setTemplates({make(0, 2, u"c"_s), make(1, 0, u"r"_s), make(0, 0, u"a"_s), make(0, 2, u"d"_s), make(2, 1, u"s"_s)});
        QStringList names;
        for (const JUVTemplatePtr &item : list.orderedTemplates(JUVTemplate::InvoiceType))
            names.append(item->name());
        QCOMPARE(names, (QStringList{u"a"_s, u"c"_s, u"d"_s}));
        QCOMPARE(JUVTemplate::statementTemplatesPredicate().filtered(list.templates()).size(), 1);
        list.removeObjectFromTemplatesAtIndex(0);
        list.insertObjectInTemplatesAtIndex(make(1, 4, u"q"_s), 99);
        QCOMPARE(list.templates().last()->name(), u"q"_s);
        QCOMPARE(list.orderedTemplates(JUVTemplate::ReportType).size(), 2);
    }

    void aWriteTheDiskCutsShortKeepsTheOldFile_data()
    {
        QTest::addColumn<Save>("save");
        QTest::newRow("a template's page") << Save([page = JUVTemplate::create()](const QString &folder, const QByteArray &content) {
            page->setTemplateFormat(JUVTemplate::HTMLFormat);
            page->setHTMLString(QString::fromUtf8(content));
            return page->writeToDiskAtPath(folder) ? QDir(folder).filePath(JUVTemplate::IndexFileName) : QString();
        });
        QTest::newRow("a template's supporting file") << Save([](const QString &folder, const QByteArray &content) {
            return SupportingFiles::writeIntoFolder(folder, {{u"logo.png"_s, content}}) ? QDir(folder).filePath(u"logo.png"_s) : QString();
        });
        // The copy a document is sent or exported with.
        QTest::newRow("an archived document's XML copy") << Save([](const QString &, const QByteArray &content) {
            ArchivedInvoice invoice;
            invoice.setUniqueIdentifier(u"7D2C51A0-3B1E-4C8F-9A55-0E4B7C2D9F11"_s);
            invoice.setXMLString(QString::fromUtf8(content));
            return invoice.XMLPath();
        });
    }

    // A disk that takes only part of the bytes (full, or over a size limit, as here) fails
    // the save and leaves the old file whole, with nothing beside it.
    void aWriteTheDiskCutsShortKeepsTheOldFile()
    {
        QFETCH(Save, save);
        const QString written = save(m_root->path(), "old");
        QVERIFY(QFile::exists(written));
        const QString folder = QFileInfo(written).path();
        const QMap<QString, QByteArray> before = filesBelow(folder);

        QString refused = written;
        {
            const DiskCutsShort full(1024);
            refused = save(m_root->path(), QByteArray(8192, 'x'));
        }
        QCOMPARE(refused, QString());
        QCOMPARE(filesBelow(folder), before);
    }
};

QTEST_MAIN(TestTemplate)
#include "tst_template.moc"
