#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One address-book card: a person or a company. A plain value that the
// address book reads from and writes to vCards; empty texts mean "none".
struct ContactCard
{
    // A phone number or e-mail address with its label ("work", "home", ...).
    struct LabeledValue
    {
        QString label;
        QString value;
        bool operator==(const LabeledValue &) const = default;
    };

    struct Address
    {
        QString label;
        QString street;
        QString city;
        QString state;
        QString zip;
        QString country;
        QString countryCode;
        bool operator==(const Address &) const = default;
    };

    QString uniqueId;
    QString firstName;
    QString lastName;
    QString middleName;
    QString title;
    QString suffix;
    QString nickname;
    QString organization;
    QString department;
    bool showAsCompany = false; // the card stands for its organization
    QList<LabeledValue> phones;
    QList<LabeledValue> emails;
    QList<Address> addresses;
    QList<LabeledValue> relatedNames;
    // Which value of each list is the primary one; out of range means the first.
    int primaryPhoneIndex = 0;
    int primaryEmailIndex = 0;
    int primaryAddressIndex = 0;
    int primaryRelatedNameIndex = 0;
    QString note;
    QMap<QString, QString> customFields; // by field name
    QByteArray imageData;
    // Content lines of the card's vCard that no field above holds, kept so that writing
    // the card back loses nothing another program stored in it.
    QStringList otherVCardLines;

    bool operator==(const ContactCard &) const = default;

    // The primary values; empty or nothing when the list is empty.
    QString primaryPhone() const;
    QString primaryEmail() const;
    std::optional<Address> primaryAddress() const;

    // The address as lines of plain text: street, then the town line in the order of the
    // address's country (postal code before the town in most of Europe), then the country.
    static QString formattedAddress(const Address &address);

    // The display name: the organization of a company card; else "first last";
    // else whichever of first name, last name and organization exists; else
    // empty.
    QString zyrmFormattedCompanyFirstLastName() const;

    // Orderings ignoring case, -1, 0 or 1: by organization, falling back to the
    // last name when there is no organization; by last name, falling back to
    // the organization; by organization only.
    int compareCompanyAndLastName(const ContactCard &other) const;
    int compareLastName(const ContactCard &other) const;
    int compareCompanyName(const ContactCard &other) const;
};
