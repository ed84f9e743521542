/*
 * Fills the user's own details into templates by replacing fixed tags in rich text or HTML. The
 * details come from a contact card, either the one chosen in the settings or the address book's
 * own card, and become pairs of tag and value. Both replacement methods take these pairs, but
 * treat the logo differently: a document receives the picture itself, HTML only a file name.
 */
#include "model/templates/UserInfoTags.h"

#include "foundation/contacts/AddressBook.h"
#include "foundation/settings/Defaults.h"
#include "foundation/text/TagReplacement.h"

#include <QBuffer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

using namespace Qt::StringLiterals;

const QString UserInfoTags::LogoTag = u"[MY LOGO]"_s;
const QString UserInfoTags::HtmlLogoFileName = u"logo.png"_s;
// These keys name stored settings, so changing one hides values already saved under it.
const QString UserInfoTags::CompanyLogoDataKey = u"companyLogoData"_s;
const QString UserInfoTags::UsersABUniqueIDKey = u"usersABUniqueID"_s;

namespace {

const QString NameTag = u"[MY NAME]"_s;
const QString CompanyTag = u"[MY COMPANY]"_s;
const QString AddressFullTag = u"<MY ADDRESS FULL>"_s;
const QString CityTag = u"<MY CITY>"_s;
const QString StreetTag = u"<MY STREET>"_s;
const QString StateTag = u"<MY STATE>"_s;
const QString CountryTag = u"<MY COUNTY>"_s;
const QString ZipTag = u"<MY ZIP>"_s;
const QString EmailTag = u"<MY EMAIL>"_s;
const QString PhoneTag = u"<MY PHONE>"_s;
const QString LogoResourceName = u"juvo-logo:logo.png"_s;

constexpr int TallLogo = 400;
constexpr int LogoBox = 200;

} // namespace

// Without a card each value is empty, so the tags are replaced by nothing instead of showing in
// the document. The space in the name appears only when both parts exist: a first name "Ann" alone
// gives "Ann".
UserInfoTags::Values UserInfoTags::valuesFromCard(const std::optional<ContactCard> &card)
{
    ContactCard empty;
    const ContactCard &c = card ? *card : empty;
    QString name = c.firstName;
    if (!c.firstName.isEmpty() && !c.lastName.isEmpty())
        name += u' ';
    name += c.lastName;
    const auto address = c.primaryAddress();
    const ContactCard::Address a = address.value_or(ContactCard::Address());
    return {{NameTag, name},
            {CompanyTag, c.organization},
            {AddressFullTag, address ? ContactCard::formattedAddress(a) : QString()},
            {CityTag, a.city},
            {StreetTag, a.street},
            {StateTag, a.state},
            {CountryTag, a.country},
            {ZipTag, a.zip},
            {EmailTag, c.primaryEmail()},
            {PhoneTag, c.primaryPhone()}};
}

std::optional<ContactCard> UserInfoTags::userCard()
{
    const AddressBook &book = AddressBook::sharedAddressBook();
    const QString chosen = Defaults::standard().stringForKey(UsersABUniqueIDKey);
    // A stored choice decides alone: if its lookup finds no card, me() is not tried instead.
    if (!chosen.isEmpty())
        return book.personForUniqueId(chosen);
    return book.me();
}

UserInfoTags::Values UserInfoTags::userValues()
{
    return valuesFromCard(userCard());
}

QImage UserInfoTags::companyLogo()
{
    const QByteArray data = Defaults::standard().dataForKey(CompanyLogoDataKey);
    if (data.isEmpty())
        return {};
    return scaledLogo(QImage::fromData(data));
}

QImage UserInfoTags::scaledLogo(const QImage &image)
{
    // Only the height decides: 1000 × 500 becomes 200 × 100, while 2000 × 300 stays as it is. A
    // null image has height 0 and passes through.
    if (image.height() > TallLogo)
        return image.scaled(LogoBox, LogoBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray UserInfoTags::imageData(const QImage &image, const char *format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

void UserInfoTags::replaceInDocument(QTextDocument &document, const Values &values, const QImage &logo)
{
    QTextCursor edit(&document);
    // The edit block joins all replacements into a single undo step.
    edit.beginEditBlock();
    const QTextCursor found = logo.isNull() ? QTextCursor() : document.find(LogoTag, 0, QTextDocument::FindCaseSensitively);
    if (!found.isNull()) {
        // The picture is registered under the same name the image format uses below; the document
        // finds it by that name.
        document.addResource(QTextDocument::ImageResource, QUrl(LogoResourceName), logo);
        QTextCursor cursor = found;
        const QTextCharFormat format = cursor.charFormat();
        // The found cursor has the tag selected, so inserting the space removes the tag, and the
        // picture then follows the space.
        cursor.insertText(u" "_s, format);
        QTextImageFormat image;
        image.setName(LogoResourceName);
        image.setWidth(logo.width());
        image.setHeight(logo.height());
        cursor.insertImage(image);
    } else {
        TagReplacement::replaceOccurrences(document, LogoTag, QString());
    }
    for (const auto &[tag, value] : values)
        TagReplacement::replaceOccurrences(document, tag, value);
    edit.endEditBlock();
}

void UserInfoTags::replaceInHtml(QString &html, const Values &values)
{
    // Only the name is inserted; the picture file has to be supplied separately under
    // HtmlLogoFileName.
    TagReplacement::replaceOccurrences(html, LogoTag, HtmlLogoFileName);
    for (const auto &[tag, value] : values)
        TagReplacement::replaceOccurrences(html, tag, value);
}
