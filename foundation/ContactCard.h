#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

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
    bool showAsCompany = false; // the card stands for its organization
    QList<LabeledValue> phones;
    QList<LabeledValue> emails;
    QList<Address> addresses;
    QMap<QString, QString> customFields; // by field name
    QByteArray imageData;

    bool operator==(const ContactCard &) const = default;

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
