#pragma once

#include "model/clients/Client.h"

#include <memory>

class CheckoutProject;

// The copy of a stored client that travels with a check-out: its identity and address,
// and copies of the projects taken. Made on the service; never entered in the client
// table.
class CheckoutClient : public Client
{
public:
    static const QString ArchiveClassName; // "CheckoutClient"

    // A copy of the client's identity and address data, with no projects.
    static std::shared_ptr<CheckoutClient> initWithClient(const Client &client);

    // Adopts the copy as one of its projects, with the class-wide tables closed so the copy
    // cannot take the stored project's place in them.
    void insertInProjects(const std::shared_ptr<CheckoutProject> &project, qsizetype index);

    QString archiveClassName() const override { return ArchiveClassName; }
    static void registerArchiveClasses();
    // The classes the archive of a check-out may hold.
    static QStringList archiveClassNames();
};

using CheckoutClientPtr = std::shared_ptr<CheckoutClient>;
