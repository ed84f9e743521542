#pragma once

#include "foundation/objects/KeyPredicate.h"
#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"
#include "foundation/richtext/AttributedText.h"
#include "foundation/richtext/PageSetup.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextCharFormat>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class JUVTemplate;
class QTextDocument;
using JUVTemplatePtr = std::shared_ptr<JUVTemplate>;

// The user's layout for a produced document: an invoice (also used for estimates), a
// report or a statement, as rich text (RTF) or as an HTML page with supporting files.
// Stored as a folder "<identifier>.juvtemplate" in the data folder's "Templates" folder:
// "Attributes" (the template dictionary), "RichText.rtfd" or "index.html", and the
// supporting files of an HTML template.
class JUVTemplate
    : public KeyValueObject
    , public Archivable
    , public std::enable_shared_from_this<JUVTemplate>
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(int templateType READ templateType WRITE setTemplateType)
    Q_PROPERTY(int templateFormat READ templateFormat WRITE setTemplateFormat)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QByteArray RTFData READ RTFData WRITE setRTFData)
    Q_PROPERTY(QString HTMLString READ HTMLString WRITE setHTMLString)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QByteArray printInfoData READ printInfoData WRITE setPrintInfoData)
    Q_PROPERTY(QByteArray supportingFilesData READ supportingFilesData WRITE setSupportingFilesData)
    Q_PROPERTY(int index READ index WRITE setIndex)
    Q_PROPERTY(QByteArray thumbnailImageData READ thumbnailImageData WRITE setThumbnailImageData)
    Q_PROPERTY(QString typeName READ typeName)
    Q_PROPERTY(QString templateTypeName READ templateTypeName WRITE setTemplateTypeName)

