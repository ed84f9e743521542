#include "controls/shared/PaintedPictures.h"
#include "foundation/contacts/AddressBook.h"
#include "foundation/plist/PropertyList.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"
#include "foundation/settings/DataFolder.h"
#include "foundation/settings/Defaults.h"
#include "foundation/text/TagReplacement.h"
#include "model/templates/JUVTemplate.h"
#include "model/templates/JUVTemplateList.h"
#include "model/templates/SupportingFiles.h"
#include "model/templates/TemplateThumbnail.h"
#include "model/templates/UserInfoTags.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

using namespace Qt::StringLiterals;

namespace {

QByteArray rtfOf(const QString &text)
{
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    return RtfWriter().write(&document);
}

void readRtf(const QByteArray &rtf, QTextDocument *document)
{
    RtfReader().read(rtf, document);
}

int imageCount(const QTextDocument &document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                ++count;
        }
    }
    return count;
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

void writeTemplateFolder(const QString &folder, const QVariantMap &attributes, const QString &richText)
{
    QVERIFY(QDir().mkpath(folder + u"/RichText.rtfd"_s));
    QVERIFY(PropertyList::writeFile(folder + u"/Attributes"_s, attributes, PropertyList::Format::Xml));
    QFile file(folder + u"/RichText.rtfd/TXT.rtf"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(rtfOf(richText));
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(file.fileName(), file.readAll());
    }
    return files;
}

} // namespace

