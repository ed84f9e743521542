#pragma once

#include "foundation/contacts/ContactCard.h"
#include "foundation/contacts/ContactGroup.h"
#include "foundation/contacts/VCard.h"

#include <QString>
#include <QStringList>

// What the properties of a vCard mean for the address book: people as version 3.0 cards
// (names, organization, company flag, phones, e-mail addresses, addresses and related
// names with labels and the preferred value, note, photo, custom X- properties), groups
// as version 4.0 cards of the kind "group" with their members as urn:uuid references.
// A record's identifier is its vCard UID followed by ":ABPerson" or ":ABGroup".
class ContactVCard
{
public:
    static const QString kPersonSuffix;
    static const QString kGroupSuffix;

    static bool isGroup(const VCard &card);

    // customProperties: the registered custom property names whose X- properties become
    // custom fields; other X- properties are kept as other lines.
    static ContactCard person(const VCard &card, const QStringList &customProperties = {});
    static VCard vCard(const ContactCard &person);

    static ContactGroup group(const VCard &card);
    static VCard vCard(const ContactGroup &group);

    // The vCard UID of a record identifier (the identifier without its suffix).
    static QString uid(const QString &identifier);
    // The X- property name of a custom property: "X-" and the name in upper case with
    // every character but letters, digits and hyphens made a hyphen.
    static QString customPropertyName(const QString &propertyName);
    // Whether that X- name is free for a custom property (not one this mapping reads).
    static bool isCustomPropertyNameFree(const QString &propertyName);
};
