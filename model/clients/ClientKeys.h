#pragma once

#include "model/store/StoredForm.h"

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

// A client's record in the clients file.
inline const QString DeletedProjectsIds = QStringLiteral("deletedProjectsIds");
inline const QString ProjectIds = QStringLiteral("projectIds");
inline const QString InvoiceIds = QStringLiteral("invoiceIds");
inline const QString Balance = QStringLiteral("balance");
inline const QString NumberOverdueInvoices = QStringLiteral("numberOverdueInvoices");
inline const QString NumberOverdueStatements = QStringLiteral("numberOverdueStatements");
inline const QString LastName = QStringLiteral("lastName");
inline const QString FirstName = QStringLiteral("firstName");
inline const QString ClientCompany = QStringLiteral("clientCompany");
inline const QString LastProjectNumber = QStringLiteral("lastProjectNumber");
inline const QString PaymentsIdentifier = QStringLiteral("paymentsIdentifier");
inline const QString GroupRateIdentifier = QStringLiteral("groupRateIdentifier");
inline const QString OpenInvoicesInfo = QStringLiteral("openInvoicesInfo");
inline const QString Invoices = QStringLiteral("invoices");
inline const QString Estimates = QStringLiteral("estimates");

// Every stored key with the kind of its value.
inline const StoredForm::KeyKind Stored[] = {
    {DeletedProjectsIds, StoredForm::Kind::Array},
    {ProjectIds, StoredForm::Kind::Array},
    {ClientAvailable, StoredForm::Kind::Number},
    {InvoiceIds, StoredForm::Kind::Array},
    {Balance, StoredForm::Kind::Number},
    {NumberOverdueInvoices, StoredForm::Kind::Number},
    {NumberOverdueStatements, StoredForm::Kind::Number},
    {AddressBookId, StoredForm::Kind::String},
    {LastName, StoredForm::Kind::String},
    {FirstName, StoredForm::Kind::String},
    {ClientCompany, StoredForm::Kind::String},
    {LastProjectNumber, StoredForm::Kind::String},
    {ClientStatus, StoredForm::Kind::Number},
    {PaymentsIdentifier, StoredForm::Kind::String},
    {GroupRateIdentifier, StoredForm::Kind::String},
    {OpenInvoicesInfo, StoredForm::Kind::Array},
    {Invoices, StoredForm::Kind::Array},
    {Estimates, StoredForm::Kind::Array},
};

// The client's other relationships and derived properties.
inline const QString Statements = QStringLiteral("statements");
inline const QString InvoiceReminders = QStringLiteral("invoiceReminders");
inline const QString Projects = QStringLiteral("projects");
inline const QString GroupRate = QStringLiteral("groupRate");

// The keyed archives of a client and of its copy.
inline const QString ClientName = QStringLiteral("clientName");
inline const QString Street = QStringLiteral("street");
inline const QString City = QStringLiteral("city");
inline const QString State = QStringLiteral("state");
inline const QString ZipCode = QStringLiteral("zipCode");
inline const QString Country = QStringLiteral("country");
inline const QString Email = QStringLiteral("email");
inline const QString Phone = QStringLiteral("phone");
inline const QString AddressFull = QStringLiteral("addressFull");
inline const QString InvoiceValues = QStringLiteral("invoiceValues");
inline const QString VATNumber = QStringLiteral("VATNumber");
inline const QString Image = QStringLiteral("image");
inline const QString TimerRunning = QStringLiteral("timerRunning");
inline const QString ProjectSpecs = QStringLiteral("projectSpecs");
inline const QString ShouldCheckout = QStringLiteral("shouldCheckout");
inline const QString LinkedToAB = QStringLiteral("linkedToAB");
inline const QString CommunicationProperties = QStringLiteral("communicationProperties");
inline const QString AddressProperties = QStringLiteral("addressProperties");
inline const QString OverdueBalance = QStringLiteral("overdueBalance");

// An entry of the open documents' summary.
inline const QString OpenDueDate = QStringLiteral("dueDate");
inline const QString OpenInvoiceAmount = QStringLiteral("invoiceAmount");
inline const QString OpenType = QStringLiteral("type");

// The invoice values beside Balance.
inline const QString PreviousInvoiceAmount = QStringLiteral("previousInvoiceAmount");
inline const QString LastPaymentAmount = QStringLiteral("lastPaymentAmount");
inline const QString LastPaymentNotes = QStringLiteral("lastPaymentNotes");
inline const QString LastPaymentDate = QStringLiteral("lastPaymentDate");

// The backup of the address book's people.
inline const QString VCardRepresentation = QStringLiteral("vCardRepresentation");

// Settings of the client list.
inline const QString ClientsSortedByName = QStringLiteral("clientsSortedByName");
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

// The clients file: the rows and the numbering the list keeps.
namespace ClientListKeys {
using ClientKeys::LastProjectNumber;
using ClientKeys::UniqueIdentifier;
inline const QString Clients = QStringLiteral("clients");
inline const QString AllClientAvailable = QStringLiteral("allClientAvailable");
inline const QString UserIsCheckedout = QStringLiteral("userIsCheckedout");
inline const QString VersionNumber = QStringLiteral("versionNumber");
inline const QString LastInvoiceNumber = QStringLiteral("lastInvoiceNumber");

// Every stored key with the kind of its value.
inline const StoredForm::KeyKind Stored[] = {
    {Clients, StoredForm::Kind::Array},
    {AllClientAvailable, StoredForm::Kind::Number},
    {UniqueIdentifier, StoredForm::Kind::String},
    {UserIsCheckedout, StoredForm::Kind::Number},
    {VersionNumber, StoredForm::Kind::Number},
    {LastInvoiceNumber, StoredForm::Kind::Number},
    {LastProjectNumber, StoredForm::Kind::String},
};
} // namespace ClientListKeys

// The details a new client's person is made from.
namespace ClientDetailsKeys {
inline const QString FirstName = QStringLiteral("firstName");
inline const QString LastName = QStringLiteral("lastName");
inline const QString Company = QStringLiteral("company");
inline const QString Address = QStringLiteral("address");
inline const QString City = QStringLiteral("city");
inline const QString State = QStringLiteral("state");
inline const QString Zip = QStringLiteral("zip");
inline const QString Country = QStringLiteral("country");
inline const QString Email = QStringLiteral("email");
inline const QString Phone = QStringLiteral("phone");
} // namespace ClientDetailsKeys