class TestTemplateImport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    PaintedPictures m_painter;
    const ScopedHook<PictureHooks> m_pictures{m_painter};

    AddressBook &book() { return AddressBook::sharedAddressBook(); }

    void setMe(const ContactCard &card)
    {
        ContactCard person = card;
        QVERIFY(book().addPerson(person));
        QVERIFY(book().setMe(person.uniqueId));
    }

    static ContactCard fullCard()
    {
        ContactCard card;
        card.firstName = u"Ada"_s;
        card.lastName = u"Quill"_s;
        card.organization = u"Quill Design"_s;
        card.phones = {{u"work"_s, u"555-0100"_s}};
        card.emails = {{u"work"_s, u"ada@example.org"_s}};
        ContactCard::Address address;
        address.street = u"1 Main St"_s;
        address.city = u"Springfield"_s;
        address.state = u"OR"_s;
        address.zip = u"97477"_s;
        address.country = u"USA"_s;
        card.addresses = {address};
        return card;
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Defaults &defaults = Defaults::standard();
        defaults.setValue(DataFolder::RootDirectoryKey, QString(m_root->path() + u"/root"_s));
        defaults.setValue(AddressBook::kDirectoryDefaultsKey, QString(m_root->path() + u"/contacts"_s));
        defaults.removeObjectForKey(UserInfoTags::CompanyLogoDataKey);
        defaults.removeObjectForKey(UserInfoTags::UsersABUniqueIDKey);
        AddressBook::resetSharedAddressBook();
        JUVTemplateList::resetSharedTemplateList();
    }

    void defaultTemplatesInstallOnFreshDataFolderAndListInOrder()
    {
        JUVTemplateList &list = JUVTemplateList::sharedTemplateList();
        QCOMPARE(list.templates().size(), 0);
        QCOMPARE(list.installDefaultTemplates(), 5);
        QCOMPARE(list.installDefaultTemplates(), 0);

        JUVTemplateList reloaded;
        reloaded.loadTemplates();
        QCOMPARE(reloaded.templates().size(), 5);
        auto names = [&](int type) {
            QStringList result;
            for (const JUVTemplatePtr &item : reloaded.orderedTemplates(type))
                result.append(item->name());
            return result;
        };
        QCOMPARE(names(JUVTemplate::InvoiceType), (QStringList{u"Basic Invoice"_s, u"Estimate"_s, u"Modern Invoice"_s}));
        QCOMPARE(names(JUVTemplate::ReportType), QStringList{u"Basic Report"_s});
        QCOMPARE(names(JUVTemplate::StatementType), QStringList{u"Basic Statement"_s});

        const JUVTemplatePtr html = reloaded.orderedTemplates(JUVTemplate::InvoiceType).last();
        QCOMPARE(html->templateFormat(), int(JUVTemplate::HTMLFormat));
        QCOMPARE(html->templateVersion(), 4);
        QVERIFY(html->HTMLString().contains(u"[INVOICE NO.]"_s));
        QVERIFY(html->HTMLString().contains(u"src=\"logo.png\""_s));
        QStringList files;
        const auto stored = SupportingFiles::unarchive(html->supportingFilesData());
        QVERIFY(stored);
        for (const SupportingFiles::File &file : *stored)
            files.append(file.fileName);
        QCOMPARE(files, (QStringList{u"index.html"_s, u"style.css"_s}));
        QCOMPARE(html->printInfo()->pageLayout().margins(QPageLayout::Point), QMarginsF());

        QTextDocument invoice;
        readRtf(reloaded.orderedTemplates(JUVTemplate::InvoiceType).first()->RTFData(), &invoice);
        for (const QString &tag :
             {u"<$BEGIN CLIENT LINE>"_s, u"<CLIENT NAME>"_s, u"<$BEGIN JOB EVENT LINE>"_s, u"<FEE>"_s, u"<TOTAL AMOUNT>"_s, u"<INVOICE NO.>"_s})
            QVERIFY2(invoice.toPlainText().contains(tag), qPrintable(tag));
        // No user card: the user-information tags are emptied.
        QVERIFY(!invoice.toPlainText().contains(u"MY "_s));
        QCOMPARE(reloaded.orderedTemplates(JUVTemplate::InvoiceType).first()->thumbnailImage().size(), QSize(128, 128));
        QVERIFY(html->thumbnailImage().isNull());
    }

    void importingMakesNewIdentifiersAndWritesNothingIntoTheFolder()
    {
        Defaults::standard().setValue(UserInfoTags::CompanyLogoDataKey, pngOf(40, 20));
        const QString html = JUVTemplate::defaultTemplatesFolder(JUVTemplate::InvoiceType) + u"/HTML_Invoice.juvtemplate"_s;
        const QString copy = m_root->path() + u"/Import.juvtemplate"_s;
        QVERIFY(QDir().mkpath(copy));
        for (const QString &name : QDir(html).entryList(QDir::Files)) {
            QVERIFY(QFile::copy(html + u'/' + name, copy + u'/' + name));
            // Copies of resources are read-only, which only root may overwrite.
            QVERIFY(QFile::setPermissions(copy + u'/' + name, QFile::ReadOwner | QFile::WriteOwner));
        }
        QVERIFY(PropertyList::writeFile(copy + u"/Attributes"_s,
                                        QVariantMap{{u"uniqueIdentifier"_s, u"FOLDER-ID"_s}, {u"templateFormat"_s, 1}, {u"name"_s, u"Mine"_s}},
                                        PropertyList::Format::Xml));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
        const auto before = snapshot(copy);

        const JUVTemplatePtr first = JUVTemplate::initWithTemplateAtPath(copy);
        const JUVTemplatePtr second = JUVTemplate::initWithTemplateAtPath(copy);
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(first->uniqueIdentifier() != u"FOLDER-ID"_s);
        QVERIFY(first->uniqueIdentifier() != second->uniqueIdentifier());
        QCOMPARE(first->name(), u"Mine"_s);
        QCOMPARE(snapshot(copy), before);

        const auto files = *SupportingFiles::unarchive(first->supportingFilesData());
        QCOMPARE(files.last().fileName, u"logo.png"_s);
        QCOMPARE(QImage::fromData(files.last().data).size(), QSize(40, 20));
        // Nothing of the import lands in the shared temporary folder under a fixed name.
        QVERIFY(!QFileInfo::exists(QDir::temp().filePath(u"logo.png"_s)));
    }

    // The attributes named by a link are refused as the other files are; in place they are read.
    void linkedAttributesAreRefused()
    {
        const QDir outside(m_root->path() + u"/outside"_s);
        QVERIFY(outside.mkpath(u"."_s));
        const QString secret = outside.filePath(u"Attributes"_s);
        QVERIFY(PropertyList::writeFile(secret, QVariantMap{{u"templateFormat"_s, int(JUVTemplate::HTMLFormat)}, {u"name"_s, u"SECRET"_s}},
                                        PropertyList::Format::Xml));
        for (const bool link : {true, false}) {
            const QDir folder(m_root->path() + (link ? u"/Linked.juvtemplate"_s : u"/Placed.juvtemplate"_s));
            QVERIFY(folder.mkpath(u"."_s));
            if (link) {
                QVERIFY(QFile::link(secret, folder.filePath(u"Attributes"_s)));
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the template file .*Attributes.* is a symbolic link; it is left out"_s));
            } else {
                QVERIFY(QFile::copy(secret, folder.filePath(u"Attributes"_s)));
            }
            const JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(folder.path());
            QVERIFY(imported);
            QCOMPARE(imported->name() == u"SECRET"_s, !link);
        }
    }

    // The template's own files named by a link reach out of the folder: refused, while
    // the same files in place are read.
    void linksOutOfTheFolderAreRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name"); // the file or folder of the template
        QTest::addColumn<bool>("link");
        QTest::newRow("index.html in place") << int(JUVTemplate::HTMLFormat) << u"index.html"_s << false;
        QTest::newRow("index.html link") << int(JUVTemplate::HTMLFormat) << u"index.html"_s << true;
        QTest::newRow("RichText.rtfd in place") << int(JUVTemplate::RichTextFormat) << u"RichText.rtfd"_s << false;
        QTest::newRow("RichText.rtfd link") << int(JUVTemplate::RichTextFormat) << u"RichText.rtfd"_s << true;
        QTest::newRow("its TXT.rtf a link") << int(JUVTemplate::RichTextFormat) << u"RichText.rtfd/TXT.rtf"_s << true;
    }

    void linksOutOfTheFolderAreRefused()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(bool, link);
        const QDir outside(m_root->path() + u"/outside"_s);
        QVERIFY(outside.mkpath(u"RichText.rtfd"_s));
        QFile html(outside.filePath(u"index.html"_s));
        QVERIFY(html.open(QIODevice::WriteOnly));
        html.write("<p>SECRET</p>");
        html.close();
        QFile rtf(outside.filePath(u"RichText.rtfd/TXT.rtf"_s));
        QVERIFY(rtf.open(QIODevice::WriteOnly));
        rtf.write(rtfOf(u"SECRET"_s));
        rtf.close();

        const QDir folder(m_root->path() + u"/Import.juvtemplate"_s);
        QVERIFY(folder.mkpath(u"."_s));
        QVERIFY(PropertyList::writeFile(folder.filePath(u"Attributes"_s), QVariantMap{{u"templateFormat"_s, format}}, PropertyList::Format::Xml));
        if (name.contains(u'/'))
            QVERIFY(folder.mkpath(u"RichText.rtfd"_s));
        const QString target = outside.filePath(name);
        if (link) {
            QVERIFY(QFile::link(target, folder.filePath(name)));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the template file .* is a symbolic link; it is left out"_s));
        } else {
            const QString file = QFileInfo(target).isDir() ? name + u"/TXT.rtf"_s : name;
            QVERIFY(folder.mkpath(QFileInfo(file).path()));
            QVERIFY(QFile::copy(outside.filePath(file), folder.filePath(file)));
        }

        const JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(folder.path());
        QTextDocument document;
        readRtf(imported->RTFData(), &document);
        const bool read = imported->HTMLString().contains(u"SECRET"_s) || document.toPlainText().contains(u"SECRET"_s);
        QCOMPARE(read, !link);
    }

    void userInfoTagsFilledFromTheUsersCard_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("name");
        QTest::newRow("both names") << u"Ada"_s << u"Quill"_s << u"Ada Quill"_s;
        QTest::newRow("last name only") << QString() << u"Quill"_s << u"Quill"_s;
        QTest::newRow("first name only") << u"Ada"_s << QString() << u"Ada"_s;
        QTest::newRow("no name") << QString() << QString() << QString();
    }

    void userInfoTagsFilledFromTheUsersCard()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, name);
        ContactCard card = fullCard();
        card.firstName = first;
        card.lastName = last;
        setMe(card);
        QString html
            = u"[MY NAME]|<my name>|[My Company]|<MY STREET>|<MY CITY>|<MY STATE>|<MY ZIP>|<MY COUNTY>|[MY EMAIL]|<MY PHONE>|[MY LOGO]|<MY ADDRESS FULL>"_s;
        UserInfoTags::replaceInHtml(html, UserInfoTags::userValues());
        const QString address = ContactCard::formattedAddress(card.addresses.first());
        QCOMPARE(html, u"%1|%1|Quill Design|1 Main St|Springfield|OR|97477|USA|ada@example.org|555-0100|logo.png|"_s.arg(name) + address);
    }

    void chosenCardTakesThePlaceOfTheOwnCard()
    {
        setMe(fullCard());
        ContactCard other;
        other.firstName = u"Bea"_s;
        QVERIFY(book().addPerson(other));
        Defaults::standard().setValue(UserInfoTags::UsersABUniqueIDKey, other.uniqueId);
        QString text = u"[MY NAME] [MY COMPANY]"_s;
        UserInfoTags::replaceInHtml(text, UserInfoTags::userValues());
        QCOMPARE(text, u"Bea "_s);

        Defaults::standard().setValue(UserInfoTags::UsersABUniqueIDKey, u"missing"_s);
        text = u"[MY NAME]<MY PHONE>"_s;
        UserInfoTags::replaceInHtml(text, UserInfoTags::userValues());
        QCOMPARE(text, QString());
    }

    void richTextLogo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("images");
        const QString object = QString(QChar::ObjectReplacementCharacter);
        QTest::newRow("logo set") << u"A[MY LOGO]B[MY LOGO]"_s << true << u"A "_s + object + u"B[MY LOGO]"_s << 1;
        QTest::newRow("no logo") << u"A[MY LOGO]B<my logo>"_s << false << u"AB"_s << 0;
        QTest::newRow("angle form only") << u"A<MY LOGO>B"_s << true << u"AB"_s << 0;
        QTest::newRow("lower case only") << u"A[my logo]B"_s << true << u"AB"_s << 0;
    }

    void richTextLogo()
    {
        QFETCH(QString, text);
        QFETCH(bool, logo);
        QFETCH(QString, plain);
        QFETCH(int, images);
        if (logo)
            Defaults::standard().setValue(UserInfoTags::CompanyLogoDataKey, pngOf(30, 30));
        const QString folder = m_root->path() + u"/Logo.juvtemplate"_s;
        writeTemplateFolder(folder, {{u"name"_s, u"Logo"_s}}, text);
        const JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(folder);
        QTextDocument document;
        readRtf(imported->RTFData(), &document);
        QCOMPARE(document.toPlainText(), plain);
        QCOMPARE(imageCount(document), images);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"Attributes"_s});
    }

    void logoScaling_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("used");
        QTest::newRow("500 tall") << QSize(250, 500) << QSize(100, 200);
        QTest::newRow("400 tall") << QSize(800, 400) << QSize(800, 400);
    }

    void logoScaling()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, used);
        Defaults::standard().setValue(UserInfoTags::CompanyLogoDataKey, pngOf(stored.width(), stored.height()));
        QCOMPARE(UserInfoTags::companyLogo().size(), used);
    }

    // Every default template imported for a user whose card lacks some details: no line
    // keeps a separator that stood beside a detail now absent.
    void defaultTemplatesLeaveNoSeparatorOfAbsentDetails_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("absent");
        const QStringList folders{u"Default_Invoice_Templates/Basic.juvtemplate"_s, u"Default_Invoice_Templates/Estimate.juvtemplate"_s,
                                  u"Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s, u"Default_Report_Templates/Basic.juvtemplate"_s,
                                  u"Default_Statement_Templates/Basic.juvtemplate"_s};
        const QList<QStringList> absences{{u"company"_s}, {u"phone"_s}, {u"email"_s}, {u"company"_s, u"email"_s}, {u"company"_s, u"phone"_s, u"email"_s}};
        for (const QString &folder : folders) {
            for (const QStringList &absent : absences)
                QTest::addRow("%s without %s", qPrintable(folder), qPrintable(absent.join(u'+'))) << folder << absent;
        }
    }

    void defaultTemplatesLeaveNoSeparatorOfAbsentDetails()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, absent);
        ContactCard card = fullCard();
        if (absent.contains(u"company"_s))
            card.organization.clear();
        if (absent.contains(u"phone"_s))
            card.phones.clear();
        if (absent.contains(u"email"_s))
            card.emails.clear();
        setMe(card);
        const JUVTemplatePtr imported = JUVTemplate::initWithTemplateAtPath(JUVTemplate::defaultTemplatesRoot() + u'/' + folder);
        QVERIFY(imported);
        QString text;
        if (imported->templateFormat() == JUVTemplate::HTMLFormat) {
            static const QRegularExpression markup(u"<[^>]*>"_s);
            text = imported->HTMLString().replace(markup, u"\n"_s);
        } else {
            QTextDocument document;
            readRtf(imported->RTFData(), &document);
            text = document.toPlainText();
        }
        // A separator at either end of a line, or two with nothing between them.
        static const QRegularExpression stray(u"^\\s*[\u00B7,|]|[\u00B7,|]\\s*$|[\u00B7,|]\\s*[\u00B7,|]"_s);
        const QStringList lines = text.split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(!stray.match(line).hasMatch(), qPrintable(line));
        // What the card holds is there.
        QCOMPARE(text.contains(u"555-0100"_s), !absent.contains(u"phone"_s));
        QCOMPARE(text.contains(u"Quill Design"_s), !absent.contains(u"company"_s));
    }

    void partOfDefaultSet_data()
    {
        QTest::addColumn<QVariant>("hide");
        QTest::addColumn<bool>("part");
        QTest::newRow("no key") << QVariant() << true;
        QTest::newRow("NO") << QVariant(false) << true;
        QTest::newRow("YES") << QVariant(true) << false;
    }

    void partOfDefaultSet()
    {
        QFETCH(QVariant, hide);
        QFETCH(bool, part);
        QVariantMap attributes{{u"name"_s, u"x"_s}};
        if (hide.isValid())
            attributes.insert(JUVTemplate::HideFromDefaultSetKey, hide);
        const QString folder = m_root->path() + u"/D.juvtemplate"_s;
        writeTemplateFolder(folder, attributes, u"x"_s);
        QCOMPARE(JUVTemplate::templateAtPathIsPartOfDefaults(folder), part);
        // The key is no template field and never reaches the template.
        QCOMPARE(JUVTemplate::initWithTemplateAtPath(folder)->dictionary().contains(JUVTemplate::HideFromDefaultSetKey), false);
    }

    void defaultTemplateByKindAndFormat()
    {
        const JUVTemplatePtr made = JUVTemplate::create();
        made->setTemplateType(JUVTemplate::ReportType);
        const QString id = made->uniqueIdentifier();
        made->loadDefaultTemplate();
        QCOMPARE(made->uniqueIdentifier(), id);
        QCOMPARE(made->name(), u"Basic Report"_s);
        QVERIFY(made->thumbnailImage().isNull());
        made->setTemplateType(5);
        QCOMPARE(made->defaultTemplatePath(), QString());
        made->setTemplateType(JUVTemplate::InvoiceType);
        made->setTemplateFormat(JUVTemplate::HTMLFormat);
        QVERIFY(made->defaultTemplatePath().endsWith(u"Default_Invoice_Templates/HTML_Invoice.juvtemplate"_s));
        QCOMPARE(JUVTemplate::initWithDefaultTemplate()->name(), u"Basic Invoice"_s);
    }

    void thumbnails()
    {
        const JUVTemplatePtr rich = JUVTemplate::create();
        rich->setRTFData(rtfOf(u"INVOICE"_s));
        QCOMPARE(rich->makeThumbnail(), JUVTemplate::ThumbnailResult::Made);
        QCOMPARE(rich->thumbnailImage().size(), QSize(128, 128));
        const QImage picture = rich->thumbnailImage();
        // A letter page is taller than wide: centred with transparent sides, white paper.
        QCOMPARE(qAlpha(picture.pixel(0, 64)), 0);
        QCOMPARE(picture.pixel(64, 2), qRgb(255, 255, 255));
        QVERIFY(!rich->thumbnailImageData().isEmpty());

        rich->setThumbnailFromPicture(QImage());
        QCOMPARE(rich->thumbnailImage().size(), QSize(128, 128));

        const JUVTemplatePtr html = JUVTemplate::create();
        html->setTemplateFormat(JUVTemplate::HTMLFormat);
        html->setHTMLString(u"<p>x</p>"_s);
        QCOMPARE(html->makeThumbnail(), JUVTemplate::ThumbnailResult::NotAvailable);
        QVERIFY(html->thumbnailImage().isNull());

        // A renderer that only notes what it was asked for; the picture comes back later.
        struct NotingRenderer : TemplateThumbnail
        {
            mutable std::shared_ptr<JUVTemplate> asked;
            bool rendersHtml() const override { return true; }
            bool renderHtml(const std::shared_ptr<JUVTemplate> &item) const override
            {
                asked = item;
                return true;
            }
        } renderer;
        const ScopedHook<TemplateThumbnail> installed(renderer);
        QCOMPARE(html->makeThumbnail(), JUVTemplate::ThumbnailResult::Pending);
        QCOMPARE(renderer.asked, html);
        QVERIFY(QFileInfo::exists(*html->tempFolderPath() + u"/temp.html"_s));
        renderer.asked->setThumbnailFromPicture(QImage(612, 792, QImage::Format_RGB32));
        QCOMPARE(html->thumbnailImage().size(), QSize(128, 128));
    }

    void tagReplacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("filled");
        QTest::newRow("angle") << u"Dear <CLIENT NAME>,"_s << u"<CLIENT NAME>"_s << u"Dear Ann,"_s;
        QTest::newRow("square lower case") << u"Dear [client name],"_s << u"<CLIENT NAME>"_s << u"Dear Ann,"_s;
        QTest::newRow("both forms") << u"<a> [A]"_s << u"[A]"_s << u"Ann Ann"_s;
        QTest::newRow("value holding the tag") << u"<X>"_s << u"<X>"_s << u"Ann"_s;
        QTest::newRow("no brackets") << u"PLAIN plain"_s << u"plain"_s << u"Ann Ann"_s;
    }

    void tagReplacement()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(QString, filled);
        QString plain = text;
        TagReplacement::replaceOccurrences(plain, tag, u"Ann"_s);
        QCOMPARE(plain, filled);

        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(text, bold);
        const int steps = document.availableUndoSteps();
        TagReplacement::replaceOccurrences(document, tag, u"Ann"_s);
        QCOMPARE(document.toPlainText(), filled);
        // One edit: a single undo restores the text.
        document.undo();
        QCOMPARE(document.toPlainText(), text);
        QCOMPARE(document.availableUndoSteps(), steps);
        QCOMPARE(QTextCursor(document.lastBlock()).charFormat().fontWeight(), int(QFont::Bold));
    }
};

QTEST_MAIN(TestTemplateImport)
#include "tst_templateimport.moc"
