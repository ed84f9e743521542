#pragma once

#include <QString>

// The keys of a user's permission rules, as the rules file and the administration window
// keep them and the rules dictionary a client is sent carries them: YES under a key forbids.
namespace PermissionRuleKeys {
inline const QString CreateClients = QStringLiteral("createClients");
inline const QString DeleteClients = QStringLiteral("deleteClients");
inline const QString CreateProjects = QStringLiteral("createProjects");
inline const QString EditProjects = QStringLiteral("editProjects");
inline const QString DeleteProjects = QStringLiteral("deleteProjects");
inline const QString DeleteJobEvents = QStringLiteral("deleteJobEvents");
inline const QString CreateInvoices = QStringLiteral("createInvoices");
inline const QString CreateEstimates = QStringLiteral("createEstimates");
inline const QString CreateReports = QStringLiteral("createReports");
inline const QString ClientBilling = QStringLiteral("clientBilling");
inline const QString JobEventRate = QStringLiteral("jobEventRate");
inline const QString JobEventEarnings = QStringLiteral("jobEventEarnings");
inline const QString DisplayBalance = QStringLiteral("displayBalance");
inline const QString ProjectEarnings = QStringLiteral("projectEarnings");
// Taking work away from the service, and checking it in without a snapshot.
inline const QString CheckoutFromServer = QStringLiteral("checkoutFromServer");
} // namespace PermissionRuleKeys
