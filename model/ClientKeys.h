#pragma once

#include "model/StoredForm.h"

#include <QString>

// The keys of the client list's rows: stored record keys, the copies' archive keys and
// the property keys of their change notifications.
namespace ClientKeys {
// Every row has these, a group's as a client's.
inline const QString UniqueIdentifier = QStringLiteral("uniqueIdentifier");
inline const QString ClientStatus = QStringLiteral("clientStatus");
inline const QString ClientAvailable = QStringLiteral("clientAvailable");
inline const QString AddressBookId = QStringLiteral("addressBookId");
inline const QString IsClientGroup = QStringLiteral("isClientGroup");
// The archive key of a row's record.
inline const QString Dictionary = QStringLiteral("dictionary");
} // namespace ClientKeys

namespace ClientGroupKeys {
using ClientKeys::AddressBookId;
using ClientKeys::ClientAvailable;
using ClientKeys::ClientStatus;
using ClientKeys::Dictionary;
using ClientKeys::IsClientGroup;
using ClientKeys::UniqueIdentifier;
inline const QString Name = QStringLiteral("name");
inline const QString Children = QStringLiteral("children");

// Every stored key with the kind of its value, in the order the record is written.
inline const StoredForm::KeyKind Stored[] = {
    {Name, StoredForm::Kind::String},
    {Children, StoredForm::Kind::Array},
    {ClientStatus, StoredForm::Kind::Number},
    {UniqueIdentifier, StoredForm::Kind::String},
    {ClientAvailable, StoredForm::Kind::Number},
    {AddressBookId, StoredForm::Kind::String},
    {IsClientGroup, StoredForm::Kind::Number},
};
} // namespace ClientGroupKeys
