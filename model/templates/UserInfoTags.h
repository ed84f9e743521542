#pragma once

#include "foundation/contacts/ContactCard.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

// The user's own details that a template receives once, when it is imported: the
// company logo and the name, company, address, e-mail and phone of the user's card.
class UserInfoTags
{
public:
    static const QString LogoTag;
    // A PNG file: web pages do not show TIFF images.
    static const QString HtmlLogoFileName;
    static const QString CompanyLogoDataKey;
    static const QString UsersABUniqueIDKey;

    // Tag and value, in the order they are filled.
    using Values = QList<std::pair<QString, QString>>;

    // The values of every tag but the logo from a card; all empty without one.
    static Values valuesFromCard(const std::optional<ContactCard> &card);
    // The card of the user default "usersABUniqueID" when set, else the address book's
    // own card of the user.
    static std::optional<ContactCard> userCard();
    static Values userValues();

    // The image of the user default "companyLogoData" (image file data), scaled to fit
    // 200 × 200 points when it is taller than 400; null without a readable logo.
    static QImage companyLogo();
    static QImage scaledLogo(const QImage &image);
    // The image as file data of the format ("TIFF" for stored thumbnails, "PNG" for the
    // logo file of an HTML template).
    static QByteArray imageData(const QImage &image, const char *format);

    // Rich text: the first "[MY LOGO]" exactly so written becomes a space and the logo;
    // without a logo or that text, every form of the tag goes. Then the other tags.
    static void replaceInDocument(QTextDocument &document, const Values &values, const QImage &logo);
    // HTML source: the logo tag becomes the file name of the logo, then the other tags.
    static void replaceInHtml(QString &html, const Values &values);
};