public:
    enum Type { InvoiceType = 0, ReportType = 1, StatementType = 2 };
    enum Format { RichTextFormat = 0, HTMLFormat = 1 };
    // What makeThumbnail achieved.
    enum class ThumbnailResult {
        // A rich-text template's page went to the picture hooks.
        Made,
        // An HTML template's picture comes from the document renderer, which calls back.
        Pending,
        // No renderer for HTML templates is installed; the thumbnail stays as it was.
        NotAvailable,
    };

    static const QString ArchiveClassName;
    static const QString AttributesFileName;
    static const QString RichTextFileName;
    static const QString IndexFileName;
    static const QString TempIndexFileName;
    static const QString HideFromDefaultSetKey;
    static constexpr int ThumbnailSize = 128;

    // A new identifier, an invoice in rich text named "Default", index -1 and the shared
    // page set-up, which is first set to fit the page width, uncentred, portrait, with
    // margins of 72 points.
    JUVTemplate();
    ~JUVTemplate() override;
    JUVTemplate(const JUVTemplate &) = delete;
    JUVTemplate &operator=(const JUVTemplate &) = delete;

    static JUVTemplatePtr create();
    // A new template with the dictionary's known keys set on it; other keys and values of
    // the wrong type are ignored with a log line.
    static JUVTemplatePtr initWithDictionary(const QVariantMap &dictionary);
    static void registerArchiveClass();
    static QString pathExtension();

    // The stored form: always the type, format, identifier and index; the page set-up,
    // name, rich text and HTML source when set; the supporting files read from the
    // template's folder (HTML templates only); the thumbnail when there is one.
    QVariantMap dictionary() const;
    // The dictionary with the in-memory supporting files in place of the folder's.
    QVariantMap dictionaryToSendToServer() const;
    QVariantMap indexDictionary() const;
    // Sets the known keys; the result tells whether every entry was taken.
    bool setValuesFromDictionary(const QVariantMap &dictionary);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

    // The template's folder in the data folder; nothing when the identifier cannot name one.
    std::optional<QString> folderPath() const;
    // The temporary preview folder in the process's private temporary folder.
    std::optional<QString> tempFolderPath() const;

    // Nothing (null data) for a rich-text template, else the files of its folder.
    QByteArray archivedSupportFiles() const;
    static QByteArray archivedSupportFilesFromPath(const QString &folderPath);

    // Replaces the template's folder with a new one holding exactly the supporting
    // files, the document and "Attributes". False when anything failed (logged); the old
    // folder then stays.
    bool writeToDisk();
    // Writes "Attributes" and the document into a folder, making it when it is missing.
    bool writeToDiskAtPath(const QString &folderPath) const;
    bool writeSupportingFilesToDisk() const;
    // Unpacks supporting-files data into a folder; null data does nothing. The whole
    // data is checked before anything is written.
    static bool writeFileDataToPath(const QByteArray &data, const QString &folderPath);
    bool writeToDeleteDirectory() const;
    bool writeLocalFilesToDisk();
    bool writeTempIndexFileLocallyUpdateURLRequest(bool update);
    void updateURLRequest();

    // 4 for an HTML source of the paginated layout, else 3.
    int templateVersion() const;
    std::optional<PageSetup> printInfo() const;
    QString typeName() const;
    QString templateTypeName() const;
    void setTemplateTypeName(const QString &) { }
    AttributedText attributedTitle() const;
    static QTextCharFormat mainTitleAttributes();
    static QTextCharFormat subtitleAttributes();
    static KeyPredicate invoiceTemplatesPredicate();
    static KeyPredicate reportTemplatesPredicate();
    static KeyPredicate statementTemplatesPredicate();
    QString deleteMessageTitle() const;
    QString deleteMessage() const;

    // Import from template folders and the default templates.

    // A new template (new identifier) from the folder, with the user's details put in
    // and its thumbnail made.
    static JUVTemplatePtr initWithTemplateAtPath(const QString &folderPath);
    static JUVTemplatePtr initWithDefaultTemplate();
    // Whether a default folder belongs to the default set ("hideFromDefaultSet" not YES).
    static bool templateAtPathIsPartOfDefaults(const QString &folderPath);
    // Takes over the folder's template, keeping this template's identifier. Nothing is
    // written into the folder.
    void setValuesFromTemplateAtPath(const QString &folderPath);
    // Puts the user's own details in place of the user-information tags.
    void replaceUserInfoInDocument(QTextDocument &document) const;
    void replaceUserInfoInText(QString &text) const;
    ThumbnailResult makeThumbnail();
    // The picture scaled to fit, keeping its proportions, into 128 × 128 points by the
    // installed picture hooks (headless: no thumbnail).
    void setThumbnailFromPicture(const QImage &picture);
    // The default folder of the template's kind and format; empty for an unknown kind.
    QString defaultTemplatePath() const;
    // Takes over the default folder; keeps the identifier and makes no thumbnail.
    void loadDefaultTemplate();
    // The folder holding the default template folders of the three kinds.
    static QString defaultTemplatesRoot();
    static QString defaultTemplatesFolder(int templateType);

    int templateType() const { return m_templateType; }
    void setTemplateType(int type) { m_templateType = type; }
    int templateFormat() const { return m_templateFormat; }
    void setTemplateFormat(int format) { m_templateFormat = format; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QByteArray RTFData() const { return m_RTFData; }
    void setRTFData(const QByteArray &data) { m_RTFData = data; }
    QString HTMLString() const { return m_HTMLString; }
    void setHTMLString(const QString &html) { m_HTMLString = html; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QByteArray printInfoData() const { return m_printInfoData; }
    void setPrintInfoData(const QByteArray &data) { m_printInfoData = data; }
    QUrl URLRequest() const { return m_URLRequest; }
    void setURLRequest(const QUrl &url) { m_URLRequest = url; }
    QByteArray supportingFilesData() const { return m_supportingFilesData; }
    // Data that is not a safe supporting-files archive is refused with a log line.
    bool setSupportingFilesData(const QByteArray &data);
    QString tempHTMLString() const { return m_tempHTMLString; }
    void setTempHTMLString(const QString &html) { m_tempHTMLString = html; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    QImage thumbnailImage() const { return m_thumbnailImage; }
    void setThumbnailImage(const QImage &image) { m_thumbnailImage = image; }
    // TIFF of the thumbnail; empty data clears it.
    QByteArray thumbnailImageData() const;
    void setThumbnailImageData(const QByteArray &data);
    QByteArray cachedPDFData() const { return m_cachedPDFData; }
    void setCachedPDFData(const QByteArray &data) { m_cachedPDFData = data; }

private:
    QVariantMap baseDictionary() const;
    bool writeFolderContents(const QString &folderPath) const;

    int m_templateType = InvoiceType;
    int m_templateFormat = RichTextFormat;
    QString m_uniqueIdentifier;
    QByteArray m_RTFData;
    QString m_HTMLString;
    QString m_name;
    QByteArray m_printInfoData;
    QUrl m_URLRequest;
    QByteArray m_supportingFilesData;
    QString m_tempHTMLString;
    int m_index = -1;
    QImage m_thumbnailImage;
    QByteArray m_cachedPDFData;
};

Q_DECLARE_METATYPE(JUVTemplatePtr)
