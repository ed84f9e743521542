#pragma once

#include <QString>
#include <QStringList>

// One group of the address book: a name and the identifiers of its people.
struct ContactGroup
{
    QString uniqueId;
    QString name;
    QStringList memberIds; // person identifiers, in order
    // Content lines of the group's vCard that no field above holds (see ContactCard).
    QStringList otherVCardLines;

    bool operator==(const ContactGroup &) const = default;
};
